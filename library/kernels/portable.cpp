// The portable kernels: the similarity kernel in the compiler's generic
// vectors, the group pass that finishes each lane in plain code (used by
// the portable and the SSE4.1 sets, and by every set for keys of 33 to 64
// characters), and the ranking's mask kernels in plain code (on x86 the
// portable set's pivot masks are SSE2's, sse2.cpp).
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "kernels_internal.h"

namespace {

// The steps of kernels.h on 16 bytes of lanes at once, in the compiler's
// generic vectors (the width every vector unit has; plain registers where
// there is none).  Positions are unsigned lanes; run, longest run, misses
// and run points are signed lanes of the same width (they stay small),
// which vector units compare directly.
template <typename Mask, int Lanes>
void ScoreGroupPortable(const LaneGroup<Mask, Lanes>& g, const SimilarityQuery& q,
                        const uint8_t* decayTable, uint16_t* runTotal, uint16_t* longestRun) {
    using Count = std::make_signed_t<Mask>;
    constexpr int Width = 16;
    constexpr int PerChunk = Width / static_cast<int>(sizeof(Mask));
    static_assert(Lanes % PerChunk == 0);
    typedef Mask Positions __attribute__((vector_size(Width)));
    typedef Count Counts __attribute__((vector_size(Width)));
    for (int chunk = 0; chunk < Lanes; chunk += PerChunk) {
        const Positions none{};
        const Counts zero{};
        const Counts one = zero + 1;
        Counts decay = zero;
        for (int lane = 0; lane < PerChunk; ++lane)
            decay[lane] = decayTable[g.lengthIndex[chunk + lane]];
        Positions from = ~none;
        Counts run = zero, longest = zero, misses = zero, runPoints = zero;
        for (int i = 0; i < q.length; ++i) {
            Positions found, high;
            std::memcpy(&found, &g.lo[q.loRow[i]][chunk], sizeof found);
            std::memcpy(&high, &g.hi[q.hiRow[i]][chunk], sizeof high);
            found &= high;
            const Counts breaks = (found & from) == none;
            const Positions ahead = found & (from | (none - from));
            const Positions bit = ahead & (none - ahead);
            from = (bit + bit) | (Positions)breaks; // same bits, other lane type
            const Counts missed = ahead == none;
            const Counts stepped = run + (one & ~breaks);
            const Counts below = stepped < decay;
            run = stepped - (missed & ((stepped & below) | (decay & ~below)));
            misses -= missed;
            runPoints += ~breaks & run;
            const Counts longer = run > longest;
            longest = (run & longer) | (longest & ~longer);
        }
        for (int lane = 0; lane < PerChunk; ++lane) {
            runTotal[chunk + lane] =
                static_cast<uint16_t>(4 * (q.length - static_cast<int>(misses[lane])) +
                                      6 * static_cast<unsigned>(runPoints[lane]));
            longestRun[chunk + lane] = static_cast<uint16_t>(longest[lane]);
        }
    }
}

void Portable16(const Group16& g, const SimilarityQuery& q, uint16_t* runTotal,
                uint16_t* longestRun) {
    ScoreGroupPortable(g, q, q.decay16, runTotal, longestRun);
}
void Portable32(const Group32& g, const SimilarityQuery& q, uint16_t* runTotal,
                uint16_t* longestRun) {
    ScoreGroupPortable(g, q, q.decay32, runTotal, longestRun);
}
void Portable64(const Group64& g, const SimilarityQuery& q, uint16_t* runTotal,
                uint16_t* longestRun) {
    ScoreGroupPortable(g, q, q.decay64, runTotal, longestRun);
}

// Finishes the scores of a group's lanes and adds them to the table.  The
// prefix tests are made only for the query's marked candidates (most keys'
// pieces start no word of the query), from the group's rows.
template <typename Group>
void FinishLanes(const SimilarityTarget& t, const Group& g, int shortest, int laneOrder,
                 const uint16_t* runTotal, const uint16_t* longest) {
    constexpr int Lanes = sizeof g.item / sizeof g.item[0];
    const SimilarityQuery& q = *t.query;
    // Written without branches on the scores, which no predictor guesses.
    for (int lane = 0; lane < Lanes; ++lane) {
        const int item = g.item[lane];
        if (item == 0)
            break;
        const int length = g.lengthIndex[lane] + shortest;
        const int run = longest[lane];
        const unsigned bonus = run > 2 ? 1u : 0u;
        unsigned score = runTotal[lane] + (bonus & (q.text[0] == g.firstChar[lane])) * 40;
        const int blank = g.firstBlank[lane];
        const bool head = (bonus & Marked(q.headLanes, laneOrder + lane)) != 0;
        const bool rest = (bonus & Marked(q.restLanes, laneOrder + lane)) != 0;
        if (head | rest) [[unlikely]]
            score += LanePrefixPoints(q, g, lane, length, blank, run, head, rest);
        ScoreEntry& entry = t.scores[item - 1];
        entry.score = static_cast<int16_t>(entry.score + Limited(q, score, length));
    }
}

// Every group of one kind, each scored for every target while it is in the
// cache.
template <typename Group, typename Kernel>
void ScoreGroups(const SimilarityTarget* targets, int targetCount, const Group* groups,
                 uint32_t groupCount, int shortest, uint32_t laneOrder, Kernel kernel) {
    constexpr int Lanes = sizeof groups[0].item / sizeof groups[0].item[0];
    uint16_t runTotal[Lanes];
    uint16_t longest[Lanes];
    for (uint32_t n = 0; n < groupCount; ++n) {
        for (int t = 0; t < targetCount; ++t) {
            kernel(groups[n], *targets[t].query, runTotal, longest);
            FinishLanes(targets[t], groups[n], shortest, static_cast<int>(laneOrder + n * Lanes),
                        runTotal, longest);
        }
    }
}

} // namespace

