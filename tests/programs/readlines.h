// The lines the readers of the programs take from given bytes: the trial
// file reader of kestrun on a stream, and the query reader of `kestrel
// match` on a pipe the bytes arrive through in pieces.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "queryreader.h"
#include "trialfile.h"

namespace readlines {

// A stream that reads `bytes`.
inline std::FILE* StreamOf(const std::string& bytes) {
#ifdef _WIN32
    std::FILE* stream = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::rewind(stream);
    return stream;
#else
    if (bytes.empty())
        return std::tmpfile(); // fmemopen refuses a size of 0
    return fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
#endif
}

inline std::vector<std::string> TrialLines(const std::string& bytes) {
    std::FILE* stream = StreamOf(bytes);
    TrialFile file;
    StartTrialFile(file, stream);
    std::vector<std::string> lines;
    char line[TrialLineMax + 1];
    // kestrun reads a line before it asks whether the file has ended; the
    // batch reader has no query in a file without a byte.
    if (TrialFileAtEnd(file)) {
        CloseTrialFile(file);
        return lines;
    }
    do {
        EXPECT_TRUE(ReadTrialLine(file, line));
        lines.emplace_back(line);
    } while (!TrialFileAtEnd(file));
    CloseTrialFile(file);
    return lines;
}

// The lines the query reader gives when the bytes arrive in pieces of
// `piece` bytes through a pipe.
inline std::vector<std::string> QueryLines(const std::string& bytes, size_t piece) {
    int pipeEnds[2];
#ifdef _WIN32
    EXPECT_EQ(_pipe(pipeEnds, 1 << 16, _O_BINARY), 0);
    const auto writeEnd = [](int fd, const char* data, size_t n) {
        return _write(fd, data, static_cast<unsigned>(n)) == static_cast<int>(n);
    };
    const auto readEnd = [](int fd, char* into, size_t n) {
        return _read(fd, into, static_cast<unsigned>(n));
    };
    const auto closeEnd = [](int fd) { _close(fd); };
#else
    EXPECT_EQ(pipe(pipeEnds), 0);
    const auto writeEnd = [](int fd, const char* data, size_t n) {
        return write(fd, data, n) == static_cast<ssize_t>(n);
    };
    const auto readEnd = [](int fd, char* into, size_t n) { return read(fd, into, n); };
    const auto closeEnd = [](int fd) { close(fd); };
#endif
    std::thread writer([&] {
        for (size_t at = 0; at < bytes.size(); at += piece) {
            const size_t n = std::min(piece, bytes.size() - at);
            if (!writeEnd(pipeEnds[1], bytes.data() + at, n))
                break;
            if (piece < 4)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        closeEnd(pipeEnds[1]);
    });
    auto reader = std::make_unique<QueryReader>();
    StartQueryReader(*reader, pipeEnds[0], nullptr);
    std::vector<std::string> lines;
    char line[QueryLineMax + 1];
    size_t length = 0;
    while (ReadQuery(*reader, line, length)) {
        EXPECT_EQ(length, std::string(line).size());
        lines.emplace_back(line, length);
    }
    EXPECT_EQ(reader->error, 0);
    EXPECT_EQ(reader->lines.consumed,
              static_cast<int64_t>(std::min(bytes.size(), bytes.find('\x1a'))));
    // The reader stops at a byte 26; what follows it is drained, so that the
    // writer ends.
    char rest[4096];
    while (readEnd(pipeEnds[0], rest, sizeof rest) > 0) {
    }
    closeEnd(pipeEnds[0]);
    writer.join();
    return lines;
}

} // namespace readlines
