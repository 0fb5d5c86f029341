// Ranking of the ScoreTable, the certainty grade and the candidates.
//
// The quicksort below is not stable; the order it leaves equal scores in
// decides the order of equally scored candidates and which of them a small
// maxChoices cuts off, so its steps must not change.  The ranking reads at
// most the first 20 positions, so the sort leaves alone every part of the
// table that lies wholly after the last position read: the positions up to
// there come out exactly as from the whole sort, since a part only ever
// exchanges entries within itself.
#include <cstddef>
#include <cstring>
#include <utility>

#include "engine.h"
#include "simdispatch.h"

namespace {

// The keys the table is sorted by: the score, highest first, and the item
// index, lowest first (as the highest negated index).
int ByScore(const ScoreEntry& e) {
    return e.score;
}
int ByIndex(const ScoreEntry& e) {
    return -e.itemIndex;
}

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Where most entries equal the pivot (the zeros of a word pass), nearly
// every step of the scans stops at once on both sides and exchanges the two
// entries.  When the next eight entries on the left are all not above the
// pivot, the next eight on the right all not below it, and the scans are
// still fifteen or more apart, the next eight steps are exactly such
// exchanges: they are made as one exchange of two blocks, each reversed.
// Answers whether it made one.
typedef uint32_t FourEntries __attribute__((vector_size(16)));
typedef int32_t FourScores __attribute__((vector_size(16)));

inline bool AllLanes(FourScores v) {
    return (v[0] & v[1] & v[2] & v[3]) != 0;
}

inline FourEntries Reversed(FourEntries v) {
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

bool ExchangeBlocks(ScoreEntry* scores, int& i, int& j, int pivot) {
    static_assert(sizeof(ScoreEntry) == 4 && offsetof(ScoreEntry, score) == 2);
    if (j - i < 15)
        return false;
    FourEntries left[2], right[2];
    std::memcpy(left, scores + (i - 1), sizeof left);
    std::memcpy(right, scores + (j - 8), sizeof right);
    const FourScores leftScore0 = (FourScores)left[0] >> 16, leftScore1 = (FourScores)left[1] >> 16;
    const FourScores rightScore0 = (FourScores)right[0] >> 16,
                     rightScore1 = (FourScores)right[1] >> 16;
    if (!AllLanes((leftScore0 <= pivot) & (leftScore1 <= pivot) & (rightScore0 >= pivot) &
                  (rightScore1 >= pivot)))
        return false;
    const FourEntries newLeft[2] = {Reversed(right[1]), Reversed(right[0])};
    const FourEntries newRight[2] = {Reversed(left[1]), Reversed(left[0])};
    std::memcpy(scores + (i - 1), newLeft, sizeof newLeft);
    std::memcpy(scores + (j - 8), newRight, sizeof newRight);
    i += 8;
    j -= 8;
    return true;
}
#endif

// One partition pass of the quicksort over positions first to last: scan
// from both ends, exchange, until j <= i, the highest keys to the left.
// Answers the final i and j.
template <int (*Key)(const ScoreEntry&)>
void ScanPartition(ScoreEntry* scores, int first, int last, int pivot, int& iOut, int& jOut) {
    int i = first;
    int j = last;
    do {
        while (Key(scores[i - 1]) > pivot)
            ++i;
        while (Key(scores[j - 1]) < pivot)
            --j;
        if (i <= j) {
            std::swap(scores[i - 1], scores[j - 1]);
            ++i;
            --j;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            if constexpr (Key == ByScore)
                while (ExchangeBlocks(scores, i, j, pivot)) {
                }
#endif
        }
    } while (i < j);
    iOut = i;
    jOut = j;
}

// The same pass, worked out from where its scans stop.  The left scan stops
// at entries not above the pivot, the right scan at entries not below it;
// until the scans meet, every entry they reach still holds its value from
// before the pass, so the k-th exchange is that of the k-th stop from the
// left and the k-th stop from the right, for as long as the one lies no
// further right than the other.  When they cross, the scans stop at the
// next such stop or at the entry exchanged last, whichever comes first.
// The stops are found in bit masks of the entries' comparisons with the
// pivot, made before the first exchange: no branch on a score.
//
// The pass is worked out before anything moves: while the next left stop
// lies two or more mask words before the next right stop, the exchange is
// made and the scans go on, so those stops are counted a word at a time;
// only near the meeting point are they followed one by one.  The exchanges
// are then made in one loop without tests.  When the right part starts
// after keepTo it is never read again, and only the left side of each
// exchange is written, by the kernel of the instruction set in use.
constexpr int MaskWords = (KestrelMaxItems + 63) / 64;

// Bits set in a word, in plain steps: the baseline processor has no
// instruction for it, and the library's routine is a call.
inline int BitCount(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

// The word without its `count` lowest (highest) set bits.
inline uint64_t WithoutLowest(uint64_t bits, int count) {
    for (; count > 0; --count)
        bits &= bits - 1;
    return bits;
}
inline uint64_t WithoutHighest(uint64_t bits, int count) {
    for (; count > 0; --count)
        bits &= ~(uint64_t{1} << (63 - __builtin_clzll(bits)));
    return bits;
}

void MaskedPartition(ScoreEntry* scores, int first, int last, int16_t pivot, int keepTo, int& iOut,
                     int& jOut) {
    const int n = last - first + 1;
    ScoreEntry* base = scores + (first - 1);
    uint64_t notAbove[MaskWords];
    uint64_t notBelow[MaskWords];
    const int words = (n + 63) / 64;
    ActiveKernels().pivotMasks(base, n, pivot, notAbove, notBelow);

    // The exchanges far from the meeting point, counted: the current word
    // of each mask and how many of its stops are used.
    int exchanges = 0;
    int leftWord = 0, leftUsed = 0, leftCount = BitCount(notAbove[0]);
    int rightWord = words - 1, rightUsed = 0, rightCount = BitCount(notBelow[words - 1]);
    int lastLeftWord = -1, lastLeftUsed = 0; // where the last counted exchange's stops lie
    int lastRightWord = -1, lastRightUsed = 0;
    for (;;) {
        while (leftUsed == leftCount && leftWord + 1 < words) {
            leftCount = BitCount(notAbove[++leftWord]);
            leftUsed = 0;
        }
        while (rightUsed == rightCount && rightWord > 0) {
            rightCount = BitCount(notBelow[--rightWord]);
            rightUsed = 0;
        }
        if (rightWord < leftWord + 2 || leftUsed == leftCount || rightUsed == rightCount)
            break;
        const int m = leftCount - leftUsed < rightCount - rightUsed ? leftCount - leftUsed
                                                                    : rightCount - rightUsed;
        leftUsed += m;
        rightUsed += m;
        exchanges += m;
        lastLeftWord = leftWord;
        lastLeftUsed = leftUsed;
        lastRightWord = rightWord;
        lastRightUsed = rightUsed;
    }

    // Offsets from `first`.  The stops not yet used are the bits left in
    // the current word of each mask.
    int i = 0;
    int j = n - 1;
    int lastLeft = -1; // offset of the last exchange's left entry
    int lastRight = n; // and of its right entry
    if (exchanges > 0) {
        const uint64_t l = WithoutLowest(notAbove[lastLeftWord], lastLeftUsed - 1);
        lastLeft = 64 * lastLeftWord + __builtin_ctzll(l);
        const uint64_t r = WithoutHighest(notBelow[lastRightWord], lastRightUsed - 1);
        lastRight = 64 * lastRightWord + 63 - __builtin_clzll(r);
    }
    uint64_t left = WithoutLowest(notAbove[leftWord], leftUsed);
    uint64_t right = WithoutHighest(notBelow[rightWord], rightUsed);
    for (;;) {
        while (left == 0 && leftWord + 1 < words)
            left = notAbove[++leftWord];
        while (right == 0 && rightWord > 0)
            right = notBelow[--rightWord];
        const int a = left != 0 ? 64 * leftWord + __builtin_ctzll(left) : n;
        const int b = right != 0 ? 64 * rightWord + 63 - __builtin_clzll(right) : -1;
        if (a > b) {
            i = a < lastRight ? a : lastRight;
            j = b > lastLeft ? b : lastLeft;
            break;
        }
        ++exchanges;
        left &= left - 1;
        right &= ~(uint64_t{1} << (b & 63));
        lastLeft = a;
        lastRight = b;
        i = a + 1;
        j = b - 1;
        if (i >= j)
            break;
    }
    iOut = first + i;
    jOut = first + j;

    // Every left stop exchanged lies before every right stop exchanged (or
    // is the same entry), so the writes of one side never reach the reads
    // of the other.
    if (first + i > keepTo) {
        ActiveKernels().fillLeftStops(base, n, notAbove, notBelow, exchanges);
        return;
    }
    left = notAbove[0];
    leftWord = 0;
    right = notBelow[words - 1];
    rightWord = words - 1;
    for (int e = 0; e < exchanges; ++e) {
        while (left == 0)
            left = notAbove[++leftWord];
        while (right == 0)
            right = notBelow[--rightWord];
        const int a = 64 * leftWord + __builtin_ctzll(left);
        const int b = 64 * rightWord + 63 - __builtin_clzll(right);
        std::swap(base[a], base[b]);
        left &= left - 1;
        right &= ~(uint64_t{1} << (b & 63));
    }
}

// Below this many entries the plain scans cost less than the masks.
constexpr int MaskedFrom = 128;

// The scans mispredict about every other entry when the scores around the
// pivot are mixed, and hardly ever when most entries equal it (the zeros of
// a word pass); a sample of the range tells which pass is the cheaper.
// Similarity scores of a short query take few values, and a quarter or so
// of a part may equal its pivot: the scans still mispredict on the rest,
// so they are chosen only where three quarters of the sample equal it.
bool MostlyPivot(const ScoreEntry* scores, int first, int last, int16_t pivot) {
    constexpr int Samples = 16;
    const int step = (last - first) / Samples;
    int equal = 0;
    for (int k = 0; k < Samples; ++k)
        equal += scores[first - 1 + k * step].score == pivot;
    return equal >= 3 * Samples / 4;
}

// A part of the table that waits to be sorted: positions first to last.
struct WaitingPart {
    int16_t first;
    int16_t last;
};
static_assert(KestrelMaxItems <= INT16_MAX, "a position must fit a waiting part");

// The quicksort's order of work without its recursion.  A pass splits
// first..last into a left part first..j and a right part i..last (they may
// share a position, so the right part is sorted only once the left one is,
// as the recursive form did it).  The left part is sorted next; the right
// part waits on a stack of its own, and is dropped when it lies wholly
// after lastRead.  The same passes run over the same positions in the same
// order as in the recursive form, so the table comes out exactly the same,
// and the call stack does not grow with the table.
//
// A part waits only while parts to its left are sorted, and it starts
// after them: each waiting part starts further left than the one below it,
// all after the first position and no later than lastRead and last - 1.
// At most min(lastRead, last - 1) - first parts wait at once, which
// Capacity must hold.  Kept out of its callers, so that only the sorts
// that need the large stack have it in their frame.
//
// A partition may leave a right part that starts after keepTo unwritten
// (it is never read again); the ranking lets it (LeaveDropped), the sort
// of the whole table does not.
using Partition = void (*)(ScoreEntry* scores, int first, int last, int keepTo, int& i, int& j);

template <int Capacity, Partition partition, bool LeaveDropped = false>
__attribute__((noinline)) void SortParts(ScoreEntry* scores, int first, int last, int lastRead) {
    WaitingPart waiting[Capacity];
    int waitingCount = 0;
    for (;;) {
        while (first <= lastRead) {
            int i, j;
            partition(scores, first, last, LeaveDropped ? lastRead : last, i, j);
            const bool right = i < last && i <= lastRead;
            if (first < j) {
                if (right)
                    waiting[waitingCount++] =
                        WaitingPart{static_cast<int16_t>(i), static_cast<int16_t>(last)};
                last = j;
            } else if (right) {
                first = i;
            } else {
                break;
            }
        }
        if (waitingCount == 0)
            return;
        --waitingCount;
        first = waiting[waitingCount].first;
        last = waiting[waitingCount].last;
    }
}

// Enough for the ranking, which reads at most KestrelMaxResults positions from the
// first; a table holds at most KestrelMaxItems entries.
constexpr int FewWaiting = 32;
static_assert(KestrelMaxResults <= FewWaiting);

void PartitionByScore(ScoreEntry* scores, int first, int last, int keepTo, int& i, int& j) {
    const int16_t pivot = scores[(first + last) / 2 - 1].score;
    if (last - first + 1 >= MaskedFrom && last - first < KestrelMaxItems &&
        !MostlyPivot(scores, first, last, pivot))
        MaskedPartition(scores, first, last, pivot, keepTo, i, j);
    else
        ScanPartition<ByScore>(scores, first, last, pivot, i, j);
}

void PartitionByIndex(ScoreEntry* scores, int first, int last, int, int& i, int& j) {
    ScanPartition<ByIndex>(scores, first, last, ByIndex(scores[(first + last) / 2 - 1]), i, j);
}

} // namespace

namespace {

// The partition pass with pivot 0 over entries none of which is negative,
// for a ranking that reports no entry of score 0: which entry of score 0
// lies where does not matter, only where the positive ones go.  Every entry
// is a right stop, so the k-th exchange is that of the k-th zero from the
// left with the k-th entry from the right, offset n-1-k; it moves something
// only when that entry is positive.  The number of exchanges follows from
// the zeros' offsets alone: the pass ends at the first k where
// Z(k) + k >= n - 3 (Z(k) the k-th zero's offset, n when there is none),
// with the exchange still made when Z(k) + k <= n - 1.  So the zeros are
// counted a word of the mask at a time, and only the positive entries among
// the exchanged ones are moved: the same positions and scores as the
// quicksort's pass, the zeros among themselves in some other order.
void ZeroPivotPartition(ScoreEntry* scores, int first, int last, int& iOut, int& jOut) {
    const int n = last - first + 1;
    ScoreEntry* base = scores + (first - 1);
    uint64_t zeros[MaskWords];
    const int words = (n + 63) / 64;
    ActiveKernels().pivotMasks(base, n, 0, zeros, nullptr); // not above 0: the zeros

    // The first k with Z(k) + k >= n - 3.
    const int limit = n - 3;
    int k = 0; // zeros before word w
    int w = 0;
    int found = -1; // Z(k) of the k found, n for none
    for (; w < words; ++w) {
        const int count = BitCount(zeros[w]);
        if (count == 0)
            continue;
        const int lastZero = 64 * w + 63 - __builtin_clzll(zeros[w]);
        if (lastZero + k + count - 1 < limit) {
            k += count;
            continue;
        }
        for (uint64_t bits = zeros[w];; bits &= bits - 1, ++k) {
            const int z = 64 * w + __builtin_ctzll(bits);
            if (z + k >= limit) {
                found = z;
                break;
            }
        }
        break;
    }
    if (found < 0)
        found = n; // no zero left: Z(k) = n
    int exchanges, i, j;
    if (found + k <= n - 1) {
        exchanges = k + 1; // the k-th exchange is made, then the scans meet
        i = found + 1;
        j = n - 2 - k;
    } else {
        exchanges = k;
        const int lastRight = k > 0 ? n - k : n;
        int lastLeft = -1;
        if (k > 0) { // Z(k - 1)
            int before = 0;
            for (int v = 0; v < words; ++v) {
                const int count = BitCount(zeros[v]);
                if (before + count >= k) {
                    uint64_t bits = zeros[v];
                    for (int r = k - 1 - before; r > 0; --r)
                        bits &= bits - 1;
                    lastLeft = 64 * v + __builtin_ctzll(bits);
                    break;
                }
                before += count;
            }
        }
        const int b = n - 1 - k;
        i = found < lastRight ? found : lastRight;
        j = b > lastLeft ? b : lastLeft;
    }

    // Exchange m pairs the m-th zero with offset n-1-m; the positive entries
    // there go, from the right, into the zeros from the left.
    // The positive entries are found in the complement of the zeros' mask,
    // from the right end down to offset n - exchanges.
    // The m reached only grow, so the zeros are passed over once in all:
    // `left` holds the zeros of the cursor's word from the m-th on.
    const int lowestRight = n - exchanges;
    int cursorWord = 0, zerosBefore = 0, passed = 0;
    uint64_t left = zeros[0];
    for (int v = words - 1; v >= 0 && 64 * v + 63 >= lowestRight; --v) {
        uint64_t positive = ~zeros[v];
        if (64 * v + 64 > n)
            positive &= (uint64_t{1} << (n - 64 * v)) - 1;
        if (64 * v < lowestRight)
            positive &= ~uint64_t{0} << (lowestRight - 64 * v);
        for (; positive != 0; positive &= ~(uint64_t{1} << (63 - __builtin_clzll(positive)))) {
            const int at = 64 * v + 63 - __builtin_clzll(positive);
            const int m = n - 1 - at; // the exchange that reaches it
            while (zerosBefore + BitCount(zeros[cursorWord]) <= m) {
                zerosBefore += BitCount(zeros[cursorWord++]);
                left = zeros[cursorWord];
                passed = 0;
            }
            for (; zerosBefore + passed < m; ++passed)
                left &= left - 1;
            std::swap(base[64 * cursorWord + __builtin_ctzll(left)], base[at]);
        }
    }
    iOut = first + i;
    jOut = first + j;
}

// The partition of the ranking when no score is negative: the pass above
// wherever the pivot is 0.
void PartitionZerosAlike(ScoreEntry* scores, int first, int last, int keepTo, int& i, int& j) {
    if (scores[(first + last) / 2 - 1].score == 0 && last - first < KestrelMaxItems)
        ZeroPivotPartition(scores, first, last, i, j);
    else
        PartitionByScore(scores, first, last, keepTo, i, j);
}

} // namespace

void SortByScoreUpTo(ScoreEntry* scores, int first, int last, int lastRead) {
    const int reach = lastRead < last - 1 ? lastRead : last - 1;
    if (reach - first <= FewWaiting)
        SortParts<FewWaiting, PartitionByScore>(scores, first, last, lastRead);
    else
        SortParts<KestrelMaxItems, PartitionByScore>(scores, first, last, lastRead);
}

void SortByScore(ScoreEntry* scores, int first, int last) {
    SortByScoreUpTo(scores, first, last, last);
}

namespace {

void QuicksortByIndex(ScoreEntry* scores, int first, int last) {
    SortParts<KestrelMaxItems, PartitionByIndex>(scores, first, last, last);
}

constexpr int SkipBlock = 32;

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Eight entries seen as sixteen-bit halves: the scores are the odd ones.
typedef int16_t EntryHalves __attribute__((vector_size(16)));
#endif

// Whether some score of the block is above `lowest`.
bool BlockHasAbove(const ScoreEntry* block, int16_t lowest) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The item numbers in the even halves are maxed and compared too, and
    // then ignored: one comparison of sixteen-bit lanes per four entries,
    // and one test of the lanes at the end.
    EntryHalves highest;
    std::memcpy(&highest, block, sizeof highest);
    for (int p = 4; p < SkipBlock; p += 4) {
        EntryHalves next;
        std::memcpy(&next, block + p, sizeof next);
        highest = next > highest ? next : highest;
    }
    const EntryHalves above = highest > lowest;
    uint64_t lanes[2];
    std::memcpy(lanes, &above, sizeof lanes);
    return ((lanes[0] | lanes[1]) & 0xFFFF0000FFFF0000ull) != 0;
#else
    for (int p = 0; p < SkipBlock; ++p)
        if (block[p].score > lowest)
            return true;
    return false;
#endif
}

// When the best `wanted` scores and the one after them all differ, every
// sort by score, the quicksort included, puts exactly those entries first,
// best first: their order involves no tie.  One pass finds them; they are
// then exchanged into place (the rest of the table stays a permutation, in
// no particular order).  Answers false, changing nothing, when there is a
// tie among them and the quicksort's own order is needed.  The table must be
// numbered in item order (itemIndex = position).
bool PlaceDistinctTop(ScoreEntry* scores, int count, int wanted) {
    const int kept = wanted + 1;
    int16_t topScore[KestrelMaxResults + 1];
    int topAt[KestrelMaxResults + 1];
    int n = 0;
    for (int p = 0; p < count; ++p) {
        if (n == kept) {
            // Most of the table lies below the lowest kept score: passed
            // over a block at a time, without a branch per entry.
            const int16_t lowest = topScore[n - 1];
            while (p + SkipBlock <= count && !BlockHasAbove(scores + p, lowest))
                p += SkipBlock;
            if (p == count)
                break;
        }
        const int16_t score = scores[p].score;
        if (n == kept && score <= topScore[n - 1])
            continue;
        int slot = n < kept ? n++ : n - 1;
        for (; slot > 0 && topScore[slot - 1] < score; --slot) {
            topScore[slot] = topScore[slot - 1];
            topAt[slot] = topAt[slot - 1];
        }
        topScore[slot] = score;
        topAt[slot] = p;
    }
    for (int t = 1; t < kept; ++t)
        if (topScore[t] == topScore[t - 1])
            return false;

    ScoreEntry displaced[KestrelMaxResults];
    std::memcpy(displaced, scores, sizeof(ScoreEntry) * static_cast<size_t>(wanted));
    for (int t = 0; t < wanted; ++t)
        scores[t] = ScoreEntry{static_cast<int16_t>(topAt[t] + 1), topScore[t]};
    // The entries that stood in front and are not among the best go where
    // the best came from.
    int from = 0;
    for (int t = 0; t < wanted; ++t) {
        if (topAt[t] < wanted)
            continue;
        for (bool isTop = true; isTop; ++from) {
            isTop = false;
            for (int u = 0; u < wanted; ++u)
                isTop = isTop || topAt[u] == from;
            if (!isTop)
                scores[topAt[t]] = displaced[from];
        }
    }
    return true;
}

} // namespace

void SortByIndex(ScoreEntry* scores, int first, int last) {
    // Each exchange puts one entry at its own position, so a permutation of
    // first..last is in order after fewer than last - first + 1 of them.
    for (int p = first; p <= last; ++p) {
        while (scores[p - 1].itemIndex != p) {
            const int home = scores[p - 1].itemIndex;
            if (home < first || home > last || scores[home - 1].itemIndex == home) {
                QuicksortByIndex(scores, first, last); // not a permutation after all
                return;
            }
            std::swap(scores[p - 1], scores[home - 1]);
        }
    }
}

int16_t GradeCertainty(int16_t best, int16_t second) {
    const int32_t b = best;
    const int32_t s = second;
    if (s <= 0 || b >= 4 * s)
        return 9;
    if (5 * b > 18 * s)
        return 8;
    if (5 * b >= 16 * s)
        return 7;
    if (5 * b > 14 * s)
        return 6;
    if (5 * b >= 12 * s)
        return 5;
    if (b >= 2 * s)
        return 4;
    if (5 * b >= 8 * s)
        return 3;
    if (5 * b >= 6 * s)
        return 2;
    if (100 * b >= 101 * s)
        return 1;
    return 0;
}

namespace {

// Numbers the table in item order and answers the best score (0 when none
// is positive).  Each entry is rewritten whole, number and score together,
// four at a time as 32-bit lanes (the score is the upper half of each on a
// little-endian processor): stores of the numbers alone, two bytes in every
// four, cost several times more.
int16_t NumberInItemOrder(ScoreEntry* scores, int count, bool& noneNegative, int& zeros) {
    int p = 0;
    int16_t best = 0;
    int16_t lowest = 0;
    zeros = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    static_assert(sizeof(ScoreEntry) == 4 && offsetof(ScoreEntry, itemIndex) == 0);
    typedef uint32_t Entries __attribute__((vector_size(16)));
    // The same four entries as sixteen-bit halves, the scores the odd
    // ones: one comparison each for the highest, the lowest and the zeros
    // (the even halves are compared too, and then ignored).
    typedef int16_t Halves __attribute__((vector_size(16)));
    Entries number = {1, 2, 3, 4};
    Halves highest{}, least{}, zero{};
    for (; p + 4 <= count; p += 4) {
        Entries e;
        std::memcpy(&e, scores + p, sizeof e);
        const Halves h = (Halves)e;
        highest = h > highest ? h : highest;
        least = h < least ? h : least;
        zero -= h == 0;
        e = (e & 0xFFFF0000u) | number;
        std::memcpy(scores + p, &e, sizeof e);
        number += 4;
    }
    for (int lane = 1; lane < 8; lane += 2) {
        best = highest[lane] > best ? highest[lane] : best;
        lowest = least[lane] < lowest ? least[lane] : lowest;
        zeros += zero[lane];
    }
#endif
    for (; p < count; ++p) {
        const ScoreEntry entry = scores[p];
        best = entry.score > best ? entry.score : best;
        lowest = entry.score < lowest ? entry.score : lowest;
        zeros += entry.score == 0;
        scores[p] = ScoreEntry{static_cast<int16_t>(p + 1), entry.score};
    }
    noneNegative = lowest >= 0;
    return best;
}

// The most candidates a ranking reports, and the last position it reads
// (position 2 gives the certainty).
int LimitOf(int maxChoices) {
    return maxChoices < KestrelMaxResults ? maxChoices : KestrelMaxResults;
}
int LastReadOf(int limit) {
    return limit > 2 ? limit : 2;
}

// The certainty and the candidates from the sorted first positions.
int16_t ReadRanking(MatchOutcome& outcome, int limit, const ScoreEntry* scores, int count) {
    const int16_t best = scores[0].score;
    // A table of one entry has no second score: it counts as not positive.
    const int16_t second = count >= 2 ? scores[1].score : 0;
    outcome.certainty = GradeCertainty(best, second);
    for (int p = 1; p <= limit && p <= count && scores[p - 1].score > 0; ++p) {
        outcome.position[p - 1] = scores[p - 1].itemIndex - 1;
        outcome.count = static_cast<int16_t>(p);
    }
    return best;
}

// ---- The first passes over a deciding word pass's table, from its
// positive entries alone.
//
// Such a table holds zeros and some hundreds of positive entries.  While
// the middle entry of the part being sorted is 0, the quicksort's pass over
// it is the pass with pivot 0 (ZeroPivotPartition), which depends only on
// where the positive entries stand: its k-th exchange takes the k-th zero
// from the left and the entry at offset n-1-k.  So the first passes, whose
// right parts lie after the positions read, are followed on the positive
// entries only, and the table is written once when they end.

// A positive entry and its offset in the part.
struct Positive {
    int at;
    ScoreEntry entry;
};

// The zeros of a part of n entries whose positive entries are p[0..c-1],
// by offset: run r of zeros lies between p[r-1] and p[r], and the zeros
// before offset z of run r number z - r.
struct ZeroRuns {
    const Positive* p;
    int c;
    int n;
    int Start(int r) const { return r == 0 ? 0 : p[r - 1].at + 1; }
    int End(int r) const { return r == c ? n : p[r].at; } // one past the run
};

constexpr int MostPositives = 1024; // followed on their own; more are sorted in the table
constexpr int PositivesFrom = 512;  // smaller parts are sorted in the table

// The pass with pivot 0 over such a part, as ZeroPivotPartition makes it:
// answers its i and j (offsets) and, in `out`, the positive entries of its
// left part 0..j after its exchanges, by offset.
int ZeroPassOnPositives(const Positive* p, int c, int n, Positive* out, int& i, int& j) {
    const ZeroRuns runs{p, c, n};
    const int limit = n - 3;
    // The first k with Z(k) + k >= limit: in run r, Z(k) = k + r, so it is
    // the first zero of a run at or after offset (limit + r) / 2, rounded up.
    int k = n - c;
    int found = n; // none: k counts all the zeros and Z(k) is n
    for (int r = 0; r <= c; ++r) {
        const int half = (limit + r + 1) / 2;
        const int from = runs.Start(r) > half ? runs.Start(r) : half;
        if (from < runs.End(r)) {
            found = from;
            k = from - r;
            break;
        }
    }
    // Z(m) for rising m, a run at a time.
    int run = 0;
    auto zeroAt = [&](int m) {
        while (runs.End(run) - run <= m)
            ++run;
        return m + run;
    };
    int exchanges;
    if (found + k <= n - 1) {
        exchanges = k + 1; // the k-th exchange is made, then the scans meet
        i = found + 1;
        j = n - 2 - k;
    } else {
        exchanges = k;
        const int lastRight = k > 0 ? n - k : n;
        const int lastLeft = k > 0 ? zeroAt(k - 1) : -1;
        run = 0;
        const int b = n - 1 - k;
        i = found < lastRight ? found : lastRight;
        j = b > lastLeft ? b : lastLeft;
    }

    // The positive entries from offset n - exchanges on are exchanged into
    // Z(n-1-at), which rises as their offsets fall; the others stay.  Both
    // lists are in order: merged, those of the left part are kept.
    const int lowestRight = n - exchanges;
    int stayed = 0;
    while (stayed < c && p[stayed].at < lowestRight)
        ++stayed;
    int kept = 0;
    int s = 0;
    int moved = c - 1;
    run = 0;
    while (s < stayed || moved >= stayed) {
        Positive next;
        const int to = moved >= stayed ? zeroAt(n - 1 - p[moved].at) : n;
        if (s < stayed && p[s].at < to) {
            next = p[s++];
        } else {
            next = Positive{to, p[moved--].entry};
        }
        if (next.at <= j)
            out[kept++] = next;
    }
    return kept;
}

bool PositiveAt(const Positive* p, int c, int at) {
    int low = 0, high = c;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (p[mid].at < at)
            low = mid + 1;
        else
            high = mid;
    }
    return low < c && p[low].at == at;
}

// Follows the first passes of the ranking's sort on the marked positive
// entries, while the part is large, mostly zeros, with a zero in the
// middle, and its right part is dropped; then writes the part as those
// passes left it (its zeros in any order) and answers its last position.
// The sort goes on from there over positions 1 to that.  At most
// MostPositives entries may be marked.
int FirstPassesOnPositives(ScoreEntry* scores, int count, int lastRead, const uint64_t* positive) {
    Positive lists[2][MostPositives];
    Positive* current = lists[0];
    Positive* next = lists[1];
    int c = 0;
    for (int w = 0; w < (count + 63) / 64; ++w)
        for (uint64_t bits = positive[w]; bits != 0; bits &= bits - 1) {
            const int at = 64 * w + __builtin_ctzll(bits);
            current[c++] = Positive{at, ScoreEntry{static_cast<int16_t>(at + 1), scores[at].score}};
        }
    int n = count;
    while (n >= PositivesFrom && 8 * c < n && !PositiveAt(current, c, (1 + n) / 2 - 1)) {
        int i = 0, j = 0;
        const int kept = ZeroPassOnPositives(current, c, n, next, i, j);
        // As the sort goes on (positions are offsets + 1): a right part that
        // is read, or no left part to go on with, is left to it.
        const bool right = i + 1 < n && i + 1 <= lastRead;
        if (right || j + 1 <= 1)
            break;
        std::swap(current, next);
        c = kept;
        n = j + 1;
    }
    for (int p = 0; p < n; ++p)
        scores[p] = ScoreEntry{0, 0};
    for (int e = 0; e < c; ++e)
        scores[current[e].at] = current[e].entry;
    return n;
}

// The ranking of a numbered table (at least its positive entries) whose
// best score is positive.
int16_t RankNumbered(MatchOutcome& outcome, int maxChoices, ScoreEntry* scores, int count,
                     bool noneNegative, int zeros) {
    const int limit = LimitOf(maxChoices);
    const int lastRead = LastReadOf(limit);
    // A table of mostly zeros (a word pass's) nearly always has a tie among
    // its best few, and its sort is quick: the search for distinct best
    // ones would be a pass in vain.
    const bool mostlyZeros = noneNegative && 2 * zeros > count;
    if (count <= lastRead || mostlyZeros || !PlaceDistinctTop(scores, count, lastRead)) {
        // Only entries of positive score are reported, so which entry of
        // score 0 lies where does not matter.  lastRead is at most
        // KestrelMaxResults: few parts wait.
        if (noneNegative)
            SortParts<FewWaiting, PartitionZerosAlike, true>(scores, 1, count, lastRead);
        else
            SortParts<FewWaiting, PartitionByScore, true>(scores, 1, count, lastRead);
    }
    return ReadRanking(outcome, limit, scores, count);
}

} // namespace

