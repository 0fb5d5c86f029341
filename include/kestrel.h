/*
 * kestrel.h - the public interface of KESTREL, a personal-name matcher, and
 * its manual: the contract of each call (arguments, ownership, lifetime,
 * errors, threads) stands above its declaration.
 *
 * A host builds a match list of reference names, matches query names
 * against it and receives the few list entries that most likely mean the
 * same person, best first, with a certainty from 0 to 10: 10 for an exact
 * match (the same name but for letter case and the entry's spacing), 9 to 0
 * graded from how far the best candidate scores above the second best.
 *
 * Two interfaces build and match lists with the same engine and the same
 * answers:
 *   - the handle functions (INITLOAD, INITITEM, PERFORMMATCH, DESTROYMATCH,
 *     WEP, KestrelVersion): a list is named by a 16-bit handle kept in a
 *     variable of the host's, results are the list's, errors of a list file
 *     are shown to the operator;
 *   - the list API (since 1.1, below): a list is named by a pointer and may
 *     be matched from many threads at once, results are the caller's and
 *     carry each candidate's position, nothing is ever shown or printed.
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
 * Conventions shared by every call
 *   - Names are strings of single bytes in any encoding; no conversion is
 *     made.  Only the ASCII letters a to z are case-folded.  Names and
 *     queries are taken up to their first KestrelMaxText (255) bytes.
 *   - A query is compared as it stands, upper-cased: the list's names are
 *     trimmed and their runs of blanks (spaces and tabs) count as one space,
 *     but a query's leading, trailing or repeated spaces, and its tabs,
 *     count as characters and lower its scores (against a list holding
 *     "Smith John", "smith john " gets certainty 4 where "smith john" gets
 *     10).  Pass queries trimmed, with single spaces between words.
 *   - Calls are synchronous: each returns when its work is done.  Every call
 *     runs on the caller's thread alone, but KestrelMatch and KestrelExplain
 *     on a list whose options ask for threads (since 1.3), which share
 *     their work with threads of the list's own while the caller waits.
 *     Which calls may run at once is told for each interface below.
 *   - No C++ exception crosses this interface.
 *
 * Conventions of the handle functions
 *   - INITLOAD, INITITEM, PERFORMMATCH and DESTROYMATCH return 1 on success
 *     and 0 on failure, and write a status code (below) into *status; the
 *     value left there names the step at which the call ended.  status must
 *     not be null: a call given none does nothing and returns 0.
 *   - A handle that does not name a live list (0, a released handle, any
 *     other number) is refused with a status code; it never reads or
 *     writes memory.
 *   - Threads: any number of threads may call the handle functions at the
 *     same time, each call on its own list; one list is never used by two
 *     calls at once (the host keeps it to one thread at a time, or locks
 *     it).
 *   - Running out of heap memory while copying a name ends the process (the
 *     list API reports it instead).
 *   - Errors are shown to the operator in the library's error dialog, drawn
 *     on standard error (on Windows a dialog window, which waits for its OK
 *     button wherever a desktop is shown).  Those a host can act on are then
 *     returned as status codes (INITLOAD); any other (a damaged message
 *     resource) ends the process with exit code 999 (231 to a POSIX shell)
 *     once the dialog is closed, after flushing standard output and standard
 *     error and without running the host's exit handlers.
 */
#ifndef KESTREL_H
#define KESTREL_H

#include <stdint.h>

/* Version of this header; KestrelVersion() answers the library's. */
#define KESTREL_VERSION_MAJOR 1
#define KESTREL_VERSION_MINOR 3
#define KESTREL_VERSION_PATCH 0
#define KESTREL_VERSION_NUMBER                                                                     \
    (KESTREL_VERSION_MAJOR * 10000 + KESTREL_VERSION_MINOR * 100 + KESTREL_VERSION_PATCH)

#if defined(KESTREL_BUILDING) && defined(__GNUC__) && !defined(_WIN32)
#define KESTREL_API __attribute__((visibility("default")))
#else
#define KESTREL_API
#endif

/* The calling convention of every export: __stdcall on 32-bit Windows, as
 * hosts that declare a DLL's functions themselves expect; the platform's own
 * elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define KESTREL_CALL __stdcall
#else
#define KESTREL_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes: written into *status by the handle functions, answered by
 * the list API's. */
