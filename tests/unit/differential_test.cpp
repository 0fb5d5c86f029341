// The library's engine against the plain reference engine: generated lists
// and queries, sorts and scores must come out bit for bit the same, under
// every instruction set the processor offers (and the AVX-512 steps on
// plain arrays where it has no AVX-512).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <sstream>

#include "engine.h"
#include "enginekeys.h"
#include "heap.h"
#include "instructionsets.h"
#include "kernels.h"
#include "keys.h"
#include "listgen.h"
#include "listutil.h"
#include "outputtrap.h"
#include "plainengine.h"
#include "ranking.h"
#include "scoring.h"

namespace {

using namespace listgen;

// ---- showing a case

std::string Shown(const std::string& s) {
    std::ostringstream out;
    out << '"';
    const size_t shown = std::min<size_t>(s.size(), 300);
    for (size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\t')
            out << "\\t";
        else if (c == '"' || c == '\\')
            out << '\\' << c;
        else if (c < 32 || c >= 127)
            out << "\\x"
                << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15] << "\"\"";
        else
            out << c;
    }
    out << '"';
    if (shown < s.size())
        out << " ... (" << s.size() << " characters)";
    return out.str();
}

// ---- the engines side by side

struct Outcome {
    int16_t resultCount = -1;
    int16_t certainty = -1;
    std::vector<std::string> results;
    bool slotsAfterCleared = false; // every slot after the results is empty
    std::string written;

    bool operator==(const Outcome&) const = default;
};

std::string Shown(const Outcome& o) {
    std::ostringstream out;
    out << "count " << o.resultCount << ", certainty " << o.certainty << ", results [";
    for (size_t i = 0; i < o.results.size(); ++i)
        out << (i > 0 ? ", " : "") << Shown(o.results[i]);
    out << "], line " << (o.written.empty() ? "none" : Shown(o.written))
        << (o.slotsAfterCleared ? "" : ", stale slots");
    return out.str();
}

Outcome Read(const plain::MatchState& state) {
    Outcome o;
    o.resultCount = state.resultCount;
    o.certainty = state.certainty;
    for (int i = 0; i < state.resultCount && i < KestrelMaxResults; ++i)
        o.results.emplace_back(state.results[i] == nullptr ? "<null>" : state.results[i]);
    o.slotsAfterCleared = true;
    for (int i = std::max<int>(state.resultCount, 0); i < KestrelMaxResults; ++i)
        o.slotsAfterCleared = o.slotsAfterCleared && state.results[i] == nullptr;
    return o;
}

// The engine's outcome as the export reports it: the candidates' item
// texts, and the trace line of a match that needs no confirmation.
Outcome Read(const MatchOutcome& outcome, char* const* items) {
    Outcome o;
    o.resultCount = outcome.count;
    o.certainty = outcome.certainty;
    for (int i = 0; i < outcome.count; ++i)
        o.results.emplace_back(items[outcome.position[i]]);
    o.slotsAfterCleared = true;
    o.written = outcome.kind == MatchKind::Ranked ? "" : "###Perfect match\n";
    return o;
}

// A list built item by item through the exports and closed by a first
// match, so that its KeyTable is the library's; next to it the plain
// engine's KeyTable of the same items.  All blocks stay locked while the
// engines run, as PERFORMMATCH holds them.
class TwinList {
  public:
    explicit TwinList(const std::vector<std::string>& items) {
        for (const std::string& item : items)
            EXPECT_EQ(list_.Add(item.c_str(), 5), 1);
        // A first match, only to build the keys.
        const bool trapped = trap_.Start();
        const int32_t closed = list_.Match("\t").ok;
        trap_.Stop();
        trap_.Take();
        EXPECT_TRUE(trapped) << "standard output cannot be redirected";
        EXPECT_EQ(closed, 1);
        listLock_.emplace(list_.handle);
        auto* record = listLock_->As<MatchList>();
        count_ = record->itemCount;
        itemLock_.emplace(record->itemTableHandle);
        keyLock_.emplace(record->keyTableHandle);
        items_ = itemLock_->As<char*>();
        keys_ = keyLock_->As<char*>();
        keyData_ = KeysOfTable(keys_, count_).data;
        plainHandle_ = plain::BuildKeyTable(count_, items_);
        plainLock_.emplace(plainHandle_);
        plainKeys_ = plainLock_->As<char*>();
        for (int i = 0; i < count_; ++i) {
            const std::string fast = keys_[i] == nullptr ? "<null>" : keys_[i];
            const std::string plainKey = plainKeys_[i] == nullptr ? "<null>" : plainKeys_[i];
            EXPECT_EQ(fast, plainKey) << "key of item " << i + 1;
        }
        plainState_.count = count_;
        scratch_.resize(static_cast<size_t>(count_));
    }
    TwinList(const TwinList&) = delete;
    TwinList& operator=(const TwinList&) = delete;
    ~TwinList() {
        plain::ClearResults(plainState_);
        plainLock_->Unlock();
        ReleaseKeyTable(plainHandle_, count_);
        keyLock_.reset();
        itemLock_.reset();
        listLock_.reset();
    }

