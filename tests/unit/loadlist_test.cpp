// INITLOAD over small files written at test time: the file format, the
// reported failures and their messages, the limits, and every failure path
// leaving nothing behind.
#include <gtest/gtest.h>

#include <cerrno>

#include "errors.h"
#include "listutil.h"
#include "processutil.h"

namespace {

struct Load {
    // Starts as neither 0 nor 1, the two results the tests expect of INITLOAD.
    int32_t ok = -1;
    int16_t status = -1;
    std::vector<std::string> shown; // messages of the dialogs it showed
    std::string drawn;              // what it wrote to standard error
};

// The list of shown messages is shared between calls, so it is emptied before the load and copied
// after it. What the load writes to standard error is captured around that one call.
Load LoadFile(TestList& list, const char* fileName, int16_t maxChoices = 5) {
    Load load;
    ShownMessages().clear();
    load.drawn = CaptureStderr(
        [&] { load.ok = INITLOAD(&list.handle, maxChoices, fileName, &load.status); });
    load.shown = ShownMessages();
    return load;
}

std::string Names(int count, const std::string& lineEnd = "\r\n") {
    std::string text;
    // Numbers run from 0, so the last of 16000 names is "Name 15999".
    for (int i = 0; i < count; ++i)
        text += "Name " + std::to_string(i) + lineEnd;
    return text;
}

// The bytes `first` to 255, each once.
std::string EveryByte(int first) {
    std::string bytes;
    // The counter is an int because a char could not reach 256 to end the loop.
    for (int c = first; c < 256; ++c)
        bytes += static_cast<char>(c);
    return bytes;
}

// The binary case traced: bytes 27 to 255 make 229 characters, and the zero byte after them ends
// the item's text. Line feed, 10, ends the line; 11 and 12 are the next item, ended by carriage
// return, 13. Bytes 14 to 25 are the last 12 characters before code 26 stops the reading.
TEST(LoadList, FileFormat) {
    // A line keeps at most 255 characters, and outer spaces are removed after the cut: 250 x's, 10
    // spaces and "yyy" are cut to 250 x's and 5 spaces, which leaves the 250 x's.
    const std::string x255(255, 'x');
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> items;
    } cases[] = {
        {"blank lines and outer spaces", "AB\r\n\r\n  CD  \r\n   \r\n", {"AB", "CD"}},
        {"CR", "AB\rCD\r", {"AB", "CD"}},
        {"LF", "AB\nCD\n", {"AB", "CD"}},
        {"mixed line ends, last line without one", "A\rB\r\nC\nD", {"A", "B", "C", "D"}},
        {"LF then CR ends two lines", "A\n\rB", {"A", "B"}},
        {"code 26 after the third line",
         "A\r\nB\r\nC\r\n\x1a"
         "D\r\n",
         {"A", "B", "C"}},
        {"code 26 inside a line",
         "A\r\nB\x1a"
         "C\r\nD",
         {"A", "B"}},
        {"300-character line",
         std::string(250, 'x') + std::string(10, ' ') + "yyy\r\nNext",
         {std::string(250, 'x'), "Next"}},
        {"code 26 in the skipped rest of a long line",
         std::string(300, 'x') + "\x1a\r\nLost",
         {x255}},
        {"tab-only line", "\t\r\nA", {"\t", "A"}},
        {"repeated names, bytes above 127",
         "M\xfcller\r\nM\xfcller\r\n",
         {"M\xfcller", "M\xfcller"}},
        {"zero bytes", std::string("A\0B\r\n\0 \r\n", 9), {"A"}},
        {"binary: every byte value",
         EveryByte(27) + EveryByte(0),
         {EveryByte(27).substr(0, 229), "\x0b\x0c", EveryByte(14).substr(0, 12)}},
    };
    const Folder dir;
    LeakCheck check;
    for (const Case& c : cases) {
        const std::string file = dir.Write("names.txt", c.bytes);
        // Counted after the file is written and before the load, so a difference afterwards is a
        // file the load left open.
        const int descriptors = OpenDescriptors();
        {
            TestList list;
            const Load load = LoadFile(list, file.c_str());
            EXPECT_EQ(load.ok, 1) << c.what;
            EXPECT_EQ(load.status, KestrelStatusOk) << c.what;
            EXPECT_TRUE(load.shown.empty()) << c.what;
            EXPECT_EQ(load.drawn, "") << c.what;
            const TestList::Inside in = list.Look();
            EXPECT_EQ(in.items, c.items) << c.what;
            EXPECT_EQ(in.keys.size(), c.items.size()) << c.what; // keys built at once
            EXPECT_FALSE(in.acceptsItems) << c.what;
            EXPECT_TRUE(list.Unlocked()) << c.what;
            // A tab is not trimmed as a space is, so the line stays an item, but its key comes out
            // as "<null>".
            if (c.items[0] == "\t") {
                EXPECT_EQ(in.keys[0], "<null>");
            }
        }
        EXPECT_EQ(OpenDescriptors(), descriptors) << c.what;
    }
    // Asked after the inner block has ended the life of each case's list.
    EXPECT_TRUE(check.Clean());
}

