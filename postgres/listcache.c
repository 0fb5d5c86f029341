/*
 * listcache.c - the match lists a backend has built (listcache.h).
 *
 * A statement reads a list's definition row once: the lists record the
 * snapshot under which their row was last read, and a call of the same
 * statement and role under the same snapshot uses the list without reading
 * the row again.  Two snapshots with
 * the same bounds, the same count of completed transactions, and taken in
 * the same (sub)transaction at the same command see the same rows.  A
 * parallel worker's snapshot carries no count, but it keeps one snapshot for
 * its whole life.
 */
#include "postgres.h"

#include "access/genam.h"
#include "access/htup_details.h"
#include "access/parallel.h"
#include "access/table.h"
#include "access/xact.h"
#include "catalog/namespace.h"
#include "catalog/pg_collation.h"
#include "catalog/pg_type.h"
#include "listcache.h"
#include "listsource.h"
#include "miscadmin.h"
#include "storage/proc.h"
#include "utils/acl.h"
#include "utils/array.h"
#include "utils/builtins.h"
#include "utils/fmgroids.h"
#include "utils/lsyscache.h"
#include "utils/memutils.h"
#include "utils/rel.h"
#include "utils/snapmgr.h"

/* Columns of kestrel.lists; the table of the 1.2.0 script ends at ids. */
#define LISTS_COLUMNS 7
#define LISTS_COLUMNS_1_2 6
#define LISTS_NAME 1
#define LISTS_MAX_CHOICES 3
#define LISTS_VERSION 4
#define LISTS_NAMES 5
#define LISTS_IDS 6

static MemoryContext cacheContext = NULL;
static MatchList* lists = NULL;

void LibraryFailed(int16 status, const char* listName) {
    if (status == KestrelStatusTooManyItems)
        ereport(ERROR, (errcode(ERRCODE_PROGRAM_LIMIT_EXCEEDED),
                        errmsg("list \"%s\" holds more than %d names", listName, KestrelMaxItems)));
    /* Every other failure of a call made with valid arguments is memory. */
    ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory"),
                    errdetail("The match list \"%s\" could not be built or matched: %s", listName,
                              KestrelStatusText(status))));
}

Oid ListsRelation(void) {
    Oid schema = get_namespace_oid("kestrel", false);
    Oid relation = get_relname_relid("lists", schema);

    if (!OidIsValid(relation))
        ereport(ERROR,
                (errcode(ERRCODE_UNDEFINED_TABLE), errmsg("table kestrel.lists does not exist"),
                 errhint("The extension kestrel is damaged: create it again.")));
    return relation;
}

static void ReleaseLibraryList(void* arg) {
    MatchList* list = arg;

    KestrelListFree(list->list);
    list->list = NULL;
}

MatchList* BuildMatchList(const char* name, int32 maxChoices, int count, const Datum* names,
                          const bool* nulls, const int64* ids) {
    MemoryContext context =
        AllocSetContextCreate(CurrentMemoryContext, "kestrel match list", ALLOCSET_SMALL_SIZES);
    MatchList* list = MemoryContextAllocZero(context, sizeof(MatchList));
    MemoryContextCallback* release = MemoryContextAlloc(context, sizeof(MemoryContextCallback));
    int16 status;
    /* The library's range of choices; any value outside it means the same as its end. */
    int16 choices = (int16)Max(Min(maxChoices, KestrelMaxResults), 0);

    list->context = context;
    list->nameLength = (int)strlen(name);
    list->name = MemoryContextStrdup(context, name);
    release->func = ReleaseLibraryList;
    release->arg = list;
    MemoryContextRegisterResetCallback(context, release);

    status = KestrelListNew(choices, &list->list);
    if (status != KestrelStatusOk)
        LibraryFailed(status, name);
    list->ids = MemoryContextAlloc(context, sizeof(int64) * Max(Min(count, KestrelMaxItems), 1));
    for (int i = 0; i < count; ++i) {
        const text* t;
        char kept[LIST_NAME_BYTES + 1];
        int start, length;

        if ((i & 1023) == 0)
            CHECK_FOR_INTERRUPTS();
        if (nulls != NULL && nulls[i])
            continue;
        t = DatumGetTextPP(names[i]);
        length = KeptName(VARDATA_ANY(t), VARSIZE_ANY_EXHDR(t), &start);
        if (length == 0)
            continue;
        if (list->count == KestrelMaxItems)
            LibraryFailed(KestrelStatusTooManyItems, name);
        memcpy(kept, VARDATA_ANY(t) + start, length);
        kept[length] = '\0';
        status = KestrelListAdd(list->list, kept);
        if (status != KestrelStatusOk)
            LibraryFailed(status, name);
        list->ids[list->count++] = ids[i];
    }
    if (list->count == 0)
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                        errmsg("list \"%s\" holds no names", name)));
    CHECK_FOR_INTERRUPTS();
    status = KestrelListSeal(list->list);
    if (status != KestrelStatusOk)
        LibraryFailed(status, name);
    if (KestrelListCount(list->list) != list->count)
        elog(ERROR, "list \"%s\" holds %d names, not %d", name, (int)KestrelListCount(list->list),
             list->count);
    return list;
}

