/* A C host of the shared library: only the public header and the exports. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kestrel.h"

/* Runs the exported calls from plain C in the order a host would: main builds a list name by name,
   queries it, destroys it and tries the dead handle, then CheckLoadFromFile does the same for a
   list read from a file. A failed check is printed and counted here without ending the run, and
   main turns the count into the exit code. The order matters, as each step relies on the handle
   and list state left by the one before. */
static int failures = 0;

/* The condition is evaluated exactly once, so calls with side effects can stand inside it. */
#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

/* A list loaded from a file; an unreadable one is reported (its dialog
   goes to /dev/null, so nobody is asked to close it) and leaves no list. */
static void CheckLoadFromFile(void) {
    char path[] = "/tmp/kestrel-host-XXXXXX";
    int fd = mkstemp(path);
    CHECK(fd >= 0);
    if (fd < 0)
        return;
    static const char names[] = "Smith John\nJones Mary\r\n";
    CHECK(write(fd, names, sizeof names - 1) == (ssize_t)(sizeof names - 1));
    close(fd);

    uint16_t list = 0;
    int16_t status = -1, certainty = -1, count = -1;
    const char* results[KestrelMaxResults];
    CHECK(INITLOAD(&list, 5, path, &status) == 1 && status == KestrelStatusOk && list != 0);
    /* A loaded list takes no more names, even before its first query. */
    CHECK(INITITEM(&list, 5, "Late", &status) == 0 && status == KestrelStatusListClosed);
    CHECK(PERFORMMATCH(&list, "jones mary", &certainty, &count, results, &status) == 1);
    CHECK(certainty == 10 && count == 1 && strcmp(results[0], "Jones Mary") == 0);
    CHECK(DESTROYMATCH(&list, &status) == 1 && list == 0);
    /* With the file gone, the second INITLOAD below must fail to read it. */
    unlink(path);

    fflush(stderr);
    int saved = dup(2), quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 2);
    /* A nonzero start value shows that the failed load itself clears the handle. */
    list = 77;
    /* The result is checked only after descriptor 2 is restored; a failure reported earlier would
       vanish into /dev/null. */
    int32_t ok = INITLOAD(&list, 5, path, &status);
    dup2(saved, 2);
    close(quiet);
    close(saved);
    CHECK(ok == 0 && status == KestrelStatusReadError && list == 0);
}

int main(void) {
    uint16_t list = 0;
    int16_t status = -1;
    const char* results[KestrelMaxResults];
    int16_t certainty = -1, count = -1;

    CHECK(INITITEM(&list, 5, "  Smith  John ", &status) == 1 && status == KestrelStatusOk);
    CHECK(list != 0);
    CHECK(INITITEM(&list, 5, "   ", &status) == 1 && status == KestrelStatusOk);
    CHECK(INITITEM(&list, 5, "Jones Mary", &status) == 1);

    CHECK(PERFORMMATCH(&list, "", &certainty, &count, results, &status) == 0);
    CHECK(status == KestrelStatusEmptyQuery);
    /* The query refused as empty has still closed the list. */
    CHECK(INITITEM(&list, 5, "Late", &status) == 0 && status == KestrelStatusListClosed);

    CHECK(PERFORMMATCH(&list, "smith john", &certainty, &count, results, &status) == 1);
    CHECK(status == KestrelStatusOk && certainty == 10 && count == 1);
    /* The outer blanks are gone but the inner pair stays; count is tested again because a failed
       check above does not stop the run. */
    CHECK(count == 1 && strcmp(results[0], "Smith  John") == 0);

    CHECK(DESTROYMATCH(&list, &status) == 1 && status == KestrelStatusOk && list == 0);
    CHECK(DESTROYMATCH(&list, &status) == 0 && status == KestrelStatusFailed);
    CHECK(PERFORMMATCH(&list, "smith", &certainty, &count, results, &status) == 0);
    CHECK(status == KestrelStatusFailed);
    CHECK(WEP(0) == 1);
    CHECK(KestrelVersion() == KESTREL_VERSION_NUMBER);
    CheckLoadFromFile();

    if (failures == 0)
        printf("c host: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
