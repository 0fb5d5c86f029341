// Explanations: every field against the plain reference engine on
// generated lists under every instruction set, each word rule and
// similarity bonus on hand-made cases, the text, and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "enginekeys.h"
#include "explain.h"
#include "explain_internal.h"
#include "instructionsets.h"
#include "kestrel.h"
#include "listgen.h"
#include "listutil.h"
#include "plainengine.h"
#include "shownname.h"

namespace {

using namespace listgen;

// ---- the reference's account of one query, entry by entry

struct RefEntry {
    // Points the word pass gave this entry, before any similarity is added.
    int16_t wordPoints = 0;
    // Stays 0 when the exact comparison or the word pass already settled the query.
    int16_t similarity = 0;
    // Word points plus similarity, kept in 16 bits like the table the plain engine sorts.
    int16_t score = 0;
    // Place from 1 in the sorted table. 0 means the entry has no place: the query had no outcome,
    // or it was exact and another entry matched.
    int32_t rank = 0;
};

// The defaults describe a query that leads nowhere: no outcome, no certainty, no ranks. Explain
// fills in more as it gets further, so an early return leaves the later fields at 0 or false, and
// FieldsFault expects the same zeros from the engine.
struct RefAnswer {
    int16_t outcome = KestrelOutcomeNone;
    int16_t certainty = 0;
    int16_t best = 0;
    int16_t second = 0;
    // May be 0 or negative, since it follows the maxChoices passed in; EntriesToExplain raises it
    // to 0 before using it.
    int limit = 0; // candidates the list proposes at most
    bool wordPassRan = false;
    bool similarityRan = false;
    std::vector<RefEntry> entries;
};

// The plain engine's keys of a list, and its match taken apart: the word
// points before the similarity pass, and the whole table its full sorts
// leave behind.
class ReferenceList {
  public:
    // Takes the strings by value and keeps them, because the plain engine works on raw pointers
    // into them. The pointers are gathered only once items_ has its final size, as a later growth
    // of the vector could move short strings and leave them dangling.
    explicit ReferenceList(std::vector<std::string> items) : items_(std::move(items)) {
        for (std::string& item : items_)
            itemPointers_.push_back(item.data());
        // The plain engine counts in 16 bits, so a list must not be longer than an int16_t can
        // hold.
        count_ = static_cast<int16_t>(items_.size());
        handle_ = plain::BuildKeyTable(count_, itemPointers_.data());
        // The lock can be made only after the table exists, which is why lock_ is an optional
        // filled in here and not in the initialiser list.
        lock_.emplace(handle_);
        keys_ = lock_->As<char*>();
    }
    // A copy would hold pointers into the other object's strings and release the same key table a
    // second time.
    ReferenceList(const ReferenceList&) = delete;
    ReferenceList& operator=(const ReferenceList&) = delete;
    // Unlocks by hand before releasing the table: members are destroyed only after this body has
    // run, which would be too late for the lock.
    ~ReferenceList() {
        lock_->Unlock();
        ReleaseKeyTable(handle_, count_);
    }

    char* const* Keys() const { return keys_; }

    // Follows one query through three stages and stops at the first that settles it: an exact key,
    // the word pass, then word points plus similarity. It drives the plain engine's steps one at a
    // time, so that the word points can be copied out before similarity is added to them. The list
    // must hold at least one item, as scores[0] is read without a check.
    RefAnswer Explain(const std::string& query, int16_t maxChoices) {
        const int count = count_;
        RefAnswer a;
        a.limit = std::min<int>(maxChoices, KestrelMaxResults);
        a.entries.resize(static_cast<size_t>(count));
        std::string upper = query;
        // Folds ASCII letters only; bytes from 128 up pass through unchanged.
        for (char& c : upper)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        for (int i = 0; i < count; ++i) {
            // The first equal key wins, so of two identical names only the earlier gets rank 1. A
            // missing key counts as an empty string. Scores stay 0 here, since an exact match
            // skips scoring.
            if (std::strcmp(upper.c_str(), keys_[i] == nullptr ? "" : keys_[i]) == 0) {
                a.outcome = KestrelOutcomeExact;
                a.certainty = 10;
                a.entries[static_cast<size_t>(i)].rank = 1;
                return a;
            }
        }

        plain::MatchState state{};
        state.count = count_;
        state.maxChoices = maxChoices;
        // Item indexes in the table count from 1, so the 0 given here marks a table that the word
        // pass has not filled.
        std::vector<plain::ScoreEntry> scores(static_cast<size_t>(count), plain::ScoreEntry{0, 0});
        plain::MatchFrame frame{};
        frame.state = &state;
        frame.itemTable = itemPointers_.data();
        frame.keyTable = keys_;
        frame.scores = scores.data();
        frame.upperQuery = upper.data();
        frame.queryText = MakePString(upper.c_str(), upper.size());
        frame.words[0] = ExtractWord(frame.queryText, 1);
        // A query such as a lone tab has text but no word: the answer stays without an outcome and
        // wordPassRan stays false.
        if (frame.words[0].Length() == 0)
            return a;
        frame.wordCount = 1;
        frame.words[1] = ExtractWord(frame.queryText, 2);
        // The third word is looked for only when there is a second, so wordCount has no gaps:
        // "smith" gives 1 and "smith john a" gives 3.
        if (frame.words[1].Length() > 0) {
            frame.wordCount = 2;
            frame.words[2] = ExtractWord(frame.queryText, 3);
            if (frame.words[2].Length() > 0)
                frame.wordCount = 3;
        }

        a.wordPassRan = true;
        const bool decided = plain::ScoreWordMatches(frame);
        // Tells whether the word pass left a filled table. If it did, position p holds the entry
        // named by its itemIndex; if not, the indexes are still 0 and must not be used for lookup.
        const bool wordsRanked = scores[0].itemIndex > 0;
        for (int p = 0; p < count; ++p) {
            const plain::ScoreEntry& e = scores[static_cast<size_t>(p)];
            // Takes the 1-based index back to a list position: itemIndex 3 in a filled table
            // belongs to entries[2]. In an unfilled table the position itself is the entry.
            RefEntry& entry = a.entries[static_cast<size_t>(wordsRanked ? e.itemIndex - 1 : p)];
            entry.wordPoints = e.score;
            entry.score = e.score;
        }
        // The word pass settled the query, so the table is read as it stands and no similarity is
        // computed. The certainty is copied before ClearResults is called on the state.
        if (decided) {
            a.outcome = KestrelOutcomeWords;
            a.certainty = state.certainty;
            ReadRanking(scores, a);
            plain::ClearResults(state);
            return a;
        }

        // Results of the undecided word pass are cleared before RankResults uses the same state
        // again.
        plain::ClearResults(state);
        a.similarityRan = true;
        // Puts a table reordered by the word pass back into list order. Without this, the loop
        // below would add the similarity of entry i to the score of some other entry.
        if (wordsRanked)
            plain::SortByIndex(scores.data(), 1, count);
        for (int i = 0; i < count; ++i) {
            RefEntry& entry = a.entries[static_cast<size_t>(i)];
            entry.similarity = static_cast<int16_t>(
                plain::SimilarityScore(frame.queryText, MakePString(keys_[i])));
            // The sum is cut back to 16 bits, so the reference's total would wrap the way a 16-bit
            // score does.
            scores[static_cast<size_t>(i)].score =
                static_cast<int16_t>(scores[static_cast<size_t>(i)].score + entry.similarity);
            entry.score = scores[static_cast<size_t>(i)].score;
        }
        // With no result the outcome stays none and best, second and rank stay 0, yet the entries
        // keep the scores computed above.
        if (plain::RankResults(state, itemPointers_.data(), scores.data()) > 0) {
            a.outcome = KestrelOutcomeRanked;
            a.certainty = state.certainty;
            // Only this ranked path lowers 9 to 8 for a query of one word; a certainty from the
            // word pass is taken as it is. RankAndCertainty checks this with "velo".
            if (frame.wordCount == 1 && a.certainty == 9)
                a.certainty = 8;
            ReadRanking(scores, a);
        }
        plain::ClearResults(state);
        return a;
    }

