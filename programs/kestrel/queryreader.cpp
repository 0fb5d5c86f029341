// The query reader.
#include "queryreader.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr unsigned char EndOfData = 0x1A; // Ctrl-Z
constexpr int StopCheckMs = 100;

// Waits for input while checking `stop` now and then; a plain file is
// always ready.  False when stopped.
bool WaitForInput(QueryReader& reader) {
    if (reader.stop == nullptr)
        return true;
    for (;;) {
        if (reader.stop->load(std::memory_order_relaxed))
            return false;
        pollfd ready{reader.fd, POLLIN, 0};
        const int n = poll(&ready, 1, StopCheckMs);
        if (n > 0 || (n < 0 && errno != EINTR))
            return true; // a poll error shows again in read()
    }
}

// Refills an empty buffer; false at the end of the file, on an error or when
// stopped.
bool Fill(QueryReader& reader) {
    if (reader.start < reader.end)
        return true;
    if (reader.endOfData || reader.error != 0)
        return false;
    for (;;) {
        if (!WaitForInput(reader))
            return false;
        const ssize_t n = read(reader.fd, reader.buffer, sizeof reader.buffer);
        if (n > 0) {
            reader.start = 0;
            reader.end = static_cast<size_t>(n);
            return true;
        }
        if (n == 0) {
            reader.endOfData = true;
            return false;
        }
        if (errno != EINTR && errno != EAGAIN) {
            reader.error = errno;
            return false;
        }
    }
}

void Take(QueryReader& reader) {
    ++reader.start;
    ++reader.consumed;
}

} // namespace

void StartQueryReader(QueryReader& reader, int fd, const std::atomic<bool>* stop) {
    reader.fd = fd;
    reader.stop = stop;
    reader.start = reader.end = 0;
    reader.endOfData = false;
    reader.afterCarriageReturn = false;
    reader.error = 0;
    reader.consumed = 0;
}

bool ReadQuery(QueryReader& reader, char* line, size_t& length) {
    length = 0;
    line[0] = '\0';
    if (reader.afterCarriageReturn) {
        if (!Fill(reader))
            return false;
        reader.afterCarriageReturn = false;
        if (reader.buffer[reader.start] == '\n')
            Take(reader);
    }
    if (!Fill(reader))
        return false;
    if (reader.buffer[reader.start] == EndOfData) {
        reader.endOfData = true;
        return false;
    }
    for (;;) {
        if (!Fill(reader))
            break; // the last line needs no line end
        const unsigned char c = reader.buffer[reader.start];
        if (c == EndOfData) {
            reader.endOfData = true;
            break;
        }
        Take(reader);
        if (c == '\r') {
            reader.afterCarriageReturn = true;
            break;
        }
        if (c == '\n')
            break;
        if (length < QueryLineMax)
            line[length++] = static_cast<char>(c);
    }
    line[length] = '\0';
    return reader.error == 0 && !(reader.stop != nullptr && reader.stop->load());
}

bool QueryReady(QueryReader& reader) {
    if (reader.start < reader.end || reader.endOfData || reader.error != 0)
        return true;
    pollfd ready{reader.fd, POLLIN, 0};
    return poll(&ready, 1, 0) != 0;
}
