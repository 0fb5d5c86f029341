// The exported functions that build, match and release lists.
//
// Every export writes KestrelStatusFailed first and overwrites it as it proceeds,
// and unlocks exactly what it locked before it returns, on every path.
#include <cstdio>
#include <cstring>

#include "compat.h"
#include "engine.h"
#include "errors.h"
#include "heap.h"
#include "kestrel.h"
#include "keys.h"
#include "matchlist.h"
#include "nametext.h"
#include "quietpipe.h"

namespace {

// Drops the copies of the previous match's candidates.
void ClearResults(MatchState& state) {
    for (char*& slot : state.results) {
        if (slot == nullptr)
            break;
        HeapRelease(slot);
        slot = nullptr;
    }
    state.resultCount = 0;
    state.certainty = 0;
}

// The trace line of a match that needs no confirmation.  Only a trace: a
// failed write is dropped, leaves the stream's error state as the host had
// it, and a pipe nobody reads does not end the host.
void WritePerfectMatchLine() {
    const QuietPipe quiet;
    const bool hadError = std::ferror(stdout) != 0;
    std::fputs(PerfectMatchLine, stdout);
    if (!hadError && std::ferror(stdout) != 0)
        std::clearerr(stdout);
}

// Matches the query against the locked list and keeps copies of the
// candidates in its results, until the next match or DESTROYMATCH.
void MatchRecorded(MatchList& list, const char* query) {
    MatchState& state = list.state;
    ClearResults(state);
    auto* scratch =
        static_cast<ScoreEntry*>(HeapNew(static_cast<size_t>(list.itemCount) * sizeof(ScoreEntry)));
    const EngineKeys keys = KeysOfTable(list.keyTable, list.itemCount);
    MatchOutcome outcome;
    MatchQuery(keys, state.maxChoices, query, scratch, outcome);
    HeapRelease(scratch);
    state.certainty = outcome.certainty;
    for (int slot = 0; slot < outcome.count; ++slot) {
        const char* item = list.itemTable[outcome.position[slot]];
        state.results[slot] = HeapCopy(item, std::strlen(item));
    }
    state.resultCount = outcome.count;
    if (outcome.kind != MatchKind::Ranked)
        WritePerfectMatchLine();
}

// The caller's status set to failure, and whether its handle names a list.
bool StartListCall(const uint16_t* handle, int16_t* status) {
    if (status == nullptr)
        return false;
    *status = KestrelStatusFailed;
    return handle != nullptr && IsListHandle(*handle);
}

// What the calls on an existing list begin with: the status set to failure,
// the caller's handle checked, the list and its item table locked.  Each
// lock is let go when this goes, unless the call unlocked it or released
// its block first.
struct ListCall {
    ListCall(const uint16_t* handle, int16_t* status)
        : listLock(StartListCall(handle, status) ? *handle : 0), list(listLock.As<MatchList>()),
          itemLock(list != nullptr ? list->itemTableHandle : 0) {
        if (itemLock)
            list->itemTable = itemLock.As<char*>();
    }

    // False when the call cannot go on: no status, no list, or a lock refused.
    explicit operator bool() const { return list != nullptr && itemLock; }

    BlockLock listLock;
    MatchList* list;
    BlockLock itemLock;
};

// INITITEM's item added to the locked list, which it is `creating` or
// which takes items still; a list it was creating is released if the item
// cannot be added.
int32_t AddItem(uint16_t* handle, BlockLock& listLock, MatchList& list, const char* item,
                bool creating, int16_t& status) {
    BlockLock itemLock(list.itemTableHandle);
    if (!itemLock) {
        if (creating)
            DiscardList(handle, listLock, &list);
        return 0;
    }
    list.itemTable = itemLock.As<char*>();

    PString text = MakePString(item);
    TrimLeadingSpaces(text);
    TrimTrailingSpaces(text);
    if (text.Length() > 0) {
        if (list.itemCount >= KestrelMaxItems) {
            status = KestrelStatusTooManyItems;
            return 0;
        }
        list.itemTable[list.itemCount] = HeapCopy(text.Chars(), static_cast<size_t>(text.Length()));
        ++list.itemCount;
        list.state.count = list.itemCount;
    }

    const bool itemsStillLocked = itemLock.Unlock();
    const bool listStillLocked = listLock.Unlock();
    if (itemsStillLocked || listStillLocked)
        return 0;
    status = KestrelStatusOk;
    return 1;
}

} // namespace

