// The list and query generator of listgen.h.
#include "listgen.h"

#include <algorithm>
#include <iterator>
#include <sstream>

namespace listgen {

// Builds pseudo-random name lists and queries for tests that compare engines. MakeList starts with
// one plain name and appends items from MakeItem, which sees the items so far and can repeat one
// in the same or another letter case. MakeQuery then draws an item from such a list and keeps,
// cuts, reorders or damages it, or ignores it for an unrelated text. The draws come from the one
// Rng the caller passes by reference, so adding, removing or reordering a draw, or resizing a
// pool, changes what follows for a given seed.
const char* const Surnames[] = {
    "Smith",        "Jansen",   "Berg",      "Smit",         "Jones",      "Bakker",
    "Visser",       "Meijer",   "Smyth",     "Janssen",      "Berger",     "Dijk",
    "Velo",         "Mulder",   "de Jong",   "de Vries",     "van Dijk",   "van den Berg",
    "van der Berg", "Muller",   "M\xfcller", "\xc5str\xf6m", "G\xf3mez",   "Dekker",
    "Brouwer",      "Hendriks", "Quirtand",  "Annaberg",     "Blacksmith", "Vos",
    "Li",           "O",        "Ng",        "Van",          "Der",        "Dean",
    "Vandermeer",   "Anders",   "Vega",      "Ede"};
// As in Surnames, entries begin with a non-blank character and hold at most single blanks inside;
// OfLength relies on both.
const char* const GivenNames[] = {
    "John",    "Anna",      "Jan",  "Maria", "Johan",  "Ana",  "Jon",  "Anne",     "Peter", "Petra",
    "Piet",    "Jane",      "Hans", "Klaas", "Willem", "Erik", "Eric", "Sara",     "Sarah", "Lucas",
    "Lukas",   "Max",       "Eli",  "Ed",    "Al",     "Jo",   "Bo",   "Johannes", "Marie", "Mario",
    "Ren\xe9", "J\xfcrgen", "Wim",  "Joan",  "Johnny", "An",   "Di",   "De",       "Ven"};
// An entry may be two words, so "van der" with a surname and a given name makes at least four
// words.
const char* const Particles[] = {"de",      "van",     "der",   "den", "di", "ven",
                                 "van der", "van den", "de la", "d'",  "e",  "va"};
// Order matters in these pools: Pick takes the lower of two random positions. Of the 144 equally
// likely pairs for 12 entries, 23 give the first one, "J", and just one gives the last, "X".
const char* const Initials[] = {"J", "A", "M", "P", "E", "D", "V", "N", "R", "I", "B", "X"};

// Letters, blanks, line ends, control bytes and bytes above 127: names as
// some files hold them.
const char OddBytes[] = {'\r',   '\n',   '\x01', '\x1b', '\x1f', '\x7f', '\x80', '\xa0',
                         '\xc4', '\xd6', '\xdc', '\xe9', '\xfc', '\xff', '\x9d', '\x08'};

// One draw sets the style for the whole text: 0 to 3 keep it, 4 to 6 raise it, 7 and 8 lower it,
// and 9 decides letter by letter. Only ASCII letters change; bytes above 127 stay as they are.
std::string Cased(Rng& rng, const std::string& s) {
    std::string out = s;
    const int style = rng.Below(10);
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        bool toUpper = false;
        bool toLower = false;
        if (style < 4) // as the pools have it: capitalized words
            continue;
        // Style 9 draws once per character, blanks included, so its use of random numbers depends
        // on the text's length.
        if (style < 7)
            toUpper = true;
        else if (style < 9)
            toLower = true;
        else
            (rng.Chance(50) ? toUpper : toLower) = true;
        if (toUpper && lower)
            out[i] = static_cast<char>(c - 'a' + 'A');
        if (toLower && upper)
            out[i] = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Drawn anew for each gap, so one text can mix single blanks with runs and tabs.
static std::string Separator(Rng& rng) {
    static const char* const odd[] = {"  ", "\t", " \t ", "   ", "\t\t", "     "};
    return rng.Chance(85) ? " " : odd[rng.Below(static_cast<int>(std::size(odd)))];
}

std::string Joined(Rng& rng, const std::vector<std::string>& words) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i)
        out += (i > 0 ? Separator(rng) : "") + words[i];
    return out;
}

