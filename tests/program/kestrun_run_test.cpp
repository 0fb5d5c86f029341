// Whole runs of the built kestrun in a fresh folder: fixture files, answers
// piped in, and the console text, the result file's bytes and the exit code
// compared.  Runs under a pseudo-terminal break off at the prompt, or answer
// with Ctrl+D.
//
// The reference list of most runs and the candidates it gives are those of
// an independently computed answer set (a five-name list); the other runs
// use exact matches, queries without candidates, or one name listed twice
// (a tie, so both are candidates).
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "runutil.h"

namespace {

namespace fs = std::filesystem;

// A RunCase describes one piped run: Check writes its files into a new Folder, RunPiped forks the
// program and gathers an Outcome, and the two are compared. The expected text is put together by
// Header, Question, Line and the other builders, so a change in the program's wording or column
// widths has to be made there too. The terminal tests go round RunPiped: they fork under a
// pseudo-terminal, wait for a prompt, send a control byte or hang up, then look at the exit code
// and the result file. In both ways the Folder must outlive the child, since its destructor
// deletes the files.
const char* const ProgramPath = KESTRUN_PATH;

// Exit code of a reported failure (999) as the parent sees it.
constexpr int Failed = 231;

using runutil::ExitCodeOf;
using runutil::ReadFile;
using runutil::ReadUntil;
using runutil::WriteFile;

// A folder of its own per run: the program's files in run/, its captured
// streams beside it.
struct Folder {
    // Owned by this object. Pass a Folder by reference: the destructor of a copy would delete the
    // tree while the original is still in use.
    fs::path root;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "kestrun-run-XXXXXX").string();
        // mkdtemp overwrites the six X's in the buffer it is given, so the pattern has to be a
        // writable string and not a literal.
        root = mkdtemp(pattern.data());
        fs::create_directory(Run());
    }
    ~Folder() {
        std::error_code ignored;
        // The overload with an error code does not throw on a failed removal, which matters in a
        // destructor. A symbolic link is removed itself, not what it points to, so the link to
        // /dev/full is no danger to the device.
        fs::remove_all(root, ignored);
    }
    fs::path Run() const { return root / "run"; }
};

// The program takes no arguments.
[[noreturn]] void ExecProgram(const fs::path& folder) {
    // Runs in the forked child, which must not return from here: it would carry on with the rest
    // of the tests as a second process.
    runutil::Exec(folder, ProgramPath, {});
}

// `result` keeps two cases apart: nullopt when no plain result file is there, an empty string when
// the file exists without content.
struct Outcome {
    std::string console; // standard output
    std::string errors;  // standard error
    int exitCode = -1;   // -1: ended by a signal
    std::optional<std::string> result;
};

std::optional<std::string> ResultFile(const Folder& folder) {
    // Only a plain file is read: a test may put a device in its place.
    const fs::path path = folder.Run() / "MTCHTEST.txt";
    // symlink_status looks at the link itself, so a link to a device is not a regular file and
    // gives nullopt instead of a read from the device.
    if (!fs::is_regular_file(fs::symlink_status(path)))
        return std::nullopt;
    return ReadFile(path);
}

// Runs the program with `answers` on a pipe as its standard input.
Outcome RunPiped(const Folder& folder, const std::string& answers) {
    // input[0] is the end the child reads, input[1] the end the answers are written to.
    int input[2];
    EXPECT_EQ(pipe(input), 0);
    // The answers fit the pipe: all written before the program starts.
    EXPECT_EQ(write(input[1], answers.data(), answers.size()),
              static_cast<ssize_t>(answers.size()));
    // Closed before the fork, so the child inherits no writing end. With one still open, a read
    // after the last answer would wait for more instead of meeting the end of input.
    close(input[1]);
    const fs::path out = folder.root / "stdout";
    const fs::path err = folder.root / "stderr";
    const pid_t child = fork();
    if (child == 0) {
        dup2(input[0], STDIN_FILENO);
        // The output goes to files and not to pipes: the parent can wait for the child first and
        // read afterwards, and no full pipe can stop the child.
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        ExecProgram(folder.Run());
    }
    close(input[0]);
    int status = 0;
    // The streams and the result file are read after the child has ended, so they are complete by
    // then.
    EXPECT_EQ(waitpid(child, &status, 0), child);
    Outcome outcome;
    outcome.exitCode = ExitCodeOf(status);
    outcome.console = ReadFile(out);
    outcome.errors = ReadFile(err);
    outcome.result = ResultFile(folder);
    return outcome;
}

