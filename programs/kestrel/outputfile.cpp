// The output file and the interrupt handlers that clean up after it.
#include "outputfile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary file an interrupt must remove; read by the signal handler,
// so a fixed buffer set before the file exists.
char pendingTemp[PATH_MAX + 32];
// Set once the temporary file exists and cleared after its rename or removal. Flag and buffer are
// single globals, so only one temporary file can be pending at a time.
volatile sig_atomic_t havePendingTemp = 0;

void OnInterrupt(int signal) {
    if (havePendingTemp)
        unlink(pendingTemp);
    // A progress line may be open on the terminal.
    if (isatty(STDERR_FILENO))
        (void)!write(STDERR_FILENO, "\n", 1);
    // _exit skips exit handlers and stream flushing, which must not run inside a signal handler.
    // SIGINT is 2, which gives status 130.
    _exit(128 + signal);
}

// Signals that would interrupt a rename halfway through the bookkeeping
// wait until it is done.
struct BlockedInterrupts {
    // The mask found on entry is put back, rather than the three signals unblocked, so that
    // objects can nest: CommitOutput holds one while it calls AbandonOutput, which makes another.
    sigset_t saved;
    BlockedInterrupts() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &set, &saved);
    }
    ~BlockedInterrupts() { pthread_sigmask(SIG_SETMASK, &saved, nullptr); }
};

std::string Reason(int error) {
    return std::strerror(error);
}

mode_t NewFileMode() {
    // umask gives the old mask only by setting a new one, hence the second call to restore it. A
    // mask of 022 gives 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void UseStandardOutput(OutputTarget& target) {
    target = OutputTarget{};
    target.fd = STDOUT_FILENO;
}

bool OpenOutputFile(OutputTarget& target, const std::string& path, std::string& error) {
    target = OutputTarget{};
    target.path = path;
    target.finalPath = path;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = Reason(EISDIR);
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            // `tempPath` stays empty on this path, which tells CommitOutput and AbandonOutput that
            // there is nothing to rename or remove.
            target.fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (target.fd < 0) {
                error = Reason(errno);
                return false;
            }
            return true;
        }
        // A link to a plain file: the file it names is replaced, the link
        // stays.
        if (char* real = realpath(path.c_str(), nullptr)) {
            target.finalPath = real;
            std::free(real);
        }
    }
    // The temporary file lies in the folder of the final one because rename works only within one
    // file system.
    const std::string temp = target.finalPath + ".part-XXXXXX";
    if (temp.size() >= sizeof pendingTemp) {
        error = Reason(ENAMETOOLONG);
        return false;
    }
    const mode_t mode =
        stat(target.finalPath.c_str(), &info) == 0 ? (info.st_mode & 07777) : NewFileMode();
    {
        BlockedInterrupts blocked;
        std::memcpy(pendingTemp, temp.c_str(), temp.size() + 1);
        // mkostemp writes the chosen name over the X's, straight into the buffer the handler
        // reads. Were signals not blocked, one arriving between the creation and the flag would
        // leave the file behind.
        target.fd = mkostemp(pendingTemp, O_CLOEXEC);
        if (target.fd < 0) {
            error = Reason(errno);
            return false;
        }
        target.tempPath = pendingTemp;
        havePendingTemp = 1;
    }
    // mkostemp creates the file with mode 0600, so the wanted mode has to be set afterwards.
    if (fchmod(target.fd, mode) != 0) {
        // The reason is taken first because the calls in AbandonOutput may change errno.
        error = Reason(errno);
        AbandonOutput(target);
        return false;
    }
    return true;
}

bool CommitOutput(OutputTarget& target, std::string& error) {
    if (target.tempPath.empty()) {
        if (target.fd != STDOUT_FILENO && target.fd >= 0) {
            const int fd = target.fd;
            target.fd = -1;
            if (close(fd) != 0) {
                error = Reason(errno);
                return false;
            }
        }
        return true;
    }
    // EINVAL and EROFS mean that the file does not support syncing, which is not counted as a
    // failure.
    if (fsync(target.fd) != 0 && errno != EINVAL && errno != EROFS) {
        error = Reason(errno);
        AbandonOutput(target);
        return false;
    }
    const int fd = target.fd;
    // Cleared before the close, so that AbandonOutput does not close the same number a second
    // time.
    target.fd = -1;
    if (close(fd) != 0) {
        error = Reason(errno);
        AbandonOutput(target);
        return false;
    }
    BlockedInterrupts blocked;
    if (rename(target.tempPath.c_str(), target.finalPath.c_str()) != 0) {
        error = Reason(errno);
        AbandonOutput(target);
        return false;
    }
    havePendingTemp = 0;
    target.tempPath.clear();
    return true;
}

// Both fields are reset, so a second call does nothing.
void AbandonOutput(OutputTarget& target) {
    if (target.fd >= 0 && target.fd != STDOUT_FILENO)
        close(target.fd);
    target.fd = -1;
    if (!target.tempPath.empty()) {
        BlockedInterrupts blocked;
        unlink(target.tempPath.c_str());
        havePendingTemp = 0;
        target.tempPath.clear();
    }
}
