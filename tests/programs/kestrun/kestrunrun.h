// Whole runs of the built kestrun in a fresh folder: the fixture files, the
// answers on its standard input, and what it showed, wrote and ended with.
// The runs have a POSIX form (fork and exec) and a Windows form
// (CreateProcess); the expected texts are the same on both.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runutil.h"
#endif

namespace fs = std::filesystem;

inline const char* const ProgramPath = KESTRUN_PATH;

// Exit code of a reported failure (999) as the parent sees it.
constexpr int Failed = 231;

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

// A folder of its own per run: the program's files in run/, its captured
// streams beside it.
struct Folder {
    fs::path root;
    Folder() {
#ifdef _WIN32
        static unsigned serial = 0;
        for (unsigned tries = 0; tries < 100 && root.empty(); ++tries) {
            const fs::path candidate =
                fs::temp_directory_path() /
                ("kestrun-run-" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(++serial) + "-" + std::to_string(GetTickCount()));
            std::error_code error;
            if (fs::create_directory(candidate, error))
                root = candidate;
        }
#else
        std::string pattern = (fs::temp_directory_path() / "kestrun-run-XXXXXX").string();
        root = mkdtemp(pattern.data());
#endif
        fs::create_directory(Run());
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path Run() const {
        return root / "run";
    }
};

struct Outcome {
    std::string console; // standard output
    std::string errors;  // standard error
    int exitCode = -1;   // -1: ended by a signal
    std::optional<std::string> result;
};

inline std::optional<std::string> ResultFile(const Folder& folder) {
    // Only a plain file is read: a test may put a device in its place.
    const fs::path path = folder.Run() / "MTCHTEST.txt";
    if (!fs::is_regular_file(fs::symlink_status(path)))
        return std::nullopt;
    return ReadFile(path);
}

#ifdef _WIN32
// Windows writes a line end to a console or a redirected standard output as
// CR LF; the expected console texts are written with LF.
inline std::string WithLineFeeds(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            plain += text[i];
    return plain;
}

inline HANDLE Inheritable(const fs::path& path, bool writing) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), writing ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ,
                       &inherit, writing ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
}

// Runs the program with the file or device `in` as its standard input; a
// program stuck waiting is ended after 30 seconds and fails the test.
inline Outcome RunWithInput(const Folder& folder, const fs::path& in) {
    const fs::path out = folder.root / "stdout";
    const fs::path err = folder.root / "stderr";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = Inheritable(in, false);
    start.hStdOutput = Inheritable(out, true);
    start.hStdError = Inheritable(err, true);
    std::wstring command = L"\"" + fs::path(ProgramPath).wstring() + L"\"";
    PROCESS_INFORMATION child{};
    Outcome outcome;
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.Run().c_str(), &start, &child);
    EXPECT_TRUE(started) << GetLastError();
    for (HANDLE h : {start.hStdInput, start.hStdOutput, start.hStdError})
        CloseHandle(h);
    if (started) {
        if (WaitForSingleObject(child.hProcess, 30000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the program did not end";
            TerminateProcess(child.hProcess, 1);
            WaitForSingleObject(child.hProcess, INFINITE);
        }
        DWORD code = 0;
        if (GetExitCodeProcess(child.hProcess, &code))
            outcome.exitCode = static_cast<int>(code);
        CloseHandle(child.hProcess);
        CloseHandle(child.hThread);
    }
    outcome.console = WithLineFeeds(ReadFile(out));
    outcome.errors = ReadFile(err);
    outcome.result = ResultFile(folder);
    return outcome;
}

// Runs the program with `answers` in a file as its standard input.
inline Outcome RunPiped(const Folder& folder, const std::string& answers) {
    const fs::path in = folder.root / "stdin";
    WriteFile(in, answers);
    return RunWithInput(folder, in);
}
#else
// The program takes no arguments.
[[noreturn]] inline void ExecProgram(const fs::path& folder) {
    runutil::Exec(folder, ProgramPath, {});
}

using runutil::ExitCodeOf;

