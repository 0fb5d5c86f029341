// Helpers for the library's tests that touch files, standard error and the
// end of the process: the scratch folder and the runs in a child process of
// runutil.h, a capture of standard error, and a count of open file
// descriptors.  Each has a POSIX and a Windows form; the tests that use them
// are the same on both.
#pragma once

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#ifdef _WIN32
#include <io.h>
#include <unistd.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

#include "dialog.h"
#include "runutil.h"

using runutil::Folder;
using runutil::Outcome;
using runutil::ReadFile;
using runutil::RunInChild;

#ifdef _WIN32
// A process ended by the error dialog, as its parent sees it: Windows
// passes on the whole exit code, POSIX only its low eight bits.
constexpr int FatalExitSeen = 999;
constexpr const char* NullDevice = "NUL";
#else
constexpr int FatalExitSeen = 231;
constexpr const char* NullDevice = "/dev/null";
#endif

// No test may wait for a key: whatever terminal the tests run on, the
// dialog assumes nobody is there.
inline const bool noOperatorInTests = [] {
    AssumeNoOperator(true);
    return true;
}();

// What `body` writes to standard error.
inline std::string CaptureStderr(const std::function<void()>& body) {
    const Folder dir;
    const std::string file = (dir / "stderr").string();
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
    body();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    return ReadFile(file);
}

#ifdef _WIN32
// The run time's open descriptors.
inline int OpenDescriptors() {
    int count = 0;
    for (int fd = 0; fd < 2048; ++fd)
        count += _get_osfhandle(fd) != -1;
    return count;
}
#else
inline int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr)
            ++count;
        closedir(dir);
    }
    return count;
}
#endif
