// The ranking's sort: a quicksort by score and its partition passes.
//
// The quicksort is not stable; the order it leaves equal scores in decides
// the order of equally scored candidates and which of them a small
// maxChoices cuts off, so its steps must not change.  The ranking reads at
// most the first 20 positions, so the sort leaves alone every part of the
// table that lies wholly after the last position read: the positions up to
// there come out exactly as from the whole sort, since a part only ever
// exchanges entries within itself.
//
// The sort is written once for both kinds of table: the ScoreEntry tables
// of lists of up to KestrelMaxItems keys, whose masks and exchanges the
// kernels of the instruction set make, and the WideEntry tables of larger
// lists, whose masks (in room of the caller's) plain loops make.
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <type_traits>
#include <utility>
#ifdef KESTREL_TEST_BUILD
#include <vector>
#endif

#include "kernels.h"
#include "ranking.h"
#include "ranking_internal.h"
#include "workers.h"

namespace {

// The key the table is sorted by: the score, highest first.
template <typename Entry> int ByScore(const Entry& e) {
    return e.score;
}

// The masks of a partition pass and the left side of its exchanges, for
// each kind of table.
inline void PivotMasks(const ScoreEntry* base, int n, int16_t pivot, uint64_t* notAbove,
                       uint64_t* notBelow) {
    ActiveKernels().pivotMasks(base, n, pivot, notAbove, notBelow);
}
inline void FillLeftStops(ScoreEntry* base, int n, const uint64_t* notAbove,
                          const uint64_t* notBelow, int exchanges) {
    ActiveKernels().fillLeftStops(base, n, notAbove, notBelow, exchanges);
}
void PivotMasksOf(const WideEntry* base, int n, int16_t pivot, uint64_t* notAbove,
                  uint64_t* notBelow) {
    const int words = (n + 63) / 64;
    int w = 0;
#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The baseline vectors of x86-64: the scores of eight entries, each the
    // low half of an entry's second 32 bits, gathered into one vector and
    // compared at once.
    static_assert(sizeof(WideEntry) == 8 && offsetof(WideEntry, score) == 4);
    const __m128i pivots = _mm_set1_epi16(pivot);
    const auto scoresOf = [](const WideEntry* at) {
        const auto load = [](const WideEntry* e) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e));
            return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 3, 1));
        };
        const __m128i low = _mm_unpacklo_epi64(load(at), load(at + 2));
        const __m128i high = _mm_unpacklo_epi64(load(at + 4), load(at + 6));
        return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(low, 16), 16),
                               _mm_srai_epi32(_mm_slli_epi32(high, 16), 16));
    };
    for (; w < n / 64; ++w) {
        uint64_t le = 0, ge = 0;
        const WideEntry* at = base + 64 * static_cast<ptrdiff_t>(w);
        for (int part = 0; part < 8; ++part) {
            const __m128i score = scoresOf(at + 8 * part);
            const __m128i above = _mm_cmpgt_epi16(score, pivots);
            const __m128i below = _mm_cmplt_epi16(score, pivots);
            le |= static_cast<uint64_t>(~_mm_movemask_epi8(_mm_packs_epi16(above, above)) & 0xFF)
                  << (8 * part);
            ge |= static_cast<uint64_t>(~_mm_movemask_epi8(_mm_packs_epi16(below, below)) & 0xFF)
                  << (8 * part);
        }
        notAbove[w] = le;
        if (notBelow != nullptr)
            notBelow[w] = ge;
    }
#endif
    for (; w < words; ++w) {
        uint64_t le = 0, ge = 0;
        const int end = n - 64 * w < 64 ? n - 64 * w : 64;
        const WideEntry* at = base + 64 * static_cast<ptrdiff_t>(w);
        for (int b = 0; b < end; ++b) {
            le |= static_cast<uint64_t>(at[b].score <= pivot) << b;
            ge |= static_cast<uint64_t>(at[b].score >= pivot) << b;
        }
        notAbove[w] = le;
        if (notBelow != nullptr)
            notBelow[w] = ge;
    }
}
// The masks of a large wide part, cut at mask words into slices of the
// pool's.
struct MaskSlices {
    const WideEntry* base;
    int n;
    int16_t pivot;
    uint64_t* notAbove;
    uint64_t* notBelow;
    int slices;
};

void MaskSlice(void* context, int slice) {
    auto& run = *static_cast<MaskSlices*>(context);
    const int64_t words = (run.n + 63) / 64;
    const auto first = static_cast<int>(words * slice / run.slices);
    const auto last = static_cast<int>(words * (slice + 1) / run.slices);
    const int end = 64 * last < run.n ? 64 * last : run.n;
    PivotMasksOf(run.base + 64 * static_cast<ptrdiff_t>(first), end - 64 * first, run.pivot,
                 run.notAbove + first, run.notBelow != nullptr ? run.notBelow + first : nullptr);
}

