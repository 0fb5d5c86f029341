// UTF-8 and UTF-16 through the system's own conversions, which refuse what
// it would refuse in a name.
#include "widetext.h"

#include <climits>

#include <windows.h>

// Converts in two passes each way: a call without an output buffer returns the size needed, and a
// second call fills a string of that size. Lengths are passed explicitly, so no terminating zero
// is required or counted.
bool WideFromUtf8(std::string_view text, std::wstring& wide) {
    wide.clear();
    if (text.empty())
        return true;
    if (text.size() > INT_MAX)
        return false;
    const int size = static_cast<int>(text.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0)
        return false;
    wide.resize(static_cast<size_t>(length));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return true;
}

std::string Utf8FromWide(const wchar_t* wide, size_t length) {
    // A UTF-16 unit needs at most 3 bytes of UTF-8, so this bound keeps the result's size within
    // int.
    if (length == 0 || length > INT_MAX / 3)
        return {};
    const int units = static_cast<int>(length);
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, units, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide, units, text.data(), size, nullptr, nullptr);
    return text;
}
