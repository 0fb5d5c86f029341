// A UTF-8 byte-order mark at the start of a file is skipped by every reader
// of lines: both ways of loading a list (INITLOAD, KestrelListLoad), the
// query reader of `kestrel match` and the trial file reader of kestrun.  A
// mark anywhere else, or only part of one, stays as bytes of a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrel.h"
#include "readlines.h"
#include "runutil.h"

namespace {

const std::string Mark = "\xEF\xBB\xBF";

// The names KestrelListLoad takes from the file.
std::vector<std::string> ListApiNames(const std::string& path) {
    KestrelList* list = nullptr;
    std::vector<std::string> names;
    if (KestrelListLoad(path.c_str(), 5, &list) != KestrelStatusOk)
        return names;
    for (int32_t i = 0; i < KestrelListCount(list); ++i)
        names.emplace_back(KestrelListItem(list, i));
    KestrelListFree(list);
    return names;
}

// INITLOAD's list, seen through exact matches: the first name is found as
// it stands (certainty 10, the same text back).
void ExpectInitLoadFinds(const std::string& path, const std::string& first) {
    uint16_t handle = 0;
    int16_t status = 0;
    ASSERT_TRUE(INITLOAD(&handle, 5, path.c_str(), &status)) << status;
    int16_t certainty = 0, count = 0;
    const char* results[KestrelMaxResults] = {};
    ASSERT_TRUE(PERFORMMATCH(&handle, first.c_str(), &certainty, &count, results, &status));
    EXPECT_EQ(certainty, 10);
    ASSERT_GT(count, 0);
    EXPECT_EQ(results[0], first);
    EXPECT_TRUE(DESTROYMATCH(&handle, &status));
}

TEST(ByteOrderMark, SkippedAtTheStartOfEveryFileOfLines) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines; // as a query or trial file holds them
        std::vector<std::string> names; // as a list holds them
    } cases[] = {
        {"a mark, then CR LF lines",
         Mark + "smith john\r\nJones Mary",
         {"smith john", "Jones Mary"},
         {"smith john", "Jones Mary"}},
        {"a mark, then a blank line", Mark + "\r\nA\n", {"", "A"}, {"A"}},
        {"a mark alone", Mark, {}, {}},
        {"a mark, then Ctrl-Z", Mark + "\x1a" + "A\n", {}, {}},
        {"two marks: the second is a name's", Mark + Mark + "A", {Mark + "A"}, {Mark + "A"}},
        {"a mark on the second line", "A\n" + Mark + "B", {"A", Mark + "B"}, {"A", Mark + "B"}},
        {"part of a mark",
         "\xEF\xBB"
         "A\n",
         {"\xEF\xBB"
          "A"},
         {"\xEF\xBB"
          "A"}},
        {"a mark's first byte alone", "\xEF", {"\xEF"}, {"\xEF"}},
        {"a 255-byte line after a mark",
         Mark + std::string(300, 'n'),
         {std::string(255, 'n')},
         {std::string(255, 'n')}},
    };
    runutil::Folder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readlines::TrialLines(c.bytes), c.lines);
        // In pieces of 1 byte the mark arrives over several reads.
        for (const size_t piece : {size_t{1}, size_t{1} << 20})
            EXPECT_EQ(readlines::QueryLines(c.bytes, piece), c.lines) << "in pieces of " << piece;
        const std::string path = (folder.root / "list.txt").string();
        runutil::WriteFile(path, c.bytes);
        EXPECT_EQ(ListApiNames(path), c.names);
        if (!c.names.empty())
            ExpectInitLoadFinds(path, c.names.front());
    }
}

} // namespace
