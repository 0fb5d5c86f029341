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
    const char* results[MaxResults];
    for (auto& r : results)
        r = marker;
    int16_t certainty = 0, count = 0, status = 0;
    ASSERT_EQ(PERFORMMATCH(&list.handle, "smith john", &certainty, &count, results, &status), 1);
    EXPECT_EQ(count, 1);
    for (int i = 1; i < MaxResults; ++i)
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
