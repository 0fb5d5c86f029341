// Opening a file to read its bytes exactly as they are stored: no line-end
// or end-of-file translation, not inherited by programs the host starts, and
// never made the process's controlling terminal.
#pragma once

// What the bytes of a file's name stand for.  POSIX systems take a name's
// bytes as they are either way; Windows reads the first in its ANSI code
// page and the second as UTF-8, and opens the file by its UTF-16 form.
enum class FileNameCoding {
    System,
    Utf8,
};

// A descriptor for read() and close(), or -1 with errno set.  A name that
// is no valid UTF-8 where UTF-8 is wanted names no file (ENOENT).
int OpenRawForReading(const char* name, FileNameCoding coding);
