// Whole runs of the built kestrel.exe that only Windows has: names in any
// script given as UTF-16, its devices, its read-only files and its pipes;
// and the characters a console is given for the table's bytes.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kestrelmatch.h"
#include "runutil.h"
#include "windows/system_internal.h"

namespace {

using namespace runutil;
using namespace kestrelmatch;

// UTF-8 names of files, as a script in any language may give them.
const std::string ListName = "\xE5\x90\x8D\xE5\x89\x8D.txt"; // 名前.txt
const std::string QueriesName =
    "\xD0\xB7\xD0\xB0\xD0\xBF\xD1\x80\xD0\xBE\xD1\x81.txt";             // запрос.txt
const std::string OutputName = "\xE5\x87\xBA\xE5\x8A\x9B \xC3\xBC.tsv"; // 出力 ü.tsv

fs::path PathOf(const Folder& folder, const std::string& utf8) {
    return folder.root / fs::path(std::u8string(utf8.begin(), utf8.end()));
}

TEST(KestrelWindows, NamesInAnyScript) {
    Folder folder;
    WriteFile(PathOf(folder, ListName), ListFile());
    WriteFile(PathOf(folder, QueriesName), Queries);
    const Outcome run =
        RunProgram(folder, Program, {"match", "-o", OutputName, ListName, QueriesName});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(PathOf(folder, OutputName)), Tsv);
    EXPECT_EQ(folder.Names().size(), 3u);

    // A message names the file in UTF-8, as it was given.
    const Outcome missing = RunProgram(folder, Program, {"match", "\xC3\xBC" + ListName});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err,
              "kestrel: \xC3\xBC" + ListName + ": cannot read: No such file or directory\n");
}

TEST(KestrelWindows, DevicesAreWrittenThrough) {
    for (const std::string device : {"NUL", "nul", "\\\\.\\NUL"}) {
        SCOPED_TRACE(device);
        Folder folder;
        WriteFile(folder / "list.txt", ListFile());
        WriteFile(folder / "queries.txt", Queries);
        const auto before = folder.Names();
        const Outcome run =
            RunProgram(folder, Program, {"match", "-o", device, "list.txt", "queries.txt"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(folder.Names(), before); // no file, no temporary file
    }
}

TEST(KestrelWindows, OutputThatMayNotBeWrittenIsRefused) {
    // Read-only, or held open by a program that shares it with nobody (a
    // table open in a spreadsheet): refused before the run, as `>` is.
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "held open");
        Folder folder;
        WriteFile(folder / "list.txt", ListFile());
        WriteFile(folder / "queries.txt", Queries);
        WriteFile(folder / "kept.tsv", "kept");
        const fs::path kept = folder / "kept.tsv";
        HANDLE held = INVALID_HANDLE_VALUE;
        if (readOnly)
            ASSERT_TRUE(SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_READONLY));
        else
            held = CreateFileW(kept.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_TRUE(readOnly || held != INVALID_HANDLE_VALUE);
        const auto before = folder.Names();
        const Outcome run =
            RunProgram(folder, Program, {"match", "-o", "kept.tsv", "list.txt", "queries.txt"});
        SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "kestrel: kept.tsv: cannot write: Permission denied\n");
        EXPECT_EQ(folder.Names(), before);
        EXPECT_EQ(ReadFile(kept), "kept");
    }
}

TEST(KestrelWindows, OutputOverAnInputIsRefused) {
    // The same file by another spelling (names differ only in case on
    // Windows), through a hard link, or as standard output appending to the
    // queries: nothing is read and nothing changes.
    struct Case {
        const char* name;
        std::vector<std::string> args; // after "match"
        std::string message;           // the first line on standard error
        bool outputAppendsToQueries = false;
    } cases[] = {
        {"the queries",
         {"-o", "queries.txt", "list.txt", "queries.txt"},
         "queries.txt: the output would replace the queries queries.txt"},
        {"another case",
         {"-o", "QUERIES.TXT", "list.txt", "queries.txt"},
         "QUERIES.TXT: the output would replace the queries queries.txt"},
        {"another path",
         {"--output=folder\\..\\list.txt", "list.txt", "queries.txt"},
         "folder\\..\\list.txt: the output would replace the list list.txt"},
        {"a hard link",
         {"-o", "hard.tsv", "list.txt", "queries.txt"},
         "hard.tsv: the output would replace the list list.txt"},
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
        fs::create_hard_link(folder / "list.txt", folder / "hard.tsv");
        const auto before = folder.Names();
        std::vector<std::string> args = {"match"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome run;
        if (c.outputAppendsToQueries) {
            SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
            const HANDLE out = CreateFileW((folder / "queries.txt").c_str(), FILE_APPEND_DATA,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                           OPEN_EXISTING, 0, nullptr);
            const fs::path err =
                folder.root.parent_path() / (folder.root.filename().string() + ".err");
            const HANDLE errHandle = Inheritable(err, true);
            run.exitCode = RunWithHandles(folder.root, Program, args,
                                          GetStdHandle(STD_INPUT_HANDLE), out, errHandle);
            CloseHandle(out);
            CloseHandle(errHandle);
            run.err = ReadFile(err);
            fs::remove(err);
        } else {
            run = RunProgram(folder, Program, args, Queries);
        }
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "kestrel: " + c.message);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(folder.Names(), before);
        EXPECT_EQ(ReadFile(folder / "list.txt"), ListFile());
        EXPECT_EQ(ReadFile(folder / "queries.txt"), Queries);
    }
}

