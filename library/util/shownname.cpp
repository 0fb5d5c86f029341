// Names made safe to show.
#include "shownname.h"

#ifndef _WIN32
#include <langinfo.h>
#include <locale.h>
#endif

namespace {

// Replaces control characters in a name with '?', reading the text either as UTF-8 or byte by
// byte. A single-byte screen takes the bytewise path; otherwise valid UTF-8 is walked sequence by
// sequence, and other text falls back to ShownBytes. Utf8SequenceLength serves both the validity
// check and the walk, so the two agree on where characters begin. TerminalCharset derives the
// charset from the environment's locale.
bool IsC0OrDelete(unsigned char byte) {
    return byte < 32 || byte == 127;
}

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Every byte that is a control in a single-byte set as '?'.
std::string ShownBytes(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsC0OrDelete(byte) || (byte >= 128 && byte <= 159))
            c = '?';
    }
    return shown;
}

} // namespace

size_t Utf8SequenceLength(std::string_view text, size_t at) {
    // `at` must be below text.size(): the lead byte is read before any length check.
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (lead < 0x80)
        return 1;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong below
        else if (lead == 0xED)
            high = 0x9F; // surrogates above
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    // Written as a subtraction, which cannot wrap while `at` is in range; "\xE2\x82" at the end of
    // the text leaves 2 bytes for a length of 3 and gives 0.
    if (text.size() - at < length)
        return 0;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if (!IsContinuation(static_cast<unsigned char>(text[at + k])))
            return 0;
    return length;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8SequenceLength(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string ShownName(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    // One malformed sequence sends the whole text down the bytewise path: "\xC3\x9C" stays as it
    // is, but in "\xC3\x9C\xFF" the 0x9C becomes '?'.
    if (IsValidUtf8(text)) {
        for (size_t at = 0; at < text.size();) {
            // Never 0 here, since the text was found valid, so the loop always advances.
            const size_t length = Utf8SequenceLength(text, at);
            const auto lead = static_cast<unsigned char>(text[at]);
            // U+0080 to U+009F are C2 80 to C2 9F.
            const bool control = length == 1 ? IsC0OrDelete(lead)
                                             : length == 2 && lead == 0xC2 &&
                                                   static_cast<unsigned char>(text[at + 1]) <= 0x9F;
            if (control)
                shown += '?';
            else
                shown.append(text.substr(at, length));
            at += length;
        }
        return shown;
    }
    return ShownBytes(text);
}

std::string ShownName(std::string_view text, ScreenCharset charset) {
    return charset == ScreenCharset::SingleByte ? ShownBytes(text) : ShownName(text);
}

ScreenCharset ScreenCharsetNamed(std::string_view codeset) {
    std::string name; // upper case, without dashes and underscores
    // Only ASCII letters are folded, independent of any locale; other characters stay, so
    // "ANSI_X3.4-1968" becomes "ANSIX3.41968" with its dot.
    for (const char c : codeset)
        if (c != '-' && c != '_')
            name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (name == "UTF8")
        return ScreenCharset::Utf8;
    if (name.empty() || name == "ANSIX3.41968" || name == "ASCII" || name == "USASCII" ||
        name == "646")
        return ScreenCharset::Unknown;
    return ScreenCharset::SingleByte;
}

ScreenCharset TerminalCharset() {
#ifdef _WIN32
    return ScreenCharset::Unknown;
#else
    // The static's initializer runs once, even with concurrent first calls; later changes to the
    // environment go unnoticed.
    static const ScreenCharset charset = [] {
        const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        if (locale == static_cast<locale_t>(0))
            return ScreenCharset::Unknown;
        const char* codeset = nl_langinfo_l(CODESET, locale);
        // The codeset string may belong to the locale, so it is classified before freelocale.
        const ScreenCharset named = ScreenCharsetNamed(codeset != nullptr ? codeset : "");
        freelocale(locale);
        return named;
    }();
    return charset;
#endif
}
