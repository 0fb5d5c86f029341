// Tests of mechanisms that only POSIX systems have, built for Linux only
// (tests/CMakeLists.txt says why for each): the text dialog on standard
// error and its wait for a key at a pseudo-terminal, SIGPIPE, the standard
// stream objects replaced, files refused by their permissions, and files
// that open but cannot be read.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>

#include "errors.h"
#include "listutil.h"
#include "loadlist.h"
#include "processutil.h"
#include "testutil.h"

namespace {

const std::string Template241 = "The file designated as ^ could not be found (i/o error #^)";

// The dialog as drawn, byte for byte, for a short message and for one of
// 255 characters, which needs more rows than its area holds.
TEST(Dialog, GoldenRendering) {
    PString full;
    ASSERT_TRUE(ComposeReadErrorMessage(
        P(Template241), P("/srv/kestrel/lists/" + std::string(200, 'q') + ".txt"), 2, full));
    ASSERT_EQ(full.Length(), 255);
    struct Case {
        PString message;
        const char* golden;
    } cases[] = {
        {P("The file designated as proof.txt could not be found (i/o error #2)"),
         "fatald-short.txt"},
        {full, "fatald-255.txt"},
    };
    for (const Case& c : cases) {
        const std::string drawn =
            CaptureStderr([&] { ShowFatalError(c.message, AfterDialog::Return); });
        EXPECT_EQ(drawn, ReadFile(std::string(KESTREL_TEST_DATA) + "/" + c.golden))
            << c.golden << ":\n"
            << drawn;
    }
}

TEST(Dialog, FileNameCannotDriveTheTerminal) {
    // Byte 155 is CSI on an 8-bit terminal; in a UTF-8 name the same control
    // is C2 9B, and the letters whose second byte is in that range stay.
    struct Case {
        std::string fileName, shown;
    } cases[] = {
        {"\x9b"
         "2J\x9b"
         "31mlist.txt",
         "?2J?31mlist.txt"},
        {"\xC2\x9b"
         "2JM\xC3\x9CLLER.txt",
         "?2JM\xC3\x9CLLER.txt"},
    };
    for (const Case& c : cases) {
        const std::string drawn = CaptureStderr([&] {
            ShowFatalError(P("The file designated as " + c.fileName + " was not found"),
                           AfterDialog::Return);
        });
        EXPECT_NE(drawn.find(c.shown), std::string::npos) << drawn;
        EXPECT_EQ(drawn.find('\x9b'), std::string::npos) << drawn;
    }
}

// Reads what the child writes to the terminal until `wanted` shows or the
// time is up.
bool ReadUntil(int master, std::string& seen, const std::string& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen.find(wanted) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// With an operator at a terminal the dialog waits for a key that closes it,
// reads that key from the terminal and not from standard input, and leaves
// the terminal as it found it.
TEST(Dialog, WaitsForTheOperator) {
    for (const char* key : {"\r", "O", "\x1b"}) {
        int input[2];
        ASSERT_EQ(pipe(input), 0);
        std::fflush(nullptr);
        int master = -1;
        const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            alarm(30); // never outlive a broken parent
            dup2(input[0], STDIN_FILENO);
            close(input[1]);
            AssumeNoOperator(false);
            ShowFatalError(P("Waiting for you"), AfterDialog::Return);
            termios modes;
            const bool echoes = tcgetattr(STDERR_FILENO, &modes) == 0 && (modes.c_lflag & ECHO);
            char line[64] = {};
            const bool intact = std::fgets(line, sizeof line, stdin) != nullptr;
            std::printf("closed; echo %s; stdin %s\n", echoes ? "on" : "off",
                        intact ? line : "lost\n");
            std::fflush(stdout);
            _exit(0);
        }
        close(input[0]);
        ASSERT_EQ(write(input[1], "host input\n", 11), 11);
        close(input[1]);
        std::string seen;
        EXPECT_TRUE(ReadUntil(master, seen, "[ OK ]")) << seen;
        // A key that means nothing to the dialog leaves it waiting.
        ASSERT_EQ(write(master, "x", 1), 1);
        usleep(200 * 1000);
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "closed by a key that means nothing";
        ASSERT_EQ(write(master, key, 1), 1);
        EXPECT_TRUE(ReadUntil(master, seen, "closed; echo on; stdin host input")) << seen;
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        close(master);
    }
}

// The library's own writes (the error dialog on standard error, the trace
// line on standard output) reach streams that nobody reads without ending
// the host through SIGPIPE.
TEST(Dialog, StreamsNobodyReadsDoNotEndTheHost) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            _exit(3);
        close(out[0]);
        close(err[0]);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        std::setvbuf(stdout, nullptr, _IONBF, 0); // every write reaches the pipe
        uint16_t list = 0;
        int16_t status = -1;
        const int32_t loaded = INITLOAD(&list, 5, "/nonexistent/list.txt", &status);
        if (loaded != 0 || status != KestrelStatusReadError)
            _exit(4);
        if (INITITEM(&list, 5, "Smith John", &status) != 1)
            _exit(5);
        const char* results[KestrelMaxResults];
        int16_t certainty = 0, count = 0;
        if (PERFORMMATCH(&list, "smith john", &certainty, &count, results, &status) != 1 ||
            certainty != 10)
            _exit(6);
        _exit(0);
    }
    int wstatus = 0;
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(wstatus)) << "ended by signal " << WTERMSIG(wstatus);
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
}

