/*
 * The C library's own answers, for the Python package's tests and benchmark.
 *
 *   kestrel_perform answer LIST MAXCHOICES QUERIES OUT
 *     builds LIST with INITLOAD and matches every line of QUERIES (lines end
 *     at LF) with PERFORMMATCH; OUT gets one line a query:
 *     status, certainty, then the candidates, separated by tabs.
 *   kestrel_perform time LIST QUERIES ROUNDS
 *     matches every line of QUERIES with KestrelMatch, ROUNDS times, and
 *     prints the median nanoseconds per call of the rounds.
 *   kestrel_perform explain LIST PAIRS OUT
 *     builds LIST with KestrelListLoad and explains, for each line of PAIRS
 *     (a position from 0, a tab, a query), that entry for that query with
 *     KestrelExplain; OUT gets for each a line of the status, the sixteen
 *     fields of the explanation in their order and the length of its text,
 *     separated by tabs, and then the text's bytes (KestrelExplainText).
 */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "kestrel.h"

/* The lines of a file, without their LF; the text is the caller's to free. */
static char** ReadLines(const char* path, size_t* count, char** text) {
    FILE* file = fopen(path, "rb");
    if (file == NULL)
        return NULL;
    size_t size = 0, room = 1 << 16;
    *text = malloc(room + 1);
    for (size_t n; *text != NULL && (n = fread(*text + size, 1, room - size, file)) > 0;) {
        size += n;
        if (size == room)
            *text = realloc(*text, (room *= 2) + 1);
    }
    fclose(file);
    if (*text == NULL)
        return NULL;
    size_t lines = 0;
    for (size_t i = 0; i < size; ++i)
        lines += (*text)[i] == '\n';
    if (size > 0 && (*text)[size - 1] != '\n')
        (*text)[size++] = '\n', ++lines;
    char** line = malloc((lines + 1) * sizeof *line);
    size_t k = 0;
    for (char *p = *text, *end = *text + size; p < end; ++k) {
        line[k] = p;
        p = memchr(p, '\n', (size_t)(end - p));
        *p++ = '\0';
    }
    *count = k;
    return line;
}

static int Answer(const char* list, int maxChoices, const char* queries, const char* out) {
    size_t count;
    char* text;
    char** lines = ReadLines(queries, &count, &text);
    FILE* output = fopen(out, "wb");
    uint16_t handle = 0;
    int16_t status;
    if (lines == NULL || output == NULL || !INITLOAD(&handle, (int16_t)maxChoices, list, &status))
        return 1;
    for (size_t k = 0; k < count; ++k) {
        const char* results[KestrelMaxResults];
        int16_t certainty = 0, found = 0;
        PERFORMMATCH(&handle, lines[k], &certainty, &found, results, &status);
        fprintf(output, "%d\t%d", status, certainty);
        for (int i = 0; status == KestrelStatusOk && i < found; ++i)
            fprintf(output, "\t%s", results[i]);
        fputc('\n', output);
    }
    DESTROYMATCH(&handle, &status);
    free(lines);
    free(text);
    return fclose(output) == 0 ? 0 : 1;
}

static int Nanoseconds(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static int Time(const char* list, const char* queries, int rounds) {
    size_t count;
    char* text;
    char** lines = ReadLines(queries, &count, &text);
    KestrelList* matchList = NULL;
    if (lines == NULL || count == 0 || rounds < 1 ||
        KestrelListLoad(list, 5, &matchList) != KestrelStatusOk)
        return 1;
    double* perCall = malloc((size_t)rounds * sizeof *perCall);
    for (int r = 0; r < rounds; ++r) {
        struct timespec start, end;
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (size_t k = 0; k < count; ++k) {
            KestrelResult result;
            KestrelMatch(matchList, lines[k], &result);
        }
        clock_gettime(CLOCK_MONOTONIC, &end);
        perCall[r] =
            ((double)(end.tv_sec - start.tv_sec) * 1e9 + (double)(end.tv_nsec - start.tv_nsec)) /
            (double)count;
    }
    qsort(perCall, (size_t)rounds, sizeof *perCall, Nanoseconds);
    printf("%.0f\n", perCall[rounds / 2]);
    KestrelListFree(matchList);
    free(perCall);
    free(lines);
    free(text);
    return 0;
}

static int Explain(const char* list, const char* pairs, const char* out) {
    size_t count;
    char* text;
    char** lines = ReadLines(pairs, &count, &text);
    FILE* output = fopen(out, "wb");
    KestrelList* matchList = NULL;
    if (lines == NULL || output == NULL || KestrelListLoad(list, 5, &matchList) != KestrelStatusOk)
        return 1;
    for (size_t k = 0; k < count; ++k) {
        const char* tab = strchr(lines[k], '\t');
        if (tab == NULL)
            return 1;
        KestrelExplanation e;
        memset(&e, 0, sizeof e);
        const int16_t status = KestrelExplain(matchList, tab + 1, atoi(lines[k]), &e);
        const int32_t length =
            status == KestrelStatusOk ? KestrelExplainText(matchList, &e, NULL, 0) : 0;
        fprintf(output, "%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n",
                status, e.position, e.rank, e.outcome, e.certainty, e.bestScore, e.secondScore,
                e.score, e.wordRule, e.wordPoints, e.similarity, e.matchedChars, e.longestRun,
                e.firstLetterBonus, e.prefixBonus, e.secondWordBonus, e.lengthPenalty, length);
        if (length > 0) {
            char* explained = malloc((size_t)length + 1);
            KestrelExplainText(matchList, &e, explained, length + 1);
            fwrite(explained, 1, (size_t)length, output);
            free(explained);
        }
    }
    KestrelListFree(matchList);
    free(lines);
    free(text);
    return fclose(output) == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 6 && strcmp(argv[1], "answer") == 0)
        return Answer(argv[2], atoi(argv[3]), argv[4], argv[5]);
    if (argc == 5 && strcmp(argv[1], "time") == 0)
        return Time(argv[2], argv[3], atoi(argv[4]));
    if (argc == 5 && strcmp(argv[1], "explain") == 0)
        return Explain(argv[2], argv[3], argv[4]);
    fputs("usage: kestrel_perform answer LIST MAXCHOICES QUERIES OUT\n"
          "       kestrel_perform time LIST QUERIES ROUNDS\n"
          "       kestrel_perform explain LIST PAIRS OUT\n",
          stderr);
    return 2;
}
