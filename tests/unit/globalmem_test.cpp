// The movable-memory stand-in: lock counts, moving blocks, handle reuse.
#include <gtest/gtest.h>

#include <cstring>

#include "testutil.h"

namespace {

// GlobalUnlock answers nonzero while a lock remains, and 0 both for the last unlock and for a
// block that is not locked, so its answer alone does not tell those two apart. GlobalFree answers
// 0 on success and the handle itself on failure, as the last line shows with a handle already
// freed.
TEST(GlobalMemory, LockCountsAndMoves) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(h, 0);
    auto* first = static_cast<char*>(GlobalLock(h));
    ASSERT_NE(first, nullptr);
    std::strcpy(first, "kept");
    EXPECT_EQ(GlobalLock(h), first); // already locked: stays put
    EXPECT_NE(GlobalUnlock(h), 0);   // still locked once
    EXPECT_EQ(GlobalUnlock(h), 0);
    EXPECT_EQ(GlobalUnlock(h), 0); // not locked at all
    auto* second = static_cast<char*>(GlobalLock(h));
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second, "kept"); // the contents move with the block
    EXPECT_EQ(GlobalFree(h), 0);  // frees a locked block
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalFree(h), h);
}

TEST(GlobalMemory, RefusesWhatIsNoBlock) {
    EXPECT_EQ(GlobalLock(0), nullptr);
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(empty, 0);
    EXPECT_EQ(GlobalLock(empty), nullptr); // a zero-size block cannot be locked
    EXPECT_EQ(GlobalFree(empty), 0);
    EXPECT_EQ(GlobalLock(empty), nullptr);
}

TEST(GlobalMemory, FreedHandleComesBackOnlyAfterTheSpaceCycles) {
    HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_EQ(GlobalFree(first), 0);
    HGLOBAL next = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_NE(next, first);
    ASSERT_EQ(GlobalFree(next), 0);
}

TEST(GlobalMemory, HandleSpaceRunsOutAndRecovers) {
    LeakCheck check;
    std::vector<HGLOBAL> held;
    for (;;) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 1);
        if (h == 0)
            break;
        held.push_back(h);
    }
    // The sum must hold, not the loop's count alone: with check.blocks at 3, the loop has to stop
    // after 65532 handles.
    EXPECT_EQ(held.size() + check.blocks, 65535u);
    EXPECT_EQ(GlobalFree(held.back()), 0);
    HGLOBAL again = GlobalAlloc(GMEM_MOVEABLE, 1);
    // Only one handle is free at this point, so the allocation must return that one, unlike in the
    // test above.
    EXPECT_EQ(again, held.back());
    held.back() = again;
    for (HGLOBAL h : held)
        EXPECT_EQ(GlobalFree(h), 0);
    EXPECT_TRUE(check.Clean());
}

TEST(GlobalMemory, InjectedFaults) {
    // The count starts here: the first allocation succeeds and the second fails.
    GlobalFailNth(GlobalFault::Alloc, 2);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_NE(h, 0);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 4), 0);
    GlobalFailNth(GlobalFault::Lock, 1);
    EXPECT_EQ(GlobalLock(h), nullptr);
    ASSERT_NE(GlobalLock(h), nullptr);
    GlobalFailNth(GlobalFault::Unlock, 1);
    // The failed unlock leaves the lock in place, so the count stays 1 and the next unlock answers
    // 0.
    EXPECT_NE(GlobalUnlock(h), 0);
    EXPECT_EQ(GlobalLockCount(h), 1u);
    EXPECT_EQ(GlobalUnlock(h), 0);
    GlobalFailNth(GlobalFault::Free, 1);
    // A failed free leaves the block allocated, which is why the second free succeeds.
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GlobalFree(h), 0);
    GlobalClearFaults();
}

} // namespace
