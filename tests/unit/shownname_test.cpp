// Names as the operator is shown them: one table over both encodings, the
// letters whose bytes look like controls, and the forms that are not UTF-8.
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

} // namespace