enum {
    KestrelStatusOk = 0,             /* the call did its work */
    KestrelStatusFailed = 101,       /* no such list, a null argument, a list without
                                        names to match, a negative count, or memory (a
                                        block or the heap) could not be allocated,
                                        locked, unlocked or freed */
    KestrelStatusReadError = 102,    /* INITLOAD, KestrelListLoad: the list file could
                                        not be opened or read */
    KestrelStatusNoData = 103,       /* INITLOAD, KestrelListLoad: the list file held no
                                        names */
    KestrelStatusListClosed = 104,   /* INITITEM, KestrelListAdd: the list no longer takes
                                        names (it was matched, loaded or sealed), or
                                        INITITEM's handle names no list */
    KestrelStatusTooManyItems = 105, /* the list already holds KestrelMaxItems names, or
                                        the maxItems of its options (since 1.3) */
    KestrelStatusEmptyQuery = 106,   /* PERFORMMATCH, KestrelMatch, KestrelMatchMany: the
                                        query is null, empty, spaces only, or begins with
                                        256 or more spaces */
    KestrelStatusBadListFile = 107,  /* KestrelListOpen (since 1.3): the file is no saved
                                        list (empty, a file of names), or it is truncated
                                        or damaged */
    KestrelStatusFileVersion = 108,  /* KestrelListOpen (since 1.3): the saved list was
                                        written in a format or on a system of a byte
                                        order that this library does not read */
    KestrelStatusWriteError = 109,   /* KestrelListSave (since 1.3): the file could not
                                        be written */
    KestrelStatusFileInUse = 110     /* KestrelListSave (since 1.3): the system will not
                                        replace the file while a process maps it
                                        (Windows); the old file stays as it was */
};

/* Fixed limits. */
enum {
    KestrelMaxItems = 16000, /* names a list of the handle functions can hold, and a list of
                                the list API made without options (KestrelListNew,
                                KestrelListLoad); KestrelListOptions lifts it */
    KestrelMaxResults = 20,  /* candidates a match can return */
    KestrelMaxText = 255,    /* bytes of a name or a query that count (since 1.3) */
    KestrelMaxThreads = 256  /* the most threads KestrelListOptions may ask for (since 1.3) */
};

/*
 * INITLOAD - build a list from a text file that holds one name per line.
 *   Creates a new list and writes its handle into *handle, whatever it held
 *   before (release a list it named first); maxChoices as for INITITEM.
 *   A line ends at a carriage return, a carriage return and line feed, or a
 *   line feed alone; a byte 26 or the end of the file ends the names; a
 *   UTF-8 byte-order mark at the start of the file is skipped.  Each line
 *   is taken up to its first KestrelMaxText bytes, without its leading and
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
KESTREL_API int32_t KESTREL_CALL INITLOAD(uint16_t* handle, int16_t maxChoices,
                                          const char* fileName, int16_t* status);

/*
 * INITITEM - build a list one name at a time.
 *   *handle must hold 0 for the first call: that call creates the list,
 *   writes its handle into *handle and fixes maxChoices, the most candidates
 *   PERFORMMATCH returns (0 to 20; 0 or less returns only exact matches;
 *   above 20 counts as 20).  Later calls ignore maxChoices.
 *   The item is stored without its leading and trailing spaces (tabs stay),
 *   cut to KestrelMaxText bytes; an item that is empty or all spaces is
 *   ignored and the call still succeeds.  The library keeps its own copy:
 *   the caller's string may go as soon as the call returns.
 *   Fails with KestrelStatusListClosed once the list has been matched or was
 *   made by INITLOAD, or when *handle names no list; with
 *   KestrelStatusTooManyItems when it already holds 16000 names (the item is
 *   not stored); with KestrelStatusFailed for a null handle or when memory
 *   blocks run out, and then a list it was creating is released and *handle
 *   is left 0.
 */
KESTREL_API int32_t KESTREL_CALL INITITEM(uint16_t* handle, int16_t maxChoices, const char* item,
                                          int16_t* status);

