// Lists of more than 16000 names: the ranking's sort of wide tables, and
// whole matches through the list API, against the plain reference engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common.h"
#include "kestrel.h"
#include "listgen.h"
#include "matchlist.h"
#include "outputtrap.h"
#include "plainengine.h"
#include "ranking.h"
#include "workers.h"

namespace {

using namespace listgen;

// A wide table of `size` entries in item order: few distinct scores (ties
// everywhere, zeros and negatives among them) or a spread of them.
std::vector<WideEntry> WideTable(Rng& rng, int size) {
    std::vector<WideEntry> table;
    table.reserve(static_cast<size_t>(size));
    if (rng.Chance(40)) {
        const int spread = rng.Between(2, 3000);
        const int low = rng.Between(-50, 50);
        for (int p = 1; p <= size; ++p)
            table.push_back(WideEntry{p, static_cast<int16_t>(low + rng.Below(spread))});
        return table;
    }
    int16_t values[6];
    const int distinct = rng.Between(1, 6);
    for (int v = 0; v < distinct; ++v) {
        const int kind = rng.Below(10);
        values[v] = static_cast<int16_t>(kind < 3   ? 0
                                         : kind < 4 ? rng.Between(-40, -1)
                                         : kind < 5 ? (rng.Chance(50) ? 32767 : -32768)
                                                    : rng.Between(1, 2000));
    }
    // Mostly zeros, as a word pass leaves a table, now and then.
    const bool sparse = rng.Chance(30);
    for (int p = 1; p <= size; ++p)
        table.push_back(
            WideEntry{p, sparse && !rng.Chance(2) ? int16_t{0} : values[rng.Below(distinct)]});
    return table;
}

// Beyond every width a position could have been kept in: 15 and 16 bits,
// and the narrow tables' limit.
TEST(LargeLists, WideSortKeepsTheFullSortsFirstPositions) {
    Rng rng(0x1a29u);
    for (int size : {16001, 32767, 32768, 32769, 40000, 65535, 65536, 65537, 100003}) {
        for (int round = 0; round < 3; ++round) {
            const std::vector<WideEntry> table = WideTable(rng, size);
            std::vector<plain::ScoreEntry> ref;
            for (const WideEntry& e : table)
                ref.push_back(plain::ScoreEntry{e.itemIndex, e.score});
            plain::SortByScore(ref.data(), 1, size);
            for (int lastRead : {1, 2, 5, 20}) {
                std::vector<WideEntry> part = table;
                SortWideByScoreUpTo(part.data(), 1, size, lastRead);
                for (int p = 0; p < lastRead; ++p) {
                    ASSERT_EQ(part[p].itemIndex, ref[p].itemIndex)
                        << "size " << size << ", round " << round << ", up to " << lastRead
                        << ", position " << p + 1;
                    ASSERT_EQ(part[p].score, ref[p].score);
                }
            }
        }
    }
}

// The whole ranking of wide tables, as the reference ranks them: the same
// candidates, certainty and best score for every maxChoices.
TEST(LargeLists, WideRankingAnswersAsTheReference) {
    Rng rng(0x7e11u);
    std::vector<std::string> names;
    std::vector<char*> items;
    names.reserve(140001);
    for (int p = 0; p < 140001; ++p)
        names.push_back("N" + std::to_string(p));
    for (std::string& n : names)
        items.push_back(n.data());
    // Past 131072 entries the passes over the whole table run in slices.
    WorkerPool* pool = NewWorkerPool(3);
    for (int size : {16001, 32768, 65537, 140001}) {
        for (int round = 0; round < 4; ++round) {
            const std::vector<WideEntry> table = WideTable(rng, size);
            std::vector<ScoreEntry> narrow;
            for (const WideEntry& e : table)
                narrow.push_back(ScoreEntry{0, e.score});
            for (int16_t maxChoices : {1, 5, 20}) {
                std::vector<plain::ScoreEntry> ref;
                for (const WideEntry& e : table)
                    ref.push_back(plain::ScoreEntry{0, e.score});
                plain::MatchState state{};
                state.count = size;
                state.maxChoices = maxChoices;
                const int16_t plainBest = plain::RankResults(state, items.data(), ref.data());

                std::vector<WideEntry> wide(static_cast<size_t>(size));
                std::vector<uint64_t> room(WideRankRoomWords(size));
                MatchOutcome outcome{};
                const int16_t best =
                    RankWideResults(outcome, maxChoices, narrow.data(), size, wide.data(),
                                    room.data(), round % 2 == 0 ? pool : nullptr);
                const std::string where = "size " + std::to_string(size) + ", round " +
                                          std::to_string(round) + ", maxChoices " +
                                          std::to_string(maxChoices);
                EXPECT_EQ(best, plainBest) << where;
                EXPECT_EQ(outcome.certainty, state.certainty) << where;
                ASSERT_EQ(outcome.count, state.resultCount) << where;
                for (int k = 0; k < outcome.count; ++k)
                    EXPECT_EQ(outcome.position[k], state.positions[k]) << where << ", place " << k;
                plain::ClearResults(state);
            }
        }
    }
    FreeWorkerPool(pool);
}

// A list of the list API made with options, next to the reference
// engine's keys of its stored names.
class LargeTwin {
  public:
    LargeTwin(const std::vector<std::string>& names, int16_t maxChoices, int32_t threads) {
        const KestrelListOptions options{sizeof options, maxChoices,
                                         static_cast<int32_t>(names.size()), threads};
        EXPECT_EQ(KestrelListCreate(&options, &list_), KestrelStatusOk);
        for (const std::string& name : names)
            EXPECT_EQ(KestrelListAdd(list_, name.c_str()), KestrelStatusOk);
        EXPECT_EQ(KestrelListSeal(list_), KestrelStatusOk);
        count_ = KestrelListCount(list_);
        for (int32_t p = 0; p < count_; ++p)
            items_.push_back(const_cast<char*>(KestrelListItem(list_, p)));
        plainKeys_ = plain::BuildKeyTable(count_, items_.data());
        state_.count = count_;
        state_.maxChoices = maxChoices;
    }
    LargeTwin(const LargeTwin&) = delete;
    LargeTwin& operator=(const LargeTwin&) = delete;
    ~LargeTwin() {
        plain::ClearResults(state_);
        plain::ReleaseKeyTable(plainKeys_, count_);
        KestrelListFree(list_);
    }

