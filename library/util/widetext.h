// Text between UTF-8 and the UTF-16 of the Windows system calls, for the
// names the library and the batch command open by their UTF-16 form.
// Windows only.
#pragma once

#ifdef _WIN32

#include <cstddef>
#include <string>
#include <string_view>

// `text` as UTF-16; false (with `wide` empty) when it is no valid UTF-8 or
// too long for the system to convert.  Empty text is empty and valid.
bool WideFromUtf8(std::string_view text, std::wstring& wide);

// `wide` (`length` units) as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8FromWide(const wchar_t* wide, size_t length);

#endif
