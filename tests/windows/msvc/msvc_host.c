/* A host as MSVC's compiler sees the header: built for the MSVC ABI with no
 * run-time library of its own and linked against kestrel.lib alone, so that
 * every call goes through that import library.  On 32 bits each call refers
 * to the decorated __stdcall name (_KestrelMatch@12); the import library
 * must bind it to the DLL's undecorated export.  The exit code says what
 * failed. */
#include "kestrel.h"

int __cdecl HostMain(void) {
    if (KestrelVersion() != KESTREL_VERSION_NUMBER)
        return 2;
    KestrelList* list = 0;
    if (KestrelListNew(5, &list) != KestrelStatusOk)
        return 3;
    if (KestrelListAdd(list, "Smith John") != KestrelStatusOk)
        return 4;
    if (KestrelListAdd(list, "Jones Mary") != KestrelStatusOk)
        return 4;
    KestrelResult result;
    if (KestrelMatch(list, "SMITH JOHN", &result) != KestrelStatusOk)
        return 5;
    int found = result.certainty == 10 && result.count >= 1 && result.position[0] == 0;
    KestrelListFree(list);
    uint16_t handle = 0;
    int16_t status = 0;
    INITITEM(&handle, 5, "Smith John", &status);
    if (status != 0)
        return 6;
    DESTROYMATCH(&handle, &status);
    return found ? 0 : 7;
}
