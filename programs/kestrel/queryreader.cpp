// The query reader: the line reader on a descriptor that may be a pipe.
#include "queryreader.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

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

long ReadInput(void* source, unsigned char* into, size_t size) {
    auto& reader = *static_cast<QueryReader*>(source);
    for (;;) {
        if (!WaitForInput(reader))
            return -1;
        const ssize_t n = read(reader.fd, into, size);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno != EINTR && errno != EAGAIN) {
            reader.error = errno;
            return -1;
        }
    }
}

} // namespace

void StartQueryReader(QueryReader& reader, int fd, const std::atomic<bool>* stop) {
    reader.fd = fd;
    reader.stop = stop;
    reader.error = 0;
    // A line feed after a carriage return is looked for with the next line:
    // a line is handed out as soon as its end is there.
    StartLineReader(reader.lines, ReadInput, &reader, reader.buffer, sizeof reader.buffer,
                    LineFeedCheck::Deferred);
}

bool ReadQuery(QueryReader& reader, char* line, size_t& length) {
    const LineResult result = ReadLine(reader.lines, line, QueryLineMax, length);
    return result == LineResult::Line && !(reader.stop != nullptr && reader.stop->load());
}

bool QueryReady(QueryReader& reader) {
    if (LineReady(reader.lines))
        return true;
    pollfd ready{reader.fd, POLLIN, 0};
    return poll(&ready, 1, 0) != 0;
}
