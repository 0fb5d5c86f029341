// Changes a clerk makes to a name, one per query (typedqueries.h).
#include "typedqueries.h"

#include "namegen.h"

namespace {

// Turns names into misspelt or rearranged queries, with every random choice drawn from one
// NameRandom so that a seed fixes the outcome. TypedQueries picks a name, lets Changed apply one
// of its weighted kinds of edit and keeps the name's index; ChangedQuery instead applies one edit
// from a set chosen by the caller. Words and Joined take names apart and rebuild them, which
// reduces runs of blanks to one. The order and number of draws are part of the result: an added
// draw shifts the queries after it.
std::vector<std::string> Words(const std::string& name) {
    std::vector<std::string> words;
    std::string word;
    for (char c : name) {
        if (c == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words)
        s += (s.empty() ? "" : " ") + w;
    return s;
}

// ASCII only. The bytes of an accented UTF-8 letter do not count, so Typo does not cut such a
// letter apart.
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The comparison is exact, case included: "von" is a particle here, "Von" is not.
bool IsParticle(const std::string& w) {
    static const char* const particles[] = {"van", "der", "den", "de",  "di",    "la",  "del",
                                            "da",  "von", "ter", "Van", "De",    "VAN", "DE",
                                            "DER", "DEN", "zu",  "Zu",  "De La", "Di"};
    for (const char* p : particles)
        if (w == p)
            return true;
    return false;
}

// One letter of the name changed: exchanged with the next, dropped,
// doubled or replaced; inside a word, never its first letter.
std::string Typo(NameRandom& random, const std::string& name) {
    // An attempt fails if it lands on a blank or the start of a word, or changes nothing. After
    // eight failures an "s" is added at the end, so the result always differs from the name.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Leaves out the first and last bytes: a name of 10 bytes gives positions 1 to 8. With two
        // bytes or fewer, position 1 fails the next test each time.
        const size_t at =
            1 + random.Below(static_cast<unsigned>(name.size() > 2 ? name.size() - 2 : 1));
        if (at + 1 >= name.size() || !IsLetter(name[at]) || !IsLetter(name[at - 1]))
            continue;
        std::string s = name;
        switch (random.Below(4)) {
        case 0:
            // Exchanging equal letters would change nothing. This continue starts the next attempt
            // of the for loop; it does not merely leave the switch.
            if (!IsLetter(s[at + 1]) || s[at] == s[at + 1])
                continue;
            std::swap(s[at], s[at + 1]);
            break;
        case 1:
            s.erase(at, 1);
            break;
        case 2:
            s.insert(at, 1, s[at]);
            break;
        default:
            // Keeps the case of the letter replaced. The draw may give the same letter again,
            // which the comparison after the switch catches.
            s[at] = static_cast<char>((s[at] >= 'a' ? 'a' : 'A') + random.Below(26));
            break;
        }
        if (s != name)
            return s;
    }
    return name + "s";
}

std::string Changed(NameRandom& random, const std::string& name,
                    const std::vector<std::string>& names) {
    std::vector<std::string> w = Words(name);
    if (w.empty())
        return name;
    // One draw from 0 to 99 decides, and the tests below run in order. A kind whose word count
    // does not fit falls through to a later one: a single word with kind 50 passes the tests for
    // 58, 64 and 72 and gets an added initial.
    const unsigned kind = random.Below(100);
    if (kind < 14) { // as it stands but for case and spacing
        std::string s;
        for (char c : name)
            s += kind < 5 && c >= 'a' && c <= 'z'   ? static_cast<char>(c - 32)
                 : kind < 8 && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32)
                                                    : c;
        if (kind >= 8) {
            // Two more blanks at the first gap and one at the end: "Berg Anna" gets three blanks
            // between its words and one after them.
            const size_t blank = s.find(' ');
            if (blank != std::string::npos)
                s.insert(blank, "  ");
            s += ' ';
        }
        return s;
    }
    if (kind < 40)
        return Typo(random, name);
    if (kind < 48)
        return Typo(random, Typo(random, name));
    if (kind < 58 && w.size() >= 2) { // the given names first
        std::vector<std::string> r;
        // Counts the words of the family name, particles included, but leaves at least one given
        // name. For "van der Berg Anna" it grows from 1 to 3, which gives "Anna van der Berg".
        size_t family = 1;
        while (family < w.size() - 1 && IsParticle(w[family - 1]))
            ++family;
        r.insert(r.end(), w.begin() + static_cast<long>(family), w.end());
        r.insert(r.end(), w.begin(), w.begin() + static_cast<long>(family));
        return Joined(r);
    }
    if (kind < 64 && w.size() >= 3 && IsParticle(w[0])) { // the particle left off
        // Skips all leading particles but keeps the last word: "van der Berg Anna" becomes "Berg
        // Anna".
        size_t first = 1;
        while (first < w.size() - 1 && IsParticle(w[first]))
            ++first;
        return Joined(std::vector<std::string>(w.begin() + static_cast<long>(first), w.end()));
    }
    if (kind < 72 && w.size() >= 2) { // the last given name cut to its initial
        w.back() = w.back().substr(0, 1) + (random.Chance(50) ? "." : "");
        return Joined(w);
    }
    if (kind < 80) { // an initial added
        w.push_back(std::string(1, static_cast<char>('A' + random.Below(26))));
        return Joined(w);
    }
    if (kind < 88 && w.size() >= 3) { // a given name left off
        w.pop_back();
        return Joined(w);
    }
    // Kinds 80 to 87 also come here when the name has just two words.
    if (w.size() >= 2) { // another person's given name
        const std::vector<std::string> other =
            Words(names[random.Below(static_cast<unsigned>(names.size()))]);
        if (!other.empty())
            w.back() = other.back();
        return Joined(w);
    }
    // Reached only by names of one word, with kinds from 80 up.
    return Typo(random, name);
}

} // namespace

