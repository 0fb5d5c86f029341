// The parts of `kestrel match` on their own: the query reader against the
// trial file reader of kestrun, the JSON text of names in any encoding, the
// command line's forms, the query trimming and the progress text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "batch.h"
#include "listload.h"
#include "options.h"
#include "output.h"
#include "progress.h"
#include "readlines.h"

namespace {

using readlines::QueryLines;
using readlines::TrialLines;

// Calls the program's functions directly, without starting it, and compares what they return or
// append with tables of expected text. The query reader is the exception: its expected lines come
// from a second reader given the same bytes. The tests share no state and can run in any order.
TEST(QueryReader, ReadsLinesAsTheTrialFileDoes) {
    // The letter changes after 255 bytes, so the compared text shows whether both readers treat so
    // long a line alike.
    const std::string long300 = std::string(255, 'a') + std::string(45, 'b');
    // Some literals are split after \x1a because the A, B or C that follows is a hexadecimal digit
    // and would be taken into the escape.
    const std::string inputs[] = {
        "",
        "\x1a"
        "A\n",
        "A",
        "A\n",
        "A\r\nB\rC\nD",
        "A\r\r\nB\n\n\nC\r\n\r\n",
        "\n",
        "\r",
        "\r\n\r\n",
        "A\rB\x1a"
        "C\n",
        "A\r\x1a"
        "B",
        "A\x1a",
        " \t \n\tx\t\n",
        long300 + "\r\n" + long300 + "\rX",
        std::string(300000, 'q') + "\nend\n",
        "\xff\xfe\x80\n\x7f\n",
    };
    for (const std::string& bytes : inputs) {
        // Shows only the first 40 bytes, since one input is over 300000 bytes long.
        SCOPED_TRACE(testing::PrintToString(bytes.substr(0, 40)));
        const auto expected = TrialLines(bytes);
        // Small pieces split line ends and fill the buffer part by part.
        for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{1} << 20})
            if (piece > 3 || bytes.size() < 1000) {
                // Pieces of 1 to 3 bytes are used only for inputs under 1000 bytes. The one of
                // 300005 bytes would need a read for nearly every byte, so it is read only in
                // pieces of 1 MiB.
                EXPECT_EQ(QueryLines(bytes, piece), expected) << "in pieces of " << piece;
            }
    }
}

TEST(Output, JsonTextOfAnyBytes) {
    // Valid UTF-8 passes unchanged, and a byte that is no part of a valid sequence is taken as
    // Latin-1 and written as two: FC becomes C3 BC. This is decided from place to place, not for
    // the whole text: in "ab", C3 BC, C3 the pair stays and only the last byte turns into C3 83.
    struct Case {
        std::string bytes, json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {std::string("\t\n\r\b\f\x01\x1f\x7f", 8), "\"\\t\\n\\r\\b\\f\\u0001\\u001f\x7f\""},
        {std::string("\0", 1), "\"\\u0000\""},
        {"M\xC3\xBC"
         "ller \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\"M\xC3\xBC"
         "ller \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"M\xFCller", "\"M\xC3\xBCller\""},                           // Latin-1
        {"\xC3", "\"\xC3\x83\""},                                     // cut sequence
        {"ab\xC3\xBC\xC3", "\"ab\xC3\xBC\xC3\x83\""},                 // valid, then a cut one
        {"\xC0\xAF", "\"\xC3\x80\xC2\xAF\""},                         // overlong
        {"\xED\xA0\x80", "\"\xC3\xAD\xC2\xA0\xC2\x80\""},             // surrogate
        {"\xF4\x90\x80\x80", "\"\xC3\xB4\xC2\x90\xC2\x80\xC2\x80\""}, // above U+10FFFF
        {"\xE2\x82"
         "x",
         "\"\xC3\xA2\xC2\x82x\""}, // a lead byte not followed through
    };
    for (const Case& c : cases) {
        std::string out;
        AppendJsonString(out, c.bytes);
        EXPECT_EQ(out, c.json) << testing::PrintToString(c.bytes);
    }
}

TEST(Output, CsvAndTsvFields) {
    // Each format protects only what would break it. A comma or a quote puts a csv field in
    // quotes, with inner quotes doubled, while tsv escapes the tab and the backslash. An empty
    // text stays empty in both.
    struct Case {
        std::string text, csv, tsv;
    } cases[] = {
        {"Smith John", "Smith John", "Smith John"},
        {"a,b", "\"a,b\"", "a,b"},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "say \"hi\""},
        {"a\tb\\c", "a\tb\\c", "a\\tb\\\\c"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        std::string csv, tsv;
        AppendCsvField(csv, c.text);
        AppendTsvField(tsv, c.text);
        EXPECT_EQ(csv, c.csv);
        EXPECT_EQ(tsv, c.tsv);
    }
}

