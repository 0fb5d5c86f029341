// Writes the option list of `kestrel match` (or, with --review, of `kestrel
// review`) into its manual page, from the option table the command parses
// and prints its help from, so that the three cannot drift apart.
//
//   kestrel_man_options [--review] PAGE          rewrites the list in PAGE
//   kestrel_man_options --check [--review] PAGE  exits 1 when PAGE's list
//                                                differs
//
// The list runs from the line after the comment that opens it to the
// comment that ends it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "options.h"
#include "reviewoptions.h"

namespace {

constexpr const char* ListOpens = "edit it there, then build the target man-options";
constexpr const char* ListEnds = ".\\\" End of the option list.\n";

int Fail(const std::string& message) {
    std::cerr << "kestrel_man_options: " << message << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    bool check = false;
    bool review = false;
    int at = 1;
    for (; at < argc - 1; ++at) {
        const std::string flag = argv[at];
        if (flag == "--check")
            check = true;
        else if (flag == "--review")
            review = true;
        else
            break;
    }
    if (at != argc - 1)
        return Fail("usage: kestrel_man_options [--check] [--review] PAGE");
    const std::string path = argv[argc - 1];
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in)
        return Fail(path + ": cannot be read");
    const std::string page = text.str();

    const size_t marker = page.find(ListOpens);
    const size_t start = marker == std::string::npos ? marker : page.find('\n', marker);
    const size_t end = page.find(ListEnds);
    if (start == std::string::npos || end == std::string::npos || end < start)
        return Fail(path + ": the comments around the option list are missing");
    const std::string made = review ? ReviewManualOptions() : ManualOptions();
    if (page.compare(start + 1, end - start - 1, made) == 0)
        return 0;
    if (check)
        return Fail(path + ": the option list differs from the option table; build the target "
                           "man-options to write it");

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << page.substr(0, start + 1) << made << page.substr(end);
    return out.flush() ? 0 : Fail(path + ": cannot be written");
}
