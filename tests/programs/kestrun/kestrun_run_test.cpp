// Whole runs of the built kestrun in a fresh folder: fixture files, answers
// piped in, and the console text, the result file's bytes and the exit code
// compared.
//
// The reference list of most runs and the candidates it gives are those of
// an independently computed answer set (a five-name list); the other runs
// use exact matches, queries without candidates, or one name listed twice
// (a tie, so both are candidates).
#include "kestrunrun.h"

namespace {

// Runs kestrun on prepared files and compares what it leaves behind. A RunCase names the starting
// files, the piped input and the expected console text, exit code and result file; std::nullopt
// stands for a file that is not there. Check carries out the run and the comparison, while
// Question, Done and Line build the expected pieces. The last test calls RunPiped itself, because
// it needs a folder where the result file should be.
TEST(KestrunRun, AnswerForms) {
    const std::string jonas = Question("JONAS", 5, JonasCandidates, "");
    // JONAS has five candidates, so 5 is the last number that picks a name and 12 is out of range.
    // 100 and a 1 after a blank are taken as names, and 60 characters are more than the result
    // column of 40 holds.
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
    for (const Answer& a : answers) {
        // The input has two line ends: the first finishes the answer, the second answers the
        // prompt at the end of the run.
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
    const std::string name50 = "Papadopoulou-Konstantinidou Alexandra Evangelia Xu";
    const std::string name255 = [] {
        std::string s;
        // The text is 18 characters long and is added 15 times, giving 270, before the cut to 255.
        // The cut falls after the third letter of Van, and that last character becomes z so that
        // it differs from the repeated text.
        while (s.size() < 255)
            s += "Van Der Berg Anna ";
        s.resize(255);
        s.back() = 'z';
        return s;
    }();
    // The longest answer that is taken whole. Its case adds tail to the same line, which is
    // dropped and does not become the answer to the next prompt; that prompt gets the following
    // line.
    const std::string long126(126, 'k');
    // In the first case the input answers four questions: 2 for JONAS, Enter for EDN PIET, 9 for
    // DEN E and Enter for the tab line, which has no candidates and so gives *ERROR*. The tab is
    // shown as ? but kept in the file. Once the input is over, its end counts as Enter at each
    // prompt left. A missing input file leaves an old result file as it was; an empty query is met
    // after that file has been emptied, so only the lines written in this run remain.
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
    // top and hide what follows, listed twice so that the match is a tie and
    // is asked; and a trial name with escapes of its own.  The screen shows
    // '?' for each control character, the result file the bytes as they are.
    struct Case {
        const char* name;
        // The UTF-8 control character C2 9B is two bytes but becomes a single ?, while the letters
        // DC and E9 in the Latin-1 names and the pairs C3 9C and C3 9F come through unchanged.
        std::string entry, shownEntry, trial, shownTrial;
    } cases[] = {
        {"C0 controls", "\x1b[2J\x1b[HFORGED TEXT\x1b[8m", "?[2J?[HFORGED TEXT?[8m",
         "forged\x1b[1mtext\a\x7f", "forged?[1mtext??"},
        // Byte 155 is CSI on an 8-bit terminal.
        {"C1 bytes in a Latin-1 name, its letters kept",
         "\x9b"
         "2J\x9bHFORGED M\xDCLLER",
         "?2J?HFORGED M\xDCLLER",
         "forged\x9b"
         "1m\x85\xE9",
         "forged?1m?\xE9"},
        {"C1 characters in a UTF-8 name, \xC3\x9C and \xC3\x9F kept",
         "\xC2\x9b"
         "2JFORGED M\xC3\x9CLLER STRA\xC3\x9F"
         "E",
         "?2JFORGED M\xC3\x9CLLER STRA\xC3\x9F"
         "E",
         "forged\xC2\x9b"
         "1m\xC3\x9F",
         "forged?1m\xC3\x9F"},
    };
    // Enter takes the first of the two equal candidates, so the result line must hold the bytes of
    // the entry and not the text shown.
    for (const Case& c : cases)
        Check(RunCase{
            c.name, c.entry + "\r\n" + c.entry + "\r\n", c.trial + "\r\n", std::nullopt, "\n",
            Header + Prompt + Question(c.shownTrial, 0, {c.shownEntry, c.shownEntry}, "") + Done(),
            0, Line(c.trial, c.entry)});
}

TEST(KestrunRun, ResultFileThatCannotBeOpened) {
    {
        SCOPED_TRACE("a folder in its place");
        Folder folder;
        WriteFile(folder.Run() / "proof.txt", FiveNames);
        WriteFile(folder.Run() / "trial.txt", "DEN PIET\r\n");
        // A directory of that name makes opening the file for writing fail. The expected console
        // text has no Prompt in it: the run ends before the first query is handled.
        fs::create_directory(folder.Run() / "MTCHTEST.txt");
        const Outcome outcome = RunPiped(folder, "");
        EXPECT_EQ(outcome.console, Header + "Cannot open MTCHTEST.txt\n");
        EXPECT_EQ(outcome.exitCode, Failed);
    }
}

} // namespace
