// Similarity score and word-pass points of chosen query and key pairs: the
// wrap-around, the cap, the length adjustment and every bonus.
#include <gtest/gtest.h>

#include "engine.h"
#include "enginekeys.h"
#include "heap.h"
#include "keys.h"
#include "ranking.h"
#include "scoring.h"
#include "testutil.h"

namespace {

TEST(Similarity, WorkedFigures) {
    struct Case {
        std::string query, key;
        uint16_t score;
    } cases[] = {
        {"ANA VELO", "ANNA VELO", 261},
        {"VELO", "ANNA VELO", 84},
        {"ABC", "AXBC", 30},
        {"ABA", "AB", 26},
        {"ACACACA", "ABC", 128},
        {"ANA VELO", "", 0},
        {"", "ANNA", 0},
        {"XYZ", "ANNA VELO", 0},
        {"ANA VELO", "ANNA VELO QUIRTAND", 240},
        {"ANA VELO", "ANNA VELO QUIRTANDE", 216},
        {"ANA VELO", "ANNA VELO QUIRTANDER", 216},
        {"ANA VELO", "ANNA VELO QUIRTANDERS", 194},
        {std::string(100, 'A'), std::string(100, 'A'), 9954}, // capped to 10000
        {std::string(255, 'A'), std::string(255, 'A'), 1776}, // wrapped below the cap
        {"VAN BERG", "VAN DIJK", 140},
        {"VAN BERG", "BERG ANNA", 126},
        {"ZZZZZZZ", "ABCDEFGHIJKLMNOPQRSTU", 0}, // 46 off a small score floors at 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(SimilarityScore(P(c.query), P(c.key)), c.score) << c.query << " / " << c.key;
}

// The word-pass points of one key, and whether they decide the match.
struct WordPass {
    int16_t points;
    bool decided;
    bool ranked;
};

WordPass ScoreOneKey(const std::string& query, const std::string& key) {
    const EngineList list({key});
    ScoreEntry scores[1] = {};
    std::string upper = query; // callers pass upper-case text
    MatchOutcome outcome{};
    ScoringFrame frame{};
    frame.count = 1;
    frame.keyTable = list.Keys();
    frame.keyData = list.Data();
    frame.scores = scores;
    frame.upperQuery = upper.data();
    frame.queryText = P(upper);
    for (int w = 0; w < 3; ++w)
        frame.words[w] = ExtractWord(frame.queryText, static_cast<int16_t>(w + 1));
    WordPass r;
    r.ranked = AddWordPoints(frame) > 0;
    r.points = scores[0].score;
    r.decided = r.ranked && RankResults(outcome, 5, scores, 1) > DecidingScore;
    return r;
}

TEST(WordPass, PointsPerKey) {
    struct Case {
        std::string query, key;
        int16_t points;
        bool decided;
    } cases[] = {
        {"SMITH JOHN A", "SMITH JOHN B", 735, true},
        {"SMITH J", "SMITH JOHN", 710, true},
        {"SMITH JOHNNY", "SMITH JOHN", 610, true},
        {"VAN BERG", "VAN DIJK", 135, false},
        {"SMITH DE", "SMITH DE JONES", 135, false},
        {"SMITH ", "SMITH", 1535, true},
        {"SMITH JOHN ANN", "SMITH JOHN ANN", 1535, true},
        {"SMITH JOHN ANN", "SMITH JOHN ANNE", 735, true},
        {"SMITH AN", "SMITH AN X", 135, false},
        {"SMITH J", "SMITH J X", 335, false},
        {"SMITH", "SMITH JOHN", 210, false},
        {"SMITH JON ANNA", "SMITH JOHN ANNA", 850, true},
        {"VAN JON ANNA", "VAN JOHN ANTON", 715, true},
        {"SMITH JO", "SMITH ALBERT", 210, false},
        {"SMITH XY", "SMITH XZ", 710, true}, // one of two agrees: j >= len - 1
        {"SMITH ABCD", "SMITH ABXY", 610, true},
        {"SMITH ABCDE", "SMITH ABXYZ", 210, false},
        {"SMITH", "A B SMITH D", 15, false}, // four words: the head test only
        {"SMITH", "BLACKSMITH", 35, false},  // head inside a longer first word
        {"SMITH", "JONES", 0, false},
        {" SMITH", "SMITH", 0, false},           // empty head: nothing contains it
        {"SMITH\tJOHN", "SMITH JOHN", 0, false}, // a tab does not end the head
    };
    for (const Case& c : cases) {
        WordPass r = ScoreOneKey(c.query, c.key);
        EXPECT_EQ(r.points, c.points) << c.query << " / " << c.key;
        EXPECT_EQ(r.decided, c.decided) << c.query << " / " << c.key;
    }
    // Only a key with the query's first word makes the pass rank the table.
    EXPECT_TRUE(ScoreOneKey("VAN BERG", "VAN DIJK").ranked);
    EXPECT_FALSE(ScoreOneKey("SMITH", "BLACKSMITH").ranked);
}

TEST(WordPass, FirstThreeWordsOfAKey) {
    struct Case {
        const char* key;
        bool splits;
        std::string k1, k2, k3;
    } cases[] = {{"A", true, "A", "", ""},
                 {"A B", true, "A", "B", ""},
                 {"A B C", true, "A", "B", "C"},
                 {"A B C D", false, "A", "B", ""},
                 {"", true, "", "", ""}};
    for (const Case& c : cases) {
        const std::string key = c.key;
        const auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
        const KeyShape shape = ShapeOf(bytes, static_cast<int>(key.size()));
        auto word = [&](int start, int length) {
            return start > 0 ? key.substr(static_cast<size_t>(start - 1), length) : std::string();
        };
        EXPECT_EQ(shape.splits != 0, c.splits) << c.key;
        EXPECT_EQ(key.substr(0, shape.word1Length), c.k1) << c.key;
        if (c.splits) {
            EXPECT_EQ(word(shape.word2Start, shape.word2Length), c.k2) << c.key;
            EXPECT_EQ(word(shape.word3Start, shape.word3Length), c.k3) << c.key;
        }
    }
}

} // namespace
