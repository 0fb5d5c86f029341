// Inside the kernels: the kinds of kernel that score one group of keys,
// the passes over the groups that the tables are made of, and the finishing
// of a lane's score from the group's rows.
#pragma once

#include <cstdint>
#include <cstring>

#include "kernels.h"

// 1 when the key of lane order `laneOrder` is marked, else 0.
inline unsigned Marked(const uint64_t* marks, int laneOrder) {
    return static_cast<unsigned>(marks[laneOrder / 64] >> (laneOrder % 64) & 1);
}
// The marks of sixteen keys from lane order `first` on (bit n for key
// first + n); first + 16 may run up to KestrelMaxItems + 32.
inline uint32_t LaneMarks(const uint64_t* marks, int first) {
    uint64_t word;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(marks) + first / 8, sizeof word);
    return static_cast<uint32_t>(word >> (first % 8)) & 0xFFFFu;
}

namespace kernels_detail {
// Whether the key in a lane has byte c at position p + 1.
template <typename Group> inline bool LaneByte(const Group& g, int lane, int p, unsigned char c) {
    return (LanePositions(g, lane, c) >> p & 1) != 0;
}

// The bonus for the first occurrence in the query of the lane key's
// bytes from..from+length-1 (from is 0 or the key's first blank): its
// first three bytes are kept beside the rows, the others are read from
// them.
template <typename Group>
unsigned LanePiecePoints(const SimilarityQuery& q, const Group& g, int lane, int from, int length,
                         unsigned atStart, unsigned afterBlank) {
    const bool head = from == 0;
    const unsigned char b0 = head ? g.firstChar[lane] : g.restBytes[0][lane];
    const unsigned char b1 = head ? g.headBytes[0][lane] : g.restBytes[1][lane];
    const unsigned char b2 = head ? g.headBytes[1][lane] : g.restBytes[2][lane];
    return FirstOccurrencePoints(q, b0, b1, b2, length, atStart, afterBlank, [&](int start) {
        for (int t = 3; t < length; ++t)
            if (!LaneByte(g, lane, from + t, q.text[start + t]))
                return false;
        return true;
    });
}
} // namespace kernels_detail

// The prefix bonuses of the key in one lane of a group, read from the
// group's rows, which the kernel has just read, instead of from the key's
// text elsewhere in memory.
template <typename Group>
unsigned LanePrefixPoints(const SimilarityQuery& q, const Group& g, int lane, int length,
                          int firstBlank, int longestRun, bool head, bool rest) {
    return PrefixBonuses(length, firstBlank, longestRun, head, rest,
                         [&](int from, int pieceLength, unsigned atStart, unsigned afterBlank) {
                             return kernels_detail::LanePiecePoints(q, g, lane, from, pieceLength,
                                                                    atStart, afterBlank);
                         });
}

constexpr int RowBytes = 32;
// The row of a group at a byte offset of the prepared query.
template <typename Vector> inline const Vector* Row(const void* group, uint16_t offset) {
    return reinterpret_cast<const Vector*>(static_cast<const unsigned char*>(group) + offset);
}
static_assert(sizeof(Group16::lo[0]) == RowBytes && sizeof(Group32::lo[0]) == RowBytes &&
              sizeof(Group64::lo[0]) == RowBytes);

// Kernels of one group: per lane, the run total and the longest run.
using Group16Kernel = void (*)(const Group16& g, const SimilarityQuery& q, uint16_t* runTotal,
                               uint16_t* longestRun);
using Group32Kernel = void (*)(const Group32& g, const SimilarityQuery& q, uint16_t* runTotal,
                               uint16_t* longestRun);

// The group passes of each instruction set (the tables of dispatch.cpp).
// Lane by lane: the given kernels, and each lane finished in plain code;
// groups of 64-bit lanes go through the kernel given to AddGroup64Scores
// (the portable one, or AVX2 where the processor has it).
void AddGroupScoresLaneByLane(const KeyData& data, const SimilarityTarget* targets, int targetCount,
                              Group16Kernel kernel16, Group32Kernel kernel32);
using Group64Kernel = void (*)(const Group64& g, const SimilarityQuery& q, uint16_t* runTotal,
                               uint16_t* longestRun);
void AddGroup64Scores(const KeyData& data, const SimilarityTarget* targets, int targetCount,
                      Group64Kernel kernel);
void AddGroup64ScoresPortable(const KeyData& data, const SimilarityTarget* targets,
                              int targetCount);
void AddGroupScoresPortable(const KeyData& data, const SimilarityTarget* targets, int targetCount);
void PivotMasksPortable(const ScoreEntry* entries, int n, int16_t pivot, uint64_t* notAbove,
                        uint64_t* notBelow);
void FillLeftStopsPortable(ScoreEntry* entries, int n, const uint64_t* notAbove,
                           const uint64_t* notBelow, int exchanges);

