// The list API: lists in ordinary memory, named by pointers, matched by the
// same engine as the handle exports.
//
// Every allocation goes through the heap's Try forms: running out of memory
// is answered as KestrelStatusFailed and leaves the list as it was.  A
// sealed list is only read, so any number of threads may match it at once;
// each match has scratch memory of its own.  An open list is sealed by the
// first match that needs it sealed; matches that come meanwhile wait for
// that one sealing instead of making keys of their own.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "engine.h"
#include "explain.h"
#include "heap.h"
#include "kestrel.h"
#include "keys.h"
#include "listfile.h"
#include "nametext.h"
#include "savedlist_internal.h"
#include "workers.h"

struct KestrelList {
    int16_t maxChoices;
    int32_t maxItems;         // the most names it takes
    int32_t threads;          // a match's threads, 1 for the caller's alone
    std::atomic<bool> sealed; // set once the keys below are complete
    std::mutex sealing;       // held while the keys are made
    int32_t count;
    int32_t capacity; // item pointers `items` has room for
    char** items;     // the stored names, each a copy of the list's own
    char* keyTexts;   // the match keys, one after another
    // Once sealed, a key set per part of PartKeys names (one for a list of
    // up to KestrelMaxItems): its table block, key pointers then the
    // derived key data, and the keys as the engine reads them.
    int32_t partCount;
    char** partTables;  // the key pointer blocks to release
    int32_t tableCount; // how many
    EngineKeys* parts;
    char* onlyTable; // where a list of one part keeps them
    EngineKeys onlyPart;
    WorkerPool* pool; // a large list's threads, when its options ask for them
    // An opened list's file: its names, keys and key data are read where
    // they are mapped; items and its one part's key table are tables of
    // pointers into it.
    MappedFile mapped;
};

namespace {

constexpr int32_t FirstCapacity = 64;

// Stores a trimmed, non-blank name at the end of the list.
int16_t Append(KestrelList& list, const PString& name) {
    if (list.count >= list.maxItems)
        return KestrelStatusTooManyItems;
    if (list.count == list.capacity) {
        const int32_t grown = list.capacity == 0
                                  ? FirstCapacity
                                  : (list.capacity > INT32_MAX / 2 ? INT32_MAX : 2 * list.capacity);
        const int32_t capacity = grown < list.maxItems ? grown : list.maxItems;
        if (static_cast<size_t>(capacity) > SIZE_MAX / sizeof(char*))
            return KestrelStatusFailed;
        auto* items =
            static_cast<char**>(HeapTryNew(static_cast<size_t>(capacity) * sizeof(char*)));
        if (items == nullptr)
            return KestrelStatusFailed;
        if (list.count > 0)
            std::memcpy(items, list.items, static_cast<size_t>(list.count) * sizeof(char*));
        HeapRelease(list.items);
        list.items = items;
        list.capacity = capacity;
    }
    char* copy = HeapTryCopy(name.Chars(), static_cast<size_t>(name.Length()));
    if (copy == nullptr)
        return KestrelStatusFailed;
    list.items[list.count++] = copy;
    return KestrelStatusOk;
}

void Release(KestrelList* list) {
    for (int32_t i = 0; list->mapped.bytes == nullptr && i < list->count; ++i)
        HeapRelease(list->items[i]);
    UnmapFile(list->mapped);
    HeapRelease(list->items);
    HeapRelease(list->keyTexts);
    for (int32_t p = 0; p < list->tableCount; ++p)
        HeapRelease(list->partTables[p]);
    if (list->partTables != &list->onlyTable)
        HeapRelease(list->partTables);
    if (list->parts != &list->onlyPart)
        HeapRelease(list->parts);
    FreeWorkerPool(list->pool);
    list->~KestrelList();
    HeapRelease(list);
}

// Fills a result from an outcome; the entries after its count are cleared.
void Fill(const KestrelList& list, const MatchOutcome& outcome, KestrelResult& result) {
    std::memset(&result, 0, sizeof result);
    result.certainty = outcome.certainty;
    result.count = outcome.count;
    for (int k = 0; k < outcome.count; ++k) {
        result.position[k] = outcome.position[k];
        result.text[k] = list.items[outcome.position[k]];
    }
}

// A list of more than one part is matched by the engine's large form.
bool IsLarge(const KestrelList& list) {
    return list.count > PartKeys;
}

ListKeys KeysOf(const KestrelList& list) {
    return ListKeys{list.count, list.partCount, list.parts};
}

const char* KeyAt(const KestrelList& list, int32_t position) {
    return list.parts[position / PartKeys].keys[position % PartKeys];
}

// The key set of a sealed list: its keys one after another in one block
// of text, and its table in another.
struct SealMemory {
    char* next; // where the next key's text goes
    static char* KeepKey(void* context, const char* key, size_t length) {
        auto* memory = static_cast<SealMemory*>(context);
        char* kept = memory->next;
        std::memcpy(kept, key, length);
        kept[length] = '\0';
        memory->next += length + 1;
        return kept;
    }
    static void* TableBlock(void*, size_t bytes) { return HeapTryNew(bytes); }
};

// Makes the scratch memory of one match (a score table) or of a batch
// (MatchQueriesScratchBytes), then seals the list if it is still open, in
// that order, so that running out of memory leaves an open list open.  A
// list without names has nothing to match.
int16_t PrepareMatch(KestrelList* list, ScoreEntry*& scratch, bool batch = false) {
    scratch = nullptr;
    if (list == nullptr || list->count == 0)
        return KestrelStatusFailed;
    const size_t bytes = list->count > PartKeys
                             ? (batch ? LargeMatchQueriesScratchBytes(list->count)
                                      : LargeMatchScratchBytes(list->count))
                             : (batch ? MatchQueriesScratchBytes(list->count)
                                      : static_cast<size_t>(list->count) * sizeof(ScoreEntry));
    scratch = static_cast<ScoreEntry*>(HeapTryNew(bytes));
    if (scratch == nullptr)
        return KestrelStatusFailed;
    const int16_t status = KestrelListSeal(list);
    if (status != KestrelStatusOk) {
        HeapRelease(scratch);
        scratch = nullptr;
    }
    return status;
}

} // namespace

