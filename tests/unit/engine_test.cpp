// The match frame: exact matches, the diagnostic line, result ownership.
#include <gtest/gtest.h>

#include "listutil.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(ExactMatch, QueryEqualToAKeyAfterUpperCasing) {
    struct Case {
        const char* query;
        int16_t maxChoices;
        const char* expected; // null: no exact match
    } cases[] = {{"smith john", 5, "Smith  John"},  {"SMITH JOHN", 0, "Smith  John"},
                 {"SmItH jOhN", -3, "Smith  John"}, {" SMITH JOHN", 5, nullptr},
                 {"SMITH JOHN ", 5, nullptr},       {"SMITH  JOHN", 5, nullptr},
                 {"SMITH\tJOHN", 5, nullptr},       {"M\xdcLLER", 5, nullptr}, // only a to z fold
                 {"m\xfcller", 5, "M\xfcller"}};
    for (const Case& c : cases) {
        TestList list;
        ASSERT_EQ(list.Add("Smith  John", c.maxChoices), 1);
        ASSERT_EQ(list.Add("smith john"), 1); // same key, later position
        ASSERT_EQ(list.Add("M\xfcller"), 1);
        ASSERT_EQ(list.Add("\t \t"), 1);
        CaptureStdout();
        Answer a = list.Match(c.query);
        const std::string out = GetCapturedStdout();
        EXPECT_EQ(a.ok, 1);
        if (c.expected != nullptr) {
            EXPECT_EQ(a.certainty, 10) << c.query;
            EXPECT_EQ(a.results, std::vector<std::string>{c.expected});
            EXPECT_EQ(out, "###Perfect match\n");
        } else {
            EXPECT_NE(a.certainty, 10) << c.query;
        }
    }
}

TEST(ExactMatch, LeavesTheCallersSlotsAfterTheCountAlone) {
    TestList list;
    ASSERT_EQ(list.Add("Smith John", 20), 1);
    const char* marker = "untouched";
    const char* results[KestrelMaxResults];
    for (auto& r : results)
        r = marker;
    int16_t certainty = 0, count = 0, status = 0;
    ASSERT_EQ(PERFORMMATCH(&list.handle, "smith john", &certainty, &count, results, &status), 1);
    EXPECT_EQ(count, 1);
    for (int i = 1; i < KestrelMaxResults; ++i)
        EXPECT_EQ(results[i], marker);
}

TEST(ExactMatch, NewMatchReleasesThePreviousResults) {
    LeakCheck check;
    {
        TestList list;
        ASSERT_EQ(list.Add("Smith John"), 1);
        ASSERT_EQ(list.Add("Jones Mary"), 1);
        const size_t afterKeys = (list.Match("smith john"), HeapLiveCount());
        for (int i = 0; i < 5; ++i)
            list.Match(i % 2 ? "smith john" : "jones mary");
        EXPECT_EQ(HeapLiveCount(), afterKeys); // one result string held, never more
    }
    EXPECT_TRUE(check.Clean());
}

TEST(ExactMatch, DiagnosticLineSurvivesAClosedStandardOutput) {
    TestList list;
    ASSERT_EQ(list.Add("Smith John"), 1);
    std::FILE* saved = stdout;
    std::FILE* readOnly = std::fopen("/dev/null", "r");
    ASSERT_NE(readOnly, nullptr);
    stdout = readOnly; // every write fails
    Answer a = list.Match("smith john");
    const bool errorLeft = std::ferror(stdout) != 0;
    stdout = saved;
    std::fclose(readOnly);
    EXPECT_EQ(a.ok, 1);
    EXPECT_EQ(a.certainty, 10);
    EXPECT_FALSE(errorLeft);
}

} // namespace

namespace {

struct Outcome {
    Answer answer;
    bool perfectLine;
};

Outcome MatchOnce(const std::vector<const char*>& items, const char* query,
                  int16_t maxChoices = 5) {
    TestList list;
    for (const char* item : items)
        EXPECT_EQ(list.Add(item, maxChoices), 1);
    CaptureStdout();
    Outcome o{list.Match(query), false};
    o.perfectLine = GetCapturedStdout() == "###Perfect match\n";
    return o;
}

TEST(FuzzyMatch, WholePathsThroughTheExport) {
    struct Case {
        const char* what;
        std::vector<const char*> items;
        const char* query;
        std::vector<std::string> results;
        int16_t certainty;
        bool perfectLine;
    } cases[] = {
        // The word pass decides: equal points keep the sort's tie order.
        {"decided",
         {"Smyth John", "Smith John", "Smith Jane"},
         "smith j",
         {"Smith John", "Smith Jane"},
         0,
         true},
        // The word pass ranks without deciding; its order must be undone
        // before the similarity scores are added item by item.
        {"ranked, not decided",
         {"Berg Anna", "Van Dijk"},
         "van berg",
         {"Van Dijk", "Berg Anna"},
         4,
         false},
        // No key shares the first word: similarity alone; one word caps 9 to 8.
        {"one word", {"Anna Velo", "Xyz"}, "velo", {"Anna Velo"}, 8, false},
        {"two words", {"Anna Velo", "Xyz"}, "ana velo", {"Anna Velo"}, 9, false},
        // A query of tabs has no words: no candidates at all.
        {"tabs only", {"Anna Velo"}, "\t\t", {}, 0, false},
        // A leading blank is no exact match; the word pass finds no head.
        {"leading blank", {"Smith John"}, " SMITH JOHN", {"Smith John"}, 9, false},
    };
    for (const Case& c : cases) {
        Outcome o = MatchOnce(c.items, c.query);
        EXPECT_EQ(o.answer.ok, 1) << c.what;
        EXPECT_EQ(o.answer.results, c.results) << c.what;
        EXPECT_EQ(o.answer.certainty, c.certainty) << c.what;
        EXPECT_EQ(o.perfectLine, c.perfectLine) << c.what;
    }
}

TEST(FuzzyMatch, MaxChoicesCutsTheRanking) {
    const std::vector<const char*> items = {"Smith Jane", "Smith Joan", "Smith John", "Smith Jo",
                                            "Smith Jon"};
    for (int16_t maxChoices : {-1, 0, 1, 3, 5, 25}) {
        Outcome o = MatchOnce(items, "smith j", maxChoices);
        const size_t expected = maxChoices <= 0 ? 0 : std::min<size_t>(maxChoices, 5);
        EXPECT_EQ(o.answer.results.size(), expected) << maxChoices;
        EXPECT_TRUE(o.perfectLine);
    }
}

} // namespace
