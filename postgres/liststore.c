/*
 * liststore.c - a list's names as rows of kestrel.list_names (liststore.h).
 */
#include "postgres.h"

#include "access/genam.h"
#include "access/htup_details.h"
#include "access/table.h"
#include "catalog/namespace.h"
#include "catalog/pg_class.h"
#include "catalog/pg_collation.h"
#include "catalog/pg_type.h"
#include "executor/spi.h"
#include "liststore.h"
#include "miscadmin.h"
#include "utils/array.h"
#include "utils/builtins.h"
#include "utils/fmgroids.h"
#include "utils/lsyscache.h"
#include "utils/memutils.h"
#include "utils/rel.h"
#include "utils/syscache.h"

/* Columns of kestrel.list_names, and of its primary key (list, chunk). */
#define CHUNK_LIST 1
#define CHUNK_NUMBER 2
#define CHUNK_NAMES 3
#define CHUNK_IDS 4
#define CHUNK_COLUMNS 4

/* Both names are looked up within schema kestrel, so the caller's search_path has no say. A
   missing schema already raises its error inside get_namespace_oid (its false means "must exist"),
   which leaves only a missing table for the check below. */
Oid ListNamesRelation(void) {
    Oid relation = get_relname_relid("list_names", get_namespace_oid("kestrel", false));

    if (!OidIsValid(relation))
        ereport(ERROR, (errcode(ERRCODE_UNDEFINED_TABLE),
                        errmsg("table kestrel.list_names does not exist"),
                        errhint("The extension kestrel is damaged: create it again.")));
    return relation;
}

static Oid OwnerOf(Oid relation) {
    HeapTuple tuple = SearchSysCache1(RELOID, ObjectIdGetDatum(relation));
    Oid owner;

    if (!HeapTupleIsValid(tuple))
        elog(ERROR, "cache lookup failed for relation %u", relation);
    /* The owner is copied out while the cache entry is still pinned; the tuple must not be touched
       after ReleaseSysCache. */
    owner = ((Form_pg_class)GETSTRUCT(tuple))->relowner;
    ReleaseSysCache(tuple);
    return owner;
}

/* The caller's identity is saved, replaced by the table owner's for the one statement, and put
   back at the end. `xmin` is written whenever `version` is, so a caller passes both or neither. */
int RunAsOwner(Oid relation, const char* sql, int nargs, Oid* types, Datum* values, int64* version,
               TransactionId* xmin) {
    Oid user;
    int security;
    int ret;
    bool isNull;

    GetUserIdAndSecContext(&user, &security);
    /* An error restores the caller's identity with the (sub)transaction's abort. */
    SetUserIdAndSecContext(OwnerOf(relation),
                           security | SECURITY_LOCAL_USERID_CHANGE | SECURITY_RESTRICTED_OPERATION);
    if (SPI_connect() != SPI_OK_CONNECT)
        elog(ERROR, "SPI_connect failed");
    /* The false asks for a read-write run: the statement may change rows and sees what earlier
       commands of the same transaction did. The 0 sets no limit on rows. */
    ret = SPI_execute_with_args(sql, nargs, types, values, NULL, false, 0);
    if (ret < 0)
        elog(ERROR, "a statement on the names of a match list failed: %s",
             SPI_result_code_string(ret));
    /* The result must be read before SPI_finish, which frees the tuple table. When the statement
       yields no row, or more than one, *version and *xmin keep what the caller had in them. */
    if (version != NULL && SPI_processed == 1) {
        *version =
            DatumGetInt64(SPI_getbinval(SPI_tuptable->vals[0], SPI_tuptable->tupdesc, 1, &isNull));
        *xmin = DatumGetTransactionId(
            SPI_getbinval(SPI_tuptable->vals[0], SPI_tuptable->tupdesc, 2, &isNull));
    }
    SPI_finish();
    SetUserIdAndSecContext(user, security);
    return ret;
}

/* A list without rows is no error, as a DELETE that finds nothing still succeeds. The operator is
   written with its schema so that an operator of the same name elsewhere on the search_path cannot
   take its place. */
void RemoveChunks(const char* listName) {
    Oid types[1] = {TEXTOID};
    Datum values[1] = {CStringGetTextDatum(listName)};

    RunAsOwner(ListNamesRelation(),
               "DELETE FROM kestrel.list_names WHERE list OPERATOR(pg_catalog.=) $1", 1, types,
               values, NULL, NULL);
}

