// The passes that add to a match's score table: the exact search, the word
// pass and the similarity pass.  The engine (engine.h) runs them in order
// and ranks the table.
//
// A pass reads the keys and their derived data (keys.h) and adds to the
// frame's table; it keeps no state between calls, allocates nothing and
// does no I/O.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common.h"
#include "kernels.h"
#include "keys.h"
#include "nametext.h"

// What the passes of one match read, and the table they add to.
struct ScoringFrame {
    int count; // keys
    char* const* keyTable;
    const KeyData* keyData;
    ScoreEntry* scores; // count entries, in item order
    char* upperQuery;   // the query with a to z upper-cased (its first 255 characters
                        // are all any pass reads)
    PString queryText;  // its first 255 characters
    PString words[3];   // the query's first three words; empty when absent
};

// The lowest item number whose key equals the text (its first `length`
// bytes, no terminating zero needed), or 0.
int FindExactKey(const KeyData& data, char* const* keyTable, const unsigned char* text, int length);

// The word pass: adds the points of every key that holds the query's head;
// answers how many keys have the query's first word.  When `best` is given
// it gets the highest score of the table afterwards, for a table of zeros
// on entry (0 when no key holds the head).  When `holders` is given (room
// for KestrelMaxItems bits) it gets the keys that hold the head, which are
// the entries it made positive, bit p % 64 of word p / 64 for position p + 1.
int AddWordPoints(ScoringFrame& frame, int16_t* best = nullptr, uint64_t* holders = nullptr);

// The score of one key worked out from its text alone.
uint16_t DirectSimilarity(const SimilarityQuery& q, const unsigned char* key, int length,
                          int firstBlank);
// Adds the similarity score of the query text and every key to the table,
// which is in item order.  The entries' item numbers are left undefined:
// the ranking numbers the table afresh.
void AddSimilarityScores(ScoringFrame& frame);
// The same for several frames over the same keys, each group of keys
// scored for all of them in turn; `prepared` has room for `count` queries.
void AddSimilarityScoresMany(ScoringFrame* const* frames, int count, SimilarityQuery* prepared);