// --- What the program should show and write, built apart from its code.

std::string Pad(const std::string& text, size_t width) {
    // Cuts first, then fills, so the cell has exactly `width` bytes: "JONAS" at width 30 gets 25
    // spaces, and a 45-byte query loses its last 15.
    std::string cell = text.substr(0, width);
    cell.resize(width, ' ');
    return cell;
}

// A result line is 30 bytes of query, 40 bytes of result and CR LF, 72 bytes in all, whatever the
// length of the two texts.
std::string Line(const std::string& query, const std::string& result) {
    return Pad(query, 30) + Pad(result, 40) + "\r\n";
}

const std::string Header = "\nKestrel.dll Test\n\n";
const std::string Prompt = "Press Enter for default Choice of 1\n";
// Expected for exact matches, whatever their case. A confident match that is not exact, such as
// "Den" for DEN PIET in WholeRuns, is written to the file without any console text.
const std::string Perfect = "###Perfect match\n";
// The last answer, echoed because standard input is not a terminal.
std::string Done(const std::string& echo = "") {
    return "\nFile MTCHTEST.txt created\n\nDone. Press Enter to exit..." + echo + "\n";
}

// The query is shown in full here, unlike in the result file, where Line cuts it to 30 bytes.
// Without candidates the list is empty and the legend reads "[1 to 0]".
std::string Question(const std::string& query, int certainty,
                     const std::vector<std::string>& candidates, const std::string& echo) {
    std::string text = "\n   " + query + "   certainty=" + std::to_string(certainty) + "\n\n";
    for (size_t i = 0; i < candidates.size(); ++i) {
        std::string number = std::to_string(i + 1);
        // Numbers are set right in two columns: " 1", but "10". The subtraction is unsigned, so
        // this holds for at most 99 candidates; the lists here have five or fewer.
        text += std::string(2 - number.size(), ' ') + number + " " + candidates[i] + "\n";
    }
    text += "Choice > [1 to " + std::to_string(candidates.size()) +
            "] [9=no match] [corrected string]\n";
    return text + "Choice > " + echo + "\n";
}

// The five-name reference list and the answers it gives.
const std::string FiveNames =
    "DEN PIET\r\nDUPONT  MARIE PETER\r\nJONES PETER\r\nMUELLER ELISA ANN JOHNNY\r\nANA A\r\n";
// The order is the ranking, and an answer picks by place from 1: for JONAS the answer 3 gives
// "DUPONT  MARIE PETER", whose two spaces are kept as they stand in the list.
const std::vector<std::string> JonasCandidates = {"JONES PETER", "MUELLER ELISA ANN JOHNNY",
                                                  "DUPONT  MARIE PETER", "ANA A", "DEN PIET"};
// Four of the five names: MUELLER ELISA ANN JOHNNY is not proposed for EDN PIET, so this legend
// ends at 4.
const std::vector<std::string> EdnPietCandidates = {"DEN PIET", "DUPONT  MARIE PETER",
                                                    "JONES PETER", "ANA A"};
const std::vector<std::string> DenECandidates = {
    "DEN PIET", "DUPONT  MARIE PETER", "MUELLER ELISA ANN JOHNNY", "JONES PETER", "ANA A"};

struct RunCase {
    const char* name;
    // nullopt means the file is not created before the run; an empty string creates it with no
    // content. The two lead to different failures for trial.txt.
    std::optional<std::string> proof, trial, oldResult;
    std::string answers;
    std::string console;
    // Either 0 or Failed: a parent sees the low 8 bits of an exit code, and 999 - 3 * 256 = 231.
    int exitCode;
    std::optional<std::string> result; // nullopt: no result file
    std::string errors = "";           // must appear on standard error
};