/*
 * PERFORMMATCH - match one query against a list.
 *   The first call on a list built by INITITEM, whatever its query, builds
 *   the list's match keys and closes it to more items.
 *   On success writes *certainty (10 exact match, 9 to 0 graded from the
 *   best against the second-best score), *resultCount, and results[0] to
 *   results[*resultCount - 1], best first; later entries of results are not
 *   touched.  results needs room for max(maxChoices, 1) pointers, at most
 *   KestrelMaxResults: an exact match always returns exactly one candidate.
 *   The result strings are copies of list items owned by the list: read
 *   only, valid until the next PERFORMMATCH on this list or DESTROYMATCH.
 *   An exact match, or a match decided by the words alone, also writes the
 *   line "###Perfect match" to standard output (a failed write is dropped).
 *   Fails with KestrelStatusEmptyQuery for a null, empty or all-space query
 *   (the previous results stay valid), with KestrelStatusFailed when
 *   *handle names no list, the list holds no names, or memory blocks run
 *   out.
 */
KESTREL_API int32_t KESTREL_CALL PERFORMMATCH(uint16_t* handle, const char* query,
                                              int16_t* certainty, int16_t* resultCount,
                                              const char** results, int16_t* status);

/*
 * DESTROYMATCH - release a list and every string in it.
 *   On success sets *handle to 0.  Result strings of the list are invalid
 *   afterwards.  Fails with KestrelStatusFailed when *handle names no list
 *   (a second DESTROYMATCH on the same variable included).
 */
KESTREL_API int32_t KESTREL_CALL DESTROYMATCH(uint16_t* handle, int16_t* status);

/*
 * WEP - the library's exit procedure.  Releases nothing: a host destroys
 * its lists itself.  Returns 1.
 */
KESTREL_API int16_t KESTREL_CALL WEP(int16_t exitType);

/*
 * KestrelVersion - the library's version as KESTREL_VERSION_NUMBER counts it
 * (10000 * major + 100 * minor + patch).  A host compares it with the
 * header's KESTREL_VERSION_NUMBER to check that header and library agree;
 * libraries of one major version keep the same interface, and a host of the
 * list API needs 10100 or more.
 */
KESTREL_API int32_t KESTREL_CALL KestrelVersion(void);

/*
 * The list API (since 1.1) - lists for hosts that match from many threads
 * or at scale.
 *
 * A KestrelList lives in ordinary memory and is named by a pointer.  It is
 * built like a list of INITITEM and INITLOAD and matched by the same engine
 * as PERFORMMATCH, with the same answers, but:
 *   - results are the caller's (a KestrelResult), and carry each
 *     candidate's position in the list, so a host can join an answer back
 *     to its own records, duplicates included;
 *   - nothing is written to standard output or standard error and no dialog
 *     is shown: a file that cannot be read is only a status code;
 *   - running out of memory answers KestrelStatusFailed and leaves the list
 *     as it was; it never ends the process;
 *   - null arguments are refused with KestrelStatusFailed, never read.
 * Each function that answers int16_t answers a status code, KestrelStatusOk
 * on success; KestrelStatusText says it in words.
 *
 * Threads: adding names (KestrelListAdd) is one thread's at a time, with no
 * other call on that list meanwhile.  Once the names are in, any number of
 * threads may call KestrelListSeal, KestrelMatch, KestrelMatchMany,
 * KestrelListCount, KestrelListItem and the explanation calls (since 1.2)
 * on it at once: an open list is sealed once, by the first call that seals
 * it, and the others wait for that.  KestrelListFree only once no other
 * call uses the list.  No state is shared between lists.  A list made with
 * options (since 1.3, below) may keep threads of its own for KestrelMatch
 * and KestrelExplain; every other call of the list API runs on the
 * caller's thread alone.
 *
 *   KestrelList *list = NULL;
 *   KestrelListLoad("names.txt", 5, &list);       or KestrelListNew + Add
 *   KestrelResult r;
 *   if (KestrelMatch(list, "SMITH JOHN", &r) == KestrelStatusOk)
 *       ... r.text[0] .. r.text[r.count - 1], at r.position[...] ...
 *   KestrelListFree(list);
 */
typedef struct KestrelList KestrelList;

/*
 * KestrelResult - the answer of one KestrelMatch (since 1.1).
 *   The caller's: on its stack or in its arrays.  A position counts the
 *   names stored in the list, from 0, in the order they were added or read;
 *   blank names are not stored and take no position, and of equal names an
 *   exact match answers the first.  The text pointers belong to the list,
 *   read only, and stay valid until KestrelListFree (not only until the
 *   next match).
 */