/* An empty chunk is not written and uses up no number, so a list without names leaves no rows, and
   a source that ends just after a chunk was flushed adds no empty row. */
static void WriteChunk(ChunkWriter* writer) {
    Oid types[4] = {TEXTOID, INT4OID, TEXTARRAYOID, INT8ARRAYOID};
    Datum values[4];
    MemoryContext old;

    if (writer->filled == 0)
        return;
    /* The arrays are built beside the name copies in the writer's own context, so that one reset
       frees all that a chunk took. */
    old = MemoryContextSwitchTo(writer->context);
    values[0] = writer->listName;
    values[1] = Int32GetDatum(writer->chunk);
    values[2] = PointerGetDatum(
        construct_array(writer->names, writer->filled, TEXTOID, -1, false, TYPALIGN_INT));
    values[3] = PointerGetDatum(
        construct_array(writer->ids, writer->filled, INT8OID, 8, FLOAT8PASSBYVAL, TYPALIGN_DOUBLE));
    MemoryContextSwitchTo(old);
    RunAsOwner(ListNamesRelation(),
               "INSERT INTO kestrel.list_names (list, chunk, names, ids) VALUES ($1, $2, $3, $4)",
               4, types, values, NULL, NULL);
    /* This comes only after the INSERT, whose parameters point into the context. The names and ids
       arrays lie in the list's context and are filled again from index 0. */
    MemoryContextReset(writer->context);
    writer->filled = 0;
    ++writer->chunk;
}

/* Each name goes to the list and to the pending chunk in the same order, so reading the chunks
   back in turn gives the same positions. No room is checked here: the arrays suffice only as long
   as batchDone is called at least once every LIST_FETCH_ROWS names. */
static void AddName(NameSink* sink, const char* bytes, int length, int64 id) {
    ChunkWriter* writer = (ChunkWriter*)sink;

    AddToMatchList(writer->list, bytes, length, id);
    /* A text value is laid out by hand in the chunk's context: a 4-byte header, then the bytes
       without a terminating zero. A name of 5 bytes takes 9, and the size in the header counts
       itself. */
    writer->names[writer->filled] =
        PointerGetDatum(MemoryContextAlloc(writer->context, VARHDRSZ + length));
    SET_VARSIZE(DatumGetPointer(writer->names[writer->filled]), VARHDRSZ + length);
    memcpy(VARDATA(DatumGetPointer(writer->names[writer->filled])), bytes, length);
    writer->ids[writer->filled] = Int64GetDatum(id);
    ++writer->filled;
}

/* A chunk is written between batches of the source's rows, once it is full. */
static void BatchDone(NameSink* sink) {
    ChunkWriter* writer = (ChunkWriter*)sink;

    if (writer->filled >= LIST_CHUNK_NAMES)
        WriteChunk(writer);
}

void StartChunks(ChunkWriter* writer, MatchList* list) {
    /* A chunk takes one batch of rows past LIST_CHUNK_NAMES at most. */
    int capacity = LIST_CHUNK_NAMES + LIST_FETCH_ROWS;

    /* Zeroing also sets `filled` and `chunk` to 0, the number BuildFromStore expects first. */
    memset(writer, 0, sizeof *writer);
    writer->sink.add = AddName;
    writer->sink.batchDone = BatchDone;
    writer->list = list;
    writer->listName = CStringGetTextDatum(list->name);
    writer->names = MemoryContextAlloc(list->context, sizeof(Datum) * capacity);
    writer->ids = MemoryContextAlloc(list->context, sizeof(Datum) * capacity);
    writer->context =
        AllocSetContextCreate(list->context, "kestrel list chunk", ALLOCSET_DEFAULT_SIZES);
    /* The old rows have to go before the first WriteChunk, since the new ones take the same (list,
       chunk) keys from 0 again. */
    RemoveChunks(list->name);
}

void FinishChunks(ChunkWriter* writer) {
    WriteChunk(writer);
    MemoryContextDelete(writer->context);
    writer->context = NULL;
    SealMatchList(writer->list);
}

/* This does not return, so callers need no else branch; the transaction's abort releases the open
   scan, the relations and their locks. */
static void pg_attribute_noreturn() Damaged(const char* name, const char* what) {
    ereport(ERROR, (errcode(ERRCODE_DATA_CORRUPTED),
                    errmsg("the names of match list \"%s\" are damaged: %s", name, what),
                    errhint("Run its source again with kestrel.refresh_list.")));
}

