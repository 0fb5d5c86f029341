// The list exports: storing items, the state machine, status codes, lock
// discipline, bad handles and every failure path through injected faults.
#include <gtest/gtest.h>

#include "listutil.h"

namespace {

// Disarms injected faults when a test ends, also when an ASSERT returns from it early. A fault
// left armed would otherwise hit a block call of some later test.
struct FaultGuard {
    ~FaultGuard() { ClearBlockFaults(); }
};

// The expected items and keys are built up in the order of the Add calls, since the comparison
// with the list's contents is by position.
TEST(MatchList, StoresItemsTrimmedOfSpacesOnly) {
    LeakCheck check;
    {
        TestList list;
        struct Case {
            std::string item;
            const char* stored; // null: not stored
            // Only spaces are trimmed, so an item of two tabs is stored as it stands. Its key
            // would be blank once the tabs are treated as spacing, and the list is expected to
            // show the placeholder "<null>" instead. Inner double spaces stay in the stored item
            // but become one in the key.
            const char* key;
        } cases[] = {{"", nullptr, nullptr},
                     {"    ", nullptr, nullptr},
                     {"  ab  cd  ", "ab  cd", "AB CD"},
                     {"\t\t", "\t\t", "<null>"},
                     {" \tSmith\t ", "\tSmith\t", "SMITH"},
                     {std::string(300, 'x'), nullptr, nullptr},
                     {std::string(250, 'y') + std::string(10, ' ') + "z", nullptr, nullptr}};
        std::vector<std::string> stored, keys;
        for (const Case& c : cases) {
            int16_t status = -1;
            // A blank item is not an error: the call returns 1 with an Ok status, just as it does
            // for an item that is stored.
            EXPECT_EQ(list.Add(c.item.c_str(), 5, &status), 1) << c.item;
            EXPECT_EQ(status, KestrelStatusOk);
            if (c.stored != nullptr) {
                stored.emplace_back(c.stored);
                keys.emplace_back(c.key);
            }
        }
        // The two long rows are marked null in the table although they are stored, so their texts
        // are appended here by hand. That works only while they are the last two rows, in this
        // order.
        stored.push_back(std::string(255, 'x'));
        keys.push_back(std::string(255, 'X'));
        stored.push_back(std::string(250, 'y')); // cut at 255, then trailing spaces go
        keys.push_back(std::string(250, 'Y'));
        EXPECT_EQ(list.Look().items, stored);
        EXPECT_TRUE(list.Look().acceptsItems);
        // The first match builds the keys and closes the list, even for a name that is not in it.
        // The acceptsItems checks on both sides of this part pin down that change of state.
        EXPECT_TRUE(list.Match("nobody").ok);
        EXPECT_EQ(list.Look().keys, keys);
        EXPECT_FALSE(list.Look().acceptsItems);
        EXPECT_TRUE(list.Unlocked());
    }
    EXPECT_TRUE(check.Clean());
}

TEST(MatchList, ClosedListRefusesItemsAndStaysUsable) {
    TestList list;
    ASSERT_EQ(list.Add("Smith John", 3), 1);
    ASSERT_EQ(list.Add("Jones Mary", 17), 1);
    // The number of choices given with the first item stays in force; the 17 of the second call
    // has no effect.
    EXPECT_EQ(list.Look().maxChoices, 3);
    EXPECT_EQ(list.Match("smith john").ok, 1);
    // The refusal is repeated so that a first one which changed the state or kept a lock would
    // show in the next.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(list.Add("Late Entry"), 0);
        EXPECT_EQ(list.AddStatus("Late Entry"), KestrelStatusListClosed);
    }
    EXPECT_EQ(list.Look().itemCount, 2);
    Answer a = list.Match("jones mary");
    EXPECT_EQ(a.ok, 1); // the refusals left nothing locked
    EXPECT_EQ(a.results, std::vector<std::string>{"Jones Mary"});
    EXPECT_TRUE(list.Unlocked());
}

