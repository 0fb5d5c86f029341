// Writes of the library's own diagnostics must never end the host: a write
// to a pipe that nobody reads raises SIGPIPE, whose default action kills the
// process.  While a QuietPipe lives, SIGPIPE is held back on this thread; a
// SIGPIPE that our writes raised is taken away again before it is released,
// so the write just fails (EPIPE) and the host sees nothing.
//
// A trace line is written on every match that needs no confirmation, so the
// guard costs two system calls where nothing failed: a SIGPIPE can be
// pending before only where the host held it back already, and our writes
// can have raised one only where some call in the guard failed, which sets
// errno (cleared for the guard, and given back when nothing failed).
#pragma once

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>

class QuietPipe {
  public:
    QuietPipe() : savedErrno_(errno) {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeOnly_, &saved_);
        // Not held back, a SIGPIPE would have been delivered, or dropped if
        // ignored: none can be pending.
        wasPending_ = false;
        if (sigismember(&saved_, SIGPIPE) == 1) {
            sigset_t pending;
            sigpending(&pending);
            wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        }
        errno = 0;
    }
    QuietPipe(const QuietPipe&) = delete;
    QuietPipe& operator=(const QuietPipe&) = delete;
    ~QuietPipe() {
        const int failed = errno;
        if (!wasPending_ && failed != 0) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec now{0, 0};
                sigtimedwait(&pipeOnly_, nullptr, &now);
            }
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
        errno = failed != 0 ? failed : savedErrno_;
    }

  private:
    sigset_t pipeOnly_;
    sigset_t saved_;
    int savedErrno_;
    bool wasPending_;
};
