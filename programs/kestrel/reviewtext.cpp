// Encodings and the JSON reader of kestrel review.
#include "reviewtext.h"

#include <charconv>

#include "shownname.h"

namespace {

// Writes c as one to four UTF-8 bytes: the lead byte holds the top bits, each later byte six more.
// U+00E9 gives C3 (0xC0 | 3) and A9 (0x80 | 0x29). The code does not check for surrogates or
// values above U+10FFFF; its callers pass neither.
void AppendCodePoint(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The length a lead byte announces, 0 for a byte that leads nothing.
size_t AnnouncedLength(unsigned char c) {
    // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
    if (c >= 0xC2 && c <= 0xDF)
        return 2;
    if (c >= 0xE0 && c <= 0xEF)
        return 3;
    // F4 is the last lead byte, as anything higher would pass U+10FFFF.
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    return 0;
}

// Goes through the bytes from left to right, and each turn of the loop either uses up at least one
// byte or ends it. Nothing is refused: a byte that fits no sequence is shown as a character of its
// own.
std::string Shown(std::string_view bytes, TextEncoding encoding, bool cutEnd) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // ASCII is the same in both encodings, so it needs no further look.
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (encoding == TextEncoding::Utf8) {
            if (const size_t length = Utf8SequenceLength(bytes, i); length > 0) {
                out.append(bytes.substr(i, length));
                i += length;
                continue;
            }
            // A sequence that would be whole but for the column's end.
            const size_t announced = AnnouncedLength(c);
            if (cutEnd && announced > bytes.size() - i) {
                std::string padded(bytes.substr(i));
                const std::string_view tails = "\xBF\xBF\xBF";
                padded.append(tails.substr(0, announced - padded.size()));
                if (Utf8SequenceLength(padded, 0) == announced) {
                    // One mark stands for all the bytes left, so the loop ends here: E2 82 at a
                    // column's end gives a single U+FFFD, not two characters.
                    out += "\xEF\xBF\xBD";
                    break;
                }
            }
        }
        // Only this one byte is used up, so the next is judged afresh: under UTF-8, C3 41 shows as
        // U+00C3 followed by A.
        AppendCodePoint(out, c);
        ++i;
    }
    return out;
}

// A recursive-descent reader with one position that moves only forward. A method that returns
// false may leave that position and its output half way, so the callers give up the whole parse
// and never retry. The text is a view, and the body must outlive the reader.
struct JsonReader {
    std::string_view text;
    size_t at = 0;
    int depth = 0;