namespace {

// What a list is made with: the options of KestrelListCreate, or those a
// list made without them has.
struct ListMaking {
    int16_t maxChoices;
    int32_t maxItems;
    int32_t threads;
};

// The size of the options' first release: a smaller one lacks its fields.
constexpr uint32_t FirstOptionsSize = 16;
static_assert(sizeof(KestrelListOptions) == FirstOptionsSize);

#if SIZE_MAX <= UINT32_MAX
constexpr int32_t MostItems = KestrelMaxItems32; // the address space's
#else
constexpr int32_t MostItems = INT32_MAX;
#endif

// Reads options of this or a later release; false for options out of range.
bool ReadOptions(const KestrelListOptions* options, ListMaking& making) {
    if (options == nullptr || options->size < FirstOptionsSize)
        return false;
    if (options->maxItems < 0 || options->maxItems > MostItems || options->threads < 0 ||
        options->threads > KestrelMaxThreads)
        return false;
    making.maxChoices = options->maxChoices;
    making.maxItems = options->maxItems == 0 ? KestrelMaxItems : options->maxItems;
    making.threads = options->threads == 0 ? 1 : options->threads;
    return true;
}

int16_t Create(const ListMaking& making, KestrelList** list) {
    void* memory = HeapTryNewZeroed(sizeof(KestrelList));
    if (memory == nullptr) {
        *list = nullptr;
        return KestrelStatusFailed;
    }
    *list = new (memory) KestrelList{};
    (*list)->maxChoices = making.maxChoices;
    (*list)->maxItems = making.maxItems;
    (*list)->threads = making.threads;
    return KestrelStatusOk;
}

int16_t Load(const char* fileName, const ListMaking& making, KestrelList** list) {
    *list = nullptr;
    if (fileName == nullptr)
        return KestrelStatusFailed;
    KestrelList* made = nullptr;
    int16_t status = Create(making, &made);
    if (status != KestrelStatusOk)
        return status;
    ListFileReader file(fileName, FileNameCoding::Utf8);
    PString name;
    while (status == KestrelStatusOk && file.NextName(name))
        status = Append(*made, name);
    if (status == KestrelStatusOk && file.Error() != 0)
        status = KestrelStatusReadError;
    if (status == KestrelStatusOk && made->count == 0)
        status = KestrelStatusNoData;
    if (status == KestrelStatusOk)
        status = KestrelListSeal(made);
    if (status != KestrelStatusOk) {
        Release(made);
        return status;
    }
    *list = made;
    return KestrelStatusOk;
}

} // namespace

extern "C" KESTREL_API int16_t KestrelListNew(int16_t maxChoices, KestrelList** list) {
    if (list == nullptr)
        return KestrelStatusFailed;
    return Create(ListMaking{maxChoices, KestrelMaxItems, 1}, list);
}

