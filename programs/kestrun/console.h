// The text console of the batch program: a stand-in for a scrolling console
// window, on standard output (text) and standard input (keyboard lines).
//
// Only the program uses it; the library knows nothing of it.  Output is
// flushed at every line end, before every read and before the process ends,
// so what was written is on screen whatever ends the run.
#pragma once

#include <cstddef>

#include "answerrule.h"

// The most characters one keyboard line takes; the rest of a longer line is
// discarded.
constexpr size_t ConsoleMaxInput = AnswerMaxBytes;

// Exit code when the operator breaks off (Ctrl+C) or the terminal goes away
// while the program waits for a keyboard line.
constexpr int ConsoleBreakExitCode = 255;

void ConsoleWrite(const char* text);
void ConsoleWriteLine(const char* text = "");
// Writes text read from a file (a name) with every control character shown
// as '?' for the terminal's character set (ShownName), so that no byte of
// it can act on the terminal.
void ConsoleWriteShown(const char* text);

// Reads one keyboard line into `buffer` (at most ConsoleMaxInput characters
// and a terminating zero; `size` must be above ConsoleMaxInput).  A carriage
// return, a line feed, or both together end the line.  The end of standard
// input ends the line as Enter would.  At a terminal that end (Ctrl+D)
// answers this read only: the next read waits for the keyboard again.  The
// end of input that is not a terminal stays: every later read answers at
// once with an empty line.  When standard input is not a terminal, the line
// taken is echoed, as typing would show it.  Ctrl+C or a hang-up while
// waiting ends the process with ConsoleBreakExitCode.
void ConsoleReadLine(char* buffer, size_t size);

// Flushes the console and ends the process.  Only the low eight bits of the
// code reach the parent (999 reads as 231).
[[noreturn]] void ConsoleExit(int code);
