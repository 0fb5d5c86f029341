/*
 * listshare.h - one copy of a list for the whole server: a saved list file
 * that every backend and parallel worker maps.
 *
 * The table is the truth; the files are a cache of it, made by the first
 * process that needs a version of a list and mapped read-only by the
 * others, so that the pages of a list are in memory once however many
 * processes match it.  A file is named by what decides its contents: the
 * database, the table kestrel.lists (its oid, new when the extension is made
 * again), the definition's version and the transaction that wrote it (a
 * version taken again after a point-in-time recovery has another).  A file
 * that is missing, or that the library refuses (damaged, of another
 * release), is built again from the rows, which are never read from it.
 *
 * The files live in the data directory, in pgsql_tmp_kestrel/DATABASE:
 * outside the WAL, left out of base backups as the server's temporary
 * files are, so a standby or a restored backup builds its own.
 */
#ifndef KESTREL_PG_LISTSHARE_H
#define KESTREL_PG_LISTSHARE_H

#include "postgres.h"

#include "listcache.h"

typedef struct ShareKey {
    Oid relation; /* kestrel.lists */
    int64 version;
    TransactionId xmin; /* of the definition's row */
} ShareKey;

/*
 * The list of that key, mapped from its file as it was saved (its
 * max_choices, threads 0), in a memory context under the current one; NULL when there is no file of
 * that key that the library opens and that holds `count` names.
 */
extern MatchList* OpenSharedList(const char* name, const ShareKey* key, int32 count);

/*
 * Waits, as cancellable as any wait, until this process alone may build
 * the file of that key; answers what UnlockSharedList releases, -1 when the
 * files cannot be made at all (the list is then built in this process
 * alone).  An error releases the lock too.
 */
extern int LockSharedList(const char* name, const ShareKey* key);
extern void UnlockSharedList(int lock);

/*
 * Saves a list built in this process as the file of that key and maps the
 * file in its place, releasing the built copy; removes the files of the
 * list's older versions and those of databases dropped since.  When the
 * file cannot be saved (a full disk, a list the library does not save),
 * the list stays this process's own, and the key is marked unsaved, so
 * that the others build theirs without waiting in turn.
 */
extern void ShareBuiltList(MatchList* list, const ShareKey* key);

/* Whether ShareBuiltList could not save the file of that key. */
extern bool SharedListUnsaved(const char* name, const ShareKey* key);

/* Removes the files of a list, of every version. */
extern void RemoveSharedFiles(const char* name);

#endif
