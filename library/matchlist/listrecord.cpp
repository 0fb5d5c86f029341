// A list record's life: its creation, the registry of live list handles,
// and the release of a list that could not be made whole.  INITITEM and
// INITLOAD create a list the same way, and give up on one the same way.
#include <atomic>
#include <cstring>

#include "heap.h"
#include "kestrel.h"
#include "matchlist.h"

namespace {

// One bit per 16-bit handle; lists of different threads share the words.
std::atomic<uint64_t> liveLists[65536 / 64];

// The record's block, its handle written into the caller's variable.
BlockHandle AllocRecord(uint16_t* handle) {
    *handle = AllocBlock(sizeof(MatchList));
    return *handle;
}

} // namespace

void RegisterList(BlockHandle handle) {
    liveLists[handle / 64].fetch_or(uint64_t{1} << (handle % 64));
}

void UnregisterList(BlockHandle handle) {
    liveLists[handle / 64].fetch_and(~(uint64_t{1} << (handle % 64)));
}

bool IsListHandle(BlockHandle handle) {
    return handle != 0 && (liveLists[handle / 64].load() >> (handle % 64) & 1) != 0;
}

NewList::NewList(uint16_t* handle, int16_t maxChoices)
    : listLock(AllocRecord(handle)), list(listLock.As<MatchList>()) {
    if (list == nullptr) {
        if (*handle != 0)
            DiscardList(handle, listLock, nullptr);
        return;
    }
    std::memset(list, 0, sizeof *list);
    list->state.maxChoices = maxChoices;
    list->itemTableHandle = AllocBlock(KestrelMaxItems * sizeof(char*));
    if (list->itemTableHandle == 0) {
        DiscardList(handle, listLock, list);
        list = nullptr;
    }
}

void DiscardList(uint16_t* handle, BlockLock& listLock, MatchList* list) {
    if (list != nullptr) {
        if (list->itemTableHandle != 0) {
            BlockLock itemLock(list->itemTableHandle);
            if (auto* items = itemLock.As<char*>())
                for (int i = 0; i < list->itemCount; ++i)
                    HeapRelease(items[i]);
            itemLock.Forget();
            FreeBlock(list->itemTableHandle);
        }
        ReleaseKeyTable(list->keyTableHandle, list->itemCount);
    }
    listLock.Forget();
    UnregisterList(*handle);
    FreeBlock(*handle);
    *handle = 0;
}
