// The console's keyboard line on POSIX: standard input, with Ctrl+C and a
// hang-up caught while the program waits for it.
#include "console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "console_internal.h"

namespace {

struct BreakHandlers {
    struct sigaction interrupt;
    struct sigaction hangUp;
};

// Runs only while the program waits for a line: standard output and the
// result file were flushed before the wait, so nothing is lost by ending
// here and now.
void OnBreak(int) {
    _exit(ConsoleBreakExitCode);
}

void Catch(int signalNumber, struct sigaction& previous) {
    sigaction(signalNumber, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN)
        return; // started with it ignored (nohup, a background job): keep it so
    struct sigaction action = {};
    action.sa_handler = OnBreak;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

void CatchBreaks(BreakHandlers& previous) {
    Catch(SIGINT, previous.interrupt);
    Catch(SIGHUP, previous.hangUp);
}

void RestoreBreaks(const BreakHandlers& previous) {
    sigaction(SIGINT, &previous.interrupt, nullptr);
    sigaction(SIGHUP, &previous.hangUp, nullptr);
}

} // namespace

void ConsoleReadLine(char* buffer, size_t size) {
    // The breaks are caught before the prompt can be seen, and held off
    // while it is flushed: a break answers the prompt only once it is out.
    sigset_t breaks;
    sigset_t unblocked;
    sigemptyset(&breaks);
    sigaddset(&breaks, SIGINT);
    sigaddset(&breaks, SIGHUP);
    sigprocmask(SIG_BLOCK, &breaks, &unblocked);
    BreakHandlers previous;
    CatchBreaks(previous);
    std::fflush(stdout);
    sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    KeyboardLine line{buffer, size};
    for (;;) {
        errno = 0;
        const int c = std::getc(stdin);
        if (c == EOF) {
            if (std::ferror(stdin) && errno == EINTR) {
                std::clearerr(stdin);
                continue;
            }
            // A terminal that went away can fail the read before its
            // hang-up signal arrives.
            if (std::ferror(stdin) && errno == EIO)
                ConsoleExit(ConsoleBreakExitCode);
            // At a terminal the end of input is a key (Ctrl+D) that stands
            // for this line alone: the stream's end-of-file state would
            // answer every later read at once.
            if (!std::ferror(stdin) && isatty(STDIN_FILENO))
                std::clearerr(stdin);
            break; // end of input, or input that cannot be read: Enter
        }
        if (TakeKey(line, c))
            break;
    }
    RestoreBreaks(previous);
    // A terminal echoes what is typed; piped answers would leave the
    // transcript without them and the cursor in mid-line.
    FinishKeyboardLine(line, !isatty(STDIN_FILENO));
}
