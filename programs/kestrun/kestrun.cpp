// KESTRUN, the batch match program: matches every line of "trial.txt"
// against the reference names of "proof.txt", asks the operator about the
// matches it is not sure of and writes "MTCHTEST.txt", one two-column line
// per trial line.
#include <cstdint>
#include <cstdio>

#include "choice.h"
#include "console.h"
#include "kestrel.h"
#include "trialfile.h"

namespace {

constexpr const char* ProofFileName = "proof.txt";
constexpr const char* TrialFileName = "trial.txt";
constexpr const char* ResultFileName = "MTCHTEST.txt";

constexpr int16_t MaxChoices = 5;
// From this certainty on the first candidate is taken without asking.
constexpr int16_t ConfidentCertainty = 8;

[[noreturn]] void Stop(const char* message, const char* fileName) {
    ConsoleWrite(message);
    ConsoleWriteLine(fileName);
    ConsoleExit(FailureExitCode);
}

[[noreturn]] void StopWithStatus(const char* message, int16_t status) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", status);
    ConsoleWrite(message);
    ConsoleWriteLine(number);
    ConsoleExit(FailureExitCode);
}

// Each line is pushed to the file before the next query, so the lines
// written stay in it whatever ends the run.
bool WriteResultLine(std::FILE* file, const char* line) {
    std::fputs(line, file);
    std::fputs("\r\n", file);
    return std::fflush(file) == 0 && std::ferror(file) == 0;
}

[[noreturn]] void RunBatch() {
    ConsoleWriteLine();
    ConsoleWriteLine("Kestrel.dll Test");
    ConsoleWriteLine();

    uint16_t list = 0;
    int16_t status = 0;
    if (!INITLOAD(&list, MaxChoices, ProofFileName, &status))
        StopWithStatus("Oops:", status);

    TrialFile trial{};
    if (!OpenTrialFile(trial, TrialFileName))
        Stop("Cannot open ", TrialFileName);
    std::FILE* result = std::fopen(ResultFileName, "wb");
    if (result == nullptr)
        Stop("Cannot open ", ResultFileName);

    ConsoleWriteLine("Press Enter for default Choice of 1");
    char query[TrialLineMax + 1];
    char line[OutputLineSize];
    const char* results[KestrelMaxResults] = {};
    int16_t certainty = 0;
    int16_t resultCount = 0;
    do {
        if (!ReadTrialLine(trial, query))
            Stop("Cannot read ", TrialFileName);
        if (!PERFORMMATCH(&list, query, &certainty, &resultCount, results, &status))
            StopWithStatus("Oops2:", status);
        if (certainty >= ConfidentCertainty) {
            // A confident match has a candidate; should one ever come
            // without, the slot holds the previous match's freed text.
            const char* first = resultCount > 0 ? results[0] : "";
            ComposeOutputLine(line, QueryColumnWidth, ResultColumnWidth, query, first);
        } else {
            AskChoice(line, query, certainty, resultCount, results);
        }
        if (!WriteResultLine(result, line))
            Stop("Cannot write ", ResultFileName);
    } while (!TrialFileAtEnd(trial));
    if (TrialFileFailed(trial))
        Stop("Cannot read ", TrialFileName);

    if (std::fclose(result) != 0)
        Stop("Cannot write ", ResultFileName);
    CloseTrialFile(trial);
    if (!DESTROYMATCH(&list, &status))
        StopWithStatus("Oops3:", status);

    ConsoleWriteLine();
    ConsoleWrite("File ");
    ConsoleWrite(ResultFileName);
    ConsoleWriteLine(" created");
    ConsoleWriteLine();
    ConsoleWrite("Done. Press Enter to exit...");
    char ignored[OutputLineSize];
    ConsoleReadLine(ignored, sizeof ignored);
    ConsoleExit(0);
}

} // namespace

int main() {
    RunBatch();
}
