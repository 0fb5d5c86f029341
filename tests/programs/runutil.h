// Helpers for tests that run a built program: a scratch folder, files in
// it, a run with arguments and piped input whose streams and exit code are
// captured, and reading a pseudo-terminal until a text appears.
#pragma once

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace runutil {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// A folder of its own, removed with everything in it.
struct Folder {
    fs::path root;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "kestrel-run-XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path operator/(const std::string& name) const { return root / name; }
    // The names of the files in it.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(root))
            names.insert(entry.path().filename().string());
        return names;
    }
};

struct Outcome {
    std::string out, err;
    int exitCode = -1; // -1: ended by a signal
};

inline int ExitCodeOf(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

// Child side: defaults for the break signals (a test runner may ignore
// them) but for those `ignored`, a time limit so that a program stuck
// waiting fails the test instead of hanging it, then the program in
// `folder`.
[[noreturn]] inline void Exec(const fs::path& folder, const std::string& program,
                              const std::vector<std::string>& args,
                              const std::vector<int>& ignored = {}) {
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    for (const int signalNumber : ignored)
        signal(signalNumber, SIG_IGN);
    alarm(120);
    if (chdir(folder.c_str()) != 0)
        _exit(120);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(121);
}

// Runs `program` in `folder` with `input` as its standard input (written
// from a file, so any size will do).  `inChild` runs in the child just
// before the program starts, its standard streams in place.
inline Outcome RunProgram(const Folder& folder, const std::string& program,
                          const std::vector<std::string>& args, const std::string& input = "",
                          const std::function<void()>& inChild = nullptr) {
    const fs::path in = folder.root.parent_path() / (folder.root.filename().string() + ".in");
    const fs::path out = folder.root.parent_path() / (folder.root.filename().string() + ".out");
    const fs::path err = folder.root.parent_path() / (folder.root.filename().string() + ".err");
    WriteFile(in, input);
    const pid_t child = fork();
    if (child == 0) {
        dup2(open(in.c_str(), O_RDONLY), STDIN_FILENO);
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        if (inChild)
            inChild();
        Exec(folder.root, program, args);
    }
    int status = 0;
    Outcome outcome;
    if (waitpid(child, &status, 0) == child)
        outcome.exitCode = ExitCodeOf(status);
    outcome.out = ReadFile(out);
    outcome.err = ReadFile(err);
    for (const fs::path& file : {in, out, err})
        fs::remove(file);
    return outcome;
}

// Reads what a program writes to a terminal until `wanted` has been seen
// (empty: until it closes); false when it ends or stays silent first.
inline bool ReadUntil(int terminal, std::string& seen, const std::string& wanted) {
    while (wanted.empty() || seen.find(wanted) == std::string::npos) {
        pollfd ready{terminal, POLLIN, 0};
        if (poll(&ready, 1, 20000) <= 0)
            return false;
        char chunk[512];
        const ssize_t n = read(terminal, chunk, sizeof chunk);
        if (n <= 0)
            return wanted.empty();
        seen.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

} // namespace runutil
