// The English text of an explanation: what decided the answer, how the
// entry's word points and similarity score came about, its place in the
// ranking and where the certainty came from.
//
// The text is made from the explanation's fields and the entry's name and
// key alone, so a host may keep an explanation and ask for its text later.
// Whatever the fields hold, the text stays within what is written here:
// values no explanation has are shown as numbers.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "explain.h"
#include "explain_internal.h"
#include "shownname.h"

namespace {

// The scorer in keyscore.cpp cuts its compared pieces at the same length. The two constants must
// agree, or the text would quote another piece than the one that was scored.
constexpr int MaxPrefix = 63;

// The length of `text` without its last character when that character is
// cut short and all before it is valid UTF-8; else the whole length.
size_t WithoutBrokenLastCharacter(std::string_view text) {
    // Steps back over at most three continuation bytes, as many as the longest UTF-8 character has
    // after its lead byte. The byte before `start` is then the one to judge as a lead.
    size_t start = text.size();
    while (start > 0 && text.size() - start < 3 &&
           (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        --start;
    // The text is empty or consists of up to three continuation bytes, so there is no lead byte to
    // judge by.
    if (start == 0)
        return text.size();
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    // The length the lead byte promises. It is 0 for ASCII and for bytes that cannot begin a
    // character, which leaves the text whole. For the bytes 41 C3 the lead C3 needs 2 and has 1,
    // so the answer is 1 and PutKeyText shows "A?".
    const size_t needed = lead >= 0xF0 && lead <= 0xF4   ? 4
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xC2 && lead <= 0xDF ? 2
                                                         : 0;
    const size_t have = text.size() - (start - 1);
    // The part before must be valid too: in a text that is not UTF-8 anyway, a high last byte says
    // nothing about a cut character, so it is kept.
    if (needed == 0 || have >= needed || !IsValidUtf8(text.substr(0, start - 1)))
        return text.size();
    return start - 1;
}

// Writes as snprintf does, counting the whole text.
class TextOut {
  public:
    // A negative size becomes 0, and then neither PutByte nor Finish touches the buffer, so it may
    // be null when a caller asks for the length alone.
    TextOut(char* buffer, int32_t size) : buffer_(buffer), size_(size > 0 ? size : 0) {}

    void Put(const char* text) { PutBytes(text, std::strlen(text)); }

    // printf-style with numbers only; the pieces are short.
    template <typename... Args> void Format(const char* format, Args... args) {
        // A piece longer than 255 bytes would be cut here, and Finish would count just the cut
        // length. Formats passed in must stay below that, and names and keys go through PutName
        // and PutKeyText instead.
        char piece[256];
        const int n = std::snprintf(piece, sizeof piece, format, args...);
        if (n > 0)
            PutBytes(piece, static_cast<size_t>(n) < sizeof piece ? static_cast<size_t>(n)
                                                                  : sizeof piece - 1);
    }

    // A name, its control characters shown as '?' as the operator's
    // screen shows them.
    void PutName(const char* text, size_t length) {
        const std::string shown = ShownName(std::string_view(text, length));
        PutBytes(shown.data(), shown.size());
    }

    // A key or a piece of one, shown as a name is.  Keys and their pieces
    // are cut by bytes, so one may end inside a character of UTF-8 text:
    // such a broken last character is shown as one '?', and the text stays
    // valid UTF-8 for hosts that decode it.
    void PutKeyText(const char* text, size_t length) {
        const std::string_view view(text, length);
        const size_t whole = WithoutBrokenLastCharacter(view);
        PutName(text, whole);
        if (whole < length)
            PutByte('?');
    }

    // Has to be the last call, since the terminating zero is written nowhere else. With size 5 and
    // a text of 8 bytes, 4 bytes are kept, the zero goes to index 4 and the answer is 8; an answer
    // of size or more tells the caller that the text was cut.
    int32_t Finish() {
        if (size_ > 0)
            buffer_[length_ < size_ ? length_ : size_ - 1] = '\0';
        return length_;
    }

  private:
    void PutByte(char c) {
        // The last byte of the buffer is kept free for the terminating zero. The length grows even
        // when the byte is dropped, which is how the whole text gets counted.
        if (length_ < size_ - 1)
            buffer_[length_] = c;
        ++length_;
    }
    void PutBytes(const char* text, size_t n) {
        for (size_t i = 0; i < n; ++i)
            PutByte(text[i]);
    }

    char* buffer_;
    int32_t size_;
    int32_t length_ = 0;
};

// The grading rows of the certainty, first that holds: the test, its
// opposite for the last row, and the grade.
struct GradeRow {
    // The test compares bestFactor x best with secondFactor x second, in 64 bits so that no score
    // an int can hold overflows the products.
    int64_t bestFactor, secondFactor;
    // True when the products must differ (>), false when equal products pass as well (>=).
    bool strict;
    int grade;
};
// The rows run from the widest lead to the narrowest, and the first that holds decides, so their
// order matters. Best 500 and second 400 fail 5 x 500 >= 8 x 400 (2500 against 3200) but pass 5 x
// 500 >= 6 x 400 (2500 against 2400), which gives 2.
constexpr GradeRow GradeRows[] = {{1, 4, false, 9}, {5, 18, true, 8},  {5, 16, false, 7},
                                  {5, 14, true, 6}, {5, 12, false, 5}, {1, 2, false, 4},
                                  {5, 8, false, 3}, {5, 6, false, 2},  {100, 101, false, 1}};

void PutFactor(TextOut& out, int64_t factor, const char* what) {
    if (factor == 1)
        out.Put(what);
    else
        out.Format("%lld x %s", static_cast<long long>(factor), what);
}

// "5 x best >= 6 x second gives 2", from the row that grades the pair.
int PutGrading(TextOut& out, int best, int second) {
    // A ratio to zero or a negative score means nothing, so this case is settled before the rows.
    // The returned grade lets PutCertainty compare it with the certainty the explanation holds.
    if (second <= 0) {
        out.Put("a second score of 0 or less gives 9");
        return 9;
    }
    for (const GradeRow& row : GradeRows) {
        const int64_t b = row.bestFactor * best;
        const int64_t s = row.secondFactor * second;
        if (row.strict ? b > s : b >= s) {
            PutFactor(out, row.bestFactor, "best");
            out.Put(row.strict ? " > " : " >= ");
            PutFactor(out, row.secondFactor, "second");
            out.Format(" gives %d", row.grade);
            return row.grade;
        }
    }
    // Reached when even the last row fails, as with two equal scores above 0: 100 x 200 is less
    // than 101 x 200.
    out.Put("100 x best < 101 x second gives 0");
    return 0;
}

// The similarity pass also ran when there is no candidate although the query had a word: every
// entry was scored and none came above 0. An exact match or a decision by the word pass ends the
// match before it.
bool SimilarityRan(const KestrelExplanation& e) {
    return e.outcome == KestrelOutcomeRanked ||
           (e.outcome == KestrelOutcomeNone && e.wordRule != KestrelWordNotRun);
}

void PutAnswer(TextOut& out, const KestrelExplanation& e) {
    out.Put("Answer: ");
    switch (e.outcome) {
    case KestrelOutcomeNone:
        if (e.wordRule == KestrelWordNotRun)
            out.Put("no candidate: the query has no word to match");
        else
            out.Put("no candidate: no entry scored above 0");
        break;
    case KestrelOutcomeExact:
        // For an exact outcome the rank serves as a mark: 1 means this entry is the answer, any
        // other value that an earlier or different entry is.
        if (e.rank == 1)
            out.Put("exact: this entry's key equals the query");
        else
            out.Put("exact: the first entry whose key equals the query is the answer, and it is "
                    "not this one");
        break;
    case KestrelOutcomeWords:
        out.Format("the word pass decided, as its best score, %d, is above 400", e.bestScore);
        break;
    case KestrelOutcomeRanked:
        out.Put("ranked by word points plus similarity");
        break;
    default:
        out.Format("outcome %d", e.outcome);
    }
    out.Format(" (certainty %d)\n", e.certainty);
}

void PutSecondWordsDiffer(TextOut& out, int points) {
    int first = 0, place = 0, third = 0;
    out.Format("Word points: %d: the first words are equal, the second words differ", points);
    // Points that are no possible total get no breakdown, just the end of the line. A total of 690
    // is read back as 35 + 175 + 400 + 80, and the lines below name each part.
    if (!SplitSecondWordPoints(points, first, place, third)) {
        out.Put("\n");
        return;
    }
    out.Put(":\n  15 + 20: the key holds the query's first word as typed, in three words or "
            "fewer\n");
    if (first == 175)
        out.Put("  + 175: the first word is no particle\n");
    else
        out.Put("  + 100: the first word is a particle\n");
    if (place == 500)
        out.Put("  + 500: the second words agree letter for letter in all places but one at "
                "most\n");
    else if (place == 400)
        out.Put("  + 400: the second words agree letter for letter in two places or more, all "
                "but two at most\n");
    else
        out.Put("  + 0: the second words agree letter for letter in too few places\n");
    if (third == 140)
        out.Put("  + 140: the third words are equal\n");
    else if (third == 80)
        out.Put("  + 80: the third words begin with the same letter\n");
    else
        out.Put("  + 0: no third word bonus (one of them has none, or they begin with other "
                "letters)\n");
}

void PutWords(TextOut& out, const KestrelExplanation& e) {
    // The points are shown as the explanation holds them, while the sums in brackets are fixed
    // text. They repeat the constants of ScoreKeyWords and must be changed together with them.
    const int points = e.wordPoints;
    switch (e.wordRule) {
    case KestrelWordNotRun:
        if (e.outcome == KestrelOutcomeExact)
            out.Put("Word pass: not run, the match is exact\n");
        else
            out.Put("Word pass: not run, the query has no word\n");
        return;
    case KestrelWordHeadAbsent:
        out.Format("Word points: %d: the query's first word as typed (up to its first blank) is "
                   "not in the key\n",
                   points);
        return;
    case KestrelWordHeadOnly:
        out.Format("Word points: %d: the key holds the query's first word as typed, but has more "
                   "than three words\n",
                   points);
        return;
    case KestrelWordFirstDiffers:
        out.Format("Word points: %d (15 + 20): the key holds the query's first word as typed, in "
                   "three words or fewer, but its first word differs\n",
                   points);
        return;
    case KestrelWordAllEqual:
        out.Format("Word points: %d (35 + 1500): the first, second and third words are equal\n",
                   points);
        return;
    case KestrelWordSecondEmpty:
        out.Format("Word points: %d (35 + 175): the first words are equal, neither has a second "
                   "word, the third words differ\n",
                   points);
        return;
    case KestrelWordSecondInitial:
        out.Format("Word points: %d (35 + 300): the first words and the one-letter second words "
                   "are equal, the third words differ\n",
                   points);
        return;
    case KestrelWordSecondParticle:
        out.Format("Word points: %d (35 + 100): the first words and the second words, a "
                   "particle, are equal, the third words differ\n",
                   points);
        return;
    case KestrelWordSecondEqual:
        out.Format("Word points: %d (35 + 700): the first and second words are equal, the third "
                   "words differ\n",
                   points);
        return;
    case KestrelWordSecondDiffers:
        PutSecondWordsDiffer(out, points);
        return;
    default:
        out.Format("Word points: %d (word rule %d)\n", points, e.wordRule);
    }
}

// The smallest and the largest run points that `longest` and `matched`
// allow: a run climbs by one at each hit that continues it, so reaching
// `longest` took hits worth 6 x (1 + 2 + ... + longest), and no hit is
// worth more than 6 x longest.
void RunPointBounds(int longest, int matched, int64_t& low, int64_t& high) {
    // With a longest run of 3 and 5 matched characters the bounds are 3 x 3 x 4 = 36 and 6 x 3 x 5
    // = 90. A negative match count is taken as 0.
    low = 3 * static_cast<int64_t>(longest) * (longest + 1);
    high = 6 * static_cast<int64_t>(longest) * (matched > 0 ? matched : 0);
}

// The points of the hits in a row, read back from the score and the other
// parts where they can be: the 16-bit sum, the cap and the floor at 0 can
// hide them.
void PutRunPoints(TextOut& out, const KestrelExplanation& e) {
    // All parts of the sum except the run points, which the explanation does not hold as a field
    // of their own.
    const int64_t others = 4 * static_cast<int64_t>(e.matchedChars) + e.firstLetterBonus +
                           e.prefixBonus + e.secondWordBonus;
    int64_t low = 0, high = 0;
    RunPointBounds(e.longestRun, e.matchedChars, low, high);
    out.Format("  hits that continue a run, 6 x the run each (the longest run %d): ", e.longestRun);
    // The floor at 0 may have swallowed points, so an upper limit is all that can be told. With a
    // penalty of 24, two matched characters and no bonus, the runs gave at most 24 - 8 = 16.
    if (e.similarity == 0 && e.lengthPenalty > 0) {
        const int64_t most = e.lengthPenalty - others;
        out.Format("%lld at most\n", static_cast<long long>(most > 0 ? most : 0));
        return;
    }
    // Undoes the scorer's last steps: the penalty is added back and the other parts are taken off.
    // Query "ANNA" against key "ANNA" scores 140 without a penalty; the others are 16 + 40 + 24 =
    // 80, which leaves 60 for the runs, 6 x (1 + 2 + 3 + 4).
    const int64_t runs = static_cast<int64_t>(e.similarity) + e.lengthPenalty - others;
    // Each hit in a run adds a multiple of 6, so a remainder, or a value outside the bounds, shows
    // that the sum wrapped or was capped on the way.
    const bool plain = runs >= low && runs <= high && runs % 6 == 0;
    // The largest sum these counts allow: every match, the highest run points, both prefix bonuses
    // at their best and the first letter's 40. If even that stays within 30000, neither the wrap
    // nor the cap can have happened and the value is certain.
    const bool mayOverflow =
        4 * static_cast<int64_t>(e.matchedChars) + high + 6 * e.longestRun + 3 * e.longestRun + 40 >
        30000;
    if (plain && !mayOverflow)
        out.Format("%lld\n", static_cast<long long>(runs));
    else if (plain)
        out.Format("%lld, unless the sum passed 30000 or 65535 (it wraps at 65536, and above "
                   "30000 counts as 10000)\n",
                   static_cast<long long>(runs));
    else
        out.Put("more than the sum holds: it wraps at 65536, and above 30000 counts as 10000\n");
}

// "the key's first 7 characters, "ANNA VE", ..." and where the query has them.
void PutPrefix(TextOut& out, const char* what, const PString& piece, int bonus, int longest,
               int atStartFactor) {
    out.Format("  the key's %s", what);
    // The piece is empty when the key ends at its first blank, and then no quotes are printed.
    if (piece.Length() > 0) {
        out.Put(", \"");
        out.PutKeyText(piece.Chars(), static_cast<size_t>(piece.Length()));
        out.Put("\"");
    }
    out.Put(":");
    // Where the piece was found is read back from the bonus itself. The callers pass 6 or 2 as the
    // factor and a run of at least 3, so the products differ from each other, from 3 x the run and
    // from 0, and each bonus has one reading.
    if (bonus != 0 && bonus == atStartFactor * longest)
        out.Format(" at the query's start: %d x %d = %d\n", atStartFactor, longest, bonus);
    else if (bonus != 0 && bonus == 3 * longest)
        out.Format(" just after a blank of the query: 3 x %d = %d\n", longest, bonus);
    else if (bonus == 0)
        out.Put(" neither at the query's start nor just after a blank: 0\n");
    else
        out.Format(" %d\n", bonus);
}

void PutSimilarity(TextOut& out, const KestrelExplanation& e, const PString& key) {
    if (!SimilarityRan(e)) {
        if (e.outcome == KestrelOutcomeWords)
            out.Put("Similarity: not computed, the word pass decided\n");
        else if (e.outcome == KestrelOutcomeExact)
            out.Put("Similarity: not computed, the match is exact\n");
        else
            out.Put("Similarity: not computed\n");
        return;
    }
    out.Format("Similarity: %d\n", e.similarity);
    out.Format("  query characters found in the key: %d, 4 points each: %d\n", e.matchedChars,
               4 * e.matchedChars);
    PutRunPoints(out, e);
    const int longest = e.longestRun;
    // The same limit as in ScoreSimilarityParts, which gives these bonuses from a run of 3 on.
    if (longest <= 2) {
        out.Format("  no first-letter or prefix bonus: the longest run, %d, is below 3\n", longest);
    } else {
        if (e.firstLetterBonus == 40)
            out.Put("  the first letters agree: 40\n");
        else if (e.firstLetterBonus == 0)
            out.Put("  the first letters differ: 0\n");
        else
            out.Format("  first letters: %d\n", e.firstLetterBonus);
        // The quoted piece is cut as the scorer cuts it, while the bonus counts the run in full.
        const int length = longest < MaxPrefix ? longest : MaxPrefix;
        char what[64];
        std::snprintf(what, sizeof what, "first %d characters", longest);
        PutPrefix(out, what, CopyFrom(key, 1, length), e.prefixBonus, longest, 6);
        // The explanation does not say whether the key has a second word, so the key is searched
        // again, by the scorer's rule that it begins after the first blank.
        const int16_t blank = FindCharFrom(' ', 1, key);
        if (blank > 0) {
            std::snprintf(what, sizeof what, "second word, up to %d characters", longest);
            PutPrefix(out, what, CopyFrom(key, blank + 1, length), e.secondWordBonus, longest, 2);
        } else if (e.secondWordBonus == 0) {
            out.Put("  the key has no second word: 0\n");
        } else {
            out.Format("  the key's second word: %d\n", e.secondWordBonus);
        }
    }
    // The reason is worked out from the penalty's value. A penalty of 0 has two possible reasons,
    // told apart by the key: with more than 18 characters, a short query is what spared it.
    if (e.lengthPenalty == 46)
        out.Put("  length penalty: 46, the query has 7 characters or more and the key more than "
                "20");
    else if (e.lengthPenalty == 24)
        out.Put("  length penalty: 24, the query has 7 characters or more and the key 19 or 20");
    else if (e.lengthPenalty == 0 && key.Length() > 18)
        out.Put("  no length penalty: the query has fewer than 7 characters");
    else if (e.lengthPenalty == 0)
        out.Put("  no length penalty: the key has 18 characters or fewer");
    else
        out.Format("  length penalty: %d", e.lengthPenalty);
    out.Put(e.similarity == 0 && e.lengthPenalty > 0 ? " (the score stays at 0)\n" : "\n");
}

void PutRank(TextOut& out, const KestrelExplanation& e, const ExplainedEntry& entry) {
    // Places beyond either limit are not proposed, so the smaller one counts. It is 0 or less for
    // a list that proposes exact matches alone.
    const int limit = entry.maxChoices < KestrelMaxResults ? entry.maxChoices : KestrelMaxResults;
    switch (e.outcome) {
    case KestrelOutcomeExact:
        if (e.rank == 1)
            out.Put("Rank: 1, the only candidate\n");
        else
            out.Put("Rank: none, nothing was scored\n");
        return;
    case KestrelOutcomeNone:
        out.Format("Score: %d, nothing ranked\n", e.score);
        return;
    case KestrelOutcomeWords:
        out.Format("Score: %d, the word points alone\n", e.score);
        break;
    case KestrelOutcomeRanked:
        out.Format("Score: %d + %d = %d\n", e.wordPoints, e.similarity, e.score);
        break;
    default:
        out.Format("Score: %d\n", e.score);
    }
    out.Format("Rank: %d of %d", e.rank, entry.listCount);
    // The reasons are tested in order of weight: a score of 0 or less rules an entry out whatever
    // its rank, and the limit is named after that.
    if (e.score > 0 && e.rank >= 1 && e.rank <= limit)
        out.Format(", proposed as candidate %d\n", e.rank);
    else if (e.score <= 0)
        out.Put(", not proposed: a score of 0 or less never is\n");
    else if (limit <= 0)
        out.Put(", not proposed: the list proposes exact matches only\n");
    else
        out.Format(", not proposed: the list proposes the first %d with a score above 0\n", limit);
}

void PutCertainty(TextOut& out, const KestrelExplanation& e) {
    switch (e.outcome) {
    case KestrelOutcomeExact:
        out.Format("Certainty: %d, the match is exact\n", e.certainty);
        return;
    case KestrelOutcomeNone:
        out.Format("Certainty: %d, there is no candidate\n", e.certainty);
        return;
    case KestrelOutcomeWords:
    case KestrelOutcomeRanked:
        break;
    default:
        out.Format("Certainty: %d\n", e.certainty);
        return;
    }
    out.Format("Certainty: best %d, second %d: ", e.bestScore, e.secondScore);
    // Grades the two scores afresh and compares the result with the certainty in the explanation.
    // Best 300 and second 60 grade 9, as 300 >= 4 x 60; a ranked answer with 8 is then explained
    // by the one-word rule, and any other difference is shown as it is.
    const int grade = PutGrading(out, e.bestScore, e.secondScore);
    if (e.certainty == grade)
        out.Put("\n");
    else if (grade == 9 && e.certainty == 8 && e.outcome == KestrelOutcomeRanked)
        out.Put(", lowered to 8 for a query of one word\n");
    else
        out.Format("; the answer has %d\n", e.certainty);
}

} // namespace

int32_t WriteExplanationText(const ExplainedEntry& entry, const KestrelExplanation& e, char* buffer,
                             int32_t size) {
    TextOut out(buffer, size);
    // An empty key arrives as null and becomes an empty string here. The entry's name, in
    // contrast, must not be null, as its length is taken directly.
    const PString key = MakePString(entry.key);
    out.Put("Entry: ");
    out.PutName(entry.name, std::strlen(entry.name));
    out.Put("\nKey: ");
    if (key.Length() == 0)
        out.Put("(empty)");
    else
        out.PutKeyText(key.Chars(), static_cast<size_t>(key.Length()));
    out.Put("\n");
    PutAnswer(out, e);
    PutWords(out, e);
    PutSimilarity(out, e, key);
    PutRank(out, e, entry);
    PutCertainty(out, e);
    return out.Finish();
}
