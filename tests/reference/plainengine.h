// The matching engine in a plain, straightforward form: the reference that
// the library's engine must answer exactly like, in every score, order,
// certainty and result.  Tests and benchmarks only; it shares the block
// memory, the name text utilities and the heap with the library.  Its
// positions and counts are 32-bit, so it answers for lists of any size.
#pragma once

#include <cstdint>

#include "matchlist.h"
#include "nametext.h"

namespace plain {

struct ScoreEntry {
    int32_t itemIndex;
    int16_t score;
};

// One list's match: its size and maxChoices, set by the caller, and the
// answer of the last match.
struct MatchState {
    int32_t count;
    int16_t maxChoices;
    int16_t resultCount;
    int16_t certainty;
    char* results[KestrelMaxResults];     // owned copies of items, best first; then null
    int32_t positions[KestrelMaxResults]; // their positions, from 0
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
BlockHandle BuildKeyTable(int32_t count, char** itemTable);
// Releases such a block and its keys.
void ReleaseKeyTable(BlockHandle handle, int32_t count);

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
