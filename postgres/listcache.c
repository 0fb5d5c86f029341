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
 *
 * A list of 1.3.0's table is taken from the server's file of its version
 * (listshare.h), or built from its rows (liststore.h); one of 1.2.0's
 * table, which this module serves until the update, from the arrays of its
 * row, in this backend alone.
 */
#include "postgres.h"

#include <sys/mman.h>

#include "access/genam.h"
#include "access/htup_details.h"
#include "access/parallel.h"
#include "access/table.h"
#include "access/xact.h"
#include "catalog/namespace.h"
#include "catalog/pg_collation.h"
#include "catalog/pg_type.h"
#include "listcache.h"
#include "listshare.h"
#include "listsource.h"
#include "liststore.h"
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

/* The key column of kestrel.lists; the others are found by name. */
#define LISTS_NAME 1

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
    if (list->idsMap != NULL)
        (void)munmap(list->idsMap, list->idsMapLength);
    list->idsMap = NULL;
}

MatchList* MatchListRecord(const char* name) {
    MemoryContext context =
        AllocSetContextCreate(CurrentMemoryContext, "kestrel match list", ALLOCSET_SMALL_SIZES);
    MatchList* list = MemoryContextAllocZero(context, sizeof(MatchList));
    MemoryContextCallback* release = MemoryContextAlloc(context, sizeof(MemoryContextCallback));

    list->context = context;
    list->nameLength = (int)strlen(name);
    list->name = MemoryContextStrdup(context, name);
    release->func = ReleaseLibraryList;
    release->arg = list;
    MemoryContextRegisterResetCallback(context, release);
    return list;
}

MatchList* NewMatchList(const char* name, int32 maxChoices, int32 maxItems) {
    MatchList* list = MatchListRecord(name);
    MemoryContext context = list->context;
    KestrelListOptions options;
    int16 status;

    list->maxItems = maxItems;

    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    /* The library's range of choices; any value outside it means the same as its end. */
    options.maxChoices = (int16)Max(Min(maxChoices, KestrelMaxResults), 0);
    options.maxItems = maxItems;
    options.threads = 0;
    status = maxItems == KestrelMaxItems ? KestrelListNew(options.maxChoices, &list->list)
                                         : KestrelListCreate(&options, &list->list);
    if (status != KestrelStatusOk)
        LibraryFailed(status, name);
    list->idsCapacity = 1024;
    list->ownIds = MemoryContextAlloc(context, sizeof(int64) * list->idsCapacity);
    list->ids = list->ownIds;
    return list;
}

void AddToMatchList(MatchList* list, const char* bytes, int length, int64 id) {
    char kept[LIST_NAME_BYTES + 1];
    int16 status;

    if ((list->count & 1023) == 0)
        CHECK_FOR_INTERRUPTS();
    if (list->count == list->maxItems)
        ereport(ERROR, (errcode(ERRCODE_PROGRAM_LIMIT_EXCEEDED),
                        errmsg("source of list \"%s\" returns more than %d names", list->name,
                               list->maxItems)));
    Assert(length > 0 && length <= LIST_NAME_BYTES);
    memcpy(kept, bytes, length);
    kept[length] = '\0';
    status = KestrelListAdd(list->list, kept);
    if (status != KestrelStatusOk)
        LibraryFailed(status, list->name);
    if (list->count == list->idsCapacity) {
        list->idsCapacity *= 2;
        list->ownIds = repalloc_huge(list->ownIds, sizeof(int64) * list->idsCapacity);
        list->ids = list->ownIds;
    }
    list->ownIds[list->count++] = id;
}

void SealMatchList(MatchList* list) {
    int16 status;

    if (list->count == 0)
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                        errmsg("list \"%s\" holds no names", list->name)));
    CHECK_FOR_INTERRUPTS();
    status = KestrelListSeal(list->list);
    if (status != KestrelStatusOk)
        LibraryFailed(status, list->name);
    /* Blank and over-long names were cut before: the library keeps each one. */
    if (KestrelListCount(list->list) != list->count)
        elog(ERROR, "list \"%s\" holds %d names, not %d", list->name,
             (int)KestrelListCount(list->list), list->count);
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

