// Raw reading on Windows: the run time's text mode would turn CR LF into LF
// and stop at byte 26, so the file is opened in binary mode.  A UTF-8 name
// is opened by its UTF-16 form, so that it may hold any character, not only
// those of the ANSI code page.
#include "rawfile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <vector>

#include <windows.h>

namespace {

constexpr int RawFlags = _O_RDONLY | _O_BINARY | _O_NOINHERIT;

// The run time refuses to open a folder as it refuses a file it may not
// read; a folder is told apart, as the other systems tell it when it is
// read.
int RefusedFolder(bool folder) {
    if (folder)
        errno = EISDIR;
    return -1;
}

bool IsFolder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int OpenUtf8(const char* name) {
    const size_t bytes = std::strlen(name);
    if (bytes == 0 || bytes > INT_MAX) {
        errno = ENOENT;
        return -1;
    }
    const int size = static_cast<int>(bytes);
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, size, nullptr, 0);
    if (units <= 0) {
        errno = ENOENT; // no file can have that name
        return -1;
    }
    std::vector<wchar_t> wide(static_cast<size_t>(units) + 1, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, size, wide.data(), units);
    const int fd = _wopen(wide.data(), RawFlags);
    if (fd < 0 && errno == EACCES)
        return RefusedFolder(IsFolder(GetFileAttributesW(wide.data())));
    return fd;
}

} // namespace

int OpenRawForReading(const char* name, FileNameCoding coding) {
    if (coding == FileNameCoding::Utf8)
        return OpenUtf8(name);
    const int fd = _open(name, RawFlags);
    if (fd < 0 && errno == EACCES)
        return RefusedFolder(IsFolder(GetFileAttributesA(name)));
    return fd;
}