// Text of exactly `length` characters of words and single blanks, with a
// non-blank first and last character: a key of that length once upper-cased.
std::string OfLength(Rng& rng, int length) {
    // The length must be at least 1, because the last character is read after the cut.
    std::string out;
    while (static_cast<int>(out.size()) < length)
        out += std::string(out.empty() ? "" : " ") +
               (rng.Chance(50) ? rng.Pick(Surnames) : rng.Pick(GivenNames));
    // The cut can fall right after a word: "Smith John" at length 6 becomes "Smith ", and the last
    // blank then turns into Q, giving "SmithQ" with the length unchanged.
    out.resize(static_cast<size_t>(length));
    if (out.back() == ' ')
        out.back() = 'Q';
    return out;
}

// Text over a tiny alphabet: long runs, repeated prefixes, short words.
std::string FromAlphabet(Rng& rng, int length) {
    static const char* const alphabets[] = {"A",    "AB",     "AB ",        "ABC",  "A B",
                                            "AAB ", "ABCDE ", "\xc4\xe9 A", "ANV ", "JOHN SMITH"};
    // Five of the alphabets contain blanks and a letter, so the text may begin or end with a
    // blank, or be nothing but blanks when it is short.
    const std::string letters = alphabets[rng.Below(static_cast<int>(std::size(alphabets)))];
    std::string out;
    for (int i = 0; i < length; ++i)
        out.push_back(letters[static_cast<size_t>(rng.Below(static_cast<int>(letters.size())))]);
    return out;
}

// Key lengths around the group boundaries and the text limit.
const int BoundaryLengths[BoundaryLengthCount] = {1,  2,  15, 16, 17,  31,  32,
                                                  33, 63, 64, 65, 100, 254, 255};

static std::string MakeItem(Rng& rng, const std::vector<std::string>& earlier) {
    std::string item;
    // One draw out of 100 picks the kind, and the limits below are running totals: kind < 45 after
    // kind < 30 means 15 in 100. Changing one limit also changes the share of the next branch.
    const int kind = rng.Below(100);
    if (kind < 30) {
        item = Joined(rng, {rng.Pick(Surnames), rng.Pick(GivenNames)});
    } else if (kind < 45) {
        item = Joined(rng, {rng.Pick(Surnames), rng.Pick(GivenNames),
                            rng.Chance(50) ? rng.Pick(Initials) : rng.Pick(GivenNames)});
    } else if (kind < 52) {
        item = Joined(rng, {rng.Pick(Surnames), rng.Pick(GivenNames), rng.Pick(GivenNames),
                            rng.Pick(Initials)});
    } else if (kind < 60) {
        item = Joined(rng, {rng.Pick(Particles), rng.Pick(Surnames), rng.Pick(GivenNames)});
    } else if (kind < 65) {
        item = rng.Chance(70) ? rng.Pick(Surnames) : rng.Pick(GivenNames);
    } else if (kind < 71) {
        item =
            OfLength(rng, BoundaryLengths[rng.Below(static_cast<int>(std::size(BoundaryLengths)))]);
    } else if (kind < 74) {
        // INITITEM keeps 255 characters; a key may then be one long word.
        const int length = rng.Between(250, 320);
        item = rng.Chance(60) ? OfLength(rng, length) : FromAlphabet(rng, length);
        // Turning the blanks into N leaves the length alone and makes one word of 250 to 320
        // characters.
        if (rng.Chance(50))
            std::replace(item.begin(), item.end(), ' ', 'N');
    } else if (kind < 77) {
        static const char* const blanks[] = {"\t", "\t\t", "\t \t", " \t  ", "\t   \t"};
        item = blanks[rng.Below(static_cast<int>(std::size(blanks)))]; // no key
    } else if (kind < 79) {
        item = std::string(static_cast<size_t>(rng.Between(1, 5)), ' '); // never stored
    } else if (kind < 84) {
        item = Joined(rng, {rng.Pick(Surnames), rng.Pick(GivenNames)});
        // The + 1 lets a byte land after the last character too. Later bytes may land beside or
        // between earlier ones.
        for (int n = rng.Between(1, 3); n > 0; --n)
            item.insert(item.begin() + rng.Below(static_cast<int>(item.size()) + 1),
                        OddBytes[rng.Below(static_cast<int>(sizeof OddBytes))]);
    } else if (kind < 89) {
        item = FromAlphabet(rng, rng.Between(1, 80));
    } else if (!earlier.empty()) {
        const std::string& before =
            earlier[static_cast<size_t>(rng.Below(static_cast<int>(earlier.size())))];
        item = rng.Chance(50) ? before : Cased(rng, before); // the same key
    } else {
        // Reached only when there is no earlier item to repeat; MakeList puts one in before its
        // first call.
        item = rng.Pick(Surnames);
    }
    // Applies to the repeated items as well, so even a plain copy of an earlier item can end up in
    // other letters.
    item = Cased(rng, item);
    // The padding comes after the kind is settled, so an item made at a boundary length can end up
    // a few characters longer.
    if (rng.Chance(8))
        item.insert(0, static_cast<size_t>(rng.Between(1, 3)), ' ');
    if (rng.Chance(8))
        item.append(static_cast<size_t>(rng.Between(1, 3)), ' ');
    if (rng.Chance(4))
        item.insert(0, "\t");
    if (rng.Chance(4))
        item.append("\t");
    return item;
}

