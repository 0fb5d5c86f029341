// Ranking of the ScoreTable, the certainty grade and the result copies.
//
// The quicksort below is not stable; the order it leaves equal scores in
// decides the order of equally scored candidates and which of them a small
// maxChoices cuts off, so its steps must not change.
#include <cstring>
#include <utility>

#include "engine.h"
#include "heap.h"

void SortByScore(ScoreEntry* scores, int first, int last) {
    for (;;) {
        int i = first;
        int j = last;
        const int16_t pivot = scores[(first + last) / 2 - 1].score;
        do {
            while (scores[i - 1].score > pivot)
                ++i;
            while (scores[j - 1].score < pivot)
                --j;
            if (i <= j) {
                std::swap(scores[i - 1], scores[j - 1]);
                ++i;
                --j;
            }
        } while (i < j);
        if (first < j)
            SortByScore(scores, first, j);
        if (i >= last)
            return;
        first = i; // the right part, as a loop rather than a second call
    }
}

void SortByIndex(ScoreEntry* scores, int first, int last) {
    for (;;) {
        int i = first;
        int j = last;
        const int16_t pivot = scores[(first + last) / 2 - 1].itemIndex;
        do {
            while (scores[i - 1].itemIndex < pivot)
                ++i;
            while (scores[j - 1].itemIndex > pivot)
                --j;
            if (i <= j) {
                std::swap(scores[i - 1], scores[j - 1]);
                ++i;
                --j;
            }
        } while (i < j);
        if (first < j)
            SortByIndex(scores, first, j);
        if (i >= last)
            return;
        first = i;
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

int16_t RankResults(MatchState& state, char** itemTable, ScoreEntry* scores) {
    ClearResults(state);
    const int count = state.count;
    int16_t best = 0;
    for (int p = 1; p <= count; ++p) {
        scores[p - 1].itemIndex = static_cast<int16_t>(p);
        if (scores[p - 1].score > best)
            best = scores[p - 1].score;
    }
    if (best <= 0)
        return 0;

    SortByScore(scores, 1, count);
    best = scores[0].score;
    // A table of one entry has no second score: it counts as not positive.
    const int16_t second = count >= 2 ? scores[1].score : 0;
    state.certainty = GradeCertainty(best, second);

    const int limit = state.maxChoices < MaxResults ? state.maxChoices : MaxResults;
    for (int p = 1; p <= limit && p <= count && scores[p - 1].score > 0; ++p) {
        const char* item = itemTable[scores[p - 1].itemIndex - 1];
        state.results[p - 1] = HeapCopy(item, std::strlen(item));
        state.resultCount = static_cast<int16_t>(p);
    }
    return best;
}