// Where the host holds SIGPIPE back itself, the trace line's write leaves
// its signals as they were: a SIGPIPE of its own stays pending, the one the
// write raised does not, and SIGPIPE stays held back.
TEST(ExactMatch, TraceLineLeavesTheHostsHeldSignalsAsTheyWere) {
    for (const bool ownPending : {false, true}) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int out[2];
            if (pipe(out) != 0)
                _exit(3);
            close(out[0]);
            dup2(out[1], STDOUT_FILENO);
            std::setvbuf(stdout, nullptr, _IONBF, 0); // the write reaches the pipe
            sigset_t pipeOnly;
            sigemptyset(&pipeOnly);
            sigaddset(&pipeOnly, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeOnly, nullptr);
            if (ownPending)
                pthread_kill(pthread_self(), SIGPIPE);
            uint16_t list = 0;
            int16_t status = -1;
            if (INITITEM(&list, 5, "Smith John", &status) != 1)
                _exit(4);
            const char* results[KestrelMaxResults];
            int16_t certainty = 0, count = 0;
            if (PERFORMMATCH(&list, "smith john", &certainty, &count, results, &status) != 1 ||
                certainty != 10)
                _exit(5);
            sigset_t pending, mask;
            sigpending(&pending);
            pthread_sigmask(SIG_BLOCK, nullptr, &mask);
            if ((sigismember(&pending, SIGPIPE) == 1) != ownPending)
                _exit(6);
            _exit(sigismember(&mask, SIGPIPE) == 1 ? 0 : 7);
        }
        int wstatus = 0;
        ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
        ASSERT_TRUE(WIFEXITED(wstatus)) << "ended by signal " << WTERMSIG(wstatus);
        EXPECT_EQ(WEXITSTATUS(wstatus), 0) << "own SIGPIPE pending: " << ownPending;
    }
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

struct Load {
    int32_t ok = -1;
    int16_t status = -1;
    std::vector<std::string> shown;
};

Load LoadFile(TestList& list, const char* fileName) {
    Load load;
    ShownMessages().clear();
    CaptureStderr([&] { load.ok = INITLOAD(&list.handle, 5, fileName, &load.status); });
    load.shown = ShownMessages();
    return load;
}

// Files that open, or seem to, but give no byte: the error number of the
// failed operation is the one the message shows.
TEST(LoadList, FilesThatOpenButCannotBeRead) {
    const Folder dir;
    const std::string after = " could not be found (i/o error #";
    struct Case {
        const char* what;
        std::string file;
        std::string message;
    } cases[] = {
        {"a directory", dir.root.string(),
         "The file designated as " + dir.root.string() + after + std::to_string(EISDIR) + ")"},
        {"a file that cannot be read", "/proc/self/mem",
         "The file designated as /proc/self/mem" + after + std::to_string(EIO) + ")"},
    };
    LeakCheck check;
    for (const Case& c : cases) {
        const int descriptors = OpenDescriptors();
        TestList list;
        const Load load = LoadFile(list, c.file.c_str());
        EXPECT_EQ(load.ok, 0) << c.what;
        EXPECT_EQ(load.status, KestrelStatusReadError) << c.what;
        EXPECT_EQ(load.shown, std::vector<std::string>{c.message}) << c.what;
        EXPECT_EQ(list.handle, 0) << c.what;
        EXPECT_EQ(OpenDescriptors(), descriptors) << c.what;
        EXPECT_TRUE(check.Clean()) << c.what;
    }
}

// A file that the caller may not open.  Root opens any file, so the load
// runs in a child that has given up root for an ordinary user.
TEST(LoadList, FileWithoutReadPermission) {
    const Folder dir;
    ASSERT_EQ(chmod(dir.root.c_str(), 0711), 0);
    const std::string file = dir.Write("locked.txt", "Smith John\r\n");
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
    const Outcome run = RunInChild([&] {
        constexpr uid_t Nobody = 65534;
        if (geteuid() == 0 && (setgid(Nobody) != 0 || setuid(Nobody) != 0))
            _exit(3);
        if (const int fd = open(file.c_str(), O_RDONLY); fd >= 0)
            _exit(4);
        LeakCheck check;
        TestList list;
        const Load load = LoadFile(list, file.c_str());
        std::printf("%d %d %d %d\n", load.ok, load.status, list.handle, check.Clean());
        for (const std::string& message : load.shown)
            std::printf("%s\n", message.c_str());
    });
    if (run.exitCode == 3 || run.exitCode == 4)
        GTEST_SKIP() << "no user here is refused the file";
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, std::to_string(0) + " " + std::to_string(KestrelStatusReadError) +
                           " 0 1\nThe file designated as " + file +
                           " could not be found (i/o error #" + std::to_string(EACCES) + ")\n");
}

} // namespace
