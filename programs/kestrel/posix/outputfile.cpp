// The output file and the signal handlers that clean up after it.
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

#include "outputpath.h"

namespace {

// Every signal whose default ends the process and that a handler may catch,
// but for the faults of the program itself (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGTRAP), which belong to debuggers and sanitizers.
constexpr int EndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
    SIGUSR2,   SIGXFSZ, SIGXCPU, SIGABRT, SIGSYS,  SIGPROF, SIGVTALRM,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The temporary file a signal must remove; read by the signal handler,
// so a fixed buffer set before the file exists.
char pendingTemp[PATH_MAX + 32];
volatile sig_atomic_t havePendingTemp = 0;

// A short name, whatever the length of the output's own: a name that
// fits the folder gives a temporary name that fits too.
constexpr const char* TempName = ".kestrel-XXXXXX";

void SignalSet(sigset_t& set) {
    sigemptyset(&set);
    for (const int signal : EndingSignals)
        sigaddset(&set, signal);
}

// Removes the temporary file, then lets the signal end the process as it
// would have without the handler, so that the parent sees which one did.
void OnEndingSignal(int signal) {
    if (havePendingTemp)
        unlink(pendingTemp);
    // A progress line may be open on the terminal.
    if (isatty(STDERR_FILENO))
        (void)!write(STDERR_FILENO, "\n", 1);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

// The signals wait while the temporary file's bookkeeping changes.
struct BlockedSignals {
    sigset_t saved;
    BlockedSignals() {
        sigset_t set;
        SignalSet(set);
        pthread_sigmask(SIG_BLOCK, &set, &saved);
    }
    ~BlockedSignals() { pthread_sigmask(SIG_SETMASK, &saved, nullptr); }
};

std::string Reason(int error) {
    return std::strerror(error);
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// An output named by a descriptor is that descriptor, at its own offset
// and with its own flags (appending to a log goes on appending).  Another
// process's descriptor can only be opened anew: then it is appended to.
bool OpenDescriptor(OutputTarget& target, const DescriptorName& named, std::string& error) {
    if (named.ownProcess) {
        target.fd = fcntl(named.fd, F_DUPFD_CLOEXEC, 0);
        if (target.fd >= 0 && (fcntl(target.fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
            close(target.fd);
            target.fd = -1;
            errno = EBADF;
        }
    } else {
        target.fd = open(target.path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
    }
    if (target.fd < 0) {
        error = Reason(errno);
        return false;
    }
    return true;
}

// The temporary file beside `target.finalPath`, with the mode (and where
// it may, the owner) of the file it replaces.
bool CreateTemporary(OutputTarget& target, const struct stat* replaced, std::string& error) {
    const std::string folder = FolderOf(target.finalPath);
    const std::string temp = (folder.ends_with('/') ? folder : folder + "/") + TempName;
    if (temp.size() >= sizeof pendingTemp) {
        error = Reason(ENAMETOOLONG);
        return false;
    }
    {
        BlockedSignals blocked;
        std::memcpy(pendingTemp, temp.c_str(), temp.size() + 1);
        target.fd = mkostemp(pendingTemp, O_CLOEXEC);
        if (target.fd < 0) {
            error = Reason(errno);
            return false;
        }
        target.tempPath = pendingTemp;
        havePendingTemp = 1;
    }
    if (replaced != nullptr && (replaced->st_uid != geteuid() || replaced->st_gid != getegid()))
        (void)!fchown(target.fd, replaced->st_uid, replaced->st_gid); // as far as allowed
    const mode_t mode = replaced != nullptr ? (replaced->st_mode & 07777) : NewFileMode();
    if (fchmod(target.fd, mode) != 0) {
        error = Reason(errno);
        AbandonOutput(target);
        return false;
    }
    return true;
}

} // namespace

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    SignalSet(action.sa_mask);
    for (const int signal : EndingSignals) {
        struct sigaction inherited {};
        // A signal the process was started with ignored (nohup, a
        // background job) stays ignored.
        if (sigaction(signal, nullptr, &inherited) != 0 || inherited.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

void UseStandardOutput(OutputTarget& target) {
    target = OutputTarget{};
    target.fd = STDOUT_FILENO;
}

bool OpenOutputFile(OutputTarget& target, const std::string& path, std::string& error) {
    target = OutputTarget{};
    target.path = path;
    target.finalPath = path;
    DescriptorName named;
    if (NamesDescriptor(path, named))
        return OpenDescriptor(target, named, error);
    struct stat info;
    const bool exists = stat(path.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        error = Reason(errno);
        return false;
    }
    if (exists && S_ISDIR(info.st_mode)) {
        error = Reason(EISDIR);
        return false;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        target.fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (target.fd < 0) {
            error = Reason(errno);
            return false;
        }
        return true;
    }
    // A link, dangling or not, stays: the file it names is made or
    // replaced, as writing through the link would.
    int linkError = 0;
    if (!FollowLinks(path, target.finalPath, linkError)) {
        error = Reason(linkError);
        return false;
    }
    if (exists) {
        // Where the file itself may not be written, neither may its
        // answers replace it.
        const int probe = open(target.finalPath.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (probe < 0) {
            error = Reason(errno);
            return false;
        }
        close(probe);
    }
    return CreateTemporary(target, exists ? &info : nullptr, error);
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
    if (fsync(target.fd) != 0 && errno != EINVAL && errno != EROFS) {
        error = Reason(errno);
        AbandonOutput(target);
        return false;
    }
    const int fd = target.fd;
    target.fd = -1;
    if (close(fd) != 0) {
        error = Reason(errno);
        AbandonOutput(target);
        return false;
    }
    BlockedSignals blocked;
    if (rename(target.tempPath.c_str(), target.finalPath.c_str()) != 0) {
        error = Reason(errno);
        AbandonOutput(target);
        return false;
    }
    havePendingTemp = 0;
    target.tempPath.clear();
    return true;
}

void AbandonOutput(OutputTarget& target) {
    if (target.fd >= 0 && target.fd != STDOUT_FILENO)
        close(target.fd);
    target.fd = -1;
    if (!target.tempPath.empty()) {
        BlockedSignals blocked;
        unlink(target.tempPath.c_str());
        havePendingTemp = 0;
        target.tempPath.clear();
    }
}
