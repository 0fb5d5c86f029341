// The batch program's output line and the operator's choice for a match it
// is not sure of, asked at the console.
#pragma once

#include <cstddef>
#include <cstdint>

#include "answerrule.h"
#include "compat.h"

// Exit code of every failure the program reports.
constexpr int FailureExitCode = FatalExitCode;

// Builds into `destination` (OutputLineSize bytes) a line of exactly
// firstWidth + secondWidth characters: the start of `firstText` in the first
// column, the start of `secondText` in the second, blanks elsewhere.
// `secondText` may be `destination` itself.  Widths adding up to 256 or more
// end the program.  The answer rule and the line's layout are shared with
// kestrel review (answerrule.h).
char* ComposeOutputLine(char* destination, int16_t firstWidth, int16_t secondWidth,
                        const char* firstText, const char* secondText);

// Shows the query and its candidates (every control character as '?'), asks the
// operator and builds the output line from the answer (the texts as they
// are).
void AskChoice(char* destination, const char* query, int16_t certainty, int16_t resultCount,
               const char* const* results);
