// Explanations of a query's answer, entry by entry: how the engine reached
// an entry's score, where the entry stood in the query's whole ranking, and
// which two scores the certainty was graded from.
//
// An explanation runs a match of its own through the engine's passes and
// keeps what a match throws away (the word points before the similarity
// pass, the whole table before the ranking reads its first places), and
// finds the entry's place in the order the ranking's sort gives the whole
// table.  The matching calls
// themselves are not touched.  The parts of an entry's word points and
// similarity score come from scorers of this module that report each rule
// they apply.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common.h"
#include "kestrel.h"
#include "keys.h"

// Scratch entries ExplainEntry needs for a list of keyCount keys.
constexpr size_t ExplainScratchEntries(int keyCount) {
    return 4 * static_cast<size_t>(keyCount);
}

// Explains entry `position` (from 0, below keys.count) for a query with
// text to match (HasQueryText), as a match would answer it with the same
// maxChoices.  `scratch` has room for ExplainScratchEntries(keys.count)
// entries, any contents.
void ExplainEntry(const EngineKeys& keys, int maxChoices, const char* query, int position,
                  ScoreEntry* scratch, KestrelExplanation& explanation);

// The same for a list of more than KestrelMaxItems keys (engine.h), its
// passes' parts slices of the pool's (null: the caller's thread alone);
// `scratch` has room for ExplainLargeScratchBytes(keys.count) bytes.
struct ListKeys;
struct WorkerPool;
size_t ExplainLargeScratchBytes(int32_t count);
void ExplainLargeEntry(const ListKeys& keys, int maxChoices, const char* query, int32_t position,
                       void* scratch, WorkerPool* pool, KestrelExplanation& explanation);

// What the text needs of the list besides the explanation.
struct ExplainedEntry {
    const char* name; // the entry's item
    const char* key;  // its match key, null when empty
    int listCount;    // entries of the list
    int maxChoices;   // as the list was made
};

// The English text of an explanation, written as snprintf writes (at most
// size-1 bytes and a terminating zero when size > 0); answers the length of
// the whole text.  Any field values are safe: values no explanation has are
// shown as they are.
int32_t WriteExplanationText(const ExplainedEntry& entry, const KestrelExplanation& explanation,
                             char* buffer, int32_t size);
