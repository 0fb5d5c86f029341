// The part of the console that is the same on every system: what is
// written to standard output and how the process ends.  Reading a keyboard
// line is each system's own (posix/, windows/).
#include "console.h"

#include <cstdio>
#include <cstdlib>

void ConsoleWrite(const char* text) {
    std::fputs(text, stdout);
}

void ConsoleWriteShown(const char* text) {
    for (const char* at = text; *at != '\0'; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        std::fputc(byte < 32 || byte == 127 ? '?' : byte, stdout);
    }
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
