// Whole runs of the built `kestrel match` on every system: fixture files,
// arguments and piped input; the output's bytes, the messages, the exit
// code and the files left in the folder compared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel.h"
#include "kestrelmatch.h"
#include "runutil.h"

namespace {

using namespace runutil;
using namespace kestrelmatch;

// Only the lines of the queries whose certainty is `least` or more.
std::string TsvAtLeast(int least) {
    // Relies on Tsv beginning with TsvHeader: the header is kept unconditionally and only the text
    // behind it is filtered.
    std::string kept = TsvHeader;
    std::istringstream lines(Tsv.substr(TsvHeader.size()));
    for (std::string line; std::getline(lines, line);) {
        // Finds the second tab, behind which the certainty stands. In "1\tDEN PIET\t10\t1\t1\tDEN
        // PIET" the tabs are at 1 and 10, so the number is read from index 11, and stoi stops at
        // the next tab with 10. A tab within a query cannot shift the columns, since the output
        // writes it as a backslash and a t.
        const size_t tab = line.find('\t', line.find('\t') + 1);
        if (std::stoi(line.substr(tab + 1)) >= least)
            kept += line + "\n";
    }
    return kept;
}

// One successful run: the options to pass, the way the queries reach the program, and the exact
// bytes expected on standard output.
struct FormatCase {
    const char* name;
    std::vector<std::string> args; // after "match", before the files
    // When true, no queries file is named and the text is piped in; when false, the file is named
    // and standard input is empty.
    bool queriesOnStandardInput;
    std::string expected;
};

TEST(KestrelMatchRun, Formats) {
    const FormatCase cases[] = {
        {"tsv by default, queries from a file", {}, false, Tsv},
        {"tsv named, queries from standard input", {"-f", "tsv", "-j", "3"}, true, Tsv},
        {"csv", {"--format=csv"}, false, Csv},
        {"jsonl", {"-fjsonl", "-j1"}, false, Jsonl},
        {"only certainty 9 or more", {"--min-certainty", "9"}, false, TsvAtLeast(9)},
        {"top 1",
         {"-n", "1"},
         false,
         [] {
             std::string kept = TsvHeader;
             std::istringstream lines(Tsv.substr(TsvHeader.size()));
             for (std::string line; std::getline(lines, line);) {
                 // Finds the third tab, behind which the rank stands: in "4\tana a\t10\t1\t5\tANA
                 // A" it is at 10 and the rank at 11. Comparing two characters, the digit and its
                 // tab, keeps a longer number that begins with 1 from passing. Rank 0 is kept as
                 // well, because a query without answers still has its one row under `-n 1`.
                 const size_t rank = line.find('\t', line.find('\t', line.find('\t') + 1) + 1);
                 if (line.compare(rank + 1, 2, "1\t") == 0 || line.compare(rank + 1, 2, "0\t") == 0)
                     kept += line + "\n";
             }
             return kept;
         }()},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so nothing written by one run can be seen by the next.
        Folder folder;
        WriteFile(folder / "list.txt", ListFile());
        WriteFile(folder / "queries.txt", Queries);
        std::vector<std::string> args = {"match"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("list.txt");
        if (!c.queriesOnStandardInput)
            args.push_back("queries.txt");
        const Outcome run =
            RunProgram(folder, Program, args, c.queriesOnStandardInput ? Queries : "");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.expected);
        EXPECT_EQ(run.err, "");
    }
}

TEST(KestrelMatchRun, OutputFileAndLineEnds) {
    // CR LF, CR and LF ends, a last line without one, Ctrl-Z ending the data;
    // an old output file is replaced and no temporary file stays.
    Folder folder;
    WriteFile(folder / "list.txt", ListFile());
    // The literal is split behind \x1a because D and E are hexadecimal digits and would otherwise
    // be read as part of the escape. The text after that byte is a valid query on purpose: had the
    // reader gone on, a fifth row would show it.
    WriteFile(folder / "queries.txt", "DEN PIET\r\nJONES PETER\rANA A\nana a\x1a"
                                      "DEN PIET\n");
    WriteFile(folder / "out.tsv", "old");
    const Outcome run =
        RunProgram(folder, Program, {"match", "-o", "out.tsv", "list.txt", "queries.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // The last row keeps the query's own lower case in its second column and shows the list's
    // spelling in the last one.
    EXPECT_EQ(ReadFile(folder / "out.tsv"), TsvHeader + "1\tDEN PIET\t10\t1\t1\tDEN PIET\n" +
                                                "2\tJONES PETER\t10\t1\t3\tJONES PETER\n" +
                                                "3\tANA A\t10\t1\t5\tANA A\n" +
                                                "4\tana a\t10\t1\t5\tANA A\n");
    // Comparing the whole set of names, not just the presence of out.tsv, is what reveals a
    // temporary file left behind.
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"list.txt", "queries.txt", "out.tsv"}));
}