TEST(LoadList, LoadedListIsClosedAndMatches) {
    const Folder dir;
    const std::string file = dir.Write("names.txt", "Smith John\nJones Mary\nSmith Jane\n");
    TestList list;
    // The limit of 2 differs from LoadFile's default of 5, so the check below shows that the
    // argument reached the list.
    ASSERT_EQ(LoadFile(list, file.c_str(), 2).ok, 1);
    EXPECT_EQ(list.Look().maxChoices, 2);
    EXPECT_EQ(list.AddStatus("Late Entry"), KestrelStatusListClosed);
    // The case differs from the loaded name, yet the match has certainty 10 and returns the name
    // as it was written in the file.
    Answer a = list.Match("jones mary");
    EXPECT_EQ(a.ok, 1);
    EXPECT_EQ(a.certainty, 10);
    EXPECT_EQ(a.results, std::vector<std::string>{"Jones Mary"});
    EXPECT_TRUE(list.Unlocked());

    // A second load into the same variable makes a new list; the first is
    // the caller's to release.
    TestList first;
    // INITLOAD overwrites the variable without releasing what it held, so the old handle is moved
    // to a second TestList first. Destroying that one must leave the new list working.
    first.handle = list.handle;
    ASSERT_EQ(LoadFile(list, file.c_str()).ok, 1);
    EXPECT_NE(list.handle, first.handle);
    EXPECT_EQ(first.Destroy(), KestrelStatusOk);
    EXPECT_EQ(list.Match("smith jane").ok, 1);
}

TEST(LoadList, KestrelMaxItems) {
    const Folder dir;
    LeakCheck check;
    {
        TestList list;
        // The blank lines before and after the names must not count towards the limit, or this
        // full list would be refused.
        const std::string full =
            dir.Write("full.txt", "\r\n" + Names(KestrelMaxItems) + "  \r\n\r\n");
        ASSERT_EQ(LoadFile(list, full.c_str()).ok, 1);
        EXPECT_EQ(list.Look().itemCount, KestrelMaxItems);
        EXPECT_EQ(list.Look().keys.size(), static_cast<size_t>(KestrelMaxItems));
        // Finds the highest-numbered of 16000 names, so the end of a full list is searched too.
        EXPECT_EQ(list.Match("name 15999").certainty, 10);
    }
    {
        TestList list;
        // One name too many. This failure is told by the status alone, with no dialog, and the
        // handle stays 0.
        const std::string over = dir.Write("over.txt", Names(KestrelMaxItems + 1, "\n"));
        const int descriptors = OpenDescriptors();
        const Load load = LoadFile(list, over.c_str());
        EXPECT_EQ(load.ok, 0);
        EXPECT_EQ(load.status, KestrelStatusTooManyItems);
        EXPECT_TRUE(load.shown.empty());
        EXPECT_EQ(list.handle, 0);
        EXPECT_EQ(OpenDescriptors(), descriptors);
    }
    EXPECT_TRUE(check.Clean());
}

TEST(LoadList, ReportedFailures) {
    const Folder dir;
    const std::string root = dir.root.string();
    const std::string caretDir = root + "/a^b";
    // The slash and the n's fill the path up to 230 characters whatever the folder's own length,
    // provided that is not above 229; the subtraction is unsigned.
    const std::string longName = root + "/" + std::string(229 - root.size(), 'n');
    ASSERT_EQ(longName.size(), 230u);
    // This text has 32 characters. With 23 for "The file designated as " and 2 for "2)", 198 of
    // the 255 remain for the name, which is where the long name is cut.
    const std::string after = " could not be found (i/o error #";
    struct Case {
        const char* what;
        std::string file;
        int16_t status;
        std::string message;
    } cases[] = {
        {"empty file", dir.Write("empty.txt", ""), KestrelStatusNoData,
         "No data to process in " + root + "/empty.txt"},
        {"blank lines only", dir.Write("blank.txt", "  \r\n\r\n\n   "), KestrelStatusNoData,
         "No data to process in " + root + "/blank.txt"},
        {"code 26 first",
         dir.Write("eof.txt", "\x1a"
                              "A\r\n"),
         KestrelStatusNoData, "No data to process in " + root + "/eof.txt"},
        {"missing file", root + "/missing.txt", KestrelStatusReadError,
         "The file designated as " + root + "/missing.txt" + after + "2)"},
        // The error number goes into the name's own "^".
        {"file name holding ^", caretDir, KestrelStatusReadError,
         "The file designated as " + root + "/a2b" + after + "^)"},
        // Cut so that the rest of the message still fits in 255 characters.
        {"230-character name", longName, KestrelStatusReadError,
         "The file designated as " + longName.substr(0, 198) + after + "2)"},
    };
    LeakCheck check;
    for (const Case& c : cases) {
        const int descriptors = OpenDescriptors();
        TestList list;
        const Load load = LoadFile(list, c.file.c_str());
        EXPECT_EQ(load.ok, 0) << c.what;
        EXPECT_EQ(load.status, c.status) << c.what;
        // Comparing the whole vector also demands that exactly one dialog was shown.
        EXPECT_EQ(load.shown, std::vector<std::string>{c.message}) << c.what;
        EXPECT_NE(load.drawn.find("Terminating Error"), std::string::npos) << c.what;
        EXPECT_EQ(list.handle, 0) << c.what;
        EXPECT_EQ(OpenDescriptors(), descriptors) << c.what;
        // The list is still alive here, so a clean result means the failed load itself released
        // what it took, with no help from TestList.
        EXPECT_TRUE(check.Clean()) << c.what;
    }
    // Case 5 is the 230-character name; its expected message must fill the limit exactly, or the
    // case would not test the cut.
    EXPECT_EQ(cases[5].message.size(), 255u);
}

