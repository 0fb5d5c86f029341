// The part of the console that is the same on every system: what is
// written to standard output, how the keys read make a keyboard line, and
// how the process ends.  Reading the keys is each system's own (posix/,
// windows/).
#include "console.h"

#include <cstdio>
#include <cstdlib>

#include "console_internal.h"
#include "shownname.h"

namespace {

// A carriage return ended the last line; a line feed right after it belongs
// to that line end, not to the next line.  Kept across reads so that a bare
// carriage return never makes the program wait for one more character.
bool lineFeedPending = false;

} // namespace

void ConsoleWrite(const char* text) {
    std::fputs(text, stdout);
}

void ConsoleWriteShown(const char* text) {
    std::fputs(ShownName(text, TerminalCharset()).c_str(), stdout);
}

void ConsoleWriteLine(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void ConsoleExit(int code) {
    std::fflush(stdout);
    std::exit(code & 0xFF);
}

bool TakeKey(KeyboardLine& line, int key) {
    if (lineFeedPending) {
        lineFeedPending = false;
        if (key == '\n')
            return false;
    }
    if (key == '\r') {
        lineFeedPending = true;
        return true;
    }
    if (key == '\n')
        return true;
    if (line.length < ConsoleMaxInput && line.length + 1 < line.size)
        line.buffer[line.length++] = static_cast<char>(key);
    return false;
}

void ForgetLineEnd() {
    lineFeedPending = false;
}

void FinishKeyboardLine(KeyboardLine& line, bool echo) {
    line.buffer[line.length] = '\0';
    if (echo) {
        std::fwrite(line.buffer, 1, line.length, stdout);
        ConsoleWriteLine();
    }
}
