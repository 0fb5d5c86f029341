/* A Windows host that declares the functions of kestrel.dll itself and
 * binds them when it runs, without the header or the import library: by
 * name and by ordinal, as hosts written for the DLL do.  Every export is
 * __stdcall on 32-bit Windows (WINAPI) and takes its arguments as the
 * header says. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

typedef int32_t(WINAPI* InitItemFn)(uint16_t* handle, int16_t maxChoices, const char* item,
                                    int16_t* status);
typedef int32_t(WINAPI* PerformMatchFn)(uint16_t* handle, const char* query, int16_t* certainty,
                                        int16_t* resultCount, const char** results,
                                        int16_t* status);
typedef int32_t(WINAPI* DestroyMatchFn)(uint16_t* handle, int16_t* status);

int main(void) {
    HMODULE dll = LoadLibraryA("kestrel.dll");
    if (dll == NULL) {
        fprintf(stderr, "kestrel.dll not found\n");
        return 1;
    }
    /* INITITEM by name, PERFORMMATCH by ordinal 3 and by name (the same
       function), DESTROYMATCH by ordinal 4. */
    InitItemFn initItem = (InitItemFn)(void (*)(void))GetProcAddress(dll, "INITITEM");
    PerformMatchFn performMatch =
        (PerformMatchFn)(void (*)(void))GetProcAddress(dll, MAKEINTRESOURCEA(3));
    PerformMatchFn performMatchByName =
        (PerformMatchFn)(void (*)(void))GetProcAddress(dll, "PERFORMMATCH");
    DestroyMatchFn destroyMatch =
        (DestroyMatchFn)(void (*)(void))GetProcAddress(dll, MAKEINTRESOURCEA(4));
    if (initItem == NULL || performMatch == NULL || performMatch != performMatchByName ||
        destroyMatch == NULL) {
        fprintf(stderr, "an export is missing\n");
        return 1;
    }

    uint16_t list = 0;
    int16_t status = 0;
    const char* names[] = {"Smith John", "Jones Mary", "Smith Jane"};
    for (int i = 0; i < 3; ++i) {
        if (!initItem(&list, 5, names[i], &status)) {
            fprintf(stderr, "INITITEM failed with status %d\n", status);
            return 1;
        }
    }
    const char* results[20];
    int16_t certainty = 0, count = 0;
    if (!performMatch(&list, "smith john", &certainty, &count, results, &status) || count < 1 ||
        strcmp(results[0], "Smith John") != 0) {
        fprintf(stderr, "PERFORMMATCH failed with status %d\n", status);
        return 1;
    }
    printf("smith john: \"%s\", certainty %d, %d candidate(s)\n", results[0], certainty, count);
    if (!destroyMatch(&list, &status) || list != 0) {
        fprintf(stderr, "DESTROYMATCH failed with status %d\n", status);
        return 1;
    }
    FreeLibrary(dll);
    return 0;
}
