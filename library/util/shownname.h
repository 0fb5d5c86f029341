// A name read from a file as it may be shown to the operator, on a terminal
// or in a dialog: no byte of it may act on the screen instead of being
// shown.  Shared by the library's dialog and the batch program's console;
// what is stored or written to a file keeps the name's own bytes.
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

// True when `text` is well-formed UTF-8: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// The length of the well-formed UTF-8 sequence that starts at `text[at]`
// (1 for an ASCII byte), or 0 when none does: a stray or missing
// continuation byte, an overlong form, a surrogate, or above U+10FFFF.
size_t Utf8SequenceLength(std::string_view text, size_t at);
