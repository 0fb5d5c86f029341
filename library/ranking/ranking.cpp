// Ranking of the ScoreTable: the candidates, best first, and the certainty
// grade.  A table whose best few scores all differ needs no sort; any other
// is sorted as far as the positions the ranking reads (partitions.cpp), and
// a deciding word pass's table mostly on its positive entries alone
// (positives.cpp).
#include <cstddef>
#include <cstring>

#include "ranking.h"
#include "ranking_internal.h"
#include "workers.h"

namespace {

constexpr int SkipBlock = 32;

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Eight entries seen as sixteen-bit halves: the scores are the odd ones.
typedef int16_t EntryHalves __attribute__((vector_size(16)));
#endif

// Whether some score of the block is above `lowest`.
bool BlockHasAbove(const WideEntry* block, int16_t lowest) {
    int16_t highest = block[0].score;
    for (int p = 1; p < SkipBlock; ++p)
        highest = block[p].score > highest ? block[p].score : highest;
    return highest > lowest;
}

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
// The `kept` best scores and where they stand, best first and of equal
// scores the first first: kept as a scan of the table keeps them.
struct TopScores {
    int n = 0;
    int16_t score[KestrelMaxResults + 1];
    int at[KestrelMaxResults + 1];

    void Offer(int kept, int16_t s, int p) {
        if (n == kept && s <= score[n - 1])
            return;
        int slot = n < kept ? n++ : n - 1;
        for (; slot > 0 && score[slot - 1] < s; --slot) {
            score[slot] = score[slot - 1];
            at[slot] = at[slot - 1];
        }
        score[slot] = s;
        at[slot] = p;
    }
};

// The best scores of positions first to last - 1 (from 0).
template <typename Entry>
void FindTop(const Entry* scores, int first, int last, int kept, TopScores& top) {
    for (int p = first; p < last; ++p) {
        if (top.n == kept) {
            // Most of the table lies below the lowest kept score: passed
            // over a block at a time, without a branch per entry.
            const int16_t lowest = top.score[top.n - 1];
            while (p + SkipBlock <= last && !BlockHasAbove(scores + p, lowest))
                p += SkipBlock;
            if (p == last)
                break;
        }
        top.Offer(kept, scores[p].score, p);
    }
}

// A wide table's best scores found slice by slice on the pool: each
// slice's best, offered in position order, keep exactly the best of the
// whole table.
struct TopSlices {
    const WideEntry* scores;
    int count;
    int kept;
    int slices;
    TopScores* tops;
};

void TopSlice(void* context, int slice) {
    auto& run = *static_cast<TopSlices*>(context);
    const int64_t n = run.count;
    const auto first = static_cast<int>(n * slice / run.slices);
    const auto last = static_cast<int>(n * (slice + 1) / run.slices);
    FindTop(run.scores, first, last, run.kept, run.tops[slice]);
}

constexpr int MostSlices = 64;
constexpr int SliceEntries = 1 << 16; // below this a table is not cut

int SlicesOf(int count, WorkerPool* pool) {
    if (pool == nullptr)
        return 1;
    const int slices = count / SliceEntries;
    return slices < 1 ? 1 : (slices > MostSlices ? MostSlices : slices);
}

void FindTopOf(const ScoreEntry* scores, int count, int kept, WorkerPool*, TopScores& top) {
    FindTop(scores, 0, count, kept, top);
}

void FindTopOf(const WideEntry* scores, int count, int kept, WorkerPool* pool, TopScores& top) {
    const int slices = SlicesOf(count, pool);
    if (slices == 1) {
        FindTop(scores, 0, count, kept, top);
        return;
    }
    TopScores tops[MostSlices];
    TopSlices run{scores, count, kept, slices, tops};
    RunSlices(pool, slices, TopSlice, &run);
    for (int s = 0; s < slices; ++s)
        for (int t = 0; t < tops[s].n; ++t)
            top.Offer(kept, tops[s].score[t], tops[s].at[t]);
}

template <typename Entry>
bool PlaceDistinctTop(Entry* scores, int count, int wanted, WorkerPool* pool) {
    const int kept = wanted + 1;
    TopScores top;
    FindTopOf(scores, count, kept, pool, top);
    const int16_t* topScore = top.score;
    const int* topAt = top.at;
    for (int t = 1; t < kept; ++t)
        if (topScore[t] == topScore[t - 1])
            return false;

    Entry displaced[KestrelMaxResults];
    std::memcpy(displaced, scores, sizeof(Entry) * static_cast<size_t>(wanted));
    for (int t = 0; t < wanted; ++t)
        scores[t] = Entry{static_cast<decltype(Entry::itemIndex)>(topAt[t] + 1), topScore[t]};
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

// The same for a wide table, numbered from the scores of a narrow one:
// positions first to last - 1 (from 0).
struct Numbered {
    int16_t best = 0;
    int16_t lowest = 0;
    int zeros = 0;
};

Numbered NumberWideFrom(const ScoreEntry* scores, WideEntry* wide, int first, int last) {
    Numbered n;
    for (int p = first; p < last; ++p) {
        const int16_t score = scores[p].score;
        n.best = score > n.best ? score : n.best;
        n.lowest = score < n.lowest ? score : n.lowest;
        n.zeros += score == 0;
        wide[p] = WideEntry{p + 1, score};
    }
    return n;
}

struct NumberSlices {
    const ScoreEntry* scores;
    WideEntry* wide;
    int count;
    int slices;
    Numbered* parts;
};

void NumberSlice(void* context, int slice) {
    auto& run = *static_cast<NumberSlices*>(context);
    const int64_t n = run.count;
    run.parts[slice] =
        NumberWideFrom(run.scores, run.wide, static_cast<int>(n * slice / run.slices),
                       static_cast<int>(n * (slice + 1) / run.slices));
}

int16_t NumberWide(const ScoreEntry* scores, WideEntry* wide, int count, WorkerPool* pool,
                   bool& noneNegative, int& zeros) {
    const int slices = SlicesOf(count, pool);
    Numbered parts[MostSlices];
    NumberSlices run{scores, wide, count, slices, parts};
    RunSlices(pool, slices, NumberSlice, &run);
    Numbered all;
    for (int s = 0; s < slices; ++s) {
        all.best = parts[s].best > all.best ? parts[s].best : all.best;
        all.lowest = parts[s].lowest < all.lowest ? parts[s].lowest : all.lowest;
        all.zeros += parts[s].zeros;
    }
    zeros = all.zeros;
    noneNegative = all.lowest >= 0;
    return all.best;
}
// The sort of each kind of table.
void SortTable(ScoreEntry* scores, int count, int lastRead, bool zerosAlike, uint64_t*,
               WorkerPool*) {
    SortForRanking(scores, 1, count, lastRead, zerosAlike);
}
void SortTable(WideEntry* scores, int count, int lastRead, bool zerosAlike, uint64_t* room,
               WorkerPool* pool) {
    SortForRanking(scores, 1, count, lastRead, zerosAlike, room, pool);
}

// The certainty and the candidates from the sorted first positions.
template <typename Entry>
int16_t ReadRanking(MatchOutcome& outcome, int limit, const Entry* scores, int count) {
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

// The ranking of a numbered table (at least its positive entries) whose
// best score is positive.
template <typename Entry>
int16_t RankNumbered(MatchOutcome& outcome, int maxChoices, Entry* scores, int count,
                     bool noneNegative, int zeros, uint64_t* room = nullptr,
                     WorkerPool* pool = nullptr) {
    const int limit = LimitOf(maxChoices);
    const int lastRead = LastReadOf(limit);
    // A table of mostly zeros (a word pass's) nearly always has a tie among
    // its best few, and its sort is quick: the search for distinct best
    // ones would be a pass in vain.
    const bool mostlyZeros = noneNegative && 2 * zeros > count;
    if (count <= lastRead || mostlyZeros || !PlaceDistinctTop(scores, count, lastRead, pool)) {
        // Only entries of positive score are reported, so which entry of
        // score 0 lies where does not matter.
        SortTable(scores, count, lastRead, noneNegative, room, pool);
    }
    return ReadRanking(outcome, limit, scores, count);
}

} // namespace

int16_t RankWideResults(MatchOutcome& outcome, int maxChoices, const ScoreEntry* scores, int count,
                        WideEntry* wide, uint64_t* room, WorkerPool* pool) {
    outcome.certainty = 0;
    outcome.count = 0;
    bool noneNegative = false;
    int zeros = 0;
    if (NumberWide(scores, wide, count, pool, noneNegative, zeros) <= 0)
        return 0;
    return RankNumbered(outcome, maxChoices, wide, count, noneNegative, zeros, room, pool);
}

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
        SortForRanking(scores, 1, last, lastRead, true);
        return ReadRanking(outcome, limit, scores, count);
    }
    for (int w = 0; w < (count + 63) / 64; ++w)
        for (uint64_t bits = positive[w]; bits != 0; bits &= bits - 1) {
            const int p = 64 * w + __builtin_ctzll(bits);
            scores[p].itemIndex = static_cast<int16_t>(p + 1);
        }
    return RankNumbered(outcome, maxChoices, scores, count, true, count - marked);
}
