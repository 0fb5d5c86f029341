// Lists of more than 16000 names: the ranking's sort of wide tables, and
// whole matches through the list API, against the plain reference engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common.h"
#include "listgen.h"
#include "plainengine.h"
#include "ranking.h"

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
    names.reserve(70001);
    for (int p = 0; p < 70001; ++p)
        names.push_back("N" + std::to_string(p));
    for (std::string& n : names)
        items.push_back(n.data());
    for (int size : {16001, 32768, 65537, 70001}) {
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
                const int16_t best = RankWideResults(outcome, maxChoices, narrow.data(), size,
                                                     wide.data(), room.data());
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
}

} // namespace
