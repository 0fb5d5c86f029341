/*
 * listshare.c - the server's files of saved lists (listshare.h).
 *
 * A version's files: KEY.list, the library's saved list; KEY.ids, the id
 * of each of its positions (below); KEY.lock, which the process building
 * them holds locked (flock: released by the kernel if the process dies);
 * KEY.unsaved, left where they could not be saved.
 * KEY is RELATION-NAMEHASH-VERSION-XMIN, NAMEHASH a hash of the list's name
 * that finds its older versions.  The ids are written first and the list
 * last, each beside its place and renamed there once complete, so that a
 * list file is never seen without its ids.
 */
#include "postgres.h"

#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalog/pg_database.h"
#include "common/hashfn.h"
#include "kestrel.h"
#include "listshare.h"
#include "miscadmin.h"
#include "storage/fd.h"
#include "storage/latch.h"
#include "utils/syscache.h"
#include "utils/wait_event.h"

/* Relative to the data directory, every backend's working directory. */
#define SHARE_ROOT "pgsql_tmp_kestrel"

/* The header of KEY.ids, followed by the ids, in the server's byte order. */
typedef struct IdsHeader {
    char magic[8]; /* IDS_MAGIC */
    uint32 format; /* IDS_FORMAT */
    uint32 unused;
    int64 count;
    uint64 check; /* IdsCheck of the ids */
} IdsHeader;

#define IDS_MAGIC "\032KSTIDS\n"
#define IDS_FORMAT 1

static void DatabaseDirectory(char* path) {
    snprintf(path, MAXPGPATH, "%s/%u", SHARE_ROOT, MyDatabaseId);
}

static uint64 NameHash(const char* name) {
    return hash_bytes_extended((const unsigned char*)name, (int)strlen(name), 0);
}

static void FilePath(const char* name, const ShareKey* key, const char* suffix, char* path) {
    snprintf(path, MAXPGPATH, "%s/%u/%u-%016llx-%lld-%u%s", SHARE_ROOT, MyDatabaseId, key->relation,
             (unsigned long long)NameHash(name), (long long)key->version, key->xmin, suffix);
}

static bool MakeDirectories(void) {
    char path[MAXPGPATH];

    if (MakePGDirectory(SHARE_ROOT) != 0 && errno != EEXIST)
        return false;
    DatabaseDirectory(path);
    return MakePGDirectory(path) == 0 || errno == EEXIST;
}

static uint64 IdsCheck(const int64* ids, int64 count) {
    const unsigned char* bytes = (const unsigned char*)ids;
    uint64 left = (uint64)count * sizeof(int64);
    uint64 check = 0;

    while (left > 0) {
        int piece = (int)Min(left, (uint64)1 << 20);

        check = hash_bytes_extended(bytes, piece, check);
        bytes += piece;
        left -= piece;
    }
    return check;
}

static bool WriteAll(int fd, const void* data, size_t length) {
    const char* at = data;

    while (length > 0) {
        ssize_t written = write(fd, at, Min(length, (size_t)1 << 30));

        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        length -= (size_t)written;
    }
    return true;
}

static bool WriteIds(const char* path, const int64* ids, int32 count) {
    char temporary[MAXPGPATH];
    IdsHeader header;
    int fd;
    bool written;

    snprintf(temporary, sizeof temporary, "%s.%d.tmp", path, MyProcPid);
    memset(&header, 0, sizeof header);
    memcpy(header.magic, IDS_MAGIC, sizeof header.magic);
    header.format = IDS_FORMAT;
    header.count = count;
    header.check = IdsCheck(ids, count);
    fd = OpenTransientFile(temporary, O_WRONLY | O_CREAT | O_TRUNC | PG_BINARY);
    if (fd < 0)
        return false;
    written =
        WriteAll(fd, &header, sizeof header) && WriteAll(fd, ids, sizeof(int64) * (size_t)count);
    if (CloseTransientFile(fd) != 0)
        written = false;
    if (!written || rename(temporary, path) != 0) {
        (void)unlink(temporary);
        return false;
    }
    return true;
}

/* Maps the ids of a file of `count` ids, checked; false if it is not one. */
static bool MapIds(const char* path, int32 count, void** map, size_t* length) {
    int fd = OpenTransientFile(path, O_RDONLY | PG_BINARY);
    struct stat status;
    const IdsHeader* header;

    if (fd < 0)
        return false;
    *length = sizeof(IdsHeader) + sizeof(int64) * (size_t)count;
    if (fstat(fd, &status) != 0 || (uint64)status.st_size != *length) {
        CloseTransientFile(fd);
        return false;
    }
    *map = mmap(NULL, *length, PROT_READ, MAP_SHARED, fd, 0);
    CloseTransientFile(fd);
    if (*map == MAP_FAILED)
        return false;
    header = *map;
    if (memcmp(header->magic, IDS_MAGIC, sizeof header->magic) != 0 ||
        header->format != IDS_FORMAT || header->count != count ||
        header->check != IdsCheck((const int64*)(header + 1), count)) {
        (void)munmap(*map, *length);
        return false;
    }
    return true;
}

/* Opens the files of a key: the library's list and the mapped ids. */
static bool OpenFiles(const char* name, const ShareKey* key, int32 count, KestrelList** opened,
                      void** map, size_t* length) {
    char path[MAXPGPATH];

    FilePath(name, key, ".list", path);
    if (KestrelListOpen(path, NULL, opened) != KestrelStatusOk)
        return false;
    if (KestrelListCount(*opened) == count) {
        FilePath(name, key, ".ids", path);
        if (MapIds(path, count, map, length))
            return true;
    }
    KestrelListFree(*opened);
    *opened = NULL;
    return false;
}

