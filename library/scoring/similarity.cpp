// The similarity pass: the score of the query text and every key, added to
// the table.  Keys of up to 64 characters are scored in lane groups by the
// kernels of the instruction set in use (kernels.h); longer ones one by one
// in plain code here.
//
// The accumulator is an unsigned 16-bit value: every addition wraps before
// the cap test.  Additions commute modulo
// 65536, so the kernels may sum the hit points in any order and width as
// long as the sum is taken modulo 65536 before the bonuses, the cap and the
// length adjustment.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "kernels.h"
#include "scoring.h"

namespace {

// Prefixes are short: a loop costs less than a call.
inline bool SameBytes(const unsigned char* a, const unsigned char* b, int length) {
    for (int p = 0; p < length; ++p)
        if (a[p] != b[p])
            return false;
    return true;
}

// The bonus for the first occurrence in the query of part[0 .. length-1]:
// at its start, or just after a blank of the query.
inline unsigned PrefixPoints(const SimilarityQuery& q, const unsigned char* part, int length,
                             unsigned atStart, unsigned afterBlank) {
    if (length == 0)
        return 0;
    return FirstOccurrencePoints(
        q, part[0], length > 1 ? part[1] : 0, length > 2 ? part[2] : 0, length, atStart, afterBlank,
        [&](int start) { return SameBytes(q.text + start + 3, part + 3, length - 3); });
}

// The score of one key from its run totals: the prefix bonuses, the cap and
// the length adjustment.  `runTotal` is the sum of the hit points, taken
// modulo 65536 like the accumulator.
inline uint16_t FinishSimilarity(const SimilarityQuery& q, unsigned runTotal, int longestRun,
                                 const unsigned char* key, int length, int firstBlank) {
    unsigned score = runTotal;
    if (longestRun > 2) {
        if (length > 0 && q.text[0] == key[0])
            score += 40;
        score +=
            PrefixBonuses(length, firstBlank, longestRun, true, firstBlank > 0,
                          [&](int from, int pieceLength, unsigned atStart, unsigned afterBlank) {
                              return PrefixPoints(q, key + from, pieceLength, atStart, afterBlank);
                          });
    }
    return static_cast<uint16_t>(Limited(q, score, length));
}

void AddTo(ScoreEntry& entry, uint16_t similarity) {
    entry.score = static_cast<int16_t>(entry.score + similarity);
}

} // namespace

uint16_t DirectSimilarity(const SimilarityQuery& q, const unsigned char* key, int length,
                          int firstBlank) {
    const int decay = DecayStep(length, q.length);
    int run = 0, longest = 0;
    int searchStart = 1;
    unsigned points = 0;
    for (int i = 0; i < q.length; ++i) {
        int found = 0;
        if (searchStart <= length) {
            const void* at = std::memchr(key + searchStart - 1, q.text[i],
                                         static_cast<size_t>(length - searchStart + 1));
            if (at != nullptr)
                found = static_cast<int>(static_cast<const unsigned char*>(at) - key) + 1;
        }
        if (found > 0) {
            if (searchStart == 1 || searchStart == found) {
                ++run;
                points += static_cast<unsigned>(6 * run);
                longest = std::max(longest, run);
                searchStart = found + 1;
            } else {
                searchStart = 1;
            }
            points += 4;
        } else {
            run = std::max(run - decay, 0);
            searchStart = 1;
        }
    }
    return FinishSimilarity(q, static_cast<uint16_t>(points), longest, key, length, firstBlank);
}

void AddSimilarityScoresMany(ScoringFrame* const* frames, int count, SimilarityQuery* prepared) {
    if (count <= 0)
        return;
    SimilarityTarget targets[MatchTile];
    const ScoringFrame& first = *frames[0];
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

void AddSimilarityScores(ScoringFrame& frame) {
    SimilarityQuery q;
    ScoringFrame* frames[] = {&frame};
    AddSimilarityScoresMany(frames, 1, &q);
}
