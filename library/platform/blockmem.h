// Movable memory blocks named by 16-bit handles.
//
// Lists live in blocks that are locked only for the length of a call; the
// address a lock returns is valid until the matching unlock.  In the test
// build (KESTREL_TEST_BUILD) a block moves to a fresh address each time it
// goes from unlocked to locked, and its old memory is poisoned and freed, so
// a pointer kept across calls shows up under the sanitizers.
#pragma once

#include <cstddef>
#include <cstdint>

using BlockHandle = uint16_t;

// Allocates a block of `bytes` bytes; answers its handle, or 0 when no
// memory or no handle is left.  A freed handle is not handed out again until
// every other handle has been used once since.
BlockHandle AllocBlock(size_t bytes);

// Counts a lock and answers the block's address; null for handle 0, an
// unknown or freed handle, or a block of size 0.
void* LockBlock(BlockHandle handle);

// Takes one lock off; answers non-zero when the block is still locked
// afterwards.
int UnlockBlock(BlockHandle handle);

// Frees the block, locked or not; answers 0 on success, the handle when it
// names no block.
BlockHandle FreeBlock(BlockHandle handle);

// Number of blocks allocated and not yet freed.
size_t LiveBlockCount();

#ifdef KESTREL_TEST_BUILD
// Fault injection: the n-th call (counting from 1) of that operation from now
// on fails; 0 turns the fault off.  A failed lock answers null, a failed
// unlock leaves the lock in place and answers non-zero, a failed free leaves
// the block allocated and answers its handle.
enum class BlockFault { Alloc, Lock, Unlock, Free };
void FailNthBlockCall(BlockFault which, unsigned n);
void ClearBlockFaults();
// Current lock count of a block (0 for no block).
unsigned BlockLockCount(BlockHandle handle);
#endif
