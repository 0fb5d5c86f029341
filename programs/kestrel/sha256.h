// The digest by which the review journal knows the files it was made for:
// the SHA-256 of the saved list files' module, as hex.
#pragma once

#include <string>
#include <string_view>

// The SHA-256 of `bytes` as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);
