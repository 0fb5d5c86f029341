// Whole runs of the built `kestrel match` that only POSIX systems can make:
// signals, the names of descriptors and links, file modes and other users,
// pipes kept open by the test, and the progress line on a pseudo-terminal;
// and what `kestrel explain` shows of bytes that are no UTF-8, for the
// character set of each locale.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "kestrelmatch.h"
#include "runutil.h"

namespace {

using namespace runutil;
using namespace kestrelmatch;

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

TEST(KestrelMatchRun, ASlowStreamToAFullDeviceFailsAfterItsFirstAnswers) {
    // Whatever the pace of the input, a device that refuses every write is
    // first written with the first chunk's answers, so standard error is the
    // same for a slow stream as for a file: the warnings of that chunk, then
    // the write error.
    using namespace std::string_literals;
    Folder folder;
    WriteFile(folder / "list.txt", ListFile());
    int feed[2];
    ASSERT_EQ(pipe(feed), 0);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::string line = "DEN PIET\0 JONAS\n"s;
        EXPECT_EQ(write(feed[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
        close(feed[1]);
    });
    const Outcome run = RunForked(
        [&] {
            close(feed[1]);
            Exec(folder.root, Program, {"match", "-o", "/dev/full", "list.txt"});
        },
        feed[0]);
    writer.join();
    close(feed[0]);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "kestrel: standard input: line 1: query cut at a NUL byte\n"
                       "kestrel: /dev/full: cannot write: No space left on device\n");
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

// True when `text` holds a byte that a screen of the locale would take for
// a control: C0 but the line feed, DEL, and U+0080 to U+009F (a UTF-8
// screen) or any byte of 128 to 159 (a Latin-1 one).
bool ActsOnTheScreen(const std::string& text, bool latin1) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 32 && byte != '\n') || byte == 127 || (latin1 && byte >= 128 && byte <= 159))
            return true;
        if (byte == 0xC2 && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

TEST(KestrelExplainRun, NamesAreShownForTheLocalesCharacterSet) {
    // Under the C locale, which says nothing of the terminal, and under
    // UTF-8 a text shows its C1 controls by its own encoding; under Latin-1
    // bytes 128 to 159 are controls whatever the text (the valid UTF-8
    // "\xC3\x9B" holds CSI there).  Letters stay as typed in each.
    Folder folder;
    WriteFile(folder / "list.txt", "M\xC3\x9Bller Anna\nM\xFCller Anna\nSmith John\n");
    const fs::path latin1 = MakeLatin1Locale(folder.root);
    struct Case {
        std::vector<std::string> words; // QUERY [ENTRY]
        std::string line, latin1Line;   // a line of the output, under C or UTF-8, under Latin-1
    } cases[] = {
        {{"\x9B"
          "2J m\xFCller anna"},
         "Query: ?2J m\xFCller anna",
         "Query: ?2J m\xFCller anna"},
        {{"\xC2\x9B"
          "2J m\xC3\xBCller"},
         "Query: ?2J m\xC3\xBCller",
         "Query: \xC2?2J m\xC3\xBCller"},
        {{"m\xC3\x9Bller anna"}, "Query: m\xC3\x9Bller anna", "Query: m\xC3?ller anna"},
        {{"m\xC3\x9Bller", "m\xC3\x9Bller anna"},
         "Entry: M\xC3\x9Bller Anna",
         "Entry: M\xC3?ller Anna"},
        {{"\x1B[2J\t\x7F"}, "Query: ?[2J??", "Query: ?[2J??"},
        {{"smith", "\x1B]0;x\x07\xC2\x9B"},
         "kestrel: '?]0;x?"
         "?' is no entry of list.txt",
         "kestrel: '?]0;x?\xC2?' is no entry of list.txt"},
    };
    for (const char* locale : {"C", "C.UTF-8", "en_US.ISO-8859-1"}) {
        const bool isLatin1 = std::string(locale) == "en_US.ISO-8859-1";
        if (isLatin1 && latin1.empty()) {
            ADD_FAILURE() << "no locale en_US.ISO-8859-1: localedef and the package locales "
                             "are needed";
            continue;
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + c.line);
            std::vector<std::string> args = {"explain", "list.txt"};
            args.insert(args.end(), c.words.begin(), c.words.end());
            const Outcome run = RunProgram(folder, Program, args, "", [&] {
                if (isLatin1)
                    UseLatin1Locale(latin1);
                else
                    setenv("LC_ALL", locale, 1);
            });
            EXPECT_EQ(run.exitCode, c.line.rfind("kestrel: ", 0) == 0 ? 1 : 0) << run.err;
            const std::string lines = "\n" + run.out + "\n" + run.err;
            EXPECT_NE(lines.find("\n" + (isLatin1 ? c.latin1Line : c.line) + "\n"),
                      std::string::npos)
                << lines;
            EXPECT_FALSE(ActsOnTheScreen(run.out + run.err, isLatin1)) << lines;
        }
    }
}

} // namespace