std::vector<std::string> MakeList(Rng& rng, int size) {
    std::vector<std::string> items;
    // Added before the size is looked at, so even a size of 0 gives one item. MakeItem then has
    // something to repeat and MakeQuery something to pick from.
    items.push_back(Joined(rng, {rng.Pick(Surnames), rng.Pick(GivenNames)}));
    while (static_cast<int>(items.size()) < size)
        items.push_back(MakeItem(rng, items));
    return items;
}

// What PERFORMMATCH lets through to the engine.
static bool Acceptable(const std::string& query) {
    // Only spaces are skipped, so a tab counts as content. With 255 leading spaces the next
    // character has index 255 and passes; with 256 it does not.
    const size_t first = query.find_first_not_of(' ');
    return first != std::string::npos && first < 256;
}

std::string WithTypo(Rng& rng, std::string s) {
    // An empty text has no position to draw: Below(0) would divide by zero.
    if (s.empty())
        return "X";
    const auto at = static_cast<size_t>(rng.Below(static_cast<int>(s.size())));
    switch (rng.Below(4)) {
    case 0:
        // The new letter may equal the old one, which leaves the text unchanged.
        s[at] = static_cast<char>('A' + rng.Below(26));
        break;
    case 1:
        // The letter goes in before an existing character, so the text never grows at its end.
        s.insert(at, 1, static_cast<char>('a' + rng.Below(26)));
        break;
    case 2:
        // A one-letter text becomes empty here; MakeQuery puts an X in place of an empty query.
        s.erase(at, 1);
        break;
    default:
        // The last character has no right neighbour, so the text then stays as it was.
        if (at + 1 < s.size())
            std::swap(s[at], s[at + 1]);
    }
    return s;
}

