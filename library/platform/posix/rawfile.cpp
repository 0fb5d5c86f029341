// Raw reading on POSIX: every file is binary already.
#include "rawfile.h"

#include <fcntl.h>

int OpenRawForReading(const char* name) {
    return open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
}
