// Calls from several threads at once: lists of their own through the
// handle exports and the list API, and one sealed list shared by all.
// Every answer must equal the one a single thread gets.  The ThreadSanitizer
// build runs these.
#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "heap.h"
#include "kestrel.h"
#include "listgen.h"
#include "listutil.h"
#include "outputtrap.h"

namespace {

using namespace listgen;

// Sets how many threads each test starts and how its queries are shared out. The shared-list test
// writes its query count as 8 * 40, so the two must change together: the offset 40 * t has to stay
// within those 320 queries.
constexpr int ThreadCount = 8;

// Made before the threads start and only read by them, so it needs no lock.
struct Work {
    std::vector<std::string> items;
    std::vector<std::string> queries;
};

// List and queries come from one generator, so the order of the draws matters: another list size
// also changes the numbers left for the queries.
Work MakeWork(uint64_t seed, int size, int queries) {
    Rng rng(seed);
    Work w;
    w.items = MakeList(rng, size);
    for (int n = 0; n < queries; ++n)
        w.queries.push_back(MakeQuery(rng, w.items));
    return w;
}

// One line per query: status, certainty and candidates, as the exports
// answer them.  The list is built, matched and destroyed `rounds` times.
std::string ThroughExports(const Work& w, int rounds) {
    std::string out;
    for (int round = 0; round < rounds; ++round) {
        // A new list each round, so every round goes through adding, matching and destroying from
        // the start.
        TestList list;
        for (const std::string& item : w.items)
            list.Add(item.c_str(), 5);
        for (const std::string& q : w.queries) {
            const Answer a = list.Match(q.c_str());
            out += std::to_string(a.status) + " " + std::to_string(a.certainty);
            for (const std::string& r : a.results)
                out += "|" + r;
            out += "\n";
        }
        // The status of the release is part of the text, so a release that ends differently among
        // threads breaks the comparison too.
        out += std::to_string(list.Destroy()) + "\n";
    }
    return out;
}

// Puts the position before each text, so equal names at different places in the list stay
// distinct. Status 0, certainty 7 and one candidate SMITH at position 3 give "0 7|3:SMITH" and a
// line end.
std::string Shown(const KestrelResult& r, int16_t status) {
    std::string out = std::to_string(status) + " " + std::to_string(r.certainty);
    for (int k = 0; k < r.count; ++k)
        out += "|" + std::to_string(r.position[k]) + ":" + r.text[k];
    return out + "\n";
}

// Returns one string per query in the order given, which lets callers compare a thread's slice
// with the same slice of a lone run. The list stays the caller's to free.
std::vector<std::string> ThroughListApi(KestrelList* list,
                                        const std::vector<std::string>& queries) {
    std::vector<std::string> out;
    for (const std::string& q : queries) {
        // Zeroed for every query: a match that fills in nothing then shows no candidates, not
        // those of the query before.
        KestrelResult r{};
        const int16_t status = KestrelMatch(list, q.c_str(), &r);
        out.push_back(Shown(r, status));
    }
    return out;
}

TEST(Threads, ExportsOnListsOfTheirOwn) {
    std::vector<Work> work;
    // Each thread gets its own seed and size, from 150 to 430 names, so an answer taken from
    // another thread's list would show as a difference.
    for (int t = 0; t < ThreadCount; ++t)
        work.push_back(MakeWork(0x7100u + static_cast<unsigned>(t), 150 + 40 * t, 25));
    OutputTrap trap; // the exports' trace lines
    ASSERT_TRUE(trap.Start());
    std::vector<std::string> alone;
    for (const Work& w : work)
        alone.push_back(ThroughExports(w, 1));
    // Sized before the threads start: each writes only its own element and the vector never moves,
    // so no lock is needed.
    std::vector<std::string> together(work.size());
    {
        std::vector<std::thread> threads;
        for (size_t t = 0; t < work.size(); ++t)
            threads.emplace_back([&, t] { together[t] = ThroughExports(work[t], 3); });
        for (std::thread& th : threads)
            th.join();
    }
    // Stopped only after the joins, while no thread can still be writing trace lines.
    trap.Stop();
    // The lone run made one round and each thread three, so the expected text is the lone one
    // three times over.
    for (size_t t = 0; t < work.size(); ++t)
        EXPECT_EQ(together[t], alone[t] + alone[t] + alone[t]) << "thread " << t;
}

TEST(Threads, ListApiOnListsOfTheirOwn) {
    std::vector<Work> work;
    for (int t = 0; t < ThreadCount; ++t)
        work.push_back(MakeWork(0x7200u + static_cast<unsigned>(t), 300, 30));
    // Creates, fills, matches and frees one list within a single call, so the lone and the
    // threaded pass do the same work. The list is not sealed explicitly; its first match does
    // that.
    auto run = [](const Work& w) {
        KestrelList* list = nullptr;
        KestrelListNew(5, &list);
        for (const std::string& item : w.items)
            KestrelListAdd(list, item.c_str());
        std::vector<std::string> out = ThroughListApi(list, w.queries);
        KestrelListFree(list);
        return out;
    };
    std::vector<std::vector<std::string>> alone;
    for (const Work& w : work)
        alone.push_back(run(w));
    std::vector<std::vector<std::string>> together(work.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < work.size(); ++t)
        threads.emplace_back([&, t] { together[t] = run(work[t]); });
    for (std::thread& th : threads)
        th.join();
    for (size_t t = 0; t < work.size(); ++t)
        EXPECT_EQ(together[t], alone[t]) << "thread " << t;
}

TEST(Threads, OneSealedListSharedByAll) {
    const Work w = MakeWork(0x7300u, 3000, 8 * 40);
    KestrelList* list = nullptr;
    ASSERT_EQ(KestrelListNew(6, &list), KestrelStatusOk);
    for (const std::string& item : w.items)
        KestrelListAdd(list, item.c_str());
    // Sealed before any thread starts, so this test covers matching alone and not the race to
    // seal.
    ASSERT_EQ(KestrelListSeal(list), KestrelStatusOk);
    const std::vector<std::string> alone = ThroughListApi(list, w.queries);

    std::vector<std::vector<std::string>> together(ThreadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t)
        threads.emplace_back([&, t] {
            // Each thread starts elsewhere in the stream and goes round it.
            std::vector<std::string> mine(w.queries.begin() + 40 * t, w.queries.end());
            // Thread 3, for example, asks queries 120 to 319 and then 0 to 119, so at any moment
            // the threads tend to be on different queries.
            mine.insert(mine.end(), w.queries.begin(), w.queries.begin() + 40 * t);
            together[static_cast<size_t>(t)] = ThroughListApi(list, mine);
        });
    for (std::thread& th : threads)
        th.join();
    KestrelListFree(list);
    for (int t = 0; t < ThreadCount; ++t) {
        // Turns the lone answers round by the same offset as the thread's queries, so equal
        // indexes belong to the same query.
        std::vector<std::string> expected(alone.begin() + 40 * t, alone.end());
        expected.insert(expected.end(), alone.begin(), alone.begin() + 40 * t);
        EXPECT_EQ(together[static_cast<size_t>(t)], expected) << "thread " << t;
    }
}

TEST(Threads, MatchesOnAnOpenListSealItOnce) {
    // Every thread's first match finds the list open; one seals it, the
    // others wait for those keys rather than make and lose their own.
    const Work w = MakeWork(0x7400u, 3000, ThreadCount * 10);
    const size_t liveBefore = HeapLiveCount();
    KestrelList* list = nullptr;
    ASSERT_EQ(KestrelListNew(5, &list), KestrelStatusOk);
    for (const std::string& item : w.items)
        ASSERT_EQ(KestrelListAdd(list, item.c_str()), KestrelStatusOk);
    const size_t liveOpen = HeapLiveCount();

    std::vector<std::vector<std::string>> together(ThreadCount);
    // Holds every thread until all have arrived, so the first matches meet on the open list.
    // Without it an early thread could seal the list before the others begin.
    std::latch start(ThreadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t)
        threads.emplace_back([&, t] {
            const std::vector<std::string> mine(w.queries.begin() + 10 * t,
                                                w.queries.begin() + 10 * (t + 1));
            start.arrive_and_wait();
            together[static_cast<size_t>(t)] = ThroughListApi(list, mine);
        });
    for (std::thread& th : threads)
        th.join();
    // No call sealed the list explicitly, so this refusal shows that the matches did.
    EXPECT_EQ(KestrelListAdd(list, "LATE NAME"), KestrelStatusListClosed);
    // The key texts and the key table, once.
    EXPECT_EQ(HeapLiveCount(), liveOpen + 2);
    // The lone pass has to come after the threaded one here: run first, it would seal the list and
    // leave no race to test.
    const std::vector<std::string> alone = ThroughListApi(list, w.queries);
    KestrelListFree(list);
    EXPECT_EQ(HeapLiveCount(), liveBefore);
    for (int t = 0; t < ThreadCount; ++t) {
        const std::vector<std::string> expected(alone.begin() + 10 * t,
                                                alone.begin() + 10 * (t + 1));
        EXPECT_EQ(together[static_cast<size_t>(t)], expected) << "thread " << t;
    }
}

} // namespace

