// Match keys, built once per list, and the registry of live list handles.
#include <cstring>

#include "heap.h"
#include "matchlist.h"
#include "nametext.h"

namespace {

// One bit per 16-bit handle.
uint64_t liveLists[65536 / 64];

void ReleaseKeys(char** keys, int16_t count) {
    for (int i = 0; i < count; ++i)
        HeapRelease(keys[i]);
}

} // namespace

HGLOBAL BuildKeyTable(int16_t count, char** itemTable) {
    size_t bytes = static_cast<size_t>(static_cast<uint16_t>(count)) * sizeof(char*);
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (handle == 0)
        return 0;
    BlockLock lock(handle);
    if (!lock) {
        GlobalFree(handle);
        return 0;
    }
    char** keys = lock.As<char*>();
    for (int i = 0; i < count; ++i) {
        PString key = MakePString(itemTable[i]);
        NormalizeName(key);
        keys[i] =
            key.Length() == 0 ? nullptr : HeapCopy(key.Chars(), static_cast<size_t>(key.Length()));
    }
    if (lock.Unlock()) {
        ReleaseKeys(keys, count);
        GlobalFree(handle);
        return 0;
    }
    return handle;
}

void ReleaseKeyTable(HGLOBAL keyTableHandle, int16_t count) {
    if (keyTableHandle == 0)
        return;
    BlockLock lock(keyTableHandle);
    if (lock)
        ReleaseKeys(lock.As<char*>(), count);
    lock.Forget();
    GlobalFree(keyTableHandle);
}

void RegisterList(HGLOBAL handle) {
    liveLists[handle / 64] |= uint64_t{1} << (handle % 64);
}

void UnregisterList(HGLOBAL handle) {
    liveLists[handle / 64] &= ~(uint64_t{1} << (handle % 64));
}

bool IsListHandle(HGLOBAL handle) {
    return handle != 0 && (liveLists[handle / 64] >> (handle % 64) & 1) != 0;
}
