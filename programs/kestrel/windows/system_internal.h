// What the Windows side of the batch command shares among its files: names
// between UTF-8 and the system's UTF-16 (the shared util's), the system's
// error codes as errno values, and text for a console.
#pragma once

#include <string>

#include <windows.h>

#include "widetext.h" // names between UTF-8 and UTF-16

// The errno value nearest to a failure the system reported.
int ErrnoFromSystem(DWORD code);

// What a console shows for the bytes of the table and the messages: UTF-8
// where they are valid UTF-8, each other byte as the Latin-1 character it
// stands for, as the jsonl form reads them.
std::wstring ConsoleText(const char* bytes, size_t size);
