// Name text utilities: trimming, spacing, case, match keys, words and
// template insertion.
#include "nametext.h"

#include <cstring>

#include "blanks.h"

namespace {

constexpr unsigned char Space = ' ';
constexpr unsigned char Tab = '\t';

bool IsBlank(unsigned char c) {
    return c == Space || c == Tab;
}

// Writes only the length byte. The characters stay as they were, and the length must lie in 0 to
// 255 because the cast would wrap a larger one.
void SetLength(PString& s, int length) {
    s.data[0] = static_cast<unsigned char>(length);
}

// Replaces every run of `runLength` spaces by one space.
void ReplaceRuns(PString& s, int runLength) {
    // `runLength` must be at least 2: each pass shortens the text by `runLength` - 1, and that is
    // what ends the loop.
    PString pattern;
    SetLength(pattern, runLength);
    std::memset(pattern.data + 1, Space, static_cast<size_t>(runLength));
    const PString single = MakePString(" ");
    while (ReplaceFirst(single, pattern, s)) {
    }
}

} // namespace

PString MakePString(const char* text, size_t length) {
    PString s;
    // The comparison is made in size_t before narrowing, so a huge length becomes 255 and not a
    // negative int.
    int n = length > static_cast<size_t>(MaxText) ? MaxText : static_cast<int>(length);
    SetLength(s, n);
    if (n > 0)
        std::memcpy(s.data + 1, text, static_cast<size_t>(n));
    return s;
}

PString MakePString(const char* text) {
    if (text == nullptr)
        return MakePString("", 0);
    // strnlen reads at most 255 bytes, so a longer text is not scanned to its end.
    return MakePString(text, strnlen(text, MaxText));
}

// Compares just the characters in use; the bytes after them may never have been set.
bool Equal(const PString& a, const PString& b) {
    return a.Length() == b.Length() &&
           std::memcmp(a.data + 1, b.data + 1, static_cast<size_t>(a.Length())) == 0;
}

int PositionOf(const PString& pattern, const PString& s) {
    int m = pattern.Length();
    int n = s.Length();
    if (m == 0 || m > n)
        return 0;
    // Candidates are the places of the pattern's first character: a search
    // for one byte where a comparison at every place would be a call each.
    const unsigned char* end = s.data + (n - m + 2); // one past the last start
    for (const unsigned char* at = s.data + 1; at < end; ++at) {
        at = static_cast<const unsigned char*>(
            std::memchr(at, pattern.data[1], static_cast<size_t>(end - at)));
        if (at == nullptr)
            return 0;
        // For a pattern of one character this compares zero bytes, so the memchr hit alone
        // decides. Since data[0] is the length byte, the offset from `data` is already the
        // position counted from 1.
        if (std::memcmp(at + 1, pattern.data + 2, static_cast<size_t>(m - 1)) == 0)
            return static_cast<int>(at - s.data);
    }
    return 0;
}

PString CopyFrom(const PString& s, int position, int count) {
    PString out;
    SetLength(out, 0);
    if (position < 1 || position > s.Length() || count <= 0)
        return out;
    // Length 10, position 8 and count 5 leave 3 characters available, so 3 are copied.
    int available = s.Length() - position + 1;
    int n = count < available ? count : available;
    SetLength(out, n);
    std::memcpy(out.data + 1, s.data + position, static_cast<size_t>(n));
    return out;
}

// Answers -1 when nothing is found, unlike PositionOf with its 0; a start outside the text also
// gives -1.
int16_t FindCharFrom(unsigned char ch, int16_t start, const PString& s) {
    if (start < 1 || start > s.Length())
        return -1;
    for (int p = start; p <= s.Length(); ++p) {
        if (s.At(p) == ch)
            return static_cast<int16_t>(p);
    }
    return -1;
}

void TrimLeadingSpaces(PString& s) {
    int n = s.Length();
    int skip = 0;
    while (skip < n && s.At(skip + 1) == Space)
        ++skip;
    if (skip == 0)
        return;
    // Source and target overlap, which memmove allows and memcpy does not.
    std::memmove(s.data + 1, s.data + 1 + skip, static_cast<size_t>(n - skip));
    SetLength(s, n - skip);
}

void TrimTrailingSpaces(PString& s) {
    int n = s.Length();
    while (n > 0 && s.At(n) == Space)
        --n;
    SetLength(s, n);
}