TEST(KestrelMatchRun, QueriesCutAtANulByte) {
    // The library takes a query up to its NUL byte: the table is that of the
    // lines cut there, never the rest of a line under its prefix's answers,
    // and each such line is named once on standard error, with -q too and
    // whether or not its answers are written.
    using namespace std::string_literals;
    Folder folder;
    // The s suffix builds the string with its full length; from a plain literal it would end at
    // the first NUL byte and most of the test data would be lost.
    const std::string queries = "DEN PIET\0 JONAS\nJONES PETER\n\0\nANA\0\0A\n"s;
    WriteFile(folder / "list.txt", ListFile());
    WriteFile(folder / "queries.txt", queries);
    // The same four lines cut by hand. The third, which holds nothing but a NUL byte, becomes an
    // empty line and must stay, or the later line numbers would move.
    WriteFile(folder / "cut.txt", "DEN PIET\nJONES PETER\n\nANA\n");
    const struct {
        std::vector<std::string> options;
        std::string queriesName; // "-": standard input
    } cases[] = {
        {{"-q"}, "queries.txt"},
        {{"-f", "jsonl", "--min-certainty", "10", "-j", "2"}, "queries.txt"},
        {{"-f", "csv"}, "-"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"match"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("list.txt");
        args.push_back("cut.txt");
        const Outcome cut = RunProgram(folder, Program, args);
        ASSERT_EQ(cut.exitCode, 0) << cut.err;
        // Makes sure there is something to compare: with `--min-certainty 10` two outputs without
        // a single answer would agree as well.
        ASSERT_NE(cut.out.find("JONES PETER"), std::string::npos);
        // Only the name of the queries changes between the two runs. The piped text is handed over
        // in each case but matters just for "-".
        args.back() = c.queriesName;
        const Outcome run = RunProgram(folder, Program, args, queries);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, cut.out);
        const std::string named =
            "kestrel: " + (c.queriesName == "-" ? "standard input" : c.queriesName) + ": line ";
        EXPECT_EQ(run.err, named + "1: query cut at a NUL byte\n" + named +
                               "3: query cut at a NUL byte\n" + named +
                               "4: query cut at a NUL byte\n");
    }
}

TEST(KestrelMatchRun, TrimmedQueries) {
    // As it stands the query is not the list's name; trimmed and squeezed it
    // is.  The output shows it as read either way.
    Folder folder;
    WriteFile(folder / "list.txt", ListFile());
    const std::string query = "  den \t piet \n";
    const Outcome plain = RunProgram(folder, Program, {"match", "-n1", "list.txt"}, query);
    const Outcome trimmed =
        RunProgram(folder, Program, {"match", "-n1", "--trim", "list.txt"}, query);
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(trimmed.exitCode, 0);
    // The answers are those of the trimmed query, with certainty 10, while the second column keeps
    // the blanks as read and shows the tab as a backslash and a t.
    EXPECT_EQ(trimmed.out, TsvHeader + "1\t  den \\t piet \t10\t1\t1\tDEN PIET\n");
    EXPECT_NE(plain.out, trimmed.out);
    // rfind with start 0 can match only at the beginning, so this is a test for a prefix: both
    // runs show the query alike and differ in what follows it.
    EXPECT_EQ(plain.out.rfind(TsvHeader + "1\t  den \\t piet \t", 0), 0u);
}

