// The group passes of the x86 instruction sets: which kernel scores which
// groups, and the finishing of their lanes in vector steps.
#include <cstring>

#include "engine.h"
#include "simdispatch.h"
#include "simkernels.h"

#ifdef KESTREL_X86_KERNELS

namespace {

// Finishes sixteen lanes, eight of `low` and eight of `high`, of the keys
// from lane order `laneOrder` on, in vector steps; only lanes whose prefix
// tests may earn are touched one by one.  The scores go into the table in
// lane order (StoreLaneScoresAvx2).  Lanes without a key come last.
// prefixPoints(lane, length, firstBlank, longestRun, head, rest) answers a
// lane's prefix bonuses (LanePrefixPoints).
template <typename PrefixPoints>
void FinishSixteen(const SimilarityTarget& t, const uint16_t* items, int laneOrder,
                   const LaneHalf& low, const LaneHalf& high, const uint16_t* runTotal,
                   const uint16_t* longest, PrefixPoints prefixPoints) {
    const SimilarityQuery& q = *t.query;
    uint16_t score[16];
    const uint32_t bonusLanes = FinishBonusAvx2(q, low, high, runTotal, longest, score);
    const uint32_t headLanes = bonusLanes & LaneMarks(q.headLanes, laneOrder);
    const uint32_t restLanes = bonusLanes & LaneMarks(q.restLanes, laneOrder);
    for (uint32_t slow = headLanes | restLanes; slow != 0; slow &= slow - 1) {
        const int lane = __builtin_ctz(slow);
        if (items[lane] == 0)
            break;
        const LaneHalf& half = lane < 8 ? low : high;
        const int at = lane % 8;
        score[lane] = static_cast<uint16_t>(
            score[lane] + prefixPoints(lane, half.lengthIndex[at] + half.shortest,
                                       half.firstBlank[at], longest[lane],
                                       (headLanes >> lane & 1) != 0, (restLanes >> lane & 1) != 0));
    }
    FinishLimitsAvx2(q, low, high, score);
    if (items[15] != 0) {
        StoreLaneScoresAvx2(t.scores, laneOrder, score);
        return;
    }
    for (int lane = 0; lane < 16 && items[lane] != 0; ++lane)
        t.scores[laneOrder + lane].itemIndex = static_cast<int16_t>(score[lane]);
}

void FinishGroup16(const SimilarityTarget& t, const Group16& g, int laneOrder,
                   const uint16_t* runTotal, const uint16_t* longest) {
    FinishSixteen(t, g.item, laneOrder, HalfOf(g, 0, Group16Shortest),
                  HalfOf(g, 8, Group16Shortest), runTotal, longest,
                  [&](int lane, int length, int blank, int run, bool head, bool rest) {
                      return LanePrefixPoints(*t.query, g, lane, length, blank, run, head, rest);
                  });
}

void FinishGroupPair32(const SimilarityTarget& t, const Group32& a, const Group32& b, int laneOrder,
                       const uint16_t* runTotal, const uint16_t* longest) {
    uint16_t items[16];
    std::memcpy(items, a.item, sizeof a.item);
    std::memcpy(items + 8, b.item, sizeof b.item);
    FinishSixteen(
        t, items, laneOrder, HalfOf(a, 0, Group32Shortest), HalfOf(b, 0, Group32Shortest), runTotal,
        longest, [&](int lane, int length, int blank, int run, bool head, bool rest) {
            return lane < 8
                       ? LanePrefixPoints(*t.query, a, lane, length, blank, run, head, rest)
                       : LanePrefixPoints(*t.query, b, lane - 8, length, blank, run, head, rest);
        });
}

// Stands in for the missing groups of a last pair or quad.
const Group32 NoKeys32{};
const Group16 NoKeys16{};

// Groups of 32-bit lanes go two at a time; an odd last group goes with a
// group of no keys.
void ScoreGroupPairs32Avx2(const KeyData& data, const SimilarityTarget* targets, int targetCount) {
    const Group32* groups = data.Groups32();
    const uint32_t count = data.groupCount32;
    uint16_t runTotal[16];
    uint16_t longest[16];
    for (uint32_t n = 0; n < count; n += 2) {
        const Group32& first = groups[n];
        const Group32& second = n + 1 < count ? groups[n + 1] : NoKeys32;
        for (int t = 0; t < targetCount; ++t) {
            ScoreGroupPair32Avx2(first, second, *targets[t].query, runTotal, longest);
            FinishGroupPair32(targets[t], first, second, static_cast<int>(data.laneOrder32 + 8 * n),
                              runTotal, longest);
        }
    }
}

// Groups of 16-bit lanes two at a time (an odd last one with a group of no
// keys), finished sixteen lanes at a time.
void ScoreGroupPairs16Wide(const KeyData& data, const SimilarityTarget* targets, int targetCount,
                           Pair16Kernel kernel) {
    const Group16* groups = data.Groups16();
    const uint32_t count = data.groupCount16;
    uint16_t runTotal[32];
    uint16_t longest[32];
    for (uint32_t n = 0; n < count; n += 2) {
        const Group16& first = groups[n];
        const Group16& second = n + 1 < count ? groups[n + 1] : NoKeys16;
        for (int t = 0; t < targetCount; ++t) {
            kernel(first, second, *targets[t].query, runTotal, longest);
            FinishGroup16(targets[t], first, static_cast<int>(16 * n), runTotal, longest);
            if (n + 1 < count)
                FinishGroup16(targets[t], second, static_cast<int>(16 * n + 16), runTotal + 16,
                              longest + 16);
        }
    }
}

#ifdef KESTREL_AVX512_KERNELS
// Groups of 32-bit lanes four at a time; the lanes are finished sixteen at
// a time as in the AVX2 pass (every processor with AVX-512BW has AVX2).
void ScoreGroupQuads32Wide(const KeyData& data, const SimilarityTarget* targets, int targetCount,
                           Quad32Kernel kernel) {
    const Group32* groups = data.Groups32();
    const uint32_t count = data.groupCount32;
    uint16_t runTotal[32];
    uint16_t longest[32];
    for (uint32_t n = 0; n < count; n += 4) {
        const Group32* quad[4];
        for (uint32_t k = 0; k < 4; ++k)
            quad[k] = n + k < count ? &groups[n + k] : &NoKeys32;
        for (int t = 0; t < targetCount; ++t) {
            kernel(quad, *targets[t].query, runTotal, longest);
            const int laneOrder = static_cast<int>(data.laneOrder32 + 8 * n);
            FinishGroupPair32(targets[t], *quad[0], *quad[1], laneOrder, runTotal, longest);
            if (n + 2 < count)
                FinishGroupPair32(targets[t], *quad[2], *quad[3], laneOrder + 16, runTotal + 16,
                                  longest + 16);
        }
    }
}
#endif

void AddAllLaneScores(const KeyData& data, const SimilarityTarget* targets, int targetCount) {
    for (int t = 0; t < targetCount; ++t)
        AddLaneScoresAvx2(data, targets[t].scores, static_cast<int>(data.count));
}

} // namespace

