// The tests' scratch folders and child processes, for the library's tests
// and the programs' alike: a scratch folder and files in it, and runs in a
// child process, of a function (RunInChild) or of a built program
// (RunProgram), whose standard streams and exit code are captured.  The
// runs have a POSIX form (fork, and exec for a program) and a Windows form
// (CreateProcessW, the arguments given as UTF-16); what they capture is the
// same.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#ifdef _WIN32
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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
#ifdef _WIN32
        static unsigned serial = 0;
        for (unsigned tries = 0; tries < 100 && root.empty(); ++tries) {
            const fs::path candidate =
                fs::temp_directory_path() /
                ("kestrel-run-" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(++serial) + "-" + std::to_string(GetTickCount()));
            std::error_code error;
            if (fs::create_directory(candidate, error))
                root = candidate;
        }
#else
        std::string pattern = (fs::temp_directory_path() / "kestrel-run-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            root = pattern;
#endif
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
        std::error_code ignored;
        if (!root.empty())
            fs::remove_all(root, ignored);
    }
    fs::path operator/(const std::string& name) const {
        return root / name;
    }
    // Writes the file `name` in it; answers its path, written with '/' on
    // every system.
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string file = root.string() + "/" + name;
        WriteFile(file, bytes);
        return file;
    }
    // The names of the files in it.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(root))
            names.insert(entry.path().filename().string());
        return names;
    }
};

// What a child process wrote and how it ended.
struct Outcome {
    std::string out, err;
    int exitCode = -1; // -1: ended by a signal
};

// Sets a variable of this process's environment, which the programs it
// runs inherit; a null value removes it.
inline void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
    SetEnvironmentVariableA(name, value);
#else
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

#ifdef _WIN32
// `text` (UTF-8) as UTF-16.
inline std::wstring Wide(const std::string& text) {
    if (text.empty())
        return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// One word of a command line, quoted so that the run time's parser gives
// it back as it is.
inline std::wstring QuotedWord(const std::wstring& word) {
    if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos)
        return word;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

inline HANDLE Inheritable(const fs::path& path, bool writing) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), writing ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       writing ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
}

// Runs `program` in `folder` with the given standard handles (inheritable);
// a program stuck waiting is ended after 120 seconds and answers -1.
inline int RunWithHandles(const fs::path& folder, const std::string& program,
                          const std::vector<std::string>& args, HANDLE in, HANDLE out, HANDLE err) {
    std::wstring command = QuotedWord(fs::path(program).wstring());
    for (const std::string& arg : args)
        command += L" " + QuotedWord(Wide(arg));
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in;
    start.hStdOutput = out;
    start.hStdError = err;
    PROCESS_INFORMATION child{};
    // A start can be refused while the Wine session is busy: the refusal is
    // shown, and the start tried again.
    bool started = false;
    for (int tries = 0; tries < 3 && !started; ++tries) {
        started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 folder.c_str(), &start, &child);
        if (!started) {
            std::fprintf(stderr, "cannot start %s: error %lu\n", program.c_str(), GetLastError());
            Sleep(500);
        }
    }
    if (!started)
        return -2;
    int exitCode = -1;
    if (WaitForSingleObject(child.hProcess, 120000) != WAIT_OBJECT_0) {
        TerminateProcess(child.hProcess, 1);
        WaitForSingleObject(child.hProcess, INFINITE);
    } else {
        DWORD code = 0;
        if (GetExitCodeProcess(child.hProcess, &code))
            exitCode = static_cast<int>(code);
    }
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    return exitCode;
}

// Runs `program` in `folder` with `input` as its standard input (written
// from a file, so any size will do).
inline Outcome RunProgram(const Folder& folder, const std::string& program,
                          const std::vector<std::string>& args, const std::string& input = "") {
    const Folder streams;
    const fs::path in = streams / "stdin", out = streams / "stdout", err = streams / "stderr";
    WriteFile(in, input);
    const HANDLE handles[] = {Inheritable(in, false), Inheritable(out, true),
                              Inheritable(err, true)};
    Outcome outcome;
    outcome.exitCode =
        RunWithHandles(folder.root, program, args, handles[0], handles[1], handles[2]);
    for (const HANDLE h : handles)
        CloseHandle(h);
    outcome.out = ReadFile(out);
    outcome.err = ReadFile(err);
    return outcome;
}