// A few thousand queries made from the 16000-name list's entries: some as
// they stand, some changed (case, a letter dropped or doubled, words
// swapped, blanks), some empty.
std::string ManyQueries(int count) {
    std::istringstream names(ReadFile(TestData + "/golden/proof-16000.txt"));
    std::string text;
    std::string name;
    // Stops at `count` or at the end of the names, whichever comes first, so a shorter list gives
    // fewer queries.
    for (int i = 0; i < count && std::getline(names, name); ++i) {
        // getline takes away only the line feed; a carriage return left from a CR LF end would
        // become part of the query.
        if (!name.empty() && name.back() == '\r')
            name.pop_back();
        // The remainder picks the change, which spreads the seven kinds evenly over the list and
        // gives the same queries on each run.
        switch (i % 7) {
        case 0:
            break;
        case 1:
            // Changes only A to Z by arithmetic, so bytes above 127 stay as they are and the
            // result does not depend on the locale.
            for (char& ch : name)
                ch = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
            break;
        case 2:
            // Drops the middle letter: "JONAS" has 5, index 2 goes and "JOAS" remains. Names of
            // three letters or fewer are left alone, here and in the next case.
            if (name.size() > 3)
                name.erase(name.size() / 2, 1);
            break;
        case 3:
            // Doubles the letter a third of the way in: for "JONAS" that is index 1, giving
            // "JOONAS".
            if (name.size() > 3)
                name.insert(name.size() / 3, 1, name[name.size() / 3]);
            break;
        case 4: {
            // Moves the first word to the end, so "DEN PIET" becomes "PIET DEN". Of three words
            // the last two keep their order, and a name without a blank stays as it is.
            const size_t blank = name.find(' ');
            if (blank != std::string::npos)
                name = name.substr(blank + 1) + " " + name.substr(0, blank);
            break;
        }
        case 5:
            name = " " + name + "  ";
            break;
        case 6:
            // This case sees i = 6, 13, 20, 27 and so on. Every third of them, 6 and 27 for
            // example, gives an empty query and the others the first half of the name.
            name = i % 21 == 6 ? "" : name.substr(0, name.size() / 2);
            break;
        }
        text += name + "\n";
    }
    return text;
}

// The lines of each query in a tsv output, by query line.
std::vector<std::vector<std::vector<std::string>>> ParseTsv(const std::string& tsv) {
    // Indexed by query line less one, then by row, then by field. A query may have several rows,
    // one for each candidate.
    std::vector<std::vector<std::vector<std::string>>> byLine;
    std::istringstream lines(tsv);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        size_t start = 0;
        // Cuts at each tab; the text behind the last tab is added after the loop, even when it is
        // empty, so a row with five tabs gives six fields.
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        const size_t number = std::stoul(fields[0]);
        // Line numbers count from 1. A number that is skipped in the output leaves an empty entry,
        // which the callers notice when they compare the row counts.
        if (byLine.size() < number)
            byLine.resize(number);
        byLine[number - 1].push_back(fields);
    }
    return byLine;
}

