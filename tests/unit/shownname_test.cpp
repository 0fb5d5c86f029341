// Names as the operator is shown them: one table over both encodings, the
// letters whose bytes look like controls, and the forms that are not UTF-8;
// then the same names on a screen whose character set is known.
#include <gtest/gtest.h>

#include <string>

#include "shownname.h"

namespace {

TEST(ShownName, EveryControlCharacterIsShownAsQuestionMark) {
    struct Case {
        const char* what;
        std::string in, shown;
    } cases[] = {
        {"plain", "SMITH JOHN", "SMITH JOHN"},
        {"C0 and delete", "A\x1b[2J\tB\x7f\r\n", "A?[2J?B???"},
        {"Latin-1: CSI and every C1 byte, letters kept",
         "\x9b"
         "2J\x80\x9f M\xDCLLER \xA0\xDF\xFF",
         "?2J?? M\xDCLLER \xA0\xDF\xFF"},
        {"UTF-8: U+009B and U+0080 shown as '?'",
         "\xC2\x9B"
         "2J \xC2\x80X",
         "?2J ?X"},
        {"UTF-8: \xC3\x9C and \xC3\x9F stay, though their second bytes are C1",
         "M\xC3\x9CLLER STRA\xC3\x9F"
         "E",
         "M\xC3\x9CLLER STRA\xC3\x9F"
         "E"},
        {"UTF-8: U+00A0 and characters of three and four bytes stay",
         "\xC2\xA0\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC2\xA0\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"one stray byte makes the whole name Latin-1", "M\xC3\x9CLLER \x9B", "M\xC3?LLER ?"},
        {"overlong form", "\xC0\x9B", "\xC0?"},
        {"surrogate", "\xED\xA0\x80", "\xED\xA0?"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\xF4???"},
        {"cut sequence", "JOS\xC3", "JOS\xC3"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShownName(c.in), c.shown) << c.what;
}

TEST(ShownName, ForTheScreensCharacterSet) {
    // A UTF-8 screen, and one that says nothing, show a name as its text
    // decides; a single-byte one takes bytes 128 to 159 for controls
    // whatever the text, though letters of 160 to 255 stay.
    struct Case {
        std::string in, unknownOrUtf8, singleByte;
    } cases[] = {
        {"M\xC3\x9CLLER \xC3\x9B", "M\xC3\x9CLLER \xC3\x9B", "M\xC3?LLER \xC3?"},
        {"\xC2\x9B"
         "2J \xC3\xBC",
         "?2J \xC3\xBC", "\xC2?2J \xC3\xBC"},
        {"\x9B"
         "2J M\xDCLLER\x1B\x7F",
         "?2J M\xDCLLER??", "?2J M\xDCLLER??"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC", "\xE2?\xAC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShownName(c.in, ScreenCharset::Unknown), c.unknownOrUtf8) << c.in;
        EXPECT_EQ(ShownName(c.in, ScreenCharset::Utf8), c.unknownOrUtf8) << c.in;
        EXPECT_EQ(ShownName(c.in, ScreenCharset::SingleByte), c.singleByte) << c.in;
    }
}

TEST(ShownName, CharacterSetOfACodeset) {
    struct Case {
        const char* codeset;
        ScreenCharset charset;
    } cases[] = {
        {"UTF-8", ScreenCharset::Utf8},
        {"utf8", ScreenCharset::Utf8},
        {"ANSI_X3.4-1968", ScreenCharset::Unknown},
        {"", ScreenCharset::Unknown},
        {"ISO-8859-1", ScreenCharset::SingleByte},
        {"ISO-8859-15", ScreenCharset::SingleByte},
        {"KOI8-R", ScreenCharset::SingleByte},
        {"EUC-JP", ScreenCharset::SingleByte},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenCharsetNamed(c.codeset), c.charset) << c.codeset;
}

} // namespace
