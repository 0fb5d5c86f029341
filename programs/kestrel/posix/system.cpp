// The batch command's system parts on POSIX systems.
#include "system.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

// Wraps the POSIX calls behind the batch command's arguments, processor count and descriptor input
// and output. No state is kept between calls; functions with an `error` parameter fill it with an
// errno value on failure and leave the wording to the caller.
std::vector<std::string> CommandArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

void UseBinaryStandardStreams() {}

int CoresAvailable() {
    cpu_set_t set;
    // The affinity mask counts the processors this process may run on, so a process bound to 2 of
    // 8 gets 2. The online count is the fallback, and the result is at least 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

bool IsTerminal(int fd) {
    return isatty(fd) != 0;
}

bool OpenForReading(const std::string& name, int& fd, int& error) {
    fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    return true;
}

bool InspectInput(int fd, int64_t& size, int& error) {
    struct stat info;
    if (fstat(fd, &info) != 0) {
        error = errno;
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
        return false;
    }
    // -1 stands for an unknown size, as with a pipe. A plain file counts from its current offset:
    // 100 bytes at offset 30 give 70.
    size = -1;
    if (S_ISREG(info.st_mode)) {
        const off_t at = lseek(fd, 0, SEEK_CUR);
        size = info.st_size - (at > 0 ? at : 0);
    }
    return true;
}

void CloseDescriptor(int fd) {
    close(fd);
}

long ReadSome(int fd, unsigned char* into, size_t size, int& error) {
    for (;;) {
        const ssize_t n = read(fd, into, size);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

bool InputReady(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return poll(&ready, 1, 0) != 0;
}

bool WaitForInput(int fd, int ms) {
    pollfd ready{fd, POLLIN, 0};
    const int n = poll(&ready, 1, ms);
    return n > 0 || (n < 0 && errno != EINTR); // a poll error shows again in the read
}

bool WriteAll(int fd, const char* bytes, size_t size, int& error) {
    size_t done = 0;
    while (done < size) {
        // write may take fewer bytes than offered, so the next round goes on from `done`.
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}