// The set must not be empty, since one entry is always drawn from it; an entry listed twice is
// twice as likely. The name is a copy, edited in place.
std::string ChangedQuery(NameRandom& random, std::string q,
                         std::initializer_list<QueryChange> changes) {
    const QueryChange change = changes.begin()[random.Below(static_cast<unsigned>(changes.size()))];
    const size_t blank = q.find(' ');
    switch (change) {
    case QueryChange::None:
        break;
    case QueryChange::SwapThirdAndFourth:
        if (q.size() > 4)
            std::swap(q[2], q[3]);
        break;
    case QueryChange::DropLastWord:
        // The first and last blank must differ, so a name of two words stays whole.
        if (blank != std::string::npos && q.rfind(' ') != blank)
            q.erase(q.rfind(' '));
        break;
    case QueryChange::GivenNamesFirst:
        // Splits at the first blank without regard to particles, unlike Changed: "van der Berg
        // Anna" becomes "der Berg Anna van".
        if (blank != std::string::npos)
            q = q.substr(blank + 1) + " " + q.substr(0, blank);
        break;
    case QueryChange::LowerCase:
        for (char& c : q)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        break;
    case QueryChange::WrongMiddleLetter:
        if (q.size() > 4)
            q[q.size() / 2] = static_cast<char>('a' + random.Below(26));
        break;
    case QueryChange::DropLetter:
        if (q.size() > 4)
            q.erase(q.size() / 3, 1);
        break;
    }
    return q;
}

// Needs a count of zero or more and at least one name that is not blank. A query without words is
// thrown away and drawn again, so exactly count queries come back.
std::vector<TypedQuery> TypedQueries(const std::vector<std::string>& names, int count,
                                     uint64_t seed) {
    NameRandom random{seed};
    std::vector<TypedQuery> queries;
    queries.reserve(static_cast<size_t>(count));
    while (static_cast<int>(queries.size()) < count) {
        const unsigned source = random.Below(static_cast<unsigned>(names.size()));
        std::string query = Changed(random, names[source], names);
        if (Words(query).empty())
            continue;
        queries.push_back(TypedQuery{std::move(query), static_cast<int>(source)});
    }
    return queries;
}

std::vector<std::string> RealisticQueries(const std::vector<std::string>& names, int count,
                                          uint64_t seed) {
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(count));
    // The temporary vector lives until the loop ends, so its texts can be moved out instead of
    // copied.
    for (TypedQuery& query : TypedQueries(names, count, seed))
        texts.push_back(std::move(query.text));
    return texts;
}
