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
#include "simkernels.h"

#ifdef KESTREL_X86_KERNELS
#include <immintrin.h>
#endif

namespace {

// The keys the table is sorted by: the score, highest first, and the item
// index, lowest first (as the highest negated index).
int ByScore(const ScoreEntry& e) {
    return e.score;
}
int ByIndex(const ScoreEntry& e) {
    return -e.itemIndex;
}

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
constexpr int MaskWords = (KestrelMaxItems + 63) / 64;

void PivotMasks(const ScoreEntry* base, int n, int16_t pivot, uint64_t* notAbove,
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
        notBelow[w] = ge;
    }
}

#ifdef KESTREL_X86_KERNELS
// The same, eight entries to a comparison.
__attribute__((target("avx2"))) void PivotMasksAvx2(const ScoreEntry* base, int n, int16_t pivot,
                                                    uint64_t* notAbove, uint64_t* notBelow) {
    static_assert(sizeof(ScoreEntry) == 4 && offsetof(ScoreEntry, score) == 2);
    const __m256i below = _mm256_set1_epi32(pivot - 1); // score <= pivot: not above
    const __m256i above = _mm256_set1_epi32(pivot + 1); // score >= pivot: not below
    const int whole = n / 64;
    for (int w = 0; w < whole; ++w) {
        uint64_t le = 0, ge = 0;
        for (int part = 0; part < 8; ++part) {
            const __m256i entries =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 64 * w + 8 * part));
            const __m256i score = _mm256_srai_epi32(entries, 16);
            const auto gt = static_cast<uint64_t>(
                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(score, below))));
            const auto lt = static_cast<uint64_t>(
                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(above, score))));
            ge |= gt << (8 * part);
            le |= lt << (8 * part);
        }
        notAbove[w] = le;
        notBelow[w] = ge;
    }
    if (n > 64 * whole)
        PivotMasks(base + 64 * whole, n - 64 * whole, pivot, notAbove + whole, notBelow + whole);
}
#endif

void MaskedPartition(ScoreEntry* scores, int first, int last, int16_t pivot, int& iOut, int& jOut) {
    const int n = last - first + 1;
    ScoreEntry* base = scores + (first - 1);
    uint64_t notAbove[MaskWords];
    uint64_t notBelow[MaskWords];
    const int words = (n + 63) / 64;
#ifdef KESTREL_X86_KERNELS
    if (ActiveSimilarityPath() == SimilarityPath::Avx2)
        PivotMasksAvx2(base, n, pivot, notAbove, notBelow);
    else
#endif
        PivotMasks(base, n, pivot, notAbove, notBelow);

    // Offsets from `first`.  The stops not yet used are the bits left in
    // the current word of each mask.
    int i = 0;
    int j = n - 1;
    int lastLeft = -1; // offset of the last exchange's left entry
    int lastRight = n; // and of its right entry
    int leftWord = 0;
    uint64_t left = notAbove[0];
    int rightWord = words - 1;
    uint64_t right = notBelow[words - 1];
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
        std::swap(base[a], base[b]);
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
}

// Below this many entries the plain scans cost less than the masks.
constexpr int MaskedFrom = 128;

// The scans mispredict about every other entry when the scores around the
// pivot are mixed, and hardly ever when most entries equal it (the zeros of
// a word pass); a sample of the range tells which pass is the cheaper.
bool MostlyPivot(const ScoreEntry* scores, int first, int last, int16_t pivot) {
    constexpr int Samples = 16;
    const int step = (last - first) / Samples;
    int equal = 0;
    for (int k = 0; k < Samples; ++k)
        equal += scores[first - 1 + k * step].score == pivot;
    return equal >= Samples / 4;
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
using Partition = void (*)(ScoreEntry* scores, int first, int last, int& i, int& j);

template <int Capacity, Partition partition>
__attribute__((noinline)) void SortParts(ScoreEntry* scores, int first, int last, int lastRead) {
    WaitingPart waiting[Capacity];
    int waitingCount = 0;
    for (;;) {
        while (first <= lastRead) {
            int i, j;
            partition(scores, first, last, i, j);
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

void PartitionByScore(ScoreEntry* scores, int first, int last, int& i, int& j) {
    const int16_t pivot = scores[(first + last) / 2 - 1].score;
    if (last - first + 1 >= MaskedFrom && last - first < KestrelMaxItems &&
        !MostlyPivot(scores, first, last, pivot))
        MaskedPartition(scores, first, last, pivot, i, j);
    else
        ScanPartition<ByScore>(scores, first, last, pivot, i, j);
}

void PartitionByIndex(ScoreEntry* scores, int first, int last, int& i, int& j) {
    ScanPartition<ByIndex>(scores, first, last, ByIndex(scores[(first + last) / 2 - 1]), i, j);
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

int16_t BlockMax(const ScoreEntry* block) {
    int16_t highest = block[0].score;
    for (int p = 1; p < SkipBlock; ++p)
        highest = block[p].score > highest ? block[p].score : highest;
    return highest;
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
            while (p + SkipBlock <= count && BlockMax(scores + p) <= lowest)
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

int16_t RankResults(MatchOutcome& outcome, int maxChoices, ScoreEntry* scores, int count) {
    outcome.certainty = 0;
    outcome.count = 0;
    // Each entry is rewritten whole, number and score together: stores of
    // the numbers alone, two bytes in every four, cost several times more.
    int16_t best = 0;
    for (int p = 0; p < count; ++p) {
        const ScoreEntry entry = scores[p];
        best = entry.score > best ? entry.score : best;
        scores[p] = ScoreEntry{static_cast<int16_t>(p + 1), entry.score};
    }
    if (best <= 0)
        return 0;

    const int limit = maxChoices < KestrelMaxResults ? maxChoices : KestrelMaxResults;
    const int lastRead = limit > 2 ? limit : 2; // position 2 gives the certainty
    if (count <= lastRead || !PlaceDistinctTop(scores, count, lastRead))
        SortByScoreUpTo(scores, 1, count, lastRead);
    best = scores[0].score;
    // A table of one entry has no second score: it counts as not positive.
    const int16_t second = count >= 2 ? scores[1].score : 0;
    outcome.certainty = GradeCertainty(best, second);

    for (int p = 1; p <= limit && p <= count && scores[p - 1].score > 0; ++p) {
        outcome.position[p - 1] = scores[p - 1].itemIndex - 1;
        outcome.count = static_cast<int16_t>(p);
    }
    return best;
}