extern "C" KESTREL_API int16_t KestrelListCreate(const KestrelListOptions* options,
                                                 KestrelList** list) {
    if (list == nullptr)
        return KestrelStatusFailed;
    ListMaking making{};
    if (!ReadOptions(options, making)) {
        *list = nullptr;
        return KestrelStatusFailed;
    }
    return Create(making, list);
}

extern "C" KESTREL_API int16_t KestrelListAdd(KestrelList* list, const char* name) {
    if (list == nullptr || name == nullptr)
        return KestrelStatusFailed;
    if (list->sealed.load(std::memory_order_acquire))
        return KestrelStatusListClosed;
    PString text = MakePString(name);
    TrimLeadingSpaces(text);
    TrimTrailingSpaces(text);
    if (text.Length() == 0)
        return KestrelStatusOk;
    return Append(*list, text);
}

extern "C" KESTREL_API int16_t KestrelListLoad(const char* fileName, int16_t maxChoices,
                                               KestrelList** list) {
    if (list == nullptr)
        return KestrelStatusFailed;
    return Load(fileName, ListMaking{maxChoices, KestrelMaxItems, 1}, list);
}

extern "C" KESTREL_API int16_t KestrelListLoadWith(const char* fileName,
                                                   const KestrelListOptions* options,
                                                   KestrelList** list) {
    if (list == nullptr)
        return KestrelStatusFailed;
    *list = nullptr;
    ListMaking making{};
    if (!ReadOptions(options, making))
        return KestrelStatusFailed;
    return Load(fileName, making, list);
}

extern "C" KESTREL_API int16_t KestrelListSave(KestrelList* list, const char* path) {
    if (list == nullptr || path == nullptr || list->count == 0)
        return KestrelStatusFailed;
    if (const int16_t status = KestrelListSeal(list); status != KestrelStatusOk)
        return status;
    return SaveListFile(path,
                        SavedListParts{list->count, list->maxChoices, list->maxItems, list->threads,
                                       list->items, PartKeys, list->partCount, list->parts});
}

extern "C" KESTREL_API int16_t KestrelListOpen(const char* path, const KestrelListOptions* options,
                                               KestrelList** list) {
    if (list == nullptr)
        return KestrelStatusFailed;
    *list = nullptr;
    // Of the options only maxChoices and threads apply; without options the
    // list answers the saved maxChoices on the caller's thread alone.
    if (path == nullptr ||
        (options != nullptr && (options->size < FirstOptionsSize || options->maxChoices < 0 ||
                                options->maxChoices > KestrelMaxResults || options->threads < 0 ||
                                options->threads > KestrelMaxThreads)))
        return KestrelStatusFailed;
    OpenedListFile opened;
    // A 32-bit build numbers no more names than its address space holds.
    int16_t status = OpenListFile(path, KestrelMaxItems, MostItems, opened);
    if (status != KestrelStatusOk)
        return status;
    const ListFileHeader& saved = opened.header;
    const bool ownChoices = options != nullptr;
    const bool ownThreads = options != nullptr && options->threads != 0;
    KestrelList* made = nullptr;
    status = Create(ListMaking{ownChoices ? options->maxChoices : saved.maxChoices, saved.maxItems,
                               ownThreads ? options->threads : 1},
                    &made);
    if (status != KestrelStatusOk) {
        CloseListFile(opened, false);
        return status;
    }
    made->count = made->capacity = saved.count;
    made->items = opened.items;
    // The key pointers of every part are one table of the file's.
    made->partCount = static_cast<int32_t>(saved.partCount);
    made->onlyTable = reinterpret_cast<char*>(opened.keys);
    made->partTables = &made->onlyTable;
    made->tableCount = 1;
    made->parts = opened.parts;
    if (saved.count > PartKeys && made->threads > 1)
        made->pool = NewWorkerPool(made->threads - 1); // none without memory: the caller's alone
    made->mapped = opened.file;
    made->sealed.store(true, std::memory_order_release);
    *list = made;
    return KestrelStatusOk;
}

