// Helpers for tests that touch files, standard error and the end of the
// process: a scratch directory, a capture of standard error, runs in a
// child process, and a count of open file descriptors.  Each has a POSIX
// and a Windows form; the tests that use them are the same on both.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#ifdef _WIN32
#include <chrono>
#include <gtest/gtest.h>
#include <io.h>
#include <process.h>
#include <unistd.h>
#else
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "dialog.h"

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

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A directory of its own for one test, removed with everything in it.
struct ScratchDir {
    std::string path;
    ScratchDir() {
#ifdef _WIN32
        static unsigned serial = 0;
        for (unsigned tries = 0; tries < 100 && path.empty(); ++tries) {
            const std::filesystem::path candidate =
                std::filesystem::temp_directory_path() /
                ("kestrel-" + std::to_string(_getpid()) + "-" + std::to_string(++serial) + "-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error))
                path = candidate.string();
        }
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
#endif
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string file = path + "/" + name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
};

// What `body` writes to standard error.
inline std::string CaptureStderr(const std::function<void()>& body) {
    ScratchDir dir;
    const std::string file = dir.path + "/stderr";
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
    body();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    return ReadWholeFile(file);
}

struct ChildRun {
    int exitCode = -1; // -1 when the child did not exit normally
    std::string out, err;
};

#ifdef _WIN32
// Runs `body` in a child process with standard output and standard error
// going to files; a body that returns ends the child with exit code 0.
// Windows cannot fork: the child is this program again, running only the
// current test, which calls RunInChild as often as here; the call of the
// same number runs the body, the calls before it do nothing there.
inline ChildRun RunInChild(const std::function<void()>& body) {
    static int calls = 0;
    const int call = ++calls;
    if (const char* wanted = std::getenv("KESTREL_CHILD_CALL"); wanted != nullptr && *wanted) {
        if (std::atoi(wanted) != call)
            return ChildRun{};
        std::fflush(nullptr);
        const int out = _open(std::getenv("KESTREL_CHILD_OUT"), _O_WRONLY | _O_BINARY);
        const int err = _open(std::getenv("KESTREL_CHILD_ERR"), _O_WRONLY | _O_BINARY);
        _dup2(out, 1);
        _dup2(err, 2);
        body();
        std::fflush(nullptr);
        _exit(0);
    }
    ScratchDir dir;
    const std::string outFile = dir.path + "\\stdout", errFile = dir.path + "\\stderr";
    std::ofstream(outFile).close();
    std::ofstream(errFile).close();
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const char* program = _pgmptr;
    const std::string quoted = std::string("\"") + program + "\"";
    _putenv_s("KESTREL_CHILD_CALL", std::to_string(call).c_str());
    _putenv_s("KESTREL_CHILD_OUT", outFile.c_str());
    _putenv_s("KESTREL_CHILD_ERR", errFile.c_str());
    // What the child's test writes before the body runs is nobody's: its
    // standard streams are the null device until then.
    std::fflush(nullptr);
    const int savedOut = _dup(1), savedErr = _dup(2);
    const int nothing = _open("NUL", _O_WRONLY);
    _dup2(nothing, 1);
    _dup2(nothing, 2);
    ChildRun run;
    run.exitCode =
        static_cast<int>(_spawnl(_P_WAIT, program, quoted.c_str(), filter.c_str(), nullptr));
    _dup2(savedOut, 1);
    _dup2(savedErr, 2);
    _close(savedOut);
    _close(savedErr);
    _close(nothing);
    _putenv_s("KESTREL_CHILD_CALL", "");
    _putenv_s("KESTREL_CHILD_OUT", "");
    _putenv_s("KESTREL_CHILD_ERR", "");
    run.out = ReadWholeFile(outFile);
    run.err = ReadWholeFile(errFile);
    return run;
}

// The run time's open descriptors.
inline int OpenDescriptors() {
    int count = 0;
    for (int fd = 0; fd < 2048; ++fd)
        count += _get_osfhandle(fd) != -1;
    return count;
}
#else
// Runs `body` in a child process with standard output and standard error
// going to files; a body that returns ends the child with exit code 0.
inline ChildRun RunInChild(const std::function<void()>& body) {
    ScratchDir dir;
    const std::string outFile = dir.path + "/stdout", errFile = dir.path + "/stderr";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        body();
        std::fflush(nullptr);
        _exit(0);
    }
    ChildRun run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.out = ReadWholeFile(outFile);
    run.err = ReadWholeFile(errFile);
    return run;
}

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