  private:
    // The reference's ranking sorts the whole table.
    static void ReadRanking(const std::vector<plain::ScoreEntry>& sorted, RefAnswer& a) {
        // Needs a table already sorted best first and filled with indexes from 1. A list of one
        // item has no runner-up, so its second score is 0.
        a.best = sorted[0].score;
        a.second = sorted.size() >= 2 ? sorted[1].score : int16_t{0};
        for (size_t p = 0; p < sorted.size(); ++p)
            a.entries[static_cast<size_t>(sorted[p].itemIndex - 1)].rank =
                static_cast<int32_t>(p + 1);
    }

    // Owns the characters that itemPointers_ points into, so it must not change after
    // construction.
    std::vector<std::string> items_;
    std::vector<char*> itemPointers_;
    int16_t count_ = 0;
    BlockHandle handle_ = 0;
    std::optional<BlockLock> lock_;
    // Taken from lock_, and so meant to be used only while that lock is held.
    char** keys_ = nullptr;
};

// The word points each rule gives; the bonuses of differing second words
// have readings of their own.
bool RuleGivesPoints(int rule, int points) {
    // Receive the pieces of the split, which are not looked at: all that counts is whether the
    // points can be split at all.
    int first = 0, place = 0, third = 0;
    switch (rule) {
    case KestrelWordNotRun:
    case KestrelWordHeadAbsent:
        return points == 0;
    case KestrelWordHeadOnly:
        return points == 15;
    case KestrelWordFirstDiffers:
        return points == 35;
    case KestrelWordAllEqual:
        return points == 1535;
    case KestrelWordSecondEmpty:
        return points == 210;
    case KestrelWordSecondInitial:
        return points == 335;
    case KestrelWordSecondParticle:
        return points == 135;
    case KestrelWordSecondEqual:
        return points == 735;
    case KestrelWordSecondDiffers:
        return SplitSecondWordPoints(points, first, place, third);
    default:
        return false;
    }
}

// What the similarity parts must satisfy among themselves and with the
// query and the key, whatever their values.
std::string PartsFault(const KestrelExplanation& e, int queryLength, int keyLength) {
    // The run bonuses are multiples of the longest run, so the checks below are written in terms
    // of it. The first broken rule is returned, and an empty string means none was found.
    const int longest = e.longestRun;
    if (e.matchedChars < 0 || e.matchedChars > queryLength || longest > e.matchedChars)
        return "matched characters or run out of range";
    // The bonuses are joined bit by bit, so one comparison catches any that is not 0. The query
    // "abc" against "Axbc" has a longest run of 2 and must show none.
    if (longest <= 2 && (e.firstLetterBonus | e.prefixBonus | e.secondWordBonus) != 0)
        return "a bonus below a run of 3";
    if (e.firstLetterBonus != 0 && e.firstLetterBonus != 40)
        return "first-letter bonus";
    // 6 times the run when the key's start is found at the query's start, 3 times when it follows
    // a blank: "annas" against "Anna" gives 24, "x anna" gives 12.
    if (e.prefixBonus != 0 && e.prefixBonus != 6 * longest && e.prefixBonus != 3 * longest)
        return "prefix bonus";
    // 3 times the run for a second word found after a blank of the query, 2 times at the query's
    // start: 21 for the run of 7 in "ana velo", 8 for the run of 4 in "velo".
    if (e.secondWordBonus != 0 && e.secondWordBonus != 2 * longest &&
        e.secondWordBonus != 3 * longest)
        return "second-word bonus";
    // Queries under 7 characters are never penalised. From 7 on, a key of 19 or 20 characters
    // costs 24 and a longer one 46.
    const int penalty = queryLength < 7 ? 0 : keyLength > 20 ? 46 : keyLength > 18 ? 24 : 0;
    if (e.lengthPenalty != penalty)
        return "length penalty";
    return "";
}

// Collects every mismatch into one message instead of stopping at the first, so a failure shows
// which fields went wrong together. An empty string means the explanation agrees with the
// reference.
std::string FieldsFault(const KestrelExplanation& e, const RefAnswer& a, int position) {
    const RefEntry& r = a.entries[static_cast<size_t>(position)];
    std::ostringstream out;
    auto field = [&](const char* name, long got, long want) {
        if (got != want)
            out << name << " " << got << ", reference " << want << "; ";
    };
    field("position", e.position, position);
    field("outcome", e.outcome, a.outcome);
    field("certainty", e.certainty, a.certainty);
    field("best", e.bestScore, a.best);
    field("second", e.secondScore, a.second);
    field("rank", e.rank, r.rank);
    field("score", e.score, r.score);
    field("word points", e.wordPoints, r.wordPoints);
    field("similarity", e.similarity, r.similarity);
    if (!RuleGivesPoints(e.wordRule, e.wordPoints))
        out << "word rule " << e.wordRule << " with " << e.wordPoints << " points; ";
    // The rule must be "not run" exactly when the reference ran no word pass, so the two
    // conditions being equal is the fault.
    if ((e.wordRule == KestrelWordNotRun) == a.wordPassRan)
        out << "word rule " << e.wordRule << (a.wordPassRan ? " after" : " without")
            << " a word pass; ";
    // Without a similarity pass each part must be 0, or the explanation would list points that the
    // score does not contain.
    if (!a.similarityRan && (e.matchedChars | e.longestRun | e.firstLetterBonus | e.prefixBonus |
                             e.secondWordBonus | e.lengthPenalty) != 0)
        out << "similarity parts without a similarity pass; ";
    return out.str();
}

// The entries worth explaining: the candidates, the first entry the cut
// leaves out, and a few others; every entry of a small list.
std::vector<int> EntriesToExplain(const RefAnswer& a, Rng& rng) {
    const int count = static_cast<int>(a.entries.size());
    std::vector<int> positions;
    if (count <= 24) {
        for (int p = 0; p < count; ++p)
            positions.push_back(p);
        return positions;
    }
    for (int p = 0; p < count; ++p) {
        const int rank = a.entries[static_cast<size_t>(p)].rank;
        // One rank past the limit is included to test the border of the cut. With a negative
        // limit, max makes it 0 and rank 1 is the entry left out.
        if (rank >= 1 && rank <= std::max(a.limit, 0) + 1)
            positions.push_back(p);
    }
    // Random picks may repeat an entry already chosen, which costs time but changes no result.
    for (int n = 0; n < 4; ++n)
        positions.push_back(rng.Below(count));
    return positions;
}

// The generated lists, from 5 items on with two more whose second word is an
// initial and a particle, which the generator does not make.
std::vector<std::string> WithShapedItems(Rng& rng, std::vector<std::string> items) {
    // Very short lists keep their size, so that lists of 1, 2 and 3 items are tested as such.
    if (items.size() < 5)
        return items;
    for (const char* second : {"J", "de"}) {
        const std::vector<std::string> words =
            WordsOf(items[static_cast<size_t>(rng.Below(static_cast<int>(items.size())))]);
        // The new items go to the end of the list, where QueryFor looks for them. An item of one
        // word is also usable: "Bert" would become "Bert J Bert".
        if (!words.empty())
            items.push_back(words[0] + " " + second + " " + words.back());
    }
    return items;
}

// Now and then the first two words of an item of three words or more, the
// two shaped ones often: the second words are equal and the third differ.
std::string QueryFor(Rng& rng, const std::vector<std::string>& items) {
    const int count = static_cast<int>(items.size());
    // The chance is rolled anew before each try, so most queries fall through to MakeQuery at
    // once. The bound of 20 ends the search in lists without an item of three words.
    for (int tries = 0; tries < 20 && rng.Chance(30); ++tries) {
        // Half the picks come from the last two places, where WithShapedItems put its additions; a
        // list of one item narrows that to one place.
        const int pick =
            rng.Chance(50) ? count - 1 - rng.Below(std::min(count, 2)) : rng.Below(count);
        const std::vector<std::string> words = WordsOf(items[static_cast<size_t>(pick)]);
        if (words.size() >= 3)
            return words[0] + " " + words[1];
    }
    return MakeQuery(rng, items);
}

// Makes a string fit for a failure message: at most 120 bytes, with control bytes and bytes from
// 127 up shown as '?'.
std::string Shown(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s.substr(0, 120))
        out += c < 32 || c >= 127 ? '?' : static_cast<char>(c);
    return out + (s.size() > 120 ? "...\"" : "\"");
}

