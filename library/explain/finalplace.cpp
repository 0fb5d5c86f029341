// An entry's place in the ranking's quicksort of a whole table, found by
// following the entry alone.
//
// Each pass of the quicksort partitions its range in place and sorts the
// two parts, left first.  Once the entry is in one part, the other part is
// sorted without it and only matters through one position: when a pass
// ends with i = j, that position belongs to both parts, and whatever the
// left part's sort leaves there (its lowest score) is then sorted with the
// right part.  So the passes on the entry's side are run as the sort runs
// them, the other side is reduced to its lowest score where it shares a
// position, and a left part that shares one is remembered: should the entry
// end on that position, it goes on into the right part.  The work is a few
// passes over the table instead of a whole sort, and the place the same,
// ties included.
#include <utility>

#include "explain_internal.h"

namespace {

// One pass of the ranking's partition by score over first .. last (from
// 1), moving `tracked` with the entry it follows.
void Partition(ScoreEntry* t, int first, int last, int& tracked, int& iOut, int& jOut) {
    int i = first;
    int j = last;
    const int16_t pivot = t[(first + last) / 2 - 1].score;
    do {
        while (t[i - 1].score > pivot)
            ++i;
        while (t[j - 1].score < pivot)
            --j;
        if (i <= j) {
            std::swap(t[i - 1], t[j - 1]);
            if (tracked == i)
                tracked = j;
            else if (tracked == j)
                tracked = i;
            ++i;
            --j;
        }
    } while (i < j);
    iOut = i;
    jOut = j;
}

int16_t LowestScore(const ScoreEntry* t, int first, int last) {
    int16_t lowest = t[first - 1].score;
    for (int p = first + 1; p <= last; ++p)
        if (t[p - 1].score < lowest)
            lowest = t[p - 1].score;
    return lowest;
}

} // namespace

int FinalPlace(ScoreEntry* table, int count, int position, PendingPart* pending) {
    // pending[n]: for each left part the entry is in that shares a position
    // with the right part after it.
    int waiting = 0;
    int first = 1;
    int last = count;
    int at = position + 1;
    for (;;) {
        if (first < last) {
            int i = 0, j = 0;
            Partition(table, first, last, at, i, j);
            if (at <= j) {
                if (i == j && i < last)
                    pending[waiting++] = PendingPart{i, last};
                last = j;
                continue;
            }
            if (at >= i) {
                if (i == j)
                    table[i - 1].score = LowestScore(table, first, j);
                first = i;
                continue;
            }
            // Between the parts: the entry equals the pivot and stays.
        }
        // The entry's place in this range is final; it goes on only when
        // it rests on a position shared with a right part still to sort.
        if (waiting > 0 && pending[waiting - 1].shared == at) {
            --waiting;
            first = at;
            last = pending[waiting].last;
            continue;
        }
        return at;
    }
}
