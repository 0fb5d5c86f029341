// Fuzz target: the name text utilities against plain models of their rules
// and against the promises the rest of the library builds on (a match key
// has no tab, no outer or double space and no a to z; normalizing twice
// changes nothing; word extraction leaves its text alone; a name as shown
// holds no control character of its encoding and keeps every other).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <vector>

#include "fuzzcheck.h"
#include "nametext.h"
#include "shownname.h"

namespace {

// Built from the stored length, not from a terminator, so zero bytes inside the text survive into
// the models and the comparisons.
std::string Text(const PString& s) {
    return std::string(s.Chars(), static_cast<size_t>(s.Length()));
}
PString Make(const std::string& s) {
    return MakePString(s.data(), s.size());
}
// The only two separators of words here: line ends, zero bytes and bytes above 127 count as word
// characters.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A string of bytes where blanks, letters of both cases, bytes above 127,
// zero bytes and line ends are frequent, since that is where the rules are.
std::string Dense(const std::string& raw) {
    // A brace list has no terminating zero, so sizeof counts exactly the 11 entries and the modulo
    // can pick each of them. Byte 14 gives 14 % 11 = 3, the 'a'.
    static const char alphabet[] = {' ', ' ', '\t', 'a', 'Z', 'z', 'A', '\xe9', '\0', '\r', '^'};
    std::string out;
    for (unsigned char c : raw)
        out += alphabet[c % sizeof alphabet];
    return out;
}

// Only spaces go; a tab stops the trim, so "\t a" stays as it is. A text of spaces alone becomes
// empty.
std::string ModelTrimLeading(std::string s) {
    size_t skip = s.find_first_not_of(' ');
    return skip == std::string::npos ? "" : s.substr(skip);
}
std::string ModelTrimTrailing(std::string s) {
    size_t last = s.find_last_not_of(' ');
    return last == std::string::npos ? "" : s.substr(0, last + 1);
}

// Words separated by runs of spaces and tabs.
std::vector<std::string> ModelWords(const std::string& s) {
    std::vector<std::string> words;
    std::string word;
    for (char c : s) {
        if (IsBlank(c)) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no blank after it to push it, unless the text ends in one.
    if (!word.empty())
        words.push_back(word);
    return words;
}

// Words from ModelWords are not empty, so out is empty only before the first one and no outer
// space can appear.
std::string ModelCollapse(const std::string& s) {
    std::string out;
    for (const std::string& w : ModelWords(s))
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// Looks back in the input, not in the output, and so keeps the first space of each run: "a   b"
// becomes "a b". Tabs stay and break a run; a leading run shrinks to one space but is not removed.
std::string ModelSqueeze(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == ' ' && i > 0 && s[i - 1] == ' '))
            out += s[i];
    return out;
}

// Tabs must turn into spaces first, or the trims and the squeeze would pass over them. " a\t b"
// goes through " a  b" and "a  b" to "a b", then "A B". Bytes above 127 keep their value.
std::string ModelNormalize(std::string s) {
    for (char& c : s)
        if (c == '\t')
            c = ' ';
    s = ModelSqueeze(ModelTrimLeading(ModelTrimTrailing(s)));
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Puts r in place of the first p in t, in place. An empty pattern is refused up front, since
// std::string::find would report it at offset 0.
bool ModelReplaceFirst(const std::string& r, const std::string& p, std::string& t) {
    if (p.empty() || p.size() > t.size())
        return false;
    size_t at = t.find(p);
    if (at == std::string::npos)
        return false;
    // Has to come before the full-text rule: replacing "a" by "a" in a text of 255 bytes succeeds
    // here, while the next test would turn it into the error text.
    if (r.size() == 1 && p.size() == 1) {
        t[at] = r[0];
        return true;
    }
    // On a full text, a replacement that begins with its pattern overwrites the whole target and
    // answers false. A false answer therefore does not mean an unchanged target. r equal to p
    // counts too.
    if (t.size() == 255 && r.size() >= p.size() && r.compare(0, p.size(), p) == 0) {
        t = "***programmer error***";
        return false;
    }
    // The tail is what gets lost: in a text of 255 bytes, "ab" replaced by "xyz" makes 256 and the
    // last byte is cut.
    t = t.substr(0, at) + r + t.substr(at + p.size());
    if (t.size() > 255)
        t.resize(255);
    return true;
}

// Positions count from 1, and -1 means not found or a start outside the text. For 'b' in "abcb",
// start 2 answers 2 and start 3 answers 4.
int ModelFindCharFrom(unsigned char ch, int start, const std::string& s) {
    if (start < 1 || start > static_cast<int>(s.size()))
        return -1;
    size_t at = s.find(static_cast<char>(ch), static_cast<size_t>(start - 1));
    return at == std::string::npos ? -1 : static_cast<int>(at) + 1;
}

// The promises are tested on the key itself as well as through the model, so an error the model
// shared with NormalizeName would still break one of them.
void CheckNormalize(const PString& s) {
    const std::string in = Text(s);
    PString key = s;
    NormalizeName(key);
    const std::string k = Text(key);
    FUZZ_CHECK(k.find('\t') == std::string::npos, Shown(in));
    FUZZ_CHECK(k.empty() || (k.front() != ' ' && k.back() != ' '), Shown(in));
    FUZZ_CHECK(k.find("  ") == std::string::npos, Shown(in));
    for (char c : k)
        FUZZ_CHECK(!(c >= 'a' && c <= 'z'), Shown(in));
    FUZZ_CHECK(k.size() <= in.size(), Shown(in));
    FUZZ_CHECK(k == ModelNormalize(in), Shown(in) + " gave " + Shown(k));
    PString again = key;
    NormalizeName(again);
    FUZZ_CHECK(Equal(again, key), Shown(in));
}

// The functions edit their argument, so t is set back to s before each one.
void CheckSpacing(const PString& s) {
    const std::string in = Text(s);
    PString t = s;
    TrimLeadingSpaces(t);
    FUZZ_CHECK(Text(t) == ModelTrimLeading(in), Shown(in));
    t = s;
    TrimTrailingSpaces(t);
    FUZZ_CHECK(Text(t) == ModelTrimTrailing(in), Shown(in));
    t = s;
    SqueezeSpaces(t);
    FUZZ_CHECK(Text(t) == ModelSqueeze(in), Shown(in) + " gave " + Shown(Text(t)));
    t = s;
    CollapseWhitespace(t);
    const std::string collapsed = Text(t);
    FUZZ_CHECK(collapsed == ModelCollapse(in), Shown(in) + " gave " + Shown(collapsed));
    // Must hold in both directions: true exactly when collapsing changes nothing. "a\tb" collapses
    // to "a b", so even a single tab has to make the answer false.
    FUZZ_CHECK(HasSingleSpacing(s) == (collapsed == in), Shown(in));
}

void CheckWords(const PString& s) {
    const std::string in = Text(s);
    const std::vector<std::string> words = ModelWords(in);
    const PString before = s;
    // Words count from 1; the range runs past both ends, where an empty word is expected.
    for (int n = -1; n <= static_cast<int>(words.size()) + 1; ++n) {
        const PString word = ExtractWord(s, static_cast<int16_t>(n));
        // Compares the whole array, so a write behind the end of the text is noticed too.
        FUZZ_CHECK(std::memcmp(before.data, s.data, sizeof s.data) == 0, Shown(in));
        const std::string w = Text(word);
        const std::string expected =
            n >= 1 && n <= static_cast<int>(words.size()) ? words[static_cast<size_t>(n - 1)] : "";
        FUZZ_CHECK(w == expected, Shown(in) + " word " + std::to_string(n) + " gave " + Shown(w));
        FUZZ_CHECK(w.find(' ') == std::string::npos && w.find('\t') == std::string::npos,
                   Shown(in));
    }
}

void CheckReplaceFirst(const std::string& r, const std::string& p, const PString& target) {
    std::string modelTarget = Text(target);
    // The model gets its strings through Make and back, so both sides work on the same bytes even
    // when the input is longer than a PString holds.
    const bool expected = ModelReplaceFirst(Text(Make(r)), Text(Make(p)), modelTarget);
    PString t = target;
    const bool answer = ReplaceFirst(Make(r), Make(p), t);
    const std::string what = "replacement " + Shown(r) + " pattern " + Shown(p) + " target " +
                             Shown(Text(target)) + " gave " + Shown(Text(t));
    FUZZ_CHECK(answer == expected, what);
    // Compared after a false answer as well, because the target may then hold the error text.
    FUZZ_CHECK(Text(t) == modelTarget, what);
    FUZZ_CHECK(t.Length() <= MaxText, what);
}

} // namespace

// Controls go, one '?' each, and nothing else changes: in UTF-8 text a C1
// control is the two bytes C2 80..9F, in other text one byte 128..159.
void CheckShownName(const std::string& in) {
    const std::string out = ShownName(in);
    const bool utf8 = IsValidUtf8(in);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        FUZZ_CHECK(c >= 32 && c != 127, Shown(in) + " shows " + Shown(out));
        // In UTF-8 a byte 128..159 may be the tail of an ordinary character, as in C3 89, so only
        // the pair after C2 is judged there.
        if (!utf8)
            FUZZ_CHECK(c < 128 || c > 159, Shown(in) + " shows " + Shown(out));
        else if (c == 0xC2 && i + 1 < out.size())
            FUZZ_CHECK(static_cast<unsigned char>(out[i + 1]) > 0x9F,
                       Shown(in) + " shows " + Shown(out));
    }
    std::string model;
    for (size_t i = 0; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        // The test of utf8 comes first: in valid UTF-8 a C2 has a continuation byte after it, so
        // in[i + 1] exists. The pair gives one '?', so 61 C2 85 62 shrinks from four bytes to
        // three.
        if (utf8 && c == 0xC2 && static_cast<unsigned char>(in[i + 1]) <= 0x9F) {
            model += '?';
            ++i;
        } else {
            model += c < 32 || c == 127 || (!utf8 && c >= 128 && c <= 159) ? '?' : in[i];
        }
    }
    FUZZ_CHECK(out == model, Shown(in) + " shows " + Shown(out));
    FUZZ_CHECK(!utf8 || IsValidUtf8(out), Shown(in) + " shows " + Shown(out));

