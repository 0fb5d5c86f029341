// Ranking of a match's ScoreTable: the candidates, best first, and the
// certainty of the match.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common.h"

// Ranks the table (which must be in item order), fills the outcome's
// candidates and certainty, and answers the best score (0 when no score is
// positive, and then there is no candidate).  Positions up to the last one
// it reads (the candidates, and 2 for the certainty) hold the scores of the
// quicksort's order, and its entries where the score is positive (entries
// of score 0 are never reported, and may stand in another order among
// themselves); the positions after it hold no particular entries (the
// table need not stay a permutation there).
int16_t RankResults(MatchOutcome& outcome, int maxChoices, ScoreEntry* scores, int count);
// The same for a table whose entries are 0 except those marked in
// `positive` (bit p % 64 of word p / 64 for position p + 1), which are
// positive: a word pass's.  Only the marked entries are numbered when most
// entries are 0; the rest are never reported.
int16_t RankMarkedPositives(MatchOutcome& outcome, int maxChoices, ScoreEntry* scores, int count,
                            const uint64_t* positive);
// The ranking of the table of a list of more than KestrelMaxItems keys:
// the scores of `scores` (in item order; their item numbers are not read)
// are numbered into `wide`, which is ranked as RankResults ranks a table,
// with the same candidates, certainty and best score.  `room` has
// WideRankRoomWords(count) words.  The passes over the whole table (its
// numbering, the search for distinct best scores, the partitions' masks)
// are cut into slices of the pool's (null: all on the caller's thread).
struct WorkerPool;
int16_t RankWideResults(MatchOutcome& outcome, int maxChoices, const ScoreEntry* scores, int count,
                        WideEntry* wide, uint64_t* room, WorkerPool* pool);
constexpr size_t WideRankRoomWords(int count) {
    return 2 * ((static_cast<size_t>(count) + 63) / 64);
}
// Certainty 0 to 9 from the best and second-best scores.
int16_t GradeCertainty(int16_t best, int16_t second);

#ifdef KESTREL_TEST_BUILD
// The ranking's quicksort by score, highest first, over a whole table; the
// UpTo form does the same work as far as positions first to lastRead are
// concerned and skips the parts that hold none of them.
void SortByScore(ScoreEntry* scores, int first, int last);
void SortByScoreUpTo(ScoreEntry* scores, int first, int last, int lastRead);
// The ranking's sort of a wide table, as far as positions first to
// lastRead (at most KestrelMaxResults) are concerned.
void SortWideByScoreUpTo(WideEntry* scores, int first, int last, int lastRead);
// Brings a table whose item indices are exactly first to last back into
// item order.
void SortByIndex(ScoreEntry* scores, int first, int last);
#endif
