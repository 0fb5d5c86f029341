// The kernels of the similarity pass and of the ranking's partitions, one
// table per instruction set.
//
// The table is chosen once: the processor's best set, or the one
// KESTREL_ISA forces (util/isa.h).  Every pass reads its kernels from the
// table in use; all tables answer the same, which the differential tests
// prove on every set.
//
// The similarity pass works the query out once (SimilarityQuery) and scores
// the keys of the lane groups side by side.  A lane keeps the search start
// as a mask `from` over key positions: all bits for "from position 1", else
// the one bit of the start, or no bit once the start lies past the key.  For
// a query character whose positions in the key are `found`:
//   - the hit goes on the run when found & from is not empty;
//   - the character is found at all from the start when found has a bit in
//     from | -from (the start and everything after it);
//   - the next start is the bit after the lowest such bit.
// This is the character search of the score: a few logical operations and
// additions per character, with no branch.
#pragma once

#include <cstdint>

#include "common.h"
#include "isa.h"
#include "kestrel.h"
#include "keys.h"
#include "nametext.h"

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

// One query's share of a similarity pass: its prepared text and the score
// table the finished scores are added to (in item order).
struct SimilarityTarget {
    const SimilarityQuery* query;
    ScoreEntry* scores;
};

struct KernelTable {
    const char* name; // the set's name, as KESTREL_ISA writes it
    // Adds the similarity score of every key in the lane groups to each
    // target's table.  A group is scored for every target in turn while
    // it is in the cache.  The entries' item numbers may serve as scratch
    // and are left undefined (a ranking numbers the table afresh).
    void (*addGroupScores)(const KeyData& data, const SimilarityTarget* targets, int targetCount);
    // For the ranking's partition: bit b of notAbove[b / 64] (notBelow) for
    // each of the n entries whose score is at most (at least) the pivot;
    // notBelow may be null when only notAbove is wanted.
    void (*pivotMasks)(const ScoreEntry* entries, int n, int16_t pivot, uint64_t* notAbove,
                       uint64_t* notBelow);
    // The left side of a partition's first `exchanges` exchanges, whose
    // right part is not read again: the k-th stop of notAbove from the left
    // takes the entry at the k-th stop of notBelow from the right; the
    // right stops keep their entries.  Every left stop exchanged lies
    // before every right stop exchanged, or is the same entry.
    void (*fillLeftStops)(ScoreEntry* entries, int n, const uint64_t* notAbove,
                          const uint64_t* notBelow, int exchanges);
};

// The table in use: the forced set's, else the process's choice.
const KernelTable& ActiveKernels();
// Uses the set's kernels from now on, in every thread; Automatic goes back
// to the process's choice.  A set that is not available is refused:
// answers false and changes nothing.
bool ForceInstructionSet(InstructionSet set);

#ifdef KESTREL_TEST_BUILD
// The AVX-512 kernels' steps on plain arrays, finished in AVX2, so that the
// steps are proven on processors without AVX-512; null where the build or
// the processor cannot run them.
const KernelTable* EmulatedAvx512Kernels();
// Uses exactly these kernels until the next Force call.
void ForceKernels(const KernelTable& kernels);
#endif

// The rules of the score that the kernels and the plain scoring of long
// keys share.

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

// How far a key's run falls at a miss.
inline uint8_t DecayStep(int keyLength, int queryLength) {
    const int step = keyLength / (queryLength + 1);
    return static_cast<uint8_t>(step == 0 ? 1 : step);
}

// The accumulator, taken modulo 65536, through the cap and the length
// adjustment of a key of `length` characters.
inline unsigned Limited(const SimilarityQuery& q, unsigned score, int length) {
    score &= 0xFFFF;
    score = score > 30000 ? 10000 : score;
    const unsigned cut = q.cut[length];
    return score > cut ? score - cut : 0;
}