    int Count() const { return count_; }
    std::vector<std::string> Items() const {
        return std::vector<std::string>(items_, items_ + count_);
    }

    // Every engine's answer to one query, the plain one first.
    std::vector<std::pair<std::string, Outcome>>
    Answers(const std::string& query, int16_t maxChoices, const std::vector<Variant>& variants) {
        std::vector<std::pair<std::string, Outcome>> answers;
        if (!trap_.Start()) {
            ADD_FAILURE() << "standard output cannot be redirected";
            return answers;
        }
        plainState_.maxChoices = maxChoices;
        plain::MatchName(plainState_, query.c_str(), items_, plainKeys_);
        answers.emplace_back("plain", Read(plainState_));
        answers.back().second.written = trap_.Take();
        const EngineKeys keys{count_, keys_, keyData_};
        for (const Variant& v : variants) {
            Use(v);
            MatchOutcome outcome;
            MatchQuery(keys, maxChoices, query.c_str(), scratch_.data(), outcome);
            answers.emplace_back(v.name, Read(outcome, items_));
        }
        trap_.Stop();
        return answers;
    }

    // The library's answers to all the queries at once (MatchQueries), one
    // per query; a query without text gets no answer from either engine.
    std::vector<Outcome> BatchAnswers(const std::vector<std::string>& queries, int16_t maxChoices,
                                      const Variant& v) {
        std::vector<const char*> texts;
        for (const std::string& q : queries)
            if (HasQueryText(q.c_str()))
                texts.push_back(q.c_str());
        std::vector<unsigned char> scratch(MatchQueriesScratchBytes(count_) + 8);
        void* aligned = scratch.data() + (8 - reinterpret_cast<uintptr_t>(scratch.data()) % 8) % 8;
        std::vector<MatchOutcome> outcomes(texts.size());
        Use(v);
        MatchQueries(EngineKeys{count_, keys_, keyData_}, maxChoices, texts.data(),
                     static_cast<int>(texts.size()), aligned, outcomes.data());
        std::vector<Outcome> answers;
        for (const MatchOutcome& o : outcomes)
            answers.push_back(Read(o, items_));
        return answers;
    }

  private:
    OutputTrap trap_;
    TestList list_;
    int16_t count_ = 0;
    std::optional<BlockLock> listLock_, itemLock_, keyLock_, plainLock_;
    char** items_ = nullptr;
    char** keys_ = nullptr;
    const KeyData* keyData_ = nullptr;
    BlockHandle plainHandle_ = 0;
    char** plainKeys_ = nullptr;
    plain::MatchState plainState_{};
    std::vector<ScoreEntry> scratch_;
};

// The first variant that answers otherwise than the plain engine, or "".
std::string Difference(const std::vector<std::pair<std::string, Outcome>>& answers) {
    for (size_t i = 1; i < answers.size(); ++i)
        if (!(answers[i].second == answers[0].second))
            return "plain: " + Shown(answers[0].second) + "\n" + answers[i].first + ": " +
                   Shown(answers[i].second);
    return "";
}

std::string ShownList(const std::vector<std::string>& items) {
    std::ostringstream out;
    for (const std::string& item : items)
        out << "  " << Shown(item) << "\n";
    return out.str();
}