int16_t RankResults(MatchOutcome& outcome, int maxChoices, ScoreEntry* scores, int count) {
    outcome.certainty = 0;
    outcome.count = 0;
    bool noneNegative = false;
    int zeros = 0;
    if (NumberInItemOrder(scores, count, noneNegative, zeros) <= 0)
        return 0;
    return RankNumbered(outcome, maxChoices, scores, count, noneNegative, zeros);
}

int16_t RankMarkedPositives(MatchOutcome& outcome, int maxChoices, ScoreEntry* scores, int count,
                            const uint64_t* positive) {
    int marked = 0;
    for (int w = 0; w < (count + 63) / 64; ++w)
        marked += BitCount(positive[w]);
    // Entries of score 0 are never reported, and the sorts of a table of
    // mostly zeros never read their item numbers: only the positive ones
    // need theirs.  Otherwise the table is numbered whole, as for any.
    if (2 * (count - marked) <= count)
        return RankResults(outcome, maxChoices, scores, count);
    outcome.certainty = 0;
    outcome.count = 0;
    if (marked == 0)
        return 0;
    const int limit = LimitOf(maxChoices);
    const int lastRead = LastReadOf(limit);
    if (marked <= MostPositives && count > lastRead) {
        const int last = FirstPassesOnPositives(scores, count, lastRead, positive);
        SortParts<FewWaiting, PartitionZerosAlike, true>(scores, 1, last, lastRead);
        return ReadRanking(outcome, limit, scores, count);
    }
    for (int w = 0; w < (count + 63) / 64; ++w)
        for (uint64_t bits = positive[w]; bits != 0; bits &= bits - 1) {
            const int p = 64 * w + __builtin_ctzll(bits);
            scores[p].itemIndex = static_cast<int16_t>(p + 1);
        }
    return RankNumbered(outcome, maxChoices, scores, count, true, count - marked);
}
