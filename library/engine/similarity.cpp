// The similarity pass: the score of the query text and every key, added to
// the table.
//
// Keys of up to 64 characters are scored in lane groups by the kernels of
// the instruction set in use (simdispatch.h); longer ones one by one in
// plain code (simscore.cpp).
#include <cstring>

#include "engine.h"
#include "simdispatch.h"
#include "simkernels.h"

namespace {

void AddTo(ScoreEntry& entry, uint16_t similarity) {
    entry.score = static_cast<int16_t>(entry.score + similarity);
}

} // namespace

void AddSimilarityScoresMany(MatchFrame* const* frames, int count, SimilarityQuery* prepared) {
    if (count <= 0)
        return;
    SimilarityTarget targets[MatchTile];
    const MatchFrame& first = *frames[0];
    const KeyData& data = *first.keyData;
    for (int done = 0; done < count; done += MatchTile) {
        const int tile = count - done < MatchTile ? count - done : MatchTile;
        for (int t = 0; t < tile; ++t) {
            PrepareSimilarityQuery(prepared[done + t], frames[done + t]->queryText);
            MarkPrefixCandidates(prepared[done + t], data);
            targets[t] = SimilarityTarget{&prepared[done + t], frames[done + t]->scores};
        }
        ActiveKernels().addGroupScores(data, targets, tile);
    }

    const KeyShape* shapes = data.Shapes();
    const uint16_t* longKeys = data.LongKeys();
    for (uint32_t n = 0; n < data.longKeyCount; ++n) {
        const int item = longKeys[n];
        const auto* key = reinterpret_cast<const unsigned char*>(first.keyTable[item - 1]);
        for (int k = 0; k < count; ++k)
            AddTo(frames[k]->scores[item - 1],
                  DirectSimilarity(prepared[k], key, shapes[item - 1].length,
                                   shapes[item - 1].firstBlank));
    }
}

void AddSimilarityScores(MatchFrame& frame) {
    SimilarityQuery q;
    MatchFrame* frames[] = {&frame};
    AddSimilarityScoresMany(frames, 1, &q);
}
