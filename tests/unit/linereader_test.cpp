// The line reader on a scripted input: what it answers when the input
// fails part-way, and when it asks the input for more.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "linereader.h"

namespace {

// An input that hands out its pieces one read at a time, then fails (-1)
// or ends (0), and counts the reads.
struct Script {
    std::vector<std::string> pieces;
    long last = 0;
    size_t next = 0;
    int reads = 0;
};

long ReadScript(void* source, unsigned char* into, size_t size) {
    auto& s = *static_cast<Script*>(source);
    ++s.reads;
    if (s.next == s.pieces.size())
        return s.last;
    const std::string& piece = s.pieces[s.next++];
    EXPECT_LE(piece.size(), size);
    std::memcpy(into, piece.data(), piece.size());
    return static_cast<long>(piece.size());
}

struct Reader {
    Script script;
    LineReader lines;
    unsigned char buffer[16];
    Reader(std::vector<std::string> pieces, long last, LineFeedCheck check) {
        script.pieces = std::move(pieces);
        script.last = last;
        StartLineReader(lines, ReadScript, &script, buffer, sizeof buffer, check);
    }
    LineResult Next(std::string& text) {
        char line[8];
        size_t length = 0;
        const LineResult result = ReadLine(lines, line, 7, length);
        text.assign(line, length);
        return result;
    }
};

// The lines read before a failure are answered; the one it cuts is not, and
// every later call fails too, whichever way line feeds are looked for.
TEST(LineReader, AFailureEndsTheLinesAtTheLineItCuts) {
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
    } cases[] = {
        {"within a line", {"A\nB", "C"}, {"A"}},
        {"at a line's start", {"A\n"}, {"A"}},
        {"at the start", {}, {}},
    };
    for (const LineFeedCheck check : {LineFeedCheck::AtOnce, LineFeedCheck::Deferred})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Reader r(c.pieces, -1, check);
            std::vector<std::string> lines;
            std::string text;
            LineResult result;
            while ((result = r.Next(text)) == LineResult::Line)
                lines.push_back(text);
            EXPECT_EQ(result, LineResult::Failed);
            EXPECT_EQ(lines, c.lines);
            EXPECT_EQ(r.Next(text), LineResult::Failed);
            EXPECT_TRUE(LinesAtEnd(r.lines));
            EXPECT_TRUE(r.lines.failed);
        }
}

// A line ended by a carriage return is answered at once when line feeds are
// looked for later: a query fed slowly is not held back by the next read.
TEST(LineReader, ADeferredLineFeedCheckReadsNoFurther) {
    for (const LineFeedCheck check : {LineFeedCheck::AtOnce, LineFeedCheck::Deferred}) {
        Reader r({"AB\r", "\nC\r"}, 0, check);
        std::string text;
        ASSERT_EQ(r.Next(text), LineResult::Line);
        EXPECT_EQ(text, "AB");
        EXPECT_EQ(r.script.reads, check == LineFeedCheck::Deferred ? 1 : 2);
        ASSERT_EQ(r.Next(text), LineResult::Line);
        EXPECT_EQ(text, "C");
        EXPECT_EQ(r.Next(text), LineResult::End);
        EXPECT_EQ(r.lines.consumed, 6);
    }
}

} // namespace
