// One entry's explanation: a match through the engine's own passes, with
// the tables the match would discard kept, and the entry's place in the
// whole ranking.
#include <cstdint>
#include <cstring>

#include "engine.h"
#include "explain.h"
#include "explain_internal.h"
#include "scoring.h"

namespace {

// The best and second-best scores of the table, as the first two places
// of its ranking hold them.
void TopTwo(const ScoreEntry* table, int count, KestrelExplanation& out) {
    int best = INT16_MIN, second = INT16_MIN;
    for (int p = 0; p < count; ++p) {
        const int score = table[p].score;
        if (score > best) {
            second = best;
            best = score;
        } else if (score > second) {
            second = score;
        }
    }
    out.bestScore = static_cast<int16_t>(best);
    out.secondScore = static_cast<int16_t>(count >= 2 ? second : 0);
}

// The word rule and points of the entry's key.
void ExplainWords(const ScoringFrame& scoring, const char* key, KestrelExplanation& out) {
    const WordScoring words =
        ScoreKeyWords(ReadExplainQuery(scoring.upperQuery, scoring.words), key);
    out.wordRule = words.rule;
    out.wordPoints = words.points;
}

// The parts of the entry's similarity score.
void ExplainSimilarity(const ScoringFrame& scoring, const char* key, KestrelExplanation& out) {
    const SimilarityParts parts = ScoreSimilarityParts(scoring.queryText, MakePString(key));
    out.similarity = static_cast<int16_t>(parts.score);
    out.matchedChars = parts.matchedChars;
    out.longestRun = parts.longestRun;
    out.firstLetterBonus = parts.firstLetterBonus;
    out.prefixBonus = parts.prefixBonus;
    out.secondWordBonus = parts.secondWordBonus;
    out.lengthPenalty = parts.lengthPenalty;
}

// The best two scores of a ranked table, and whether anything was ranked:
// nothing scored above 0 leaves no candidate and no scores graded.
bool ExplainRanked(const ScoreEntry* table, int count, KestrelExplanation& out) {
    TopTwo(table, count, out);
    if (out.bestScore <= 0) {
        out.outcome = KestrelOutcomeNone;
        out.bestScore = 0;
        out.secondScore = 0;
        return false;
    }
    out.outcome = KestrelOutcomeRanked;
    return true;
}

PendingPart* PendingRoom(ScoreEntry* scratch, int count) {
    return reinterpret_cast<PendingPart*>(scratch + 2 * static_cast<size_t>(count));
}

} // namespace

void ExplainEntry(const EngineKeys& keys, int maxChoices, const char* query, int position,
                  ScoreEntry* scratch, KestrelExplanation& out) {
    out = KestrelExplanation{};
    out.position = position;
    const int count = keys.count;
    MatchOutcome outcome;
    MatchFrame frame;
    char upper[QueryReach + 1];
    if (!StartMatch(keys, maxChoices, query, upper, scratch, outcome, frame)) {
        out.outcome = KestrelOutcomeExact;
        out.certainty = outcome.certainty;
        out.rank = outcome.count > 0 && outcome.position[0] == position ? 1 : 0;
        return;
    }

    const bool settled = RunWordPass(frame);
    if (settled && outcome.kind != MatchKind::Decided) {
        out.outcome = KestrelOutcomeNone; // the query has no word
        return;
    }
    const char* key = keys.keys[position];
    ScoringFrame& scoring = frame.scoring;
    ExplainWords(scoring, key, out);

    if (settled) {
        // The word pass's ranking keeps only its first places: the word
        // points are added afresh for the whole order.
        std::memset(scoring.scores, 0, static_cast<size_t>(count) * sizeof(ScoreEntry));
        AddWordPoints(scoring);
        out.outcome = KestrelOutcomeWords;
        out.certainty = outcome.certainty;
        out.score = scoring.scores[position].score;
        TopTwo(scoring.scores, count, out);
        out.rank = FinalPlace(scoring.scores, count, position, PendingRoom(scratch, count));
        return;
    }

    RunSimilarityPass(frame);
    ScoreEntry* table = scratch + count;
    std::memcpy(table, scoring.scores, static_cast<size_t>(count) * sizeof(ScoreEntry));
    RankSimilarity(frame);
    out.certainty = outcome.certainty;
    out.score = table[position].score;

    ExplainSimilarity(scoring, key, out);
    if (ExplainRanked(table, count, out))
        out.rank = FinalPlace(table, count, position, PendingRoom(scratch, count));
}

size_t ExplainLargeScratchBytes(int32_t count) {
    // The table, then the pending parts' room as ExplainEntry has it, then
    // the ranking's.
    return 4 * sizeof(ScoreEntry) * static_cast<size_t>(count) + LargeRankScratchBytes(count);
}

void ExplainLargeEntry(const ListKeys& keys, int maxChoices, const char* query, int32_t position,
                       void* scratch, WorkerPool* pool, KestrelExplanation& out) {
    out = KestrelExplanation{};
    out.position = position;
    const int32_t count = keys.count;
    auto* scores = static_cast<ScoreEntry*>(scratch);
    void* rankScratch = scores + 4 * static_cast<size_t>(count);
    MatchOutcome outcome;
    MatchFrame frame;
    char upper[QueryReach + 1];
    const LargeScoring scoring =
        ScoreLargeQuery(keys, maxChoices, query, upper, scores, pool, outcome, frame);
    if (scoring == LargeScoring::Settled) {
        if (outcome.kind == MatchKind::Exact) {
            out.outcome = KestrelOutcomeExact;
            out.certainty = outcome.certainty;
            out.rank = outcome.position[0] == position ? 1 : 0;
        } else {
            out.outcome = KestrelOutcomeNone; // the query has no word
        }
        return;
    }
    const char* key = keys.parts[position / PartKeys].keys[position % PartKeys];
    ExplainWords(frame.scoring, key, out);
    // The ranking reads the table and leaves it as it was.
    RankLargeTable(scoring, frame.wordCount, maxChoices, scores, count, rankScratch, pool, outcome);
    out.certainty = outcome.certainty;
    out.score = scores[position].score;
    if (scoring == LargeScoring::Decided) {
        out.outcome = KestrelOutcomeWords;
        TopTwo(scores, count, out);
        out.rank = FinalPlace(scores, count, position, PendingRoom(scores, count));
        return;
    }
    ExplainSimilarity(frame.scoring, key, out);
    if (ExplainRanked(scores, count, out))
        out.rank = FinalPlace(scores, count, position, PendingRoom(scores, count));
}