// Runs `body` in a child process with standard output and standard error
// going to files; a body that returns ends the child with exit code 0.
// Windows cannot fork: the child is this program again, running only the
// current test, which calls RunInChild as often as here; the call of the
// same number runs the body, the calls before it do nothing there, and what
// the child's test writes before the body runs goes to the null device.
inline Outcome RunInChild(const std::function<void()>& body) {
    static int calls = 0;
    const int call = ++calls;
    if (const char* wanted = std::getenv("KESTREL_CHILD_CALL"); wanted != nullptr && *wanted) {
        if (std::atoi(wanted) != call)
            return Outcome{};
        std::fflush(nullptr);
        const int out = _open(std::getenv("KESTREL_CHILD_OUT"), _O_WRONLY | _O_BINARY);
        const int err = _open(std::getenv("KESTREL_CHILD_ERR"), _O_WRONLY | _O_BINARY);
        _dup2(out, 1);
        _dup2(err, 2);
        body();
        std::fflush(nullptr);
        _exit(0);
    }
    Folder streams;
    const fs::path out = streams / "stdout", err = streams / "stderr";
    WriteFile(out, "");
    WriteFile(err, "");
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    SetEnvironment("KESTREL_CHILD_CALL", std::to_string(call).c_str());
    SetEnvironment("KESTREL_CHILD_OUT", out.string().c_str());
    SetEnvironment("KESTREL_CHILD_ERR", err.string().c_str());
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE nothing =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
    Outcome outcome;
    outcome.exitCode =
        RunWithHandles(fs::current_path(), _pgmptr, {filter}, nothing, nothing, nothing);
    CloseHandle(nothing);
    SetEnvironment("KESTREL_CHILD_CALL", nullptr);
    SetEnvironment("KESTREL_CHILD_OUT", nullptr);
    SetEnvironment("KESTREL_CHILD_ERR", nullptr);
    outcome.out = ReadFile(out);
    outcome.err = ReadFile(err);
    return outcome;
}
#else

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

// Runs `body` in a forked child whose standard input is the descriptor
// `input` (-1: this process's own) and whose standard output and error go
// to files; a body that returns ends the child with exit code 0.
inline Outcome RunForked(const std::function<void()>& body, int input = -1) {
    Folder streams;
    const fs::path out = streams / "stdout", err = streams / "stderr";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (input >= 0)
            dup2(input, STDIN_FILENO);
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        body();
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    Outcome outcome;
    if (child > 0 && waitpid(child, &status, 0) == child)
        outcome.exitCode = ExitCodeOf(status);
    outcome.out = ReadFile(out);
    outcome.err = ReadFile(err);
    return outcome;
}

// Runs `body` in a child process with standard output and standard error
// going to files; a body that returns ends the child with exit code 0.
inline Outcome RunInChild(const std::function<void()>& body) {
    return RunForked(body);
}

// Runs `program` in `folder` with `input` as its standard input (written
// from a file, so any size will do).  `inChild` runs in the child just
// before the program starts, its standard streams in place.
inline Outcome RunProgram(const Folder& folder, const std::string& program,
                          const std::vector<std::string>& args, const std::string& input = "",
                          const std::function<void()>& inChild = nullptr) {
    const Folder feed;
    const int in = open(feed.Write("stdin", input).c_str(), O_RDONLY);
    const Outcome outcome = RunForked(
        [&] {
            if (inChild)
                inChild();
            Exec(folder.root, program, args);
        },
        in);
    close(in);
    return outcome;
}

// Makes the locale en_US.ISO-8859-1 in `folder` from the system's locale
// sources (Debian's package `locales`) and answers the path to give as
// LOCPATH; empty where the sources or localedef are missing.
inline fs::path MakeLatin1Locale(const fs::path& folder) {
    const fs::path path = folder / "locales";
    std::error_code ignoredError;
    fs::create_directories(path, ignoredError);
    const std::string command = "localedef -i en_US -f ISO-8859-1 '" +
                                (path / "en_US.ISO-8859-1").string() + "' >/dev/null 2>&1";
    const int ignored = std::system(command.c_str());
    (void)ignored;
    // glibc's newlocale keeps its copy of a LOCPATH, which only these tests
    // set: the leak checkers of the sanitizer and memcheck builds are told.
    WriteFile(path / "lsan.supp", "leak:__argz_add_sep\n");
    WriteFile(path / "valgrind.supp",
              "{\n   newlocale keeps LOCPATH\n   Memcheck:Leak\n   ...\n   fun:newlocale\n}\n");
    return fs::exists(path / "en_US.ISO-8859-1" / "LC_CTYPE") ? path : fs::path();
}

// Sets the environment the programs this process runs get for the locale
// MakeLatin1Locale made in `locales`; an empty path takes it away again.
inline void UseLatin1Locale(const fs::path& locales) {
    const bool set = !locales.empty();
    const std::string lsan = "suppressions=" + (locales / "lsan.supp").string();
    const std::string valgrind = "--suppressions=" + (locales / "valgrind.supp").string();
    SetEnvironment("LOCPATH", set ? locales.c_str() : nullptr);
    SetEnvironment("LC_ALL", set ? "en_US.ISO-8859-1" : nullptr);
    SetEnvironment("LSAN_OPTIONS", set ? lsan.c_str() : nullptr);
    SetEnvironment("VALGRIND_OPTS", set ? valgrind.c_str() : nullptr);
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

#endif

} // namespace runutil
