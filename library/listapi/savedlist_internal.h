// Saved lists: a sealed list's names, keys and derived key data written to
// a file (docs/list-file.md), and such a file mapped and proven sound, so
// that a list can match straight from the mapped pages.
//
// Keeps no state between calls and starts no thread, so a PostgreSQL
// backend may open lists too.
#pragma once

#include <cstdint>

#include "filemap.h"
#include "keys.h"
#include "listformat.h"

// What a sealed list gives to be saved: its names, and its keys in parts
// of partKeys names (the last perhaps fewer), a key set each.
struct SavedListParts {
    int32_t count; // at least 1
    int16_t maxChoices;
    int32_t maxItems;
    int32_t threads;
    char* const* items;
    int32_t partKeys;
    int32_t partCount;
    const EngineKeys* parts;
};

// Writes the list beside `path` and renames it over it; a KestrelStatus.
int16_t SaveListFile(const char* path, const SavedListParts& parts);

// A saved list, mapped and checked: names and keys point into the mapped
// file (keys null for an empty key), the key data lies in it; part p's
// keys are keys + p * partKeys.  The pointer tables and the parts are the
// opener's (the heap), the rest the mapping's.
struct OpenedListFile {
    MappedFile file;
    ListFileHeader header;
    char** items;
    char** keys;
    EngineKeys* parts; // header.partCount of them
};

// Maps and checks a saved list: its header, every section against the
// file, the contents' checksum, each text, the part table (parts of
// `partKeys` names, this build's, else KestrelStatusFileVersion) and each
// part's key data against its keys (KeySetHolds).  A file of more than
// `mostItems` names is KestrelStatusTooManyItems, refused before any of its
// contents is read.  A KestrelStatus; the record is zeroed unless Ok.
int16_t OpenListFile(const char* path, int32_t partKeys, int32_t mostItems, OpenedListFile& opened);
// Releases what OpenListFile made, but for the tables and parts when
// `keepTables` (the list that took them releases them).
void CloseListFile(OpenedListFile& opened, bool keepTables);
