/*
 * liststore.h - a list's names as rows of kestrel.list_names.
 *
 * The names of a list are kept in chunks, a row of kestrel.list_names
 * holding the names and ids of LIST_CHUNK_NAMES consecutive positions or a
 * few more, numbered from 0: a source of millions of rows is written and
 * read a chunk at a time, and no value comes near a value's limit of 1 GB.
 * The rows are the functions' own: they are written as the table's owner,
 * whatever the caller may do on it (the privileges asked are those on
 * kestrel.lists), in the transaction that writes the definition, so that a
 * snapshot that shows a version of a definition shows its names.
 */
#ifndef KESTREL_PG_LISTSTORE_H
#define KESTREL_PG_LISTSTORE_H

#include "postgres.h"

#include "listcache.h"
#include "listsource.h"
#include "utils/snapshot.h"

#define LIST_CHUNK_NAMES 10000

/* Gathers a source's names into a list being built and into its rows. */
typedef struct ChunkWriter {
    NameSink sink; /* first: ReadListSource is handed &writer->sink */
    MatchList* list;
    Datum listName; /* text */
    MemoryContext context;
    Datum* names;
    Datum* ids;
    int filled;
    int32 chunk;
} ChunkWriter;

/*
 * Starts writing the rows of `list` (just made by NewMatchList), removing
 * those the definition had.  The definition's row must exist.
 */
extern void StartChunks(ChunkWriter* writer, MatchList* list);

/* Writes the last chunk; the list is then sealed. */
extern void FinishChunks(ChunkWriter* writer);

/* Removes the rows of a list's names. */
extern void RemoveChunks(const char* listName);

/*
 * Builds a list from its rows as `snapshot` shows them, in a memory
 * context under the current one.  Errors: rows that do not hold `count`
 * names in chunks from 0 (XX001), and those of AddToMatchList.
 */
extern MatchList* BuildFromStore(const char* name, int32 maxChoices, int32 count,
                                 Snapshot snapshot);

/*
 * Runs a statement of SPI as the owner of `relation`, in a security
 * restricted operation; answers SPI's code, and sets *version and *xmin to
 * the first two columns it returned when they are not NULL.
 */
extern int RunAsOwner(Oid relation, const char* sql, int nargs, Oid* types, Datum* values,
                      int64* version, TransactionId* xmin);

/* The table of a list's names, kestrel.list_names. */
extern Oid ListNamesRelation(void);

#endif