MatchList* BuildFromStore(const char* name, int32 maxChoices, int32 count, Snapshot snapshot) {
    MatchList* list = NewMatchList(name, maxChoices, LIST_MOST_NAMES);
    /* Holds the unpacked arrays of one row at a time, so memory beyond the list itself does not
       grow with the number of chunks. */
    MemoryContext chunkContext =
        AllocSetContextCreate(CurrentMemoryContext, "kestrel list chunk", ALLOCSET_DEFAULT_SIZES);
    Relation rel = table_open(ListNamesRelation(), AccessShareLock);
    Relation index;
    ScanKeyData key;
    SysScanDesc scan;
    HeapTuple tuple;
    text* nameText = cstring_to_text(name);
    int32 expected = 0;

    /* The columns are fetched by number below, so a table of another shape is refused before a row
       is read. */
    if (RelationGetDescr(rel)->natts != CHUNK_COLUMNS)
        Damaged(name, "kestrel.list_names is not the extension's table");
    index = index_open(RelationGetPrimaryKeyIndex(rel), AccessShareLock);
    /* Only the list's name is fixed, compared byte for byte; the key's second column then puts the
       rows in order of chunk number. */
    ScanKeyEntryInitialize(&key, 0, CHUNK_LIST, BTEqualStrategyNumber, InvalidOid, C_COLLATION_OID,
                           F_TEXTEQ, PointerGetDatum(nameText));
    /* In the order of the index: the chunks from 0. */
    scan = systable_beginscan_ordered(rel, index, snapshot, 1, &key);
    while (HeapTupleIsValid(tuple = systable_getnext_ordered(scan, ForwardScanDirection))) {
        MemoryContext old = MemoryContextSwitchTo(chunkContext);
        TupleDesc desc = RelationGetDescr(rel);
        bool isNull;
        int32 chunk = DatumGetInt32(heap_getattr(tuple, CHUNK_NUMBER, desc, &isNull));
        ArrayType* names = DatumGetArrayTypeP(heap_getattr(tuple, CHUNK_NAMES, desc, &isNull));
        ArrayType* ids = DatumGetArrayTypeP(heap_getattr(tuple, CHUNK_IDS, desc, &isNull));
        Datum* nameValues;
        bool* nameNulls;
        Datum* idValues;
        bool* idNulls;
        int nameCount, idCount;

        /* `expected` counts the rows read so far: chunks 0, 1, 3 stop at 3, where 2 was due.
           Chunks lost from the end leave no gap and are caught by the count after the scan. */
        if (chunk != expected)
            Damaged(name, "a chunk is missing");
        deconstruct_array(names, TEXTOID, -1, false, TYPALIGN_INT, &nameValues, &nameNulls,
                          &nameCount);
        deconstruct_array(ids, INT8OID, 8, FLOAT8PASSBYVAL, TYPALIGN_DOUBLE, &idValues, &idNulls,
                          &idCount);
        /* Names and ids are paired by index, so the arrays must be equally long. */
        if (nameCount != idCount)
            Damaged(name, "a chunk holds more names than ids");
        MemoryContextSwitchTo(old);
        for (int i = 0; i < nameCount; ++i) {
            const text* t;
            int start, length;

            if (nameNulls[i] || idNulls[i])
                Damaged(name, "a chunk holds a null");
            t = DatumGetTextPP(nameValues[i]);
            /* A stored name must pass KeptName at its full length: one of 7 bytes for which it
               answers 6 is refused, not shortened. */
            length = KeptName(VARDATA_ANY(t), VARSIZE_ANY_EXHDR(t), &start);
            if (length != VARSIZE_ANY_EXHDR(t))
                Damaged(name, "a name is not as a list keeps it");
            AddToMatchList(list, VARDATA_ANY(t), length, DatumGetInt64(idValues[i]));
        }
        MemoryContextReset(chunkContext);
        ++expected;
    }
    systable_endscan_ordered(scan);
    index_close(index, AccessShareLock);
    table_close(rel, AccessShareLock);
    MemoryContextDelete(chunkContext);
    /* With chunks of 10000, 10000 and 500 names and the last row gone, the list holds 20000
       against a definition of 20500. */
    if (list->count != count)
        Damaged(name, psprintf("its chunks hold %d names, its definition %d", list->count, count));
    SealMatchList(list);
    return list;
}