TEST(CommandLine, Forms) {
    const auto parse = [](std::vector<std::string> args) { return ParseCommandLine(args); };
    // `-qtn7` joins two switches and an option with its value: q, t, then n taking the 7. Options
    // may also stand between and after the two files.
    CommandLine line = parse({"match", "-qtn7", "-j", "3", "list", "--format=csv", "q.txt",
                              "--output", "o.csv", "--min-certainty=4", "--progress"});
    ASSERT_EQ(line.command, Command::Match) << line.error;
    EXPECT_EQ(line.options.top, 7);
    EXPECT_EQ(line.options.threads, 3);
    EXPECT_TRUE(line.options.quiet);
    EXPECT_TRUE(line.options.trim);
    EXPECT_EQ(line.options.format, OutputFormat::Csv);
    EXPECT_EQ(line.options.list, "list");
    EXPECT_EQ(line.options.queries, "q.txt");
    EXPECT_EQ(line.options.output, "o.csv");
    EXPECT_EQ(line.options.minCertainty, 4);
    EXPECT_EQ(line.options.progress, ProgressMode::On);

    // After `--` a leading hyphen no longer marks an option, so "-list" is a file. With no other
    // options given, the checks below also pin the defaults; 0 threads, a number -j refuses,
    // stands for none chosen.
    line = parse({"match", "--", "-list", "-"});
    ASSERT_EQ(line.command, Command::Match) << line.error;
    EXPECT_EQ(line.options.list, "-list");
    EXPECT_EQ(line.options.queries, "-");
    EXPECT_EQ(line.options.top, 5);
    EXPECT_EQ(line.options.threads, 0);
    EXPECT_EQ(line.options.progress, ProgressMode::Auto);

    EXPECT_EQ(parse({"match", "-h"}).command, Command::Help);
    EXPECT_EQ(parse({"match", "list", "--version"}).command, Command::Version);
    EXPECT_EQ(parse({"--help"}).command, Command::Help);
    EXPECT_EQ(parse({"match", "--trim=yes", "list"}).command, Command::UsageError);
    // Only plain digits count as a number, so the sign is refused although 5 is in range.
    EXPECT_EQ(parse({"match", "-n", "+5", "list"}).command, Command::UsageError);
    EXPECT_EQ(parse({"match", "-j", "257", "list"}).command, Command::UsageError);
}

TEST(Batch, TrimQuery) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"smith john", "smith john"},
        {"  smith   john  ", "smith john"},
        {"\tsmith\t \tjohn\t", "smith john"},
        {" \t ", ""},
        {"", ""},
        // only spaces and tabs are blanks, as for the list's names
        {" smith\vjohn\f ", "smith\vjohn\f"},
        {"smith \r\n john", "smith \r\n john"},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        // Works in place on the characters and can only shorten them.
        TrimQuery(text.data());
        // The string object keeps its old size, so the result is read up to its NUL: "  smith
        // john  " still has size 16, while the text is the 10 characters of "smith john".
        EXPECT_EQ(std::string(text.c_str()), c.out) << testing::PrintToString(c.in);
    }
}

TEST(Progress, Text) {
    // A total of -1 means the size is unknown, so neither a percentage nor the time left is shown.
    EXPECT_EQ(ProgressText(5000, 2.0, 0, -1), "kestrel: 5000 queries, 2500/s");
    // 250 of 1000 in 2 seconds is 125 a second, and the remaining 750 take 6 seconds.
    EXPECT_EQ(ProgressText(5000, 2.0, 250, 1000), "kestrel: 5000 queries, 2500/s, 25 %, 6 s left");
    // One query in 100 seconds rounds to 0/s. The time left comes from the share read, not from
    // that rate: 99 parts at 100 seconds each are 9900 seconds, or 2:45:00.
    EXPECT_EQ(ProgressText(1, 100.0, 1, 100), "kestrel: 1 queries, 0/s, 1 %, 2:45:00 left");
    EXPECT_EQ(FinalProgressText(2000, 0.5), "kestrel: 2000 queries in 0.5 s, 4000/s");
    // Loading a long list.
    EXPECT_EQ(LoadProgressText("big.txt", 1200000, 250, 1000, false),
              "kestrel: big.txt: 1200000 names, 25 % read");
    EXPECT_EQ(LoadProgressText("-", 7, 5, -1, false), "kestrel: -: 7 names");
    // The last argument says that reading is over: the percentage gives way to the next step, even
    // though 1000 of 1000 is known.
    EXPECT_EQ(LoadProgressText("big.txt", 1200000, 1000, 1000, true),
              "kestrel: big.txt: 1200000 names read, making their match keys");
    EXPECT_EQ(SaveProgressText("big.kl", 1200000), "kestrel: big.kl: saving 1200000 names");
}

} // namespace
