// What the two sides of the console's keyboard line share: how the keys
// read build the line, whatever the system reads them from.
#pragma once

#include <cstddef>

// A keyboard line being read into a caller's buffer.
struct KeyboardLine {
    char* buffer;
    size_t size;
    size_t length = 0;
};

// Takes one key of the line; true when it ends the line (a carriage
// return, a line feed, or both together).  A line feed that completes the
// carriage return ending the line before belongs to that line end.
bool TakeKey(KeyboardLine& line, int key);

// The line ended by the end of input, not by a key of its own: a line feed
// after it no longer belongs to an earlier line end.
void ForgetLineEnd();

// Ends the line; `echo` writes it and a line end, as typing would have
// shown it.
void FinishKeyboardLine(KeyboardLine& line, bool echo);
