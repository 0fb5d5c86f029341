// The word pass's rules and the similarity score's steps for one key, in
// plain code on length-prefixed strings, each step's points kept apart.
#include <cstring>
#include <initializer_list>

#include "explain_internal.h"
#include "kestrel.h"

namespace {

constexpr unsigned char Blank = ' ';
constexpr int MaxPrefix = 63;

// The word counts when it occurs anywhere in the list, so a piece of a particle such as "AN"
// counts as well. An empty word is ruled out first.
bool IsParticle(const PString& word) {
    return word.Length() > 0 && PositionOf(word, MakePString("DE DI DEN DER VEN VAN")) > 0;
}

// The first three words of a key, cut at single blanks; false when it has
// more than three.
bool SplitIntoThreeWords(const PString& key, PString& k1, PString& k2, PString& k3) {
    k1 = MakePString("");
    k2 = k1;
    k3 = k1;
    // Each blank ends a word, so doubled blanks give an empty one: "A", two blanks and "B" split
    // into "A", "" and "B". A blank at the end counts too, so three words followed by one are
    // refused. After false the words may be partly filled and must not be used.
    int blanks = 0;
    int lastBlank = 0;
    for (int p = 1; p <= key.Length(); ++p) {
        if (key.At(p) != Blank)
            continue;
        ++blanks;
        if (blanks == 1)
            k1 = CopyFrom(key, 1, p - 1);
        else if (blanks == 2)
            k2 = CopyFrom(key, lastBlank + 1, p - lastBlank - 1);
        else
            return false;
        lastBlank = p;
    }
    const PString rest = CopyFrom(key, lastBlank + 1, key.Length() - lastBlank);
    if (blanks == 0)
        k1 = key;
    else if (blanks == 1)
        k2 = rest;
    else
        k3 = rest;
    return true;
}

WordScoring Scored(int16_t rule, int points) {
    WordScoring s{};
    s.rule = rule;
    s.points = static_cast<int16_t>(points);
    return s;
}

// The bonus for `part` of the key found first in the query at its start
// (atStart) or just after a blank of the query (afterBlank).
int PrefixBonus(const PString& part, const PString& query, int atStart, int afterBlank) {
    // The first occurrence alone decides. "ANN" in "JOANN ANN" is found at 3, after an "O", and
    // gets 0 although it also follows the blank.
    const int position = PositionOf(part, query);
    if (position == 1)
        return atStart;
    if (position >= 2 && query.At(position - 1) == Blank)
        return afterBlank;
    return 0;
}

} // namespace

ExplainQuery ReadExplainQuery(const char* upperQuery, const PString (&words)[3]) {
    ExplainQuery q;
    q.head = MakePString(upperQuery, std::strcspn(upperQuery, " "));
    for (int n = 0; n < 3; ++n)
        q.words[n] = words[n];
    return q;
}

WordScoring ScoreKeyWords(const ExplainQuery& query, const char* key) {
    const PString text = MakePString(key);
    // The head may stand anywhere in the key, even inside a word: "ANN" is held by "JOANN".
    // Without it no later rule is tried.
    if (query.head.Length() == 0 || PositionOf(query.head, text) == 0)
        return Scored(KestrelWordHeadAbsent, 0);
    PString k1, k2, k3;
    if (!SplitIntoThreeWords(text, k1, k2, k3))
        return Scored(KestrelWordHeadOnly, 15);
    const PString& w1 = query.words[0];
    const PString& w2 = query.words[1];
    const PString& w3 = query.words[2];
    if (!Equal(w1, k1))
        return Scored(KestrelWordFirstDiffers, 35);
    if (Equal(w2, k2)) {
        if (Equal(w3, k3))
            return Scored(KestrelWordAllEqual, 35 + 1500);
        // The length tests must come before the particle test: a single letter such as "D" also
        // occurs in the particle list and would get 100 instead of 300.
        if (w2.Length() == 0)
            return Scored(KestrelWordSecondEmpty, 35 + 175);
        if (w2.Length() == 1)
            return Scored(KestrelWordSecondInitial, 35 + 300);
        if (IsParticle(w2))
            return Scored(KestrelWordSecondParticle, 35 + 100);
        return Scored(KestrelWordSecondEqual, 35 + 700);
    }

    WordScoring s = Scored(KestrelWordSecondDiffers, 0);
    s.firstWordPoints = static_cast<int16_t>(IsParticle(w1) ? 100 : 175);
    // Letters are compared place by place, without shifting. "JANSEN" against "JANSSEN" agrees in
    // the first 4 of 6 places, which is all but two and gives 400.
    int agreeing = 0;
    for (int p = 1; p <= w2.Length(); ++p)
        if (p <= k2.Length() && k2.At(p) == w2.At(p))
            ++agreeing;
    s.agreeingPlaces = static_cast<int16_t>(agreeing);
    // At least one agreeing place is required because a second word of one letter, or none, would
    // otherwise pass with no agreement at all.
    if (agreeing >= 1 && agreeing >= w2.Length() - 1)
        s.placePoints = 500;
    else if (agreeing >= 2 && agreeing >= w2.Length() - 2)
        s.placePoints = 400;
    if (w3.Length() > 0 && k3.Length() > 0) {
        if (Equal(w3, k3))
            s.thirdWordPoints = 140;
        else if (w3.At(1) == k3.At(1))
            s.thirdWordPoints = 80;
    }
    s.points = static_cast<int16_t>(35 + s.firstWordPoints + s.placePoints + s.thirdWordPoints);
    return s;
}