// Compares ExplainEntry with the reference for each list, query, instruction set and chosen entry.
// The inner block ends before the leak check is read, so that the lists and tables built in it are
// already gone by then.
TEST(Explain, EveryFieldAsTheReferenceOnGeneratedLists) {
    const int sizes[] = {1, 2, 3, 5, 9, 17, 24, 40, 65, 200, 800, 3000};
    const std::vector<Variant> variants = FastVariants();
    LeakCheck check;
    {
        PathGuard guard;
        for (size_t l = 0; l < std::size(sizes); ++l) {
            // The seed depends only on the list's place in sizes, so a failure on one list can be
            // repeated without what the others drew.
            Rng rng(0xE1A0000u + l);
            const std::vector<std::string> items = WithShapedItems(rng, MakeList(rng, sizes[l]));
            ReferenceList reference(items);
            const EngineList engine(items);
            // Differing keys would make each later comparison meaningless, so this stops the test
            // at once. A null key equals an empty one.
            for (int i = 0; i < engine.Count(); ++i)
                ASSERT_STREQ(engine.Keys()[i] == nullptr ? "" : engine.Keys()[i],
                             reference.Keys()[i] == nullptr ? "" : reference.Keys()[i]);
            // Shared by all calls on this list, so leftovers of one explanation must not affect
            // the next.
            std::vector<ScoreEntry> scratch(ExplainScratchEntries(engine.Count()));
            // Fewer queries for longer lists, within bounds: 1 item gives 40, 200 items give 30,
            // and 3000 items give 8 and not 2.
            const int queryCount = std::clamp(6000 / sizes[l], 8, 40);
            int faults = 0;
            for (int n = 0; n < queryCount; ++n) {
                const std::string query = QueryFor(rng, items);
                if (!HasQueryText(query.c_str()))
                    continue;
                // Goes down to -1 so that limits proposing nobody are covered too.
                const auto maxChoices = static_cast<int16_t>(rng.Between(-1, 25));
                const RefAnswer answer = reference.Explain(query, maxChoices);
                const std::vector<int> positions = EntriesToExplain(answer, rng);
                for (const Variant& v : variants) {
                    Use(v);
                    for (int position : positions) {
                        // Left uninitialised on purpose of the check: ExplainEntry has to set the
                        // fields itself, also those that are 0 for this outcome.
                        KestrelExplanation e;
                        ExplainEntry(engine.Engine(), maxChoices, query.c_str(), position,
                                     scratch.data(), e);
                        const char* key = engine.Keys()[position];
                        std::string fault = FieldsFault(e, answer, position);
                        // The parts are judged only when a similarity pass ran; otherwise
                        // FieldsFault has already required them to be 0. The query's length is
                        // capped at MaxText.
                        if (fault.empty() && answer.similarityRan)
                            fault = PartsFault(e, std::min<int>(query.size(), MaxText),
                                               key == nullptr ? 0 : std::strlen(key));
                        // Reports the first three faults of a list in full; one is enough to fail
                        // the test, and a broken rule could otherwise flood the output.
                        if (!fault.empty() && ++faults <= 3)
                            ADD_FAILURE()
                                << v.name << ", list " << l << " (" << items.size()
                                << " items), query " << Shown(query) << ", maxChoices "
                                << maxChoices << ", entry " << position << " "
                                << Shown(items[static_cast<size_t>(position)]) << ": " << fault;
                    }
                }
            }
        }
    }
    EXPECT_TRUE(check.Clean());
}

