// The console's keyboard line on Windows, on standard input.  Breaks (Ctrl+C, Ctrl+Break, the
// console window closed) reach the process as console control events, handled while it waits for a
// line. Standard input is read in binary mode, so line ends and byte 26 are seen as they were typed
// or piped, exactly as on POSIX.
#include "console.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "compat.h"
#include "console_internal.h"

namespace {

std::atomic<bool> breakSeen{false};

constexpr int EndOfInputKey = EndOfDataByte; // Ctrl+Z, which ends a file's data too

// Runs on a thread of the system's while the program waits for a line:
// standard output and the result file were flushed before the wait, so
// nothing is lost by ending here and now.
BOOL WINAPI OnBreak(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        breakSeen = true;
        ExitProcess(ConsoleBreakExitCode);
    default:
        return FALSE;
    }
}

// An operator types at a console; the NUL device is a character device too,
// so the run time's _isatty cannot tell the two apart.
bool InputIsConsole() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

} // namespace

void ConsoleReadLine(char* buffer, size_t size) {
    SetConsoleCtrlHandler(OnBreak, TRUE);
    std::fflush(stdout);
    _setmode(_fileno(stdin), _O_BINARY);
    const bool console = InputIsConsole();
    KeyboardLine line{buffer, size};
    for (;;) {
        const int c = std::getc(stdin);
        if (c == EOF) {
            // A Ctrl+C at the console ends the read before its handler
            // has run on the system's thread: give it the time to end us.
            if (console) {
                for (int i = 0; i < 50 && !breakSeen; ++i)
                    Sleep(10);
                // The end of a console's input stands for this line alone.
                if (!std::ferror(stdin))
                    std::clearerr(stdin);
            }
            break; // end of input, or input that cannot be read: Enter
        }
        // At a console, Ctrl+Z typed on a line is the end of input: it
        // answers this read as Enter would, and the rest of its line goes.
        if (console && c == EndOfInputKey) {
            for (int rest = c; rest != EOF && rest != '\n';)
                rest = std::getc(stdin);
            ForgetLineEnd();
            break;
        }
        if (TakeKey(line, c))
            break;
    }
    SetConsoleCtrlHandler(OnBreak, FALSE);
    // A console echoes what is typed; piped answers would leave the
    // transcript without them and the cursor in mid-line.
    FinishKeyboardLine(line, !console);
}
