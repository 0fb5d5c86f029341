// Raw reading on POSIX: every file is binary already, and a name is its
// bytes whatever they encode.
#include "rawfile.h"

#include <fcntl.h>

int OpenRawForReading(const char* name, FileNameCoding) {
    return open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
}
