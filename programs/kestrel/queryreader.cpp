// The query reader: the line reader on a descriptor that may be a pipe.
#include "queryreader.h"

#include <cerrno>

#include "system.h"

namespace {

constexpr int StopCheckMs = 100;

// Waits for input while checking `stop` now and then; a plain file is
// always ready.  False when stopped.
bool AwaitInput(QueryReader& reader) {
    if (reader.stop == nullptr)
        return true;
    for (;;) {
        if (reader.stop->load(std::memory_order_relaxed))
            return false;
        if (WaitForInput(reader.fd, StopCheckMs))
            return true;
    }
}

long ReadInput(void* source, unsigned char* into, size_t size) {
    auto& reader = *static_cast<QueryReader*>(source);
    for (;;) {
        if (!AwaitInput(reader))
            return -1;
        int error = 0;
        const long n = ReadSome(reader.fd, into, size, error);
        if (n >= 0)
            return n;
        if (error != EAGAIN) {
            reader.error = error;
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
    return InputReady(reader.fd);
}
