/*
 * kestrel.c - the SQL functions of the kestrel extension.
 *
 * create_list, refresh_list and drop_list write the definitions in
 * kestrel.lists through SPI, so that they take part in the transaction like
 * any other write; match, candidates and explain match one query against
 * the list the statement's snapshot shows (listcache.h).  The library is reached
 * through its list API only, which writes nothing to the server's output,
 * answers a status for every failure and lets no exception out.
 */
#include "postgres.h"

#include <math.h>

#include "access/htup_details.h"
#include "catalog/pg_type.h"
#include "executor/spi.h"
#include "fmgr.h"
#include "funcapi.h"
#include "kestrel.h"
#include "lib/stringinfo.h"
#include "listcache.h"
#include "listshare.h"
#include "listsource.h"
#include "liststore.h"
#include "mb/pg_wchar.h"
#include "miscadmin.h"
#include "nodes/supportnodes.h"
#include "optimizer/cost.h"
#include "optimizer/optimizer.h"
#include "utils/acl.h"
#include "utils/array.h"
#include "utils/builtins.h"
#include "utils/lsyscache.h"
#include "utils/tuplestore.h"

PG_MODULE_MAGIC;

PG_FUNCTION_INFO_V1(kestrel_create_list);
PG_FUNCTION_INFO_V1(kestrel_refresh_list);
PG_FUNCTION_INFO_V1(kestrel_drop_list);
PG_FUNCTION_INFO_V1(kestrel_match);
PG_FUNCTION_INFO_V1(kestrel_candidates);
PG_FUNCTION_INFO_V1(kestrel_explain);
PG_FUNCTION_INFO_V1(kestrel_list_cost);

/* The library reads a query up to here; the rest cannot change its answer. */
#define QUERY_BYTES (LIST_NAME_BYTES + 1)

/* The names of a list of 1.2.0's table, as the row's array keeps them. */
typedef struct ArraySink {
    NameSink sink;
    MatchList* list;
    Datum* names;
    int count;
} ArraySink;

static void CollectName(NameSink* sink, const char* bytes, int length, int64 id) {
    ArraySink* gathered = (ArraySink*)sink;
    text* kept = MemoryContextAlloc(gathered->list->context, VARHDRSZ + length);

    AddToMatchList(gathered->list, bytes, length, id);
    SET_VARSIZE(kept, VARHDRSZ + length);
    memcpy(VARDATA(kept), bytes, length);
    gathered->names[gathered->count++] = PointerGetDatum(kept);
}

/* Reads a list's source into a list of 1.2.0's table, which holds 16000 names. */
static void ReadIntoArrays(const char* name, int32 maxChoices, const char* source,
                           ArraySink* gathered) {
    memset(gathered, 0, sizeof *gathered);
    gathered->sink.add = CollectName;
    gathered->list = NewMatchList(name, maxChoices, KestrelMaxItems);
    gathered->names = MemoryContextAlloc(gathered->list->context, sizeof(Datum) * KestrelMaxItems);
    ReadListSource(name, source, NULL, &gathered->sink);
    SealMatchList(gathered->list);
}

static ArrayType* NamesArray(const ArraySink* gathered) {
    return construct_array(gathered->names, gathered->count, TEXTOID, -1, false, TYPALIGN_INT);
}

static ArrayType* IdsArray(const int64* ids, int count) {
    Datum* values = palloc(sizeof(Datum) * Max(count, 1));

    for (int i = 0; i < count; ++i)
        values[i] = Int64GetDatum(ids[i]);
    return construct_array(values, count, INT8OID, 8, FLOAT8PASSBYVAL, TYPALIGN_DOUBLE);
}

/*
 * Refuses a change of definitions the role may not make, before its source
 * runs and its list is built for nothing.  `modes` are the privileges the
 * change needs on kestrel.lists, `what` names the change and them.
 */
static void CheckMayWrite(AclMode modes, const char* what) {
    Oid lists = ListsRelation();
    const AclMode each[] = {ACL_SELECT, ACL_INSERT, ACL_UPDATE, ACL_DELETE};

    for (int i = 0; i < (int)lengthof(each); ++i)
        if ((modes & each[i]) != 0 && pg_class_aclcheck(lists, GetUserId(), each[i]) != ACLCHECK_OK)
            ereport(ERROR, (errcode(ERRCODE_INSUFFICIENT_PRIVILEGE),
                            errmsg("permission denied for table kestrel.lists"),
                            errhint("%s on kestrel.lists.", what)));
}

