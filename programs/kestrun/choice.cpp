// The output line and the choice prompt.
#include "choice.h"

#include <cstdio>
#include <cstring>

#include "console.h"

// Builds the two-column result line, with the operator's answer as its second column when a match
// is uncertain. AskChoice first puts the answer's text in the caller's buffer, then lays out the
// line over it. Widths that do not fit end the process, so a return means a finished line.
char* ComposeOutputLine(char* destination, int16_t firstWidth, int16_t secondWidth,
                        const char* firstText, const char* secondText) {
    if (!ComposeResultLine(destination, firstWidth, secondWidth, firstText, secondText)) {
        ConsoleWriteLine("Oops, too long");
        ConsoleExit(FailureExitCode);
    }
    return destination;
}

void AskChoice(char* destination, const char* query, int16_t certainty, int16_t resultCount,
               const char* const* results) {
    char number[16];
    ConsoleWriteLine();
    ConsoleWrite("   ");
    ConsoleWriteShown(query);
    ConsoleWrite("   certainty=");
    std::snprintf(number, sizeof number, "%d", certainty);
    ConsoleWriteLine(number);
    ConsoleWriteLine();
    // Choices count from 1, the array from 0: choice 2 shows results[1]. With no results nothing
    // is listed and the prompt reads "1 to 0".
    for (int i = 1; i <= resultCount; ++i) {
        std::snprintf(number, sizeof number, "%2d ", i);
        ConsoleWrite(number);
        ConsoleWriteShown(results[i - 1]);
        ConsoleWriteLine();
    }
    ConsoleWrite("Choice > [1 to ");
    std::snprintf(number, sizeof number, "%d", resultCount);
    ConsoleWrite(number);
    ConsoleWriteLine("] [9=no match] [corrected string]");
    ConsoleWrite("Choice > ");

    char answer[OutputLineSize];
    ConsoleReadLine(answer, sizeof answer);
    const char* text = AnswerResultText(answer, resultCount, results);
    // Leaves room for the terminating zero within OutputLineSize bytes.
    const size_t length = strnlen(text, OutputLineSize - 1);
    std::memmove(destination, text, length);
    destination[length] = '\0';
    ComposeOutputLine(destination, QueryColumnWidth, ResultColumnWidth, query, destination);
}
