// querygen - writes generated personal names, one per line, for runs of the
// batch command at scale:
//   querygen list N      the first N names of the benchmarks' list (seed 1989)
//   querygen queries N   N queries made from that list's 16000 names, most
//                        of them changed as people type them
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "namegen.h"
#include "typedqueries.h"

int main(int argc, char** argv) {
    const long count = argc == 3 ? std::strtol(argv[2], nullptr, 10) : -1;
    const bool list = argc == 3 && std::strcmp(argv[1], "list") == 0;
    const bool queries = argc == 3 && std::strcmp(argv[1], "queries") == 0;
    if (!(list || queries) || count < 0 || (list && count > 16000)) {
        std::fputs("usage: querygen list N (N up to 16000) | querygen queries N\n", stderr);
        return 2;
    }
    const std::vector<std::string> names =
        GenerateNames(list ? static_cast<int>(count) : 16000, 1989);
    if (list) {
        for (const std::string& name : names)
            std::printf("%s\n", name.c_str());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    NameRandom rng{1989 + 11};
    for (long i = 0; i < count; ++i) {
        const std::string& name = names[rng.Below(16000)];
        const std::string q = ChangedQuery(rng, name,
                                           {QueryChange::None, QueryChange::WrongMiddleLetter,
                                            QueryChange::GivenNamesFirst, QueryChange::DropLetter});
        std::fputs(q.c_str(), stdout);
        std::fputc('\n', stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
