// The list file reader, through a buffer of its own.
#include "listfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int CarriageReturn = 13;
constexpr int LineFeed = 10;
constexpr int EndOfData = 26;

} // namespace

ListFileReader::ListFileReader(const char* fileName) {
    fd_ = open(fileName == nullptr ? "" : fileName, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        exhausted_ = true;
    }
}

void ListFileReader::Close() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

// The next byte, left unread; -1 at the physical end or after a failure.
int ListFileReader::Peek() {
    if (next_ == end_) {
        if (exhausted_)
            return -1;
        ssize_t n;
        do {
            n = read(fd_, buffer_, sizeof buffer_);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            if (n < 0)
                error_ = errno;
            exhausted_ = true;
            return -1;
        }
        next_ = 0;
        end_ = static_cast<size_t>(n);
    }
    return buffer_[next_];
}

// A failure that Peek met is not the end of the data: the next line read
// meets it and the caller sees it.
bool ListFileReader::AtEndOfData() {
    const int c = Peek();
    return error_ == 0 && (c < 0 || c == EndOfData);
}

// The next line, its first 255 characters, and moves past its line end.
PString ListFileReader::ReadLine() {
    char line[MaxText];
    size_t length = 0;
    for (;;) {
        const int c = Peek();
        if (c < 0 || c == EndOfData)
            break;
        ++next_;
        if (c == CarriageReturn) {
            if (Peek() == LineFeed)
                ++next_;
            break;
        }
        if (c == LineFeed)
            break;
        if (length < sizeof line)
            line[length++] = static_cast<char>(c);
    }
    // An item is a zero-terminated string: nothing after a zero byte can
    // be part of it.
    return MakePString(line, strnlen(line, length));
}

bool ListFileReader::NextName(PString& name) {
    while (!done_) {
        PString line = ReadLine();
        if (error_ != 0) {
            done_ = true;
            break;
        }
        done_ = AtEndOfData();
        TrimLeadingSpaces(line);
        TrimTrailingSpaces(line);
        if (line.Length() > 0) {
            name = line;
            if (done_)
                Close();
            return true;
        }
    }
    Close();
    return false;
}
