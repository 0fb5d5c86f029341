// What the Windows side of the batch command shares among its files: names
// between UTF-8 and the system's UTF-16, the system's error codes as errno
// values, and text for a console.
#pragma once

#include <string>

#include <windows.h>

// `text` as UTF-16; false (with `wide` empty) when it is no valid UTF-8.
bool WideFromUtf8(const std::string& text, std::wstring& wide);

// `wide` (`length` units) as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8FromWide(const wchar_t* wide, size_t length);

// The errno value nearest to a failure the system reported.
int ErrnoFromSystem(DWORD code);

// What a console shows for the bytes of the table and the messages: UTF-8
// where they are valid UTF-8, each other byte as the Latin-1 character it
// stands for, as the jsonl form reads them.
std::wstring ConsoleText(const char* bytes, size_t size);