void AddGroupScoresSse41(const KeyData& data, const SimilarityTarget* targets, int targetCount) {
    AddGroupScoresLaneByLane(data, targets, targetCount, ScoreGroup16Sse41, ScoreGroup32Sse41);
}

void AddGroupScoresAvx2(const KeyData& data, const SimilarityTarget* targets, int targetCount) {
    ScoreGroupPairs16Wide(data, targets, targetCount, ScoreGroupPair16Avx2);
    ScoreGroupPairs32Avx2(data, targets, targetCount);
    AddGroup64Scores(data, targets, targetCount, ScoreGroup64Avx2);
    AddAllLaneScores(data, targets, targetCount);
}

#ifdef KESTREL_AVX512_KERNELS
void AddGroupScoresWide(const KeyData& data, const SimilarityTarget* targets, int targetCount,
                        Pair16Kernel pair16, Quad32Kernel quad32) {
    ScoreGroupPairs16Wide(data, targets, targetCount, pair16);
    ScoreGroupQuads32Wide(data, targets, targetCount, quad32);
    AddGroup64Scores(data, targets, targetCount, ScoreGroup64Avx2);
    AddAllLaneScores(data, targets, targetCount);
}

void AddGroupScoresAvx512(const KeyData& data, const SimilarityTarget* targets, int targetCount) {
    AddGroupScoresWide(data, targets, targetCount, ScoreGroupPair16Avx512, ScoreGroupQuad32Avx512);
}
#endif

#endif
