// The lines the readers of the programs take from given bytes: the trial
// file reader of kestrun on a stream, and the query reader of `kestrel
// match` on a pipe the bytes arrive through in pieces.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "queryreader.h"
#include "trialfile.h"

namespace readlines {

inline std::vector<std::string> TrialLines(const std::string& bytes) {
    std::FILE* stream = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (bytes.empty())
        stream = std::tmpfile(); // fmemopen refuses a size of 0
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
    EXPECT_EQ(pipe(pipeEnds), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        close(pipeEnds[0]);
        for (size_t at = 0; at < bytes.size(); at += piece) {
            const size_t n = std::min(piece, bytes.size() - at);
            if (write(pipeEnds[1], bytes.data() + at, n) != static_cast<ssize_t>(n))
                _exit(1);
            if (piece < 4)
                usleep(100);
        }
        _exit(0);
    }
    close(pipeEnds[1]);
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
    close(pipeEnds[0]);
    waitpid(writer, nullptr, 0);
    return lines;
}

} // namespace readlines