typedef struct KestrelResult {
    int16_t certainty;                   /* 0 to 10, as PERFORMMATCH */
    int16_t count;                       /* candidates below, 0 to KestrelMaxResults */
    int32_t position[KestrelMaxResults]; /* each candidate's place in the list, from 0,
                                            best first */
    const char* text[KestrelMaxResults]; /* its item text, owned by the list */
} KestrelResult;

/*
 * KestrelListNew - create an empty list that takes items (since 1.1).
 *   maxChoices as for INITITEM (0 to 20; 0 or less: exact matches only;
 *   above 20 counts as 20).  On success *list holds the new list; on failure
 *   (out of memory) it is set to null.  Release it with KestrelListFree.
 */
KESTREL_API int16_t KESTREL_CALL KestrelListNew(int16_t maxChoices, KestrelList** list);

/*
 * KestrelListAdd - add one name, as a later INITITEM does (since 1.1).
 *   Stored without leading and trailing spaces (tabs stay), cut to
 *   KestrelMaxText bytes, as a copy of the list's own; an empty or
 *   all-space name is ignored and the call succeeds.  Fails with
 *   KestrelStatusListClosed once the list is sealed,
 *   KestrelStatusTooManyItems when it holds 16000 names (a list made with
 *   options: its maxItems, since 1.3), KestrelStatusFailed for a null
 *   argument or when memory runs out; on failure the list is unchanged.
 */
KESTREL_API int16_t KESTREL_CALL KestrelListAdd(KestrelList* list, const char* name);

/*
 * KestrelListLoad - create a sealed list from a file of names (since 1.1).
 *   The file is read as INITLOAD reads it (line ends, byte 26, the
 *   byte-order mark, trimming, the cut at KestrelMaxText bytes); maxChoices
 *   as for INITITEM.
 *   Shows no dialog: a file that cannot be opened or read answers
 *   KestrelStatusReadError (errno tells why), a file without names
 *   KestrelStatusNoData, more than 16000 names KestrelStatusTooManyItems, a
 *   null argument or running out of memory KestrelStatusFailed.  On success
 *   *list holds the list, to release with KestrelListFree; on failure it is
 *   set to null and nothing is kept.
 *   Since 1.2: the path is UTF-8 on every platform.  Windows opens the
 *   file by its UTF-16 form, so any character will do, and a name that is
 *   no valid UTF-8 fails as a missing file does (errno ENOENT); INITLOAD's
 *   file name stays in the ANSI code page there.
 */
KESTREL_API int16_t KESTREL_CALL KestrelListLoad(const char* fileName, int16_t maxChoices,
                                                 KestrelList** list);

/*
 * KestrelListSeal - build the list's match keys and close it to items
 *   (since 1.1).  Sealing a sealed list does nothing and succeeds.  Fails
 *   with KestrelStatusFailed for a null list or when memory runs out (the
 *   list stays open and unchanged).
 */
KESTREL_API int16_t KESTREL_CALL KestrelListSeal(KestrelList* list);

/*
 * KestrelMatch - match one query, as PERFORMMATCH does (since 1.1).
 *   Seals an open list first (see Threads above).  On success fills
 *   *result: the same certainty, count and candidates in the same order as
 *   PERFORMMATCH on a list of the same items, and each candidate's
 *   position; entries after count are zero and null.  The query is compared
 *   as it stands, up to its first KestrelMaxText bytes (see the conventions
 *   above).
 *   Fails, leaving *result untouched, with KestrelStatusEmptyQuery for a
 *   null, empty or all-space query, KestrelStatusFailed for a list that
 *   holds no names, a null argument, or when memory runs out.
 */
KESTREL_API int16_t KESTREL_CALL KestrelMatch(KestrelList* list, const char* query,
                                              KestrelResult* result);

/*
 * KestrelMatchMany - match `count` queries, each exactly as KestrelMatch
 *   would, on the caller's thread (since 1.1).  Seals an open list first.
 *   queries, results and statuses hold count entries each; results[k] and
 *   statuses[k] are query k's answer and status (KestrelStatusOk or
 *   KestrelStatusEmptyQuery; a query that fails leaves results[k] zeroed).
 *   Faster per query than a loop of KestrelMatch: the list's data is read
 *   once for a group of queries.  Split a large batch into chunks, one per
 *   thread, to use several cores.
 *   Answers KestrelStatusOk when every query was tried; KestrelStatusFailed,
 *   touching no result, for a null list, a null array when count is above
 *   0, a negative count, a list that holds no names, or when memory runs
 *   out.
 */
