/* A C host of the shared library: only the public header and the exports. */
#include <stdio.h>
#include <string.h>

#include "kestrel.h"

static int failures = 0;

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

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
    CHECK(INITITEM(&list, 5, "Late", &status) == 0 && status == KestrelStatusListClosed);

    CHECK(PERFORMMATCH(&list, "smith john", &certainty, &count, results, &status) == 1);
    CHECK(status == KestrelStatusOk && certainty == 10 && count == 1);
    CHECK(count == 1 && strcmp(results[0], "Smith  John") == 0);

    CHECK(DESTROYMATCH(&list, &status) == 1 && status == KestrelStatusOk && list == 0);
    CHECK(DESTROYMATCH(&list, &status) == 0 && status == KestrelStatusFailed);
    CHECK(PERFORMMATCH(&list, "smith", &certainty, &count, results, &status) == 0);
    CHECK(status == KestrelStatusFailed);
    CHECK(WEP(0) == 1);
    CHECK(KestrelVersion() == KESTREL_VERSION_NUMBER);

    if (failures == 0)
        printf("c host: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