TEST(MatchList, FullListRefusesOneMore) {
    LeakCheck check;
    {
        TestList list;
        // Every name is distinct, from N0 up to the limit minus one, so the exact match further
        // down can have just one result.
        for (int i = 0; i < KestrelMaxItems; ++i)
            ASSERT_EQ(list.Add(("N" + std::to_string(i)).c_str()), 1) << i;
        // The list is already full here, yet a blank item still gets Ok, so the limit applies only
        // to items that would be stored.
        EXPECT_EQ(list.AddStatus("   "), KestrelStatusOk); // blank items never count
        for (int i = 0; i < 2; ++i) {
            int16_t status = -1;
            EXPECT_EQ(list.Add("One Too Many", 5, &status), 0);
            EXPECT_EQ(status, KestrelStatusTooManyItems);
        }
        EXPECT_EQ(list.Look().itemCount, KestrelMaxItems);
        // This name exists only if the limit is at least 16000. Finding it shows that the refused
        // additions did not damage the far end of the table.
        Answer a = list.Match("n15999");
        EXPECT_EQ(a.ok, 1);
        EXPECT_EQ(a.certainty, 10);
        EXPECT_EQ(a.results, std::vector<std::string>{"N15999"});
        EXPECT_EQ(list.Look().keys.size(), static_cast<size_t>(KestrelMaxItems));
    }
    EXPECT_TRUE(check.Clean());
}

TEST(MatchList, QueryValidation) {
    TestList list;
    ASSERT_EQ(list.Add("A"), 1);
    ASSERT_EQ(list.Add("Smith John"), 1);
    // This match closes the list and builds the keys, so the queries in the table all run against
    // a list that is ready.
    Answer first = list.Match("smith john");
    ASSERT_EQ(first.ok, 1);
    // The rows fix where a blank query ends. With 255 leading spaces the A is character 256 and
    // the query is accepted; with 256 spaces it is character 257 and the query counts as empty. A
    // tab is not blank in this sense, and length alone never causes a refusal.
    struct Case {
        std::string query;
        bool isNull;
        int16_t status;
    } cases[] = {{"", true, KestrelStatusEmptyQuery},
                 {"", false, KestrelStatusEmptyQuery},
                 {"   ", false, KestrelStatusEmptyQuery},
                 {std::string(256, ' ') + "A", false, KestrelStatusEmptyQuery},
                 {std::string(300, ' '), false, KestrelStatusEmptyQuery},
                 {std::string(100000, ' ') + "A", false, KestrelStatusEmptyQuery},
                 {std::string(255, ' ') + "A", false, KestrelStatusOk},
                 {"\t", false, KestrelStatusOk},
                 {"Smith John" + std::string(99990, 'x'), false, KestrelStatusOk},
                 {std::string(100000, '\xff'), false, KestrelStatusOk}};
    for (const Case& c : cases) {
        const char* results[KestrelMaxResults] = {};
        // The outputs start at -1, a value no match is expected to write, so an untouched output
        // can be told from one set to zero.
        int16_t certainty = -1, count = -1, status = -1;
        int32_t ok = PERFORMMATCH(&list.handle, c.isNull ? nullptr : c.query.c_str(), &certainty,
                                  &count, results, &status);
        EXPECT_EQ(status, c.status) << c.query.size();
        if (c.status == KestrelStatusEmptyQuery) {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(count, -1); // outputs not written
            EXPECT_EQ(certainty, -1);
            EXPECT_EQ(list.Match("a").ok, 1); // and nothing stays locked
        } else {
            EXPECT_EQ(ok, 1);
        }
    }
    EXPECT_TRUE(list.Unlocked());
}

TEST(MatchList, RejectedQueryKeepsPreviousResults) {
    TestList list;
    ASSERT_EQ(list.Add("Smith John"), 1);
    const char* results[KestrelMaxResults] = {};
    int16_t certainty = 0, count = 0, status = 0;
    ASSERT_EQ(PERFORMMATCH(&list.handle, "SMITH JOHN", &certainty, &count, results, &status), 1);
    // Only the pointer is kept, not a copy of the text. The comparison below therefore reads the
    // memory that the first match handed out, and a refused query that released it would be
    // caught.
    const char* held = results[0];
    EXPECT_EQ(PERFORMMATCH(&list.handle, "  ", &certainty, &count, results, &status), 0);
    EXPECT_STREQ(held, "Smith John"); // still valid: read under the sanitizers
}

