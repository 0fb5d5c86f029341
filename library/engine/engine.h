// The matching engine: a query against a list's key set, settled by the
// exact search, the word pass or the similarity pass and the ranking.
//
// The engine reads a list's key set (keys.h) and a query, and answers the
// outcome: how the match was decided, the certainty and the positions of
// the candidates, best first.  It keeps no state between calls, allocates
// nothing and does no I/O, so any number of threads may match against the
// same keys at once.  Copying result texts and writing trace lines is the
// caller's business.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common.h"
#include "keys.h"
#include "scoring.h"

// The query is read only up to this far: every key is shorter, so a longer
// query has no exact match, and the word and similarity passes read its
// first 255 characters.
constexpr size_t QueryReach = MaxText + 1;

// A word-pass best score above this decides the match.
constexpr int16_t DecidingScore = 400;

// Scratch data of one match call: the score table and the query as the
// passes read it, and what the ranking needs besides.
struct MatchFrame {
    ScoringFrame scoring;
    int maxChoices;
    int wordCount; // the query's words, up to 3 (set by the word pass)
    MatchOutcome* outcome;
};

// Whether a query has anything to match: a character other than a space
// among its first 256.  A null query has not.
bool HasQueryText(const char* query);

// Matches a query (its first 255 characters are all that count) against the
// keys.  `scratch` has room for keys.count entries; its contents on entry do
// not matter.  maxChoices is the most candidates wanted (0 or less: exact
// matches only; above KestrelMaxResults counts as that).  The query must have
// text to match (HasQueryText).
void MatchQuery(const EngineKeys& keys, int maxChoices, const char* query, ScoreEntry* scratch,
                MatchOutcome& outcome);

// Matches several queries, each exactly as MatchQuery would: outcomes[k] is
// query k's.  The queries that need the similarity pass go through it
// together, a tile of them at a time, so that each group of keys is read
// once for all of them.  `scratch` has room for MatchQueriesScratchBytes of
// the key count (any contents, aligned as the heap aligns).  Every query
// must have text to match.
size_t MatchQueriesScratchBytes(int keyCount);
void MatchQueries(const EngineKeys& keys, int maxChoices, const char* const* queries, int count,
                  void* scratch, MatchOutcome* outcomes);

// The steps of one match, in the order MatchQuery runs them, for callers
// that run them themselves (the batch and the explanations).
//
// The frame of the query (its first 255 characters upper-cased into
// `upper`, which has room for QueryReach + 1 bytes; the score table
// `scratch` zeroed) and the exact search: answers whether the other passes
// are still to run.
bool StartMatch(const EngineKeys& keys, int maxChoices, const char* query, char* upper,
                ScoreEntry* scratch, MatchOutcome& outcome, MatchFrame& frame);
// The query's words and the word pass: answers whether that settled the
// match (decided it, or the query has no word).
bool RunWordPass(MatchFrame& frame);
// The query's first three words into the frame, and their count: answers
// whether it has a first word at all (the word pass's first step).
bool ReadQueryWords(MatchFrame& frame);
// The similarity score of every key, added to its word points (the batch
// scores its open frames together, AddSimilarityScoresMany).
void RunSimilarityPass(MatchFrame& frame);
// The final ranking, a one-word query's certainty 9 lowered to 8.
void RankSimilarity(MatchFrame& frame);
void LowerOneWordCertainty(int wordCount, MatchOutcome& outcome);

// Lists of more than KestrelMaxItems keys.
//
// Their keys are built in parts of KestrelMaxItems keys (the last one
// perhaps fewer), each a key set of its own, and a match runs each pass
// over every part into the part's stretch of one score table, which the
// ranking then ranks whole with 32-bit positions (WideEntry).  Every score
// is the same as in one key set of all the keys, since each is an entry's
// own; the exact search answers the lowest position, the word pass decides
// on the whole table's best score, and the ranking is that of the whole
// table: the answers are those of one key set of any size.
constexpr int32_t PartKeys = KestrelMaxItems;

struct ListKeys {
    int32_t count;           // keys of all parts
    int32_t partCount;       // (count + PartKeys - 1) / PartKeys
    const EngineKeys* parts; // part p holds positions p * PartKeys on
};

struct WorkerPool;

// The scratch memory of one match of a list of `count` keys, in bytes
// (aligned as the heap aligns).
size_t LargeMatchScratchBytes(int32_t count);
// One match, as MatchQuery: each pass's parts are slices of the pool's
// (null: all on the caller's thread).  The query must have text to match.
void MatchLargeQuery(const ListKeys& keys, int maxChoices, const char* query, void* scratch,
                     WorkerPool* pool, MatchOutcome& outcome);
// Several, as MatchQueries: the similarity pass of a tile of queries reads
// each part once for all of them.  On the caller's thread.
size_t LargeMatchQueriesScratchBytes(int32_t count);
void MatchLargeQueries(const ListKeys& keys, int maxChoices, const char* const* queries, int count,
                       void* scratch, MatchOutcome* outcomes);

// The passes of one such match without its ranking, for the explanations:
// answers Settled when the exact search or a query without words settled
// the outcome, Decided when the word pass decides (the table holds the
// word points), Ranked when the table holds the word and similarity scores
// to rank.  `frame` is part 0's: the query and its words as the passes read
// them; `upper` has room for QueryReach + 1 bytes, `scores` for count
// entries.
enum class LargeScoring : uint8_t { Settled, Decided, Ranked };
LargeScoring ScoreLargeQuery(const ListKeys& keys, int maxChoices, const char* query, char* upper,
                             ScoreEntry* scores, WorkerPool* pool, MatchOutcome& outcome,
                             MatchFrame& frame);
// The ranking of such a table into the outcome (a Decided or Ranked one),
// in scratch memory of LargeRankScratchBytes.
size_t LargeRankScratchBytes(int32_t count);
void RankLargeTable(LargeScoring scoring, int wordCount, int maxChoices, const ScoreEntry* scores,
                    int32_t count, void* scratch, WorkerPool* pool, MatchOutcome& outcome);
