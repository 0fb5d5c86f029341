// Whole runs of the built `kestrel match`: fixture files, arguments and
// piped input; the output's bytes, the messages, the exit code and the files
// left in the folder compared.  One run interrupts the program, one watches
// its progress line on a pseudo-terminal.
//
// The answers in the fixture tables are those PERFORMMATCH gives on the
// same list, looked up once through the five exports.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <pty.h>
#include <string>
#include <thread>
#include <vector>

#include "kestrel.h"
#include "runutil.h"

namespace {

using namespace runutil;

const std::string Program = KESTREL_PATH;
const std::string TestData = KESTREL_TEST_DATA;

const std::string Name255 = [] {
    std::string s;
    while (s.size() < 255)
        s += "Van Der Berg Anna ";
    s.resize(254);
    return s + "z";
}();

// Positions 1 to 11.
const std::vector<std::string> ListNames = {"DEN PIET",
                                            "DUPONT  MARIE PETER",
                                            "JONES PETER",
                                            "MUELLER ELISA ANN JOHNNY",
                                            "ANA A",
                                            "ANNA\tBERG",
                                            "M\xC3\x9CLLER JOS\xC3\x89", // UTF-8
                                            "M\xDCLLER JOS\xC9",
                                            /* Latin-1 */ "O\"BRIEN, SEAN",
                                            "SMITH\\JONES",
                                            Name255};

std::string ListFile() {
    std::string text;
    for (const std::string& name : ListNames)
        text += name + "\r\n";
    return text;
}

const std::string Digits = "123456789012345678901234567890123456789012345";

// exact, ranked, no candidate, empty line, a tab, decided by the words
// (UTF-8 and Latin-1), a quote and a comma, a backslash, a 300-byte line.
const std::string Queries = "DEN PIET\nJONAS\n" + Digits + "\n\nanna\tberg\nM\xC3\x9CLLER JOSE\n" +
                            "M\xDCLLER JOSE\no\"brien, sean\nsmith\\jones\n" + Name255 +
                            std::string(45, 'Q') + "\n";

const std::string TsvHeader = "line\tquery\tcertainty\trank\tposition\tcandidate\n";

const std::string Tsv = TsvHeader + "1\tDEN PIET\t10\t1\t1\tDEN PIET\n" +
                        "2\tJONAS\t3\t1\t3\tJONES PETER\n"
                        "2\tJONAS\t3\t2\t10\tSMITH\\\\JONES\n"
                        "2\tJONAS\t3\t3\t4\tMUELLER ELISA ANN JOHNNY\n"
                        "2\tJONAS\t3\t4\t7\tM\xC3\x9CLLER JOS\xC3\x89\n"
                        "2\tJONAS\t3\t5\t8\tM\xDCLLER JOS\xC9\n" +
                        "3\t" + Digits + "\t0\t0\t\t\n" + "4\t\t0\t0\t\t\n" +
                        "5\tanna\\tberg\t6\t1\t6\tANNA\\tBERG\n"
                        "5\tanna\\tberg\t6\t2\t9\tO\"BRIEN, SEAN\n"
                        "5\tanna\\tberg\t6\t3\t11\t" +
                        Name255 + "\n" +
                        "5\tanna\\tberg\t6\t4\t5\tANA A\n"
                        "5\tanna\\tberg\t6\t5\t2\tDUPONT  MARIE PETER\n"
                        "6\tM\xC3\x9CLLER JOSE\t9\t1\t7\tM\xC3\x9CLLER JOS\xC3\x89\n"
                        "7\tM\xDCLLER JOSE\t9\t1\t8\tM\xDCLLER JOS\xC9\n"
                        "8\to\"brien, sean\t10\t1\t9\tO\"BRIEN, SEAN\n"
                        "9\tsmith\\\\jones\t10\t1\t10\tSMITH\\\\JONES\n" +
                        "10\t" + Name255 + "\t10\t1\t11\t" + Name255 + "\n";

const std::string Csv = "line,query,certainty,rank,position,candidate\r\n"
                        "1,DEN PIET,10,1,1,DEN PIET\r\n"
                        "2,JONAS,3,1,3,JONES PETER\r\n"
                        "2,JONAS,3,2,10,SMITH\\JONES\r\n"
                        "2,JONAS,3,3,4,MUELLER ELISA ANN JOHNNY\r\n"
                        "2,JONAS,3,4,7,M\xC3\x9CLLER JOS\xC3\x89\r\n"
                        "2,JONAS,3,5,8,M\xDCLLER JOS\xC9\r\n"
                        "3," +
                        Digits + ",0,0,,\r\n" + "4,,0,0,,\r\n" +
                        "5,anna\tberg,6,1,6,ANNA\tBERG\r\n"
                        "5,anna\tberg,6,2,9,\"O\"\"BRIEN, SEAN\"\r\n"
                        "5,anna\tberg,6,3,11," +
                        Name255 + "\r\n" +
                        "5,anna\tberg,6,4,5,ANA A\r\n"
                        "5,anna\tberg,6,5,2,DUPONT  MARIE PETER\r\n"
                        "6,M\xC3\x9CLLER JOSE,9,1,7,M\xC3\x9CLLER JOS\xC3\x89\r\n"
                        "7,M\xDCLLER JOSE,9,1,8,M\xDCLLER JOS\xC9\r\n"
                        "8,\"o\"\"brien, sean\",10,1,9,\"O\"\"BRIEN, SEAN\"\r\n"
                        "9,smith\\jones,10,1,10,SMITH\\JONES\r\n"
                        "10," +
                        Name255 + ",10,1,11," + Name255 + "\r\n";

// Latin-1 bytes come out as the characters they stand for, in UTF-8.
const std::string Jsonl =
    "{\"line\":1,\"query\":\"DEN PIET\",\"certainty\":10,\"candidates\":[{\"position\":1,"
    "\"name\":\"DEN PIET\"}]}\n"
    "{\"line\":2,\"query\":\"JONAS\",\"certainty\":3,\"candidates\":["
    "{\"position\":3,\"name\":\"JONES PETER\"},{\"position\":10,\"name\":\"SMITH\\\\JONES\"},"
    "{\"position\":4,\"name\":\"MUELLER ELISA ANN JOHNNY\"},"
    "{\"position\":7,\"name\":\"M\xC3\x9CLLER JOS\xC3\x89\"},"
    "{\"position\":8,\"name\":\"M\xC3\x9CLLER JOS\xC3\x89\"}]}\n"
    "{\"line\":3,\"query\":\"" +
    Digits +
    "\",\"certainty\":0,\"candidates\":[]}\n"
    "{\"line\":4,\"query\":\"\",\"certainty\":0,\"candidates\":[]}\n"
    "{\"line\":5,\"query\":\"anna\\tberg\",\"certainty\":6,\"candidates\":["
    "{\"position\":6,\"name\":\"ANNA\\tBERG\"},{\"position\":9,\"name\":\"O\\\"BRIEN, SEAN\"},"
    "{\"position\":11,\"name\":\"" +
    Name255 +
    "\"},{\"position\":5,\"name\":\"ANA A\"},"
    "{\"position\":2,\"name\":\"DUPONT  MARIE PETER\"}]}\n"
    "{\"line\":6,\"query\":\"M\xC3\x9CLLER JOSE\",\"certainty\":9,\"candidates\":["
    "{\"position\":7,\"name\":\"M\xC3\x9CLLER JOS\xC3\x89\"}]}\n"
    "{\"line\":7,\"query\":\"M\xC3\x9CLLER JOSE\",\"certainty\":9,\"candidates\":["
    "{\"position\":8,\"name\":\"M\xC3\x9CLLER JOS\xC3\x89\"}]}\n"
    "{\"line\":8,\"query\":\"o\\\"brien, sean\",\"certainty\":10,\"candidates\":["
    "{\"position\":9,\"name\":\"O\\\"BRIEN, SEAN\"}]}\n"
    "{\"line\":9,\"query\":\"smith\\\\jones\",\"certainty\":10,\"candidates\":["
    "{\"position\":10,\"name\":\"SMITH\\\\JONES\"}]}\n"
    "{\"line\":10,\"query\":\"" +
    Name255 + "\",\"certainty\":10,\"candidates\":[{\"position\":11,\"name\":\"" + Name255 +
    "\"}]}\n";

// Only the lines of the queries whose certainty is `least` or more.
std::string TsvAtLeast(int least) {
    std::string kept = TsvHeader;
    std::istringstream lines(Tsv.substr(TsvHeader.size()));
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t', line.find('\t') + 1);
        if (std::stoi(line.substr(tab + 1)) >= least)
            kept += line + "\n";
    }
    return kept;
}