// Each case gets a Folder of its own, so no result file or captured stream of an earlier case can
// be seen by a later one.
void Check(const RunCase& c) {
    SCOPED_TRACE(c.name);
    Folder folder;
    if (c.proof)
        WriteFile(folder.Run() / "proof.txt", *c.proof);
    if (c.trial)
        WriteFile(folder.Run() / "trial.txt", *c.trial);
    // Stands for the result of an earlier run. Comparing it afterwards tells whether the program
    // replaced, emptied or left the file.
    if (c.oldResult)
        WriteFile(folder.Run() / "MTCHTEST.txt", *c.oldResult);
    const Outcome outcome = RunPiped(folder, c.answers);
    EXPECT_EQ(outcome.console, c.console);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(outcome.result, c.result);
    // A search for part of the text. The default empty `errors` is found at position 0, so a case
    // that does not set it makes no demand on standard error.
    EXPECT_NE(outcome.errors.find(c.errors), std::string::npos) << outcome.errors;
}

TEST(KestrunRun, AnswerForms) {
    const std::string jonas = Question("JONAS", 5, JonasCandidates, "");
    struct Answer {
        std::string typed, chosen;
    } answers[] = {
        {"", "JONES PETER"},
        {"2", "MUELLER ELISA ANN JOHNNY"},
        {"5", "DEN PIET"},
        {"9", "*nm*"},
        {"09", "*nm*"},
        {"0", "*ERROR*"},
        {"00", "*ERROR*"},
        {"12", "*ERROR*"},
        {"Jonas Pieter", "Jonas Pieter"},
        {" 1", " 1"},
        {"100", "100"},
        {std::string(60, 'c'), std::string(60, 'c')},
    };
    // By the table, one or two digits are a number: 1 to 5 choose, 9 and 09 mean no match, and 0,
    // 00 and 12 are errors. Other texts are taken as the corrected name, among them " 1" with its
    // space and "100" with its three digits.
    for (const Answer& a : answers) {
        // The second newline answers the last prompt. The 60-character answer is echoed whole on
        // the console, while Line expects its first 40 characters in the file.
        RunCase c{"answer",
                  FiveNames,
                  std::string("JONAS\r\n"),
                  std::nullopt,
                  a.typed + "\n\n",
                  Header + Prompt + Question("JONAS", 5, JonasCandidates, a.typed) + Done(),
                  0,
                  Line("JONAS", a.chosen)};
        SCOPED_TRACE("answer '" + a.typed + "'");
        Check(c);
    }
}