// Every entry's place as the reference's whole sort gives it, on tables of
// many ties (a word pass's zeros, a few values, scores spread thinly), where
// the sort's passes end on shared positions most often.
TEST(Explain, FinalPlaceIsTheWholeSortsPlace) {
    Rng rng(0xF1A7u);
    for (int n = 0; n < 400; ++n) {
        // Sizes 1 to 60 are each tried once, then random ones up to 400, and the last ten rounds
        // may reach the largest list allowed.
        const int size = n < 60 ? n + 1 : rng.Between(61, n < 390 ? 400 : KestrelMaxItems);
        const int kind = rng.Below(3);
        // The fewer the values, the more ties. With a spread of 8 the second kind draws scores
        // from -2 to 5, so scores below 0 are sorted as well.
        const int spread = kind == 0 ? 3 : kind == 1 ? rng.Between(2, 8) : size;
        std::vector<ScoreEntry> table;
        for (int p = 1; p <= size; ++p) {
            const int value = rng.Below(spread);
            table.push_back(
                ScoreEntry{static_cast<int16_t>(p),
                           static_cast<int16_t>(kind == 0 && value > 0 ? 15 * rng.Between(1, 3)
                                                                       : value - spread / 3)});
        }
        std::vector<plain::ScoreEntry> sorted;
        for (const ScoreEntry& e : table)
            sorted.push_back(plain::ScoreEntry{e.itemIndex, e.score});
        plain::SortByScore(sorted.data(), 1, size);
        // Turns the sorted table round: sorted lists items by place, place lists places by item.
        // If item 4 is sorted first, place[3] is 1.
        std::vector<int> place(static_cast<size_t>(size));
        for (int p = 0; p < size; ++p)
            place[static_cast<size_t>(sorted[static_cast<size_t>(p)].itemIndex - 1)] = p + 1;
        std::vector<PendingPart> pending(static_cast<size_t>(size));
        // Each position needs its own copy of the table, so the work grows with the square of the
        // size; large tables are sampled at every 97th entry.
        const int step = size <= 400 ? 1 : 97;
        for (int position = 0; position < size; position += step) {
            // FinalPlace gets the table through a writable pointer, so each call starts from an
            // untouched copy. Its position counts from 0, the place it returns from 1.
            std::vector<ScoreEntry> work = table;
            ASSERT_EQ(FinalPlace(work.data(), size, position, pending.data()),
                      place[static_cast<size_t>(position)])
                << "size " << size << ", entry " << position;
        }
    }
}

// ---- each rule and bonus on hand-made cases, through the exports

// Owns a list of the list API.
struct ApiList {
    KestrelList* list = nullptr;
    // Uses EXPECT because gtest's ASSERT macros return from the function and cannot be used in a
    // constructor. The same holds for Explain below, which returns a value.
    explicit ApiList(const std::vector<std::string>& names, int16_t maxChoices = 5) {
        EXPECT_EQ(KestrelListNew(maxChoices, &list), KestrelStatusOk);
        for (const std::string& name : names)
            EXPECT_EQ(KestrelListAdd(list, name.c_str()), KestrelStatusOk);
    }
    // A copy would free the same list twice.
    ApiList(const ApiList&) = delete;
    ApiList& operator=(const ApiList&) = delete;
    ~ApiList() { KestrelListFree(list); }