TEST(KestrelWindows, ConsoleShowsUtf8AndOtherBytesAsLatin1) {
    const struct {
        std::string bytes;
        std::wstring shown;
    } cases[] = {
        {"DEN PIET\t10\n", L"DEN PIET\t10\n"},
        {"M\xC3\x9CLLER \xE5\x90\x8D", L"M\u00DCLLER \u540D"},
        {"M\xDCLLER", L"M\u00DCLLER"},         // Latin-1
        {"\xF0\x9F\x98\x80!", L"\U0001F600!"}, // a surrogate pair
        {"ab\xC3", L"ab\u00C3"},               // a cut sequence
        {"\xE2\x82x", L"\u00E2\u0082x"},       // a lead not followed through
        {"\xC0\xAF \xED\xA0\x80", L"\u00C0\u00AF \u00ED\u00A0\u0080"}, // overlong, surrogate
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(ConsoleText(c.bytes.data(), c.bytes.size()) == c.shown)
            << testing::PrintToString(c.bytes);
}

// Reads the pipe until `wanted` has been seen (empty: until it ends); false
// when it ends or stays silent for 20 seconds first.
bool ReadUntil(HANDLE pipe, std::string& seen, const std::string& wanted) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (wanted.empty() || seen.find(wanted) == std::string::npos) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr))
            return wanted.empty(); // the writer has gone
        if (waiting == 0) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            Sleep(5);
            continue;
        }
        char chunk[512];
        DWORD n = 0;
        if (!ReadFile(pipe, chunk, sizeof chunk, &n, nullptr) || n == 0)
            return wanted.empty();
        seen.append(chunk, n);
    }
    return true;
}

TEST(KestrelWindows, AnswersToAPipeComeAsItsQueriesDo) {
    // A host that writes one query and waits for its answer before the next
    // must get it while the pipe stays open.
    Folder folder;
    WriteFile(folder / "list.txt", ListFile());
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite;
    ASSERT_TRUE(CreatePipe(&inRead, &inWrite, &inherit, 0));
    ASSERT_TRUE(CreatePipe(&outRead, &outWrite, &inherit, 0));
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    int exitCode = -1;
    std::string seen;
    bool first = false, second = false, ended = false;
    std::thread host([&] {
        const auto send = [&](const std::string& text) {
            DWORD n = 0;
            WriteFile(inWrite, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
        };
        send("DEN PIET\n");
        first = ReadUntil(outRead, seen, "1\tDEN PIET\t10\t1\t1\tDEN PIET\n");
        send("ANA A\n");
        second = ReadUntil(outRead, seen, "2\tANA A\t10\t1\t5\tANA A\n");
        CloseHandle(inWrite);
        ended = ReadUntil(outRead, seen, "");
    });
    exitCode = RunWithHandles(folder.root, Program, {"match", "-n", "1", "list.txt"}, inRead,
                              outWrite, GetStdHandle(STD_ERROR_HANDLE));
    CloseHandle(inRead);
    CloseHandle(outWrite);
    host.join();
    CloseHandle(outRead);
    EXPECT_TRUE(first) << seen;
    EXPECT_TRUE(second) << seen;
    EXPECT_TRUE(ended) << seen;
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(seen, TsvHeader + "1\tDEN PIET\t10\t1\t1\tDEN PIET\n2\tANA A\t10\t1\t5\tANA A\n");
}

} // namespace