TEST(KestrunRun, WholeRuns) {
    const std::string query45 = "123456789012345678901234567890123456789012345";
    // Exactly 50 characters, 10 more than the result column: the file is expected to hold
    // "Papadopoulou-Konstantinidou Alexandra Ev".
    const std::string name50 = "Papadopoulou-Konstantinidou Alexandra Evangelia Xu";
    const std::string name255 = [] {
        std::string s;
        while (s.size() < 255)
            s += "Van Der Berg Anna ";
        // 15 copies of 18 characters make 270; the cut to 255 leaves 14 whole copies (252) and
        // "Van", whose last letter then becomes 'z'.
        s.resize(255);
        s.back() = 'z';
        return s;
    }();
    // As long as an answer may be. In its case "tail" follows on the same line and is dropped, and
    // the next line, "ignored", goes to the last prompt.
    const std::string long126(126, 'k');
    // The cases also fix the order of the start: proof.txt is loaded and trial.txt opened before
    // the result file is touched, and Prompt comes after all three. So a missing input shows
    // Header and the error alone and keeps old results, while an empty query fails after Prompt,
    // with an old file already emptied and earlier lines kept.
    const RunCase cases[] = {
        {"confident and asked lines, in trial order; an old result file replaced", FiveNames,
         std::string("DEN PIET\r\nJONAS\r\nDen\r\nEDN PIET\r\nDEN E\r\nANA ELISA\r\n\t"),
         std::string(500, 'x'), "2\n\n9\n\n",
         Header + Prompt + Perfect + Question("JONAS", 5, JonasCandidates, "2") +
             Question("EDN PIET", 5, EdnPietCandidates, "") +
             Question("DEN E", 6, DenECandidates, "9") + Question("?", 0, {}, "") + Done(),
         0,
         Line("DEN PIET", "DEN PIET") + Line("JONAS", "MUELLER ELISA ANN JOHNNY") +
             Line("Den", "DEN PIET") + Line("EDN PIET", "DEN PIET") + Line("DEN E", "*nm*") +
             Line("ANA ELISA", "ANA A") + Line("\t", "*ERROR*")},
        {"answers end early: the rest are Enter", FiveNames, std::string("JONAS\r\nEDN PIET\r\n"),
         std::nullopt, "3\n",
         Header + Prompt + Question("JONAS", 5, JonasCandidates, "3") +
             Question("EDN PIET", 5, EdnPietCandidates, "") + Done(),
         0, Line("JONAS", "DUPONT  MARIE PETER") + Line("EDN PIET", "DEN PIET")},
        {"answers ended by CR LF or CR", FiveNames, std::string("JONAS\r\nEDN PIET\r\nDEN E"),
         std::nullopt, "4\r\n2\r9\r\n",
         Header + Prompt + Question("JONAS", 5, JonasCandidates, "4") +
             Question("EDN PIET", 5, EdnPietCandidates, "2") +
             Question("DEN E", 6, DenECandidates, "9") + Done(),
         0,
         Line("JONAS", "ANA A") + Line("EDN PIET", "DUPONT  MARIE PETER") + Line("DEN E", "*nm*")},
        {"an answer line takes 126 characters", FiveNames, std::string("JONAS\r\n"), std::nullopt,
         long126 + "tail\nignored\n",
         Header + Prompt + Question("JONAS", 5, JonasCandidates, long126) + Done("ignored"), 0,
         Line("JONAS", long126)},
        {"45-character query without candidates", FiveNames, query45 + "\r\n", std::nullopt,
         "Vandenberghe M\n", Header + Prompt + Question(query45, 0, {}, "Vandenberghe M") + Done(),
         0, Line(query45, "Vandenberghe M")},
        {"50-character result", name50 + "\r\nDEN PIET\r\n",
         std::string("papadopoulou-konstantinidou"
                     " alexandra evangelia xu"),
         std::nullopt, "", Header + Prompt + Perfect + Done(), 0,
         Line("papadopoulou-konstantinidou alexandra evangelia xu", name50)},
        {"line ends of Unix and of CR alone; last line without an end", FiveNames,
         std::string("den piet\nJONES PETER\rana a"), std::nullopt, "",
         Header + Prompt + Perfect + Perfect + Perfect + Done(), 0,
         Line("den piet", "DEN PIET") + Line("JONES PETER", "JONES PETER") +
             Line("ana a", "ANA A")},
        {"a 300-character line is matched on its first 255", name255 + "\r\nJONES PETER\r\n",
         name255 + std::string(45, 'Q') + "\r\njones peter\r\n", std::nullopt, "",
         Header + Prompt + Perfect + Perfect + Done(), 0,
         Line(name255, name255) + Line("jones peter", "JONES PETER")},
        {"nothing after Ctrl-Z is read", FiveNames, std::string("DEN PIET\r\n\x1aJONAS\r\n"),
         std::nullopt, "", Header + Prompt + Perfect + Done(), 0, Line("DEN PIET", "DEN PIET")},
        {"empty trial file: an empty query", FiveNames, std::string(""), std::string("old"), "",
         Header + Prompt + "Oops2:106\n", Failed, std::string("")},
        {"trailing empty line: earlier lines stay", FiveNames,
         std::string("DEN PIET\r\nJONAS\r\n\r\n"), std::nullopt, "1\n",
         Header + Prompt + Perfect + Question("JONAS", 5, JonasCandidates, "1") + "Oops2:106\n",
         Failed, Line("DEN PIET", "DEN PIET") + Line("JONAS", "JONES PETER")},
        {"missing proof.txt: the result file is left alone", std::nullopt,
         std::string("DEN PIET\r\n"), std::string("old results\r\n"), "", Header + "Oops:102\n",
         Failed, std::string("old results\r\n"), "The file designated as proof.txt could not"},
        {"proof.txt without names", std::string("  \r\n\r\n"), std::string("DEN PIET\r\n"),
         std::nullopt, "", Header + "Oops:103\n", Failed, std::nullopt,
         "No data to process in proof.txt"},
        {"missing trial.txt: the result file is neither created nor emptied", FiveNames,
         std::nullopt, std::string("old results\r\n"), "", Header + "Cannot open trial.txt\n",
         Failed, std::string("old results\r\n")},
        {"missing trial.txt, no result file", FiveNames, std::nullopt, std::nullopt, "",
         Header + "Cannot open trial.txt\n", Failed, std::nullopt},
    };
    for (const RunCase& c : cases)
        Check(c);
}