    KestrelList* List() const { return list_; }
    int32_t Count() const { return count_; }

    // The reference's answer: certainty, then the candidates' positions.
    std::vector<int32_t> Expected(const std::string& query) {
        trap_.Start();
        BlockLock keys(plainKeys_);
        plain::MatchName(state_, query.c_str(), items_.data(), keys.As<char*>());
        trap_.Stop();
        trap_.Take();
        std::vector<int32_t> answer{state_.certainty};
        answer.insert(answer.end(), state_.positions, state_.positions + state_.resultCount);
        return answer;
    }

  private:
    KestrelList* list_ = nullptr;
    int32_t count_ = 0;
    std::vector<char*> items_;
    BlockHandle plainKeys_ = 0;
    plain::MatchState state_{};
    OutputTrap trap_;
};

std::vector<int32_t> Answer(const KestrelResult& r) {
    std::vector<int32_t> answer{r.certainty};
    answer.insert(answer.end(), r.position, r.position + r.count);
    return answer;
}

// Whole matches on generated lists of 2 to 5 parts (past 32767 and 65535
// names), for one thread and several and in batches: the reference's
// certainty and candidates, by position.  Each explanation agrees with its
// match: the outcome's certainty, and the candidates at ranks 1 to count.
TEST(LargeLists, MatchesAnswerAsTheReference) {
    Rng rng(0xb16u);
    const struct {
        int size;
        int16_t maxChoices;
        int queries;
        int32_t beyond; // the stored names (blank ones are not) pass this
    } lists[] = {{16700, 5, 16, KestrelMaxItems}, {40000, 20, 12, 32767}, {70001, 3, 12, 65535}};
    for (const auto& l : lists) {
        const std::vector<std::string> names = MakeList(rng, l.size);
        std::vector<std::string> queries;
        for (int q = 0; q < l.queries; ++q)
            queries.push_back(MakeQuery(rng, names));
        queries.push_back(
            names[static_cast<size_t>(l.size - 1)]); // an exact match in the last part
        LargeTwin one(names, l.maxChoices, 1);
        LargeTwin four(names, l.maxChoices, 4);
        ASSERT_GT(one.Count(), l.beyond);
        // Saved, and opened again from the file on two threads.
        const std::string file = ::testing::TempDir() + "large.list";
        ASSERT_EQ(KestrelListSave(one.List(), file.c_str()), KestrelStatusOk);
        KestrelList* reopened = nullptr;
        const KestrelListOptions two{sizeof two, l.maxChoices, 0, 2};
        ASSERT_EQ(KestrelListOpen(file.c_str(), &two, &reopened), KestrelStatusOk);
        ASSERT_EQ(KestrelListCount(reopened), one.Count());
        std::vector<const char*> texts;
        for (const std::string& q : queries)
            texts.push_back(q.c_str());
        std::vector<KestrelResult> batch(queries.size());
        std::vector<int16_t> statuses(queries.size());
        ASSERT_EQ(KestrelMatchMany(one.List(), texts.data(), static_cast<int32_t>(texts.size()),
                                   batch.data(), statuses.data()),
                  KestrelStatusOk);
        for (size_t q = 0; q < queries.size(); ++q) {
            const std::string where = "list of " + std::to_string(l.size) + ", query " +
                                      std::to_string(q) + " '" + queries[q] + "'";
            const std::vector<int32_t> expected = one.Expected(queries[q]);
            KestrelResult r{};
            ASSERT_EQ(KestrelMatch(one.List(), queries[q].c_str(), &r), KestrelStatusOk) << where;
            EXPECT_EQ(Answer(r), expected) << where << ", one thread";
            ASSERT_EQ(statuses[q], KestrelStatusOk) << where;
            EXPECT_EQ(Answer(batch[q]), expected) << where << ", batch";
            KestrelResult r4{};
            ASSERT_EQ(KestrelMatch(four.List(), queries[q].c_str(), &r4), KestrelStatusOk);
            EXPECT_EQ(Answer(r4), expected) << where << ", four threads";
            KestrelResult saved{};
            ASSERT_EQ(KestrelMatch(reopened, queries[q].c_str(), &saved), KestrelStatusOk);
            EXPECT_EQ(Answer(saved), expected) << where << ", reopened";

            for (int k = 0; k < r.count && k < 3; ++k) {
                KestrelExplanation e{};
                ASSERT_EQ(KestrelExplain(four.List(), queries[q].c_str(), r.position[k], &e),
                          KestrelStatusOk);
                EXPECT_EQ(e.certainty, r.certainty) << where;
                EXPECT_EQ(e.rank, k + 1) << where << ", candidate " << k;
            }
        }
        KestrelListFree(reopened);
        std::remove(file.c_str());
    }
}

} // namespace