// All the queries of a list as one batch, on every variant, against the
// plain engine query by query.
void CompareBatch(TwinList& twin, const std::vector<std::string>& queries, int16_t maxChoices,
                  const std::vector<Variant>& variants, const std::string& what) {
    std::vector<std::string> withText;
    std::vector<Outcome> plainAnswers;
    for (const std::string& q : queries) {
        if (!HasQueryText(q.c_str()))
            continue;
        withText.push_back(q);
        plainAnswers.push_back(twin.Answers(q, maxChoices, {}).front().second);
    }
    for (const Variant& v : variants) {
        const std::vector<Outcome> batch = twin.BatchAnswers(withText, maxChoices, v);
        int differences = 0;
        for (size_t n = 0; n < withText.size(); ++n)
            if (!(batch[n] == plainAnswers[n]) && ++differences <= 3)
                ADD_FAILURE() << what << ", batch on " << v.name << ", query " << Shown(withText[n])
                              << ", maxChoices " << maxChoices
                              << "\nplain: " << Shown(plainAnswers[n])
                              << "\nbatch: " << Shown(batch[n]);
    }
}

// Runs the queries on one list, one by one and as a batch; answers the
// number of items it holds.
int CompareOnList(const std::vector<std::string>& items, const std::vector<std::string>& queries,
                  const std::vector<int16_t>& maxChoicesOf, bool sweep, const std::string& what) {
    const std::vector<Variant> variants = FastVariants();
    TwinList twin(items);
    CompareBatch(twin, queries, maxChoicesOf.front(), variants, what);
    int differences = 0;
    for (size_t n = 0; n < queries.size(); ++n) {
        std::vector<int16_t> choices = {maxChoicesOf[n]};
        if (sweep)
            for (int16_t m = -1; m <= 25; ++m)
                choices.push_back(m);
        for (int16_t m : choices) {
            const std::string diff = Difference(twin.Answers(queries[n], m, variants));
            if (diff.empty())
                continue;
            if (++differences <= 3)
                ADD_FAILURE() << what << ", query " << Shown(queries[n]) << ", maxChoices " << m
                              << "\n"
                              << diff << "\nitems:\n"
                              << (twin.Count() <= 40 ? ShownList(twin.Items()) : "  (not shown)\n");
            break;
        }
    }
    return twin.Count();
}

// ---- whole matches

// Lists of every size class; each gets queries in proportion to keep the
// work per list alike.
TEST(Differential, WholeMatchesOnGeneratedLists) {
    const int sizes[] = {1,  1,  2,  2,  3,  4,  5,  6,   7,   9,   12,  16,  17,   20,   24,
                         31, 33, 40, 50, 64, 65, 90, 128, 200, 300, 500, 800, 1200, 2000, 3000};
    LeakCheck check;
    {
        PathGuard guard;
        for (size_t l = 0; l < std::size(sizes); ++l) {
            Rng rng(0xD1FF0000u + l);
            const int size = sizes[l];
            const std::vector<std::string> items = MakeList(rng, size);
            const int queryCount = std::clamp(24000 / size, 16, 120);
            std::vector<std::string> queries;
            std::vector<int16_t> maxChoices;
            for (int n = 0; n < queryCount; ++n) {
                queries.push_back(MakeQuery(rng, items));
                maxChoices.push_back(static_cast<int16_t>(rng.Between(-1, 25)));
            }
            std::ostringstream what;
            what << "list " << l << " (" << size << " items)";
            CompareOnList(items, queries, maxChoices, size <= 12, what.str());
        }
    }
    EXPECT_TRUE(check.Clean());
}

// A full list of realistic names: the exact-search table, every group kind
// filled, and the word pass among many keys with the same words.
TEST(Differential, WholeMatchesOnAFullList) {
    LeakCheck check;
    {
        PathGuard guard;
        Rng rng(0xF011u);
        std::vector<std::string> items = MakeList(rng, KestrelMaxItems);
        for (std::string& item : items)
            if (item.find_first_not_of(' ') == std::string::npos)
                item = "\t"; // stored, so that the list is full
        std::vector<std::string> queries;
        std::vector<int16_t> maxChoices;
        for (int n = 0; n < 20; ++n) {
            queries.push_back(MakeQuery(rng, items));
            maxChoices.push_back(static_cast<int16_t>(rng.Between(-1, 25)));
        }
        queries.push_back(items.back()); // the last item: found at the end of the table
        maxChoices.push_back(5);
        EXPECT_EQ(CompareOnList(items, queries, maxChoices, false, "full list"), KestrelMaxItems);
    }
    EXPECT_TRUE(check.Clean());
}