TEST(KestrunRun, NamesCannotDriveTheTerminal) {
    // A list entry that would clear the screen, write a forged text at the
    // top and hide what follows; twice, so that the match is a tie and is
    // asked.  The trial name holds escapes, a bell and a delete.
    const std::string entry = "\x1b[2J\x1b[HFORGED TEXT\x1b[8m";
    // One '?' for each control byte, here the three escapes; the printable rest of each sequence
    // stays, so the text keeps its length.
    const std::string shownEntry = "?[2J?[HFORGED TEXT?[8m";
    const std::string trial = "forged\x1b[1mtext\a\x7f";
    const std::string shownTrial = "forged?[1mtext??";
    // The empty answer takes candidate 1. Both texts are shorter than their columns (16 of 30
    // bytes, 22 of 40), so Line cuts nothing from the raw bytes.
    Check(RunCase{"control bytes shown as '?', written to the file as they are",
                  entry + "\r\n" + entry + "\r\n", trial + "\r\n", std::nullopt, "\n",
                  Header + Prompt + Question(shownTrial, 0, {shownEntry, shownEntry}, "") + Done(),
                  0, Line(trial, entry)});
}

TEST(KestrunRun, ResultFileThatCannotBeWritten) {
    {
        SCOPED_TRACE("a folder in its place");
        Folder folder;
        WriteFile(folder.Run() / "proof.txt", FiveNames);
        WriteFile(folder.Run() / "trial.txt", "DEN PIET\r\n");
        // A folder cannot be opened for writing, so the run fails at the opening, before Prompt is
        // shown.
        fs::create_directory(folder.Run() / "MTCHTEST.txt");
        const Outcome outcome = RunPiped(folder, "");
        EXPECT_EQ(outcome.console, Header + "Cannot open MTCHTEST.txt\n");
        EXPECT_EQ(outcome.exitCode, Failed);
    }
    {
        // A full disk must not end in "created" and exit code 0.
        SCOPED_TRACE("a full device");
        Folder folder;
        WriteFile(folder.Run() / "proof.txt", FiveNames);
        WriteFile(folder.Run() / "trial.txt", "DEN PIET\r\nJONES PETER\r\n");
        // /dev/full can be opened but refuses each write with "no space left", so the failure
        // comes after Prompt.
        fs::create_symlink("/dev/full", folder.Run() / "MTCHTEST.txt");
        const Outcome outcome = RunPiped(folder, "");
        // Perfect is expected once although both trial lines match exactly: the failed write of
        // the first line ends the run before the second is matched.
        EXPECT_EQ(outcome.console, Header + Prompt + Perfect + "Cannot write MTCHTEST.txt\n");
        EXPECT_EQ(outcome.exitCode, Failed);
    }
}

