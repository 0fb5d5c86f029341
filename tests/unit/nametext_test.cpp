// Name text utilities: each one on the edge cases of its input, as tables.
#include <gtest/gtest.h>

#include "blanks.h"
#include "testutil.h"

namespace {

// Positions count from 1 and the start itself is included: in "AB CD" the space is found from 1
// and from 3, but not from 4. A start below 1 or past the end gives -1, as does a character that
// is not there.
TEST(NameText, FindCharFrom) {
    struct Case {
        std::string s;
        int start;
        int expected;
    } cases[] = {{"AB CD", 1, 3},  {"AB CD", 3, 3}, {"AB CD", 4, -1}, {"AB CD", 0, -1},
                 {"AB CD", 6, -1}, {"", 1, -1},     {"", 0, -1},      {"AB CD", -5, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(FindCharFrom(' ', static_cast<int16_t>(c.start), P(c.s)), c.expected)
            << c.s << " from " << c.start;
}

// Each function works on its own end and removes spaces only. A tab stops it, so "A" with a tab
// and a space loses just the space.
TEST(NameText, Trimming) {
    struct Case {
        std::string in, leading, trailing;
    } cases[] = {{"  A ", "A ", "  A"}, {" A  ", "A  ", " A"}, {"A\t ", "A\t ", "A\t"},
                 {"    ", "", ""},      {"\tA", "\tA", "\tA"}, {"", "", ""}};
    for (const Case& c : cases) {
        PString a = P(c.in);
        TrimLeadingSpaces(a);
        EXPECT_EQ(S(a), c.leading);
        PString b = P(c.in);
        TrimTrailingSpaces(b);
        EXPECT_EQ(S(b), c.trailing);
    }
}

// True needs single spaces between words and none at either end. A tab fails wherever it stands,
// and the empty text passes.
TEST(NameText, HasSingleSpacing) {
    struct Case {
        std::string s;
        bool expected;
    } cases[] = {{"", true},    {"A", true},   {"A B", true}, {"A B C", true}, {"A  B", false},
                 {" A", false}, {"A ", false}, {" ", false},  {"\t", false},   {"A\tB", false}};
    for (const Case& c : cases)
        EXPECT_EQ(HasSingleSpacing(P(c.s)), c.expected) << '"' << c.s << '"';
}

TEST(NameText, CollapseWhitespace) {
    struct Case {
        std::string in, out;
    } cases[] = {{" \tA\t B\t", "A B"},       {"A B ", "A B"}, {"AB", "AB"},
                 {std::string(255, ' '), ""}, {" \t \t", ""},  {"", ""},
                 {"A\t\t\tB  C", "A B C"}};
    for (const Case& c : cases) {
        PString s = P(c.in);
        CollapseWhitespace(s);
        EXPECT_EQ(S(s), c.out);
        // Ties the two functions together: whatever CollapseWhitespace leaves must pass
        // HasSingleSpacing, the empty text included.
        EXPECT_EQ(HasSingleSpacing(s), true);
    }
}

// The front ends trim a query by the rule the list applies to its names:
// a query trimmed so is spaced as the name's key, whatever its blanks.
TEST(NameText, FrontEndsTrimByTheListsRule) {
    // No text here is longer than 255 characters, so converting it to a PString cuts nothing and
    // both sides see the same input.
    const std::string cases[] = {"  ab cd   ef ",
                                 "ab\tcd",
                                 "\t",
                                 " \t a \t b \t",
                                 "",
                                 "ab\vcd \f",
                                 "\r ab \n cd\r\n",
                                 "a" + std::string(200, ' ') + "b",
                                 std::string(255, '\t')};
    for (const std::string& in : cases) {
        PString key = P(in);
        NormalizeName(key);
        std::string trimmed = in;
        // SqueezeBlanks works in place and returns the new length; without the resize the old tail
        // would remain.
        trimmed.resize(SqueezeBlanks(trimmed.data(), trimmed.size()));
        PString upper = P(trimmed);
        // NormalizeName also changes case, which the front ends' trimming does not, so the case is
        // evened out before comparing.
        UpperCaseAscii(upper);
        EXPECT_EQ(S(upper), S(key)) << testing::PrintToString(in);
    }
}

TEST(NameText, NormalizeAndSqueeze) {
    // Only ASCII letters are put in upper case: the bytes FC and E9 in the last row come back
    // unchanged.
    struct Case {
        std::string in, normalized;
    } cases[] = {{"  ab cd   Ef ", "AB CD EF"},
                 {"ab\tcd", "AB CD"},
                 {"\t", ""},
                 {"A" + std::string(40, ' ') + "B", "A B"},
                 {"\t a \t b \t", "A B"},
                 {"m\xfcller \xe9mile", "M\xfcLLER \xe9MILE"}};
    for (const Case& c : cases) {
        PString s = P(c.in);
        NormalizeName(s);
        EXPECT_EQ(S(s), c.normalized);
    }
    // SqueezeSpaces shortens runs of spaces to one but drops none entirely, so a space at either
    // end stays and 255 spaces become one. A tab is kept as an ordinary character.
    struct Squeeze {
        std::string in, out;
    } squeezes[] = {{"A" + std::string(40, ' ') + "B", "A B"},
                    {" A", " A"},
                    {"A\t  B", "A\t B"},
                    {std::string(255, ' '), " "},
                    {"A " + std::string(37, ' ') + "B  ", "A B "}};
    for (const Squeeze& c : squeezes) {
        PString s = P(c.in);
        SqueezeSpaces(s);
        EXPECT_EQ(S(s), c.out);
    }
}

TEST(NameText, ExtractWordLeavesItsInputAlone) {
    const PString text = P("  AB  CD EF ");
    // Words count from 1. Number 0, negative numbers and numbers past the last word give an empty
    // text instead of an error.
    const std::string expected[] = {"", "AB", "CD", "EF", ""};
    for (int n = 0; n <= 4; ++n)
        EXPECT_EQ(S(ExtractWord(text, static_cast<int16_t>(n))), expected[n]) << n;
    EXPECT_EQ(S(text), "  AB  CD EF ");
    EXPECT_EQ(S(ExtractWord(P("AB"), 1)), "AB");
    EXPECT_EQ(S(ExtractWord(P("AB"), 2)), "");
    EXPECT_EQ(S(ExtractWord(P("AB"), -1)), "");
    EXPECT_EQ(S(ExtractWord(P("A\tB"), 2)), "B");
    EXPECT_EQ(S(ExtractWord(P(" \t "), 1)), "");
    EXPECT_EQ(S(ExtractWord(P(""), 1)), "");
}

TEST(NameText, ReplaceFirst) {
    PString target = P("a^b^");
    // The arguments are the new text, the text to look for, and the target, which is changed in
    // place. Each call replaces one occurrence, so repeated calls fill the marks from left to
    // right.
    EXPECT_TRUE(ReplaceFirst(P("x"), P("^"), target));
    EXPECT_EQ(S(target), "axb^");
    EXPECT_TRUE(ReplaceFirst(P("x"), P("^"), target));
    EXPECT_EQ(S(target), "axbx");
    EXPECT_FALSE(ReplaceFirst(P("x"), P("^"), target));
    EXPECT_EQ(S(target), "axbx");

    target = P("a^b");
    EXPECT_TRUE(ReplaceFirst(P(""), P("^"), target));
    EXPECT_EQ(S(target), "ab");
    // An empty search text is never found, so nothing is inserted.
    EXPECT_FALSE(ReplaceFirst(P("x"), P(""), target));
    EXPECT_FALSE(ReplaceFirst(P("x"), P("abc"), target)); // longer than the target

    // The target is full: 100 + 1 + 154 = 255 characters, so either replacement would make 256.
    // "^^" is refused and the target is overwritten with an error text, while "x^" is accepted and
    // the last b is lost.
    const std::string full = std::string(100, 'a') + "^" + std::string(154, 'b');
    target = P(full);
    EXPECT_FALSE(ReplaceFirst(P("^^"), P("^"), target));
    EXPECT_EQ(S(target), "***programmer error***");
    target = P(full);
    EXPECT_TRUE(ReplaceFirst(P("x^"), P("^"), target));
    EXPECT_EQ(S(target), std::string(100, 'a') + "x^" + std::string(153, 'b'));

    // Here 250 characters lose 1 and gain 11, which makes 260. The result is cut at 255, so 119 of
    // the 124 b's remain.
    target = P(std::string(125, 'a') + "^" + std::string(124, 'b'));
    EXPECT_TRUE(ReplaceFirst(P(std::string(11, 'x')), P("^"), target));
    EXPECT_EQ(target.Length(), 255);
    EXPECT_EQ(S(target), std::string(125, 'a') + std::string(11, 'x') + std::string(119, 'b'));
}

TEST(NameText, MakePStringKeepsTheFirst255Characters) {
    const std::string text = std::string(300, 'q');
    EXPECT_EQ(S(MakePString(text.c_str())), std::string(255, 'q'));
    EXPECT_EQ(S(MakePString(nullptr)), "");
    // The first of two places counts, numbered from 1; 0 means not found and is also the answer
    // for an empty piece.
    EXPECT_EQ(PositionOf(P("CD"), P("ABCDCD")), 3);
    EXPECT_EQ(PositionOf(P(""), P("ABC")), 0);
    // A count that runs past the end is cut to what is there, and a start past the end gives an
    // empty text.
    EXPECT_EQ(S(CopyFrom(P("ABCDE"), 4, 10)), "DE");
    EXPECT_EQ(S(CopyFrom(P("ABCDE"), 6, 1)), "");
}

// The first place of a piece in a text, against a search at every place,
// over texts of a small alphabet (many near misses, repeats, both ends).
TEST(NameText, PositionOfIsTheFirstPlace) {
    // The fixed seed makes every run use the same texts, so a failure can be repeated.
    uint32_t seed = 2026;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after short periods, so they are dropped
        // before the remainder is taken.
        return (seed >> 8) % below;
    };
    for (int round = 0; round < 4000; ++round) {
        std::string text, piece;
        // Most texts have 0 to 11 letters; every fiftieth round allows up to 255, the most a
        // PString holds.
        for (uint32_t n = next(round % 50 == 0 ? 256 : 12); n > 0; --n)
            text += static_cast<char>('a' + next(3));
        for (uint32_t n = next(5); n > 0; --n)
            piece += static_cast<char>('a' + next(3));
        const std::string shown = "piece '" + piece + "' in '" + text + "'";
        const std::string cut = text.substr(0, 255);
        // std::string finds an empty piece at index 0, which would become place 1, while
        // PositionOf answers 0; the empty piece is therefore treated as not found.
        const size_t found = piece.empty() ? std::string::npos : cut.find(piece);
        EXPECT_EQ(PositionOf(P(piece), P(text)),
                  found == std::string::npos ? 0 : static_cast<int>(found) + 1)
            << shown;
    }
}

} // namespace
