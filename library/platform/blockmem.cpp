// Movable memory blocks: a table of 65535 handles over heap blocks.
//
// One mutex guards the table, the handle cycling and the fault counters:
// lists of different threads share them.
#include "blockmem.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct Block {
    unsigned char* memory; // null for a free slot or a zero-size block
    size_t size;
    unsigned lockCount;
    bool live;
};

constexpr unsigned HandleCount = 65536; // handle 0 is never used
Block blocks[HandleCount];
unsigned nextHandle = 1;
size_t liveBlocks = 0;
std::mutex tableMutex;

#ifdef KESTREL_TEST_BUILD
unsigned faultCountdown[4];

bool Injected(BlockFault which) {
    unsigned& n = faultCountdown[static_cast<int>(which)];
    if (n == 0)
        return false;
    return --n == 0;
}

// Moves the block to fresh memory and poisons the old copy before freeing it.
void MoveBlock(Block& b) {
    auto* fresh = static_cast<unsigned char*>(std::malloc(b.size));
    if (fresh == nullptr)
        return; // stays where it is
    std::memcpy(fresh, b.memory, b.size);
    std::memset(b.memory, 0xDD, b.size);
    std::free(b.memory);
    b.memory = fresh;
}
#endif

Block* Find(BlockHandle handle) {
    if (handle == 0 || !blocks[handle].live)
        return nullptr;
    return &blocks[handle];
}

} // namespace

#ifdef KESTREL_TEST_BUILD
#define FAULT(kind) Injected(BlockFault::kind)
#else
#define FAULT(kind) false
#endif

BlockHandle AllocBlock(size_t bytes) {
    const std::lock_guard<std::mutex> guard(tableMutex);
    if (FAULT(Alloc))
        return 0;
    // Take the next free handle after the last one given out, so that a
    // freed handle comes back only after the whole space has cycled.
    unsigned handle = 0;
    for (unsigned tried = 0; tried < HandleCount - 1; ++tried) {
        unsigned candidate = nextHandle;
        nextHandle = nextHandle == HandleCount - 1 ? 1 : nextHandle + 1;
        if (!blocks[candidate].live) {
            handle = candidate;
            break;
        }
    }
    if (handle == 0)
        return 0;
    unsigned char* memory = nullptr;
    if (bytes > 0) {
        memory = static_cast<unsigned char*>(std::malloc(bytes));
        if (memory == nullptr)
            return 0;
    }
    blocks[handle] = Block{memory, bytes, 0, true};
    ++liveBlocks;
    return static_cast<BlockHandle>(handle);
}

void* LockBlock(BlockHandle handle) {
    const std::lock_guard<std::mutex> guard(tableMutex);
    Block* b = Find(handle);
    if (b == nullptr || b->size == 0)
        return nullptr;
    if (FAULT(Lock))
        return nullptr;
#ifdef KESTREL_TEST_BUILD
    if (b->lockCount == 0)
        MoveBlock(*b);
#endif
    ++b->lockCount;
    return b->memory;
}

int UnlockBlock(BlockHandle handle) {
    const std::lock_guard<std::mutex> guard(tableMutex);
    Block* b = Find(handle);
    if (b == nullptr || b->lockCount == 0)
        return 0;
    if (FAULT(Unlock))
        return 1;
    --b->lockCount;
    return b->lockCount != 0 ? 1 : 0;
}

BlockHandle FreeBlock(BlockHandle handle) {
    const std::lock_guard<std::mutex> guard(tableMutex);
    Block* b = Find(handle);
    if (b == nullptr)
        return handle;
    if (FAULT(Free))
        return handle;
    std::free(b->memory);
    *b = Block{nullptr, 0, 0, false};
    --liveBlocks;
    return 0;
}

size_t LiveBlockCount() {
    const std::lock_guard<std::mutex> guard(tableMutex);
    return liveBlocks;
}

#ifdef KESTREL_TEST_BUILD
void FailNthBlockCall(BlockFault which, unsigned n) {
    const std::lock_guard<std::mutex> guard(tableMutex);
    faultCountdown[static_cast<int>(which)] = n;
}

void ClearBlockFaults() {
    const std::lock_guard<std::mutex> guard(tableMutex);
    for (unsigned& n : faultCountdown)
        n = 0;
}

unsigned BlockLockCount(BlockHandle handle) {
    const std::lock_guard<std::mutex> guard(tableMutex);
    Block* b = Find(handle);
    return b == nullptr ? 0 : b->lockCount;
}
#endif