TEST(KestrunTerminal, BreakAtThePromptEndsWith255) {
    struct Case {
        const char* name;
        bool hangUp; // close the terminal instead of typing Ctrl+C
    } cases[] = {{"Ctrl+C", false}, {"terminal closed", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        WriteFile(folder.Run() / "proof.txt", FiveNames);
        WriteFile(folder.Run() / "trial.txt", "DEN PIET\r\nJONAS\r\nANA A\r\n");
        int terminal = -1;
        // The child gets the pseudo-terminal as its standard streams and as its controlling
        // terminal. That is what turns a typed Ctrl+C into SIGINT and the closing of the parent's
        // end into SIGHUP.
        const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
        ASSERT_GE(child, 0);
        if (child == 0)
            ExecProgram(folder.Run());
        std::string seen;
        // Waits for the prompt, so that the break meets the program at its question and not while
        // it is starting. The terminal turns "\n" into "\r\n", hence the CR here that the piped
        // runs do not have.
        const bool prompted = ReadUntil(terminal, seen, "corrected string]\r\nChoice > ");
        EXPECT_TRUE(prompted) << seen;
        if (c.hangUp) {
            close(terminal);
        } else {
            EXPECT_EQ(write(terminal, "\x03", 1), 1);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        // An ordinary exit with code 255 in both cases; a child killed by the signal would give
        // -1.
        EXPECT_EQ(ExitCodeOf(status), 255);
        if (!c.hangUp)
            close(terminal);
        // The line written before the question is in the file.
        EXPECT_EQ(ResultFile(folder), Line("DEN PIET", "DEN PIET"));
    }
}

TEST(KestrunTerminal, CtrlDAnswersOnlyItsOwnPrompt) {
    Folder folder;
    WriteFile(folder.Run() / "proof.txt", FiveNames);
    WriteFile(folder.Run() / "trial.txt", "DEN PIET\r\nJONAS\r\nEDN PIET\r\n");
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0)
        ExecProgram(folder.Run());
    const std::string legend = "corrected string]\r\nChoice > ";
    std::string seen;
    // Ctrl+D at the first question: candidate 1, as Enter.
    EXPECT_TRUE(ReadUntil(terminal, seen, "   JONAS   certainty=5") &&
                ReadUntil(terminal, seen, legend))
        << seen;
    // Ctrl+D on an empty line makes one read return no bytes, as at the end of a file, yet the
    // terminal stays open and later reads can get more input.
    EXPECT_EQ(write(terminal, "\x04", 1), 1);
    // The next question waits for its answer: it is not taken as Enter.
    seen.clear();
    // `seen` was emptied first, since the legend is the same text for both questions and the first
    // one must not satisfy this wait.
    EXPECT_TRUE(ReadUntil(terminal, seen, "   EDN PIET   certainty=5") &&
                ReadUntil(terminal, seen, legend))
        << seen;
    // Gives a program that took the old end of input for an answer 200 ms to run on, so that the
    // checks below can notice it.
    usleep(200000);
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child is still running and its process id once it
    // has ended.
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the program did not wait for an answer";
    // The line for JONAS is already in the file while the next question is open: lines are not
    // held back until the end of the run.
    EXPECT_EQ(ResultFile(folder), Line("DEN PIET", "DEN PIET") + Line("JONAS", "JONES PETER"));
    // The Enter key sends CR, which the terminal hands to the program as a newline. Answer 2 is
    // "DUPONT  MARIE PETER".
    EXPECT_EQ(write(terminal, "2\r", 2), 2);
    // So does the last prompt; Ctrl+D answers it.
    seen.clear();
    EXPECT_TRUE(ReadUntil(terminal, seen, "Done. Press Enter to exit...")) << seen;
    usleep(200000);
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the program did not wait at the end";
    EXPECT_EQ(write(terminal, "\x04", 1), 1);
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(ExitCodeOf(status), 0);
    // Closed after the child has ended: closing earlier would hang up on it, which ends a waiting
    // program with 255.
    close(terminal);
    EXPECT_EQ(ResultFile(folder), Line("DEN PIET", "DEN PIET") + Line("JONAS", "JONES PETER") +
                                      Line("EDN PIET", "DUPONT  MARIE PETER"));
}

} // namespace