    KestrelExplanation Explain(const char* query, int32_t position) const {
        KestrelExplanation e{};
        EXPECT_EQ(KestrelExplain(list, query, position, &e), KestrelStatusOk) << query;
        return e;
    }
    // Asks for the length with no buffer first, then writes into one with room for the terminating
    // zero, which is dropped at the end. The '#' filling stays visible wherever the second call
    // writes less than the first announced.
    std::string Text(const KestrelExplanation& e) const {
        std::string text(static_cast<size_t>(KestrelExplainText(list, &e, nullptr, 0)) + 1, '#');
        KestrelExplainText(list, &e, text.data(), static_cast<int32_t>(text.size()));
        text.pop_back();
        return text;
    }
};

// No pinned value in the table below is -1, so it cannot be mistaken for an expectation.
constexpr int Any = -1; // a field the case does not pin

TEST(Explain, EachWordRuleAndSimilarityBonus) {
    // The similarity figures can be added up at 4 points a matched character. "annas" against
    // "Anna": 16, first letter 40, prefix 24 and 60 for the run make 140. "ana velo" against "Anna
    // Velo": 32 + 40 + 21 + 168 = 261. Note "smith " with its trailing blank: it misses the exact
    // comparison and is settled by the word pass instead.
    const struct Case {
        std::vector<std::string> items;
        const char* query;
        int outcome, rule, words, similarity, matched, longest, first, prefix, second, penalty;
    } cases[] = {
        // clang-format off
        // outcome and word rule
        {{"Smith John"}, "smith john", KestrelOutcomeExact, KestrelWordNotRun, 0, 0, 0, 0, 0, 0, 0, 0},
        {{"Smith John"}, "\t", KestrelOutcomeNone, KestrelWordNotRun, 0, 0, 0, 0, 0, 0, 0, 0},
        {{"Anna"}, "qqq", KestrelOutcomeNone, KestrelWordHeadAbsent, 0, 0, 0, 0, 0, 0, 0, 0},
        {{"Smith A B C"}, "smith x", KestrelOutcomeRanked, KestrelWordHeadOnly, 15,
         Any, Any, Any, Any, Any, Any, Any},
        {{"Blacksmith Jones"}, "smith", KestrelOutcomeRanked, KestrelWordFirstDiffers, 35,
         Any, Any, Any, Any, Any, Any, Any},
        {{"Smith"}, "smith ", KestrelOutcomeWords, KestrelWordAllEqual, 1535, 0, 0, 0, 0, 0, 0, 0},
        {{"Smith J K"}, "smith j", KestrelOutcomeRanked, KestrelWordSecondInitial, 335,
         Any, Any, Any, Any, Any, Any, Any},
        {{"Smith Ve Jones"}, "smith ve", KestrelOutcomeRanked, KestrelWordSecondParticle, 135,
         Any, Any, Any, Any, Any, Any, Any},
        {{"Smith John B"}, "smith john a", KestrelOutcomeWords, KestrelWordSecondEqual, 735,
         0, 0, 0, 0, 0, 0, 0},
        {{"Smith John"}, "smith j", KestrelOutcomeWords, KestrelWordSecondDiffers, 710,
         0, 0, 0, 0, 0, 0, 0},
        {{"Smith John"}, "smith johnny", KestrelOutcomeWords, KestrelWordSecondDiffers, 610,
         0, 0, 0, 0, 0, 0, 0},
        {{"Van Dijk"}, "van berg", KestrelOutcomeRanked, KestrelWordSecondDiffers, 135,
         Any, Any, Any, Any, Any, Any, Any},
        {{"Smith John A"}, "smith jon a", KestrelOutcomeWords, KestrelWordSecondDiffers, 850,
         0, 0, 0, 0, 0, 0, 0},
        {{"Smith John Anne"}, "smith jon alan", KestrelOutcomeWords, KestrelWordSecondDiffers, 790,
         0, 0, 0, 0, 0, 0, 0},
        // similarity: a second word just after a blank of the query, the key's
        // start at the query's start and after a blank, a second word at the
        // query's start, a run of 2
        {{"Anna Velo"}, "ana velo", KestrelOutcomeRanked, KestrelWordHeadAbsent, 0,
         261, 8, 7, 40, 0, 21, 0},
        {{"Anna"}, "annas", KestrelOutcomeRanked, KestrelWordHeadAbsent, 0,
         140, 4, 4, 40, 24, 0, 0},
        {{"Anna"}, "x anna", KestrelOutcomeRanked, KestrelWordHeadAbsent, 0,
         88, 4, 4, 0, 12, 0, 0},
        {{"Anna Velo"}, "velo", KestrelOutcomeRanked, KestrelWordFirstDiffers, 35,
         84, 4, 4, 0, 0, 8, 0},
        {{"Axbc"}, "abc", KestrelOutcomeRanked, KestrelWordHeadAbsent, 0,
         30, 3, 2, 0, 0, 0, 0},
        // the length penalty for keys of 19 or 20 characters, and longer
        {{"Anna Velo Quirtande"}, "ana velo", KestrelOutcomeRanked, KestrelWordHeadAbsent, 0,
         216, Any, Any, Any, Any, Any, 24},
        {{"Anna Velo Quirtanders"}, "ana velo", KestrelOutcomeRanked, KestrelWordHeadAbsent, 0,
         194, Any, Any, Any, Any, Any, 46},
        // clang-format on
    };
    for (const Case& c : cases) {
        const ApiList api(c.items);
        const KestrelExplanation e = api.Explain(c.query, 0);
        // This array, want and names are read side by side by index, so a new field must go to the
        // same place in all three.
        const int got[] = {e.outcome,         e.wordRule,     e.wordPoints,       e.similarity,
                           e.matchedChars,    e.longestRun,   e.firstLetterBonus, e.prefixBonus,
                           e.secondWordBonus, e.lengthPenalty};
        const int want[] = {c.outcome, c.rule,  c.words,  c.similarity, c.matched,
                            c.longest, c.first, c.prefix, c.second,     c.penalty};
        const char* names[] = {"outcome",     "word rule",   "word points",  "similarity",
                               "matched",     "longest run", "first letter", "prefix",
                               "second word", "penalty"};
        for (size_t f = 0; f < std::size(got); ++f)
            if (want[f] != Any) {
                EXPECT_EQ(got[f], want[f])
                    << names[f] << ", query \"" << c.query << "\" against " << c.items[0];
            }
    }

    // Keys of a list have no empty second word before a third: only a key
    // with two blanks in a row reaches this rule.
    PString words[3] = {MakePString("SMITH"), MakePString(""), MakePString("")};
    // Called directly with words split by hand, the unused ones being empty.
    const WordScoring empty = ScoreKeyWords(ReadExplainQuery("SMITH", words), "SMITH  JONES");
    EXPECT_EQ(empty.rule, KestrelWordSecondEmpty);
    EXPECT_EQ(empty.points, 210);

    // A sum past 30000 counts as 10000; past 65535 it wraps first.
    const SimilarityParts capped =
        ScoreSimilarityParts(P(std::string(100, 'A')), P(std::string(100, 'A')));
    // The sum becomes 10000 and the penalty comes off afterwards: 100 characters on both sides
    // cost 46, which leaves 9954. The prefix bonus of 6 x 100 is still reported whole.
    EXPECT_TRUE(capped.capped);
    EXPECT_EQ(capped.score, 9954);
    EXPECT_EQ(capped.prefixBonus, 600);
    const SimilarityParts wrapped =
        ScoreSimilarityParts(P(std::string(255, 'A')), P(std::string(255, 'A')));
    // After wrapping, the sum is 1822, far below the cap, so only the penalty applies: 1822 - 46 =
    // 1776.
    EXPECT_FALSE(wrapped.capped);
    EXPECT_EQ(wrapped.score, 1776);
}

