// Replays recorded answers: each case builds a list item by item, runs its
// queries in order and demands every answer (candidates, order, certainty,
// the diagnostic line) as recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "listutil.h"

namespace {

namespace fs = std::filesystem;

const fs::path GoldenDir = fs::path(KESTREL_TEST_DATA) / "golden";

// Two hex digits make one byte: "4a6f" gives "Jo". The i + 1 bound drops an odd last digit, and a
// pair such as "zz" makes std::stoi throw.
std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string ToHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Taken as unsigned so that bytes from 0x80 up give an index within digits: 0xe9 gives 'e'
    // (14), then '9'.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// expected[q] is the recorded answer to queries[q]. A query without a value is passed as a null
// pointer, which is not the same as an empty string.
struct GoldenCase {
    int16_t maxChoices = 0;
    std::vector<std::string> items;
    std::vector<std::optional<std::string>> queries;
    std::vector<std::string> expected;
};

// Binary mode gives the bytes as stored on every platform. One carriage return is dropped from a
// line's end, lines ended by a line feed alone are taken too, and blank lines become empty items.
std::vector<std::string> ReadCrLfLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

GoldenCase Load(const std::string& name) {
    GoldenCase c;
    std::ifstream in(GoldenDir / (name + ".case"));
    std::string line, word;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        fields >> word;
        size_t n = 0;
        if (word == "maxChoices") {
            fields >> c.maxChoices;
        } else if (word == "items") {
            // The count says how many of the next lines are data, so the inner loop reads from the
            // same stream as the outer one. A file that ends early gives fewer entries.
            fields >> n;
            for (size_t i = 0; i < n && std::getline(in, line); ++i)
                c.items.push_back(FromHex(line));
        } else if (word == "itemsfile") {
            std::string file;
            fields >> file;
            // Replaces whatever items were read before, where "items" appends.
            c.items = ReadCrLfLines(GoldenDir / file);
        } else if (word == "queries") {
            fields >> n;
            for (size_t i = 0; i < n && std::getline(in, line); ++i) {
                // A lone "-" is the null query; an empty line decodes to the empty string.
                if (line == "-")
                    c.queries.emplace_back(std::nullopt);
                else
                    c.queries.emplace_back(FromHex(line));
            }
        }
    }
    std::ifstream expected(GoldenDir / (name + ".expected"));
    while (std::getline(expected, line))
        c.expected.push_back(line);
    return c;
}

// One answer in the recorded form.
std::string Describe(const Answer& a, bool perfectLine) {
    std::ostringstream out;
    if (perfectLine)
        out << "P ";
    // A refusal is recorded by its status alone, with dashes for the rest. An answer of 0 with an
    // Ok status takes the full form below.
    if (a.ok == 0 && a.status != KestrelStatusOk) {
        out << "0 " << a.status << " - -";
        return out.str();
    }
    // With ok 1, status 0, certainty 7 and the one result "Jo", the line is "1 0 7 1 4a6f".
    out << a.ok << ' ' << a.status << ' ' << a.certainty << ' ' << a.count;
    for (const std::string& r : a.results)
        out << ' ' << ToHex(r);
    return out.str();
}

std::vector<std::string> CaseNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(GoldenDir))
        if (entry.path().extension() == ".case")
            names.push_back(entry.path().stem().string());
    // A directory iterator promises no order, so sorting keeps the order of the tests stable.
    std::sort(names.begin(), names.end());
    return names;
}

class Golden : public testing::TestWithParam<std::string> {};

TEST_P(Golden, ReplaysEveryAnswer) {
    const GoldenCase c = Load(GetParam());
    // Must stop the test on a mismatch, because the loop indexes expected by the query's number.
    ASSERT_EQ(c.queries.size(), c.expected.size());
    LeakCheck check;
    {
        // The inner block destroys the list before the leak check looks.
        TestList list;
        for (const std::string& item : c.items)
            ASSERT_EQ(list.Add(item.c_str(), c.maxChoices), 1);
        for (size_t q = 0; q < c.queries.size(); ++q) {
            testing::internal::CaptureStdout();
            Answer a = list.Match(c.queries[q] ? c.queries[q]->c_str() : nullptr);
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_TRUE(out.empty() || out == "###Perfect match\n");
            EXPECT_EQ(Describe(a, !out.empty()), c.expected[q])
                << GetParam() << " query " << q + 1 << ": "
                << (c.queries[q] ? *c.queries[q] : "(null)");
        }
    }
    EXPECT_TRUE(check.Clean());
}

INSTANTIATE_TEST_SUITE_P(Recorded, Golden, testing::ValuesIn(CaseNames()),
                         [](const testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so two case files must not differ merely by '-' against '_'.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
