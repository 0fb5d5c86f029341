// The scorers of one key that report their parts: the word pass's rules and
// the similarity score's steps, written from the rules in plain code so
// that each step's points can be named.  They answer exactly what the
// engine's passes add for the key (the explanation tests prove it against
// the reference engine).
#pragma once

#include <cstdint>

#include "common.h"

#include "nametext.h"

// What the word pass reads of the query.
struct ExplainQuery {
    PString head;     // the upper-cased query up to its first blank (tabs included)
    PString words[3]; // its first three words, empty when absent
};

// The query as a match frame holds it once the word pass has read it.
ExplainQuery ReadExplainQuery(const char* upperQuery, const PString (&words)[3]);

// The word pass's scoring of one key.
struct WordScoring {
    int16_t rule;   // KestrelWordRule
    int16_t points; // all the points the key gets
    // The bonuses of a key whose first word equals the query's and whose
    // second word differs; 0 otherwise.
    int16_t firstWordPoints; // 100 when the first word is a particle, else 175
    int16_t placePoints;     // 500, 400 or 0 for the second words' agreeing places
    int16_t agreeingPlaces;  // those places
    int16_t thirdWordPoints; // 140 for equal third words, 80 for equal first letters, or 0
};

// `key` null for an empty key.
WordScoring ScoreKeyWords(const ExplainQuery& query, const char* key);

// The similarity score of one key, step by step.
struct SimilarityParts {
    int16_t matchedChars; // query characters found in the key, 4 points each
    int16_t longestRun;
    int32_t runPoints;        // 6 x the run at each hit that continues it, summed in full
    int16_t firstLetterBonus; // 40 or 0
    int16_t prefixBonus;      // for the key's first longestRun characters in the query
    int16_t secondWordBonus;  // the same for the key's second word
    uint16_t sum;             // all of these, as the 16-bit accumulator holds it
    bool capped;              // the sum was above 30000 and counts as 10000
    int16_t lengthPenalty;    // 46, 24 or 0, before the floor at 0
    uint16_t score;
};

SimilarityParts ScoreSimilarityParts(const PString& query, const PString& key);

// The three bonuses of a key whose first word equals the query's and whose
// second word differs, read back from its points (each total has only one
// reading); false when the points are no such total.
bool SplitSecondWordPoints(int points, int& firstWordPoints, int& placePoints,
                           int& thirdWordPoints);

// The place from 1 that the ranking's sort of the whole table (count
// entries, highest score first) gives the entry now at `position` (from
// 0), found without sorting all of it.  The table is left in no particular
// order; `pending` has room for count parts.
struct PendingPart;
int FinalPlace(ScoreEntry* table, int count, int position, PendingPart* pending);

// A left part the entry is in that shares its last position with a right
// part still to sort: that position, and the right part's last.
struct PendingPart {
    int32_t shared;
    int32_t last;
};
