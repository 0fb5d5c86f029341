// Raw reading on Windows: the run time's text mode would turn CR LF into LF
// and stop at byte 26, so the file is opened in binary mode.
#include "rawfile.h"

#include <fcntl.h>
#include <io.h>

int OpenRawForReading(const char* name) {
    return _open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
