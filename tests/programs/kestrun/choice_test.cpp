// The output line and the reading of the operator's answer.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "choice.h"

namespace {

// Tests the fixed-width output line and the step from a typed answer to a result text. Compose has
// ComposeOutputLine fill a local buffer, checks that it returns that very buffer, and hands back a
// copy for comparison. For answers, ParseChoice turns the text into a number, or -1 for a
// corrected text, and ChooseResultText then turns the number and the candidate count into the
// text.
std::string Compose(int16_t firstWidth, int16_t secondWidth, const std::string& first,
                    const std::string& second) {
    char line[OutputLineSize];
    EXPECT_EQ(ComposeOutputLine(line, firstWidth, secondWidth, first.c_str(), second.c_str()),
              line);
    return line;
}

TEST(OutputLine, ColumnsAreCutAndPaddedWithBlanks) {
    const std::string query45 = "Vandenberghe-Oudekerk Maria Magdalena Theresa";
    const std::string result50 = "Papadopoulou-Konstantinidou Alexandra Evangel Xxxx";
    ASSERT_EQ(query45.size(), 45u);
    ASSERT_EQ(result50.size(), 50u);
    struct Case {
        std::string first, second, expected;
    } cases[] = {
        {"Smith John", "Smith Johnny!",
         "Smith John" + std::string(20, ' ') + "Smith Johnny!" + std::string(27, ' ')},
        {query45, "X", query45.substr(0, 30) + "X" + std::string(39, ' ')},
        {"A", std::string(40, 'r'), "A" + std::string(29, ' ') + std::string(40, 'r')},
        {"A", result50, "A" + std::string(29, ' ') + result50.substr(0, 40)},
        {"", "", std::string(70, ' ')},
        {std::string(30, 'q'), "*nm*", std::string(30, 'q') + "*nm*" + std::string(36, ' ')},
    };
    for (const Case& c : cases) {
        const std::string line = Compose(QueryColumnWidth, ResultColumnWidth, c.first, c.second);
        EXPECT_EQ(line, c.expected) << c.first << " / " << c.second;
        // 30 + 40 columns; the CR LF is not part of the composed line.
        EXPECT_EQ(line.size(), 70u);
    }
}

TEST(OutputLine, OtherWidthsAndTheLongestLine) {
    EXPECT_EQ(Compose(5, 3, "ABCDEFG", "XYZW"), "ABCDEXYZ");
    EXPECT_EQ(Compose(5, 3, "AB", "X"), "AB   X  ");
    // 200 + 55 = 255 characters still fit; one more ends the program, as the death test shows.
    EXPECT_EQ(Compose(200, 55, "A", std::string(100, 'b')),
              "A" + std::string(199, ' ') + std::string(55, 'b'));
}

TEST(OutputLine, SecondTextMayBeTheDestination) {
    char line[OutputLineSize] = "de Vries Johanna Corrected By Hand And Longer Than Forty";
    // The first column goes over the start of the buffer that also holds the second text, so that
    // text has to be moved or put aside before it is overwritten.
    ComposeOutputLine(line, QueryColumnWidth, ResultColumnWidth, "Vries J", line);
    EXPECT_EQ(std::string(line), "Vries J" + std::string(23, ' ') +
                                     std::string("de Vries Johanna Corrected By Hand And L"));
}

TEST(OutputLineDeathTest, WidthsOf256OrMoreEndTheProgram) {
    // EXPECT_EXIT runs the block in a child process, so neither the exit nor the redirected output
    // touches the test program itself. The exit code is masked because the system passes on only
    // its low eight bits.
    char line[OutputLineSize];
    // The message goes to the console, standard output: shown on the
    // standard error stream here, where the death test reads it.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            ComposeOutputLine(line, 200, 56, "A", "B");
        },
        testing::ExitedWithCode(FailureExitCode & 0xFF), "^Oops, too long\n$");
}

TEST(Choice, AnswerGivesTheResultText) {
    const char* const three[] = {"Jansen Piet", "Janssen Pieter", "Jansens P"};
    struct Case {
        std::string answer;
        int16_t count;
        std::string expected; // empty: the answer is a corrected text
    } cases[] = {
        {"", 3, "Jansen Piet"}, {"1", 3, "Jansen Piet"}, {"2", 3, "Janssen Pieter"},
        {"3", 3, "Jansens P"},  {"03", 3, "Jansens P"},  {"9", 3, "*nm*"},
        {"09", 3, "*nm*"},      {"9", 0, "*nm*"},        {"0", 3, "*ERROR*"},
        {"00", 3, "*ERROR*"},   {"4", 3, "*ERROR*"},     {"12", 3, "*ERROR*"},
        {"99", 3, "*ERROR*"},   {"", 0, "*ERROR*"},      {"1", 0, "*ERROR*"},
        {"100", 3, ""},         {"1a", 3, ""},           {"x", 3, ""},
        {" 1", 3, ""},          {"1 ", 3, ""},           {"Jansen-Smit P", 3, ""},
    };
    for (const Case& c : cases) {
        const int choice = ParseChoice(c.answer.c_str());
        // Three digits, or a digit beside a blank, are text and give -1, whereas 99 is a number
        // out of range and gives *ERROR*.
        if (c.expected.empty()) {
            EXPECT_EQ(choice, -1) << "'" << c.answer << "'";
            continue;
        }
        ASSERT_GE(choice, 0) << "'" << c.answer << "'";
        EXPECT_EQ(std::string(ChooseResultText(choice, c.count, three)), c.expected)
            << "'" << c.answer << "' with " << c.count << " candidates";
    }
}

} // namespace
