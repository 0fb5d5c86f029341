// The list's rule for the spacing of a name, shared by every front end
// that trims a query before matching it (kestrel match --trim, the Python
// package's trim=True): tabs count as spaces, the blanks before the first
// character and after the last go, and each run of them inside is one
// space.  Only spaces and tabs are blanks; any other byte, vertical tab,
// form feed, CR and LF included, is a character like a letter.
#pragma once

#include <cstddef>

// Applies the rule to the `length` bytes at `text`, in place; answers how
// many are left.  Nothing past them is written.
size_t SqueezeBlanks(char* text, size_t length);