SimilarityParts ScoreSimilarityParts(const PString& query, const PString& key) {
    SimilarityParts s{};
    const int q = query.Length();
    const int k = key.Length();
    int run = 0;
    int longest = 0;
    int16_t searchStart = 1;
    // What a miss takes off the run: the longer the key is against the query, the more, but at
    // least 1. A query of 4 and a key of 20 characters give 20 / 5 = 4.
    const int decay = k / (q + 1) == 0 ? 1 : k / (q + 1);
    int matched = 0;
    for (int i = 1; i <= q; ++i) {
        const int16_t p = FindCharFrom(query.At(i), searchStart, key);
        if (p > 0) {
            // A search from the key's start continues the run wherever it hits; after a hit, the
            // next character must follow directly. A hit further on still counts as matched, but
            // earns no run points, leaves the run as it is and sends the next search back to the
            // start.
            if (searchStart == 1 || searchStart == p) {
                ++run;
                s.runPoints += 6 * run;
                if (run > longest)
                    longest = run;
                searchStart = static_cast<int16_t>(p + 1);
            } else {
                searchStart = 1;
            }
            ++matched;
        } else {
            run = run - decay < 0 ? 0 : run - decay;
            searchStart = 1;
        }
    }
    s.matchedChars = static_cast<int16_t>(matched);
    s.longestRun = static_cast<int16_t>(longest);

    // A run of 3 needs three hits, so neither string is empty here and both first characters can
    // be read.
    if (longest > 2) {
        if (query.At(1) == key.At(1))
            s.firstLetterBonus = 40;
        const int prefixLength = longest < MaxPrefix ? longest : MaxPrefix;
        s.prefixBonus = static_cast<int16_t>(
            PrefixBonus(CopyFrom(key, 1, prefixLength), query, 6 * longest, 3 * longest));
        const int16_t blank = FindCharFrom(Blank, 1, key);
        if (blank > 0)
            s.secondWordBonus = static_cast<int16_t>(PrefixBonus(
                CopyFrom(key, blank + 1, prefixLength), query, 2 * longest, 3 * longest));
    }

    // The accumulator is 16 bits wide: every addition wraps.
    s.sum = static_cast<uint16_t>(
        static_cast<uint32_t>(s.runPoints) + 4u * matched +
        static_cast<uint32_t>(s.firstLetterBonus + s.prefixBonus + s.secondWordBonus));
    // The cap is applied after the wrap: a full sum of 66000 is held as 464 and is not capped.
    unsigned score = s.sum;
    if (score > 30000) {
        s.capped = true;
        score = 10000;
    }
    if (q >= 7)
        s.lengthPenalty = static_cast<int16_t>(k > 20 ? 46 : (k > 18 ? 24 : 0));
    const auto penalty = static_cast<unsigned>(s.lengthPenalty);
    // Compared before subtracting, as the unsigned difference would wrap to a huge score.
    s.score = static_cast<uint16_t>(score > penalty ? score - penalty : 0);
    return s;
}

bool SplitSecondWordPoints(int points, int& firstWordPoints, int& placePoints,
                           int& thirdWordPoints) {
    // Tries all 18 combinations; for 610 it finds 175, 400 and 0. When none fits, the caller's
    // variables are left unchanged.
    for (int first : {100, 175})
        for (int place : {0, 400, 500})
            for (int third : {0, 80, 140})
                if (35 + first + place + third == points) {
                    firstWordPoints = first;
                    placePoints = place;
                    thirdWordPoints = third;
                    return true;
                }
    return false;
}