std::vector<std::string> WordsOf(const std::string& s) {
    std::vector<std::string> words;
    std::istringstream in(s);
    // Extraction skips runs of white space, line ends included, so an odd byte such as '\n' inside
    // an item also splits it. A blank text gives no words.
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

std::string MakeQuery(Rng& rng, const std::vector<std::string>& items) {
    // The list must not be empty, since the position is drawn from its size.
    const std::string& item = items[static_cast<size_t>(rng.Below(static_cast<int>(items.size())))];
    const std::vector<std::string> words = WordsOf(item);
    std::string query;
    switch (rng.Below(22)) {
    case 0:
    case 1:
        query = item;
        break;
    case 2:
        query = Cased(rng, item);
        break;
    case 3:
    case 4:
        query = WithTypo(rng, Cased(rng, item));
        break;
    case 5:
        // A prefix of 1 character up to the whole item; the max keeps the range valid for an empty
        // item.
        query = item.substr(0, static_cast<size_t>(rng.Between(
                                   1, std::max<int>(1, static_cast<int>(item.size())))));
        break;
    case 6:
        if (words.size() >= 2) {
            std::vector<std::string> swapped = words;
            // Only the first two words trade places, and Joined draws new separators, so the gaps
            // may differ from the item's too.
            std::swap(swapped[0], swapped[1]);
            query = Joined(rng, swapped);
        } else {
            query = item;
        }
        break;
    case 7: {
        query = item;
        const size_t blank = query.find(' ');
        // Widens the first gap by two: "Smith John" gets three spaces between its words. Without a
        // blank, the two spaces go at the end.
        query.insert(blank == std::string::npos ? query.size() : blank, "  ");
        break;
    }
    case 8:
        query = (rng.Chance(50) ? " " : "\t") + item;
        break;
    case 9:
        query = item + (rng.Chance(50) ? " " : "\t");
        break;
    case 10: {
        static const char* const blanks[] = {"\t", "\t\t\t", " \t", "\t ", " \t \t "};
        // Each of these holds a tab, so Acceptable lets them through unchanged although they
        // contain no word.
        query = blanks[rng.Below(static_cast<int>(std::size(blanks)))];
        break;
    }
    case 11: // the word pass: first word, an initial, another third word
        if (!words.empty()) {
            std::vector<std::string> w = {words[0]};
            // The second word may be left out while the third is still added, so the query can
            // also be the first word followed by an unrelated one.
            if (words.size() >= 2 && rng.Chance(70))
                w.push_back(rng.Chance(50) ? words[1].substr(0, 1) : WithTypo(rng, words[1]));
            if (rng.Chance(50))
                w.push_back(rng.Chance(50) ? rng.Pick(GivenNames) : rng.Pick(Initials));
            query = Joined(rng, w);
        } else {
            query = item;
        }
        break;
    case 12:
        query = Joined(rng, {rng.Pick(Surnames), rng.Pick(GivenNames)});
        if (rng.Chance(40))
            query += " " + std::string(rng.Pick(Initials));
        break;
    case 13:
        query = Joined(rng, {rng.Pick(Particles), rng.Pick(Surnames), rng.Pick(GivenNames)});
        break;
    case 14: { // 255 characters and beyond: only the first 255 count
        query = item;
        while (query.size() < 255)
            query += " " + std::string(rng.Pick(GivenNames));
        // A length beyond the text built so far is filled with null characters, so a reader of the
        // C string stops at the end of the names, still at 255 characters or more.
        query.resize(static_cast<size_t>(rng.Between(255, 300)));
        break;
    }
    case 15:
        query = item.size() >= 255 ? item.substr(0, 255) + (rng.Chance(50) ? "" : "X") : item;
        break;
    case 16:
        query = std::string(100000, 'A');
        // As many characters are replaced as are put in, so the query stays 100000 long and begins
        // with the item.
        if (rng.Chance(50))
            query.replace(0, std::min<size_t>(item.size(), 255), item.substr(0, 255));
        break;
    case 17: // repeated pieces of a short key: runs longer than the key
    {
        const std::string piece = item.substr(0, static_cast<size_t>(rng.Between(1, 3)));
        // Two to six parts, each the whole piece or just its last character: the piece "Smi" can
        // give "SmiiSmi".
        for (int n = rng.Between(2, 6); n > 0; --n)
            query += rng.Chance(70) ? piece : piece.substr(piece.size() - 1);
        break;
    }
    case 18:
        query = FromAlphabet(rng, rng.Between(1, rng.Chance(20) ? 255 : 40));
        break;
    case 19: {
        query = Cased(rng, item);
        query.insert(query.begin() + rng.Below(static_cast<int>(query.size()) + 1),
                     OddBytes[rng.Below(static_cast<int>(sizeof OddBytes))]);
        break;
    }
    case 20:
        // Drops the third and later words and reduces the gap to one blank.
        query = words.size() >= 2 ? words[0] + " " + words[1] : item;
        break;
    default:
        query =
            OfLength(rng, BoundaryLengths[rng.Below(static_cast<int>(std::size(BoundaryLengths)))]);
    }
    // The X becomes the first character, so the result passes the same check.
    return Acceptable(query) ? query : "X" + query;
}

} // namespace listgen
