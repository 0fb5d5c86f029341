// Runs of the built kestrun that need what only POSIX systems have, built
// for Linux only (tests/CMakeLists.txt says why): a break and Ctrl+D at the
// prompt on a pseudo-terminal, a full device as the result file, and names
// shown under a Latin-1 locale.
#include "kestrunrun.h"

#include <pty.h>

namespace {

// A full disk must not end in "created" and exit code 0.
TEST(KestrunRun, ResultFileOnAFullDevice) {
    Folder folder;
    WriteFile(folder.Run() / "proof.txt", FiveNames);
    WriteFile(folder.Run() / "trial.txt", "DEN PIET\r\nJONES PETER\r\n");
    fs::create_symlink("/dev/full", folder.Run() / "MTCHTEST.txt");
    const Outcome outcome = RunPiped(folder, "");
    EXPECT_EQ(outcome.console, Header + Prompt + Perfect + "Cannot write MTCHTEST.txt\n");
    EXPECT_EQ(outcome.exitCode, Failed);
}

using runutil::ReadUntil;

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
        const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
        ASSERT_GE(child, 0);
        if (child == 0)
            ExecProgram(folder.Run());
        std::string seen;
        const bool prompted = ReadUntil(terminal, seen, "corrected string]\r\nChoice > ");
        EXPECT_TRUE(prompted) << seen;
        if (c.hangUp) {
            close(terminal);
        } else {
            EXPECT_EQ(write(terminal, "\x03", 1), 1);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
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
    EXPECT_EQ(write(terminal, "\x04", 1), 1);
    // The next question waits for its answer: it is not taken as Enter.
    seen.clear();
    EXPECT_TRUE(ReadUntil(terminal, seen, "   EDN PIET   certainty=5") &&
                ReadUntil(terminal, seen, legend))
        << seen;
    usleep(200000);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the program did not wait for an answer";
    EXPECT_EQ(ResultFile(folder), Line("DEN PIET", "DEN PIET") + Line("JONAS", "JONES PETER"));
    EXPECT_EQ(write(terminal, "2\r", 2), 2);
    // So does the last prompt; Ctrl+D answers it.
    seen.clear();
    EXPECT_TRUE(ReadUntil(terminal, seen, "Done. Press Enter to exit...")) << seen;
    usleep(200000);
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the program did not wait at the end";
    EXPECT_EQ(write(terminal, "\x04", 1), 1);
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(ExitCodeOf(status), 0);
    close(terminal);
    EXPECT_EQ(ResultFile(folder), Line("DEN PIET", "DEN PIET") + Line("JONAS", "JONES PETER") +
                                      Line("EDN PIET", "DUPONT  MARIE PETER"));
}

TEST(KestrunRun, NamesUnderALatin1Locale) {
    // Such a terminal takes bytes 128 to 159 for C1 controls, in a name that
    // is valid UTF-8 too: each is shown as '?', the result file keeps them.
    Folder folder;
    const fs::path locales = runutil::MakeLatin1Locale(folder.root);
    ASSERT_FALSE(locales.empty()) << "localedef and the package locales are needed";
    const std::string entry = "\xC2\x9B"
                              "2JFORGED M\xC3\x9CLLER \xDC";
    const std::string trial = "forged\xC2\x9B"
                              "1m\xC3\x9F";
    WriteFile(folder.Run() / "proof.txt", entry + "\r\n" + entry + "\r\n");
    WriteFile(folder.Run() / "trial.txt", trial + "\r\n");
    runutil::UseLatin1Locale(locales);
    const Outcome outcome = RunPiped(folder, "\n");
    runutil::UseLatin1Locale({});
    const std::string shown = "\xC2?2JFORGED M\xC3?LLER \xDC";
    EXPECT_EQ(outcome.console,
              Header + Prompt + Question("forged\xC2?1m\xC3?", 0, {shown, shown}, "") + Done());
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.result, Line(trial, entry));
}

} // namespace