constexpr int MaskSliceEntries = 1 << 16;
constexpr int MostMaskSlices = 64;

void PivotMasks(const WideEntry* base, int n, int16_t pivot, uint64_t* notAbove, uint64_t* notBelow,
                WorkerPool* pool) {
    int slices = pool == nullptr ? 1 : n / MaskSliceEntries;
    slices = slices < 1 ? 1 : (slices > MostMaskSlices ? MostMaskSlices : slices);
    if (slices == 1) {
        PivotMasksOf(base, n, pivot, notAbove, notBelow);
        return;
    }
    MaskSlices run{base, n, pivot, notAbove, notBelow, slices};
    RunSlices(pool, slices, MaskSlice, &run);
}

// Where a pass keeps its masks: the narrow tables' fit on the stack, the
// wide ones' are the caller's, two words of room for every 64 entries.
template <typename Entry> struct MaskRoom;
template <> struct MaskRoom<ScoreEntry> {
    uint64_t words[2 * MaskWords];
    static_assert(sizeof(words) == 2 * MaskWords * sizeof(uint64_t));
    uint64_t* At() { return words; }
    static constexpr bool Fits(int n) { return n <= KestrelMaxItems; }
};
template <> struct MaskRoom<WideEntry> {
    uint64_t* room;
    WorkerPool* pool;
    uint64_t* At() { return room; }
    static constexpr bool Fits(int) { return true; }
};

inline void PivotMasks(const ScoreEntry* base, int n, int16_t pivot, uint64_t* notAbove,
                       uint64_t* notBelow, MaskRoom<ScoreEntry>&) {
    PivotMasks(base, n, pivot, notAbove, notBelow);
}
inline void PivotMasks(const WideEntry* base, int n, int16_t pivot, uint64_t* notAbove,
                       uint64_t* notBelow, MaskRoom<WideEntry>& room) {
    PivotMasks(base, n, pivot, notAbove, notBelow, room.pool);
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
template <typename Entry, int (*Key)(const Entry&)>
void ScanPartition(Entry* scores, int first, int last, int pivot, int& iOut, int& jOut) {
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
            if constexpr (std::is_same_v<Entry, ScoreEntry>)
                if constexpr (Key == ByScore<ScoreEntry>)
                    while (ExchangeBlocks(scores, i, j, pivot)) {
                    }
#endif
        }
    } while (i < j);
    iOut = i;
    jOut = j;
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

// The exchanges of a wide partition's pass, from its masks: the e-th left
// stop (the e-th set bit of notAbove from the start) and the e-th right
// stop (of notBelow from the end) are swapped, or, when `both` is false,
// the left one only takes the right one's entry.  Every left stop exchanged
// lies before every right stop exchanged (or is the same entry), so
// exchanges in different slices touch different entries; on a pool, slices
// of the exchanges run at once, each finding its first stops by counting
// the masks' bits.
struct StopExchanges {
    WideEntry* base;
    int n;
    const uint64_t* notAbove;
    const uint64_t* notBelow;
    int exchanges;
    bool both;
    int slices;
};

void ExchangeStopsFrom(const StopExchanges& run, int from, int to) {
    const uint64_t* notAbove = run.notAbove;
    const uint64_t* notBelow = run.notBelow;
    int leftWord = 0, before = 0;
    while (before + BitCount(notAbove[leftWord]) <= from)
        before += BitCount(notAbove[leftWord++]);
    uint64_t left = WithoutLowest(notAbove[leftWord], from - before);
    int rightWord = (run.n - 1) / 64;
    before = 0;
    while (before + BitCount(notBelow[rightWord]) <= from)
        before += BitCount(notBelow[rightWord--]);
    uint64_t right = WithoutHighest(notBelow[rightWord], from - before);
    WideEntry* base = run.base;
    for (int e = from; e < to; ++e) {
        while (left == 0)
            left = notAbove[++leftWord];
        while (right == 0)
            right = notBelow[--rightWord];
        const int a = 64 * leftWord + __builtin_ctzll(left);
        const int b = 64 * rightWord + 63 - __builtin_clzll(right);
        if (run.both)
            std::swap(base[a], base[b]);
        else
            base[a] = base[b];
        left &= left - 1;
        right &= ~(uint64_t{1} << (b & 63));
    }
}

void ExchangeSlice(void* context, int slice) {
    const auto& run = *static_cast<const StopExchanges*>(context);
    const int64_t all = run.exchanges;
    ExchangeStopsFrom(run, static_cast<int>(all * slice / run.slices),
                      static_cast<int>(all * (slice + 1) / run.slices));
}