namespace {

// Builds the keys of an open list, part by part, and marks it sealed; the
// caller holds the list's sealing lock.  Running out of memory leaves it
// open and unchanged.
int16_t SealLocked(KestrelList& list) {
    if (list.sealed.load(std::memory_order_relaxed))
        return KestrelStatusOk;
    const int32_t count = list.count;
    if (count == 0) {
        list.sealed.store(true, std::memory_order_release);
        return KestrelStatusOk;
    }
    const int32_t partCount = (count - 1) / PartKeys + 1;
    auto* texts = static_cast<char*>(HeapTryNew(KeyTextBytes(list.items, count)));
    auto* keys = static_cast<char**>(HeapTryNew(static_cast<size_t>(count) * sizeof(char*)));
    const bool one = partCount == 1;
    list.onlyTable = nullptr;
    auto* tables =
        one ? &list.onlyTable
            : static_cast<char**>(HeapTryNewZeroed(static_cast<size_t>(partCount) * sizeof(char*)));
    auto* parts = one ? &list.onlyPart
                      : static_cast<EngineKeys*>(
                            HeapTryNew(static_cast<size_t>(partCount) * sizeof(EngineKeys)));
    bool built = texts != nullptr && keys != nullptr && tables != nullptr && parts != nullptr;
    SealMemory memory{texts};
    for (int32_t p = 0; built && p < partCount; ++p) {
        const int32_t first = p * PartKeys;
        const int32_t size = count - first < PartKeys ? count - first : PartKeys;
        void* block =
            BuildKeySet(list.items + first, size, keys + first,
                        KeySetMemory{&memory, SealMemory::KeepKey, SealMemory::TableBlock});
        tables[p] = static_cast<char*>(block);
        built = block != nullptr;
        if (built)
            parts[p] = KeysOfTable(reinterpret_cast<char**>(block), size);
    }
    HeapRelease(keys);
    WorkerPool* pool = nullptr;
    if (built && count > PartKeys && list.threads > 1)
        pool = NewWorkerPool(list.threads - 1); // none without memory for it: the caller's alone
    if (!built) {
        for (int32_t p = 0; tables != nullptr && p < partCount; ++p)
            HeapRelease(tables[p]);
        if (!one) {
            HeapRelease(tables);
            HeapRelease(parts);
        }
        HeapRelease(texts);
        return KestrelStatusFailed;
    }
    list.keyTexts = texts;
    list.partCount = partCount;
    list.partTables = tables;
    list.tableCount = partCount;
    list.parts = parts;
    list.pool = pool;
    list.sealed.store(true, std::memory_order_release);
    return KestrelStatusOk;
}

} // namespace

extern "C" KESTREL_API int16_t KestrelListSeal(KestrelList* list) {
    if (list == nullptr)
        return KestrelStatusFailed;
    // Sealed lists are the common case of every match: no lock for them.
    if (list->sealed.load(std::memory_order_acquire))
        return KestrelStatusOk;
    try {
        const std::lock_guard<std::mutex> hold(list->sealing);
        return SealLocked(*list);
    } catch (...) {
        return KestrelStatusFailed; // the lock could not be taken
    }
}

extern "C" KESTREL_API int16_t KestrelMatch(KestrelList* list, const char* query,
                                            KestrelResult* result) {
    if (result == nullptr)
        return KestrelStatusFailed;
    ScoreEntry* scratch = nullptr;
    if (const int16_t status = PrepareMatch(list, scratch); status != KestrelStatusOk)
        return status;
    if (!HasQueryText(query)) {
        HeapRelease(scratch);
        return KestrelStatusEmptyQuery;
    }
    MatchOutcome outcome;
    if (IsLarge(*list))
        MatchLargeQuery(KeysOf(*list), list->maxChoices, query, scratch, list->pool, outcome);
    else
        MatchQuery(list->parts[0], list->maxChoices, query, scratch, outcome);
    HeapRelease(scratch);
    Fill(*list, outcome, *result);
    return KestrelStatusOk;
}

