// The list file reader: the line reader on a file read as it is stored.
#include "listfile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "compat.h"

static_assert(MaxText == LineMaxBytes);

ListFileReader::ListFileReader(const char* fileName, FileNameCoding coding) {
    StartLineReader(lines_, ReadInput, this, buffer_, sizeof buffer_, LineFeedCheck::AtOnce);
    fd_ = OpenRawForReading(fileName == nullptr ? "" : fileName, coding);
    if (fd_ < 0)
        error_ = errno;
}

void ListFileReader::Close() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

long ListFileReader::ReadInput(void* source, unsigned char* into, size_t size) {
    auto& reader = *static_cast<ListFileReader*>(source);
    if (reader.fd_ < 0)
        return -1;
    ssize_t n;
    do {
        n = read(reader.fd_, into, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        reader.error_ = errno;
    return n < 0 ? -1 : static_cast<long>(n);
}

bool ListFileReader::NextName(PString& name) {
    while (!done_ && error_ == 0) {
        char line[LineMaxBytes + 1];
        size_t length = 0;
        if (ReadLine(lines_, line, LineMaxBytes, length) == LineResult::Failed)
            break;
        // A failure met while looking past the line is not the end of the
        // data: the next line read meets it and the caller sees it.
        done_ = LinesAtEnd(lines_) && !lines_.failed;
        // An item is a zero-terminated string: nothing after a zero byte
        // can be part of it.
        PString text = MakePString(line, strnlen(line, length));
        TrimLeadingSpaces(text);
        TrimTrailingSpaces(text);
        if (text.Length() > 0) {
            name = text;
            if (done_)
                Close();
            return true;
        }
    }
    done_ = true;
    Close();
    return false;
}