TEST(MatchList, EmptyQueryOnOpenListClosesIt) {
    TestList list;
    ASSERT_EQ(list.Add("Smith John"), 1);
    // The status is that of the query, but the Add that follows finds the list closed. Closing
    // therefore comes before the query is checked, and a refused query does not undo it.
    EXPECT_EQ(list.Match("").status, KestrelStatusEmptyQuery);
    EXPECT_EQ(list.AddStatus("Jones"), KestrelStatusListClosed);
    EXPECT_TRUE(list.Unlocked());
}

TEST(MatchList, ListOfBlankItemsCannotBeMatched) {
    LeakCheck check;
    {
        TestList list;
        ASSERT_EQ(list.Add("   "), 1);
        // The blank item stored nothing, but the call still created a list, so the caller now
        // holds a handle it has to destroy.
        ASSERT_NE(list.handle, 0);
        Answer a = list.Match("Smith");
        EXPECT_EQ(a.ok, 0);
        EXPECT_EQ(a.status, KestrelStatusFailed);
        EXPECT_TRUE(list.Look().acceptsItems); // still Open
        EXPECT_EQ(list.Add("Smith"), 1);
        EXPECT_EQ(list.Match("smith").certainty, 10);
    }
    EXPECT_TRUE(check.Clean());
}

TEST(MatchList, DestroyReleasesOpenAndClosedLists) {
    LeakCheck check;
    // One pass destroys a list that still takes items, the other one that also has keys and
    // results to release.
    for (bool matched : {false, true}) {
        uint16_t handle = 0;
        int16_t status = -1;
        ASSERT_EQ(INITITEM(&handle, 5, "Smith John", &status), 1);
        ASSERT_EQ(INITITEM(&handle, 5, "Smith Jane", &status), 1);
        if (matched) {
            const char* results[KestrelMaxResults];
            int16_t c = 0, n = 0;
            ASSERT_EQ(PERFORMMATCH(&handle, "smith jon", &c, &n, results, &status), 1);
        }
        // A successful destroy sets the caller's handle to 0, so the old value is copied first to
        // try it again as a stale handle.
        const uint16_t old = handle;
        EXPECT_EQ(DESTROYMATCH(&handle, &status), 1);
        EXPECT_EQ(status, KestrelStatusOk);
        EXPECT_EQ(handle, 0);
        EXPECT_EQ(DESTROYMATCH(&handle, &status), 0);
        EXPECT_EQ(status, KestrelStatusFailed);
        uint16_t stale = old;
        EXPECT_EQ(DESTROYMATCH(&stale, &status), 0);
        EXPECT_EQ(status, KestrelStatusFailed);
        const char* results[KestrelMaxResults];
        int16_t c = 0, n = 0;
        EXPECT_EQ(PERFORMMATCH(&stale, "smith", &c, &n, results, &status), 0);
        EXPECT_EQ(status, KestrelStatusFailed);
        // Adding reports a stale handle as ListClosed, while matching and destroying report it as
        // Failed. It must not start a new list, as a handle of 0 does.
        EXPECT_EQ(INITITEM(&stale, 5, "x", &status), 0);
        EXPECT_EQ(status, KestrelStatusListClosed);
    }
    EXPECT_TRUE(check.Clean());
}

