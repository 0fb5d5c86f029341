// Reading the trial file: line ends, the end-of-data mark, long lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "trialfile.h"

namespace {

// The queries a run would match: one line per pass, at least one pass.
std::vector<std::string> ReadAll(const std::string& content) {
    // mkstemp writes the chosen name over the X's in place, so path must be a writable array and
    // names the real file from here on.
    char path[] = "/tmp/kestrun-trial-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::FILE* out = fdopen(fd, "wb");
    std::fwrite(content.data(), 1, content.size(), out);
    std::fclose(out);

    std::vector<std::string> lines;
    TrialFile file{};
    EXPECT_TRUE(OpenTrialFile(file, path));
    char buffer[TrialLineMax + 1];
    // The line is read before the end is asked for, so an empty file still gives one empty line.
    // The cap of 100 lines stops the loop should the reader never report an end.
    do {
        EXPECT_TRUE(ReadTrialLine(file, buffer));
        lines.emplace_back(buffer);
    } while (!TrialFileAtEnd(file) && lines.size() < 100);
    EXPECT_FALSE(TrialFileFailed(file));
    CloseTrialFile(file);
    std::remove(path);
    return lines;
}

TEST(TrialFile, LinesAsAQueryRunReadsThem) {
    // Of these 300 characters the first 255 are expected as the line; the other 45 are dropped,
    // since the next line must be B and not the remainder.
    const std::string n300(300, 'N');
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR LF", "de Jong Pieter\r\nMueller Hans\r\n", {"de Jong Pieter", "Mueller Hans"}},
        {"CR alone", "A\rB", {"A", "B"}},
        {"LF alone", "A\nB\n", {"A", "B"}},
        {"LF then CR is two ends", "A\n\rB", {"A", "", "B"}},
        {"CR at the very end", "A\r", {"A"}},
        {"last line without an end", "A\r\nB", {"A", "B"}},
        {"empty file", "", {""}},
        {"trailing empty line", "A\r\n\r\n", {"A", ""}},
        {"Ctrl-Z in a line", std::string("A\x1a") + "B\r\nC", {"A"}},
        {"Ctrl-Z after a line end", "A\r\n\x1a\r\nB", {"A"}},
        {"Ctrl-Z first",
         "\x1a"
         "A",
         {""}},
        {"300 characters", n300 + "\r\nB", {std::string(255, 'N'), "B"}},
        {"exactly 255", std::string(255, 'x') + "\nB", {std::string(255, 'x'), "B"}},
        {"kept as read", "  van\tder Berg  \r\n", {"  van\tder Berg  "}},
        {"bytes above 127", "M\xfcller\r\n", {"M\xfcller"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadAll(c.content), c.lines) << c.what;
}

TEST(TrialFile, MissingFileOrFolderDoesNotOpen) {
    TrialFile file{};
    EXPECT_FALSE(OpenTrialFile(file, "/nonexistent/trial.txt"));
    // The random number keeps runs at the same time apart; create_directory returns false for a
    // name already taken, which ends the test.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("kestrun-folder-" + std::to_string(std::random_device{}()));
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // On Linux fopen opens a folder for reading without an error, so a reader that tested only
    // fopen's result would fail here.
    EXPECT_FALSE(OpenTrialFile(file, folder.string().c_str()));
    std::filesystem::remove(folder);
}

} // namespace