// Where an entry stood, proposed or not, and where the certainty came from.
TEST(Explain, RankAndCertainty) {
    // The limit of 2 leaves the third-ranked entry outside the candidates while it still has a
    // rank.
    const ApiList ranked({"Bert", "Anna Velo", "Hanna Veloso", "Anna Vela Quirtand"}, 2);
    const KestrelExplanation first = ranked.Explain("ana velo", 1);
    EXPECT_EQ(first.rank, 1);
    // 5 x 261 = 1305 reaches 6 x 200 = 1200, the comparison that the text quotes for certainty 2.
    EXPECT_EQ(first.certainty, 2);
    EXPECT_EQ(first.bestScore, 261);
    EXPECT_EQ(first.secondScore, 200);
    const std::string firstText = ranked.Text(first);
    EXPECT_NE(firstText.find("best 261, second 200: 5 x best >= 6 x second gives 2\n"),
              std::string::npos)
        << firstText;
    EXPECT_NE(firstText.find("proposed as candidate 1\n"), std::string::npos) << firstText;
    const KestrelExplanation third = ranked.Explain("ana velo", 3);
    // The rank is the place in the whole table, not among the candidates, so it can exceed the
    // limit.
    EXPECT_EQ(third.rank, 3);
    EXPECT_NE(ranked.Text(third).find("not proposed: the list proposes the first 2"),
              std::string::npos);

    // One word, certainty 9 lowered to 8; the entry that equals an exact
    // query, and one that does not.
    const ApiList oneWord({"Anna Velo", "Bert"});
    const KestrelExplanation lowered = oneWord.Explain("velo", 0);
    EXPECT_EQ(lowered.certainty, 8);
    EXPECT_NE(oneWord.Text(lowered).find("gives 9, lowered to 8 for a query of one word\n"),
              std::string::npos);
    // The key is already upper case, so this query takes the exact path, where only the matching
    // entry gets a rank.
    EXPECT_EQ(oneWord.Explain("ANNA VELO", 0).rank, 1);
    EXPECT_EQ(oneWord.Explain("ANNA VELO", 1).rank, 0);
}

// ---- the text

TEST(Explain, TextIsCutAsSnprintfCutsAndShowsNoControlByte) {
    const ApiList api({"Anna\x01Vel\x7Fo", "Hanna Veloso"});
    const KestrelExplanation e = api.Explain("ana velo", 0);
    const int32_t length = KestrelExplainText(api.list, &e, nullptr, 0);
    const std::string full = api.Text(e);
    // The length announced without a buffer leaves out the terminating zero, as snprintf's does.
    ASSERT_EQ(static_cast<int32_t>(full.size()), length);
    // Searching backwards from position 0 can match only at the very start, so this tests how the
    // text begins.
    EXPECT_EQ(full.rfind("Entry: Anna?Vel?o\nKey: ANNA?VEL?O\n", 0), 0u) << full;
    EXPECT_EQ(full.back(), '\n');
    for (char c : full)
        EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 32 && c != 127))
            << static_cast<int>(c);

    // Fields no explanation has, as a host may pass them: shown as numbers,
    // the same rules kept.
    Rng rng(0x7E57u);
    for (int n = 0; n < 2000; ++n) {
        KestrelExplanation odd;
        // Fills the struct as a row of 16-bit values. Half of them are small, close to real rules
        // and outcomes, and half come from the whole 16-bit range.
        auto* words = reinterpret_cast<int16_t*>(&odd);
        for (size_t w = 0; w < sizeof odd / sizeof(int16_t); ++w)
            words[w] = static_cast<int16_t>(rng.Chance(50) ? rng.Between(-3, 12)
                                                           : rng.Between(-32768, 32767));
        // The position must stay valid: one outside the list is refused with -1 and would give no
        // text to look at.
        odd.position = rng.Below(2);
        const std::string text = api.Text(odd);
        // Also shows that no zero byte stands inside the text and that the announced length was
        // really written.
        EXPECT_EQ(text.size(), std::strlen(text.c_str()));
        EXPECT_EQ(text.back(), '\n');
        for (char c : text)
            ASSERT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 32 && c != 127));
    }

    // From room for nothing but the terminator, through cuts in the middle and one character
    // short, to a buffer that just fits. The full length is returned each time, so a caller can
    // tell that the text was cut.
    for (int32_t size : {1, 2, 7, length / 2, length - 1, length, length + 1}) {
        // Eight bytes beyond the text leave filler after the terminator even at the largest size,
        // so a write past the given size shows.
        std::string buffer(static_cast<size_t>(length) + 8, '#');
        EXPECT_EQ(KestrelExplainText(api.list, &e, buffer.data(), size), length) << size;
        // One byte of the size goes to the terminator: size 7 keeps 6 characters and puts the zero
        // at index 6.
        const size_t kept = static_cast<size_t>(std::min(size - 1, length));
        EXPECT_EQ(buffer.substr(0, kept), full.substr(0, kept)) << size;
        EXPECT_EQ(buffer[kept], '\0') << size;
        EXPECT_EQ(buffer.find_first_not_of('#', kept + 1), std::string::npos) << size;
    }
}