/*
 * Whether kestrel.lists is 1.3.0's table, whose names are rows of
 * kestrel.list_names and whose lists keep their search path: the table of
 * the extension's 1.2.0 script, which this module still serves until ALTER
 * EXTENSION kestrel UPDATE, keeps neither.
 */
static bool ListsOf1_3(void) {
    return get_attnum(ListsRelation(), "name_count") != InvalidAttrNumber;
}

static void pg_attribute_noreturn() ListExists(const char* name) {
    ereport(ERROR,
            (errcode(ERRCODE_DUPLICATE_OBJECT), errmsg("match list \"%s\" already exists", name),
             errhint("Pass replace => true to kestrel.create_list to replace it, or run its "
                     "source again with kestrel.refresh_list.")));
}

static void pg_attribute_noreturn() NoSuchList(const char* name) {
    ereport(ERROR,
            (errcode(ERRCODE_UNDEFINED_OBJECT), errmsg("match list \"%s\" does not exist", name),
             errhint("Define it with kestrel.create_list.")));
}

/*
 * Runs a statement on kestrel.lists that answers at most one version (a
 * definition written, or a row found); answers whether it did, and sets
 * *version to it.
 */
static bool RunOnLists(const char* sql, int nargs, Oid* types, Datum* values, int64* version,
                       const char* listName) {
    bool found, isNull;
    int ret;

    if (SPI_connect() != SPI_OK_CONNECT)
        elog(ERROR, "SPI_connect failed");
    ret = SPI_execute_with_args(sql, nargs, types, values, NULL, false, 0);
    if (ret < 0)
        elog(ERROR, "a statement on the definition of list \"%s\" failed: %s", listName,
             SPI_result_code_string(ret));
    found = SPI_processed == 1;
    if (found && version != NULL)
        *version =
            DatumGetInt64(SPI_getbinval(SPI_tuptable->vals[0], SPI_tuptable->tupdesc, 1, &isNull));
    SPI_finish();
    return found;
}

/*
 * Ends the write of a definition whose names were just written: its row
 * takes their count, and the list is saved for the server as the row's new
 * version and kept by this backend.  The row is the caller's own write of
 * this transaction, so the count is written as the table's owner: creating
 * a list needs no UPDATE.
 */
static int32 DefinitionWritten(MatchList* list) {
    Oid types[2] = {TEXTOID, INT4OID};
    Datum values[2] = {CStringGetTextDatum(list->name), Int32GetDatum(list->count)};
    ShareKey key;

    key.relation = ListsRelation();
    key.version = 0;
    key.xmin = InvalidTransactionId;
    RunAsOwner(key.relation,
               "UPDATE kestrel.lists SET name_count = $2 WHERE name OPERATOR(pg_catalog.=) $1 "
               "RETURNING version, xmin",
               2, types, values, &key.version, &key.xmin);
    if (key.version == 0)
        NoSuchList(list->name);
    ShareBuiltList(list, &key);
    KeepList(list, key.version);
    return list->count;
}

/* Runs a list's source into its rows and a list built in this backend. */
static MatchList* ReadIntoStore(const char* name, int32 maxChoices, const char* source,
                                ArrayType* path) {
    MatchList* list = NewMatchList(name, maxChoices, LIST_MOST_NAMES);
    ChunkWriter writer;

    StartChunks(&writer, list);
    ReadListSource(name, source, path, &writer.sink);
    FinishChunks(&writer);
    return list;
}

/*
 * Defines a list, or replaces the one of that name, under the session's
 * search_path.  A name that is taken is refused before the source runs; the
 * write of the row refuses it again, since another session may take the
 * name meanwhile, and waits for that session's transaction to decide.  The
 * row is written first, so that two sessions creating a name queue there.
 */