static void Adopt(MatchList* list, KestrelList* opened, void* map, size_t length) {
    KestrelListFree(list->list);
    list->list = opened;
    list->idsMap = map;
    list->idsMapLength = length;
    list->ids = (const int64*)((const IdsHeader*)map + 1);
    list->shared = true;
}

MatchList* OpenSharedList(const char* name, const ShareKey* key, int32 count) {
    KestrelList* opened;
    void* map;
    size_t length;
    MatchList* list;

    if (!OpenFiles(name, key, count, &opened, &map, &length))
        return NULL;
    list = MatchListRecord(name);
    Adopt(list, opened, map, length);
    list->count = count;
    return list;
}

int LockSharedList(const char* name, const ShareKey* key) {
    char path[MAXPGPATH];
    int fd;

    if (!MakeDirectories())
        return -1;
    FilePath(name, key, ".lock", path);
    fd = OpenTransientFile(path, O_RDWR | O_CREAT | PG_BINARY);
    if (fd < 0)
        return -1;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            CloseTransientFile(fd);
            return -1;
        }
        (void)WaitLatch(MyLatch, WL_LATCH_SET | WL_TIMEOUT | WL_EXIT_ON_PM_DEATH, 10,
                        PG_WAIT_EXTENSION);
        ResetLatch(MyLatch);
        CHECK_FOR_INTERRUPTS();
    }
    return fd;
}

void UnlockSharedList(int lock) {
    if (lock >= 0)
        CloseTransientFile(lock);
}

/*
 * Removes the files of this database that no list will use again: those
 * of `name` older than `version` (every version when it is negative), and
 * those of another kestrel.lists, the extension's before it was made again.
 */
static void RemoveOlderFiles(const char* name, Oid relation, int64 version) {
    char directory[MAXPGPATH];
    DIR* dir;
    struct dirent* entry;
    uint64 hash = NameHash(name);

    DatabaseDirectory(directory);
    dir = AllocateDir(directory);
    if (dir == NULL)
        return;
    while ((entry = ReadDirExtended(dir, directory, LOG)) != NULL) {
        unsigned int fileRelation, fileXmin;
        unsigned long long fileHash;
        long long fileVersion;
        char path[MAXPGPATH];

        if (sscanf(entry->d_name, "%u-%16llx-%lld-%u", &fileRelation, &fileHash, &fileVersion,
                   &fileXmin) != 4)
            continue;
        if (version < 0 ? fileHash != hash
                        : fileRelation == relation && (fileHash != hash || fileVersion >= version))
            continue;
        snprintf(path, sizeof path, "%s/%s", directory, entry->d_name);
        (void)unlink(path);
    }
    FreeDir(dir);
}

/* Removes the folders of databases dropped since their lists were used. */
static void RemoveDroppedDatabases(void) {
    DIR* dir = AllocateDir(SHARE_ROOT);
    struct dirent* entry;

    if (dir == NULL)
        return;
    while ((entry = ReadDirExtended(dir, SHARE_ROOT, LOG)) != NULL) {
        char path[MAXPGPATH];
        Oid database;

        if (strspn(entry->d_name, "0123456789") != strlen(entry->d_name))
            continue;
        database = atooid(entry->d_name);
        if (!OidIsValid(database) || database == MyDatabaseId ||
            SearchSysCacheExists1(DATABASEOID, ObjectIdGetDatum(database)))
            continue;
        snprintf(path, sizeof path, "%s/%s", SHARE_ROOT, entry->d_name);
        (void)rmtree(path, true);
    }
    FreeDir(dir);
}

static void MarkUnsaved(const char* name, const ShareKey* key) {
    char path[MAXPGPATH];
    int fd;

    FilePath(name, key, ".unsaved", path);
    fd = OpenTransientFile(path, O_WRONLY | O_CREAT | PG_BINARY);
    if (fd >= 0)
        CloseTransientFile(fd);
}

bool SharedListUnsaved(const char* name, const ShareKey* key) {
    char path[MAXPGPATH];
    struct stat status;

    FilePath(name, key, ".unsaved", path);
    return stat(path, &status) == 0;
}

void ShareBuiltList(MatchList* list, const ShareKey* key) {
    char path[MAXPGPATH];
    KestrelList* opened;
    void* map;
    size_t length;
    int16 status;

    if (!MakeDirectories())
        return;
    RemoveOlderFiles(list->name, key->relation, key->version);
    RemoveDroppedDatabases();
    FilePath(list->name, key, ".ids", path);
    if (!WriteIds(path, list->ids, list->count)) {
        elog(DEBUG1, "the ids of match list \"%s\" could not be saved: %m", list->name);
        MarkUnsaved(list->name, key);
        return;
    }
    FilePath(list->name, key, ".list", path);
    status = KestrelListSave(list->list, path);
    if (status != KestrelStatusOk) {
        elog(DEBUG1, "match list \"%s\" could not be saved: %s", list->name,
             KestrelStatusText(status));
        FilePath(list->name, key, ".ids", path);
        (void)unlink(path);
        MarkUnsaved(list->name, key);
        return;
    }
    if (!OpenFiles(list->name, key, list->count, &opened, &map, &length))
        return;
    Adopt(list, opened, map, length);
    pfree(list->ownIds);
    list->ownIds = NULL;
    list->idsCapacity = 0;
}

void RemoveSharedFiles(const char* name) {
    RemoveOlderFiles(name, InvalidOid, -1);
}