KESTREL_API int16_t KESTREL_CALL KestrelMatchMany(KestrelList* list, const char* const* queries,
                                                  int32_t count, KestrelResult* results,
                                                  int16_t* statuses);

/* KestrelListCount - the names the list holds; 0 for a null list (since 1.1). */
KESTREL_API int32_t KESTREL_CALL KestrelListCount(const KestrelList* list);

/*
 * KestrelListItem - the stored name at a position, from 0; null for a
 *   position outside the list or a null list (since 1.1).  Owned by the
 *   list, valid until KestrelListFree.
 */
KESTREL_API const char* KESTREL_CALL KestrelListItem(const KestrelList* list, int32_t position);

/*
 * KestrelListFree - release a list and everything in it; null does nothing
 *   (since 1.1).  Every text pointer of the list is invalid afterwards.  No
 *   other call may be using the list.
 */
KESTREL_API void KESTREL_CALL KestrelListFree(KestrelList* list);

/*
 * KestrelStatusText - a short English sentence for a status code, and one
 *   for an unknown code (since 1.1).  A static string: never freed, valid
 *   for ever, safe from any thread.
 */
KESTREL_API const char* KESTREL_CALL KestrelStatusText(int16_t status);

/*
 * Explanations (since 1.2) - how a query's answer came about, entry by
 * entry: the word points and the similarity score that made an entry's
 * score, its place in the query's whole ranking, and the two scores the
 * certainty was graded from.  An entry that was not proposed is explained
 * as well as a candidate.
 */

/* How the query was answered. */
enum KestrelOutcome {
    KestrelOutcomeNone = 0,  /* no candidate: no first word, or no entry scored above 0 */
    KestrelOutcomeExact = 1, /* an entry's key equals the query (certainty 10) */
    KestrelOutcomeWords = 2, /* the word pass decided (its best score above 400) */
    KestrelOutcomeRanked = 3 /* word points plus the similarity score, ranked */
};

/* The step of the word pass's scoring of one key that gave the entry its
   word points, in the order the steps are tried. */
enum KestrelWordRule {
    KestrelWordNotRun = 0,         /* exact match, or no first word: no word pass */
    KestrelWordHeadAbsent = 1,     /* the query's head is not in the key: 0 points */
    KestrelWordHeadOnly = 2,       /* head found, the key has more than three words: 15 */
    KestrelWordFirstDiffers = 3,   /* first words differ: 35 */
    KestrelWordAllEqual = 4,       /* second and third words equal too: 35 + 1500 */
    KestrelWordSecondEmpty = 5,    /* second words equal and empty: 35 + 175 */
    KestrelWordSecondInitial = 6,  /* second words equal, one letter: 35 + 300 */
    KestrelWordSecondParticle = 7, /* second words equal, a particle: 35 + 100 */
    KestrelWordSecondEqual = 8,    /* second words equal: 35 + 700 */
    KestrelWordSecondDiffers = 9   /* first words equal, second differ: 35 + the bonuses of
                                      the second words' comparison */
};

/* The explanation of one entry for one query. */
typedef struct KestrelExplanation {
    int32_t position;    /* the entry explained, from 0 */
    int32_t rank;        /* its place from 1 in the query's whole ranking: the order the
                            ranking's sort gives every entry, not only the first 20; 0
                            when the query was not ranked (outcome None; for Exact every
                            entry but the matching one, which has rank 1) */
    int16_t outcome;     /* the query's KestrelOutcome */
    int16_t certainty;   /* the query's, as KestrelMatch answers it */
    int16_t bestScore;   /* the two scores the certainty was graded from; */
    int16_t secondScore; /*   0 and 0 for None and Exact */
    int16_t score;       /* the entry's score as ranked, or as it stood when nothing was
                            ranked (16-bit, as the ranking compares it) */
    int16_t wordRule;    /* KestrelWordRule */
    int16_t wordPoints;  /* the points the word pass gave the entry */
    /* the similarity score of the entry and its parts; all 0 unless the similarity pass ran
       (outcome Ranked, or None when it ran and no entry scored above 0) */
    int16_t similarity;       /* the score added, 0 to 30000 */
    int16_t matchedChars;     /* query characters found in the key (4 points each) */
    int16_t longestRun;       /* the longest run of characters found in a row */
    int16_t firstLetterBonus; /* 40 when the first letters agree, else 0 */
    int16_t prefixBonus;      /* for the key's first longestRun characters found in the query */
    int16_t secondWordBonus;  /* the same for the key's second word */
    int16_t lengthPenalty;    /* 46, 24 or 0 for the difference in length (before the score's
                                 floor at 0) */
} KestrelExplanation;

