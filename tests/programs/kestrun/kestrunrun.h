// Whole runs of the built kestrun in a fresh folder: the fixture files, the
// answers on its standard input, and what it showed, wrote and ended with.
// The runs are runutil.h's; the expected texts are the same on POSIX and
// Windows.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "runutil.h"

namespace fs = std::filesystem;
using runutil::ReadFile;
using runutil::WriteFile;

inline const char* const ProgramPath = KESTRUN_PATH;

// Exit code of a reported failure (999) as the parent sees it.
constexpr int Failed = 231;

// A scratch folder per run: the program's files in run/, where it runs.
struct Folder : runutil::Folder {
    Folder() { fs::create_directory(Run()); }
    fs::path Run() const { return root / "run"; }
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

// Runs the program with the file or device `in` as its standard input.
inline Outcome RunWithInput(const Folder& folder, const fs::path& in) {
    const runutil::Folder streams;
    const fs::path out = streams / "stdout", err = streams / "stderr";
    const HANDLE handles[] = {runutil::Inheritable(in, false), runutil::Inheritable(out, true),
                              runutil::Inheritable(err, true)};
    Outcome outcome;
    outcome.exitCode =
        runutil::RunWithHandles(folder.Run(), ProgramPath, {}, handles[0], handles[1], handles[2]);
    for (const HANDLE h : handles)
        CloseHandle(h);
    outcome.console = WithLineFeeds(ReadFile(out));
    outcome.errors = ReadFile(err);
    outcome.result = ResultFile(folder);
    return outcome;
}

// Runs the program with `answers` in a file as its standard input.
inline Outcome RunPiped(const Folder& folder, const std::string& answers) {
    const runutil::Folder feed;
    return RunWithInput(folder, feed.Write("stdin", answers));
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
    const runutil::Outcome run = runutil::RunForked([&] { ExecProgram(folder.Run()); }, input[0]);
    close(input[0]);
    Outcome outcome;
    outcome.exitCode = run.exitCode;
    outcome.console = run.out;
    outcome.errors = run.err;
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
