// Many lists, a full list, and a process that has run out of memory-block
// handles: every export keeps its contract, leaves nothing behind and works
// again once handles come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "errors.h"
#include "listutil.h"
#include "processutil.h"

namespace {

// A name that differs from its neighbours in more than its number.
std::string Person(int i) {
    static const char* const family[] = {"Smith", "Jones",  "Garcia",  "Nguyen",
                                         "Berg",  "Jansen", "Kowalski"};
    static const char* const given[] = {"John", "Mary", "Anna", "Pieter", "Minh", "Eva"};
    return std::string(family[i % 7]) + " " + given[(i / 7) % 6] + " " + std::to_string(i);
}

// The answer keeps the contract: counts and certainty in range, and every
// candidate one of the list's items.
void ExpectWellFormed(const Answer& a, int maxChoices, const std::vector<std::string>& items) {
    EXPECT_EQ(a.status, KestrelStatusOk);
    EXPECT_GE(a.certainty, 0);
    EXPECT_LE(a.certainty, 10);
    if (a.certainty == 10) {
        EXPECT_EQ(a.count, 1);
    } else {
        EXPECT_LE(a.count, std::min(std::max(maxChoices, 0), int{KestrelMaxResults}));
    }
    for (const std::string& r : a.results) {
        EXPECT_NE(std::find(items.begin(), items.end(), r), items.end()) << r;
    }
}

// Thousands of lists created and released, up to a few hundred alive at
// once, some released while still taking items: enough of them that the
// handle space wraps around and released handles come back as new lists.
TEST(Stress, ManyListsComeAndGo) {
    LeakCheck check;
    constexpr int Lists = 25000;
    std::array<TestList, 300> alive;
    for (int i = 0; i < Lists; ++i) {
        TestList& list = alive[static_cast<size_t>(i) % alive.size()];
        if (list.handle != 0) {
            ASSERT_EQ(list.Destroy(), KestrelStatusOk) << i;
        }
        const int16_t maxChoices = static_cast<int16_t>(i % 22 - 1);
        ASSERT_EQ(list.Add(Person(i).c_str(), maxChoices), 1) << i;
        ASSERT_EQ(list.Add(Person(i + 1).c_str()), 1) << i;
        if (i % 3 != 0) {
            const Answer a = list.Match(Person(i).c_str());
            ASSERT_EQ(a.ok, 1) << i;
            ASSERT_EQ(a.certainty, 10) << i;
            ASSERT_EQ(a.results, std::vector<std::string>{Person(i)}) << i;
        }
    }
    for (TestList& list : alive) {
        EXPECT_EQ(list.Destroy(), KestrelStatusOk);
    }
    EXPECT_TRUE(check.Clean());
}

// A list at its limit of 16000 items refuses one more and still answers
// fuzzy queries within the contract, one match after another.
TEST(Stress, FullListMatches) {
    LeakCheck check;
    {
        TestList list;
        std::vector<std::string> items;
        for (int i = 0; i < KestrelMaxItems; ++i) {
            items.push_back(Person(i));
            ASSERT_EQ(list.Add(items.back().c_str(), KestrelMaxResults), 1) << i;
        }
        EXPECT_EQ(list.AddStatus("One Too Many"), KestrelStatusTooManyItems);
        EXPECT_EQ(list.Look().itemCount, KestrelMaxItems);
        for (const char* query : {"smith jon", "garcia ana 15999", "nguyen", "Berg Eva 1234", "x",
                                  "kowalsky mary 42"}) {
            const Answer a = list.Match(query);
            EXPECT_EQ(a.ok, 1) << query;
            ExpectWellFormed(a, KestrelMaxResults, items);
        }
        const Answer exact = list.Match(Person(KestrelMaxItems - 1).c_str());
        EXPECT_EQ(exact.certainty, 10);
        EXPECT_EQ(exact.results, std::vector<std::string>{Person(KestrelMaxItems - 1)});
        EXPECT_TRUE(list.Unlocked());
    }
    EXPECT_TRUE(check.Clean());
}

// Takes every free handle of the memory stand-in but `spare`, as other
// users of the process's global memory would, and gives them back.
struct HandleHog {
    std::vector<BlockHandle> held;
    explicit HandleHog(size_t spare) {
        for (BlockHandle h; (h = AllocBlock(1)) != 0;)
            held.push_back(h);
        for (; spare > 0 && !held.empty(); --spare) {
            FreeBlock(held.back());
            held.pop_back();
        }
    }
    HandleHog(const HandleHog&) = delete;
    HandleHog& operator=(const HandleHog&) = delete;
    ~HandleHog() {
        for (BlockHandle h : held)
            FreeBlock(h);
    }
};

// With too few handles left for what a call must allocate, every export
// fails with KestrelStatusFailed and leaves nothing allocated; the lists that
// exist keep working, and with the handles back everything works again.
TEST(Stress, HandleSpaceRunsOut) {
    const Folder dir;
    const std::string file = dir.Write("names.txt", "Smith John\r\nJones Mary\r\n");
    LeakCheck check;
    {
        TestList closed, open;
        ASSERT_EQ(closed.Add("Smith John"), 1);
        ASSERT_EQ(closed.Match("smith john").ok, 1);
        ASSERT_EQ(open.Add("Jones Mary"), 1);
        const std::vector<std::string> openItems = open.Look().items;

        // A new list needs two handles (record, ItemTable); a load, three
        // (and its KeyTable); the first match of an Open list, one.
        for (size_t spare : {0u, 1u, 2u}) {
            SCOPED_TRACE(spare);
            HandleHog hog(spare);
            ASSERT_EQ(LiveBlockCount(), 65535 - spare);
            const LeakCheck during;
            if (spare < 2) {
                TestList fresh;
                int16_t status = -1;
                EXPECT_EQ(fresh.Add("Smith", 5, &status), 0);
                EXPECT_EQ(status, KestrelStatusFailed);
                EXPECT_EQ(fresh.handle, 0);
            }
            {
                TestList loaded;
                ShownMessages().clear();
                int16_t status = -1;
                EXPECT_EQ(INITLOAD(&loaded.handle, 5, file.c_str(), &status), 0);
                EXPECT_EQ(status, KestrelStatusFailed);
                EXPECT_EQ(loaded.handle, 0);
                EXPECT_TRUE(ShownMessages().empty());
            }
            if (spare == 0) {
                const Answer a = open.Match("jones mary");
                EXPECT_EQ(a.ok, 0);
                EXPECT_EQ(a.status, KestrelStatusFailed);
                EXPECT_TRUE(open.Look().acceptsItems);
                EXPECT_EQ(open.Look().items, openItems);
                EXPECT_TRUE(open.Unlocked());
            }
            EXPECT_TRUE(during.Clean());
            // Nothing that needs no new block is refused.
            const Answer a = closed.Match("smith john");
            EXPECT_EQ(a.ok, 1);
            EXPECT_EQ(a.certainty, 10);
            EXPECT_EQ(closed.AddStatus("Late"), KestrelStatusListClosed);
        }

        // Released lists give their handles back even when none is free.
        {
            HandleHog hog(0);
            EXPECT_EQ(closed.Destroy(), KestrelStatusOk);
            TestList again;
            EXPECT_EQ(again.Add("Smith"), 1);
            EXPECT_NE(again.handle, 0);
        }
        EXPECT_EQ(open.Match("jones mary").certainty, 10);
        TestList loaded;
        int16_t status = -1;
        EXPECT_EQ(INITLOAD(&loaded.handle, 5, file.c_str(), &status), 1);
        EXPECT_EQ(loaded.Match("smith john").certainty, 10);
    }
    EXPECT_TRUE(check.Clean());
}

} // namespace
