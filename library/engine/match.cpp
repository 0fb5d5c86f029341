// One match, its passes in the order they run: the frame and the exact
// search, the word pass, the similarity pass and the final ranking.  The
// batch and the explanations run the same steps.
#include <cstring>

#include "engine.h"
#include "ranking.h"
#include "scoring.h"

namespace {

constexpr int MaxLeadingSpaces = 256;

} // namespace

bool HasQueryText(const char* query) {
    if (query == nullptr)
        return false;
    int i = 0;
    while (i < MaxLeadingSpaces && query[i] == ' ')
        ++i;
    return i < MaxLeadingSpaces && query[i] != '\0';
}

bool StartMatch(const EngineKeys& keys, int maxChoices, const char* query, char* upper,
                ScoreEntry* scratch, MatchOutcome& outcome, MatchFrame& frame) {
    std::memset(&outcome, 0, sizeof outcome);
    outcome.kind = MatchKind::Ranked;
    if (query == nullptr || keys.count <= 0)
        return false;

    frame = MatchFrame{};
    ScoringFrame& scoring = frame.scoring;
    scoring.count = keys.count;
    scoring.keyTable = keys.keys;
    scoring.keyData = keys.data;
    frame.maxChoices = maxChoices;
    frame.outcome = &outcome;
    const size_t length = strnlen(query, QueryReach);
    for (size_t i = 0; i < length; ++i) {
        const char c = query[i];
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    upper[length] = '\0';
    scoring.upperQuery = upper;

    const int exact =
        length > static_cast<size_t>(MaxText)
            ? 0
            : FindExactKey(*keys.data, keys.keys, reinterpret_cast<const unsigned char*>(upper),
                           static_cast<int>(length));
    if (exact > 0) {
        outcome.kind = MatchKind::Exact;
        outcome.certainty = 10;
        outcome.count = 1;
        outcome.position[0] = exact - 1;
        return false;
    }

    std::memset(scratch, 0, static_cast<size_t>(keys.count) * sizeof(ScoreEntry));
    scoring.scores = scratch;
    scoring.queryText = MakePString(upper, length);
    return true;
}

bool ReadQueryWords(MatchFrame& frame) {
    ScoringFrame& scoring = frame.scoring;
    scoring.words[0] = ExtractWord(scoring.queryText, 1);
    scoring.words[1] = MakePString("");
    scoring.words[2] = scoring.words[1];
    if (scoring.words[0].Length() == 0)
        return false;
    frame.wordCount = 1;
    scoring.words[1] = ExtractWord(scoring.queryText, 2);
    if (scoring.words[1].Length() > 0) {
        frame.wordCount = 2;
        scoring.words[2] = ExtractWord(scoring.queryText, 3);
        if (scoring.words[2].Length() > 0)
            frame.wordCount = 3;
    }
    return true;
}

bool RunWordPass(MatchFrame& frame) {
    MatchOutcome& outcome = *frame.outcome;
    ScoringFrame& scoring = frame.scoring;
    if (!ReadQueryWords(frame))
        return true;

    // The word pass ranks the table only when some key has the query's
    // first word, and decides when the best score is above 400.  A ranking
    // that does not decide is undone at once (its results cleared, the
    // table put back into item order), so it is not made at all.
    int16_t best = 0;
    uint64_t holders[(KestrelMaxItems + 63) / 64];
    if (AddWordPoints(scoring, &best, holders) > 0 && best > DecidingScore) {
        RankMarkedPositives(outcome, frame.maxChoices, scoring.scores, scoring.count, holders);
        outcome.kind = MatchKind::Decided;
        return true;
    }
    return false;
}

void RunSimilarityPass(MatchFrame& frame) {
    AddSimilarityScores(frame.scoring);
}

void RankSimilarity(MatchFrame& frame) {
    MatchOutcome& outcome = *frame.outcome;
    RankResults(outcome, frame.maxChoices, frame.scoring.scores, frame.scoring.count);
    LowerOneWordCertainty(frame.wordCount, outcome);
}

void LowerOneWordCertainty(int wordCount, MatchOutcome& outcome) {
    if (wordCount == 1 && outcome.certainty == 9)
        outcome.certainty = 8;
}

void MatchQuery(const EngineKeys& keys, int maxChoices, const char* query, ScoreEntry* scratch,
                MatchOutcome& outcome) {
    MatchFrame frame;
    char upper[QueryReach + 1];
    if (!StartMatch(keys, maxChoices, query, upper, scratch, outcome, frame))
        return; // an exact match, or nothing to match
    if (RunWordPass(frame))
        return; // the words decided, or the query has none
    RunSimilarityPass(frame);
    RankSimilarity(frame);
}