// ---- sorting and ranking

std::vector<ScoreEntry> TieTable(Rng& rng, int size) {
    // Every fourth table: zeros but for a few scores, many of them equal, as
    // a word pass leaves it.
    if (rng.Chance(25)) {
        std::vector<ScoreEntry> table;
        const int every = rng.Between(2, 60);
        for (int p = 1; p <= size; ++p)
            table.push_back(ScoreEntry{
                static_cast<int16_t>(p),
                static_cast<int16_t>(rng.Below(every) == 0 ? 15 * rng.Between(1, 4) : 0)});
        return table;
    }
    // Every other table: scores spread over a range that leaves ties but
    // few entries equal to any one pivot, as similarity scores are (the
    // partition takes another way there).
    if (rng.Chance(50)) {
        const int spread = rng.Between(2, size / 2 + 2);
        const int low = rng.Between(-50, 50);
        std::vector<ScoreEntry> table;
        for (int p = 1; p <= size; ++p)
            table.push_back(
                ScoreEntry{static_cast<int16_t>(p), static_cast<int16_t>(low + rng.Below(spread))});
        return table;
    }
    // A few distinct values, negatives and zeros among them.
    int16_t values[6];
    const int distinct = rng.Between(1, 6);
    for (int v = 0; v < distinct; ++v) {
        const int kind = rng.Below(10);
        values[v] = static_cast<int16_t>(kind < 2   ? 0
                                         : kind < 4 ? rng.Between(-40, -1)
                                         : kind < 5 ? (rng.Chance(50) ? 32767 : -32768)
                                                    : rng.Between(1, 2000));
    }
    std::vector<ScoreEntry> table;
    for (int p = 1; p <= size; ++p)
        table.push_back(ScoreEntry{static_cast<int16_t>(p), values[rng.Below(distinct)]});
    return table;
}

std::vector<plain::ScoreEntry> AsPlain(const std::vector<ScoreEntry>& table) {
    std::vector<plain::ScoreEntry> out;
    for (const ScoreEntry& e : table)
        out.push_back(plain::ScoreEntry{e.itemIndex, e.score});
    return out;
}

// Positions 1 to `upTo` hold the same entries.
bool SamePrefix(const std::vector<ScoreEntry>& fast, const std::vector<plain::ScoreEntry>& ref,
                int upTo) {
    for (int p = 0; p < upTo; ++p)
        if (fast[p].itemIndex != ref[p].itemIndex || fast[p].score != ref[p].score)
            return false;
    return true;
}

// Positions 1 to `upTo` hold the same scores, and the same entries where
// the score is positive (no entry of a lower score is ever reported).
bool SameRanking(const std::vector<ScoreEntry>& fast, const std::vector<plain::ScoreEntry>& ref,
                 int upTo) {
    for (int p = 0; p < upTo; ++p)
        if (fast[p].score != ref[p].score ||
            (fast[p].score > 0 && fast[p].itemIndex != ref[p].itemIndex))
            return false;
    return true;
}

// The same entries in any order.
bool SameEntries(std::vector<ScoreEntry> a, std::vector<ScoreEntry> b) {
    auto byIndex = [](const ScoreEntry& x, const ScoreEntry& y) {
        return x.itemIndex < y.itemIndex;
    };
    std::sort(a.begin(), a.end(), byIndex);
    std::sort(b.begin(), b.end(), byIndex);
    return std::equal(a.begin(), a.end(), b.begin(), [](const ScoreEntry& x, const ScoreEntry& y) {
        return x.itemIndex == y.itemIndex && x.score == y.score;
    });
}

std::vector<int> TableSizes(Rng& rng) {
    std::vector<int> sizes;
    for (int n = 1; n <= 45; ++n)
        sizes.push_back(n);
    for (int n = 0; n < 120; ++n)
        sizes.push_back(rng.Between(46, 2000));
    sizes.push_back(2000);
    return sizes;
}

