// Reading the queries of a batch: one per line, by the trial file's rules.
//
// A carriage return, a carriage return and a line feed, or a line feed alone
// end a line; a Ctrl-Z character ends the data.  Each line is taken as it
// stands, up to its first QueryLineMax bytes (the rest of it is skipped);
// empty lines are queries too.  The last line needs no line end.  Input that
// ends before its first byte (or begins with Ctrl-Z) holds no query.
//
// The reader works on a file descriptor with its own buffer, so that it can
// tell whether the next line is there without waiting: a batch fed slowly
// through a pipe then hands out what it has instead of holding it back.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr size_t QueryLineMax = 255;

struct QueryReader {
    int fd = -1;
    const std::atomic<bool>* stop = nullptr; // when set, a wait for input gives up
    size_t start = 0, end = 0;               // unread bytes: buffer[start .. end)
    bool endOfData = false;                  // the file's end or a Ctrl-Z was reached
    bool afterCarriageReturn = false;        // a line feed next still belongs to that line
    int error = 0;                           // errno of a failed read
    int64_t consumed = 0;                    // bytes taken from the file so far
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
