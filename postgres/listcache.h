/*
 * listcache.h - the match lists a backend has built, one per list name.
 *
 * A list's definition is a row of kestrel.lists, its names rows of
 * kestrel.list_names (liststore.h); each write of the definition takes a
 * new version.  A backend takes a list the first time it is used, mapped
 * from the server's file of that version (listshare.h) or built from the
 * rows, and keeps it until a statement sees another version of the row.  The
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
    const int64* ids; /* the id of each list position: ownIds, or the mapped file's */
    int32 count;
    int32 maxItems;    /* the most names it takes while it is built */
    int64* ownIds;     /* ids of a list built here */
    int64 idsCapacity; /* of ownIds */
    void* idsMap;      /* the mapping of a shared list's ids, and its length */
    size_t idsMapLength;
    bool shared; /* mapped from the server's file */
    SeenUnder seen;
} MatchList;

/* The most names a list of the 1.3 table holds: the library's positions. */
#define LIST_MOST_NAMES ((int32)(SIZEOF_VOID_P >= 8 ? PG_INT32_MAX : KestrelMaxItems32))

/*
 * The list named `name` as the active snapshot shows it, built now if this
 * backend has not built that version yet.  Errors: no such list (42704),
 * no right to read kestrel.lists (42501), and those of BuildMatchList.
 */
extern MatchList* UseList(const text* name);

/*
 * A record of a list of that name with no library list yet, in a memory
 * context under the current one; deleting the context releases the
 * library's list and unmaps the ids that the record then holds.
 */
extern MatchList* MatchListRecord(const char* name);

/*
 * An empty list that takes up to maxItems names, in a memory context under
 * the current one, for AddToMatchList and then SealMatchList.  It matches
 * on the caller's thread alone: a backend starts no thread.
 */
extern MatchList* NewMatchList(const char* name, int32 maxChoices, int32 maxItems);

/*
 * Adds a kept name (KeptName: its `length` bytes, no NUL among them) and
 * its id.  Errors: more than maxItems names (54000), out of memory (53200).
 */
extern void AddToMatchList(MatchList* list, const char* bytes, int length, int64 id);

/* Seals a list being built.  Errors: no names (22023), out of memory (53200). */
extern void SealMatchList(MatchList* list);

/*
 * The names of the list of that name as the active snapshot shows it, for
 * the planner; -1 when that is not known (no such list, no right to read
 * kestrel.lists, a list of 1.2.0's table, no snapshot).
 */
extern int64 ListSize(const text* name);

/* Keeps a list built by BuildMatchList as the given version of its definition. */
extern void KeepList(MatchList* list, int64 version);

/* Releases the backend's list of that name, if it has one. */
extern void ForgetList(const char* name);

/* The table of definitions, kestrel.lists. */
extern Oid ListsRelation(void);

/* Raises the error that answers a failed status of the library. */
extern void pg_attribute_noreturn() LibraryFailed(int16 status, const char* listName);

#endif
