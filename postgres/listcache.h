/*
 * listcache.h - the match lists a backend has built, one per list name.
 *
 * A list's definition is a row of kestrel.lists; each write of it takes a
 * new version.  A backend builds a list from the row the first time it is
 * used and keeps it until a statement sees another version of the row.  The
 * row is read once per snapshot, not once per call: a join calls the match
 * functions once per row, and the lookup must cost next to nothing then.
 * A repeatable-read transaction keeps its snapshot: there the row is read
 * again at each statement, to check the privilege, not to build again.
 *
 * Each list lives in a memory context of its own; deleting the context
 * releases the library's list with it, so a list being built when an error
 * is raised goes with the statement's memory.
 */
#ifndef KESTREL_PG_LISTCACHE_H
#define KESTREL_PG_LISTCACHE_H

#include "postgres.h"

#include "datatype/timestamp.h"
#include "kestrel.h"

/* The snapshot under which a backend last read a list's definition. */
typedef struct SeenUnder {
    bool valid;
    Oid user;              /* the privilege to read the row is checked when it is read */
    TimestampTz statement; /* and at each statement, as a table's is */
    LocalTransactionId transaction;
    SubTransactionId subtransaction;
    CommandId command;
    TransactionId xmin;
    TransactionId xmax;
    uint64 completions;
} SeenUnder;

typedef struct MatchList {
    struct MatchList* next;
    MemoryContext context; /* holds this record, its name and ids */
    char* name;
    int nameLength;
    Oid relation; /* kestrel.lists, as the version was read from it */
    int64 version;
    KestrelList* list;
    int64* ids; /* the id of each list position */
    int32 count;
    SeenUnder seen;
} MatchList;

/*
 * The list named `name` as the active snapshot shows it, built now if this
 * backend has not built that version yet.  Errors: no such list (42704),
 * no right to read kestrel.lists (42501), and those of BuildMatchList.
 */
extern MatchList* UseList(const text* name);

/*
 * Builds a list from names and their ids (nulls: which names are null, or
 * NULL for none), in a memory context under the current one.  Names are
 * kept as a source's are (KeptName).  Errors: more than the library's limit
 * of names (54000), no names (22023), out of memory (53200).
 */
extern MatchList* BuildMatchList(const char* name, int32 maxChoices, int count, const Datum* names,
                                 const bool* nulls, const int64* ids);

/* Keeps a list built by BuildMatchList as the given version of its definition. */
extern void KeepList(MatchList* list, int64 version);

/* Releases the backend's list of that name, if it has one. */
extern void ForgetList(const char* name);

/* The table of definitions, kestrel.lists. */
extern Oid ListsRelation(void);

/* Raises the error that answers a failed status of the library. */
extern void pg_attribute_noreturn() LibraryFailed(int16 status, const char* listName);

#endif
