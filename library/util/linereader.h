// The one reader of files of lines: list files, query files and trial
// files all split their bytes into lines here.
//
// A carriage return, a carriage return and a line feed, or a line feed
// alone end a line; byte 26 (EndOfDataByte) ends the data, and nothing after
// it is read; the last line needs no line end.  A UTF-8 byte-order mark at
// the very start of the input is no part of the first line.  A line is taken
// up to its first `max` bytes, every byte as it stands; the rest of the line
// is skipped.  What a line means (a name, a query) is the caller's.
//
// The reader does no input of its own: its owner hands it a function that
// reads the next bytes (from a descriptor, a stream, a pipe it may wait on)
// and a buffer to keep them in.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads up to `size` bytes into `into`: answers how many (at least 1), 0 at
// the end of the input, or -1 when the input fails or its owner gives up
// (the owner keeps the reason).
using LineInput = long (*)(void* source, unsigned char* into, size_t size);

// Whether a line feed after a carriage return is looked for at once, or
// only when the next line is asked for: a reader that must not wait for
// input it does not need yet (a query fed slowly through a pipe) defers it.
enum class LineFeedCheck { AtOnce, Deferred };

struct LineReader {
    LineInput input = nullptr;
    void* source = nullptr;
    LineFeedCheck lineFeedCheck = LineFeedCheck::AtOnce;
    unsigned char* buffer = nullptr;
    size_t capacity = 0;
    size_t start = 0, end = 0;        // unread bytes: buffer[start .. end)
    int64_t consumed = 0;             // bytes taken from the input so far
    bool atStart = true;              // a byte-order mark may still come
    bool afterCarriageReturn = false; // a line feed next still belongs to that line
    bool inputEnded = false;          // the input answered its end
    bool dataEnded = false;           // byte 26 was reached
    bool failed = false;              // the input failed or gave up
};

// Starts reading from `source` through `input`, keeping bytes in `buffer`
// (`capacity` bytes, at least 3).
void StartLineReader(LineReader& reader, LineInput input, void* source, unsigned char* buffer,
                     size_t capacity, LineFeedCheck lineFeedCheck);

enum class LineResult {
    Line,   // a line was read
    End,    // the data ended before the line's first byte: no line
    Failed, // the input failed, before or within the line: no line
};

// Reads the next line into `line` (`max` + 1 bytes, zero-terminated) and its
// length into `length`; on End and Failed the line is empty.
LineResult ReadLine(LineReader& reader, char* line, size_t max, size_t& length);

// True when no line is left: the input has ended or byte 26 comes next.
// Reads more input to tell; an input that fails is at its end too (`failed`
// tells them apart).
bool LinesAtEnd(LineReader& reader);

// True when the next ReadLine has bytes to work on, or needs none, without
// asking the input for more (but for the rest of a line it has begun).
bool LineReady(const LineReader& reader);