static MatchList** Find(const char* name, int length) {
    MatchList** at = &lists;

    while (*at != NULL && ((*at)->nameLength != length || memcmp((*at)->name, name, length) != 0))
        at = &(*at)->next;
    return at;
}

void ForgetList(const char* name) {
    MatchList** at = Find(name, (int)strlen(name));
    MatchList* gone = *at;

    if (gone != NULL) {
        *at = gone->next;
        MemoryContextDelete(gone->context);
    }
}

void KeepList(MatchList* list, int64 version) {
    MatchList** at;

    if (cacheContext == NULL)
        cacheContext =
            AllocSetContextCreate(TopMemoryContext, "kestrel match lists", ALLOCSET_SMALL_SIZES);
    list->relation = ListsRelation();
    list->version = version;
    list->seen.valid = false;
    MemoryContextSetParent(list->context, cacheContext);
    at = Find(list->name, list->nameLength);
    if (*at != NULL) {
        MatchList* old = *at;

        list->next = old->next;
        MemoryContextDelete(old->context);
    } else
        list->next = NULL;
    *at = list;
}

static void SnapshotSeen(Snapshot snapshot, SeenUnder* seen) {
    seen->valid = snapshot->snapshot_type == SNAPSHOT_MVCC &&
                  (snapshot->snapXactCompletionCount != 0 || IsParallelWorker());
    seen->user = GetUserId();
    seen->statement = GetCurrentStatementStartTimestamp();
    seen->transaction = MyProc->lxid;
    seen->subtransaction = GetCurrentSubTransactionId();
    seen->command = snapshot->curcid;
    seen->xmin = snapshot->xmin;
    seen->xmax = snapshot->xmax;
    seen->completions = snapshot->snapXactCompletionCount;
}

static bool SameSnapshot(const SeenUnder* a, const SeenUnder* b) {
    return a->valid && b->valid && a->user == b->user && a->statement == b->statement &&
           a->transaction == b->transaction && a->subtransaction == b->subtransaction &&
           a->command == b->command && a->xmin == b->xmin && a->xmax == b->xmax &&
           a->completions == b->completions;
}

