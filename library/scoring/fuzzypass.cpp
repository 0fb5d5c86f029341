// Fuzzy pass: the word pass, and when it does not decide, the similarity
// score of every key added to its word-pass points, then the final ranking.
#include "ranking.h"
#include "scoring.h"

bool RunWordPass(MatchFrame& frame) {
    MatchOutcome& outcome = *frame.outcome;
    frame.words[0] = ExtractWord(frame.queryText, 1);
    frame.words[1] = MakePString("");
    frame.words[2] = frame.words[1];
    if (frame.words[0].Length() == 0)
        return true;
    frame.wordCount = 1;
    frame.words[1] = ExtractWord(frame.queryText, 2);
    if (frame.words[1].Length() > 0) {
        frame.wordCount = 2;
        frame.words[2] = ExtractWord(frame.queryText, 3);
        if (frame.words[2].Length() > 0)
            frame.wordCount = 3;
    }

    // The word pass ranks the table only when some key has the query's
    // first word, and decides when the best score is above 400.  A ranking
    // that does not decide is undone at once (its results cleared, the
    // table put back into item order), so it is not made at all.
    const int count = frame.count;
    int16_t best = 0;
    uint64_t holders[(KestrelMaxItems + 63) / 64];
    if (AddWordPoints(frame, &best, holders) > 0 && best > DecidingScore) {
        RankMarkedPositives(outcome, frame.maxChoices, frame.scores, count, holders);
        outcome.kind = MatchKind::Decided;
        return true;
    }
    return false;
}

void RankSimilarity(MatchFrame& frame) {
    MatchOutcome& outcome = *frame.outcome;
    RankResults(outcome, frame.maxChoices, frame.scores, frame.count);
    if (frame.wordCount == 1 && outcome.certainty == 9)
        outcome.certainty = 8;
}

void RunFuzzyPass(MatchFrame& frame) {
    if (RunWordPass(frame))
        return;
    AddSimilarityScores(frame);
    RankSimilarity(frame);
}