// The "^" in a name matters only to the message text; opening and reading the file are not
// affected.
TEST(LoadList, ExistingFileWithCaretInItsName) {
    const Folder dir;
    const std::string file = dir.Write("a^b.txt", "Smith\n");
    TestList list;
    EXPECT_EQ(LoadFile(list, file.c_str()).ok, 1);
    EXPECT_EQ(list.Look().items, std::vector<std::string>{"Smith"});
}

TEST(LoadList, NullArguments) {
    // With nowhere to put the status the call fails before touching the handle, which keeps its 9.
    uint16_t handle = 9;
    EXPECT_EQ(INITLOAD(&handle, 5, "x", nullptr), 0);
    EXPECT_EQ(handle, 9);
    int16_t status = -1;
    // A null handle still has its failure reported through the status.
    EXPECT_EQ(INITLOAD(nullptr, 5, "x", &status), 0);
    EXPECT_EQ(status, KestrelStatusFailed);
    // No name is a file that cannot be found.
    TestList list;
    // The null name appears as empty text in the message, hence the two spaces before "could".
    const Load load = LoadFile(list, nullptr);
    EXPECT_EQ(load.status, KestrelStatusReadError);
    EXPECT_EQ(load.shown, std::vector<std::string>{
                              "The file designated as  could not be found (i/o error #2)"});
}

struct FaultGuard {
    // Clears the faults even if the test is left early, so that none is still armed for a later
    // test.
    ~FaultGuard() { ClearBlockFaults(); }
};

// Each allocation, lock and unlock of a load fails in turn (the list, the
// ItemTable, the KeyTable): the load fails with KestrelStatusFailed, shows nothing
// and leaves nothing.  One call past the last of each kind loads.
TEST(LoadListFaults, EveryBlockOperation) {
    FaultGuard guard;
    const Folder dir;
    const std::string file = dir.Write("names.txt", "Smith John\r\nJones Mary\r\n");
    LeakCheck check;
    for (BlockFault fault : {BlockFault::Alloc, BlockFault::Lock, BlockFault::Unlock}) {
        for (unsigned n = 1; n <= 4; ++n) {
            const int descriptors = OpenDescriptors();
            TestList list;
            // Armed only once the file and the list variable exist, so that the count starts with
            // the load's own calls.
            FailNthBlockCall(fault, n);
            const Load load = LoadFile(list, file.c_str());
            // Must come before the checks: with n at 4 the fault is still waiting, and the next
            // call of that kind, in Unlocked or Destroy, could meet it.
            ClearBlockFaults();
            const bool loads = n == 4;
            EXPECT_EQ(load.ok, loads ? 1 : 0) << static_cast<int>(fault) << " " << n;
            EXPECT_EQ(load.status, loads ? KestrelStatusOk : KestrelStatusFailed);
            EXPECT_TRUE(load.shown.empty());
            if (loads) {
                EXPECT_TRUE(list.Unlocked());
                // Destroyed here by hand because the leak check below runs while the list variable
                // is still alive. It also sets the handle to 0, so the next check holds for both
                // outcomes.
                EXPECT_EQ(list.Destroy(), KestrelStatusOk);
            }
            EXPECT_EQ(list.handle, 0);
            EXPECT_EQ(OpenDescriptors(), descriptors);
            EXPECT_TRUE(check.Clean()) << static_cast<int>(fault) << " " << n;
        }
    }
}

} // namespace