/* Where kestrel.lists keeps what a backend reads: 1.3.0's table or 1.2.0's. */
typedef struct ListsLayout {
    AttrNumber maxChoices;
    AttrNumber version;
    AttrNumber nameCount; /* 1.3.0: the names are rows of kestrel.list_names */
    AttrNumber names;     /* 1.2.0: the names and ids are arrays of the row */
    AttrNumber ids;
} ListsLayout;

static AttrNumber ColumnOf(TupleDesc desc, const char* column) {
    for (int i = 0; i < desc->natts; ++i) {
        Form_pg_attribute attribute = TupleDescAttr(desc, i);

        if (!attribute->attisdropped && strcmp(NameStr(attribute->attname), column) == 0)
            return attribute->attnum;
    }
    return InvalidAttrNumber;
}

static void ReadLayout(TupleDesc desc, ListsLayout* layout) {
    layout->maxChoices = ColumnOf(desc, "max_choices");
    layout->version = ColumnOf(desc, "version");
    layout->nameCount = ColumnOf(desc, "name_count");
    layout->names = ColumnOf(desc, "names");
    layout->ids = ColumnOf(desc, "ids");
    if (layout->maxChoices == InvalidAttrNumber || layout->version == InvalidAttrNumber ||
        (layout->nameCount == InvalidAttrNumber &&
         (layout->names == InvalidAttrNumber || layout->ids == InvalidAttrNumber)))
        ereport(ERROR,
                (errcode(ERRCODE_DATA_CORRUPTED), errmsg("table kestrel.lists lacks a column"),
                 errhint("The extension kestrel is damaged: create it again.")));
}

/* Builds a list from the names and ids arrays of a row of 1.2.0's table. */
static MatchList* BuildFromArrays(const char* name, int32 maxChoices, ArrayType* names,
                                  ArrayType* ids) {
    Datum* nameValues;
    bool* nameNulls;
    Datum* idValues;
    bool* idNulls;
    int nameCount, idCount;
    MatchList* list;

    deconstruct_array(names, TEXTOID, -1, false, TYPALIGN_INT, &nameValues, &nameNulls, &nameCount);
    deconstruct_array(ids, INT8OID, 8, FLOAT8PASSBYVAL, TYPALIGN_DOUBLE, &idValues, &idNulls,
                      &idCount);
    if (nameCount != idCount)
        ereport(ERROR, (errcode(ERRCODE_DATA_CORRUPTED),
                        errmsg("definition of match list \"%s\" holds %d names but %d ids", name,
                               nameCount, idCount)));
    list = NewMatchList(name, maxChoices, KestrelMaxItems);
    for (int i = 0; i < nameCount; ++i) {
        const text* t;
        int start, length;

        if (nameNulls[i])
            continue;
        if (idNulls[i])
            ereport(ERROR, (errcode(ERRCODE_DATA_CORRUPTED),
                            errmsg("definition of match list \"%s\" holds a null id", name)));
        t = DatumGetTextPP(nameValues[i]);
        length = KeptName(VARDATA_ANY(t), VARSIZE_ANY_EXHDR(t), &start);
        if (length > 0)
            AddToMatchList(list, VARDATA_ANY(t) + start, length, DatumGetInt64(idValues[i]));
    }
    SealMatchList(list);
    return list;
}

/*
 * The list of a definition of 1.3.0's table: mapped from the server's file
 * of its version if there is one, else built from its rows and saved for
 * the others.  Only one process builds a version; the others wait for it
 * and map its file.  Where it could not be saved, each builds its own,
 * at once.
 */
