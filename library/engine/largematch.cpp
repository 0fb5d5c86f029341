// Matches on lists of more than KestrelMaxItems keys: every pass over each
// part of the key set into the part's stretch of one score table (the
// parts are slices of a worker pool), then one ranking of the whole table.
#include <atomic>
#include <cstring>

#include "engine.h"
#include "kernels.h"
#include "ranking.h"
#include "scoring.h"
#include "workers.h"

namespace {

// Works for any positive `to`, not only powers of two, and leaves an exact multiple as it is: 10
// to a step of 8 gives 17 / 8 * 8 = 16.
size_t RoundUp(size_t bytes, size_t to) {
    return (bytes + to - 1) / to * to;
}

// The narrow table of a match, rounded up so that what follows it is
// aligned for anything the scratch holds.
size_t TableBytes(int32_t count) {
    return RoundUp(sizeof(ScoreEntry) * static_cast<size_t>(count), alignof(SimilarityQuery));
}

// Holds because every part before the last is full; the part is widened first so that the product
// is computed in size_t.
size_t PartStart(int32_t part) {
    return static_cast<size_t>(part) * PartKeys;
}

// Part p's frame: part 0's query and words, the part's keys and its
// stretch of the table.
ScoringFrame PartFrame(const ScoringFrame& first, const EngineKeys& part, ScoreEntry* scores) {
    // The copy still points into the first frame's upper-cased query, so that buffer must outlive
    // every slice.
    ScoringFrame frame = first;
    frame.count = part.count;
    frame.keyTable = part.keys;
    frame.keyData = part.data;
    frame.scores = scores;
    return frame;
}

// One match's passes over the parts.
struct PartsRun {
    const ListKeys* keys;
    const ScoringFrame* first;
    ScoreEntry* scores;
    std::atomic<int64_t> firstWords{0}; // keys that have the query's first word
    std::atomic<int> best{0};           // the word pass's best score
};

// Slices may run at the same time: each writes only its own stretch of the table, and only the two
// atomics of the run are shared.
void WordSlice(void* context, int part) {
    auto& run = *static_cast<PartsRun*>(context);
    ScoringFrame frame = PartFrame(*run.first, run.keys->parts[part], run.scores + PartStart(part));
    // StartMatch was given part 0 alone, so it zeroed only that part's entries; the rest of the
    // table still holds whatever the scratch memory held.
    if (part > 0) // part 0's stretch was cleared with the frame
        std::memset(frame.scores, 0, static_cast<size_t>(frame.count) * sizeof(ScoreEntry));
    int16_t best = 0;
    const int holders = AddWordPoints(frame, &best);
    // Relaxed order is enough, as a sum and a maximum don't depend on which slice comes first, and
    // both are read only after RunSlices returns.
    run.firstWords.fetch_add(holders, std::memory_order_relaxed);
    int seen = run.best.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so the loop ends once this best is stored or another
    // slice's is at least as high. With best 450 and seen 300, a slice that stores 500 first makes
    // the exchange fail, and 500 stays.
    while (best > seen && !run.best.compare_exchange_weak(seen, best, std::memory_order_relaxed)) {
    }
}

// Adds to the word points already in the table and clears nothing, so it must run after WordSlice
// has gone over every part.
void SimilaritySlice(void* context, int part) {
    auto& run = *static_cast<PartsRun*>(context);
    ScoringFrame frame = PartFrame(*run.first, run.keys->parts[part], run.scores + PartStart(part));
    AddSimilarityScores(frame);
}

// The exact search and the word pass: Ranked when the similarity pass is
// still to run.
LargeScoring ScoreWords(const ListKeys& keys, int maxChoices, const char* query, char* upper,
                        ScoreEntry* scores, WorkerPool* pool, MatchOutcome& outcome,
                        MatchFrame& frame) {
    if (!StartMatch(keys.parts[0], maxChoices, query, upper, scores, outcome, frame))
        return LargeScoring::Settled; // an exact match in part 0
    const size_t length = std::strlen(upper);
    // A query cut at QueryReach is longer than any key and can't be equal to one. The parts are
    // searched in ascending order and the first hit returns, so a key that occurs in several parts
    // answers its lowest position.
    if (length <= static_cast<size_t>(MaxText))
        for (int32_t p = 1; p < keys.partCount; ++p) {
            const int exact = FindExactKey(*keys.parts[p].data, keys.parts[p].keys,
                                           reinterpret_cast<const unsigned char*>(upper),
                                           static_cast<int>(length));
            if (exact > 0) {
                outcome.kind = MatchKind::Exact;
                outcome.certainty = 10;
                outcome.count = 1;
                // `exact` counts from 1 within its part: a hit of 3 in part 1 is position PartKeys
                // + 2.
                outcome.position[0] = static_cast<int32_t>(PartStart(p)) + exact - 1;
                return LargeScoring::Settled;
            }
        }
    if (!ReadQueryWords(frame))
        return LargeScoring::Settled; // no word: no candidate
    PartsRun run;
    run.keys = &keys;
    run.first = &frame.scoring;
    run.scores = scores;
    RunSlices(pool, keys.partCount, WordSlice, &run);
    // Tested on the totals, not part by part: the first word may occur in one part while the best
    // score comes from another. A best of exactly 400 does not decide.
    if (run.firstWords.load() > 0 && run.best.load() > DecidingScore)
        return LargeScoring::Decided;
    return LargeScoring::Ranked;
}

} // namespace

size_t LargeRankScratchBytes(int32_t count) {
    return RoundUp(sizeof(WideEntry) * static_cast<size_t>(count), alignof(SimilarityQuery)) +
           sizeof(uint64_t) * WideRankRoomWords(count);
}

