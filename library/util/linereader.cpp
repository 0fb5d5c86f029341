// The line reader.
#include "linereader.h"

#include <cstring>

#include "compat.h"

namespace {

constexpr size_t MarkLength = sizeof ByteOrderMark;

// Appends what the input gives after the buffered bytes (moved to the
// front first when the buffer's end is reached); false at the input's end
// or when it fails.
bool ReadMore(LineReader& r) {
    if (r.inputEnded || r.failed)
        return false;
    if (r.start == r.end) {
        r.start = r.end = 0;
    } else if (r.end == r.capacity) {
        std::memmove(r.buffer, r.buffer + r.start, r.end - r.start);
        r.end -= r.start;
        r.start = 0;
    }
    const long n = r.input(r.source, r.buffer + r.end, r.capacity - r.end);
    if (n > 0) {
        r.end += static_cast<size_t>(n);
        return true;
    }
    if (n == 0)
        r.inputEnded = true;
    else
        r.failed = true;
    return false;
}

// Whether the buffered bytes are the start of a byte-order mark that more
// input could complete.
bool MarkMayFollow(const LineReader& r) {
    const size_t buffered = r.end - r.start;
    return buffered < MarkLength && std::memcmp(r.buffer + r.start, ByteOrderMark, buffered) == 0;
}

// At the start of the input: takes a byte-order mark away, reading as far
// as it takes to tell.
void SkipMark(LineReader& r) {
    if (!r.atStart)
        return;
    while (MarkMayFollow(r) && ReadMore(r)) {
    }
    r.atStart = false;
    if (r.end - r.start >= MarkLength &&
        std::memcmp(r.buffer + r.start, ByteOrderMark, MarkLength) == 0) {
        r.start += MarkLength;
        r.consumed += MarkLength;
    }
}

// The next byte, left unread; -1 at the input's end or once it failed.
int Peek(LineReader& r) {
    SkipMark(r);
    if (r.start == r.end && !ReadMore(r))
        return -1;
    return r.buffer[r.start];
}

void Take(LineReader& r) {
    ++r.start;
    ++r.consumed;
}

// Moves past the line feed that completes a carriage return, if it is there.
void SettleLineEnd(LineReader& r) {
    if (!r.afterCarriageReturn)
        return;
    const int c = Peek(r);
    if (c < 0)
        return; // still owed: an input that ends or fails stays so
    r.afterCarriageReturn = false;
    if (c == '\n')
        Take(r);
}

} // namespace

void StartLineReader(LineReader& reader, LineInput input, void* source, unsigned char* buffer,
                     size_t capacity, LineFeedCheck lineFeedCheck) {
    reader = LineReader{};
    reader.input = input;
    reader.source = source;
    reader.buffer = buffer;
    reader.capacity = capacity;
    reader.lineFeedCheck = lineFeedCheck;
}

LineResult ReadLine(LineReader& reader, char* line, size_t max, size_t& length) {
    length = 0;
    line[0] = '\0';
    SettleLineEnd(reader);
    const int first = reader.dataEnded ? EndOfDataByte : Peek(reader);
    if (first < 0)
        return reader.failed ? LineResult::Failed : LineResult::End;
    if (first == EndOfDataByte) {
        reader.dataEnded = true;
        return LineResult::End;
    }
    for (;;) {
        const int c = Peek(reader);
        if (c < 0)
            break; // the last line needs no line end
        if (c == EndOfDataByte) {
            reader.dataEnded = true;
            break;
        }
        Take(reader);
        if (c == '\r') {
            reader.afterCarriageReturn = true;
            break;
        }
        if (c == '\n')
            break;
        if (length < max)
            line[length++] = static_cast<char>(c);
    }
    if (reader.lineFeedCheck == LineFeedCheck::AtOnce)
        SettleLineEnd(reader);
    if (reader.failed) {
        length = 0;
        line[0] = '\0';
        return LineResult::Failed;
    }
    line[length] = '\0';
    return LineResult::Line;
}

bool LinesAtEnd(LineReader& reader) {
    SettleLineEnd(reader);
    if (reader.dataEnded)
        return true;
    const int c = Peek(reader);
    return c < 0 || c == EndOfDataByte;
}

bool LineReady(const LineReader& reader) {
    if (reader.inputEnded || reader.dataEnded || reader.failed)
        return true;
    if (reader.atStart && MarkMayFollow(reader))
        return false;
    return reader.start < reader.end;
}
