/*
 * listsource.c - runs a list's source query and gathers its names and ids.
 *
 * The rows are fetched through a cursor a batch at a time and handed on as
 * they come, so that a source of millions of rows is never held whole, and
 * one that returns too many fails at the first name past the limit.
 *
 * A list is used by every session, and refreshed by whoever may: its source
 * must name the same relations, functions, operators and types whoever runs
 * it and from whatever session.  It runs under the schemas its creating
 * session named, kept with the definition, and pg_temp last, so that no
 * session's temporary table can stand in for a table of those schemas; and
 * it may read no temporary relation, which another session could not see
 * (as a materialized view may not).
 */
#include "postgres.h"

#include "catalog/namespace.h"
#include "catalog/pg_class.h"
#include "catalog/pg_namespace.h"
#include "catalog/pg_type.h"
#include "executor/spi.h"
#include "fmgr.h"
#include "lib/stringinfo.h"
#include "listsource.h"
#include "mb/pg_wchar.h"
#include "miscadmin.h"
#include "parser/parse_coerce.h"
#include "utils/acl.h"
#include "utils/builtins.h"
#include "utils/fmgroids.h"
#include "utils/guc.h"
#include "utils/lsyscache.h"
#include "utils/plancache.h"

/* How the id column's values become bigint. */
typedef struct IdReader {
    Oid type; /* the column's base type */
    CoercionPathType path;
    FmgrInfo cast; /* COERCION_PATH_FUNC */
    int castArguments;
    FmgrInfo output; /* COERCION_PATH_COERCEVIAIO */
} IdReader;

int KeptName(const char* text, int length, int* start) {
    int end = pg_mbcliplen(text, length, LIST_NAME_BYTES);
    int first = 0;

    while (first < end && text[first] == ' ')
        ++first;
    while (end > first && text[end - 1] == ' ')
        --end;
    *start = first;
    return end - first;
}

static bool IsTextType(Oid type) {
    return type == TEXTOID || type == VARCHAROID || type == BPCHAROID || type == NAMEOID;
}

static void PrepareIdReader(const char* listName, Oid columnType, IdReader* reader) {
    Oid function = InvalidOid;

    memset(reader, 0, sizeof *reader);
    reader->type = getBaseType(columnType);
    if (reader->type == INT8OID || reader->type == INT4OID || reader->type == INT2OID) {
        reader->path = COERCION_PATH_RELABELTYPE;
        return;
    }
    reader->path = find_coercion_pathway(INT8OID, reader->type, COERCION_EXPLICIT, &function);
    switch (reader->path) {
    case COERCION_PATH_RELABELTYPE:
        reader->type = INT8OID;
        return;
    case COERCION_PATH_FUNC:
        fmgr_info(function, &reader->cast);
        reader->castArguments = get_func_nargs(function);
        return;
    case COERCION_PATH_COERCEVIAIO: {
        Oid output;
        bool isVarlena;

        getTypeOutputInfo(reader->type, &output, &isVarlena);
        fmgr_info(output, &reader->output);
        return;
    }
    default:
        ereport(ERROR, (errcode(ERRCODE_DATATYPE_MISMATCH),
                        errmsg("second column of the source of list \"%s\" is of type %s, which "
                               "cannot be cast to bigint",
                               listName, format_type_be(columnType))));
    }
}

static int64 ReadId(const IdReader* reader, Datum value) {
    switch (reader->type) {
    case INT8OID:
        return DatumGetInt64(value);
    case INT4OID:
        return DatumGetInt32(value);
    case INT2OID:
        return DatumGetInt16(value);
    default:
        break;
    }
    if (reader->path == COERCION_PATH_FUNC) {
        FmgrInfo* cast = unconstify(FmgrInfo*, &reader->cast);

        if (reader->castArguments == 1)
            return DatumGetInt64(FunctionCall1(cast, value));
        return DatumGetInt64(FunctionCall3(cast, value, Int32GetDatum(-1), BoolGetDatum(true)));
    }
    return DatumGetInt64(OidInputFunctionCall(
        F_INT8IN, OutputFunctionCall(unconstify(FmgrInfo*, &reader->output), value), InvalidOid,
        -1));
}

