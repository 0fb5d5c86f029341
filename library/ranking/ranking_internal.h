// Inside the ranking: what the sort, the ranking and the passes over a word
// pass's positive entries share.
#pragma once

#include <cstdint>

#include "common.h"
#include "kestrel.h"

// Words of a bit mask with one bit per entry of a table.
constexpr int MaskWords = (KestrelMaxItems + 63) / 64;

// Bits set in a word, in plain steps: the baseline processor has no
// instruction for it, and the library's routine is a call.
inline int BitCount(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

// Where a partition pass ends once its scans have crossed: the left scan at
// its next stop `a` or at the last exchange's right entry, whichever comes
// first, and the right scan at its next stop `b` or at the last exchange's
// left entry.  Every entry the scans reach until they meet holds its value
// from before the pass, so the passes worked out from masks (and from a
// word pass's positive entries) end exactly where the quicksort's scans do.
inline void CrossedScans(int a, int b, int lastLeft, int lastRight, int& i, int& j) {
    i = a < lastRight ? a : lastRight;
    j = b > lastLeft ? b : lastLeft;
}

// The pass with pivot 0 over n entries none of which is negative: every
// entry is a right stop, so its k-th exchange is that of the k-th zero from
// the left, Z(k), with the entry at offset n-1-k.  The pass ends at the
// first k with Z(k) + k >= n - 3 (`found` is that Z(k), n when there is
// none), with the exchange still made when Z(k) + k <= n - 1.  zeroAt(m)
// answers Z(m); it is asked only for m = k - 1.  Offsets from the part's
// first entry.
struct ZeroPassEnd {
    int exchanges;
    int i, j;
};
template <typename ZeroAt> ZeroPassEnd EndOfZeroPass(int n, int k, int found, ZeroAt zeroAt) {
    if (found + k <= n - 1) // the k-th exchange is made, then the scans meet
        return ZeroPassEnd{k + 1, found + 1, n - 2 - k};
    ZeroPassEnd end{k, 0, 0};
    const int lastRight = k > 0 ? n - k : n;
    const int lastLeft = k > 0 ? zeroAt(k - 1) : -1;
    CrossedScans(found, n - 1 - k, lastLeft, lastRight, end.i, end.j);
    return end;
}

// The ranking's sort of positions first to last, as far as positions up to
// lastRead (at most KestrelMaxResults) are concerned: the parts wholly
// after it are left as they are, and where a partition's right part is
// never read again only its left side is written.  With zerosAlike (no
// score is negative) the entries of score 0 may come out in any order
// among themselves.
void SortForRanking(ScoreEntry* scores, int first, int last, int lastRead, bool zerosAlike);
// The same for a wide table, whose passes keep their masks in `room`: two
// words for every 64 entries of first to last.  The masks of a large part
// are made in slices of the pool's (null: on the caller's thread).
struct WorkerPool;
void SortForRanking(WideEntry* scores, int first, int last, int lastRead, bool zerosAlike,
                    uint64_t* room, WorkerPool* pool);

// Most positive entries a word pass's table may have for its first passes
// to be followed on them alone (FirstPassesOnPositives).
constexpr int MostPositives = 1024;

// Follows the first passes of the ranking's sort on the marked positive
// entries (bit p % 64 of word p / 64 for position p + 1), while the part is
// large, mostly zeros, with a zero in the middle, and its right part is
// dropped; then writes the part as those passes left it (its zeros in any
// order) and answers its last position.  The sort goes on from there over
// positions 1 to that.  At most MostPositives entries may be marked.
int FirstPassesOnPositives(ScoreEntry* scores, int count, int lastRead, const uint64_t* positive);
