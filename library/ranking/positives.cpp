// The first passes of the ranking's sort over a deciding word pass's table,
// from its positive entries alone.
//
// Such a table holds zeros and some hundreds of positive entries.  While
// the middle entry of the part being sorted is 0, the quicksort's pass over
// it is the pass with pivot 0 (ZeroPivotPartition), which depends only on
// where the positive entries stand: its k-th exchange takes the k-th zero
// from the left and the entry at offset n-1-k.  So the first passes, whose
// right parts lie after the positions read, are followed on the positive
// entries only, and the table is written once when they end.
#include <utility>

#include "ranking_internal.h"

namespace {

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

constexpr int PositivesFrom = 512; // smaller parts are sorted in the table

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
    const ZeroPassEnd end = EndOfZeroPass(n, k, found, zeroAt);
    const int exchanges = end.exchanges;
    i = end.i;
    j = end.j;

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

} // namespace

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
