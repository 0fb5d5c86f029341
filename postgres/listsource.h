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

/* The bytes of a name the library keeps. */
#define LIST_NAME_BYTES 255

/* The names a source returned, as a list keeps them, with their ids. */
typedef struct ListNames {
    int count;
    Datum* names; /* text */
    int64* ids;
} ListNames;

/*
 * Runs `source` with SPI and gathers its names in the current memory
 * context.  Errors: a source that is not a query returning one or two
 * columns, or that returns no names (22023); a first column that is not
 * text or a second that cannot be cast to bigint (42804); a null id
 * (22004); more names than a list holds (54000).
 */
extern void ReadListSource(const char* listName, const char* source, ListNames* out);

/*
 * The part of a name's `length` bytes that a list keeps: cut to
 * LIST_NAME_BYTES at a character boundary, then trimmed of spaces.  Sets
 * *start to its first byte and answers its length, 0 for a blank name.
 */
extern int KeptName(const char* text, int length, int* start);

#endif