constexpr int ExchangeSliceStops = 1 << 14;
constexpr int MostExchangeSlices = 64;

void ExchangeStops(WideEntry* base, int n, const uint64_t* notAbove, const uint64_t* notBelow,
                   int exchanges, bool both, WorkerPool* pool) {
    if (exchanges <= 0)
        return;
    int slices = pool == nullptr ? 1 : exchanges / ExchangeSliceStops;
    slices = slices < 1 ? 1 : (slices > MostExchangeSlices ? MostExchangeSlices : slices);
    StopExchanges run{base, n, notAbove, notBelow, exchanges, both, slices};
    if (slices == 1) {
        ExchangeStopsFrom(run, 0, exchanges);
        return;
    }
    RunSlices(pool, slices, ExchangeSlice, &run);
}

// ScanPartition's pass, worked out from where its scans stop.  The left scan stops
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
template <typename Entry>
void MaskedPartition(Entry* scores, int first, int last, int16_t pivot, int keepTo,
                     MaskRoom<Entry>& room, int& iOut, int& jOut) {
    const int n = last - first + 1;
    Entry* base = scores + (first - 1);
    const int words = (n + 63) / 64;
    uint64_t* notAbove = room.At();
    uint64_t* notBelow = notAbove + words;
    PivotMasks(base, n, pivot, notAbove, notBelow, room);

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
            CrossedScans(a, b, lastLeft, lastRight, i, j);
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
    if constexpr (std::is_same_v<Entry, WideEntry>) {
        ExchangeStops(base, n, notAbove, notBelow, exchanges, first + i <= keepTo, room.pool);
    } else {
        if (first + i > keepTo) {
            FillLeftStops(base, n, notAbove, notBelow, exchanges);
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
}

// Below this many entries the plain scans cost less than the masks.
constexpr int MaskedFrom = 128;

// The scans mispredict about every other entry when the scores around the
// pivot are mixed, and hardly ever when most entries equal it (the zeros of
// a word pass); a sample of the range tells which pass is the cheaper.
// Similarity scores of a short query take few values, and a quarter or so
// of a part may equal its pivot: the scans still mispredict on the rest,
// so they are chosen only where three quarters of the sample equal it.
template <typename Entry>
bool MostlyPivot(const Entry* scores, int first, int last, int16_t pivot) {
    constexpr int Samples = 16;
    const int step = (last - first) / Samples;
    int equal = 0;
    for (int k = 0; k < Samples; ++k)
        equal += scores[first - 1 + k * step].score == pivot;
    return equal >= 3 * Samples / 4;
}

// A part of the table that waits to be sorted: positions first to last.
struct WaitingPart {
    int32_t first;
    int32_t last;
};

// The quicksort's order of work, without recursion.  A pass splits
// first..last into a left part first..j and a right part i..last (they may
// share a position, so the right part is sorted only once the left one
// is).  The left part is sorted next; the right part waits on a stack of
// its own, and is dropped when it lies wholly after lastRead.  The passes
// run over the same positions in the same order as a recursive quicksort's,
// so the table comes out exactly the same, and the call stack does not grow
// with the table.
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
template <typename Entry>
using Partition = void (*)(Entry* scores, int first, int last, int keepTo, MaskRoom<Entry>& room,
                           int& i, int& j);

template <typename Entry, int Capacity, Partition<Entry> partition, bool LeaveDropped = false>
__attribute__((noinline)) void SortParts(Entry* scores, int first, int last, int lastRead,
                                         MaskRoom<Entry>& room) {
    WaitingPart waiting[Capacity];
    int waitingCount = 0;
    for (;;) {
        while (first <= lastRead) {
            int i, j;
            partition(scores, first, last, LeaveDropped ? lastRead : last, room, i, j);
            const bool right = i < last && i <= lastRead;
            if (first < j) {
                if (right)
                    waiting[waitingCount++] = WaitingPart{i, last};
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

template <typename Entry>
void PartitionByScore(Entry* scores, int first, int last, int keepTo, MaskRoom<Entry>& room, int& i,
                      int& j) {
    const int16_t pivot = scores[(first + last) / 2 - 1].score;
    if (last - first + 1 >= MaskedFrom && MaskRoom<Entry>::Fits(last - first + 1) &&
        !MostlyPivot(scores, first, last, pivot))
        MaskedPartition(scores, first, last, pivot, keepTo, room, i, j);
    else
        ScanPartition<Entry, ByScore<Entry>>(scores, first, last, pivot, i, j);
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
template <typename Entry>
void ZeroPivotPartition(Entry* scores, int first, int last, MaskRoom<Entry>& room, int& iOut,
                        int& jOut) {
    const int n = last - first + 1;
    Entry* base = scores + (first - 1);
    const int words = (n + 63) / 64;
    uint64_t* zeros = room.At();
    PivotMasks(base, n, 0, zeros, nullptr, room); // not above 0: the zeros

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
    const ZeroPassEnd end = EndOfZeroPass(n, k, found, [&](int m) {
        int before = 0;
        for (int v = 0;; ++v) {
            const int count = BitCount(zeros[v]);
            if (before + count > m) {
                uint64_t bits = zeros[v];
                for (int r = m - before; r > 0; --r)
                    bits &= bits - 1;
                return 64 * v + __builtin_ctzll(bits);
            }
            before += count;
        }
    });
    const int exchanges = end.exchanges;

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
    iOut = first + end.i;
    jOut = first + end.j;
}

// The partition of the ranking when no score is negative: the pass above
// wherever the pivot is 0.
template <typename Entry>
void PartitionZerosAlike(Entry* scores, int first, int last, int keepTo, MaskRoom<Entry>& room,
                         int& i, int& j) {
    if (scores[(first + last) / 2 - 1].score == 0 && MaskRoom<Entry>::Fits(last - first + 1))
        ZeroPivotPartition(scores, first, last, room, i, j);
    else
        PartitionByScore(scores, first, last, keepTo, room, i, j);
}

template <typename Entry>
void SortForRankingIn(Entry* scores, int first, int last, int lastRead, bool zerosAlike,
                      MaskRoom<Entry>& room) {
    // lastRead is at most KestrelMaxResults: few parts wait.
    if (zerosAlike)
        SortParts<Entry, FewWaiting, PartitionZerosAlike<Entry>, true>(scores, first, last,
                                                                       lastRead, room);
    else
        SortParts<Entry, FewWaiting, PartitionByScore<Entry>, true>(scores, first, last, lastRead,
                                                                    room);
}

} // namespace

void SortForRanking(ScoreEntry* scores, int first, int last, int lastRead, bool zerosAlike) {
    MaskRoom<ScoreEntry> room;
    SortForRankingIn(scores, first, last, lastRead, zerosAlike, room);
}

void SortForRanking(WideEntry* scores, int first, int last, int lastRead, bool zerosAlike,
                    uint64_t* room, WorkerPool* pool) {
    MaskRoom<WideEntry> masks{room, pool};
    SortForRankingIn(scores, first, last, lastRead, zerosAlike, masks);
}

#ifdef KESTREL_TEST_BUILD
namespace {

int ByIndex(const ScoreEntry& e) {
    return -e.itemIndex; // lowest first, as the highest negated index
}

void PartitionByIndex(ScoreEntry* scores, int first, int last, int, MaskRoom<ScoreEntry>&, int& i,
                      int& j) {
    ScanPartition<ScoreEntry, ByIndex>(scores, first, last, ByIndex(scores[(first + last) / 2 - 1]),
                                       i, j);
}

} // namespace

void SortByScoreUpTo(ScoreEntry* scores, int first, int last, int lastRead) {
    const int reach = lastRead < last - 1 ? lastRead : last - 1;
    MaskRoom<ScoreEntry> room;
    if (reach - first <= FewWaiting)
        SortParts<ScoreEntry, FewWaiting, PartitionByScore<ScoreEntry>>(scores, first, last,
                                                                        lastRead, room);
    else
        SortParts<ScoreEntry, KestrelMaxItems, PartitionByScore<ScoreEntry>>(scores, first, last,
                                                                             lastRead, room);
}

void SortByScore(ScoreEntry* scores, int first, int last) {
    SortByScoreUpTo(scores, first, last, last);
}

void SortWideByScoreUpTo(WideEntry* scores, int first, int last, int lastRead) {
    std::vector<uint64_t> room(2 * static_cast<size_t>((last - first + 64) / 64));
    MaskRoom<WideEntry> masks{room.data(), nullptr};
    SortParts<WideEntry, FewWaiting, PartitionByScore<WideEntry>>(scores, first, last, lastRead,
                                                                  masks);
}

void SortByIndex(ScoreEntry* scores, int first, int last) {
    // Each exchange puts one entry at its own position, so a permutation of
    // first..last is in order after fewer than last - first + 1 of them.
    for (int p = first; p <= last; ++p) {
        while (scores[p - 1].itemIndex != p) {
            const int home = scores[p - 1].itemIndex;
            if (home < first || home > last || scores[home - 1].itemIndex == home) {
                // Not a permutation after all: the quicksort by index.
                MaskRoom<ScoreEntry> room;
                SortParts<ScoreEntry, KestrelMaxItems, PartitionByIndex>(scores, first, last, last,
                                                                         room);
                return;
            }
            std::swap(scores[p - 1], scores[home - 1]);
        }
    }
}
#endif