static int32 CreateList(const char* name, const char* source, int32 maxChoices, bool replace) {
    Oid types[5] = {TEXTOID, TEXTOID, INT4OID, TEXTARRAYOID, INT8ARRAYOID};
    Datum values[5];
    StringInfoData sql;

    if (replace)
        CheckMayWrite(ACL_SELECT | ACL_INSERT | ACL_UPDATE,
                      "Replacing a match list needs SELECT, INSERT and UPDATE");
    else
        CheckMayWrite(ACL_SELECT | ACL_INSERT, "Creating a match list needs SELECT and INSERT");
    values[0] = CStringGetTextDatum(name);
    if (!replace && RunOnLists("SELECT FROM kestrel.lists WHERE name OPERATOR(pg_catalog.=) $1", 1,
                               types, values, NULL, name))
        ListExists(name);
    values[1] = CStringGetTextDatum(source);
    values[2] = Int32GetDatum(maxChoices);
    initStringInfo(&sql);

    if (ListsOf1_3()) {
        ArrayType* path = CurrentSourcePath();

        values[3] = PointerGetDatum(path);
        /* DO NOTHING turns a name taken meanwhile into the refusal below, not the key's 23505. */
        appendStringInfoString(&sql, "INSERT INTO kestrel.lists AS l (name, source, max_choices, "
                                     "search_path, name_count) VALUES ($1, $2, $3, $4, 0) "
                                     "ON CONFLICT (name) ");
        appendStringInfoString(&sql, replace ? "DO UPDATE SET source = excluded.source, "
                                               "max_choices = excluded.max_choices, "
                                               "search_path = excluded.search_path, "
                                               "name_count = 0"
                                             : "DO NOTHING");
        appendStringInfoString(&sql, " RETURNING l.version");
        if (!RunOnLists(sql.data, 4, types, values, NULL, name))
            ListExists(name);
        return DefinitionWritten(ReadIntoStore(name, maxChoices, source, path));
    } else {
        ArraySink gathered;
        int64 version = 0;

        ReadIntoArrays(name, maxChoices, source, &gathered);
        values[3] = PointerGetDatum(NamesArray(&gathered));
        values[4] = PointerGetDatum(IdsArray(gathered.list->ids, gathered.list->count));
        appendStringInfoString(&sql, "INSERT INTO kestrel.lists AS l (name, source, max_choices, "
                                     "names, ids) VALUES ($1, $2, $3, $4, $5) ON CONFLICT (name) ");
        appendStringInfoString(&sql, replace ? "DO UPDATE SET source = excluded.source, "
                                               "max_choices = excluded.max_choices, "
                                               "names = excluded.names, ids = excluded.ids"
                                             : "DO NOTHING");
        appendStringInfoString(&sql, " RETURNING l.version");
        if (!RunOnLists(sql.data, 5, types, values, &version, name))
            ListExists(name);
        KeepList(gathered.list, version);
        return gathered.list->count;
    }
}

Datum kestrel_create_list(PG_FUNCTION_ARGS) {
    char* name = text_to_cstring(PG_GETARG_TEXT_PP(0));
    char* source = text_to_cstring(PG_GETARG_TEXT_PP(1));
    /* The function of the 1.2.0 script has no fourth argument, and replaced. */
    bool replace = PG_NARGS() > 3 ? PG_GETARG_BOOL(3) : true;

    PG_RETURN_INT32(CreateList(name, source, PG_GETARG_INT32(2), replace));
}

Datum kestrel_refresh_list(PG_FUNCTION_ARGS) {
    char* name = text_to_cstring(PG_GETARG_TEXT_PP(0));
    MemoryContext outer = CurrentMemoryContext;
    bool of1_3;
    Oid types[3] = {TEXTOID, TEXTARRAYOID, INT8ARRAYOID};
    Datum values[3] = {PG_GETARG_DATUM(0)};
    char* source;
    int32 maxChoices;
    ArrayType* path = NULL;
    ArraySink gathered;
    int64 version = 0;
    bool isNull;
    int ret;

    CheckMayWrite(ACL_SELECT | ACL_UPDATE, "Refreshing a match list needs SELECT and UPDATE");
    of1_3 = ListsOf1_3();
    /* The row stays locked until the transaction ends, so two refreshes queue. */
    if (SPI_connect() != SPI_OK_CONNECT)
        elog(ERROR, "SPI_connect failed");
    ret = SPI_execute_with_args(of1_3 ? "SELECT source, max_choices, search_path "
                                        "FROM kestrel.lists "
                                        "WHERE name OPERATOR(pg_catalog.=) $1 FOR UPDATE"
                                      : "SELECT source, max_choices FROM kestrel.lists "
                                        "WHERE name OPERATOR(pg_catalog.=) $1 FOR UPDATE",
                                1, types, values, NULL, false, 0);
    if (ret != SPI_OK_SELECT)
        elog(ERROR, "reading the definition of list \"%s\" failed: %s", name,
             SPI_result_code_string(ret));
    if (SPI_processed == 0)
        NoSuchList(name);
    source =
        MemoryContextStrdup(outer, SPI_getvalue(SPI_tuptable->vals[0], SPI_tuptable->tupdesc, 1));
    maxChoices =
        DatumGetInt32(SPI_getbinval(SPI_tuptable->vals[0], SPI_tuptable->tupdesc, 2, &isNull));
    if (of1_3) {
        Datum value = SPI_getbinval(SPI_tuptable->vals[0], SPI_tuptable->tupdesc, 3, &isNull);
        MemoryContext spi = MemoryContextSwitchTo(outer);

        path = isNull ? construct_empty_array(TEXTOID) : DatumGetArrayTypePCopy(value);
        MemoryContextSwitchTo(spi);
    }
    SPI_finish();

    if (of1_3)
        PG_RETURN_INT32(DefinitionWritten(ReadIntoStore(name, maxChoices, source, path)));
    ReadIntoArrays(name, maxChoices, source, &gathered);
    values[1] = PointerGetDatum(NamesArray(&gathered));
    values[2] = PointerGetDatum(IdsArray(gathered.list->ids, gathered.list->count));
    if (!RunOnLists("UPDATE kestrel.lists SET names = $2, ids = $3 "
                    "WHERE name OPERATOR(pg_catalog.=) $1 RETURNING version",
                    3, types, values, &version, name))
        NoSuchList(name);
    KeepList(gathered.list, version);
    PG_RETURN_INT32(gathered.list->count);
}

