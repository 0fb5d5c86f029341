// Writes of the library's own diagnostics must never end the host: while a
// QuietPipe lives, a write to a pipe that nobody reads fails instead of
// ending the process.  Each system's side says how.
#pragma once

#if defined(_WIN32)
#include "windows/quietpipe.h"
#else
#include "posix/quietpipe.h"
#endif