// Names and keys are shown as the operator's screen shows them (C1 controls
// as '?' in the text's own encoding), and a key's piece cut inside a UTF-8
// character ends in one '?', so the text is valid UTF-8 wherever the list is.
TEST(Explain, TextShowsNamesAsTheScreenDoes) {
    struct Case {
        const char* name;
        const char* query;
        const char* shown; // in the text, whole
    };
    // The literal is split after \x9B because a hex escape takes in all hex digits that follow,
    // and the next letter is an "a". In the last case the names share the byte C3 and differ in
    // the next one, so the common piece ends in half a character.
    const Case cases[] = {
        {"Ann\xC2\x9B"
         "a Velo",
         "ann velo", "Entry: Ann?a Velo\n"},
        {"M\xFC"
         "ller\x9B"
         " Hans",
         "muller hans",
         "Entry: M\xFC"
         "ller? Hans\n"},
        {"Garc\xC3\xAD"
         "a L\xC3\xB3"
         "pez",
         "Garc\xC3\xA1", "\"GARC?\""},
    };
    for (const Case& c : cases) {
        const ApiList api({c.name, "Zeta Omega"});
        const std::string text = api.Text(api.Explain(c.query, 0));
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        // The name with a single FC byte is not UTF-8, so its text cannot be expected to be.
        if (IsValidUtf8(c.name)) {
            EXPECT_TRUE(IsValidUtf8(text)) << text;
        }
    }
}

// The run points the text states are those of the steps, or the text says
// why it cannot tell: long texts with long runs wrap the 16-bit sum or pass
// the cap, and a floor at 0 hides how far below the penalty the sum was.
TEST(Explain, TextStatesRunPointsOnlyWhereTheScoreShowsThem) {
    Rng rng(0x7E47u);
    // Each pattern fixes what follows the number, so a line can match only one of the three. A
    // line matching none states no number.
    const std::regex exact(": ([0-9]+)\n");
    const std::regex unless(": ([0-9]+), unless the sum passed");
    const std::regex atMost(": ([0-9]+) at most\n");
    for (int n = 0; n < 4000; ++n) {
        const int kind = rng.Below(4);
        // One kind in four goes up to 255 characters, long enough to wrap the sum; the shorter
        // texts keep it mostly within range.
        const int length = kind == 0 ? rng.Between(1, 255) : rng.Between(1, 60);
        std::string query = kind < 2 ? FromAlphabet(rng, length) : OfLength(rng, length);
        // Using the query itself as key half the time gives the long runs that random texts hardly
        // ever have.
        std::string key = rng.Chance(50) ? query : FromAlphabet(rng, rng.Between(1, 255));
        if (rng.Chance(30))
            key = key.substr(0, static_cast<size_t>(rng.Between(1, static_cast<int>(key.size()))));
        const SimilarityParts parts = ScoreSimilarityParts(P(query), P(key));
        // Built from the parts without a list or ranking. There are no word points, so the score
        // equals the similarity.
        KestrelExplanation e{};
        e.outcome = KestrelOutcomeRanked;
        e.wordRule = KestrelWordHeadAbsent;
        e.similarity = static_cast<int16_t>(parts.score);
        e.score = e.similarity;
        e.matchedChars = parts.matchedChars;
        e.longestRun = parts.longestRun;
        e.firstLetterBonus = parts.firstLetterBonus;
        e.prefixBonus = parts.prefixBonus;
        e.secondWordBonus = parts.secondWordBonus;
        e.lengthPenalty = parts.lengthPenalty;
        // Kept in a variable because the entry holds bare pointers to its characters, which must
        // outlive both writing calls.
        const std::string keyText = S(P(key));
        const ExplainedEntry entry{keyText.c_str(), keyText.c_str(), 1, 5};
        std::string text(static_cast<size_t>(WriteExplanationText(entry, e, nullptr, 0)) + 1, '#');
        WriteExplanationText(entry, e, text.data(), static_cast<int32_t>(text.size()));
        const size_t at = text.find("hits that continue a run");
        ASSERT_NE(at, std::string::npos);
        // Keeps the newline at the end, as two of the patterns need it to match.
        const std::string line = text.substr(at, text.find('\n', at) + 1 - at);
        // What the sum holds besides the run points: 4 for each matched character and the three
        // bonuses. The length penalty is left out because it is taken off after wrapping and
        // capping.
        const int64_t others = 4 * parts.matchedChars + parts.firstLetterBonus + parts.prefixBonus +
                               parts.secondWordBonus;
        const bool overflowed = parts.capped || parts.runPoints + others > 65535;
        std::smatch m;
        const std::string where = line + "query " + Shown(query) + ", key " + Shown(key);
        if (std::regex_search(line, m, atMost)) {
            // The text gives an upper bound here, so the true run points may be lower.
            EXPECT_LE(parts.runPoints, std::stoll(m[1])) << where;
        } else if (std::regex_search(line, m, unless)) {
            // Under this wording the number may be wrong, but only if the sum really did pass a
            // limit.
            EXPECT_TRUE(overflowed || parts.runPoints == std::stoll(m[1])) << where;
        } else if (std::regex_search(line, m, exact)) {
            // A number stated without reservation must be right, and may appear only when nothing
            // wrapped or was capped.
            EXPECT_FALSE(overflowed) << where;
            EXPECT_EQ(parts.runPoints, std::stoll(m[1])) << where;
        } else {
            // Giving no number is accepted only for a sum that overflowed; otherwise the text
            // would withhold something it could tell.
            EXPECT_TRUE(overflowed) << where;
        }
    }
}

