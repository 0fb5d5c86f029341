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
        std::string q = names[rng.Below(16000)];
        const size_t blank = q.find(' ');
        switch (rng.Below(4)) {
        case 0:
            break;
        case 1:
            if (q.size() > 4)
                q[q.size() / 2] = static_cast<char>('a' + rng.Below(26));
            break;
        case 2:
            if (blank != std::string::npos)
                q = q.substr(blank + 1) + " " + q.substr(0, blank);
            break;
        default:
            if (q.size() > 4)
                q.erase(q.size() / 3, 1);
        }
        std::fputs(q.c_str(), stdout);
        std::fputc('\n', stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
