// Fuzzy pass: the word pass, and when it does not decide, the similarity
// score of every key added to its word-pass points, then the final ranking.
#include "engine.h"

void RunFuzzyPass(MatchFrame& frame) {
    MatchState& state = *frame.state;
    frame.words[0] = ExtractWord(frame.queryText, 1);
    frame.words[1] = MakePString("");
    frame.words[2] = frame.words[1];
    if (frame.words[0].Length() == 0) {
        state.resultCount = 0;
        return;
    }
    frame.wordCount = 1;
    frame.words[1] = ExtractWord(frame.queryText, 2);
    if (frame.words[1].Length() > 0) {
        frame.wordCount = 2;
        frame.words[2] = ExtractWord(frame.queryText, 3);
        if (frame.words[2].Length() > 0)
            frame.wordCount = 3;
    }

    if (ScoreWordMatches(frame)) {
        WritePerfectMatchLine();
        return;
    }

    ClearResults(state);
    const int count = state.count;
    // The word pass numbered and sorted the table only when it ranked.
    if (frame.scores[0].itemIndex > 0)
        SortByIndex(frame.scores, 1, count);
    for (int i = 0; i < count; ++i) {
        const uint16_t similarity =
            SimilarityScore(frame.queryText, MakePString(frame.keyTable[i]));
        frame.scores[i].score = static_cast<int16_t>(frame.scores[i].score + similarity);
    }
    RankResults(state, frame.itemTable, frame.scores);
    if (frame.wordCount == 1 && state.certainty == 9)
        state.certainty = 8;
}