// ---- errors

TEST(Explain, RefusesWhatItCannotExplain) {
    LeakCheck check;
    {
        const ApiList api({"Smith John", "Jones Mary"});
        const ApiList empty(std::vector<std::string>{});
        KestrelExplanation untouched;
        // Sets the padding bytes too, so that the byte comparison further down is well defined.
        std::memset(&untouched, 0x5A, sizeof untouched);
        const KestrelExplanation before = untouched;
        // The calls run while the array is being built, one after another, so their statuses are
        // all in before the first comparison.
        const struct {
            const char* what;
            int16_t status, expected;
        } cases[] = {
            {"null list", KestrelExplain(nullptr, "Smith", 0, &untouched), KestrelStatusFailed},
            {"null explanation", KestrelExplain(api.list, "Smith", 0, nullptr),
             KestrelStatusFailed},
            {"no names", KestrelExplain(empty.list, "Smith", 0, &untouched), KestrelStatusFailed},
            {"position -1", KestrelExplain(api.list, "Smith", -1, &untouched), KestrelStatusFailed},
            {"position past the end", KestrelExplain(api.list, "Smith", 2, &untouched),
             KestrelStatusFailed},
            {"null query", KestrelExplain(api.list, nullptr, 0, &untouched),
             KestrelStatusEmptyQuery},
            {"empty query", KestrelExplain(api.list, "", 0, &untouched), KestrelStatusEmptyQuery},
            {"spaces", KestrelExplain(api.list, "   ", 0, &untouched), KestrelStatusEmptyQuery},
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.status, c.expected) << c.what;
        // One check serves for all the refusals above, since those given an explanation share this
        // one.
        EXPECT_EQ(std::memcmp(&untouched, &before, sizeof before), 0) << "a failed call wrote";

        const KestrelExplanation e = api.Explain("Smith", 1);
        KestrelExplanation outside = e;
        outside.position = 2;
        // Seven visible characters and the terminator, so any write by a refused call alters the
        // string compared below.
        char buffer[8] = "#######";
        EXPECT_EQ(KestrelExplainText(nullptr, &e, buffer, 8), -1);
        EXPECT_EQ(KestrelExplainText(api.list, nullptr, buffer, 8), -1);
        EXPECT_EQ(KestrelExplainText(api.list, &e, buffer, -1), -1);
        // A null buffer is allowed with size 0, to ask for the length, but not with a size that
        // promises room.
        EXPECT_EQ(KestrelExplainText(api.list, &e, nullptr, 8), -1);
        EXPECT_EQ(KestrelExplainText(api.list, &outside, buffer, 8), -1);
        const ApiList open({"Smith John"});
        EXPECT_EQ(KestrelExplainText(open.list, &e, buffer, 8), -1);
        EXPECT_STREQ(buffer, "#######");

        // An open list is sealed first.
        EXPECT_EQ(open.Explain("Smith", 0).wordPoints, 210);
        // Explaining closed the list for good, so that names cannot be added behind an explanation
        // already given.
        EXPECT_EQ(KestrelListAdd(open.list, "Jones Mary"), KestrelStatusListClosed);
    }
    EXPECT_TRUE(check.Clean());
}

// A list explains from many threads at once, each as alone, the list open
// at first (the first call seals it, the others wait) or sealed.
TEST(Threads, ExplainOnOneList) {
    Rng rng(0x7D5u);
    const std::vector<std::string> items = MakeList(rng, 400);
    std::vector<std::string> queries;
    for (int n = 0; n < 24; ++n)
        queries.push_back(MakeQuery(rng, items));
    // Stores a result even when a call fails, so each run yields as many as there are queries and
    // the buffers compared below have equal length. The factor 13 spreads the positions: 24
    // queries reach entries 0 to 299, none twice.
    auto explainAll = [&](const ApiList& api, std::vector<KestrelExplanation>& out) {
        for (size_t n = 0; n < queries.size(); ++n) {
            // Zeroed first, because the results are later compared byte by byte.
            KestrelExplanation e{};
            EXPECT_EQ(KestrelExplain(api.list, queries[n].c_str(),
                                     static_cast<int32_t>(n * 13 % 400), &e),
                      KestrelStatusOk);
            out.push_back(e);
        }
    };
    std::vector<KestrelExplanation> alone;
    // The temporary list lives until the end of this statement, long enough for all its calls.
    explainAll(ApiList(items), alone);
    for (bool sealFirst : {false, true}) {
        const ApiList api(items);
        if (sealFirst) {
            ASSERT_EQ(KestrelListSeal(api.list), KestrelStatusOk);
        }
        // The four result vectors exist before the first thread starts, and each thread appends
        // only to its own, so they need no lock.
        std::vector<std::vector<KestrelExplanation>> each(4);
        std::vector<std::thread> threads;
        for (auto& out : each)
            threads.emplace_back([&] { explainAll(api, out); });
        // The threads use api, each and the queries by reference, so they must all have ended
        // before the results are read or the list is freed.
        for (std::thread& t : threads)
            t.join();
        for (const auto& out : each)
            ASSERT_EQ(std::memcmp(out.data(), alone.data(), alone.size() * sizeof alone[0]), 0);
    }
}

} // namespace
