// The similarity pass inside: the query worked out once per match, and the
// kernels that score one group of keys side by side.
//
// A lane keeps the search start as a mask `from` over key positions: all
// bits for "from position 1", else the one bit of the start, or no bit once
// the start lies past the key.  For a query character whose positions in the
// key are `found`:
//   - the hit goes on the run when found & from is not empty;
//   - the character is found at all from the start when found has a bit in
//     from | -from (the start and everything after it);
//   - the next start is the bit after the lowest such bit.
// This is the character search of the score: a few logical operations and
// additions per character, with no branch.
#pragma once

#include <cstdint>
#include <cstring>

#include "kestrel.h"
#include "keydata.h"
#include "nametext.h"

#if defined(__x86_64__) || defined(__i386__)
#define KESTREL_X86_KERNELS 1
// The AVX-512 kernels need a compiler that knows the instructions' target
// attributes (every GCC and Clang this project builds with).
#if defined(__GNUC__) && (__GNUC__ >= 8 || defined(__clang__))
#define KESTREL_AVX512_KERNELS 1
#endif
#endif

struct ScoreEntry;
struct SimilarityTarget;

struct SimilarityQuery {
    int length;
    unsigned char text[MaxText + 64]; // zero after the end
    uint8_t loRow[MaxText];           // per character: its low and high half
    uint8_t hiRow[MaxText];
    // The same as byte offsets of the two rows in a group (every row is 32
    // bytes in each kind of group).
    uint16_t loOffset[MaxText];
    uint16_t hiOffset[MaxText];
    // Decay step of a key by its lengthIndex in each kind of group.
    uint8_t decay16[16];
    uint8_t decay32[16];
    uint8_t decay64[32];
    // Positions of each byte in the query: bit p-1 of the 256 for position p,
    // with a fifth word of zeros.  Byte 0, which no query holds, is taken as
    // occurring everywhere: it stands for the missing bytes of a prefix
    // shorter than three.
    uint64_t occurrences[256][5];
    // What the length adjustment takes off a key of each length.
    uint8_t cut[MaxText + 1];
    // The GramIndex of every piece of 1 to 3 bytes that starts the query or
    // follows one of its blanks (some perhaps twice).  A prefix earns only
    // where its first occurrence starts so; a key whose piece is none of
    // these earns nothing.
    int gramCount;
    uint16_t grams[3 * MaxText];
    // By lane order, the keys whose head or rest piece is one of these
    // (MarkPrefixCandidates): the only keys whose prefix tests can earn.
    static constexpr int LaneWords = KestrelMaxItems / 64 + 2;
    uint64_t headLanes[LaneWords];
    uint64_t restLanes[LaneWords];
};

void PrepareSimilarityQuery(SimilarityQuery& q, const PString& query);
// Marks the prefix candidates of a prepared query among the keys.
void MarkPrefixCandidates(SimilarityQuery& q, const KeyData& data);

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

// The score of one key worked out from its text alone.
uint16_t DirectSimilarity(const SimilarityQuery& q, const unsigned char* key, int length,
                          int firstBlank);
// The prefix bonuses of a key of `length` characters with the given longest
// run (above 2): the test of its head and, after its first blank, of its
// rest, each where asked.  piecePoints(from, length, atStart, afterBlank)
// answers the bonus for the first occurrence in the query of the key's
// bytes from..from+length-1, at its start or just after a blank.
constexpr int MaxPrefix = 63; // longer prefixes are cut to this, the bonus is not
template <typename PiecePoints>
unsigned PrefixBonuses(int length, int firstBlank, int longestRun, bool head, bool rest,
                       PiecePoints piecePoints) {
    const int prefix = longestRun < MaxPrefix ? longestRun : MaxPrefix;
    const auto run = static_cast<unsigned>(longestRun);
    unsigned points = 0;
    if (head)
        points += piecePoints(0, prefix < length ? prefix : length, 6 * run, 3 * run);
    if (rest) {
        const int restLength = length - firstBlank;
        points +=
            piecePoints(firstBlank, prefix < restLength ? prefix : restLength, 2 * run, 3 * run);
    }
    return points;
}

// The bonus for the first occurrence in the query of a piece of `length`
// bytes whose first three are b0, b1 and b2: at the query's start, or just
// after one of its blanks.  The candidate starts are those of the first
// three bytes (fewer for a shorter piece: byte 0 of the occurrence table
// stands for any byte), a word of positions at a time, in order;
// sameTail(start) answers whether the piece's bytes from the fourth on
// follow there.
template <typename SameTail>
unsigned FirstOccurrencePoints(const SimilarityQuery& q, unsigned char b0, unsigned char b1,
                               unsigned char b2, int length, unsigned atStart, unsigned afterBlank,
                               SameTail sameTail) {
    if (length == 0 || length > q.length)
        return 0;
    const int lastStart = q.length - length;
    const uint64_t* first = q.occurrences[b0];
    const uint64_t* second = q.occurrences[length > 1 ? b1 : 0];
    const uint64_t* third = q.occurrences[length > 2 ? b2 : 0];
    for (int word = 0; word * 64 <= lastStart; ++word) {
        uint64_t bits = first[word] & (second[word] >> 1 | second[word + 1] << 63) &
                        (third[word] >> 2 | third[word + 1] << 62);
        for (; bits != 0; bits &= bits - 1) {
            const int start = word * 64 + __builtin_ctzll(bits);
            if (start > lastStart)
                return 0;
            if (sameTail(start)) {
                if (start == 0)
                    return atStart;
                return q.text[start - 1] == ' ' ? afterBlank : 0;
            }
        }
    }
    return 0;
}

namespace simkernels_detail {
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
} // namespace simkernels_detail

// The prefix bonuses of the key in one lane of a group, read from the
// group's rows, which the kernel has just read, instead of from the key's
// text elsewhere in memory.
template <typename Group>
unsigned LanePrefixPoints(const SimilarityQuery& q, const Group& g, int lane, int length,
                          int firstBlank, int longestRun, bool head, bool rest) {
    return PrefixBonuses(length, firstBlank, longestRun, head, rest,
                         [&](int from, int pieceLength, unsigned atStart, unsigned afterBlank) {
                             return simkernels_detail::LanePiecePoints(
                                 q, g, lane, from, pieceLength, atStart, afterBlank);
                         });
}

// The accumulator, taken modulo 65536, through the cap and the length
// adjustment of a key of `length` characters.
inline unsigned Limited(const SimilarityQuery& q, unsigned score, int length) {
    score &= 0xFFFF;
    score = score > 30000 ? 10000 : score;
    const unsigned cut = q.cut[length];
    return score > cut ? score - cut : 0;
}

constexpr int RowBytes = 32;
static_assert(sizeof(Group16::lo[0]) == RowBytes && sizeof(Group32::lo[0]) == RowBytes &&
              sizeof(Group64::lo[0]) == RowBytes);

// Kernels of one group: per lane, the run total and the longest run.
using Group16Kernel = void (*)(const Group16& g, const SimilarityQuery& q, uint16_t* runTotal,
                               uint16_t* longestRun);
using Group32Kernel = void (*)(const Group32& g, const SimilarityQuery& q, uint16_t* runTotal,
                               uint16_t* longestRun);

// The group passes of each instruction set (the tables of simdispatch.h).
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
