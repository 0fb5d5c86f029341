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

// The word pass's search of a head in the lane rows, against a plain search
// of the key's text: keys of every kind of lane group, in every lane of a
// group (the last ones read their 64 bits into what follows the rows), with
// heads found at every place and heads found nowhere.
TEST(WordPass, HeadInTheLaneRowsOfEveryKindOfGroup) {
    std::vector<std::string> names;
    uint32_t seed = 12345;
    auto next = [&](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    const char alphabet[] = "ABEINRS -\xC4\xE9\xFF";
    for (int n = 0; n < 600; ++n) {
        const int length = 1 + n % 72;
        std::string name;
        for (int k = 0; k < length; ++k)
            name += alphabet[next(sizeof alphabet - 1)];
        name.front() = 'A'; // no outer blanks: the key keeps every byte
        name.back() = 'N';
        names.push_back(name);
    }
    const EngineList list(names);
    const KeyData& data = *list.Data();
    const LaneRows rows = LaneRowsOf(data);
    int grouped = 0;
    for (int i = 0; i < list.Count(); ++i) {
        const uint16_t slot = data.LaneSlots()[i];
        if (slot >> LaneSlotShift == LaneSlotNone)
            continue;
        ++grouped;
        const std::string key = list.Keys()[i];
        std::vector<std::string> heads = {"Q", "AQ", std::string(65, 'A')};
        for (size_t at = 0; at < key.size(); at += 1 + next(3))
            for (size_t length = 1; at + length <= key.size() && length <= 9; length += 2) {
                heads.push_back(key.substr(at, length));
                std::string changed = key.substr(at, length);
                changed[next(static_cast<uint32_t>(length))] = alphabet[next(sizeof alphabet - 1)];
                heads.push_back(changed);
            }
        heads.push_back(key);
        for (const std::string& head : heads) {
            if (head.size() > 64)
                continue;
            const bool held = key.find(head) != std::string::npos;
            EXPECT_EQ(GroupedKeyHolds(rows, slot,
                                      reinterpret_cast<const unsigned char*>(head.data()),
                                      static_cast<int>(head.size())),
                      held)
                << key << " / " << head;
        }
    }
    EXPECT_GT(grouped, 500);
}

} // namespace
