// Ranking: tie orders of the quicksort, the certainty grades, result copies.
#include <gtest/gtest.h>

#include "engine.h"
#include "keys.h"
#include "ranking.h"
#include "scoring.h"
#include "testutil.h"

namespace {

// A ranking over items named "1", "2", ... scored as given.
struct Ranked {
    int16_t best;
    int16_t certainty;
    std::vector<int> order; // itemIndex by position after the ranking
    std::vector<std::string> results;
};

// Each entry goes in with itemIndex 0, yet the tests expect orders counted from 1, so RankResults
// numbers the entries itself before it sorts them. The table keeps the order it leaves behind,
// while outcome.position counts from 0 and needs the + 1 to become an item's name.
Ranked Rank(const std::vector<int16_t>& scores, int16_t maxChoices) {
    std::vector<ScoreEntry> table;
    for (int16_t s : scores)
        table.push_back(ScoreEntry{0, s});
    MatchOutcome outcome{};
    Ranked r;
    r.best = RankResults(outcome, maxChoices, table.data(), static_cast<int>(table.size()));
    r.certainty = outcome.certainty;
    for (const ScoreEntry& e : table)
        r.order.push_back(e.itemIndex);
    for (int i = 0; i < outcome.count; ++i)
        r.results.push_back(std::to_string(outcome.position[i] + 1));
    return r;
}

// The sort is not stable, and these rows pin the exact order it gives to ties: four equal scores
// come out as 3, 4, 1, 2. A change to the partitioning that still sorts correctly can therefore
// fail here.
TEST(Ranking, OrderOfEqualScores) {
    struct Case {
        std::vector<int16_t> scores;
        std::vector<int> order;
    } cases[] = {{{1, 3, 3}, {2, 3, 1}},
                 {{5, 5, 5, 5}, {3, 4, 1, 2}},
                 {{0, 7, 7, 0, 3, 7}, {3, 6, 2, 5, 4, 1}},
                 {{10, 30, 10, 30, 20}, {2, 4, 5, 1, 3}},
                 {{4}, {1}},
                 {{2, 9}, {2, 1}}};
    for (const Case& c : cases)
        EXPECT_EQ(Rank(c.scores, 20).order, c.order) << testing::PrintToString(c.scores);
}

// Zero and negative scores never become results: {0, 7, 7, 0, 3, 7} has room for 10 but yields
// four. With maxChoices 0 or -1 nothing is listed, but best and certainty are still worked out, as
// in {9, 1, 1}, which gives 9 and 9.
TEST(Ranking, ResultsAreTheTopPositiveEntries) {
    struct Case {
        std::vector<int16_t> scores;
        int16_t maxChoices;
        std::vector<std::string> results;
        int16_t best, certainty;
    } cases[] = {
        {{0, 7, 7, 0, 3, 7}, 10, {"3", "6", "2", "5"}, 7, 0},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 5, {"8", "7", "6", "5", "4"}, 8, 1},
        {{9, 1, 1}, 0, {}, 9, 9},
        {{0, 0, 0}, 5, {}, 0, 0},
        {{0, 12, 0}, 5, {"2"}, 12, 9},
        {{40, -3}, 5, {"1"}, 40, 9}, // a negative second-best grades 9
        {{-5, 6}, 5, {"2"}, 6, 9},
        {{3}, 5, {"1"}, 3, 9},
        {{5, 5}, 5, {"2", "1"}, 5, 0},
        {{4, 4}, -1, {}, 4, 0},
    };
    for (const Case& c : cases) {
        Ranked r = Rank(c.scores, c.maxChoices);
        EXPECT_EQ(r.results, c.results) << testing::PrintToString(c.scores);
        EXPECT_EQ(r.best, c.best);
        EXPECT_EQ(r.certainty, c.certainty);
    }
    // Beyond 20 choices the filling stops at the 20 slots.
    std::vector<int16_t> many(30, 3);
    EXPECT_EQ(Rank(many, 25).results.size(), 20u);
}

// Sorting by score would put item 3 (0) ahead of item 2 (-2), so the order 1, 2, 3, 4 shows that
// the entries are numbered but not moved.
TEST(Ranking, NoPositiveScoreLeavesTheTableInItemOrder) {
    Ranked r = Rank({0, -2, 0, -7}, 5);
    EXPECT_EQ(r.order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(r.best, 0);
    EXPECT_EQ(r.certainty, 0);
}

// Many rows sit on either side of a grade's edge. Ratios of exactly 3.60 and 2.80 stay in the
// lower grade (360/100 is 7, 361/100 is 8), while 2.40, 2.00, 1.60 and 1.20 already earn the
// higher one (239/100 is 4, 240/100 is 5).
TEST(Ranking, CertaintyGrades) {
    struct Case {
        int16_t best, second, grade;
    } cases[] = {{18, 5, 7},    {14, 5, 5},    {16, 5, 7},        {12, 5, 5},    {4, 1, 9},
                 {399, 100, 8}, {8, 5, 3},     {6, 5, 2},         {101, 100, 1}, {100, 100, 0},
                 {361, 100, 8}, {360, 100, 7}, {281, 100, 6},     {280, 100, 5}, {240, 100, 5},
                 {239, 100, 4}, {200, 100, 4}, {199, 100, 3},     {160, 100, 3}, {120, 100, 2},
                 {119, 100, 1}, {32767, 1, 9}, {32767, 32767, 0}, {7, 0, 9},     {7, -1, 9}};
    for (const Case& c : cases)
        EXPECT_EQ(GradeCertainty(c.best, c.second), c.grade) << c.best << "/" << c.second;
}

TEST(Ranking, SortByIndexRestoresItemOrder) {
    std::vector<ScoreEntry> table;
    const int16_t order[] = {5, 3, 9, 1, 2, 8, 7, 4, 6};
    for (int16_t i : order)
        table.push_back(ScoreEntry{i, static_cast<int16_t>(i * 10)});
    // The bounds count from 1 and include the last entry. Each score is ten times its index, so
    // the loop below also notices an index that moved without its score.
    SortByIndex(table.data(), 1, static_cast<int>(table.size()));
    for (size_t p = 0; p < table.size(); ++p) {
        EXPECT_EQ(table[p].itemIndex, static_cast<int16_t>(p + 1));
        EXPECT_EQ(table[p].score, static_cast<int16_t>((p + 1) * 10));
    }
}

} // namespace