static MatchList* TakeStoredList(const char* name, int32 maxChoices, int32 count,
                                 const ShareKey* key, Snapshot snapshot) {
    MatchList* list = OpenSharedList(name, key, count);
    int lock;

    if (list != NULL)
        return list;
    if (!SharedListUnsaved(name, key)) {
        lock = LockSharedList(name, key);
        list = lock >= 0 ? OpenSharedList(name, key, count) : NULL;
        if (list == NULL && !SharedListUnsaved(name, key)) {
            list = BuildFromStore(name, maxChoices, count, snapshot);
            ShareBuiltList(list, key);
        }
        UnlockSharedList(lock);
    }
    if (list == NULL)
        list = BuildFromStore(name, maxChoices, count, snapshot);
    return list;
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
    ListsLayout layout;
    ScanKeyData key;
    SysScanDesc scan;
    HeapTuple tuple;
    bool isNull;
    int64 version;
    int32 maxChoices;
    int32 nameCount = 0;
    ShareKey shareKey;
    ArrayType* names = NULL;
    ArrayType* ids = NULL;
    bool build;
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
    ReadLayout(RelationGetDescr(rel), &layout);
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
    version = DatumGetInt64(heap_getattr(tuple, layout.version, RelationGetDescr(rel), &isNull));
    maxChoices =
        DatumGetInt32(heap_getattr(tuple, layout.maxChoices, RelationGetDescr(rel), &isNull));
    build = cached == NULL || cached->relation != relation || cached->version != version;
    if (layout.nameCount != InvalidAttrNumber) {
        nameCount =
            DatumGetInt32(heap_getattr(tuple, layout.nameCount, RelationGetDescr(rel), &isNull));
        shareKey.relation = relation;
        shareKey.version = version;
        shareKey.xmin = HeapTupleHeaderGetRawXmin(tuple->t_data);
    } else if (build) {
        names = DatumGetArrayTypePCopy(
            heap_getattr(tuple, layout.names, RelationGetDescr(rel), &isNull));
        ids =
            DatumGetArrayTypePCopy(heap_getattr(tuple, layout.ids, RelationGetDescr(rel), &isNull));
    }
    systable_endscan(scan);
    table_close(rel, AccessShareLock);

    if (build) {
        if (layout.nameCount != InvalidAttrNumber)
            built = TakeStoredList(name, maxChoices, nameCount, &shareKey, snapshot);
        else
            built = BuildFromArrays(name, maxChoices, names, ids);
        KeepList(built, version);
        cached = built;
    }
    cached->seen = seen;
    return cached;
}

int64 ListSize(const text* nameText) {
    Oid relation;
    Relation rel;
    ListsLayout layout;
    ScanKeyData key;
    SysScanDesc scan;
    HeapTuple tuple;
    int64 count = -1;

    if (!ActiveSnapshotSet())
        return -1;
    relation = get_relname_relid("lists", get_namespace_oid("kestrel", true));
    if (!OidIsValid(relation) ||
        pg_class_aclcheck(relation, GetUserId(), ACL_SELECT) != ACLCHECK_OK)
        return -1;
    rel = table_open(relation, AccessShareLock);
    ReadLayout(RelationGetDescr(rel), &layout);
    if (layout.nameCount != InvalidAttrNumber) {
        ScanKeyEntryInitialize(&key, 0, LISTS_NAME, BTEqualStrategyNumber, InvalidOid,
                               C_COLLATION_OID, F_TEXTEQ, PointerGetDatum(nameText));
        scan = systable_beginscan(rel, RelationGetPrimaryKeyIndex(rel), true, GetActiveSnapshot(),
                                  1, &key);
        tuple = systable_getnext(scan);
        if (HeapTupleIsValid(tuple)) {
            bool isNull;

            count = DatumGetInt32(
                heap_getattr(tuple, layout.nameCount, RelationGetDescr(rel), &isNull));
        }
        systable_endscan(scan);
    }
    table_close(rel, AccessShareLock);
    return count;
}
