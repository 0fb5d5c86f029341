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

// What a sealed list gives to be saved.
struct SavedListParts {
    int32_t count; // at least 1
    int16_t maxChoices;
    int32_t maxItems;
    int32_t threads;
    char* const* items;
    EngineKeys keys;
};

// Writes the list beside `path` and renames it over it; a KestrelStatus.
int16_t SaveListFile(const char* path, const SavedListParts& parts);

// A saved list, mapped and checked: names and keys point into the mapped
// file (keys null for an empty key), the key data lies in it.  The two
// pointer tables are the opener's (the heap), the rest the mapping's.
struct OpenedListFile {
    MappedFile file;
    ListFileHeader header;
    char** items;
    char** keys;
    const KeyData* data;
};

// Maps and checks a saved list: its header, every section against the
// file, the contents' checksum, each text, and the key data against its
// keys (KeySetHolds).  A KestrelStatus; the record is zeroed unless Ok.
int16_t OpenListFile(const char* path, OpenedListFile& opened);
// Releases what OpenListFile made, but for the two tables when `keepTables`
// (the list that took them releases them).
void CloseListFile(OpenedListFile& opened, bool keepTables);