struct FormatCase {
    const char* name;
    std::vector<std::string> args; // after "match", before the files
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
                 const size_t rank = line.find('\t', line.find('\t', line.find('\t') + 1) + 1);
                 if (line.compare(rank + 1, 2, "1\t") == 0 || line.compare(rank + 1, 2, "0\t") == 0)
                     kept += line + "\n";
             }
             return kept;
         }()},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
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
    WriteFile(folder / "queries.txt", "DEN PIET\r\nJONES PETER\rANA A\nana a\x1a"
                                      "DEN PIET\n");
    WriteFile(folder / "out.tsv", "old");
    const Outcome run =
        RunProgram(folder, Program, {"match", "-o", "out.tsv", "list.txt", "queries.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(folder / "out.tsv"), TsvHeader + "1\tDEN PIET\t10\t1\t1\tDEN PIET\n" +
                                                "2\tJONES PETER\t10\t1\t3\tJONES PETER\n" +
                                                "3\tANA A\t10\t1\t5\tANA A\n" +
                                                "4\tana a\t10\t1\t5\tANA A\n");
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"list.txt", "queries.txt", "out.tsv"}));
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
    EXPECT_EQ(trimmed.out, TsvHeader + "1\t  den \\t piet \t10\t1\t1\tDEN PIET\n");
    EXPECT_NE(plain.out, trimmed.out);
    EXPECT_EQ(plain.out.rfind(TsvHeader + "1\t  den \\t piet \t", 0), 0u);
}