/* The bytes of a value of the name column, whichever text type it is. */
static const char* NameBytes(Oid type, Datum value, int* length) {
    if (type == NAMEOID) {
        const char* s = NameStr(*DatumGetName(value));

        *length = (int)strlen(s);
        return s;
    } else {
        text* t = DatumGetTextPP(value);

        *length = VARSIZE_ANY_EXHDR(t);
        return VARDATA_ANY(t);
    }
}

static void CheckColumns(const char* listName, TupleDesc desc, Oid* nameType, IdReader* ids) {
    if (desc->natts < 1 || desc->natts > 2)
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                        errmsg("source of list \"%s\" returns %d columns", listName, desc->natts),
                        errdetail("A source returns the names, and optionally their ids.")));
    *nameType = getBaseType(TupleDescAttr(desc, 0)->atttypid);
    if (!IsTextType(*nameType))
        ereport(ERROR, (errcode(ERRCODE_DATATYPE_MISMATCH),
                        errmsg("first column of the source of list \"%s\" is of type %s, not text",
                               listName, format_type_be(TupleDescAttr(desc, 0)->atttypid)),
                        errhint("Cast the names to text.")));
    if (desc->natts == 2)
        PrepareIdReader(listName, TupleDescAttr(desc, 1)->atttypid, ids);
}

ArrayType* CurrentSourcePath(void) {
    List* schemas = fetch_search_path(false);
    Datum* names = palloc(sizeof(Datum) * Max(list_length(schemas), 1));
    int count = 0;
    ListCell* cell;

    foreach (cell, schemas) {
        Oid schema = lfirst_oid(cell);
        char* name;

        if (isAnyTempNamespace(schema))
            continue;
        name = get_namespace_name(schema);
        if (name != NULL)
            names[count++] = CStringGetTextDatum(name);
    }
    list_free(schemas);
    return construct_array(names, count, TEXTOID, -1, false, TYPALIGN_INT);
}

static bool MayUseSchema(Oid schema) {
#if PG_VERSION_NUM >= 160000
    return object_aclcheck(NamespaceRelationId, schema, GetUserId(), ACL_USAGE) == ACLCHECK_OK;
#else
    return pg_namespace_aclcheck(schema, GetUserId(), ACL_USAGE) == ACLCHECK_OK;
#endif
}

/*
 * Sets the search_path of a list's source, for the GUC nesting level the
 * caller opened: the path's schemas, then pg_temp.  A schema gone or not
 * usable is an error: the search_path would pass over it silently, and the
 * source's names would be found elsewhere.
 */
static void SetSourcePath(const char* listName, ArrayType* path) {
    StringInfoData setting;
    Datum* schemas;
    bool* nulls;
    int count;

    deconstruct_array(path, TEXTOID, -1, false, TYPALIGN_INT, &schemas, &nulls, &count);
    initStringInfo(&setting);
    for (int i = 0; i < count; ++i) {
        char* name;
        Oid schema;

        if (nulls[i])
            ereport(ERROR, (errcode(ERRCODE_DATA_CORRUPTED),
                            errmsg("the search path of match list \"%s\" holds a null", listName)));
        name = TextDatumGetCString(schemas[i]);
        schema = get_namespace_oid(name, true);
        if (!OidIsValid(schema))
            ereport(ERROR, (errcode(ERRCODE_INVALID_SCHEMA_NAME),
                            errmsg("schema \"%s\" of the search path of match list \"%s\" does "
                                   "not exist",
                                   name, listName),
                            errhint("Define the list again with kestrel.create_list(..., replace "
                                    "=> true) under the search_path its source is to run under.")));
        if (!MayUseSchema(schema))
            ereport(ERROR,
                    (errcode(ERRCODE_INSUFFICIENT_PRIVILEGE),
                     errmsg("permission denied for schema %s", name),
                     errdetail("The source of match list \"%s\" is looked up in that schema.",
                               listName)));
        appendStringInfo(&setting, "%s, ", quote_identifier(name));
    }
    appendStringInfoString(&setting, "pg_temp");
    (void)set_config_option("search_path", setting.data, PGC_USERSET, PGC_S_SESSION,
                            GUC_ACTION_SAVE, true, 0, false);
}

