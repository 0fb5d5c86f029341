// Character-sequence similarity of the query and one match key.
//
// The accumulator is an unsigned 16-bit value: every addition wraps before
// the cap test, as stored scores always did.
#include "engine.h"

namespace {

constexpr int MaxPrefix = 63;
constexpr unsigned char Blank = ' ';

uint16_t Add(uint16_t score, int amount) {
    return static_cast<uint16_t>(score + amount);
}

// Bonus for `part` of the key found in the query: at its start, or just
// after a blank of the query.
uint16_t PrefixBonus(uint16_t score, const PString& part, const PString& query, int atStart,
                     int afterBlank) {
    const int position = PositionOf(part, query);
    if (position == 1)
        return Add(score, atStart);
    if (position >= 2 && query.At(position - 1) == Blank)
        return Add(score, afterBlank);
    return score;
}

} // namespace

uint16_t SimilarityScore(const PString& query, const PString& key) {
    const int q = query.Length();
    const int k = key.Length();
    uint16_t score = 0;
    int16_t run = 0;
    int16_t longestRun = 0;
    int16_t searchStart = 1;
    int16_t decay = static_cast<int16_t>(k / (q + 1));
    if (decay == 0)
        decay = 1;

    for (int i = 1; i <= q; ++i) {
        const int16_t p = FindCharFrom(query.At(i), searchStart, key);
        if (p > 0) {
            if (searchStart == 1 || searchStart == p) {
                ++run;
                score = Add(score, 6 * run);
                if (run > longestRun)
                    longestRun = run;
                searchStart = static_cast<int16_t>(p + 1);
            } else {
                searchStart = 1;
            }
            score = Add(score, 4);
        } else {
            run = static_cast<int16_t>(run - decay < 0 ? 0 : run - decay);
            searchStart = 1;
        }
    }

    if (longestRun > 2) {
        if (query.At(1) == key.At(1))
            score = Add(score, 40);
        const int prefixLength = longestRun < MaxPrefix ? longestRun : MaxPrefix;
        score = PrefixBonus(score, CopyFrom(key, 1, prefixLength), query, 6 * longestRun,
                            3 * longestRun);
        const int16_t blank = FindCharFrom(Blank, 1, key);
        if (blank > 0) {
            score = PrefixBonus(score, CopyFrom(key, blank + 1, prefixLength), query,
                                2 * longestRun, 3 * longestRun);
        }
    }

    if (score > 30000)
        score = 10000;
    if (q >= 7) {
        int cut = k > 20 ? 46 : (k > 18 ? 24 : 0);
        score = static_cast<uint16_t>(score > cut ? score - cut : 0);
    }
    return score;
}
