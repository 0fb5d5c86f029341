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

void AddSimilarityScores(MatchFrame& frame) {
    SimilarityQuery q;
    PrepareSimilarityQuery(q, frame.queryText);
    const KeyData* data = frame.keyData;
    const SimilarityTarget target{&q, frame.scores};
    ActiveKernels().addGroupScores(*data, frame.keyTable, &target, 1);

    const KeyShape* shapes = data->Shapes();
    const uint16_t* longKeys = data->LongKeys();
    for (uint32_t n = 0; n < data->longKeyCount; ++n) {
        const int item = longKeys[n];
        const auto* key = reinterpret_cast<const unsigned char*>(frame.keyTable[item - 1]);
        AddTo(frame.scores[item - 1],
              DirectSimilarity(q, key, shapes[item - 1].length, shapes[item - 1].firstBlank));
    }
}
