/*
 * kestrel.h - the public interface of KESTREL, a personal-name matcher.
 *
 * A host builds a match list of reference names, matches query names
 * against it and receives the few list entries that most likely mean the
 * same person, best first, with a certainty from 0 to 10.
 *
 * Usage
 *   uint16_t list = 0;                 holds 0 before the first INITITEM
 *   int16_t status;
 *   INITITEM(&list, 5, "Smith John", &status);   once per reference name
 *   ...                                or all at once from a file of names:
 *   INITLOAD(&list, 5, "names.txt", &status);
 *   const char *results[KestrelMaxResults];
 *   int16_t certainty, count;
 *   if (PERFORMMATCH(&list, "smith john", &certainty, &count, results, &status))
 *       ... results[0] .. results[count-1], best first ...
 *   DESTROYMATCH(&list, &status);      sets list to 0
 *
 * Conventions shared by every export
 *   - Each export returns 1 on success and 0 on failure, and writes a status
 *     code (below) into *status; the value left there names the step at
 *     which the call ended.
 *   - A list is named by a 16-bit handle kept in a variable of the host's,
 *     passed by address.  A handle that does not name a live list (0, a
 *     released handle, any other number) is refused with a status code; it
 *     never reads or writes memory.
 *   - Names are strings of single bytes in any encoding; no conversion is
 *     made.  Only the ASCII letters a to z are case-folded.  Items and
 *     queries are taken up to their first 255 bytes.
 *   - Calls are synchronous and run on the caller's thread.  The library is
 *     not re-entrant: one call at a time in a process, and one list is never
 *     used by two calls at once.
 *   - No C++ exception crosses this interface.  Running out of heap memory
 *     while copying a name ends the process.
 *   - Errors are shown to the operator in the library's error dialog, drawn
 *     on standard error.  Those a host can act on are then returned as
 *     status codes (INITLOAD); any other ends the process with exit code
 *     999 (231 to the shell) once the dialog is closed, after flushing
 *     standard output and standard error and without running the host's
 *     exit handlers.
 */
#ifndef KESTREL_H
#define KESTREL_H

#include <stdint.h>

/* Version of this header; KestrelVersion() answers the library's. */
#define KESTREL_VERSION_MAJOR 1
#define KESTREL_VERSION_MINOR 0
#define KESTREL_VERSION_PATCH 0
#define KESTREL_VERSION_NUMBER                                                                     \
    (KESTREL_VERSION_MAJOR * 10000 + KESTREL_VERSION_MINOR * 100 + KESTREL_VERSION_PATCH)

#if defined(KESTREL_BUILDING) && defined(__GNUC__)
#define KESTREL_API __attribute__((visibility("default")))
#else
#define KESTREL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes written into *status. */
enum {
    KestrelStatusOk = 0,             /* the call did its work */
    KestrelStatusFailed = 101,       /* no such list, or a memory block could not be
                                        allocated, locked, unlocked or freed */
    KestrelStatusReadError = 102,    /* INITLOAD: the list file could not be opened or read */
    KestrelStatusNoData = 103,       /* INITLOAD: the list file held no names */
    KestrelStatusListClosed = 104,   /* INITITEM: the list no longer takes items, or the
                                        handle names no list */
    KestrelStatusTooManyItems = 105, /* the list already holds KestrelMaxItems names */
    KestrelStatusEmptyQuery = 106    /* PERFORMMATCH: the query is null, empty, spaces only,
                                        or begins with 256 or more spaces */
};

/* Fixed limits. */
enum {
    KestrelMaxItems = 16000, /* names a list can hold */
    KestrelMaxResults = 20   /* candidates a match can return */
};

