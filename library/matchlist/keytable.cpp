// Match keys, built once per list with the facts every query needs of them.

#include "heap.h"
#include "keys.h"
#include "matchlist.h"

namespace {

void ReleaseKeys(char** keys, int16_t count) {
    for (int i = 0; i < count; ++i)
        HeapRelease(keys[i]);
}

// The key set of a list of handles: each key a heap string of its own, and
// the table in a movable block, locked while it is filled.
struct TableMemory {
    int count;
    BlockHandle handle;
    static char* KeepKey(void*, const char* key, size_t length) { return HeapCopy(key, length); }
    static void* TableBlock(void* context, size_t bytes) {
        auto* memory = static_cast<TableMemory*>(context);
        // No keys, no block: a table of no entries cannot be locked.
        memory->handle = AllocBlock(memory->count == 0 ? 0 : bytes);
        return memory->handle == 0 ? nullptr : LockBlock(memory->handle);
    }
};

} // namespace

BlockHandle BuildKeyTable(int16_t count, char** itemTable) {
    // The keys come first, in scratch memory: the block's size depends on
    // their lengths.
    const int n = static_cast<uint16_t>(count);
    auto* keys = static_cast<char**>(HeapNewZeroed(static_cast<size_t>(n) * sizeof(char*)));
    TableMemory memory{n, 0};
    void* block = BuildKeySet(itemTable, n, keys,
                              KeySetMemory{&memory, TableMemory::KeepKey, TableMemory::TableBlock});
    if (block == nullptr) {
        ReleaseKeys(keys, static_cast<int16_t>(n));
        HeapRelease(keys);
        if (memory.handle != 0)
            FreeBlock(memory.handle);
        return 0;
    }
    HeapRelease(keys);
    char** stored = static_cast<char**>(block);
    if (UnlockBlock(memory.handle) != 0) {
        ReleaseKeys(stored, static_cast<int16_t>(n));
        FreeBlock(memory.handle);
        return 0;
    }
    return memory.handle;
}

void ReleaseKeyTable(BlockHandle keyTableHandle, int16_t count) {
    if (keyTableHandle == 0)
        return;
    BlockLock lock(keyTableHandle);
    if (lock)
        ReleaseKeys(lock.As<char*>(), count);
    lock.Forget();
    FreeBlock(keyTableHandle);
}
