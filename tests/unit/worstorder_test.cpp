// Tables and lists in the worst order for the ranking's quicksort, sorted and
// matched on a thread with a 256 KiB stack, as hosts run matches on worker
// threads: the same answer as on the main thread, whose stack is large.
//
// The quicksort takes the middle entry of a range as its pivot.  When that
// entry always holds the lowest key of its range, every partition pass
// exchanges it with the last entry and leaves a left part one entry
// shorter: a sort that recursed into its left parts would nest once per
// entry, deeper than such a thread's stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <numeric>
#include <pthread.h>
#include <random>
#include <string>
#include <vector>

#include "engine.h"
#include "keys.h"
#include "listutil.h"
#include "plainengine.h"
#include "ranking.h"
#include "scoring.h"
#include "testutil.h"

namespace {

constexpr size_t SmallStack = 256 * 1024;

// Runs `work` to its end on a thread of its own with a 256 KiB stack.
void OnSmallStack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, SmallStack), 0);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)),
              0);
    EXPECT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
}

// Orders of n keys that make every partition pass cut only the lowest one
// or two keys off its range: rank[p] is the rank (0 for the lowest key) of
// the key at position p + 1.  Built by following the passes over 1 to m.
// Peeling one, the range finds its lowest key in the middle, which the pass
// exchanges with position m, and the left part 1 to m - 1 is sorted next:
// a recursive sort nests once per entry.  Peeling two, the middle holds the
// second lowest and position m the lowest; the pass exchanges the middle
// with position m - 1 and leaves the right part m - 1 to m waiting while
// the left part 1 to m - 2 is sorted: half the entries' parts wait at once.
std::vector<int> WorstOrder(int n, bool peelTwo) {
    std::vector<int> at(static_cast<size_t>(n)); // first position of the key now at p + 1
    std::iota(at.begin(), at.end(), 0);
    std::vector<int> rank(static_cast<size_t>(n));
    int next = 0;
    int m = n;
    for (; m >= 2; m -= peelTwo ? 2 : 1) {
        const auto middle = static_cast<size_t>((1 + m) / 2 - 1);
        const auto end = static_cast<size_t>(m - 1);
        if (peelTwo) {
            rank[static_cast<size_t>(at[end])] = next++;
            rank[static_cast<size_t>(at[middle])] = next++;
            std::swap(at[middle], at[end - 1]);
        } else {
            rank[static_cast<size_t>(at[middle])] = next++;
            std::swap(at[middle], at[end]);
        }
    }
    if (m == 1)
        rank[static_cast<size_t>(at[0])] = next;
    return rank;
}

template <typename Entry> std::vector<std::pair<int, int>> Pairs(const std::vector<Entry>& table) {
    std::vector<std::pair<int, int>> pairs;
    for (const Entry& e : table)
        pairs.emplace_back(e.itemIndex, e.score);
    return pairs;
}

void SortFullTableOnASmallStack(bool peelTwo) {
    const int n = KestrelMaxItems;
    const std::vector<int> rank = WorstOrder(n, peelTwo);

    // By score: rank + 1, the two highest tied.
    std::vector<ScoreEntry> byScore;
    for (int p = 0; p < n; ++p) {
        const int r = std::min(rank[static_cast<size_t>(p)], n - 2);
        byScore.push_back(ScoreEntry{static_cast<int16_t>(p + 1), static_cast<int16_t>(r + 1)});
    }
    std::vector<plain::ScoreEntry> reference;
    for (const ScoreEntry& e : byScore)
        reference.push_back(plain::ScoreEntry{e.itemIndex, e.score});
    plain::SortByScore(reference.data(), 1, n);

    // By item index: the lowest key is the highest index.  Every index lies
    // beyond the table, so it is not a permutation and the index sort is
    // the quicksort from its first step.
    std::vector<ScoreEntry> byIndex;
    for (int p = 0; p < n; ++p)
        byIndex.push_back(
            ScoreEntry{static_cast<int16_t>(2 * n - rank[static_cast<size_t>(p)]), 0});
    std::vector<plain::ScoreEntry> indexReference;
    for (const ScoreEntry& e : byIndex)
        indexReference.push_back(plain::ScoreEntry{e.itemIndex, e.score});
    plain::SortByIndex(indexReference.data(), 1, n);

    std::vector<ScoreEntry> whole = byScore;
    std::vector<ScoreEntry> upTo20 = byScore;
    std::vector<ScoreEntry> indexed = byIndex;
    OnSmallStack([&] {
        SortByScore(whole.data(), 1, n);
        SortByScoreUpTo(upTo20.data(), 1, n, 20);
        SortByIndex(indexed.data(), 1, n);
    });
    EXPECT_EQ(Pairs(whole), Pairs(reference));
    upTo20.resize(20);
    reference.resize(20);
    EXPECT_EQ(Pairs(upTo20), Pairs(reference));
    EXPECT_EQ(Pairs(indexed), Pairs(indexReference));
}

