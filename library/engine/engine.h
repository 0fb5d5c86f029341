// The matching engine: exact match, word pass, similarity score, ranking.
//
// MatchName is called with the list locked; it replaces the results of the
// previous match in MatchState with owned copies of items, best first.
// With the derived key data of the list (keydata.h) every pass reads what
// the key build worked out; without it (a bare KeyTable) each works it out
// per key.  The answers are the same either way.
#pragma once

#include <cstdint>

#include "keydata.h"
#include "matchlist.h"
#include "nametext.h"

// One scored item of a match call.  Positions 1 to count of the ScoreTable
// are entries 0 to count-1 of the array.
struct ScoreEntry {
    int16_t itemIndex; // 1-based item number, 0 until a ranking numbers the table
    int16_t score;
};

// Scratch data of one MatchName call, shared by its passes.
struct MatchFrame {
    MatchState* state;
    char** itemTable;
    char** keyTable;
    ScoreEntry* scores; // count entries, zeroed
    char* upperQuery;   // the query with a to z upper-cased (its first 255 characters
                        // are all any pass reads)
    PString queryText;  // its first 255 characters
    PString words[3];   // the query's first three words; empty when absent
    int wordCount;
    const KeyData* keyData; // null when the keys have no derived data
};

void MatchName(MatchState& state, const char* query, char** itemTable, char** keyTable,
               const KeyData* keyData = nullptr);
void ClearResults(MatchState& state);

// Ranks the table (which must be in item order), fills results and
// certainty, and answers the best score (0 when no score is positive).
// Positions after the last one it reads (the results, and 2 for the
// certainty) are left in no particular order.
int16_t RankResults(MatchState& state, char** itemTable, ScoreEntry* scores);
// The quicksort by score, highest first, whose order of equal scores is the
// ranking's.  SortByScoreUpTo does the same work as far as positions first
// to lastRead are concerned and skips the parts that hold none of them.
void SortByScore(ScoreEntry* scores, int first, int last);
void SortByScoreUpTo(ScoreEntry* scores, int first, int last, int lastRead);
// Brings a table whose item indices are exactly first to last back into
// item order.
void SortByIndex(ScoreEntry* scores, int first, int last);
// Certainty 0 to 9 from the best and second-best scores.
int16_t GradeCertainty(int16_t best, int16_t second);

uint16_t SimilarityScore(const PString& query, const PString& key);
// Adds the similarity score of the query text and every key to the table,
// which is in item order.
void AddSimilarityScores(MatchFrame& frame);

// A word-pass best score above this decides the match.
constexpr int16_t DecidingScore = 400;

// The word pass: adds the points of every key and ranks the table when some
// key has the query's first word; answers whether the best score decides.
bool ScoreWordMatches(MatchFrame& frame);
// The points alone; answers how many keys have the query's first word.
int AddWordPoints(MatchFrame& frame);
bool SplitIntoThreeWords(const char* key, PString& k1, PString& k2, PString& k3);

void RunFuzzyPass(MatchFrame& frame);

// Writes the trace line of a match that needs no confirmation.
void WritePerfectMatchLine();
