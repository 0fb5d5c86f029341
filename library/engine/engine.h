// The matching engine: exact match, word pass, similarity score, ranking.
//
// MatchName is called with the list locked; it replaces the results of the
// previous match in MatchState with owned copies of items, best first.
#pragma once

#include <cstdint>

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
    char* upperQuery;   // the whole query with a to z upper-cased
    PString queryText;  // its first 255 characters
    PString words[3];   // the query's first three words; empty when absent
    int wordCount;
};

void MatchName(MatchState& state, const char* query, char** itemTable, char** keyTable);
void ClearResults(MatchState& state);

// Ranks the table (which must be in item order), fills results and
// certainty, and answers the best score (0 when no score is positive).
int16_t RankResults(MatchState& state, char** itemTable, ScoreEntry* scores);
void SortByScore(ScoreEntry* scores, int first, int last);
void SortByIndex(ScoreEntry* scores, int first, int last);
// Certainty 0 to 9 from the best and second-best scores.
int16_t GradeCertainty(int16_t best, int16_t second);

uint16_t SimilarityScore(const PString& query, const PString& key);

bool ScoreWordMatches(MatchFrame& frame);
bool SplitIntoThreeWords(const char* key, PString& k1, PString& k2, PString& k3);

void RunFuzzyPass(MatchFrame& frame);

// Writes the trace line of a match that needs no confirmation.
void WritePerfectMatchLine();