Datum kestrel_drop_list(PG_FUNCTION_ARGS) {
    char* name = text_to_cstring(PG_GETARG_TEXT_PP(0));
    Oid types[1] = {TEXTOID};
    Datum values[1] = {PG_GETARG_DATUM(0)};
    int ret;

    CheckMayWrite(ACL_SELECT | ACL_DELETE, "Dropping a match list needs SELECT and DELETE");
    if (SPI_connect() != SPI_OK_CONNECT)
        elog(ERROR, "SPI_connect failed");
    ret = SPI_execute_with_args("DELETE FROM kestrel.lists WHERE name OPERATOR(pg_catalog.=) $1", 1,
                                types, values, NULL, false, 0);
    if (ret != SPI_OK_DELETE)
        elog(ERROR, "removing the definition of list \"%s\" failed: %s", name,
             SPI_result_code_string(ret));
    if (SPI_processed == 0)
        ereport(ERROR, (errcode(ERRCODE_UNDEFINED_OBJECT),
                        errmsg("match list \"%s\" does not exist", name)));
    SPI_finish();
    ForgetList(name);
    if (ListsOf1_3())
        RemoveSharedFiles(name);
    PG_RETURN_VOID();
}

/* The bytes of a query the library reads, as a C string. */
static void QueryBytes(const text* query, char bytes[QUERY_BYTES + 1]) {
    int length = Min(VARSIZE_ANY_EXHDR(query), QUERY_BYTES);

    memcpy(bytes, VARDATA_ANY(query), length);
    bytes[length] = '\0';
}

/*
 * Matches a query against a list.  A query with nothing to match (blank)
 * answers certainty 0 and no candidates.
 */
static void MatchText(const MatchList* list, const text* query, KestrelResult* result) {
    char bytes[QUERY_BYTES + 1];
    int16 status;

    CHECK_FOR_INTERRUPTS();
    QueryBytes(query, bytes);
    status = KestrelMatch(list->list, bytes, result);
    if (status == KestrelStatusEmptyQuery) {
        memset(result, 0, sizeof *result);
        return;
    }
    if (status != KestrelStatusOk)
        LibraryFailed(status, list->name);
}

/* The row type a function returns, blessed once per call site. */
static TupleDesc ResultDesc(FunctionCallInfo fcinfo, const char* function) {
    TupleDesc desc = fcinfo->flinfo->fn_extra;

    if (desc == NULL) {
        MemoryContext old = MemoryContextSwitchTo(fcinfo->flinfo->fn_mcxt);

        if (get_call_result_type(fcinfo, NULL, &desc) != TYPEFUNC_COMPOSITE)
            elog(ERROR, "%s must return a composite type", function);
        desc = BlessTupleDesc(CreateTupleDescCopy(desc));
        fcinfo->flinfo->fn_extra = desc;
        MemoryContextSwitchTo(old);
    }
    return desc;
}