/*
 * KestrelExplain - explain entry `position` (from 0) for `query`, as
 *   KestrelMatch would answer the query on the list (since 1.2).
 *   Seals an open list first.  On success fills *explanation.  Fails,
 *   leaving *explanation untouched, with the statuses of KestrelMatch
 *   (KestrelStatusEmptyQuery for a null, empty or all-space query,
 *   KestrelStatusFailed for a list that holds no names, a null argument, or
 *   when memory runs out), and with KestrelStatusFailed for a position
 *   outside the list.  Takes a few times as long as a match.
 *   Threads: as KestrelMatch.
 */
KESTREL_API int16_t KESTREL_CALL KestrelExplain(KestrelList* list, const char* query,
                                                int32_t position, KestrelExplanation* explanation);

/*
 * KestrelExplainText - an English text of an explanation for a person: the
 *   entry's name (control bytes shown as '?'), the outcome, the word rule and
 *   its points, the similarity score's parts, the rank and where the
 *   certainty came from (since 1.2).
 *   Every line ends with '\n'; the text holds no other control byte.
 *   Written as snprintf writes: at most size-1 bytes and a terminating zero
 *   when size > 0 (buffer may be null when size is 0).  Answers the length
 *   of the whole text, without its terminating zero, so a host can call it
 *   once with size 0 and again with a buffer of that length plus one; -1
 *   for a null list or explanation, a negative size, a null buffer with a
 *   positive size, a list still open (it has explained nothing yet), or an
 *   explanation of a position outside the list (nothing is written then).
 *   Any field values are safe to pass; the text shows those no explanation
 *   has as numbers.
 */
KESTREL_API int32_t KESTREL_CALL KestrelExplainText(const KestrelList* list,
                                                    const KestrelExplanation* explanation,
                                                    char* buffer, int32_t size);

/*
 * Lists of any size (since 1.3) - a list made with options holds up to
 * maxItems names instead of KestrelMaxItems, and may split one match over
 * several threads.  Its answers are those of a list made without options
 * (for a list of up to 16000 names, exactly those of PERFORMMATCH): the
 * same scores, the same ranking of the whole table, ties included, the same
 * certainty and candidates, for every threads value and on every
 * instruction set and system.  Every other call takes such a list as any
 * other.
 *
 * Threads: a list whose options ask for threads above 1 keeps a pool of
 * threads - 1 threads of its own, started by the first KestrelMatch or
 * KestrelExplain that can use them (a list of over 16000 names; smaller
 * lists are matched on the caller's thread alone) and ended by
 * KestrelListFree.  A match splits its passes over slices of the list and
 * works on them itself while the pool's idle threads take the others; it
 * returns once all are done.  Calls from many host threads at once share the
 * same pool: the list never runs more than threads - 1 threads of its own,
 * however many callers it has, and each call progresses on its caller's
 * thread even while the pool is busy with others.  Threads that cannot be
 * started are done without.  A process that forks keeps the pool in its
 * parent; the child matches on its calling threads alone.
 * KestrelMatchMany runs on the caller's thread (split a batch by thread
 * instead).
 *
 * Memory: a list takes about 220 bytes a name, its names' texts included
 * (names of some 20 bytes), whatever its size; while it runs, a match on
 * it takes scratch memory of about 12 bytes a name, a KestrelMatchMany
 * call about 40 and an explanation about 24.  A 32-bit build is limited
 * by its address space: there maxItems may be at most KestrelMaxItems32,
 * and running out of memory below it answers KestrelStatusFailed as ever.
 */
enum { KestrelMaxItems32 = 4000000 /* maxItems of a 32-bit build (since 1.3) */ };

/* KestrelListOptions - how a list is made (since 1.3).  Zero-fill it, set
 * size, then the fields wanted: a zero field takes its default. */