/* Refuses a source that reads a temporary relation. */
static void CheckNoTemporaryRelation(const char* listName, SPIPlanPtr plan) {
    ListCell* cell;

    foreach (cell, SPI_plan_get_plan_sources(plan)) {
        CachedPlanSource* query = lfirst(cell);
        ListCell* relation;

        foreach (relation, query->relationOids) {
            Oid oid = lfirst_oid(relation);

            if (get_rel_persistence(oid) == RELPERSISTENCE_TEMP)
                ereport(ERROR,
                        (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                         errmsg("source of list \"%s\" reads the temporary relation \"%s\"",
                                listName, get_rel_name(oid)),
                         errdetail("A list is used and refreshed by every session, and another "
                                   "session cannot read this session's temporary relations."),
                         errhint("Define the list on a table that every session can read.")));
        }
    }
}

int64 ReadListSource(const char* listName, const char* source, ArrayType* path, NameSink* sink) {
    int pathLevel = -1;
    SPIPlanPtr plan;
    Portal portal;
    Oid nameType;
    IdReader ids;
    bool hasIds;
    int64 row = 0;
    int64 count = 0;

    /* An error leaves the setting to the (sub)transaction's abort, which restores it. */
    if (path != NULL) {
        pathLevel = NewGUCNestLevel();
        SetSourcePath(listName, path);
    }
    if (SPI_connect() != SPI_OK_CONNECT)
        elog(ERROR, "SPI_connect failed");
    plan = SPI_prepare(source, 0, NULL);
    if (plan == NULL)
        elog(ERROR, "SPI_prepare failed: %s", SPI_result_code_string(SPI_result));
    if (!SPI_is_cursor_plan(plan))
        ereport(ERROR,
                (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                 errmsg("source of list \"%s\" is not a query that returns rows", listName)));
    if (path != NULL)
        CheckNoTemporaryRelation(listName, plan);
    portal = SPI_cursor_open(NULL, plan, NULL, NULL, false);
    CheckColumns(listName, portal->tupDesc, &nameType, &ids);
    hasIds = portal->tupDesc->natts == 2;

    for (;;) {
        SPITupleTable* table;
        uint64 fetched;

        CHECK_FOR_INTERRUPTS();
        SPI_cursor_fetch(portal, true, LIST_FETCH_ROWS);
        fetched = SPI_processed;
        if (fetched == 0)
            break;
        table = SPI_tuptable;
        for (uint64 i = 0; i < fetched; ++i) {
            HeapTuple tuple = table->vals[i];
            bool isNull;
            Datum value = SPI_getbinval(tuple, table->tupdesc, 1, &isNull);
            const char* bytes;
            int length, start;
            int64 id;

            ++row;
            if (isNull)
                continue;
            bytes = NameBytes(nameType, value, &length);
            length = KeptName(bytes, length, &start);
            if (length == 0)
                continue;
            if (hasIds) {
                Datum idValue = SPI_getbinval(tuple, table->tupdesc, 2, &isNull);

                if (isNull)
                    ereport(ERROR,
                            (errcode(ERRCODE_NULL_VALUE_NOT_ALLOWED),
                             errmsg("source of list \"%s\" returns a null id for the name \"%.*s\"",
                                    listName, length, bytes + start)));
                id = ReadId(&ids, idValue);
            } else
                id = row;
            sink->add(sink, bytes + start, length, id);
            ++count;
        }
        SPI_freetuptable(table);
        if (sink->batchDone != NULL)
            sink->batchDone(sink);
    }
    SPI_cursor_close(portal);
    SPI_finish();
    if (pathLevel >= 0)
        AtEOXact_GUC(true, pathLevel);

    if (count == 0)
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                        errmsg("source of list \"%s\" returns no names", listName)));
    return count;
}