TEST(Differential, SortByScoreUpToKeepsTheFullSortsPositions) {
    Rng rng(0x5027u);
    for (int size : TableSizes(rng)) {
        const std::vector<ScoreEntry> table = TieTable(rng, size);
        std::vector<plain::ScoreEntry> ref = AsPlain(table);
        plain::SortByScore(ref.data(), 1, size);

        std::vector<ScoreEntry> whole = table;
        SortByScore(whole.data(), 1, size);
        EXPECT_TRUE(SamePrefix(whole, ref, size)) << "whole sort, size " << size;

        for (int lastRead : {1, 2, 3, 5, 19, 20, 21, rng.Between(1, size), size}) {
            lastRead = std::min(lastRead, size);
            std::vector<ScoreEntry> part = table;
            SortByScoreUpTo(part.data(), 1, size, lastRead);
            EXPECT_TRUE(SamePrefix(part, ref, lastRead))
                << "size " << size << ", positions up to " << lastRead;
            EXPECT_TRUE(SameEntries(part, table)) << "size " << size << ": not a permutation";
        }
    }
}

TEST(Differential, SortByIndexRestoresItemOrder) {
    Rng rng(0x1D3Cu);
    for (int size : TableSizes(rng)) {
        const std::vector<ScoreEntry> ordered = TieTable(rng, size);
        std::vector<ScoreEntry> shuffled = ordered;
        for (int p = size - 1; p > 0; --p)
            std::swap(shuffled[static_cast<size_t>(p)],
                      shuffled[static_cast<size_t>(rng.Below(p + 1))]);
        std::vector<plain::ScoreEntry> ref = AsPlain(shuffled);
        plain::SortByIndex(ref.data(), 1, size);
        SortByIndex(shuffled.data(), 1, size);
        EXPECT_TRUE(SamePrefix(shuffled, ref, size)) << "size " << size;
        EXPECT_TRUE(SamePrefix(shuffled, AsPlain(ordered), size)) << "size " << size;
    }
}

TEST(Differential, RankResultsForEveryMaxChoices) {
    Rng rng(0x4A4Bu);
    LeakCheck check;
    std::vector<std::string> names;
    for (int i = 1; i <= 2000; ++i)
        names.push_back("item " + std::to_string(i));
    std::vector<char*> items;
    for (std::string& n : names)
        items.push_back(n.data());

    std::vector<int> sizes = TableSizes(rng);
    sizes.resize(45 + 40); // the small tables and a share of the large
    const std::vector<Variant> variants = FastVariants();
    PathGuard guard;
    for (int size : sizes) {
        const std::vector<ScoreEntry> table = TieTable(rng, size);
        for (int16_t maxChoices = -1; maxChoices <= 25; ++maxChoices) {
            for (const Variant& v : variants) {
                Use(v);
                std::vector<ScoreEntry> fast = table;
                std::vector<plain::ScoreEntry> ref = AsPlain(table);
                for (ScoreEntry& e : fast)
                    e.itemIndex = 0; // as the word pass leaves the table
                for (plain::ScoreEntry& e : ref)
                    e.itemIndex = 0;
                MatchOutcome fastOutcome{};
                plain::MatchState plainState{};
                plainState.count = static_cast<int16_t>(size);
                plainState.maxChoices = maxChoices;
                const int16_t fastBest = RankResults(fastOutcome, maxChoices, fast.data(), size);
                const int16_t plainBest = plain::RankResults(plainState, items.data(), ref.data());

                const std::string where = std::string(v.name) + ", size " + std::to_string(size) +
                                          ", maxChoices " + std::to_string(maxChoices);
                EXPECT_EQ(fastBest, plainBest) << where;
                Outcome fastRead = Read(fastOutcome, items.data());
                fastRead.written.clear(); // the ranking alone writes nothing
                EXPECT_EQ(fastRead, Read(plainState)) << where;
                // Positions that the ranking reads; a table without a positive
                // score stays as it was numbered.
                const int limit = std::min<int>(maxChoices, KestrelMaxResults);
                const int read = plainBest > 0 ? std::min(size, std::max(2, limit)) : size;
                EXPECT_TRUE(SameRanking(fast, ref, read)) << where;
                plain::ClearResults(plainState);
            }
        }
    }
    EXPECT_TRUE(check.Clean());
}

