// Whole runs of the built `kestrel index`: a names file saved and checked,
// and kestrel match and explain giving the same bytes from the saved file
// as from the names file; what it refuses, with its messages and exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrelmatch.h"
#include "runutil.h"

namespace {

using namespace runutil;
using namespace kestrelmatch;

// Runs the program as a separate process in a temporary folder and compares its exit code, output
// and messages. The first test saves one list and puts the same questions to the text file and the
// saved file, so the text file's answers serve as the expected ones. The second makes broken
// inputs out of a good saved list and walks through a table of refusals. In both, the `index` run
// that writes list.kl has to succeed first, because the later steps read that file.
TEST(KestrelIndexRun, SavedListAnswersAsItsNamesFile) {
    Folder folder;
    WriteFile(folder / "list.txt", ListFile());
    WriteFile(folder / "queries.txt", Queries);
    const Outcome saved = RunProgram(folder, Program, {"index", "list.txt", "-o", "list.kl"}, "");
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_EQ(saved.out + saved.err, "");
    // The index run gave no -n, and the check further down shows that it stored 5 candidates; `-n
    // 2` therefore asks a saved list for fewer than it was made with.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"match"},
                                                 {"match", "-n", "2", "-f", "jsonl"},
                                                 {"match", "-f", "jsonl", "--explain"}}) {
        // Both copies start from the same options and differ only in the list file added behind
        // them, so a difference in output can only come from the list's form.
        std::vector<std::string> fromNames = args, fromSaved = args;
        fromNames.insert(fromNames.end(), {"list.txt", "queries.txt"});
        fromSaved.insert(fromSaved.end(), {"list.kl", "queries.txt"});
        const Outcome a = RunProgram(folder, Program, fromNames, "");
        const Outcome b = RunProgram(folder, Program, fromSaved, "");
        EXPECT_EQ(b.exitCode, 0) << b.err;
        EXPECT_EQ(b.out, a.out) << args.back();
        EXPECT_EQ(b.err, a.err);
    }
    const Outcome a = RunProgram(folder, Program, {"explain", "list.txt", "jonas"}, "");
    const Outcome b = RunProgram(folder, Program, {"explain", "list.kl", "jonas"}, "");
    EXPECT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(b.out, a.out);

    const Outcome check = RunProgram(folder, Program, {"index", "--check", "list.kl"}, "");
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.out.find("list.kl: a saved list, checked whole\nnames: 11\ncandidates (-n): "
                             "5\n"),
              std::string::npos)
        << check.out;
    // Only the label is looked for, here and for the digest, so a new version number does not
    // break the test.
    EXPECT_NE(check.out.find("written by: kestrel "), std::string::npos);
    EXPECT_NE(check.out.find("names SHA-256: "), std::string::npos);
}

TEST(KestrelIndexRun, Refusals) {
    Folder folder;
    WriteFile(folder / "list.txt", ListFile());
    WriteFile(folder / "empty.txt", "\r\n  \r\n");
    ASSERT_EQ(
        RunProgram(folder, Program, {"index", "-n3", "list.txt", "-o", "list.kl"}, "").exitCode, 0);
    std::string damaged = ReadFile(folder / "list.kl");
    // Flipping the lowest bit of the middle byte leaves the length as it was, so this damage shows
    // in the content alone; short.kl covers the file that ends too early.
    damaged[damaged.size() / 2] ^= 1;
    WriteFile(folder / "damaged.kl", damaged);
    WriteFile(folder / "short.kl", damaged.substr(0, 100));
    const struct {
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        {{"index", "--check", "list.txt"},
         1,
         "kestrel: list.txt: The file is no saved list, or it is truncated or damaged.\n"},
        {{"index", "--check", "damaged.kl"},
         1,
         "kestrel: damaged.kl: The file is no saved list, or it is truncated or damaged.\n"},
        {{"match", "short.kl", "list.txt"},
         1,
         "kestrel: short.kl: The file is no saved list, or it is truncated or damaged.\n"},
        {{"index", "empty.txt", "-o", "x.kl"}, 1, "kestrel: empty.txt: the list holds no names\n"},
        {{"index", "missing.txt", "-o", "x.kl"}, 1, ""},
        {{"index", "list.txt"}, 2, "kestrel: the list file to write is missing (-o FILE)\n"},
        {{"index", "-n", "21", "list.txt", "-o", "x.kl"},
         2,
         "kestrel: -n takes a number from 1 to 20\n"},
        {{"index", "--check"}, 2, "kestrel: the list file is missing\n"},
        {{"index", "--bogus", "list.txt"}, 2, "kestrel: unknown option '--bogus'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        const Outcome run = RunProgram(folder, Program, c.args, "");
        EXPECT_EQ(run.exitCode, c.code) << run.err;
        // Usage errors are compared only over the length of the expected message, which lets
        // further text follow it. Failures with code 1 must match whole, except where the table
        // leaves the message empty: there some message must appear, whatever its words.
        if (c.code == 2)
            EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
        else if (!c.err.empty())
            EXPECT_EQ(run.err, c.err);
        else
            EXPECT_NE(run.err, "");
        EXPECT_EQ(run.out, "");
    }
    // The cases share one folder and three of them name x.kl as output, so one look after the loop
    // covers them all.
    EXPECT_FALSE(fs::exists(folder / "x.kl"));
}

} // namespace
