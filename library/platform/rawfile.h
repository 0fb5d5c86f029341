// Opening a file to read its bytes exactly as they are stored: no line-end
// or end-of-file translation, not inherited by programs the host starts, and
// never made the process's controlling terminal.
#pragma once

// A descriptor for read() and close(), or -1 with errno set.
int OpenRawForReading(const char* name);
