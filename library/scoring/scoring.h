// The passes that score a query against a list's keys: the exact search,
// the word pass, the similarity pass and the fuzzy pass that joins the two
// and ranks the table.
//
// A pass reads the keys and their derived data (keys.h) and adds to the
// match frame's table; it keeps no state between calls, allocates nothing
// and does no I/O.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common.h"
#include "kernels.h"
#include "keys.h"
#include "nametext.h"

// The query is read only up to this far: every key is shorter, so a longer
// query has no exact match, and the word and similarity passes read its
// first 255 characters.
constexpr size_t QueryReach = MaxText + 1;

// Scratch data of one match call, shared by its passes.
struct MatchFrame {
    int count; // keys
    int maxChoices;
    char* const* keyTable;
    const KeyData* keyData;
    ScoreEntry* scores; // count entries, zeroed
    char* upperQuery;   // the query with a to z upper-cased (its first 255 characters
                        // are all any pass reads)
    PString queryText;  // its first 255 characters
    PString words[3];   // the query's first three words; empty when absent
    int wordCount;
    MatchOutcome* outcome;
};

// The lowest item number whose key equals the text (its first `length`
// bytes, no terminating zero needed), or 0.
int FindExactKey(const KeyData& data, char* const* keyTable, const unsigned char* text, int length);

// A word-pass best score above this decides the match.
constexpr int16_t DecidingScore = 400;

// The word pass: adds the points of every key that holds the query's head;
// answers how many keys have the query's first word.  When `best` is given
// it gets the highest score of the table afterwards, for a table of zeros
// on entry (0 when no key holds the head).  When `holders` is given (room
// for KestrelMaxItems bits) it gets the keys that hold the head, which are
// the entries it made positive, bit p % 64 of word p / 64 for position p + 1.
int AddWordPoints(MatchFrame& frame, int16_t* best = nullptr, uint64_t* holders = nullptr);

// The score of one key worked out from its text alone.
uint16_t DirectSimilarity(const SimilarityQuery& q, const unsigned char* key, int length,
                          int firstBlank);
// Adds the similarity score of the query text and every key to the table,
// which is in item order.  The entries' item numbers are left undefined:
// the ranking numbers the table afresh.
void AddSimilarityScores(MatchFrame& frame);
// The same for several frames over the same keys, each group of keys
// scored for all of them in turn; `prepared` has room for `count` queries.
void AddSimilarityScoresMany(MatchFrame* const* frames, int count, SimilarityQuery* prepared);

// The fuzzy pass: the word pass, and when it does not decide, the
// similarity scores added to its points and the final ranking.
void RunFuzzyPass(MatchFrame& frame);
// The fuzzy pass in its two halves: the word pass, which answers whether it
// settled the match, and after the similarity scores the final ranking.
bool RunWordPass(MatchFrame& frame);
void RankSimilarity(MatchFrame& frame);
