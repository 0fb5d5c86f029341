// Word pass: the query's words against the first three words of each key.
//
// The bonuses are fixed; a best score above 400 decides the match without
// the similarity pass.
#include <cstring>

#include "engine.h"

namespace {

constexpr unsigned char Blank = ' ';
constexpr int16_t DecidingScore = 400;

bool IsParticle(const PString& word) {
    static const PString particles = MakePString("DE DI DEN DER VEN VAN");
    return word.Length() > 0 && PositionOf(word, particles) > 0;
}

// Points of one key whose first word equals the query's, and whose second
// word differs from the query's.
int SecondWordDiffers(const PString& w1, const PString& w2, const PString& w3, const PString& k2,
                      const PString& k3) {
    // Letters are compared place by place, so a letter missing or added early puts the rest out of
    // step.
    int points = IsParticle(w1) ? 100 : 175;
    int agreeing = 0;
    for (int p = 1; p <= w2.Length(); ++p) {
        if (p <= k2.Length() && k2.At(p) == w2.At(p))
            ++agreeing;
    }
    // At most one letter of w2 may disagree here, two below: MEYER against MEIER agrees in 4 of 5
    // places and earns 500. The fixed minimums keep an empty or very short w2 from passing with no
    // agreement at all.
    if (agreeing >= 1 && agreeing >= w2.Length() - 1)
        points += 500;
    else if (agreeing >= 2 && agreeing >= w2.Length() - 2)
        points += 400;
    // Both words must have a letter before At(1) is read, and two absent third words earn nothing.
    if (w3.Length() > 0 && k3.Length() > 0) {
        if (Equal(w3, k3))
            points += 140;
        else if (w3.At(1) == k3.At(1))
            points += 80;
    }
    return points;
}

int SecondWordEqual(const PString& w2, const PString& w3, const PString& k3) {
    // Tested first, so two empty third words count as equal; the cases below see only differing
    // third words.
    if (Equal(w3, k3))
        return 1500;
    if (w2.Length() == 0)
        return 175;
    if (w2.Length() == 1)
        return 300;
    if (IsParticle(w2))
        return 100;
    return 700;
}

} // namespace

// Returns false at a third blank, with k1 and k2 already filled and k3 empty. DE LA CRUZ has
// blanks at 3 and 6 and splits into DE, LA and CRUZ.
bool SplitIntoThreeWords(const char* key, PString& k1, PString& k2, PString& k3) {
    k1 = MakePString("");
    k2 = k1;
    k3 = k1;
    const PString text = MakePString(key);
    int blanks = 0;
    int lastBlank = 0;
    for (int p = 1; p <= text.Length(); ++p) {
        if (text.At(p) != Blank)
            continue;
        ++blanks;
        if (blanks == 1)
            k1 = CopyFrom(text, 1, p - 1);
        else if (blanks == 2)
            k2 = CopyFrom(text, lastBlank + 1, p - lastBlank - 1);
        else
            return false;
        lastBlank = p;
    }
    const PString rest = CopyFrom(text, lastBlank + 1, text.Length() - lastBlank);
    if (blanks == 0)
        k1 = text;
    else if (blanks == 1)
        k2 = rest;
    else
        k3 = rest;
    return true;
}

bool ScoreWordMatches(MatchFrame& frame) {
    const size_t headLength = std::strcspn(frame.upperQuery, " ");
    const PString head = MakePString(frame.upperQuery, headLength);
    const PString& w1 = frame.words[0];
    const PString& w2 = frame.words[1];
    const PString& w3 = frame.words[2];
    const int count = frame.state->count;

    int firstWordCount = 0;
    PString k1, k2, k3;
    for (int i = 0; i < count; ++i) {
        const char* key = frame.keyTable[i];
        // The head may stand anywhere in the key; an empty head scores no key.
        if (head.Length() == 0 || key == nullptr || PositionOf(head, MakePString(key)) == 0)
            continue;
        int points = 15;
        if (SplitIntoThreeWords(key, k1, k2, k3)) {
            points += 20;
            if (Equal(w1, k1)) {
                ++firstWordCount;
                points += Equal(w2, k2) ? SecondWordEqual(w2, w3, k3)
                                        : SecondWordDiffers(w1, w2, w3, k2, k3);
            }
        }
        // Points add to the score already in the table.
        frame.scores[i].score = static_cast<int16_t>(frame.scores[i].score + points);
    }

    // Without an equal first word nothing is ranked, but the points of 15 or 35 stay in the table.
    if (firstWordCount == 0)
        return false;
    // From a zero score, 35 + 300 does not decide, 35 + 700 does.
    return RankResults(*frame.state, frame.itemTable, frame.scores) > DecidingScore;
}
