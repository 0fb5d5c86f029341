// The group passes of the x86 instruction sets: which kernel scores which
// groups, and what is left of their lanes' finishing after the kernels.
#include "kernels_internal.h"

#ifdef KESTREL_X86_KERNELS

namespace {

template <typename Group> constexpr int LanesOf = sizeof(Group::item) / sizeof(Group::item[0]);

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

// Calls visit(set, full, laneOrder) for the groups of one kind `Per` at a
// time, from the set's first lane order on; groups of no keys fill the last
// set.  `full` when every lane of the set has a key: only the last group of
// a kind can have lanes without one, and they come last.
template <int Per, typename Group, typename Visit>
void EachGroupSet(const Group* groups, uint32_t count, int firstLaneOrder, Visit visit) {
    static const Group noKeys{};
    for (uint32_t n = 0; n < count; n += Per) {
        const Group* set[Per];
        for (uint32_t k = 0; k < Per; ++k)
            set[k] = n + k < count ? &groups[n + k] : &noKeys;
        visit(set, set[Per - 1]->item[LanesOf<Group> - 1] != 0,
              firstLaneOrder + static_cast<int>(LanesOf<Group> * n));
    }
}

// Scores the lanes of a set of `Per` groups (32 lanes at most) for one
// target with a kernel that finishes them, short of the prefix tests, and
// puts every lane's score into the table when the set is full.  The
// candidates for the prefix bonuses are then scored again one by one.
// `fused(out)` runs the kernel and answers its lanes whose longest run is
// above 2.
template <int Per, typename Group, typename Fused>
void FinishGroups(const SimilarityTarget& t, const Group* const* set, bool full, int laneOrder,
                  int shortest, Fused fused) {
    constexpr int PerGroup = LanesOf<Group>;
    constexpr int Lanes = Per * PerGroup;
    static_assert(Lanes <= 32);
    const SimilarityQuery& q = *t.query;
    uint16_t score[32], runTotal[32], longest[32];
    ScoreEntry* entries = t.scores + laneOrder;
    const uint32_t bonus = fused(FinishedLanes{full ? entries : nullptr, score, runTotal, longest});
    const uint32_t wanted = Lanes == 32 ? ~0u : (1u << Lanes) - 1;
    const uint32_t head = bonus & wanted & LaneMarks32(q.headLanes, laneOrder);
    const uint32_t rest = bonus & wanted & LaneMarks32(q.restLanes, laneOrder);
    for (uint32_t slow = head | rest; slow != 0; slow &= slow - 1) {
        const int lane = __builtin_ctz(slow);
        const Group& g = *set[lane / PerGroup];
        const int at = lane % PerGroup;
        if (g.item[at] == 0) // lanes without a key come last
            break;
        score[lane] = CandidateScore(q, g, at, shortest, runTotal[lane], longest[lane],
                                     (head >> lane & 1) != 0, (rest >> lane & 1) != 0);
        if (full)
            entries[lane].itemIndex = static_cast<int16_t>(score[lane]);
    }
    if (full)
        return;
    for (int lane = 0; lane < Lanes && set[lane / PerGroup]->item[lane % PerGroup] != 0; ++lane)
        entries[lane].itemIndex = static_cast<int16_t>(score[lane]);
}

void ScoreGroupPairs16Avx2(const KeyData& data, const SimilarityTarget* targets, int targetCount) {
    EachGroupSet<2>(data.Groups16(), data.groupCount16, 0,
                    [&](const Group16* const* pair, bool full, int laneOrder) {
                        for (int t = 0; t < targetCount; ++t)
                            FinishGroups<2>(targets[t], pair, full, laneOrder, Group16Shortest,
                                            [&](const FinishedLanes& out) {
                                                return ScoreFinishPair16Avx2(
                                                    *pair[0], *pair[1], *targets[t].query, out);
                                            });
                    });
}

void ScoreGroupPairs32Avx2(const KeyData& data, const SimilarityTarget* targets, int targetCount) {
    EachGroupSet<2>(data.Groups32(), data.groupCount32, static_cast<int>(data.laneOrder32),
                    [&](const Group32* const* pair, bool full, int laneOrder) {
                        for (int t = 0; t < targetCount; ++t)
                            FinishGroups<2>(targets[t], pair, full, laneOrder, Group32Shortest,
                                            [&](const FinishedLanes& out) {
                                                return ScoreFinishPair32Avx2(
                                                    *pair[0], *pair[1], *targets[t].query, out);
                                            });
                    });
}

#ifdef KESTREL_AVX512_KERNELS
// The 32-lane kernels leave their run totals and longest runs in memory;
// their lanes are finished sixteen at a time from there, two groups of
// 32-bit lanes to each sixteen.
void ScoreGroupPairs16Wide(const KeyData& data, const SimilarityTarget* targets, int targetCount,
                           Pair16Kernel kernel) {
    EachGroupSet<2>(data.Groups16(), data.groupCount16, 0,
                    [&](const Group16* const* pair, bool full, int laneOrder) {
                        for (int t = 0; t < targetCount; ++t)
                            FinishGroups<2>(
                                targets[t], pair, full, laneOrder, Group16Shortest,
                                [&](const FinishedLanes& out) {
                                    const SimilarityQuery& q = *targets[t].query;
                                    kernel(*pair[0], *pair[1], q, out.runTotal, out.longestRun);
                                    uint32_t bonus = 0;
                                    for (int k = 0; k < 2; ++k)
                                        bonus |= FinishStoredAvx2(
                                                     q, out, 16 * k, BytesOfLanes(*pair[k], 0),
                                                     BytesOfLanes(*pair[k], 8), Group16Shortest)
                                                 << 16 * k;
                                    return bonus;
                                });
                    });
}

void ScoreGroupQuads32Wide(const KeyData& data, const SimilarityTarget* targets, int targetCount,
                           Quad32Kernel kernel) {
    EachGroupSet<4>(data.Groups32(), data.groupCount32, static_cast<int>(data.laneOrder32),
                    [&](const Group32* const* quad, bool full, int laneOrder) {
                        for (int t = 0; t < targetCount; ++t)
                            FinishGroups<4>(targets[t], quad, full, laneOrder, Group32Shortest,
                                            [&](const FinishedLanes& out) {
                                                const SimilarityQuery& q = *targets[t].query;
                                                kernel(quad, q, out.runTotal, out.longestRun);
                                                uint32_t bonus = 0;
                                                for (int k = 0; k < 2; ++k)
                                                    bonus |= FinishStoredAvx2(
                                                                 q, out, 16 * k,
                                                                 BytesOfLanes(*quad[2 * k], 0),
                                                                 BytesOfLanes(*quad[2 * k + 1], 0),
                                                                 Group32Shortest)
                                                             << 16 * k;
                                                return bonus;
                                            });
                    });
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
