// Match keys, built once per list with the facts every query needs of them,
// and the registry of live list handles.
#include <atomic>
#include <cstring>

#include "heap.h"
#include "keydata.h"
#include "matchlist.h"
#include "nametext.h"

namespace {

// One bit per 16-bit handle; lists of different threads share the words.
std::atomic<uint64_t> liveLists[65536 / 64];

void ReleaseKeys(char** keys, int16_t count) {
    for (int i = 0; i < count; ++i)
        HeapRelease(keys[i]);
}

} // namespace

BlockHandle BuildKeyTable(int16_t count, char** itemTable) {
    // The keys come first, in scratch memory: the block's size depends on
    // their lengths.
    const int n = static_cast<uint16_t>(count);
    auto* keys = static_cast<char**>(HeapNewZeroed(static_cast<size_t>(n) * sizeof(char*)));
    for (int i = 0; i < n; ++i) {
        PString key = MakePString(itemTable[i]);
        NormalizeName(key);
        keys[i] =
            key.Length() == 0 ? nullptr : HeapCopy(key.Chars(), static_cast<size_t>(key.Length()));
    }
    // No keys, no block: a table of no entries cannot be locked.
    BlockHandle handle = AllocBlock(n == 0 ? 0 : KeyTableBytes(keys, n));
    BlockLock lock(handle);
    if (handle == 0 || !lock) {
        ReleaseKeys(keys, static_cast<int16_t>(n));
        HeapRelease(keys);
        if (handle != 0)
            FreeBlock(handle);
        return 0;
    }
    FillKeyTable(lock.As<void>(), keys, n);
    HeapRelease(keys);
    char** stored = lock.As<char*>();
    if (lock.Unlock()) {
        ReleaseKeys(stored, static_cast<int16_t>(n));
        FreeBlock(handle);
        return 0;
    }
    return handle;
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

void RegisterList(BlockHandle handle) {
    liveLists[handle / 64].fetch_or(uint64_t{1} << (handle % 64));
}

void UnregisterList(BlockHandle handle) {
    liveLists[handle / 64].fetch_and(~(uint64_t{1} << (handle % 64)));
}

bool IsListHandle(BlockHandle handle) {
    return handle != 0 && (liveLists[handle / 64].load() >> (handle % 64) & 1) != 0;
}
