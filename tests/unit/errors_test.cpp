// Message resources, the drawing of the error dialog, the dialogs that end
// the process (run in child processes), and the wait for an operator at a
// terminal (run on a pseudo-terminal).
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>

#include "errors.h"
#include "listutil.h"
#include "loadlist.h"
#include "processutil.h"
#include "testutil.h"

namespace {

const std::string Template241 = "The file designated as ^ could not be found (i/o error #^)";

struct MarkerGuard {
    uint32_t saved = ReportOnlyMarker;
    ~MarkerGuard() { ReportOnlyMarker = saved; }
};

TEST(Messages, LoadMessage) {
    EXPECT_EQ(S(LoadMessage(241)), Template241);
}

TEST(Messages, ReadErrorMessage) {
    const std::string tail = " could not be found (i/o error #";
    struct Case {
        std::string name;
        int error;
        std::string message;
    } cases[] = {
        {"proof.txt", 2, "The file designated as proof.txt" + tail + "2)"},
        {"", 2, "The file designated as " + tail + "2)"},
        {"a^b", 2, "The file designated as a2b" + tail + "^)"},
        {std::string(197, 'p'), 2, "The file designated as " + std::string(197, 'p') + tail + "2)"},
        {std::string(230, 'p'), 2, "The file designated as " + std::string(198, 'p') + tail + "2)"},
        {std::string(255, 'p'), 21,
         "The file designated as " + std::string(197, 'p') + tail + "21)"},
    };
    for (const Case& c : cases) {
        PString message;
        EXPECT_TRUE(ComposeReadErrorMessage(P(Template241), P(c.name), c.error, message));
        EXPECT_EQ(S(message), c.message) << c.name.size();
    }
    // A template without its two "^" cannot be filled.
    for (const char* broken : {"No place for anything", "Only the name: ^"}) {
        PString message;
        EXPECT_FALSE(ComposeReadErrorMessage(P(broken), P("proof.txt"), 2, message)) << broken;
    }
}

// The dialog as drawn, byte for byte, for a short message and for one of
// 255 characters, which needs more rows than its area holds.
TEST(Dialog, GoldenRendering) {
    MarkerGuard guard;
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
        ReportOnlyMarker = ReportOnlyValue;
        const std::string drawn = CaptureStderr([&] { ShowFatalError(c.message); });
        EXPECT_EQ(drawn, ReadWholeFile(std::string(KESTREL_TEST_DATA) + "/" + c.golden))
            << c.golden << ":\n"
            << drawn;
    }
    EXPECT_STREQ(DialogResourceName, "FATALD");
}

// A dialog that is not report-only ends the process with 999 (231 to the
// shell) once drawn: what the host wrote is flushed, its exit handlers do
// not run.
TEST(Dialog, TerminatingPaths) {
    struct Case {
        const char* what;
        std::function<void()> body;
        int exitCode;
        const char* message;
    } cases[] = {
        {"marker 0",
         [] {
             ReportOnlyMarker = 0;
             ShowFatalError(P("Marker zero"));
         },
         231, "Marker zero"},
        {"another marker",
         [] {
             ReportOnlyMarker = 60607;
             ShowFatalError(P("Marker odd"));
         },
         231, "Marker odd"},
        {"report-only",
         [] {
             ReportOnlyMarker = 60606;
             ShowFatalError(P("Only shown"));
         },
         0, "Only shown"},
        {"terminating error, even when report-only",
         [] {
             ReportOnlyMarker = 60606;
             TerminatingError(P("Kestrel string substitution error"));
         },
         231, "Kestrel string substitution error"},
        {"missing message", [] { LoadMessage(500); }, 231, "STRING RESOURCE #500 MISSING"},
    };
    for (const Case& c : cases) {
        const ChildRun run = RunInChild([&] {
            std::atexit([] { std::fputs("exit handler ran\n", stdout); });
            std::fputs("host output\n", stdout); // still in the stdio buffer
            c.body();
            std::fputs("returned\n", stdout);
            std::fflush(stdout);
            _exit(0);
        });
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(run.out, c.exitCode == 0 ? "host output\nreturned\n" : "host output\n") << c.what;
        EXPECT_NE(run.err.find("Terminating Error"), std::string::npos) << c.what;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << "\n" << run.err;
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
            ReportOnlyMarker = ReportOnlyValue;
            ShowFatalError(P("Waiting for you"));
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

} // namespace

namespace {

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

} // namespace