#ifdef KESTREL_X86_KERNELS
// Two groups of 16-bit lanes at once (lanes 0-15 of the results are the
// first group's, 16-31 the second's).
using Pair16Kernel = void (*)(const Group16& a, const Group16& b, const SimilarityQuery& q,
                              uint16_t* runTotal, uint16_t* longestRun);
// Kernels that also finish their lanes short of the prefix tests, in
// registers: per lane (bit n of the answer and index n of the arrays) the
// run total, the longest run and the score without the prefix bonuses,
// which also go into the table's entries in lane order where `entries` is
// not null.  They answer the lanes whose longest run is above 2, the only
// ones whose prefix tests can earn.
struct FinishedLanes {
    ScoreEntry* entries;
    uint16_t* score;
    uint16_t* runTotal;
    uint16_t* longestRun;
};
// Two groups of 16-bit lanes (lanes 0-15 are the first group's, 16-31 the
// second's), and two of 32-bit lanes (0-7 and 8-15).
uint32_t ScoreFinishPair16Avx2(const Group16& a, const Group16& b, const SimilarityQuery& q,
                               const FinishedLanes& out);
uint32_t ScoreFinishPair32Avx2(const Group32& a, const Group32& b, const SimilarityQuery& q,
                               const FinishedLanes& out);
// The same finishing for sixteen lanes from `first` on whose run totals and
// longest runs a kernel has left in `out`: eight lanes of `low`, then eight
// of `high`.
struct LaneBytes {
    const uint8_t* firstChar;
    const uint8_t* lengthIndex;
};
template <typename Group> LaneBytes BytesOfLanes(const Group& g, int first) {
    return LaneBytes{g.firstChar + first, g.lengthIndex + first};
}
uint32_t FinishStoredAvx2(const SimilarityQuery& q, const FinishedLanes& out, int first,
                          const LaneBytes& low, const LaneBytes& high, int shortest);
void AddGroupScoresSse41(const KeyData& data, const SimilarityTarget* targets, int targetCount);
void AddGroupScoresAvx2(const KeyData& data, const SimilarityTarget* targets, int targetCount);
void PivotMasksAvx2(const ScoreEntry* entries, int n, int16_t pivot, uint64_t* notAbove,
                    uint64_t* notBelow);
void FillLeftStopsAvx2(ScoreEntry* entries, int n, const uint64_t* notAbove,
                       const uint64_t* notBelow, int exchanges);
// SSE2, which every x86-64 processor has: the mask kernels of the portable
// and SSE4.1 sets there.
void PivotMasksSse2(const ScoreEntry* entries, int n, int16_t pivot, uint64_t* notAbove,
                    uint64_t* notBelow);
#ifdef KESTREL_AVX512_KERNELS
void AddGroupScoresAvx512(const KeyData& data, const SimilarityTarget* targets, int targetCount);
// Two groups of 16-bit lanes at once (lanes 0-15 of the results are the
// first group's, 16-31 the second's), and four groups of 32-bit lanes
// (lanes 8n to 8n+7 are group n's).
void ScoreGroupPair16Avx512(const Group16& a, const Group16& b, const SimilarityQuery& q,
                            uint16_t* runTotal, uint16_t* longestRun);
void ScoreGroupQuad32Avx512(const Group32* const* groups, const SimilarityQuery& q,
                            uint16_t* runTotal, uint16_t* longestRun);
using Quad32Kernel = void (*)(const Group32* const* groups, const SimilarityQuery& q,
                              uint16_t* runTotal, uint16_t* longestRun);
// The pass of 32-lane kernels, finished sixteen lanes at a time in AVX2
// (every processor with AVX-512BW has AVX2).
void AddGroupScoresWide(const KeyData& data, const SimilarityTarget* targets, int targetCount,
                        Pair16Kernel pair16, Quad32Kernel quad32);
#endif

// The finished scores of the lane groups of 16-bit and 32-bit lanes go
// into the table in lane order, in the item number halves of its entries
// (which the ranking numbers afresh): stores side by side, where adding
// each key's score to its own entry is a scattered write per key.  One pass
// in item order then adds them to the scores.
void AddLaneScoresAvx2(const KeyData& data, ScoreEntry* scores, int count);

// Kernels: per lane of the group, the run total and the longest run.
void ScoreGroup16Sse41(const Group16& g, const SimilarityQuery& q, uint16_t* runTotal,
                       uint16_t* longestRun);
void ScoreGroup32Sse41(const Group32& g, const SimilarityQuery& q, uint16_t* runTotal,
                       uint16_t* longestRun);
void ScoreGroup64Avx2(const Group64& g, const SimilarityQuery& q, uint16_t* runTotal,
                      uint16_t* longestRun);
#endif