// A deciding word pass's table: zeros, and positive entries (bonus-like
// scores, many equal) at random positions, from one in two to a handful.
std::vector<ScoreEntry> WordPassTable(Rng& rng, int size, std::vector<uint64_t>& marks) {
    const int every = rng.Chance(20) ? rng.Between(2, 8) : rng.Between(8, 3000);
    std::vector<ScoreEntry> table(static_cast<size_t>(size), ScoreEntry{0, 0});
    marks.assign(static_cast<size_t>((size + 63) / 64), 0);
    for (int p = 0; p < size; ++p) {
        // The middle entry, where the first pass takes its pivot, is often
        // positive too.
        const bool middle = p == (1 + size) / 2 - 1 && rng.Chance(30);
        if (!middle && rng.Below(every) != 0)
            continue;
        table[static_cast<size_t>(p)].score = static_cast<int16_t>(
            rng.Chance(70) ? 15 * rng.Between(1, 8) + 20 * rng.Below(3) : rng.Between(1, 1535));
        marks[static_cast<size_t>(p / 64)] |= uint64_t{1} << (p % 64);
    }
    return table;
}

// Ranking from the marks of the positive entries answers what ranking the
// whole table does, whatever their number and places.
TEST(Differential, RankMarkedPositivesIsRankResults) {
    Rng rng(0x9A55u);
    LeakCheck check;
    std::vector<std::string> names;
    for (int i = 1; i <= KestrelMaxItems; ++i)
        names.push_back("item " + std::to_string(i));
    std::vector<char*> items;
    for (std::string& n : names)
        items.push_back(n.data());

    std::vector<int> sizes;
    for (int n = 1; n <= 30; ++n)
        sizes.push_back(n);
    for (int n = 0; n < 60; ++n)
        sizes.push_back(rng.Between(31, KestrelMaxItems));
    sizes.push_back(KestrelMaxItems);
    const std::vector<Variant> variants = FastVariants();
    PathGuard guard;
    for (int size : sizes) {
        std::vector<uint64_t> marks;
        const std::vector<ScoreEntry> table = WordPassTable(rng, size, marks);
        for (int16_t maxChoices : {-1, 0, 1, 2, 3, 5, 20, 25}) {
            for (const Variant& v : variants) {
                Use(v);
                std::vector<ScoreEntry> fast = table;
                std::vector<plain::ScoreEntry> ref = AsPlain(table);
                MatchOutcome fastOutcome{};
                plain::MatchState plainState{};
                plainState.count = static_cast<int16_t>(size);
                plainState.maxChoices = maxChoices;
                const int16_t fastBest =
                    RankMarkedPositives(fastOutcome, maxChoices, fast.data(), size, marks.data());
                const int16_t plainBest = plain::RankResults(plainState, items.data(), ref.data());
                const std::string where = std::string(v.name) + ", size " + std::to_string(size) +
                                          ", maxChoices " + std::to_string(maxChoices);
                EXPECT_EQ(fastBest, plainBest) << where;
                Outcome fastRead = Read(fastOutcome, items.data());
                fastRead.written.clear(); // the ranking alone writes nothing
                EXPECT_EQ(fastRead, Read(plainState)) << where;
                plain::ClearResults(plainState);
            }
        }
    }
    EXPECT_TRUE(check.Clean());
}

// ---- the similarity score

std::string SimilarityText(Rng& rng) {
    const int kind = rng.Below(10);
    const int length = rng.Chance(70) ? rng.Between(0, 40) : rng.Between(0, 255);
    if (kind < 6)
        return FromAlphabet(rng, length);
    if (kind < 8)
        return Cased(rng, OfLength(rng, std::max(1, length)));
    std::string s;
    for (int i = 0; i < length; ++i)
        s.push_back(static_cast<char>(rng.Between(1, 255)));
    return s;
}