TEST(KestrelMatchRun, ThreadsChangeNoByteAndAnswersAreKestrelMatch) {
    Folder folder;
    const std::string list = TestData + "/golden/proof-1000.txt";
    const std::string queries = ManyQueries(3000);
    WriteFile(folder / "queries.txt", queries);
    const Outcome one = RunProgram(folder, Program, {"match", "-j", "1", list, "queries.txt"});
    const Outcome eight = RunProgram(folder, Program, {"match", "-j", "8", list, "queries.txt"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    ASSERT_EQ(eight.exitCode, 0) << eight.err;
    // Compared with == inside EXPECT_TRUE so that a failure does not print two outputs of
    // thousands of lines.
    EXPECT_TRUE(one.out == eight.out);
    const Outcome json1 =
        RunProgram(folder, Program, {"match", "-j1", "-fjsonl", list, "queries.txt"});
    const Outcome json8 =
        RunProgram(folder, Program, {"match", "-j8", "-fjsonl", list, "queries.txt"});
    EXPECT_TRUE(json1.out == json8.out);

    // Every query's lines against KestrelMatch on the same list.
    KestrelList* reference = nullptr;
    // The runs above pass no -n, so the reference has to be loaded with the program's default of 5
    // candidates for the row counts to agree.
    ASSERT_EQ(KestrelListLoad(list.c_str(), 5, &reference), KestrelStatusOk);
    const auto answers = ParseTsv(eight.out);
    std::istringstream lines(queries);
    std::string query;
    size_t number = 0;
    int ranked = 0;
    while (std::getline(lines, query)) {
        // Guards the index on the next line. Afterwards `number` has already moved on, so the
        // trace shows the line counted from 1.
        ASSERT_LT(number, answers.size());
        const auto& rows = answers[number++];
        SCOPED_TRACE("line " + std::to_string(number) + ": " + query);
        KestrelResult expected{};
        // A query the library gives no result for is treated as one with no answers: the zeroed
        // result demands certainty 0 and rank 0 of the program's row.
        if (KestrelMatch(reference, query.c_str(), &expected) != KestrelStatusOk)
            expected = KestrelResult{};
        ranked += expected.count > 1;
        // A query without answers still takes one row, hence at least 1.
        ASSERT_EQ(rows.size(), static_cast<size_t>(std::max<int>(expected.count, 1)));
        for (size_t r = 0; r < rows.size(); ++r) {
            // Has to hold before the fields are indexed, so it ends the test instead of merely
            // noting a failure.
            ASSERT_EQ(rows[r].size(), 6u);
            // Can be compared directly only because these queries hold no tab or backslash, which
            // the tsv output would escape.
            EXPECT_EQ(rows[r][1], query);
            EXPECT_EQ(rows[r][2], std::to_string(expected.certainty));
            if (expected.count == 0) {
                EXPECT_EQ(rows[r][3], "0");
                continue;
            }
            EXPECT_EQ(rows[r][3], std::to_string(r + 1));
            // The library counts positions from 0 and the output from 1.
            EXPECT_EQ(rows[r][4], std::to_string(expected.position[r] + 1));
            EXPECT_EQ(rows[r][5], expected.text[r]);
        }
    }
    // The loop has checked that no query lacks its rows; this checks that the output holds none
    // beyond the last query.
    EXPECT_EQ(number, answers.size());
    EXPECT_GT(ranked, 1000); // most queries are not exact
    KestrelListFree(reference);
}

// A list of more than 16000 names, past 32767: the lines of KestrelMatch
// on the same list made with options, and an entry of its last part
// explained.
TEST(KestrelMatchRun, ListsOfAnySize) {
    Folder folder;
    std::string names;
    // Entry i stands at position i + 1 and its second word follows from i: 39999 leaves 38 when
    // divided by 89, so the last line is "Name39999 Given38", the first query in another case.
    for (int i = 0; i < 40000; ++i)
        names += "Name" + std::to_string(i) + " Given" + std::to_string(i % 89) + "\n";
    WriteFile(folder / "large.txt", names);
    const std::string queries = "NAME39999 GIVEN38\nname3999 given83\nnmae31234 given84\ngiven7\n";
    WriteFile(folder / "queries.txt", queries);
    const Outcome run =
        RunProgram(folder, Program, {"match", "-n", "3", "-j", "2", "large.txt", "queries.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    KestrelList* reference = nullptr;
    // The 3 has to agree with the run's `-n 3`, and 40000 is the number of names made above.
    const KestrelListOptions options{sizeof options, 3, 40000, 0};
    ASSERT_EQ(KestrelListLoadWith((folder / "large.txt").string().c_str(), &options, &reference),
              KestrelStatusOk);
    const auto answers = ParseTsv(run.out);
    std::istringstream lines(queries);
    std::string query;
    size_t number = 0;
    while (std::getline(lines, query)) {
        ASSERT_LT(number, answers.size());
        const auto& rows = answers[number++];
        SCOPED_TRACE(query);
        KestrelResult expected{};
        ASSERT_EQ(KestrelMatch(reference, query.c_str(), &expected), KestrelStatusOk);
        ASSERT_EQ(rows.size(), static_cast<size_t>(std::max<int>(expected.count, 1)));
        // Without answers the single row has no candidate to compare, so the loop is skipped.
        for (size_t r = 0; r < rows.size() && expected.count > 0; ++r) {
            EXPECT_EQ(rows[r][2], std::to_string(expected.certainty));
            EXPECT_EQ(rows[r][4], std::to_string(expected.position[r] + 1));
        }
    }
    EXPECT_EQ(answers[0][0][4], "40000"); // the exact match in the last part
    KestrelListFree(reference);

    const Outcome explained = RunProgram(
        folder, Program, {"explain", "large.txt", "nmae31234 given84", "Name31234 Given84"});
    ASSERT_EQ(explained.exitCode, 0) << explained.err;
    EXPECT_NE(explained.out.find("Position: 31235"), std::string::npos) << explained.out;
    EXPECT_NE(explained.out.find(" of 40000"), std::string::npos) << explained.out;
}

// A run that must fail. The message is searched for anywhere on standard error, so a case may give
// only a part of it, as "-n not a number" does.
struct BadCase {
    const char* name;
    std::vector<std::string> args; // after "match"
    int exitCode;
    std::string message; // must appear on standard error
};

TEST(KestrelMatchRun, BadInput) {
    // Added to the messages of the cases with exit code 2, so that the usage line must follow
    // directly after the reason.
    const std::string usage = "Usage: kestrel match [options] LIST [QUERIES]\n";
    const BadCase cases[] = {
        {"missing list",
         {"nolist.txt", "queries.txt"},
         1,
         "kestrel: nolist.txt: cannot read: No such file or directory\n"},
        {"list is a folder",
         {"folder", "queries.txt"},
         1,
         "kestrel: folder: cannot read: Is a directory\n"},
        {"list without names",
         {"blank.txt", "queries.txt"},
         1,
         "kestrel: blank.txt: the list holds no names\n"},
        {"missing queries",
         {"list.txt", "noqueries.txt"},
         1,
         "kestrel: noqueries.txt: cannot read: No such file or directory\n"},
        {"queries is a folder",
         {"list.txt", "folder"},
         1,
         "kestrel: folder: cannot read: Is a directory\n"},
        {"output in a missing folder",
         {"-o", "nowhere/out.tsv", "list.txt", "queries.txt"},
         1,
         "kestrel: nowhere/out.tsv: cannot write: No such file or directory\n"},
        {"output is a folder",
         {"-o", "folder", "list.txt", "queries.txt"},
         1,
         "kestrel: folder: cannot write: Is a directory\n"},
#ifndef _WIN32
        // Windows has no device that is always full.
        {"output device full",
         {"-o", "/dev/full", "list.txt", "queries.txt"},
         1,
         "kestrel: /dev/full: cannot write: No space left on device\n"},
#endif
        {"-n 0",
         {"-n", "0", "list.txt"},
         2,
         "kestrel: -n: the candidates per query are 1 to 20, not '0'\n" + usage},
        {"-n 21",
         {"--top=21", "list.txt"},
         2,
         "kestrel: -n: the candidates per query are 1 to 20, not '21'\n" + usage},
        {"-n not a number", {"-n", "5x", "list.txt"}, 2, "not '5x'\n" + usage},
        {"-j 0", {"-j0", "list.txt"}, 2, "kestrel: -j: threads are 1 to 256, not '0'\n" + usage},
        {"unknown format",
         {"-f", "xml", "list.txt"},
         2,
         "kestrel: -f: the formats are tsv, csv and jsonl, not 'xml'\n" + usage},
        {"certainty 11",
         {"--min-certainty", "11", "list.txt"},
         2,
         "kestrel: --min-certainty: a certainty is 0 to 10, not '11'\n" + usage},
        {"unknown long option",
         {"--bogus", "list.txt"},
         2,
         "kestrel: unknown option '--bogus'\n" + usage},
        {"unknown short option", {"-x", "list.txt"}, 2, "kestrel: unknown option '-x'\n" + usage},
        {"value missing", {"list.txt", "-o"}, 2, "kestrel: -o needs a value\n" + usage},
        {"no list", {}, 2, "kestrel: the reference list is missing\n" + usage},
        {"three files",
         {"list.txt", "queries.txt", "more.txt"},
         2,
         "kestrel: unexpected argument 'more.txt'\n" + usage},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        WriteFile(folder / "list.txt", ListFile());
        WriteFile(folder / "queries.txt", Queries);
        WriteFile(folder / "blank.txt", "  \r\n\r\n \n");
        // A real folder, so that the cases naming it fail because of what it is and not because it
        // is missing.
        fs::create_directory(folder / "folder");
        // Taken once the inputs are in place; the comparison after the run then finds any file
        // added or removed.
        const auto before = folder.Names();
        std::vector<std::string> args = {"match"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = RunProgram(folder, Program, args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(folder.Names(), before); // no output, no temporary file
    }
    // Outside `match`.
    Folder folder;
    // No command at all is a usage error, with the same exit code as an unknown one.
    EXPECT_EQ(RunProgram(folder, Program, {}).exitCode, 2);
    const Outcome other = RunProgram(folder, Program, {"frobnicate"});
    EXPECT_EQ(other.exitCode, 2);
    EXPECT_NE(other.err.find("unknown command 'frobnicate'"), std::string::npos);
    const Outcome help = RunProgram(folder, Program, {"match", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("written \\t and a backslash \\\\"), std::string::npos);
    EXPECT_NE(help.out.find("as Latin-1"), std::string::npos);
    // Built from the header's macros, so the test follows a version change and fails if the
    // program was built with other numbers.
    const std::string versionLine = "kestrel " + std::to_string(KESTREL_VERSION_MAJOR) + "." +
                                    std::to_string(KESTREL_VERSION_MINOR) + "." +
                                    std::to_string(KESTREL_VERSION_PATCH) + "\n";
    const Outcome version = RunProgram(folder, Program, {"-V"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind(versionLine + "instruction set: ", 0), 0u) << version.out;
    // The word appears when KESTREL_ISA holds an unknown name, as the second forced case below
    // shows; a plain run must not print it.
    EXPECT_EQ(version.out.find("ignored"), std::string::npos) << version.out;
    // KESTREL_ISA forces a set, and a name the library does not know is
    // reported as ignored.
    struct Forced {
        const char* value;
        std::string line;
    } forced[] = {
        {"portable", "instruction set: portable\n"},
        {"nonesuch", "(KESTREL_ISA=nonesuch ignored: unknown name)\n"},
    };
    for (const Forced& f : forced) {
        // Set in the test's own environment for the program to inherit, and cleared straight after
        // the run so that the value does not reach later ones.
        SetEnvironment("KESTREL_ISA", f.value);
        const Outcome run = RunProgram(folder, Program, {"--version"});
        SetEnvironment("KESTREL_ISA", nullptr);
        EXPECT_EQ(run.exitCode, 0) << f.value;
        EXPECT_EQ(run.out.rfind(versionLine, 0), 0u) << run.out;
        EXPECT_NE(run.out.find(f.line), std::string::npos) << run.out;
    }
}

} // namespace