Datum kestrel_match(PG_FUNCTION_ARGS) {
    MatchList* list = UseList(PG_GETARG_TEXT_PP(0));
    KestrelResult result;
    TupleDesc desc = ResultDesc(fcinfo, "kestrel.match");
    Datum candidates[KestrelMaxResults];
    Datum ids[KestrelMaxResults];
    Datum values[4];
    bool nulls[4] = {false, false, false, false};

    MatchText(list, PG_GETARG_TEXT_PP(1), &result);
    for (int k = 0; k < result.count; ++k) {
        candidates[k] = CStringGetTextDatum(result.text[k]);
        ids[k] = Int64GetDatum(list->ids[result.position[k]]);
    }
    values[0] = Int16GetDatum(result.certainty);
    values[1] = BoolGetDatum(result.certainty == 10);
    values[2] = PointerGetDatum(
        construct_array(candidates, result.count, TEXTOID, -1, false, TYPALIGN_INT));
    values[3] = PointerGetDatum(
        construct_array(ids, result.count, INT8OID, 8, FLOAT8PASSBYVAL, TYPALIGN_DOUBLE));
    PG_RETURN_DATUM(HeapTupleGetDatum(heap_form_tuple(desc, values, nulls)));
}

Datum kestrel_candidates(PG_FUNCTION_ARGS) {
    ReturnSetInfo* rsinfo = (ReturnSetInfo*)fcinfo->resultinfo;
    MatchList* list = UseList(PG_GETARG_TEXT_PP(0));
    KestrelResult result;
    MemoryContext old;
    TupleDesc desc;
    Tuplestorestate* rows;

    if (rsinfo == NULL || !IsA(rsinfo, ReturnSetInfo) ||
        (rsinfo->allowedModes & SFRM_Materialize) == 0)
        ereport(ERROR,
                (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                 errmsg("kestrel.candidates must be called where a set of rows is allowed")));
    MatchText(list, PG_GETARG_TEXT_PP(1), &result);

    old = MemoryContextSwitchTo(rsinfo->econtext->ecxt_per_query_memory);
    if (rsinfo->expectedDesc != NULL)
        desc = CreateTupleDescCopy(rsinfo->expectedDesc);
    else if (get_call_result_type(fcinfo, NULL, &desc) != TYPEFUNC_COMPOSITE)
        elog(ERROR, "kestrel.candidates must return a composite type");
    rows = tuplestore_begin_heap(false, false, work_mem);
    rsinfo->returnMode = SFRM_Materialize;
    rsinfo->setResult = rows;
    rsinfo->setDesc = desc;
    MemoryContextSwitchTo(old);

    for (int k = 0; k < result.count; ++k) {
        Datum values[4];
        bool nulls[4] = {false, false, false, false};

        values[0] = Int32GetDatum(k + 1);
        values[1] = Int64GetDatum(list->ids[result.position[k]]);
        values[2] = CStringGetTextDatum(result.text[k]);
        values[3] = Int16GetDatum(result.certainty);
        tuplestore_putvalues(rows, desc, values, nulls);
    }
    return (Datum)0;
}

/* The names of the library's outcomes and word rules, as SQL shows them. */
static const char* const outcomeNames[] = {"none", "exact", "words", "ranked"};
static const char* const wordRuleNames[] = {
    "not_run",      "head_absent",    "head_only",       "first_differs", "all_equal",
    "second_empty", "second_initial", "second_particle", "second_equal",  "second_differs"};

static Datum CodeName(int code, const char* const* names, int count) {
    if (code >= 0 && code < count)
        return CStringGetTextDatum(names[code]);
    return CStringGetTextDatum(psprintf("%d", code));
}

/*
 * The first list position whose id is `id`.  Error: no entry has it
 * (22023).
 */
static int32 PositionOfId(const MatchList* list, int64 id) {
    for (int32 i = 0; i < list->count; ++i)
        if (list->ids[i] == id)
            return i;
    ereport(ERROR,
            (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
             errmsg("match list \"%s\" has no entry of id %lld", list->name, (long long)id)));
}

/*
 * The library's text of an explanation, made valid text of the database's
 * encoding: the text quotes the first bytes of an entry's key, and a cut
 * there can fall inside a multi-byte character, whose bytes are shown as
 * '?' like the control bytes the library replaces.
 */
static text* ExplanationText(const MatchList* list, const KestrelExplanation* explanation) {
    int32 length = KestrelExplainText(list->list, explanation, NULL, 0);
    int encoding = GetDatabaseEncoding();
    char* bytes;

    if (length < 0)
        elog(ERROR, "the explanation of an entry of list \"%s\" has no text", list->name);
    bytes = palloc(length + 1);
    if (KestrelExplainText(list->list, explanation, bytes, length + 1) != length)
        elog(ERROR, "the text of an explanation of list \"%s\" changed its length", list->name);
    for (int32 at = 0; at < length;) {
        int character = pg_encoding_verifymbchar(encoding, bytes + at, length - at);

        if (character > 0)
            at += character;
        else
            bytes[at++] = '?';
    }
    return cstring_to_text_with_len(bytes, length);
}