// The key as a piece or a changed copy of the query, so that runs and
// prefixes occur far more often than between unrelated texts.
std::string RelatedKey(Rng& rng, const std::string& query) {
    std::string key = query;
    if (!key.empty() && rng.Chance(50)) {
        const auto from = static_cast<size_t>(rng.Below(static_cast<int>(key.size())));
        key = key.substr(from, static_cast<size_t>(rng.Between(1, static_cast<int>(key.size()))));
    }
    for (int n = rng.Between(0, 3); n > 0; --n)
        key = WithTypo(rng, key);
    if (rng.Chance(30))
        key = FromAlphabet(rng, rng.Between(1, 3)) + " " + key;
    return key.substr(0, 255);
}

TEST(Differential, SimilarityScoreOfRandomPairs) {
    Rng rng(0x5151u);
    struct Pair {
        std::string query, key;
    };
    std::vector<Pair> pairs = {{std::string(255, 'A'), std::string(255, 'A')},
                               {std::string(255, 'A'), std::string(63, 'A')},
                               {std::string(64, 'A'), std::string(255, 'A')},
                               {"", ""},
                               {"A", ""},
                               {"", "A"}};
    for (int n = 0; n < 12000; ++n) {
        std::string query = SimilarityText(rng);
        std::string key = rng.Chance(60) ? RelatedKey(rng, query) : SimilarityText(rng);
        pairs.push_back({query, key});
    }
    for (const Pair& p : pairs) {
        const PString query = P(p.query);
        const PString key = P(p.key);
        EXPECT_EQ(SimilarityScore(query, key), plain::SimilarityScore(query, key))
            << "query " << Shown(p.query) << ", key " << Shown(p.key);
    }
}

// The similarity pass proper: the group kernels of every path add to each
// key's entry exactly what the plain score of that key alone gives.
TEST(Differential, SimilarityPassAddsEachKeysOwnScore) {
    Rng rng(0x6B6Bu);
    LeakCheck check;
    {
        PathGuard guard;
        for (int list = 0; list < 40; ++list) {
            // Keys of every group kind, and absent ones, in a shuffled order.
            std::vector<std::string> texts;
            const int size = list < 10 ? list + 1 : rng.Between(1, 120);
            for (int i = 0; i < size; ++i) {
                const int kind = rng.Below(10);
                if (kind < 5)
                    texts.push_back(FromAlphabet(rng, rng.Between(1, 70)));
                else if (kind < 8)
                    texts.push_back(Cased(rng, OfLength(rng, rng.Between(1, 80))));
                else if (kind < 9)
                    texts.push_back(OfLength(
                        rng,
                        BoundaryLengths[rng.Below(static_cast<int>(std::size(BoundaryLengths)))]));
                else
                    texts.push_back("\t");
            }
            const EngineList keyed(texts);
            char* const* keys = keyed.Keys();
            for (int q = 0; q < 12; ++q) {
                std::string query = SimilarityText(rng);
                if (rng.Chance(60) && keys[q % size] != nullptr)
                    query = RelatedKey(rng, keys[q % size]);
                const PString queryText = P(query);
                std::vector<int16_t> start;
                for (int i = 0; i < size; ++i)
                    start.push_back(static_cast<int16_t>(rng.Between(-200, 1600)));
                for (const Variant& v : FastVariants()) {
                    Use(v);
                    std::vector<ScoreEntry> scores;
                    for (int16_t s : start)
                        scores.push_back(ScoreEntry{0, s});
                    ScoringFrame frame{};
                    frame.count = size;
                    frame.keyTable = keys;
                    frame.scores = scores.data();
                    frame.queryText = queryText;
                    frame.keyData = keyed.Data();
                    AddSimilarityScores(frame);
                    for (int i = 0; i < size; ++i) {
                        const auto expected = static_cast<int16_t>(
                            start[static_cast<size_t>(i)] +
                            plain::SimilarityScore(queryText, MakePString(keys[i])));
                        EXPECT_EQ(scores[static_cast<size_t>(i)].score, expected)
                            << v.name << ", query " << Shown(query) << ", key "
                            << Shown(keys[i] == nullptr ? "" : keys[i]);
                    }
                }
            }
        }
    }
    EXPECT_TRUE(check.Clean());
}

} // namespace