/*
 * INITLOAD - build a list from a text file that holds one name per line.
 *   Creates a new list and writes its handle into *handle, whatever it held
 *   before (release a list it named first); maxChoices as for INITITEM.
 *   A line ends at a carriage return, a carriage return and line feed, or a
 *   line feed alone; a byte 26 or the end of the file ends the names.  Each
 *   line is taken up to its first 255 bytes, without its leading and
 *   trailing spaces (tabs stay); blank lines are skipped; names are stored
 *   as often as they occur, in file order.  The new list is ready for
 *   PERFORMMATCH and takes no items through INITITEM.
 *   A file that cannot be opened or read, and a file without names, are
 *   shown to the operator in the error dialog (drawn on standard error; it
 *   waits for a key only when an operator is at a terminal), and then fail
 *   with KestrelStatusReadError or KestrelStatusNoData.  More than 16000
 *   names fail with KestrelStatusTooManyItems, running out of memory blocks
 *   with KestrelStatusFailed.  A failed call leaves no list behind: the file
 *   is closed, everything read is released and *handle is left 0.
 */
KESTREL_API int32_t INITLOAD(uint16_t* handle, int16_t maxChoices, const char* fileName,
                             int16_t* status);

/*
 * INITITEM - build a list one name at a time.
 *   *handle must hold 0 for the first call: that call creates the list,
 *   writes its handle into *handle and fixes maxChoices, the most candidates
 *   PERFORMMATCH returns (0 to 20; 0 or less returns only exact matches;
 *   above 20 counts as 20).  Later calls ignore maxChoices.
 *   The item is stored without its leading and trailing spaces (tabs stay),
 *   cut to 255 bytes; an item that is empty or all spaces is ignored and the
 *   call still succeeds.  The library keeps its own copy.
 *   Fails with KestrelStatusListClosed once the list has been matched or was
 *   made by INITLOAD, or when *handle names no list; with
 *   KestrelStatusTooManyItems when it already holds 16000 names (the item is
 *   not stored); with KestrelStatusFailed when memory runs out, and then a
 *   list it was creating is released and *handle is left 0.
 */
KESTREL_API int32_t INITITEM(uint16_t* handle, int16_t maxChoices, const char* item,
                             int16_t* status);

/*
 * PERFORMMATCH - match one query against a list.
 *   The first match on a list built by INITITEM closes it to more items.
 *   On success writes *certainty (10 exact match, 9 to 0 graded from the
 *   best against the second-best score), *resultCount, and results[0] to
 *   results[*resultCount - 1], best first; later entries of results are not
 *   touched.  results needs room for max(maxChoices, 1) pointers, at most
 *   KestrelMaxResults: an exact match always returns exactly one candidate.
 *   The result strings are copies of list items owned by the list: read
 *   only, valid until the next PERFORMMATCH on this list or DESTROYMATCH.
 *   An exact match, or a match decided by the words alone, also writes the
 *   line "###Perfect match" to standard output.
 *   Fails with KestrelStatusEmptyQuery for a null, empty or all-space query
 *   (the previous results stay valid), with KestrelStatusFailed when
 *   *handle names no list or the list holds no names.
 */
KESTREL_API int32_t PERFORMMATCH(uint16_t* handle, const char* query, int16_t* certainty,
                                 int16_t* resultCount, const char** results, int16_t* status);

/*
 * DESTROYMATCH - release a list and every string in it.
 *   On success sets *handle to 0.  Result strings of the list are invalid
 *   afterwards.  Fails with KestrelStatusFailed when *handle names no list
 *   (a second DESTROYMATCH on the same variable included).
 */
KESTREL_API int32_t DESTROYMATCH(uint16_t* handle, int16_t* status);

/*
 * WEP - the library's exit procedure.  Releases nothing: a host destroys
 * its lists itself.  Returns 1.
 */
KESTREL_API int16_t WEP(int16_t exitType);

/*
 * KestrelVersion - the library's version as KESTREL_VERSION_NUMBER counts it
 * (10000 * major + 100 * minor + patch).  A host compares it with the
 * header's KESTREL_VERSION_NUMBER to check that header and library agree;
 * libraries of one major version keep the same interface.
 */
KESTREL_API int32_t KestrelVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* KESTREL_H */