// A few thousand queries made from the 16000-name list's entries: some as
// they stand, some changed (case, a letter dropped or doubled, words
// swapped, blanks), some empty.
std::string ManyQueries(int count) {
    std::istringstream names(ReadFile(TestData + "/golden/proof-16000.txt"));
    std::string text;
    std::string name;
    for (int i = 0; i < count && std::getline(names, name); ++i) {
        if (!name.empty() && name.back() == '\r')
            name.pop_back();
        switch (i % 7) {
        case 0:
            break;
        case 1:
            for (char& ch : name)
                ch = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
            break;
        case 2:
            if (name.size() > 3)
                name.erase(name.size() / 2, 1);
            break;
        case 3:
            if (name.size() > 3)
                name.insert(name.size() / 3, 1, name[name.size() / 3]);
            break;
        case 4: {
            const size_t blank = name.find(' ');
            if (blank != std::string::npos)
                name = name.substr(blank + 1) + " " + name.substr(0, blank);
            break;
        }
        case 5:
            name = " " + name + "  ";
            break;
        case 6:
            name = i % 21 == 6 ? "" : name.substr(0, name.size() / 2);
            break;
        }
        text += name + "\n";
    }
    return text;
}

// The lines of each query in a tsv output, by query line.
std::vector<std::vector<std::vector<std::string>>> ParseTsv(const std::string& tsv) {
    std::vector<std::vector<std::vector<std::string>>> byLine;
    std::istringstream lines(tsv);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        const size_t number = std::stoul(fields[0]);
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
    EXPECT_TRUE(one.out == eight.out);
    const Outcome json1 =
        RunProgram(folder, Program, {"match", "-j1", "-fjsonl", list, "queries.txt"});
    const Outcome json8 =
        RunProgram(folder, Program, {"match", "-j8", "-fjsonl", list, "queries.txt"});
    EXPECT_TRUE(json1.out == json8.out);

    // Every query's lines against KestrelMatch on the same list.
    KestrelList* reference = nullptr;
    ASSERT_EQ(KestrelListLoad(list.c_str(), 5, &reference), KestrelStatusOk);
    const auto answers = ParseTsv(eight.out);
    std::istringstream lines(queries);
    std::string query;
    size_t number = 0;
    int ranked = 0;
    while (std::getline(lines, query)) {
        ASSERT_LT(number, answers.size());
        const auto& rows = answers[number++];
        SCOPED_TRACE("line " + std::to_string(number) + ": " + query);
        KestrelResult expected{};
        if (KestrelMatch(reference, query.c_str(), &expected) != KestrelStatusOk)
            expected = KestrelResult{};
        ranked += expected.count > 1;
        ASSERT_EQ(rows.size(), static_cast<size_t>(std::max<int>(expected.count, 1)));
        for (size_t r = 0; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].size(), 6u);
            EXPECT_EQ(rows[r][1], query);
            EXPECT_EQ(rows[r][2], std::to_string(expected.certainty));
            if (expected.count == 0) {
                EXPECT_EQ(rows[r][3], "0");
                continue;
            }
            EXPECT_EQ(rows[r][3], std::to_string(r + 1));
            EXPECT_EQ(rows[r][4], std::to_string(expected.position[r] + 1));
            EXPECT_EQ(rows[r][5], expected.text[r]);
        }
    }
    EXPECT_EQ(number, answers.size());
    EXPECT_GT(ranked, 1000); // most queries are not exact
    KestrelListFree(reference);
}

