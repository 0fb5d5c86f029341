// Generated lists and queries for the tests that compare engines: names of
// several languages with particles, initials, tabs, odd bytes, repeated and
// near-repeated entries, texts at the group boundaries and the text limit,
// and queries made from the items by the slips people make.
//
// Deterministic: the same seed gives the same lists on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace listgen {

// Small fixed-seed random numbers (splitmix64).
class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
    bool Chance(int percent) { return Below(100) < percent; }
    // Favours the front of a pool, so that a few words recur often.
    int Skewed(int n) { return std::min(Below(n), Below(n)); }
    template <typename T, size_t N> T Pick(const T (&pool)[N]) {
        return pool[Skewed(static_cast<int>(N))];
    }

  private:
    uint64_t state_;
};

// Key lengths around the group boundaries and the text limit.
constexpr int BoundaryLengthCount = 14;
extern const int BoundaryLengths[BoundaryLengthCount];

// Words in one of several letter cases.
std::string Cased(Rng& rng, const std::string& s);
// Words joined by a blank, now and then by runs of blanks and tabs.
std::string Joined(Rng& rng, const std::vector<std::string>& words);
// Text of exactly `length` characters of words and single blanks, with a
// non-blank first and last character: a key of that length once upper-cased.
std::string OfLength(Rng& rng, int length);
// Text over a tiny alphabet: long runs, repeated prefixes, short words.
std::string FromAlphabet(Rng& rng, int length);
// A list of `size` items.
std::vector<std::string> MakeList(Rng& rng, int size);
// A query made from one of the items, or a text of a boundary length; it
// always holds a character other than a space among its first 256.
std::string MakeQuery(Rng& rng, const std::vector<std::string>& items);
// One slip of the keyboard: a letter replaced, added, dropped or swapped.
std::string WithTypo(Rng& rng, std::string s);
// The words of a text, split at blanks and tabs.
std::vector<std::string> WordsOf(const std::string& s);

} // namespace listgen
