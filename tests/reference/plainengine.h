// The matching engine in a plain, straightforward form: the reference that
// the library's engine must answer exactly like, in every score, order,
// certainty and result.  Tests and benchmarks only; it shares the list
// record, the name text utilities and the heap with the library.
#pragma once

#include <cstdint>

#include "matchlist.h"
#include "nametext.h"

namespace plain {

struct ScoreEntry {
    int16_t itemIndex;
    int16_t score;
};

struct MatchFrame {
    MatchState* state;
    char** itemTable;
    char** keyTable;
    ScoreEntry* scores;
    char* upperQuery;
    PString queryText;
    PString words[3];
    int wordCount;
};

// The match keys alone, in a block of one pointer per item.
BlockHandle BuildKeyTable(int16_t count, char** itemTable);

void MatchName(MatchState& state, const char* query, char** itemTable, char** keyTable);
void ClearResults(MatchState& state);
int16_t RankResults(MatchState& state, char** itemTable, ScoreEntry* scores);
void SortByScore(ScoreEntry* scores, int first, int last);
void SortByIndex(ScoreEntry* scores, int first, int last);
int16_t GradeCertainty(int16_t best, int16_t second);
uint16_t SimilarityScore(const PString& query, const PString& key);
bool ScoreWordMatches(MatchFrame& frame);
bool SplitIntoThreeWords(const char* key, PString& k1, PString& k2, PString& k3);
void RunFuzzyPass(MatchFrame& frame);
void WritePerfectMatchLine();

} // namespace plain
