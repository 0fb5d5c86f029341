// Writes of the library's own diagnostics must never end the host: a write
// to a pipe that nobody reads raises SIGPIPE, whose default action kills the
// process.  While a QuietPipe lives, SIGPIPE is held back on this thread; a
// SIGPIPE that our writes raised is taken away again before it is released,
// so the write just fails (EPIPE) and the host sees nothing.
#pragma once

#include <csignal>
#include <ctime>
#include <pthread.h>

class QuietPipe {
  public:
    QuietPipe() {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly_, &saved_);
    }
    QuietPipe(const QuietPipe&) = delete;
    QuietPipe& operator=(const QuietPipe&) = delete;
    ~QuietPipe() {
        if (!wasPending_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec now{0, 0};
                sigtimedwait(&pipeOnly_, nullptr, &now);
            }
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }

  private:
    sigset_t pipeOnly_;
    sigset_t saved_;
    bool wasPending_;
};
