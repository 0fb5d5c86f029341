// The movable-memory stand-in: lock counts, moving blocks, handle reuse.
#include <gtest/gtest.h>

#include <cstring>

#include "testutil.h"

namespace {

TEST(MovableBlocks, LockCountsAndMoves) {
    BlockHandle h = AllocBlock(16);
    ASSERT_NE(h, 0);
    // The two locks below raise the count to 2, so the first unlock leaves 1 and answers nonzero,
    // and the second leaves 0 and answers 0.
    auto* first = static_cast<char*>(LockBlock(h));
    ASSERT_NE(first, nullptr);
    std::strcpy(first, "kept");
    EXPECT_EQ(LockBlock(h), first); // already locked: stays put
    EXPECT_NE(UnlockBlock(h), 0);   // still locked once
    EXPECT_EQ(UnlockBlock(h), 0);
    EXPECT_EQ(UnlockBlock(h), 0); // not locked at all
    auto* second = static_cast<char*>(LockBlock(h));
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second, "kept"); // the contents move with the block
    EXPECT_EQ(FreeBlock(h), 0);   // frees a locked block
    // A freed handle is refused from here on: locking it gives null, and freeing it again gives
    // the handle back, where a successful free gives 0.
    EXPECT_EQ(LockBlock(h), nullptr);
    EXPECT_EQ(FreeBlock(h), h);
}

TEST(MovableBlocks, RefusesWhatIsNoBlock) {
    EXPECT_EQ(LockBlock(0), nullptr);
    BlockHandle empty = AllocBlock(0);
    ASSERT_NE(empty, 0);
    EXPECT_EQ(LockBlock(empty), nullptr); // a zero-size block cannot be locked
    EXPECT_EQ(FreeBlock(empty), 0);
    EXPECT_EQ(LockBlock(empty), nullptr);
}

TEST(MovableBlocks, FreedHandleComesBackOnlyAfterTheSpaceCycles) {
    BlockHandle first = AllocBlock(4);
    ASSERT_EQ(FreeBlock(first), 0);
    BlockHandle next = AllocBlock(4);
    // The handle just freed is not given out again at once, so a stale copy of it does not name
    // the new block.
    EXPECT_NE(next, first);
    ASSERT_EQ(FreeBlock(next), 0);
}

TEST(MovableBlocks, HandleSpaceRunsOutAndRecovers) {
    LeakCheck check;
    std::vector<BlockHandle> held;
    for (;;) {
        BlockHandle h = AllocBlock(1);
        if (h == 0)
            break;
        held.push_back(h);
    }
    // Blocks alive before the test hold handles too: with 3 of them, the loop gets 65532.
    EXPECT_EQ(held.size() + check.blocks, 65535u);
    EXPECT_EQ(FreeBlock(held.back()), 0);
    BlockHandle again = AllocBlock(1);
    // Only one handle is free at this point, so the allocation can answer no other.
    EXPECT_EQ(again, held.back());
    held.back() = again;
    for (BlockHandle h : held)
        EXPECT_EQ(FreeBlock(h), 0);
    EXPECT_TRUE(check.Clean());
}

TEST(MovableBlocks, InjectedFaults) {
    FailNthBlockCall(BlockFault::Alloc, 2);
    BlockHandle h = AllocBlock(4);
    EXPECT_NE(h, 0);
    EXPECT_EQ(AllocBlock(4), 0);
    FailNthBlockCall(BlockFault::Lock, 1);
    EXPECT_EQ(LockBlock(h), nullptr);
    // The fault was spent on the call before, and that failed lock left the count at 0, so this
    // one makes it 1.
    ASSERT_NE(LockBlock(h), nullptr);
    FailNthBlockCall(BlockFault::Unlock, 1);
    // The failed unlock answers nonzero and keeps the lock, so the next one still has a lock to
    // release.
    EXPECT_NE(UnlockBlock(h), 0);
    EXPECT_EQ(BlockLockCount(h), 1u);
    EXPECT_EQ(UnlockBlock(h), 0);
    FailNthBlockCall(BlockFault::Free, 1);
    EXPECT_EQ(FreeBlock(h), h);
    EXPECT_EQ(FreeBlock(h), 0);
    ClearBlockFaults();
}

} // namespace
