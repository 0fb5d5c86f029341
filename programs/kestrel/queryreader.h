// Reading the queries of a batch: one per line, by the trial file's rules
// (the line reader's).
//
// Each line is taken as it stands, up to its first QueryLineMax bytes (the
// rest of it is skipped); empty lines are queries too.  Input that ends
// before its first byte (or begins with Ctrl-Z) holds no query.
//
// The reader works on a file descriptor with its own buffer, so that it can
// tell whether the next line is there without waiting: a batch fed slowly
// through a pipe then hands out what it has instead of holding it back.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "compat.h"
#include "linereader.h"

constexpr size_t QueryLineMax = LineMaxBytes;

struct QueryReader {
    int fd = -1;
    const std::atomic<bool>* stop = nullptr; // when set, a wait for input gives up
    int error = 0;                           // errno of a failed read
    LineReader lines;                        // lines.consumed: bytes taken from the file so far
    unsigned char buffer[1 << 16];
};

// Starts reading `fd` from its current offset.  `stop`, if given, is
// checked while waiting for input that has not arrived yet.
void StartQueryReader(QueryReader& reader, int fd, const std::atomic<bool>* stop);

// Reads the next line into `line` (QueryLineMax + 1 bytes, zero-terminated)
// and its length into `length`.  False at the end of the data, when a read
// fails (`error` tells) or when `stop` was set.
bool ReadQuery(QueryReader& reader, char* line, size_t& length);

// True when ReadQuery would answer without waiting for more input.
bool QueryReady(QueryReader& reader);
