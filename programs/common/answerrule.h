// The operator's answer to an uncertain match and the result line it makes:
// one rule, shared by kestrun, which reads the answer at its console, and
// kestrel review, which gets it from a web page.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kestrel.h"

// Size of a line buffer: at most KestrelMaxText characters and a
// terminating zero.
constexpr size_t OutputLineSize = KestrelMaxText + 1;

// Column widths of the result file: the query, then the chosen result.
constexpr int16_t QueryColumnWidth = 30;
constexpr int16_t ResultColumnWidth = 40;

// The most bytes of an answer that count, as a console line takes them; the
// rest of a longer answer is dropped.
constexpr size_t AnswerMaxBytes = 126;

// Result texts that are not a candidate.
constexpr const char* NoMatchText = "*nm*";
constexpr const char* BadChoiceText = "*ERROR*";

// Builds into `destination` (OutputLineSize bytes) a line of exactly
// firstWidth + secondWidth characters: the start of `firstText` in the first
// column, the start of `secondText` in the second, blanks elsewhere.
// `secondText` may be `destination` itself.  False, with `destination`
// untouched, when the widths add up to 256 or more.
bool ComposeResultLine(char* destination, int16_t firstWidth, int16_t secondWidth,
                       const char* firstText, const char* secondText);

// The number an answer names: empty means 1, one digit or two digits (a
// leading zero allowed) their value; -1 for anything else, which is a
// corrected text.
int ParseChoice(const char* answer);

// The result text for a chosen number: 9 is "no match" whatever the
// candidates, 1 to resultCount a candidate, any other number an error mark.
const char* ChooseResultText(int choice, int16_t resultCount, const char* const* results);

// The result an answer gives (at most AnswerMaxBytes bytes of it, as
// typed): the text of the number it names, or the answer itself when it is
// a corrected text.
const char* AnswerResultText(const char* answer, int16_t resultCount, const char* const* results);
