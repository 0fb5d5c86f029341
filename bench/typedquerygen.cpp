// typedquerygen - writes typed queries with their labelled truth, for
// benchmarks run outside the test programs (bench/postgres.sh):
//   typedquerygen LIST N SEED   N queries made from the names of LIST (one
//                               per line, CR LF or LF), each line the number
//                               of the name it was made from (its line in
//                               LIST, from 1), a tab, and the query
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "typedqueries.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: typedquerygen LIST N SEED\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        names.push_back(line);
    }
    const long count = std::strtol(argv[2], nullptr, 10);
    if (!in.eof() || names.empty() || count < 0) {
        std::fprintf(stderr, "typedquerygen: cannot read names from %s\n", argv[1]);
        return 1;
    }
    const uint64_t seed = std::strtoull(argv[3], nullptr, 10);
    for (const TypedQuery& q : TypedQueries(names, static_cast<int>(count), seed))
        std::printf("%d\t%s\n", q.source + 1, q.text.c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}