TEST(MatchList, HandlesThatNameNoListAreRefused) {
    TestList list;
    ASSERT_EQ(list.Add("Smith John"), 1);
    // The match has to come before the look inside: it builds the key table, whose handle is one
    // of the wrong values tried below.
    ASSERT_EQ(list.Match("smith john").ok, 1);
    const TestList::Inside before = list.Look();
    // The first two values name live blocks that are not lists, so a check that the block merely
    // exists would let them through. The other two are numbers far from the handle of the list.
    const uint16_t bogus[] = {before.itemTableHandle, before.keyTableHandle,
                              static_cast<uint16_t>(list.handle + 1000), 65535};
    for (uint16_t value : bogus) {
        uint16_t h = value;
        int16_t status = -1;
        EXPECT_EQ(INITITEM(&h, 5, "x", &status), 0);
        EXPECT_EQ(status, KestrelStatusListClosed);
        const char* results[KestrelMaxResults];
        int16_t c = -1, n = -1;
        EXPECT_EQ(PERFORMMATCH(&h, "smith", &c, &n, results, &status), 0);
        EXPECT_EQ(status, KestrelStatusFailed);
        EXPECT_EQ(n, -1);
        EXPECT_EQ(DESTROYMATCH(&h, &status), 0);
        EXPECT_EQ(status, KestrelStatusFailed);
        // A refused destroy leaves the caller's handle as it was; only a successful one sets it to
        // 0.
        EXPECT_EQ(h, value);
    }
    EXPECT_EQ(list.Look().items, before.items);
    EXPECT_EQ(list.Match("smith john").ok, 1);
    // Null arguments are refused rather than followed.
    int16_t status = -1;
    EXPECT_EQ(INITITEM(nullptr, 5, "x", &status), 0);
    EXPECT_EQ(status, KestrelStatusFailed);
    EXPECT_EQ(INITITEM(&list.handle, 5, "x", nullptr), 0);
    EXPECT_EQ(DESTROYMATCH(nullptr, &status), 0);
}

// Creating a list fails at each of its allocations and locks in turn: the
// call fails with KestrelStatusFailed and leaves nothing behind.
TEST(MatchListFaults, CreationFailuresLeaveNothing) {
    FaultGuard guard;
    LeakCheck check;
    for (BlockFault fault : {BlockFault::Alloc, BlockFault::Lock}) {
        // Both numbers must make the call fail, so creating a list takes at least two allocations
        // and two locks. Failing the second one shows that the first block is given back.
        for (unsigned n : {1u, 2u}) {
            FailNthBlockCall(fault, n);
            uint16_t handle = 0;
            int16_t status = -1;
            EXPECT_EQ(INITITEM(&handle, 5, "Smith", &status), 0);
            EXPECT_EQ(status, KestrelStatusFailed);
            EXPECT_EQ(handle, 0);
            // Checked in every round, so a leftover block is reported for the fault that caused
            // it.
            EXPECT_TRUE(check.Clean());
            ClearBlockFaults();
        }
    }
}

TEST(MatchListFaults, StillLockedBlockAtTheEnd) {
    FaultGuard guard;
    TestList list;
    ASSERT_EQ(list.Add("Smith John"), 1);
    // The list exists already, so the fault strikes an unlock made while adding the second item.
    FailNthBlockCall(BlockFault::Unlock, 1);
    int16_t status = -1;
    EXPECT_EQ(list.Add("Jones Mary", 5, &status), 0);
    EXPECT_EQ(status, KestrelStatusFailed);
    ClearBlockFaults();
    EXPECT_EQ(list.Look().itemCount, 2); // stored all the same

    // Each round gets a list of its own, so a block left locked by one failed unlock cannot
    // disturb the next round.
    for (unsigned n : {1u, 2u, 3u}) {
        TestList other;
        ASSERT_EQ(other.Add("Smith John"), 1);
        // With the keys built beforehand, the armed match makes no unlocks for a key build, and n
        // counts only those of the match itself.
        ASSERT_EQ(other.Match("jones").ok, 1); // keys built
        FailNthBlockCall(BlockFault::Unlock, n);
        Answer a = other.Match("smith john");
        ClearBlockFaults();
        // The return value and the status disagree here: the call returns 0, but the status is Ok
        // and the results are complete.
        EXPECT_EQ(a.ok, 0) << n;
        EXPECT_EQ(a.status, KestrelStatusOk); // outputs written all the same
        EXPECT_EQ(a.certainty, 10);
        EXPECT_EQ(a.results, std::vector<std::string>{"Smith John"});
    }
}

