// The matching engine: exact match, word pass, similarity score, ranking.
//
// The engine reads a list's match keys and their derived data (keydata.h)
// and a query, and answers the outcome: how the match was decided, the
// certainty and the positions of the candidates, best first.  It keeps no
// state between calls, allocates nothing and does no I/O, so any number of
// threads may match against the same keys at once.  Copying result texts
// and writing trace lines is the caller's business.
#pragma once

#include <cstdint>

#include "kestrel.h"
#include "keydata.h"
#include "nametext.h"

// The keys of a list as the engine reads them: entry i is the key of the
// item at position i (null for an empty key).
struct EngineKeys {
    int count;
    char* const* keys;
    const KeyData* data;
};

enum class MatchKind : uint8_t {
    Ranked,  // ranked by the word and similarity scores (perhaps no candidate)
    Exact,   // the query equals a key
    Decided, // the word pass decided
};

struct SimilarityQuery;

struct MatchOutcome {
    MatchKind kind;
    int16_t certainty;                   // 0 to 10
    int16_t count;                       // candidates, 0 to KestrelMaxResults
    int32_t position[KestrelMaxResults]; // their positions, from 0, best first
};

// One scored item of a match call.  Positions 1 to count of the ScoreTable
// are entries 0 to count-1 of the array.
struct ScoreEntry {
    int16_t itemIndex; // 1-based item number, 0 until a ranking numbers the table
    int16_t score;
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
// together, MatchTile at a time, so that each group of keys is read once
// for all of them.  `scratch` has room for MatchQueriesScratchBytes of the
// key count (any contents, aligned as the heap aligns).  Every query must
// have text to match.
constexpr int MatchTile = 8;
size_t MatchQueriesScratchBytes(int keyCount);
void MatchQueries(const EngineKeys& keys, int maxChoices, const char* const* queries, int count,
                  void* scratch, MatchOutcome* outcomes);

// The query is read only up to this far: every key is shorter, so a longer
// query has no exact match, and the word and similarity passes read its
// first 255 characters.
constexpr size_t QueryReach = MaxText + 1;

// Scratch data of one MatchQuery call, shared by its passes.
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
// which is in item order.  The entries' item numbers are left undefined:
// RankResults numbers the table afresh.
void AddSimilarityScores(MatchFrame& frame);
// The same for several frames over the same keys, each group of keys
// scored for all of them in turn; `prepared` has room for `count` queries.
void AddSimilarityScoresMany(MatchFrame* const* frames, int count, SimilarityQuery* prepared);

// A word-pass best score above this decides the match.
constexpr int16_t DecidingScore = 400;

// The word pass: adds the points of every key that holds the query's head;
// answers how many keys have the query's first word.  When `best` is given
// it gets the highest score of the table afterwards, for a table of zeros
// on entry (0 when no key holds the head).  When `holders` is given (room
// for KestrelMaxItems bits) it gets the keys that hold the head, which are
// the entries it made positive, bit p % 64 of word p / 64 for position p + 1.
int AddWordPoints(MatchFrame& frame, int16_t* best = nullptr, uint64_t* holders = nullptr);

// Sets up the frame of one query (`upper` has room for QueryReach + 1
// bytes) and settles an exact match; answers whether the fuzzy pass is
// still to run.
bool StartMatch(const EngineKeys& keys, int maxChoices, const char* query, char* upper,
                ScoreEntry* scratch, MatchOutcome& outcome, MatchFrame& frame);
void RunFuzzyPass(MatchFrame& frame);
// The fuzzy pass in its two halves: the word pass, which answers whether it
// settled the match, and after the similarity scores the final ranking.
bool RunWordPass(MatchFrame& frame);
void RankSimilarity(MatchFrame& frame);