/*
 * Explains the entry of id `id` for a query, as kestrel.match answers it.
 * A blank query is explained as the answer it gets, certainty 0 and no
 * candidate: the query has no word, so no pass ran and no entry is ranked.
 */
Datum kestrel_explain(PG_FUNCTION_ARGS) {
    MatchList* list = UseList(PG_GETARG_TEXT_PP(0));
    int32 position = PositionOfId(list, PG_GETARG_INT64(2));
    TupleDesc desc = ResultDesc(fcinfo, "kestrel.explain");
    char bytes[QUERY_BYTES + 1];
    KestrelExplanation e;
    int16 status;
    Datum values[17];
    bool nulls[17];

    CHECK_FOR_INTERRUPTS();
    QueryBytes(PG_GETARG_TEXT_PP(1), bytes);
    status = KestrelExplain(list->list, bytes, position, &e);
    if (status == KestrelStatusEmptyQuery) {
        memset(&e, 0, sizeof e);
        e.position = position;
        e.outcome = KestrelOutcomeNone;
        e.wordRule = KestrelWordNotRun;
    } else if (status != KestrelStatusOk)
        LibraryFailed(status, list->name);

    memset(nulls, 0, sizeof nulls);
    values[0] = Int64GetDatum(list->ids[e.position]);
    values[1] = Int32GetDatum(e.rank);
    values[2] = CodeName(e.outcome, outcomeNames, lengthof(outcomeNames));
    values[3] = Int16GetDatum(e.certainty);
    values[4] = Int16GetDatum(e.bestScore);
    values[5] = Int16GetDatum(e.secondScore);
    values[6] = Int16GetDatum(e.score);
    values[7] = CodeName(e.wordRule, wordRuleNames, lengthof(wordRuleNames));
    values[8] = Int16GetDatum(e.wordPoints);
    values[9] = Int16GetDatum(e.similarity);
    values[10] = Int16GetDatum(e.matchedChars);
    values[11] = Int16GetDatum(e.longestRun);
    values[12] = Int16GetDatum(e.firstLetterBonus);
    values[13] = Int16GetDatum(e.prefixBonus);
    values[14] = Int16GetDatum(e.secondWordBonus);
    values[15] = Int16GetDatum(e.lengthPenalty);
    values[16] = PointerGetDatum(ExplanationText(list, &e));
    PG_RETURN_DATUM(HeapTupleGetDatum(heap_form_tuple(desc, values, nulls)));
}

/*
 * The planner's cost of a call of match, candidates or explain on a list
 * named by a constant: a match reads every entry of the list, about 4 ns
 * each (the declared COST 1000, 2.5 units, is that of 16000 names); an
 * explanation ranks the whole table too, a sort of n log n.  A list that
 * is not a constant, or not known, is left to the declared cost.
 */
Datum kestrel_list_cost(PG_FUNCTION_ARGS) {
    Node* request = (Node*)PG_GETARG_POINTER(0);
    SupportRequestCost* cost;
    FuncExpr* call;
    Node* list;
    int64 names;
    double operators;
    char* function;

    if (!IsA(request, SupportRequestCost))
        PG_RETURN_POINTER(NULL);
    cost = (SupportRequestCost*)request;
    call = (FuncExpr*)cost->node;
    if (call == NULL || !IsA(call, FuncExpr) || list_length(call->args) < 1)
        PG_RETURN_POINTER(NULL);
    list = linitial(call->args);
    if (cost->root != NULL)
        list = estimate_expression_value(cost->root, list);
    if (!IsA(list, Const) || ((Const*)list)->constisnull || ((Const*)list)->consttype != TEXTOID)
        PG_RETURN_POINTER(NULL);
    names = ListSize(DatumGetTextPP(((Const*)list)->constvalue));
    if (names < 0)
        PG_RETURN_POINTER(NULL);
    function = get_func_name(cost->funcid);
    if (function != NULL && strcmp(function, "explain") == 0)
        operators = 50 + 5.0 / 16 * (double)names * log2(Max(names, 2)) / log2(16000);
    else
        operators = 10 + (double)names / 16;
    cost->startup = 0;
    cost->per_tuple = operators * cpu_operator_cost;
    PG_RETURN_POINTER(cost);
}
