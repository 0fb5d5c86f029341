/* A small host: builds a list name by name and matches a few queries. */
#include <stdio.h>

#include "kestrel.h"

/* Fills one list, runs each query against it and releases it; the first match closes the list, so
   every name goes in beforehand. */
int main(void) {
    static const char* const names[] = {"Smith John", "  van der Berg  Anna ", "Dupont\tMarie",
                                        "O'Neill Sean", "Smith John"};
    static const char* const queries[] = {"SMITH JOHN", "van der berg anna", "Dupont Marie", "   ",
                                          "o'neill sean"};
    /* Zero makes the first INITITEM create a list and store its handle here; later calls add to
       it. */
    uint16_t list = 0;
    int16_t status = 0;
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        if (!INITITEM(&list, 5, names[i], &status)) {
            fprintf(stderr, "INITITEM failed with status %d\n", status);
            return 1;
        }
    }
    for (size_t i = 0; i < sizeof queries / sizeof queries[0]; ++i) {
        const char* results[KestrelMaxResults];
        int16_t certainty = 0;
        int16_t count = 0;
        int32_t ok = PERFORMMATCH(&list, queries[i], &certainty, &count, results, &status);
        printf("query \"%s\": ", queries[i]);
        /* The query of three spaces ends here; a refusal leaves certainty, count and results
           unwritten. */
        if (!ok) {
            printf("refused, status %d\n", status);
            continue;
        }
        printf("certainty %d, %d candidate(s)", certainty, count);
        /* These strings belong to the list and last only until its next match or release, so they
           are printed now. */
        for (int16_t c = 0; c < count; ++c)
            printf("%s\"%s\"", c == 0 ? ": " : ", ", results[c]);
        printf("\n");
        fflush(stdout);
    }
    if (!DESTROYMATCH(&list, &status)) {
        fprintf(stderr, "DESTROYMATCH failed with status %d\n", status);
        return 1;
    }
    return 0;
}
