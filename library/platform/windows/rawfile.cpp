// Raw reading on Windows: the run time's text mode would turn CR LF into LF
// and stop at byte 26, so the file is opened in binary mode.  A UTF-8 name
// is opened by its UTF-16 form, so that it may hold any character, not only
// those of the ANSI code page.
#include "rawfile.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <string>

#include <windows.h>

#include "widetext.h"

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
    std::wstring wide;
    if (!WideFromUtf8(name, wide) || wide.empty()) {
        errno = ENOENT; // no file can have that name
        return -1;
    }
    const int fd = _wopen(wide.c_str(), RawFlags);
    if (fd < 0 && errno == EACCES)
        return RefusedFolder(IsFolder(GetFileAttributesW(wide.c_str())));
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
