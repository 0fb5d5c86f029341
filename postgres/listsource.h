/*
 * listsource.h - the names of a match list, read from its source query.
 *
 * A list is defined by a query whose first column is the names (text) and
 * whose optional second column is each name's id (castable to bigint;
 * without it, the row's number from 1).  A list keeps each name as the
 * library stores it, cut to its byte limit and without leading and trailing
 * spaces; the cut falls on a character boundary, so a kept name is always
 * valid text of the database's encoding.  Blank names are skipped.
 */
#ifndef KESTREL_PG_LISTSOURCE_H
#define KESTREL_PG_LISTSOURCE_H

#include "postgres.h"

#include "utils/array.h"

#include "kestrel.h"

/* The bytes of a name the library keeps. */
#define LIST_NAME_BYTES KestrelMaxText

/* The rows a source is read in at a time. */
#define LIST_FETCH_ROWS 1000

/*
 * Where a source's names go, as they are read: `add` takes each kept name
 * (its bytes, not NUL-terminated) and its id; `batchDone`, if set, runs
 * after each batch of rows, when the sink may run statements of its own.
 */
typedef struct NameSink {
    void (*add)(struct NameSink* sink, const char* bytes, int length, int64 id);
    void (*batchDone)(struct NameSink* sink);
} NameSink;

/*
 * The schemas a source is looked up in, as a text[] of their names: those
 * the session's search_path names now (current_schemas(false)), its
 * temporary schema left out.
 */
extern ArrayType* CurrentSourcePath(void);

/*
 * Runs `source` with SPI and hands its names to `sink`, a batch of rows at
 * a time; answers the count of names.  The source's names (relations, functions, operators, types)
 * are looked up in the schemas of `path` and then pg_temp, and it may read
 * no temporary relation; a NULL path (a definition of the extension's 1.2.0
 * table) runs it under the session's search_path.  It runs with the
 * caller's privileges.  Errors: a schema of the path that no longer exists
 * (3F000) or that the caller may not use (42501); a temporary relation
 * (0A000); a source that is not a query returning one or two columns, or
 * that returns no names (22023); a first column that is not text or a
 * second that cannot be cast to bigint (42804); a null id (22004); and
 * those of the sink.
 */
extern int64 ReadListSource(const char* listName, const char* source, ArrayType* path,
                            NameSink* sink);

/*
 * The part of a name's `length` bytes that a list keeps: cut to
 * LIST_NAME_BYTES at a character boundary, then trimmed of spaces.  Sets
 * *start to its first byte and answers its length, 0 for a blank name.
 */
extern int KeptName(const char* text, int length, int* start);

#endif
