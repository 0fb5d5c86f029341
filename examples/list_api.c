/*
 * A host of the list API: the host's own records joined back to each answer
 * by position, a batch of queries split across threads on one sealed list,
 * and errors told through their status texts.
 *
 * Usage: list_api [NAMES_FILE]   (with a file, also loads it and matches it)
 */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "kestrel.h"

/* The host's records.  Every name holds a letter, so none is skipped as
 * blank and record k is at position k of the list; a host whose names may be
 * blank keeps a table from positions to records instead. */
struct Person {
    int id;
    const char* name;
};

static const struct Person people[] = {
    {1017, "Smith John"},   {1022, "van der Berg Anna"},  {1031, "Dupont Marie"},
    {1044, "Dupond Mario"}, {1058, "O'Neill Sean"},       {1063, "Smith John"},
    {1079, "Schmidt Jan"},  {1085, "Garcia Lopez Maria"}, {1090, "Nguyen Van Minh"},
    {1102, "Kowalski Jan"},
};
enum { PersonCount = sizeof people / sizeof people[0] };

static int Fail(const char* call, int16_t status) {
    fprintf(stderr, "%s: %s (status %d)\n", call, KestrelStatusText(status), status);
    return 1;
}

/* One thread's share of a batch. */
struct Chunk {
    KestrelList* list;
    const char* const* queries;
    int32_t count;
    KestrelResult* results;
    int16_t* statuses;
    int16_t status;
};

static void* MatchChunk(void* arg) {
    struct Chunk* c = arg;
    c->status = KestrelMatchMany(c->list, c->queries, c->count, c->results, c->statuses);
    return NULL;
}

static void PrintAnswer(const char* query, int16_t status, const KestrelResult* r) {
    printf("query \"%s\": ", query);
    if (status != KestrelStatusOk) {
        printf("refused: %s\n", KestrelStatusText(status));
        return;
    }
    printf("certainty %d\n", r->certainty);
    for (int16_t k = 0; k < r->count; ++k) {
        const struct Person* p = &people[r->position[k]];
        printf("  record %d at position %d: \"%s\"\n", p->id, (int)r->position[k], r->text[k]);
    }
}

/* The batch: every query of the single matches, several times over. */
enum { BatchSize = 64, ThreadCount = 4 };

static int MatchBatch(KestrelList* list, const char* const* some, int someCount) {
    const char* queries[BatchSize];
    KestrelResult results[BatchSize];
    int16_t statuses[BatchSize];
    for (int k = 0; k < BatchSize; ++k)
        queries[k] = some[k % someCount];

    pthread_t threads[ThreadCount];
    struct Chunk chunks[ThreadCount];
    const int32_t per = (BatchSize + ThreadCount - 1) / ThreadCount;
    for (int t = 0; t < ThreadCount; ++t) {
        const int32_t first = t * per;
        const int32_t count = first + per <= BatchSize ? per : BatchSize - first;
        chunks[t] = (struct Chunk){
            list, queries + first, count, results + first, statuses + first, KestrelStatusFailed};
        if (pthread_create(&threads[t], NULL, MatchChunk, &chunks[t]) != 0) {
            fprintf(stderr, "cannot start a thread\n");
            return 1;
        }
    }
    for (int t = 0; t < ThreadCount; ++t)
        pthread_join(threads[t], NULL);
    for (int t = 0; t < ThreadCount; ++t)
        if (chunks[t].status != KestrelStatusOk)
            return Fail("KestrelMatchMany", chunks[t].status);

    /* Each answer is the one a single KestrelMatch gives. */
    int answered = 0;
    for (int k = 0; k < BatchSize; ++k) {
        KestrelResult one;
        memset(&one, 0, sizeof one);
        const int16_t status = KestrelMatch(list, queries[k], &one);
        if (status != statuses[k] ||
            (status == KestrelStatusOk &&
             (one.certainty != results[k].certainty || one.count != results[k].count ||
              memcmp(one.position, results[k].position, sizeof one.position) != 0))) {
            fprintf(stderr, "query %d: the batch answer differs from KestrelMatch\n", k);
            return 1;
        }
        answered += status == KestrelStatusOk;
    }
    printf("%d queries on %d threads: %d answered, %d refused\n", BatchSize, ThreadCount, answered,
           BatchSize - answered);
    return 0;
}

/* A list read from a file; a file that cannot be read is only a status. */
static int MatchFile(const char* fileName) {
    KestrelList* missing = NULL;
    const int16_t refused = KestrelListLoad("no-such-folder/names.txt", 5, &missing);
    printf("loading no-such-folder/names.txt: %s\n", KestrelStatusText(refused));
    if (refused == KestrelStatusOk || missing != NULL)
        return 1;

    KestrelList* list = NULL;
    const int16_t status = KestrelListLoad(fileName, 5, &list);
    if (status != KestrelStatusOk)
        return Fail("KestrelListLoad", status);
    KestrelResult r;
    const int16_t matched = KestrelMatch(list, "Garcia Maria", &r);
    printf("%s: %d names; \"Garcia Maria\": ", fileName, (int)KestrelListCount(list));
    if (matched == KestrelStatusOk)
        printf("certainty %d, best \"%s\" at position %d\n", r.certainty, r.text[0],
               (int)r.position[0]);
    else
        printf("%s\n", KestrelStatusText(matched));
    KestrelListFree(list);
    return matched == KestrelStatusOk ? 0 : 1;
}

int main(int argc, char** argv) {
    KestrelList* list = NULL;
    int16_t status = KestrelListNew(5, &list);
    if (status != KestrelStatusOk)
        return Fail("KestrelListNew", status);
    for (int k = 0; k < PersonCount; ++k) {
        status = KestrelListAdd(list, people[k].name);
        if (status != KestrelStatusOk) {
            KestrelListFree(list);
            return Fail("KestrelListAdd", status);
        }
    }
    /* Sealed before the threads start: from then on the list is only read. */
    status = KestrelListSeal(list);
    if (status != KestrelStatusOk) {
        KestrelListFree(list);
        return Fail("KestrelListSeal", status);
    }

    /* Queries trimmed, with single spaces between words, as the list's
     * names are stored: extra spaces in a query lower its scores. */
    static const char* const queries[] = {"smith john", "dupon marie", "berg anna", "   ",
                                          "kowalsky jan"};
    enum { QueryCount = sizeof queries / sizeof queries[0] };
    for (int q = 0; q < QueryCount; ++q) {
        KestrelResult r;
        status = KestrelMatch(list, queries[q], &r);
        PrintAnswer(queries[q], status, &r);
    }
    fflush(stdout);

    int failed = MatchBatch(list, queries, QueryCount);
    KestrelListFree(list); /* every text pointer of the list goes with it */
    if (!failed && argc > 1)
        failed = MatchFile(argv[1]);
    return failed;
}
