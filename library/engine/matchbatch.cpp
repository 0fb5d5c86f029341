// Many queries against one list: each query's exact search and word pass
// alone, then the similarity pass of the ones still open together, a tile
// of queries at a time, and each ranking alone again.  The answers are
// those of MatchQuery, query by query: every pass adds to its own query's
// table only, and the sums do not depend on the order of the additions.

#include "engine.h"
#include "kernels.h"
#include "scoring.h"

namespace {

// What one tile of queries holds while its passes run.
struct Tile {
    MatchFrame frames[MatchTile];
    char upper[MatchTile][QueryReach + 1];
};

size_t ScoreBytes(int keyCount) {
    const size_t bytes = sizeof(ScoreEntry) * static_cast<size_t>(keyCount);
    return (bytes + alignof(SimilarityQuery) - 1) / alignof(SimilarityQuery) *
           alignof(SimilarityQuery);
}

} // namespace

size_t MatchQueriesScratchBytes(int keyCount) {
    return MatchTile * (ScoreBytes(keyCount) + sizeof(SimilarityQuery));
}

void MatchQueries(const EngineKeys& keys, int maxChoices, const char* const* queries, int count,
                  void* scratch, MatchOutcome* outcomes) {
    auto* base = static_cast<unsigned char*>(scratch);
    auto* prepared = reinterpret_cast<SimilarityQuery*>(base + MatchTile * ScoreBytes(keys.count));
    Tile tile;
    for (int done = 0; done < count; done += MatchTile) {
        const int size = count - done < MatchTile ? count - done : MatchTile;
        MatchFrame* open[MatchTile];
        ScoringFrame* scoring[MatchTile];
        int opened = 0;
        for (int t = 0; t < size; ++t) {
            auto* scores = reinterpret_cast<ScoreEntry*>(base + t * ScoreBytes(keys.count));
            MatchFrame& frame = tile.frames[t];
            if (StartMatch(keys, maxChoices, queries[done + t], tile.upper[t], scores,
                           outcomes[done + t], frame) &&
                !RunWordPass(frame)) {
                scoring[opened] = &frame.scoring;
                open[opened++] = &frame;
            }
        }
        AddSimilarityScoresMany(scoring, opened, prepared);
        for (int t = 0; t < opened; ++t)
            RankSimilarity(*open[t]);
    }
}