bool HasSingleSpacing(const PString& s) {
    int n = s.Length();
    if (n == 0)
        return true;
    if (IsBlank(s.At(1)) || IsBlank(s.At(n)))
        return false;
    for (int p = 1; p <= n; ++p) {
        if (s.At(p) == Tab)
            return false;
        if (p > 1 && s.At(p) == Space && s.At(p - 1) == Space)
            return false;
    }
    return true;
}

void CollapseWhitespace(PString& s) {
    // SqueezeBlanks works in place, and its answer becomes the new length.
    SetLength(s, static_cast<int>(SqueezeBlanks(reinterpret_cast<char*>(s.data + 1),
                                                static_cast<size_t>(s.Length()))));
}

void UpperCaseAscii(PString& s) {
    for (int p = 1; p <= s.Length(); ++p) {
        unsigned char c = s.At(p);
        if (c >= 'a' && c <= 'z')
            s.At(p) = static_cast<unsigned char>(c - 'a' + 'A');
    }
}

void SqueezeSpaces(PString& s) {
    bool adjacent = false;
    for (int p = 2; p <= s.Length() && !adjacent; ++p)
        adjacent = s.At(p) == Space && s.At(p - 1) == Space;
    if (!adjacent)
        return;
    // Pairs alone would give the same text; the longer runs first save replacements. A run of 100
    // spaces goes 68, 36, 4, then 1: four replacements instead of 99.
    ReplaceRuns(s, 33);
    ReplaceRuns(s, 8);
    ReplaceRuns(s, 4);
    ReplaceRuns(s, 2);
}

void NormalizeName(PString& s) {
    const PString space = MakePString(" ");
    const PString tab = MakePString("\t");
    // Tabs must become spaces first, because the trimming and squeezing below know only the space.
    // "\t smith \t j " ends as "SMITH J".
    while (ReplaceFirst(space, tab, s)) {
    }
    TrimTrailingSpaces(s);
    TrimLeadingSpaces(s);
    SqueezeSpaces(s);
    UpperCaseAscii(s);
}

// Words count from 1; an `n` below 1 or past the last word gives an empty string.
PString ExtractWord(const PString& s, int16_t n) {
    PString answer;
    SetLength(answer, 0);
    if (s.Length() == 0)
        return answer;
    // Work on a copy: the caller's text stays as it was.
    PString text = s;
    if (!HasSingleSpacing(text)) {
        CollapseWhitespace(text);
        if (text.Length() == 0)
            return answer;
    }
    int k = 1;
    int wordStart = 1;
    int from = 1;
    while (k <= n) {
        int16_t p = FindCharFrom(Space, static_cast<int16_t>(from), text);
        // No space is left, so the rest is the last word. For "ANN LEE" and n = 2, the space at 4
        // sets wordStart to 5, and then 7 - 5 + 1 = 3 characters are copied.
        if (p < 0) {
            if (k == n)
                answer = CopyFrom(text, wordStart, text.Length() - wordStart + 1);
            break;
        }
        if (k == n) {
            answer = CopyFrom(text, wordStart, p - wordStart);
            break;
        }
        wordStart = p + 1;
        from = p + 1;
        ++k;
    }
    return answer;
}

bool ReplaceFirst(const PString& replacement, const PString& pattern, PString& target) {
    int p = PositionOf(pattern, target);
    if (p == 0)
        return false;
    int r = replacement.Length();
    int m = pattern.Length();
    if (r == 1 && m == 1) {
        target.At(p) = replacement.At(1);
        return true;
    }
    // In a full target, such a replacement would put the pattern back at `p`, and a caller looping
    // until false would never stop. Here false comes with the target overwritten, not unchanged.
    if (target.Length() == MaxText && r >= m &&
        std::memcmp(replacement.data + 1, pattern.data + 1, static_cast<size_t>(m)) == 0) {
        target = MakePString("***programmer error***");
        return false;
    }
    // head (p-1 chars) + replacement + tail, cut after the 255th character
    unsigned char work[3 * MaxText];
    // Replacing "^" in "a^b" by "xyz" gives p = 2, head 1 and tail 1, hence "axyzb". Head and tail
    // together stay below 255, so `work` has room for any replacement.
    int head = p - 1;
    int tail = target.Length() - (p - 1) - m;
    std::memcpy(work, target.data + 1, static_cast<size_t>(head));
    std::memcpy(work + head, replacement.data + 1, static_cast<size_t>(r));
    std::memcpy(work + head + r, target.data + p + m, static_cast<size_t>(tail));
    // A result that had to be cut still answers true.
    target = MakePString(reinterpret_cast<const char*>(work), static_cast<size_t>(head + r + tail));
    return true;
}