    // A single-byte screen: every byte 0..31, 127 and 128..159 as '?', the
    // rest as it is, whatever the text; the other screens as the text decides.
    const std::string single = ShownName(in, ScreenCharset::SingleByte);
    // Has to pass before the loop below, which indexes single by positions of in.
    FUZZ_CHECK(single.size() == in.size(), Shown(in) + " shows " + Shown(single));
    for (size_t i = 0; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        const bool control = c < 32 || c == 127 || (c >= 128 && c <= 159);
        FUZZ_CHECK(single[i] == (control ? '?' : in[i]), Shown(in) + " shows " + Shown(single));
    }
    FUZZ_CHECK(ShownName(in, ScreenCharset::Utf8) == out &&
                   ShownName(in, ScreenCharset::Unknown) == out,
               Shown(in));
}

// FuzzedDataProvider takes integers from the end of the input and strings from its front. Changing
// the order or number of the Consume calls gives saved inputs another meaning. An empty input
// yields zeros and empty strings, so it needs no test.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // The bits combine freely: 1 and 8 make text and pattern dense, 2 sets the text to 255 bytes
    // with 4 choosing the filler, 16 puts the pattern before the replacement.
    const uint8_t mode = in.ConsumeIntegral<uint8_t>();
    std::string text = in.ConsumeRandomLengthString(300);
    if (mode & 1)
        text = Dense(text);
    if (mode & 2) // exactly the longest text, where insertions are cut
        text.resize(255, (mode & 4) ? ' ' : '^');
    const PString s = Make(text);

    CheckNormalize(s);
    CheckSpacing(s);
    CheckWords(s);
    // Takes the std::string rather than s, so names longer than a PString holds are tried too.
    CheckShownName(text);

    const unsigned char ch = in.ConsumeIntegral<uint8_t>();
    const std::string shown = Text(s);
    // The drawn range reaches beyond both ends of a text of 255 bytes. For an empty text
    // s.Length() is 0, a start outside it, and -1 is expected.
    for (int start : {in.ConsumeIntegralInRange<int>(-2, 258), 1, s.Length()}) {
        FUZZ_CHECK(FindCharFrom(ch, static_cast<int16_t>(start), s) ==
                       ModelFindCharFrom(ch, start, shown),
                   Shown(shown) + " from " + std::to_string(start));
    }

    std::string pattern = in.ConsumeRandomLengthString(300);
    std::string replacement = in.ConsumeRandomLengthString(300);
    if (mode & 8)
        pattern = Dense(pattern);
    // Done after the pattern is made dense, or the replacement would begin with the old bytes.
    // Together with bit 2 this can reach the full-text rule of ModelReplaceFirst.
    if (mode & 16) // a replacement that begins with its pattern
        replacement = pattern + replacement;
    CheckReplaceFirst(replacement, pattern, s);
    return 0;
}
