// The list's spacing rule (blanks.h).
#include "blanks.h"

size_t SqueezeBlanks(char* text, size_t length) {
    size_t out = 0;
    bool pendingBlank = false; // a run of blanks after a kept character
    for (size_t k = 0; k < length; ++k) {
        const char c = text[k];
        if (c == ' ' || c == '\t') {
            pendingBlank = out > 0;
            continue;
        }
        if (pendingBlank)
            text[out++] = ' ';
        pendingBlank = false;
        text[out++] = c;
    }
    return out;
}