TEST(Threads, ManyCallersShareALargeListsPool) {
    // A list of three parts whose pool has two threads, matched and
    // explained by every thread at once: each call's slices are done by
    // whichever thread takes them, and the answers are one caller's.
    const Work w = MakeWork(0x7500u, 34000, ThreadCount * 6);
    const KestrelListOptions options{sizeof options, 5, 40000, 3};
    KestrelList* list = nullptr;
    ASSERT_EQ(KestrelListCreate(&options, &list), KestrelStatusOk);
    for (const std::string& item : w.items)
        ASSERT_EQ(KestrelListAdd(list, item.c_str()), KestrelStatusOk);
    // Guards the premise of three parts: 34000 names are more than 2 * 16000 = 32000.
    ASSERT_GT(KestrelListCount(list), 2 * KestrelMaxItems);
    ASSERT_EQ(KestrelListSeal(list), KestrelStatusOk);
    const std::vector<std::string> alone = ThroughListApi(list, w.queries);

    std::vector<std::vector<std::string>> together(ThreadCount);
    std::vector<int32_t> ranks(ThreadCount);
    std::latch start(ThreadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t)
        threads.emplace_back([&, t] {
            const std::vector<std::string> mine(w.queries.begin() + 6 * t,
                                                w.queries.begin() + 6 * (t + 1));
            start.arrive_and_wait();
            together[static_cast<size_t>(t)] = ThroughListApi(list, mine);
            KestrelExplanation e{};
            // Explains the first query of the thread's slice while others may still be matching.
            // If the call fails, the rank stays 0 and is compared as such after the joins.
            if (KestrelExplain(list, mine[0].c_str(), 0, &e) == KestrelStatusOk)
                ranks[static_cast<size_t>(t)] = e.rank;
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < ThreadCount; ++t) {
        const std::vector<std::string> expected(alone.begin() + 6 * t, alone.begin() + 6 * (t + 1));
        EXPECT_EQ(together[static_cast<size_t>(t)], expected) << "thread " << t;
        // Query 6 * t is the first of thread t's slice, 12 for thread 2, so both explanations are
        // of the same query.
        KestrelExplanation e{};
        ASSERT_EQ(KestrelExplain(list, w.queries[static_cast<size_t>(6 * t)].c_str(), 0, &e),
                  KestrelStatusOk);
        EXPECT_EQ(ranks[static_cast<size_t>(t)], e.rank) << "thread " << t;
    }
    // Freed last, since the lone explanations above still use the list.
    KestrelListFree(list);
}