struct BadCase {
    const char* name;
    std::vector<std::string> args; // after "match"
    int exitCode;
    std::string message; // must appear on standard error
};

TEST(KestrelMatchRun, BadInput) {
    const std::string usage = "Usage: kestrel match [options] LIST [QUERIES]\n";
    const BadCase cases[] = {
        {"missing list",
         {"nolist.txt", "queries.txt"},
         1,
         "kestrel: nolist.txt: cannot read: No such file or directory\n"},
        {"list is a folder", {"folder", "queries.txt"}, 1, "kestrel: folder: cannot read"},
        {"list without names",
         {"blank.txt", "queries.txt"},
         1,
         "kestrel: blank.txt: the list holds no names\n"},
        {"16001 names",
         {"big.txt", "queries.txt"},
         1,
         "kestrel: big.txt: the list holds more than 16000 names\n"},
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
        {"output device full",
         {"-o", "/dev/full", "list.txt", "queries.txt"},
         1,
         "kestrel: /dev/full: cannot write: No space left on device\n"},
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
    std::string big;
    for (int i = 0; i < 16001; ++i)
        big += "NAME " + std::to_string(i) + "\n";
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        WriteFile(folder / "list.txt", ListFile());
        WriteFile(folder / "queries.txt", Queries);
        WriteFile(folder / "blank.txt", "  \r\n\r\n \n");
        WriteFile(folder / "big.txt", big);
        fs::create_directory(folder / "folder");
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
    EXPECT_EQ(RunProgram(folder, Program, {}).exitCode, 2);
    const Outcome other = RunProgram(folder, Program, {"frobnicate"});
    EXPECT_EQ(other.exitCode, 2);
    EXPECT_NE(other.err.find("unknown command 'frobnicate'"), std::string::npos);
    const Outcome help = RunProgram(folder, Program, {"match", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("written \\t and a backslash \\\\"), std::string::npos);
    EXPECT_NE(help.out.find("as Latin-1"), std::string::npos);
    const std::string versionLine = "kestrel " + std::to_string(KESTREL_VERSION_MAJOR) + "." +
                                    std::to_string(KESTREL_VERSION_MINOR) + "." +
                                    std::to_string(KESTREL_VERSION_PATCH) + "\n";
    const Outcome version = RunProgram(folder, Program, {"-V"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind(versionLine + "instruction set: ", 0), 0u) << version.out;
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
        setenv("KESTREL_ISA", f.value, 1);
        const Outcome run = RunProgram(folder, Program, {"--version"});
        unsetenv("KESTREL_ISA");
        EXPECT_EQ(run.exitCode, 0) << f.value;
        EXPECT_EQ(run.out.rfind(versionLine, 0), 0u) << run.out;
        EXPECT_NE(run.out.find(f.line), std::string::npos) << run.out;
    }
}

// A run of `-o out.tsv list.txt` whose queries come through a pipe that
// stays open, so that it is still going when a signal comes; started with
// `ignored` ignored.  Answers once the temporary file is there.
struct PendingRun {
    pid_t child = -1;
    int input = -1;
    bool temporary = false;
};

PendingRun StartPendingRun(const Folder& folder, const std::vector<int>& ignored) {
    PendingRun run;
    const size_t names = folder.Names().size();
    int input[2];
    if (pipe(input) != 0)
        return run;
    run.child = fork();
    if (run.child == 0) {
        dup2(input[0], STDIN_FILENO);
        close(input[1]);
        for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
            signal(signalNumber, SIG_DFL);
        Exec(folder.root, Program, {"match", "-q", "-o", "out.tsv", "list.txt"}, ignored);
    }
    close(input[0]);
    run.input = input[1];
    (void)!write(run.input, "DEN PIET\nJONAS\n", 15);
    for (int i = 0; i < 2000 && !run.temporary; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        run.temporary = folder.Names().size() == names + 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the answers are written
    return run;
}

TEST(KestrelMatchRun, EndingSignalsLeaveNoFileBehind) {
    // Each ends the run as it ends any program, so the caller sees which;
    // the temporary file goes and an earlier output file stays as it was.
    for (const int signalNumber :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE}) {
        SCOPED_TRACE(strsignal(signalNumber));
        Folder folder;
        WriteFile(folder / "list.txt", ListFile());
        WriteFile(folder / "out.tsv", "old");
        PendingRun run = StartPendingRun(folder, {});
        ASSERT_GT(run.child, 0);
        EXPECT_TRUE(run.temporary);
        kill(run.child, signalNumber);
        int status = 0;
        ASSERT_EQ(waitpid(run.child, &status, 0), run.child);
        close(run.input);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_EQ(folder.Names(), (std::set<std::string>{"list.txt", "out.tsv"}));
        EXPECT_EQ(ReadFile(folder / "out.tsv"), "old");
    }
}

TEST(KestrelMatchRun, SignalsIgnoredAtStartStayIgnored) {
    // Under nohup, or in a script's background job: the run goes on and
    // its table is made.
    for (const int signalNumber : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        Folder folder;
        WriteFile(folder / "list.txt", ListFile());
        PendingRun run = StartPendingRun(folder, {signalNumber});
        ASSERT_GT(run.child, 0);
        EXPECT_TRUE(run.temporary);
        kill(run.child, signalNumber);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        close(run.input);
        int status = 0;
        ASSERT_EQ(waitpid(run.child, &status, 0), run.child);
        EXPECT_EQ(ExitCodeOf(status), 0) << status;
        EXPECT_EQ(ReadFile(folder / "out.tsv"), Tsv.substr(0, Tsv.find("\n3\t") + 1));
    }
}

TEST(KestrelMatchRun, OutputOverAnInputIsRefused) {
    // Whatever name reaches the list or the queries, nothing is read and
    // nothing changes.
    struct Case {
        const char* name;
        std::vector<std::string> args; // after "match"
        std::string message;           // the first line on standard error
        bool outputAppendsToQueries = false;
    } cases[] = {
        {"the queries",
         {"-o", "queries.txt", "list.txt", "queries.txt"},
         "queries.txt: the output would replace the queries queries.txt"},
        {"the list",
         {"list.txt", "queries.txt", "--output=list.txt"},
         "list.txt: the output would replace the list list.txt"},
        {"another path",
         {"-o", "folder/../queries.txt", "list.txt", "queries.txt"},
         "folder/../queries.txt: the output would replace the queries queries.txt"},
        {"a symbolic link",
         {"-o", "link.tsv", "list.txt", "queries.txt"},
         "link.tsv: the output would replace the queries queries.txt"},
        {"a hard link",
         {"-o", "hard.tsv", "list.txt", "queries.txt"},
         "hard.tsv: the output would replace the list list.txt"},
        {"standard input",
         {"-o", "/dev/stdin", "list.txt"},
         "/dev/stdin: the output would replace the queries standard input"},
        {"standard output appends to the queries",
         {"list.txt", "queries.txt"},
         "standard output: the output would replace the queries queries.txt",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        WriteFile(folder / "list.txt", ListFile());
        WriteFile(folder / "queries.txt", Queries);
        fs::create_directory(folder / "folder");
        fs::create_symlink("queries.txt", folder / "link.tsv");
        fs::create_hard_link(folder / "list.txt", folder / "hard.tsv");
        const auto before = folder.Names();
        std::vector<std::string> args = {"match"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::function<void()> inChild;
        if (c.outputAppendsToQueries) {
            const std::string queries = (folder / "queries.txt").string();
            inChild = [queries] {
                dup2(open(queries.c_str(), O_WRONLY | O_APPEND), STDOUT_FILENO);
            };
        }
        const Outcome run = RunProgram(folder, Program, args, Queries, inChild);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "kestrel: " + c.message);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(folder.Names(), before);
        EXPECT_EQ(ReadFile(folder / "list.txt"), ListFile());
        EXPECT_EQ(ReadFile(folder / "queries.txt"), Queries);
    }
}

TEST(KestrelMatchRun, OutputNamesAsTheShellTakesThem) {
    // Where the table ends up for each kind of name, and what is left
    // beside it: every file of the folder afterwards, links as "-> target".
    const std::string name250 = std::string(246, 'n') + ".tsv";
    struct Case {
        const char* name;
        std::string output;
        std::function<void(const Folder&)> setUp;
        bool logOnStandardOutput; // standard output appends to log.txt
        std::map<std::string, std::string> after;
        std::string out;
    } cases[] = {
        {"-: standard output", "-", nullptr, false, {}, Tsv},
        {"a new name of 250 bytes", name250, nullptr, false, {{name250, Tsv}}, ""},
        {"a link to a file",
         "out.tsv",
         [](const Folder& f) {
             WriteFile(f / "old.tsv", "old");
             fs::create_symlink("old.tsv", f / "out.tsv");
         },
         false,
         {{"old.tsv", Tsv}, {"out.tsv", "-> old.tsv"}},
         ""},
        {"a dangling link: its target is made",
         "out.tsv",
         [](const Folder& f) {
             fs::create_directory(f / "made");
             fs::create_symlink("made/target.tsv", f / "out.tsv");
         },
         false,
         {{"made", "(folder)"}, {"made/target.tsv", Tsv}, {"out.tsv", "-> made/target.tsv"}},
         ""},
        {"/dev/stdout appends to the log it stands for",
         "/dev/stdout",
         nullptr,
         true,
         {{"log.txt", "old\n" + Tsv}},
         ""},
        {"/dev/fd/1 as well", "/dev/fd/1", nullptr, true, {{"log.txt", "old\n" + Tsv}}, ""},
        {"a device is written through", "/dev/null", nullptr, false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        WriteFile(folder / "list.txt", ListFile());
        WriteFile(folder / "queries.txt", Queries);
        if (c.setUp)
            c.setUp(folder);
        std::function<void()> inChild;
        if (c.logOnStandardOutput) {
            WriteFile(folder / "log.txt", "old\n");
            const std::string log = (folder / "log.txt").string();
            inChild = [log] { dup2(open(log.c_str(), O_WRONLY | O_APPEND), STDOUT_FILENO); };
        }
        const Outcome run = RunProgram(
            folder, Program, {"match", "-o", c.output, "list.txt", "queries.txt"}, "", inChild);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, c.out);
        std::map<std::string, std::string> after;
        for (const auto& entry : fs::recursive_directory_iterator(folder.root)) {
            const std::string name = entry.path().lexically_relative(folder.root).string();
            if (name == "list.txt" || name == "queries.txt")
                continue;
            after[name] = entry.is_symlink()     ? "-> " + fs::read_symlink(entry.path()).string()
                          : entry.is_directory() ? "(folder)"
                                                 : ReadFile(entry.path());
        }
        EXPECT_EQ(after, c.after);
    }
}

TEST(KestrelMatchRun, OutputFileTheUserMayNotWriteIsRefused) {
    // In a folder anyone may write to, a file of another user's that this
    // one may only read: the shell's `>` is refused it, and so is `-o`.
    Folder folder;
    WriteFile(folder / "list.txt", ListFile());
    WriteFile(folder / "queries.txt", Queries);
    WriteFile(folder / "theirs.tsv", "theirs");
    ASSERT_EQ(chmod(folder.root.c_str(), 0777), 0);
    ASSERT_EQ(chmod((folder / "theirs.tsv").c_str(), 0644), 0);
    const auto before = folder.Names();
    const std::string theirs = (folder / "theirs.tsv").string();
    const auto asNobody = [theirs] {
        constexpr uid_t Nobody = 65534;
        if (geteuid() == 0 && (setgid(Nobody) != 0 || setuid(Nobody) != 0))
            _exit(3);
        if (access(theirs.c_str(), W_OK) == 0)
            _exit(4);
        // Under valgrind (the memcheck build) the program's instance could
        // not replace the debugger's files this process's made as root.
        const char* options = std::getenv("VALGRIND_OPTS");
        const std::string more =
            (options != nullptr ? std::string(options) + " " : "") + "--vgdb=no";
        setenv("VALGRIND_OPTS", more.c_str(), 1);
    };
    const Outcome run = RunProgram(
        folder, Program, {"match", "-o", "theirs.tsv", "list.txt", "queries.txt"}, "", asNobody);
    if (run.exitCode == 3 || run.exitCode == 4)
        GTEST_SKIP() << "no user here is refused the file";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "kestrel: theirs.tsv: cannot write: Permission denied\n");
    EXPECT_EQ(folder.Names(), before);
    EXPECT_EQ(ReadFile(folder / "theirs.tsv"), "theirs");
}

TEST(KestrelMatchRun, AnswersToAStreamComeAsItsQueriesDo) {
    // A host that writes one query and waits for its answer before the next
    // must get it while standard input stays open.
    Folder folder;
    WriteFile(folder / "list.txt", ListFile());
    int input[2], output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        close(input[1]);
        close(output[0]);
        Exec(folder.root, Program, {"match", "-n", "1", "list.txt"});
    }
    close(input[0]);
    close(output[1]);
    std::string seen;
    ASSERT_EQ(write(input[1], "DEN PIET\n", 9), 9);
    EXPECT_TRUE(ReadUntil(output[0], seen, "1\tDEN PIET\t10\t1\t1\tDEN PIET\n")) << seen;
    ASSERT_EQ(write(input[1], "ANA A\n", 6), 6);
    EXPECT_TRUE(ReadUntil(output[0], seen, "2\tANA A\t10\t1\t5\tANA A\n")) << seen;
    close(input[1]);
    EXPECT_TRUE(ReadUntil(output[0], seen, ""));
    close(output[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(ExitCodeOf(status), 0);
    EXPECT_EQ(seen, TsvHeader + "1\tDEN PIET\t10\t1\t1\tDEN PIET\n2\tANA A\t10\t1\t5\tANA A\n");
}

TEST(KestrelMatchRun, ProgressLineOnATerminalOnly) {
    const std::string done = "kestrel: 10 queries in ";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool terminal, shown;
    } cases[] = {
        {"terminal", {}, true, true},
        {"terminal, quiet", {"-q"}, true, false},
        {"terminal, --no-progress", {"--no-progress"}, true, false},
        {"pipe", {}, false, false},
        {"pipe, --progress", {"--progress"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        WriteFile(folder / "list.txt", ListFile());
        WriteFile(folder / "queries.txt", Queries);
        std::vector<std::string> args = {"match", "-o", "out.tsv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"list.txt", "queries.txt"});
        std::string err;
        int exitCode = -1;
        if (c.terminal) {
            int terminal = -1;
            const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
            ASSERT_GE(child, 0);
            if (child == 0)
                Exec(folder.root, Program, args);
            EXPECT_TRUE(ReadUntil(terminal, err, ""));
            int status = 0;
            EXPECT_EQ(waitpid(child, &status, 0), child);
            exitCode = ExitCodeOf(status);
            close(terminal);
        } else {
            const Outcome run = RunProgram(folder, Program, args);
            err = run.err;
            exitCode = run.exitCode;
        }
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(err.find(done) != std::string::npos, c.shown) << err;
        if (!c.shown) {
            EXPECT_EQ(err, "");
        }
        EXPECT_EQ(ReadFile(folder / "out.tsv"), Tsv);
    }
}

} // namespace