extern "C" KESTREL_API int32_t INITITEM(uint16_t* handle, int16_t maxChoices, const char* item,
                                        int16_t* status) {
    if (status == nullptr)
        return 0;
    *status = KestrelStatusFailed;
    if (handle == nullptr)
        return 0;
    if (*handle == 0) {
        NewList created(handle, maxChoices);
        if (created.list == nullptr)
            return 0;
        created.list->state.acceptsItems = 1;
        RegisterList(*handle);
        return AddItem(handle, created.listLock, *created.list, item, true, *status);
    }

    *status = KestrelStatusListClosed;
    if (!IsListHandle(*handle))
        return 0;
    BlockLock listLock(*handle);
    auto* list = listLock.As<MatchList>();
    if (list == nullptr || list->state.acceptsItems == 0)
        return 0;
    *status = KestrelStatusFailed;
    return AddItem(handle, listLock, *list, item, false, *status);
}

extern "C" KESTREL_API int32_t PERFORMMATCH(uint16_t* handle, const char* query, int16_t* certainty,
                                            int16_t* resultCount, const char** results,
                                            int16_t* status) {
    ListCall call(handle, status);
    if (!call)
        return 0;
    MatchList* list = call.list;

    if (list->state.acceptsItems == 1) {
        list->keyTableHandle = BuildKeyTable(list->itemCount, list->itemTable);
        if (list->keyTableHandle == 0)
            return 0;
        list->state.acceptsItems = 0;
    }
    BlockLock keyLock(list->keyTableHandle);
    if (!keyLock)
        return 0;
    list->keyTable = keyLock.As<char*>();

    *status = KestrelStatusEmptyQuery;
    if (!HasQueryText(query))
        return 0;
    *status = KestrelStatusOk;

    MatchRecorded(*list, query);

    if (certainty != nullptr)
        *certainty = list->state.certainty;
    if (resultCount != nullptr)
        *resultCount = list->state.resultCount;
    if (results != nullptr) {
        for (int slot = 0; slot < list->state.resultCount; ++slot)
            results[slot] = list->state.results[slot];
    }

    const bool itemsStillLocked = call.itemLock.Unlock();
    const bool keysStillLocked = keyLock.Unlock();
    const bool listStillLocked = call.listLock.Unlock();
    if (itemsStillLocked || keysStillLocked || listStillLocked)
        return 0;
    return 1;
}

extern "C" KESTREL_API int32_t DESTROYMATCH(uint16_t* handle, int16_t* status) {
    ListCall call(handle, status);
    if (!call)
        return 0;
    MatchList* list = call.list;
    // An Open list has no KeyTable yet; it is released all the same.
    BlockLock keyLock(list->keyTableHandle);
    if (list->keyTableHandle != 0 && !keyLock)
        return 0;
    list->keyTable = keyLock.As<char*>();

    for (int i = 0; i < list->state.count; ++i) {
        HeapRelease(list->itemTable[i]);
        if (list->keyTable != nullptr)
            HeapRelease(list->keyTable[i]);
    }
    for (char*& result : list->state.results) {
        HeapRelease(result);
        result = nullptr;
    }
    // Nothing is left to release twice, should a block refuse to be freed.
    list->itemCount = 0;
    list->state.count = 0;
    list->state.resultCount = 0;

    call.itemLock.Forget();
    keyLock.Forget();
    bool freed = FreeBlock(list->itemTableHandle) == 0;
    if (list->keyTableHandle != 0)
        freed = FreeBlock(list->keyTableHandle) == 0 && freed;
    UnregisterList(*handle);
    call.listLock.Forget();
    freed = FreeBlock(*handle) == 0 && freed;
    if (!freed)
        return 0;
    *handle = 0;
    *status = KestrelStatusOk;
    return 1;
}

extern "C" KESTREL_API int16_t WEP(int16_t /*exitType*/) {
    return 1;
}

extern "C" KESTREL_API int32_t KestrelVersion(void) {
    return KESTREL_VERSION_NUMBER;
}