typedef struct KestrelListOptions {
    uint32_t size;      /* sizeof(KestrelListOptions); later releases add fields at the end */
    int16_t maxChoices; /* as KestrelListNew */
    int32_t maxItems;   /* names the list may hold: 0 means 16000; up to 2147483647 */
    int32_t threads;    /* threads one KestrelMatch or KestrelExplain on this list may use; 0
                           or 1: the caller's only */
} KestrelListOptions;

/*
 * KestrelListCreate - create an empty list that takes items, as
 *   KestrelListNew does, made as the options say (since 1.3).
 *   KestrelListAdd then fails with KestrelStatusTooManyItems once the list
 *   holds maxItems names.  Fails, setting *list to null, with
 *   KestrelStatusFailed for a null argument, a size smaller than the
 *   structure of 1.3 (16 bytes), a negative maxItems or one above
 *   KestrelMaxItems32 on a 32-bit build, threads below 0 or above
 *   KestrelMaxThreads, or when memory runs out.  A larger size is taken as
 *   a later release's structure: its fields after those known here are
 *   ignored.  Release the list with KestrelListFree.
 */
KESTREL_API int16_t KESTREL_CALL KestrelListCreate(const KestrelListOptions* options,
                                                   KestrelList** list);

/*
 * KestrelListLoadWith - create a sealed list from a file of names, as
 *   KestrelListLoad does, made as the options say (since 1.3).
 *   A file of more than maxItems names fails with KestrelStatusTooManyItems;
 *   options as for KestrelListCreate, which fail as it says; every other
 *   status as KestrelListLoad.
 */
KESTREL_API int16_t KESTREL_CALL KestrelListLoadWith(const char* fileName,
                                                     const KestrelListOptions* options,
                                                     KestrelList** list);

/*
 * KestrelListSave - seal the list and write it to a file, made beside it
 *   and renamed over it once complete (since 1.3).  The path is UTF-8.
 *   The file holds the names, their keys and the key data the matches read
 *   (docs/list-file.md), so that KestrelListOpen needs no building; it is
 *   the same file on every instruction set.  A reader of the old file,
 *   even one that has it open or mapped, keeps the old file whole; a new
 *   opener sees the old file or the new one, never a part.  Windows will
 *   not replace a file while a process maps it: the save then fails with
 *   KestrelStatusFileInUse and the old file stays.  A crash during the save
 *   may leave a file named path.<process>-<n>.tmp beside it.
 *   Fails with KestrelStatusFailed for a null argument, a list without
 *   names, or when memory runs out; KestrelStatusWriteError when the file
 *   cannot be made, written or renamed.  Sealing as KestrelListSeal; the
 *   list may be matched by other threads meanwhile.
 */
KESTREL_API int16_t KESTREL_CALL KestrelListSave(KestrelList* list, const char* path);

/*
 * KestrelListOpen - open a list saved by KestrelListSave (since 1.3):
 *   sealed, read only, mapped, its pages shared between processes.  options
 *   may be null (the saved maxChoices, threads 0); of options, maxChoices
 *   (0 to 20, as KestrelListNew's) and threads apply, maxItems is
 *   ignored.  The answers are those of the list that was saved, made with
 *   that maxChoices.
 *   The whole file is checked before the call returns (its header, every
 *   section against the file, its contents' checksum, every name and key
 *   and every offset, length and number of the key data), so no file can
 *   make a match read outside it.  The file stays mapped until KestrelListFree; it must not
 *   be truncated or written in place meanwhile (KestrelListSave never
 *   does), or a match may fault.  The list takes no names
 *   (KestrelStatusListClosed).  Memory of its own: two pointers a name.
 *   Fails, setting *list to null: KestrelStatusReadError when the file
 *   cannot be opened (missing, a folder); KestrelStatusBadListFile when it
 *   is empty, no saved list (a file of names), truncated or damaged;
 *   KestrelStatusFileVersion when it was written in another format
 *   version or byte order; KestrelStatusTooManyItems when it holds more
 *   names than this build can number (KestrelMaxItems32 on a 32-bit
 *   build); KestrelStatusFailed for a null
 *   argument, options out of range (a size below 16), when memory or the
 *   address space (a 32-bit build) runs out.  Keeps no state beyond the
 *   list and starts no thread of its own.
 */
KESTREL_API int16_t KESTREL_CALL KestrelListOpen(const char* path,
                                                 const KestrelListOptions* options,
                                                 KestrelList** list);

#ifdef __cplusplus
}
#endif

#endif /* KESTREL_H */
