// The batch program's output line and the operator's choice for a match it
// is not sure of.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compat.h"

// Size of a line buffer: at most 255 characters and a terminating zero.
constexpr size_t OutputLineSize = 256;

// Column widths of the result file: the query, then the chosen result.
constexpr int16_t QueryColumnWidth = 30;
constexpr int16_t ResultColumnWidth = 40;

// Exit code of every failure the program reports.
constexpr int FailureExitCode = FatalExitCode;

// Result texts that are not a candidate.
constexpr const char* NoMatchText = "*nm*";
constexpr const char* BadChoiceText = "*ERROR*";

// Builds into `destination` (OutputLineSize bytes) a line of exactly
// firstWidth + secondWidth characters: the start of `firstText` in the first
// column, the start of `secondText` in the second, blanks elsewhere.
// `secondText` may be `destination` itself.  Widths adding up to 256 or more
// end the program.
char* ComposeOutputLine(char* destination, int16_t firstWidth, int16_t secondWidth,
                        const char* firstText, const char* secondText);

// The number an answer names: empty means 1, one digit or two digits (a
// leading zero allowed) their value; -1 for anything else, which is a
// corrected text.
int ParseChoice(const char* answer);

// The result text for a chosen number: 9 is "no match" whatever the
// candidates, 1 to resultCount a candidate, any other number an error mark.
const char* ChooseResultText(int choice, int16_t resultCount, const char* const* results);

// Shows the query and its candidates (every control character as '?'), asks the
// operator and builds the output line from the answer (the texts as they
// are).
void AskChoice(char* destination, const char* query, int16_t certainty, int16_t resultCount,
               const char* const* results);
