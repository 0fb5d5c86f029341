// Texts of kestrel review between the files' bytes and the browser's
// Unicode: the files' texts shown in the review's encoding, a typed answer
// written in it, and the JSON objects the page posts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

enum class TextEncoding { Latin1, Utf8 };

// `bytes` as UTF-8: under Latin-1 each byte its character; under UTF-8 each
// well-formed sequence as it is and any other byte its Latin-1 character.
std::string ShownUtf8(std::string_view bytes, TextEncoding encoding);

// A column of a result line, cut at a byte count, as UTF-8: as ShownUtf8,
// except that under UTF-8 a sequence cut by the column's end shows as
// U+FFFD.
std::string ShownColumn(std::string_view bytes, TextEncoding encoding);

// The bytes of `text` (UTF-8, as the browser sent it) in `encoding`; false
// when a character has no byte form in it (above U+00FF under Latin-1).
bool EncodeTyped(std::string_view text, TextEncoding encoding, std::string& bytes);

// A JSON object's members whose values are strings, numbers or booleans;
// other members (objects, arrays, null) are checked as JSON and kept as
// Other.
struct JsonValue {
    enum class Kind { String, Number, Bool, Other } kind = Kind::Other;
    std::string text; // a string's value in UTF-8, or a number as written
};

// Parses `body` as one JSON object (RFC 8259, UTF-8); false when it is not
// one or a string is not valid UTF-8.  A member named twice keeps its last
// value.
bool ParseJsonObject(std::string_view body, std::map<std::string, JsonValue>& members);

// A number member as a whole number in [low, high]; false otherwise.
bool JsonInteger(const JsonValue& value, int64_t low, int64_t high, int64_t& result);