MatchList* UseList(const text* nameText) {
    const char* nameBytes = VARDATA_ANY(nameText);
    int nameLength = VARSIZE_ANY_EXHDR(nameText);
    MatchList* cached = *Find(nameBytes, nameLength);
    Snapshot snapshot = ActiveSnapshotSet() ? GetActiveSnapshot() : GetTransactionSnapshot();
    SeenUnder seen;
    char* name;
    Oid relation;
    Relation rel;
    ScanKeyData key;
    SysScanDesc scan;
    HeapTuple tuple;
    bool isNull;
    int64 version;
    int32 maxChoices;
    ArrayType* names = NULL;
    ArrayType* ids = NULL;
    MatchList* built;

    SnapshotSeen(snapshot, &seen);
    if (cached != NULL && SameSnapshot(&cached->seen, &seen))
        return cached;

    /*
     * The lock, taken anew at each statement (it is released below), takes
     * in the catalog changes other sessions committed, so that the privilege
     * checked after it is the one in force: a REVOKE refuses the next
     * statement, as it does a table's, even where the snapshot is kept.
     */
    name = text_to_cstring(nameText);
    relation = ListsRelation();
    rel = table_open(relation, AccessShareLock);
    if (pg_class_aclcheck(relation, GetUserId(), ACL_SELECT) != ACLCHECK_OK)
        ereport(
            ERROR,
            (errcode(ERRCODE_INSUFFICIENT_PRIVILEGE),
             errmsg("permission denied for table kestrel.lists"),
             errhint("Matching against a list reads its names: grant SELECT on kestrel.lists.")));
    if (RelationGetDescr(rel)->natts != LISTS_COLUMNS &&
        RelationGetDescr(rel)->natts != LISTS_COLUMNS_1_2)
        elog(ERROR, "table kestrel.lists has %d columns, not %d", RelationGetDescr(rel)->natts,
             LISTS_COLUMNS);
    ScanKeyEntryInitialize(&key, 0, LISTS_NAME, BTEqualStrategyNumber, InvalidOid, C_COLLATION_OID,
                           F_TEXTEQ, PointerGetDatum(nameText));
    scan = systable_beginscan(rel, RelationGetPrimaryKeyIndex(rel), true, snapshot, 1, &key);
    tuple = systable_getnext(scan);
    if (!HeapTupleIsValid(tuple)) {
        systable_endscan(scan);
        table_close(rel, AccessShareLock);
        ForgetList(name);
        ereport(ERROR, (errcode(ERRCODE_UNDEFINED_OBJECT),
                        errmsg("match list \"%s\" does not exist", name),
                        errhint("Define it with kestrel.create_list.")));
    }
    version = DatumGetInt64(heap_getattr(tuple, LISTS_VERSION, RelationGetDescr(rel), &isNull));
    maxChoices =
        DatumGetInt32(heap_getattr(tuple, LISTS_MAX_CHOICES, RelationGetDescr(rel), &isNull));
    if (cached == NULL || cached->relation != relation || cached->version != version) {
        names = DatumGetArrayTypePCopy(
            heap_getattr(tuple, LISTS_NAMES, RelationGetDescr(rel), &isNull));
        ids =
            DatumGetArrayTypePCopy(heap_getattr(tuple, LISTS_IDS, RelationGetDescr(rel), &isNull));
    }
    systable_endscan(scan);
    table_close(rel, AccessShareLock);

    if (names != NULL) {
        Datum* nameValues;
        bool* nameNulls;
        Datum* idValues;
        bool* idNulls;
        int nameCount, idCount;
        int64* idNumbers;

        deconstruct_array(names, TEXTOID, -1, false, TYPALIGN_INT, &nameValues, &nameNulls,
                          &nameCount);
        deconstruct_array(ids, INT8OID, 8, FLOAT8PASSBYVAL, TYPALIGN_DOUBLE, &idValues, &idNulls,
                          &idCount);
        if (nameCount != idCount)
            ereport(ERROR, (errcode(ERRCODE_DATA_CORRUPTED),
                            errmsg("definition of match list \"%s\" holds %d names but %d ids",
                                   name, nameCount, idCount)));
        idNumbers = palloc(sizeof(int64) * Max(idCount, 1));
        for (int i = 0; i < idCount; ++i) {
            if (idNulls[i] && !nameNulls[i])
                ereport(ERROR, (errcode(ERRCODE_DATA_CORRUPTED),
                                errmsg("definition of match list \"%s\" holds a null id", name)));
            idNumbers[i] = idNulls[i] ? 0 : DatumGetInt64(idValues[i]);
        }
        built = BuildMatchList(name, maxChoices, nameCount, nameValues, nameNulls, idNumbers);
        KeepList(built, version);
        cached = built;
    }
    cached->seen = seen;
    return cached;
}