    void SkipBlanks() {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
    }
    // Blanks are skipped even when c is not found, which does no harm as they mean nothing between
    // tokens.
    bool Take(char c) {
        SkipBlanks();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    bool Literal(std::string_view word) {
        if (text.substr(at, word.size()) != word)
            return false;
        at += word.size();
        return true;
    }
    bool Hex4(uint32_t& value) {
        // Checked once for all four digits, so the loop can index without looking at the end.
        if (at + 4 > text.size())
            return false;
        value = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[at++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }
    // Reads a quoted string and puts its decoded value in out, with escapes resolved and the
    // quotes left off.
    bool String(std::string& out) {
        SkipBlanks();
        if (at >= text.size() || text[at] != '"')
            return false;
        ++at;
        out.clear();
        while (at < text.size()) {
            const auto c = static_cast<unsigned char>(text[at]);
            if (c == '"') {
                ++at;
                return true;
            }
            // JSON allows control characters in a string only as escapes, so a raw line end is
            // refused.
            if (c < 0x20)
                return false;
            // A sequence is copied whole or the string refused; unlike Shown, there is no falling
            // back to Latin-1.
            if (c >= 0x80) {
                const size_t length = Utf8SequenceLength(text, at);
                if (length == 0)
                    return false;
                out.append(text.substr(at, length));
                at += length;
                continue;
            }
            ++at;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at >= text.size())
                return false;
            const char e = text[at++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                uint32_t unit = 0;
                if (!Hex4(unit))
                    return false;
                // Characters above U+FFFF come as two escapes, the high half first and the low
                // half directly after it. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // U+1F600. A half without its partner is refused, as it has no UTF-8 form.
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    uint32_t low = 0;
                    if (!Literal("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    return false;
                }
                AppendCodePoint(out, unit);
                break;
            }
            default:
                return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }
    // Checks the form and keeps the number as written; turning it into a value is left to
    // JsonInteger, so nothing is rounded here.
    bool Number(std::string& out) {
        const size_t start = at;
        const auto digits = [&] {
            const size_t from = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                ++at;
            return at > from;
        };
        if (at < text.size() && text[at] == '-')
            ++at;
        // A leading zero stands alone: of "012" only the 0 is read, and the caller then fails on
        // the 1, where it expects a comma or a close.
        if (at < text.size() && text[at] == '0')
            ++at;
        else if (!digits())
            return false;
        if (at < text.size() && text[at] == '.') {
            ++at;
            if (!digits())
                return false;
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            ++at;
            if (at < text.size() && (text[at] == '+' || text[at] == '-'))
                ++at;
            if (!digits())
                return false;
        }
        out.assign(text.substr(start, at - start));
        return true;
    }
    // The first character decides the kind. Value and Container call each other for nested values,
    // and text stays empty for the kind Other.
    bool Value(JsonValue& value) {
        SkipBlanks();
        // Bounds the recursion, so a body of many opening brackets cannot exhaust the stack. A
        // member's value is level 1 and level 65 is refused; the outermost object is read by
        // ParseJsonObject and not counted.
        if (at >= text.size() || ++depth > 64)
            return false;
        bool ok = false;
        const char c = text[at];
        value.text.clear();
        if (c == '"') {
            value.kind = JsonValue::Kind::String;
            ok = String(value.text);
        } else if (c == '{' || c == '[') {
            value.kind = JsonValue::Kind::Other;
            ok = Container();
        } else if (c == 't' || c == 'f') {
            value.kind = JsonValue::Kind::Bool;
            value.text = c == 't' ? "true" : "false";
            ok = Literal(value.text);
        } else if (c == 'n') {
            value.kind = JsonValue::Kind::Other;
            ok = Literal("null");
        } else {
            // Whatever starts no other kind is tried as a number, and Number refuses it if it is
            // none.
            value.kind = JsonValue::Kind::Number;
            ok = Number(value.text);
        }
        --depth;
        return ok;
    }
    // An object or array inside the body, checked and dropped.
    bool Container() {
        const char close = text[at] == '{' ? '}' : ']';
        ++at;
        // An empty container is accepted only here, before the loop. After a comma a value must
        // follow, so "[1,]" is refused.
        if (Take(close))
            return true;
        for (;;) {
            if (close == '}') {
                std::string name;
                if (!String(name) || !Take(':'))
                    return false;
            }
            JsonValue ignored;
            if (!Value(ignored))
                return false;
            if (Take(close))
                return true;
            if (!Take(','))
                return false;
        }
    }
};

} // namespace

std::string ShownUtf8(std::string_view bytes, TextEncoding encoding) {
    return Shown(bytes, encoding, false);
}

std::string ShownColumn(std::string_view bytes, TextEncoding encoding) {
    return Shown(bytes, encoding, true);
}

// The bytes count only when this returns true: under Latin-1 a failure leaves those converted so
// far.
bool EncodeTyped(std::string_view text, TextEncoding encoding, std::string& bytes) {
    if (encoding == TextEncoding::Utf8) {
        if (!IsValidUtf8(text))
            return false;
        bytes.assign(text);
        return true;
    }
    bytes.clear();
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0)
            return false;
        const auto lead = static_cast<unsigned char>(text[i]);
        if (length == 1) {
            // Only the leads C2 and C3 cover U+0080 to U+00FF. C3 A9 gives (3 << 6) | 0x29 = E9,
            // while C4 80, U+0100, is refused.
            bytes += static_cast<char>(lead);
        } else if (length == 2 && lead <= 0xC3) {
            const auto tail = static_cast<unsigned char>(text[i + 1]);
            bytes += static_cast<char>(((lead & 0x1F) << 6) | (tail & 0x3F));
        } else {
            return false;
        }
        i += length;
    }
    return true;
}

// On failure the map may already hold the members read before the fault, so it is of use only when
// this returns true.
bool ParseJsonObject(std::string_view body, std::map<std::string, JsonValue>& members) {
    JsonReader reader{body};
    members.clear();
    if (!reader.Take('{'))
        return false;
    if (!reader.Take('}')) {
        for (;;) {
            std::string name;
            JsonValue value;
            if (!reader.String(name) || !reader.Take(':') || !reader.Value(value))
                return false;
            members[name] = value;
            if (reader.Take('}'))
                break;
            if (!reader.Take(','))
                return false;
        }
    }
    reader.SkipBlanks();
    // Anything but blanks after the closing brace makes the body invalid.
    return reader.at == body.size();
}

bool JsonInteger(const JsonValue& value, int64_t low, int64_t high, int64_t& result) {
    if (value.kind != JsonValue::Kind::Number)
        return false;
    int64_t parsed = 0;
    const char* end = value.text.data() + value.text.size();
    const auto [stop, error] = std::from_chars(value.text.data(), end, parsed);
    // The whole text must be used up, so "1.0" and "1e3" are refused though their values are
    // whole. A number too large for int64_t comes back as an error, and result is left untouched.
    if (error != std::errc() || stop != end || parsed < low || parsed > high)
        return false;
    result = parsed;
    return true;
}