extern "C" KESTREL_API int16_t KestrelMatchMany(KestrelList* list, const char* const* queries,
                                                int32_t count, KestrelResult* results,
                                                int16_t* statuses) {
    if (count < 0 ||
        (count > 0 && (queries == nullptr || results == nullptr || statuses == nullptr)))
        return KestrelStatusFailed;
    ScoreEntry* scratch = nullptr;
    if (const int16_t status = PrepareMatch(list, scratch, true); status != KestrelStatusOk)
        return status;
    const ListKeys keys = KeysOf(*list);
    // The queries with text go to the engine a tile at a time.
    const char* tile[MatchTile];
    int32_t at[MatchTile];
    MatchOutcome outcomes[MatchTile];
    int filled = 0;
    auto flush = [&] {
        if (IsLarge(*list))
            MatchLargeQueries(keys, list->maxChoices, tile, filled, scratch, outcomes);
        else
            MatchQueries(keys.parts[0], list->maxChoices, tile, filled, scratch, outcomes);
        for (int t = 0; t < filled; ++t) {
            Fill(*list, outcomes[t], results[at[t]]);
            statuses[at[t]] = KestrelStatusOk;
        }
        filled = 0;
    };
    for (int32_t k = 0; k < count; ++k) {
        if (!HasQueryText(queries[k])) {
            std::memset(&results[k], 0, sizeof results[k]);
            statuses[k] = KestrelStatusEmptyQuery;
            continue;
        }
        tile[filled] = queries[k];
        at[filled++] = k;
        if (filled == MatchTile)
            flush();
    }
    if (filled > 0)
        flush();
    HeapRelease(scratch);
    return KestrelStatusOk;
}

extern "C" KESTREL_API int32_t KestrelListCount(const KestrelList* list) {
    return list == nullptr ? 0 : list->count;
}

extern "C" KESTREL_API const char* KestrelListItem(const KestrelList* list, int32_t position) {
    if (list == nullptr || position < 0 || position >= list->count)
        return nullptr;
    return list->items[position];
}

extern "C" KESTREL_API void KestrelListFree(KestrelList* list) {
    if (list != nullptr)
        Release(list);
}

extern "C" KESTREL_API const char* KestrelStatusText(int16_t status) {
    switch (status) {
    case KestrelStatusOk:
        return "The call succeeded.";
    case KestrelStatusFailed:
        return "The call failed: no list, a list without names, a null argument, or out of "
               "memory.";
    case KestrelStatusReadError:
        return "The list file could not be opened or read.";
    case KestrelStatusNoData:
        return "The list file holds no names.";
    case KestrelStatusListClosed:
        return "The list takes no more names.";
    case KestrelStatusTooManyItems:
        return "The list already holds 16000 names, or as many as its options allow.";
    case KestrelStatusEmptyQuery:
        return "The query is empty or holds only spaces.";
    case KestrelStatusBadListFile:
        return "The file is no saved list, or it is truncated or damaged.";
    case KestrelStatusFileVersion:
        return "The saved list was written in a format or a byte order this library does not "
               "read.";
    case KestrelStatusWriteError:
        return "The list file could not be written.";
    case KestrelStatusFileInUse:
        return "The list file is in use by another process and cannot be replaced.";
    default:
        return "Unknown status code.";
    }
}

// An explanation runs a match of its own, with room for the whole table
// twice (explain.h); it leaves the matching calls' paths as they are.
extern "C" KESTREL_API int16_t KestrelExplain(KestrelList* list, const char* query,
                                              int32_t position, KestrelExplanation* explanation) {
    if (explanation == nullptr || list == nullptr || list->count == 0)
        return KestrelStatusFailed;
    const bool large = IsLarge(*list);
    auto* scratch = static_cast<ScoreEntry*>(
        HeapTryNew(large ? ExplainLargeScratchBytes(list->count)
                         : ExplainScratchEntries(list->count) * sizeof(ScoreEntry)));
    if (scratch == nullptr)
        return KestrelStatusFailed;
    int16_t status = KestrelListSeal(list);
    if (status == KestrelStatusOk && (position < 0 || position >= list->count))
        status = KestrelStatusFailed;
    if (status == KestrelStatusOk && !HasQueryText(query))
        status = KestrelStatusEmptyQuery;
    if (status == KestrelStatusOk && large)
        ExplainLargeEntry(KeysOf(*list), list->maxChoices, query, position, scratch, list->pool,
                          *explanation);
    else if (status == KestrelStatusOk)
        ExplainEntry(list->parts[0], list->maxChoices, query, position, scratch, *explanation);
    HeapRelease(scratch);
    return status;
}

extern "C" KESTREL_API int32_t KestrelExplainText(const KestrelList* list,
                                                  const KestrelExplanation* explanation,
                                                  char* buffer, int32_t size) {
    if (list == nullptr || explanation == nullptr || size < 0 || (buffer == nullptr && size > 0) ||
        !list->sealed.load(std::memory_order_acquire) || explanation->position < 0 ||
        explanation->position >= list->count)
        return -1;
    const int32_t position = explanation->position;
    const ExplainedEntry entry{list->items[position], KeyAt(*list, position), list->count,
                               list->maxChoices};
    return WriteExplanationText(entry, *explanation, buffer, size);
}
