// A name read from a file as it may be shown to the operator, on a terminal
// or in a dialog: no byte of it may act on the screen instead of being
// shown.  Shared by the library's dialog and the programs' consoles; what
// is stored or written to a file keeps the name's own bytes.
#pragma once

#include <string>
#include <string_view>

// `text` with every control character shown as '?': bytes 0 to 31 and 127
// always; the C1 controls as the text's encoding has them.  In text that is
// valid UTF-8 those are the characters U+0080 to U+009F (each one '?'), and
// every other character stays, whatever its bytes (the second byte of
// "\xC3\x9C" lies in 128..159 too); in any other text they are the bytes 128
// to 159, and 160 to 255 (Latin-1 letters) stay.
std::string ShownName(std::string_view text);

// The character set of the screen a text goes to, as far as it is known.
enum class ScreenCharset {
    Unknown,    // nothing is said (the C locale): the text's own encoding decides
    Utf8,       // UTF-8: C1 controls are U+0080 to U+009F
    SingleByte, // any other set (ISO-8859-1...): bytes 128 to 159 may act as C1 controls
};

// `text` shown on a screen of `charset`.  Unknown and Utf8 as ShownName
// above (in text that is not UTF-8 a UTF-8 terminal takes no byte for a C1
// control); SingleByte: bytes 0 to 31, 127 and 128 to 159 as '?' whatever
// the text, as the valid UTF-8 "\xC3\x9B" holds 0x9B, CSI on such a screen.
std::string ShownName(std::string_view text, ScreenCharset charset);

// The set a locale's codeset name stands for: "UTF-8" (any case, with or
// without the dash) is Utf8, ASCII ("ANSI_X3.4-1968", the C locale's) and
// an empty name are Unknown, and every other set is SingleByte (multibyte
// sets such as EUC-JP included: no byte of 128 to 159 passes).
ScreenCharset ScreenCharsetNamed(std::string_view codeset);

// The set of this process's terminal, looked up once.  On POSIX the
// codeset of the locale the environment names (LC_ALL, LC_CTYPE, LANG),
// read without setting the process's own locale, which is its host's;
// Unknown when that locale is not installed.  On Windows Unknown: the
// programs write a console in UTF-16, whatever its code page, and the
// dialog is a window.
ScreenCharset TerminalCharset();

// True when `text` is well-formed UTF-8: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// The length of the well-formed UTF-8 sequence that starts at `text[at]`
// (1 for an ASCII byte), or 0 when none does: a stray or missing
// continuation byte, an overlong form, a surrogate, or above U+10FFFF.
size_t Utf8SequenceLength(std::string_view text, size_t at);