void AddGroup64Scores(const KeyData& data, const SimilarityTarget* targets, int targetCount,
                      Group64Kernel kernel) {
    ScoreGroups(targets, targetCount, data.Groups64(), data.groupCount64, Group64Shortest,
                data.laneOrder64, kernel);
}

void AddGroup64ScoresPortable(const KeyData& data, const SimilarityTarget* targets,
                              int targetCount) {
    AddGroup64Scores(data, targets, targetCount, Portable64);
}

void AddGroupScoresLaneByLane(const KeyData& data, const SimilarityTarget* targets, int targetCount,
                              Group16Kernel kernel16, Group32Kernel kernel32) {
    ScoreGroups(targets, targetCount, data.Groups16(), data.groupCount16, Group16Shortest, 0,
                kernel16);
    ScoreGroups(targets, targetCount, data.Groups32(), data.groupCount32, Group32Shortest,
                data.laneOrder32, kernel32);
    AddGroup64ScoresPortable(data, targets, targetCount);
}

void AddGroupScoresPortable(const KeyData& data, const SimilarityTarget* targets, int targetCount) {
    AddGroupScoresLaneByLane(data, targets, targetCount, Portable16, Portable32);
}

void PivotMasksPortable(const ScoreEntry* base, int n, int16_t pivot, uint64_t* notAbove,
                        uint64_t* notBelow) {
    const int words = (n + 63) / 64;
    for (int w = 0; w < words; ++w) {
        uint64_t le = 0, ge = 0;
        const int end = n - 64 * w < 64 ? n - 64 * w : 64;
        const ScoreEntry* at = base + 64 * w;
        for (int b = 0; b < end; ++b) {
            le |= static_cast<uint64_t>(at[b].score <= pivot) << b;
            ge |= static_cast<uint64_t>(at[b].score >= pivot) << b;
        }
        notAbove[w] = le;
        if (notBelow != nullptr)
            notBelow[w] = ge;
    }
}

void FillLeftStopsPortable(ScoreEntry* base, int n, const uint64_t* notAbove,
                           const uint64_t* notBelow, int exchanges) {
    int leftWord = 0;
    uint64_t left = notAbove[0];
    int rightWord = (n - 1) / 64;
    uint64_t right = notBelow[rightWord];
    for (int e = 0; e < exchanges; ++e) {
        while (left == 0)
            left = notAbove[++leftWord];
        while (right == 0)
            right = notBelow[--rightWord];
        const int b = 64 * rightWord + 63 - __builtin_clzll(right);
        base[64 * leftWord + __builtin_ctzll(left)] = base[b];
        left &= left - 1;
        right &= ~(uint64_t{1} << (b & 63));
    }
}