// Runs the program with `answers` on a pipe as its standard input.
inline Outcome RunPiped(const Folder& folder, const std::string& answers) {
    int input[2];
    EXPECT_EQ(pipe(input), 0);
    // The answers fit the pipe: all written before the program starts.
    EXPECT_EQ(write(input[1], answers.data(), answers.size()),
              static_cast<ssize_t>(answers.size()));
    close(input[1]);
    const fs::path out = folder.root / "stdout";
    const fs::path err = folder.root / "stderr";
    const pid_t child = fork();
    if (child == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        ExecProgram(folder.Run());
    }
    close(input[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    Outcome outcome;
    outcome.exitCode = ExitCodeOf(status);
    outcome.console = ReadFile(out);
    outcome.errors = ReadFile(err);
    outcome.result = ResultFile(folder);
    return outcome;
}
#endif

// --- What the program should show and write, built apart from its code.

inline std::string Pad(const std::string& text, size_t width) {
    std::string cell = text.substr(0, width);
    cell.resize(width, ' ');
    return cell;
}

inline std::string Line(const std::string& query, const std::string& result) {
    return Pad(query, 30) + Pad(result, 40) + "\r\n";
}

inline const std::string Header = "\nKestrel.dll Test\n\n";
inline const std::string Prompt = "Press Enter for default Choice of 1\n";
inline const std::string Perfect = "###Perfect match\n";
// The last answer, echoed because standard input is not a terminal.
inline std::string Done(const std::string& echo = "") {
    return "\nFile MTCHTEST.txt created\n\nDone. Press Enter to exit..." + echo + "\n";
}

inline std::string Question(const std::string& query, int certainty,
                            const std::vector<std::string>& candidates, const std::string& echo) {
    std::string text = "\n   " + query + "   certainty=" + std::to_string(certainty) + "\n\n";
    for (size_t i = 0; i < candidates.size(); ++i) {
        std::string number = std::to_string(i + 1);
        text += std::string(2 - number.size(), ' ') + number + " " + candidates[i] + "\n";
    }
    text += "Choice > [1 to " + std::to_string(candidates.size()) +
            "] [9=no match] [corrected string]\n";
    return text + "Choice > " + echo + "\n";
}

// The five-name reference list and the answers it gives.
inline const std::string FiveNames =
    "DEN PIET\r\nDUPONT  MARIE PETER\r\nJONES PETER\r\nMUELLER ELISA ANN JOHNNY\r\nANA A\r\n";
inline const std::vector<std::string> JonasCandidates = {
    "JONES PETER", "MUELLER ELISA ANN JOHNNY", "DUPONT  MARIE PETER", "ANA A", "DEN PIET"};
inline const std::vector<std::string> EdnPietCandidates = {"DEN PIET", "DUPONT  MARIE PETER",
                                                           "JONES PETER", "ANA A"};
inline const std::vector<std::string> DenECandidates = {
    "DEN PIET", "DUPONT  MARIE PETER", "MUELLER ELISA ANN JOHNNY", "JONES PETER", "ANA A"};

struct RunCase {
    const char* name;
    std::optional<std::string> proof, trial, oldResult;
    std::string answers;
    std::string console;
    int exitCode;
    std::optional<std::string> result; // nullopt: no result file
    std::string errors = "";           // must appear on standard error
};

inline void Check(const RunCase& c) {
    SCOPED_TRACE(c.name);
    Folder folder;
    if (c.proof)
        WriteFile(folder.Run() / "proof.txt", *c.proof);
    if (c.trial)
        WriteFile(folder.Run() / "trial.txt", *c.trial);
    if (c.oldResult)
        WriteFile(folder.Run() / "MTCHTEST.txt", *c.oldResult);
    const Outcome outcome = RunPiped(folder, c.answers);
    EXPECT_EQ(outcome.console, c.console);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(outcome.result, c.result);
#ifndef _WIN32
    // Windows shows the error dialog as a window, never as text: what it
    // says is checked by the dialog's own test.
    EXPECT_NE(outcome.errors.find(c.errors), std::string::npos) << outcome.errors;
#endif
}
