// The group passes of the x86 instruction sets: which kernel scores which
// groups, and the finishing of their lanes in vector steps.
#include <cstring>

#include "engine.h"
#include "simdispatch.h"
#include "simkernels.h"

#ifdef KESTREL_X86_KERNELS

namespace {

// Stands in for the missing groups of a last pair or quad.
const Group32 NoKeys32{};
const Group16 NoKeys16{};

// The marks of 32 keys from lane order `first` on, as LaneMarks.
inline uint32_t LaneMarks32(const uint64_t* marks, int first) {
    return LaneMarks(marks, first) | LaneMarks(marks, first + 16) << 16;
}

// The score of a lane whose prefix tests may earn, in plain steps from its
// run total and longest run (above 2).
template <typename Group>
uint16_t CandidateScore(const SimilarityQuery& q, const Group& g, int lane, int shortest,
                        unsigned runTotal, int longestRun, bool head, bool rest) {
    const int length = g.lengthIndex[lane] + shortest;
    unsigned score = runTotal + (g.firstChar[lane] == q.text[0] ? 40 : 0);
    score += LanePrefixPoints(q, g, lane, length, g.firstBlank[lane], longestRun, head, rest);
    return static_cast<uint16_t>(Limited(q, score, length));
}

// Scores `lanes` lanes of a pair of groups (`lanes / 2` each) for one
// target with a fused kernel, which puts every lane's score into the table
// unless a group has lanes without a key; the candidates for the prefix
// bonuses are then scored again one by one.  `fused(out)` runs the kernel.
template <typename Group, typename Fused>
void FinishPair(const SimilarityTarget& t, const Group* const* pair, bool full, int laneOrder,
                int lanes, int shortest, Fused fused) {
    const SimilarityQuery& q = *t.query;
    const int perGroup = lanes / 2;
    uint16_t score[32], runTotal[32], longest[32];
    ScoreEntry* entries = t.scores + laneOrder;
    const uint32_t bonus = fused(FinishedLanes{full ? entries : nullptr, score, runTotal, longest});
    const uint32_t wanted = lanes == 32 ? ~0u : (1u << lanes) - 1;
    const uint32_t head = bonus & wanted & LaneMarks32(q.headLanes, laneOrder);
    const uint32_t rest = bonus & wanted & LaneMarks32(q.restLanes, laneOrder);
    for (uint32_t slow = head | rest; slow != 0; slow &= slow - 1) {
        const int lane = __builtin_ctz(slow);
        const Group& g = *pair[lane / perGroup];
        const int at = lane % perGroup;
        if (g.item[at] == 0) // lanes without a key come last
            break;
        score[lane] = CandidateScore(q, g, at, shortest, runTotal[lane], longest[lane],
                                     (head >> lane & 1) != 0, (rest >> lane & 1) != 0);
        if (full)
            entries[lane].itemIndex = static_cast<int16_t>(score[lane]);
    }
    if (full)
        return;
    for (int lane = 0; lane < lanes && pair[lane / perGroup]->item[lane % perGroup] != 0; ++lane)
        entries[lane].itemIndex = static_cast<int16_t>(score[lane]);
}

// Groups two at a time, an odd last group with a group of no keys; only
// the last group can have lanes without a key.
void ScoreGroupPairs16Avx2(const KeyData& data, const SimilarityTarget* targets, int targetCount) {
    const Group16* groups = data.Groups16();
    const uint32_t count = data.groupCount16;
    for (uint32_t n = 0; n < count; n += 2) {
        const Group16* pair[2] = {&groups[n], n + 1 < count ? &groups[n + 1] : &NoKeys16};
        const bool full = pair[1]->item[15] != 0;
        for (int t = 0; t < targetCount; ++t)
            FinishPair(targets[t], pair, full, static_cast<int>(16 * n), 32, Group16Shortest,
                       [&](const FinishedLanes& out) {
                           return ScoreFinishPair16Avx2(*pair[0], *pair[1], *targets[t].query, out);
                       });
    }
}

void ScoreGroupPairs32Avx2(const KeyData& data, const SimilarityTarget* targets, int targetCount) {
    const Group32* groups = data.Groups32();
    const uint32_t count = data.groupCount32;
    for (uint32_t n = 0; n < count; n += 2) {
        const Group32* pair[2] = {&groups[n], n + 1 < count ? &groups[n + 1] : &NoKeys32};
        const bool full = pair[1]->item[7] != 0;
        for (int t = 0; t < targetCount; ++t)
            FinishPair(targets[t], pair, full, static_cast<int>(data.laneOrder32 + 8 * n), 16,
                       Group32Shortest, [&](const FinishedLanes& out) {
                           return ScoreFinishPair32Avx2(*pair[0], *pair[1], *targets[t].query, out);
                       });
    }
}

#ifdef KESTREL_AVX512_KERNELS
// The AVX-512 kernels hand back their run totals and longest runs, and
// their lanes are finished sixteen at a time in AVX2 (every processor with
// AVX-512BW has AVX2).
//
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

// Groups of 32-bit lanes four at a time.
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
    ScoreGroupPairs16Avx2(data, targets, targetCount);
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
