// The batch command's system parts on Windows.  Descriptors are the C run
// time's, over the system's handles; names are opened by their UTF-16 form.
#include "system.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>

#include <windows.h>

#include <shellapi.h>

#include "shownname.h"
#include "system_internal.h"

namespace {

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// A pipe with bytes waiting, or one whose writer has gone (its read
// answers the end at once).
bool PipeReady(HANDLE pipe) {
    DWORD waiting = 0;
    return PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) == 0 || waiting > 0;
}

} // namespace

std::wstring ConsoleText(const char* bytes, size_t size) {
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    std::wstring shown;
    shown.reserve(size);
    for (size_t i = 0; i < size;) {
        const size_t length = Utf8SequenceLength(std::string_view(bytes, size), i);
        if (length <= 1) {
            shown += static_cast<wchar_t>(text[i++]);
            continue;
        }
        char32_t code = text[i] & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k)
            code = (code << 6) | (text[i + k] & 0x3F);
        i += length;
        if (code < 0x10000) {
            shown += static_cast<wchar_t>(code);
        } else {
            code -= 0x10000;
            shown += static_cast<wchar_t>(0xD800 + (code >> 10));
            shown += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
        }
    }
    return shown;
}

namespace {

// A console takes characters, not bytes: what its code page would make of
// UTF-8 is not what the table says.
bool WriteConsoleText(HANDLE console, const char* bytes, size_t size, int& error) {
    const std::wstring shown = ConsoleText(bytes, size);
    constexpr size_t Piece = 8192;
    for (size_t done = 0; done < shown.size();) {
        size_t count = std::min(Piece, shown.size() - done);
        // A surrogate pair stays whole.
        if (count < shown.size() - done && shown[done + count - 1] >= 0xD800 &&
            shown[done + count - 1] <= 0xDBFF)
            --count;
        DWORD written = 0;
        if (!WriteConsoleW(console, shown.data() + done, static_cast<DWORD>(count), &written,
                           nullptr) ||
            written == 0) {
            error = ErrnoFromSystem(GetLastError());
            return false;
        }
        done += written;
    }
    return true;
}

} // namespace

int ErrnoFromSystem(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_DIRECTORY:
        return EISDIR;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    default:
        return EIO;
    }
}

std::vector<std::string> CommandArguments(int, char**) {
    // The run time's argv holds the words in the ANSI code page, which
    // loses every character outside it: the words are taken again from the
    // command line as the system keeps it.
    std::vector<std::string> words;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return words;
    for (int i = 1; i < count; ++i)
        words.push_back(Utf8FromWide(wide[i], wcslen(wide[i])));
    LocalFree(wide);
    return words;
}

void UseBinaryStandardStreams() {
    for (const int fd : {StandardInput, StandardOutput, StandardError})
        _setmode(fd, _O_BINARY);
}

int CoresAvailable() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int count = 0;
        for (; process != 0; process &= process - 1)
            ++count;
        return count;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

bool IsTerminal(int fd) {
    // The run time's own test also holds for the NUL device.
    return IsConsole(HandleOf(fd));
}

bool OpenForReading(const std::string& name, int& fd, int& error) {
    fd = -1;
    std::wstring wide;
    if (!WideFromUtf8(name, wide) || wide.empty()) {
        error = ENOENT; // no file can have that name
        return false;
    }
    // A folder opens for reading on Windows, and then fails to read with a
    // reason that names neither.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = EISDIR;
        return false;
    }
    fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        error = errno;
        return false;
    }
    return true;
}

bool InspectInput(int fd, int64_t& size, int& error) {
    size = -1;
    const HANDLE handle = HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        error = EBADF;
        return false;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK)
        return true;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        return true;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = EISDIR;
        return false;
    }
    const int64_t total = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const int64_t at = _lseeki64(fd, 0, SEEK_CUR);
    size = total - (at > 0 ? at : 0);
    return true;
}

void CloseDescriptor(int fd) {
    _close(fd);
}

long ReadSome(int fd, unsigned char* into, size_t size, int& error) {
    const int n = _read(fd, into, static_cast<unsigned>(size < (1u << 30) ? size : (1u << 30)));
    if (n < 0) {
        error = errno;
        return -1;
    }
    return n;
}

bool InputReady(int fd) {
    const HANDLE handle = HandleOf(fd);
    switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE:
        return PipeReady(handle);
    case FILE_TYPE_CHAR:
        // A console answers only once a line is typed; another device (NUL)
        // answers at once.
        return !IsConsole(handle);
    default:
        return true;
    }
}

bool WaitForInput(int fd, int ms) {
    const HANDLE handle = HandleOf(fd);
    if (GetFileType(handle) != FILE_TYPE_PIPE)
        return true;
    // A pipe signals nothing a thread could wait on: it is looked at now
    // and then.
    constexpr int Step = 5;
    for (int waited = 0;; waited += Step) {
        if (PipeReady(handle))
            return true;
        if (waited >= ms)
            return false;
        Sleep(Step);
    }
}

bool WriteAll(int fd, const char* bytes, size_t size, int& error) {
    const HANDLE handle = HandleOf(fd);
    if (IsConsole(handle))
        return WriteConsoleText(handle, bytes, size, error);
    size_t done = 0;
    while (done < size) {
        const size_t rest = size - done;
        const int n =
            _write(fd, bytes + done, static_cast<unsigned>(rest < (1u << 30) ? rest : (1u << 30)));
        if (n < 0) {
            error = errno;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}