TEST(WorstOrder, FullTableNestingOncePerEntry) {
    SortFullTableOnASmallStack(false);
}

TEST(WorstOrder, FullTableWithHalfItsPartsWaiting) {
    SortFullTableOnASmallStack(true);
}

// Names A..AB..BC..C (0 to 60 of each letter) against the query of 60 of
// each: their similarity scores spread over some 10000 values.  Answers the
// first name met of each score, in a fixed order of tries, lowest score
// first.  No name contains the query, so the word pass adds nothing.
std::vector<std::string> NamesOfDistinctScores(const std::string& query, size_t wanted) {
    std::map<uint16_t, std::string> byScore;
    std::mt19937 rng(7);
    while (byScore.size() < wanted) {
        const auto a = rng() % 61, b = rng() % 61, c = rng() % 61;
        const std::string name = std::string(a, 'A') + std::string(b, 'B') + std::string(c, 'C');
        if (name.empty() || name == query)
            continue;
        const uint16_t score = plain::SimilarityScore(P(query), P(name));
        if (score > 0)
            byScore.emplace(score, name);
    }
    std::vector<std::string> names;
    for (const auto& [score, name] : byScore)
        names.push_back(name);
    return names;
}

TEST(WorstOrder, MatchOnASmallStack) {
    const std::string query = std::string(60, 'A') + std::string(60, 'B') + std::string(60, 'C');
    const std::vector<std::string> distinct = NamesOfDistinctScores(query, 8000);
    // The best score twice, the second time in lower case (the same key),
    // so that the ranking cannot take its path for distinct top scores.
    std::string twin = distinct.back();
    std::transform(twin.begin(), twin.end(), twin.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    const int n = static_cast<int>(distinct.size()) + 1;
    const std::vector<int> rank = WorstOrder(n, false);

    TestList list;
    for (int p = 0; p < n; ++p) {
        const auto r = static_cast<size_t>(rank[static_cast<size_t>(p)]);
        ASSERT_EQ(list.Add(r < distinct.size() ? distinct[r].c_str() : twin.c_str()), 1);
    }

    const Answer onMain = list.Match(query.c_str());
    Answer onSmall;
    OnSmallStack([&] { onSmall = list.Match(query.c_str()); });

    ASSERT_EQ(onMain.ok, 1);
    EXPECT_EQ(onMain.certainty, 0); // the two best are tied
    ASSERT_EQ(onMain.results.size(), 5u);
    const size_t last = distinct.size() - 1;
    EXPECT_EQ(
        std::vector<std::string>(onMain.results.begin() + 2, onMain.results.end()),
        (std::vector<std::string>{distinct[last - 1], distinct[last - 2], distinct[last - 3]}));
    EXPECT_TRUE((onMain.results[0] == distinct[last] && onMain.results[1] == twin) ||
                (onMain.results[0] == twin && onMain.results[1] == distinct[last]));

    EXPECT_EQ(onSmall.ok, onMain.ok);
    EXPECT_EQ(onSmall.status, onMain.status);
    EXPECT_EQ(onSmall.certainty, onMain.certainty);
    EXPECT_EQ(onSmall.count, onMain.count);
    EXPECT_EQ(onSmall.results, onMain.results);
}

} // namespace