TEST(MatchListFaults, MatchFailuresKeepPreviousResults) {
    FaultGuard guard;
    TestList list;
    ASSERT_EQ(list.Add("Smith John"), 1);
    const char* results[KestrelMaxResults] = {};
    int16_t certainty = 0, count = 0, status = 0;
    ASSERT_EQ(PERFORMMATCH(&list.handle, "SMITH JOHN", &certainty, &count, results, &status), 1);
    const char* held = results[0];
    // A match on a closed list takes three locks before it replaces anything, and each is made to
    // fail in turn. The earlier results must outlive every one of these failures.
    for (unsigned n : {1u, 2u, 3u}) {
        FailNthBlockCall(BlockFault::Lock, n);
        int16_t c = -1, k = -1;
        const char* fresh[KestrelMaxResults] = {};
        EXPECT_EQ(PERFORMMATCH(&list.handle, "smith john", &c, &k, fresh, &status), 0);
        ClearBlockFaults();
        EXPECT_EQ(status, KestrelStatusFailed);
        EXPECT_EQ(k, -1);
        EXPECT_STREQ(held, "Smith John");
        EXPECT_TRUE(list.Unlocked());
    }
    EXPECT_EQ(list.Match("smith john").ok, 1);
}

TEST(MatchListFaults, KeyTableFailureKeepsTheListOpen) {
    FaultGuard guard;
    LeakCheck check;
    {
        TestList list;
        ASSERT_EQ(list.Add("Smith John"), 1);
        // The same list goes through all three failures. This works only because each one leaves
        // it open and without keys, so that the next match starts the key build again.
        for (BlockFault fault : {BlockFault::Alloc, BlockFault::Lock, BlockFault::Unlock}) {
            // The key build's own allocation, lock or unlock is the first
            // of its kind in the call, after the list and table locks.
            FailNthBlockCall(fault, fault == BlockFault::Lock ? 3 : 1);
            Answer a = list.Match("smith john");
            ClearBlockFaults();
            EXPECT_EQ(a.ok, 0);
            EXPECT_EQ(a.status, KestrelStatusFailed);
            EXPECT_TRUE(list.Look().acceptsItems);
            EXPECT_TRUE(list.Unlocked());
        }
        // The list still takes items after the failures, and the next match builds keys for the
        // old and the new name together.
        EXPECT_EQ(list.Add("Jones Mary"), 1);
        EXPECT_EQ(list.Match("jones mary").certainty, 10);
    }
    EXPECT_TRUE(check.Clean());
}

TEST(MatchListFaults, DestroyFailures) {
    FaultGuard guard;
    LeakCheck check;
    {
        TestList list;
        ASSERT_EQ(list.Add("Smith John"), 1);
        ASSERT_EQ(list.Match("smith john").ok, 1);
        // The item is still there even when the third lock fails, so destroying takes all its
        // locks before it releases the first string.
        for (unsigned n : {1u, 2u, 3u}) {
            FailNthBlockCall(BlockFault::Lock, n);
            EXPECT_EQ(list.Destroy(), KestrelStatusFailed);
            ClearBlockFaults();
            EXPECT_NE(list.handle, 0);
            EXPECT_EQ(list.Look().itemCount, 1); // nothing released
            EXPECT_TRUE(list.Unlocked());
        }
        EXPECT_EQ(list.Destroy(), KestrelStatusOk);
        EXPECT_EQ(list.handle, 0);
    }
    EXPECT_TRUE(check.Clean());

    // This list stays outside the leak check above, because a block whose release fails can remain
    // allocated.
    TestList doomed;
    ASSERT_EQ(doomed.Add("Smith John"), 1);
    ASSERT_EQ(doomed.Match("smith john").ok, 1);
    const uint16_t handle = doomed.handle;
    // Unlike a failed lock, a failed free comes after the strings are released, so this destroy
    // cannot be repeated.
    FailNthBlockCall(BlockFault::Free, 1);
    EXPECT_EQ(doomed.Destroy(), KestrelStatusFailed);
    ClearBlockFaults();
    EXPECT_EQ(doomed.handle, handle);
    // Its strings are gone and it is no list any more: a retry is refused
    // instead of releasing them twice.
    EXPECT_EQ(doomed.Destroy(), KestrelStatusFailed);
    EXPECT_EQ(doomed.Match("smith").status, KestrelStatusFailed);
    // The failed destroy left the handle set, so the test clears it before the list object goes
    // out of scope.
    doomed.handle = 0;
}

} // namespace