size_t LargeMatchScratchBytes(int32_t count) {
    return TableBytes(count) + LargeRankScratchBytes(count);
}

// One table and one prepared query for each slot of a tile, but a single ranking room, because the
// queries of a tile are ranked one after another.
size_t LargeMatchQueriesScratchBytes(int32_t count) {
    return MatchTile * (TableBytes(count) + sizeof(SimilarityQuery)) + LargeRankScratchBytes(count);
}

LargeScoring ScoreLargeQuery(const ListKeys& keys, int maxChoices, const char* query, char* upper,
                             ScoreEntry* scores, WorkerPool* pool, MatchOutcome& outcome,
                             MatchFrame& frame) {
    const LargeScoring scoring =
        ScoreWords(keys, maxChoices, query, upper, scores, pool, outcome, frame);
    // A Decided table is ranked by its word points alone, so similarity scores must not be added
    // to it.
    if (scoring == LargeScoring::Ranked) {
        PartsRun run;
        run.keys = &keys;
        run.first = &frame.scoring;
        run.scores = scores;
        RunSlices(pool, keys.partCount, SimilaritySlice, &run);
    }
    return scoring;
}

void RankLargeTable(LargeScoring scoring, int wordCount, int maxChoices, const ScoreEntry* scores,
                    int32_t count, void* scratch, WorkerPool* pool, MatchOutcome& outcome) {
    auto* wide = static_cast<WideEntry*>(scratch);
    // This offset must stay equal to the first term of LargeRankScratchBytes, which sizes the
    // memory.
    auto* room = reinterpret_cast<uint64_t*>(
        static_cast<unsigned char*>(scratch) +
        RoundUp(sizeof(WideEntry) * static_cast<size_t>(count), alignof(SimilarityQuery)));
    RankWideResults(outcome, maxChoices, scores, count, wide, room, pool);
    // Set after the ranking has filled the outcome. A match decided by its words keeps its
    // certainty even when the query has one word, as in RunWordPass.
    if (scoring == LargeScoring::Decided)
        outcome.kind = MatchKind::Decided;
    else
        LowerOneWordCertainty(wordCount, outcome);
}

void MatchLargeQuery(const ListKeys& keys, int maxChoices, const char* query, void* scratch,
                     WorkerPool* pool, MatchOutcome& outcome) {
    auto* scores = static_cast<ScoreEntry*>(scratch);
    MatchFrame frame;
    char upper[QueryReach + 1];
    const LargeScoring scoring =
        ScoreLargeQuery(keys, maxChoices, query, upper, scores, pool, outcome, frame);
    // StartMatch can return before it fills the frame, so wordCount is read only when the match is
    // not settled.
    if (scoring != LargeScoring::Settled)
        RankLargeTable(scoring, frame.wordCount, maxChoices, scores, keys.count,
                       static_cast<unsigned char*>(scratch) + TableBytes(keys.count), pool,
                       outcome);
}

void MatchLargeQueries(const ListKeys& keys, int maxChoices, const char* const* queries, int count,
                       void* scratch, MatchOutcome* outcomes) {
    auto* base = static_cast<unsigned char*>(scratch);
    const size_t table = TableBytes(keys.count);
    // The offsets here follow the sum in LargeMatchQueriesScratchBytes: the tables, the prepared
    // queries, then the ranking room.
    auto* prepared = reinterpret_cast<SimilarityQuery*>(base + MatchTile * table);
    void* rankScratch = base + MatchTile * (table + sizeof(SimilarityQuery));
    MatchFrame frames[MatchTile];
    // Each slot has its own buffer because its frame points into it until the tile's similarity
    // pass is done.
    char upper[MatchTile][QueryReach + 1];
    for (int done = 0; done < count; done += MatchTile) {
        const int size = count - done < MatchTile ? count - done : MatchTile;
        LargeScoring scoring[MatchTile];
        // The slots still to be scored, packed to the front: if only slots 1 and 3 come back
        // Ranked, open starts 1, 3 and opened is 2.
        int open[MatchTile];
        int opened = 0;
        for (int t = 0; t < size; ++t) {
            auto* scores = reinterpret_cast<ScoreEntry*>(base + t * table);
            scoring[t] = ScoreWords(keys, maxChoices, queries[done + t], upper[t], scores, nullptr,
                                    outcomes[done + t], frames[t]);
            if (scoring[t] == LargeScoring::Ranked)
                open[opened++] = t;
        }
        // Each part's keys are read once for all the open queries.
        for (int32_t p = 0; opened > 0 && p < keys.partCount; ++p) {
            ScoringFrame parts[MatchTile];
            ScoringFrame* each[MatchTile];
            for (int k = 0; k < opened; ++k) {
                auto* scores = reinterpret_cast<ScoreEntry*>(base + open[k] * table);
                parts[k] = PartFrame(frames[open[k]].scoring, keys.parts[p], scores + PartStart(p));
                each[k] = &parts[k];
            }
            AddSimilarityScoresMany(each, opened, prepared);
        }
        // Decided queries skipped the similarity pass but still need their ranking, so this goes
        // over the whole tile and not just the open slots.
        for (int t = 0; t < size; ++t)
            if (scoring[t] != LargeScoring::Settled)
                RankLargeTable(scoring[t], frames[t].wordCount, maxChoices,
                               reinterpret_cast<const ScoreEntry*>(base + t * table), keys.count,
                               rankScratch, nullptr, outcomes[done + t]);
    }
}
