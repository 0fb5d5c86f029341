// Prints the test support's generated personal names, one a line:
//   kestrel_names COUNT SEED
#include <cstdio>
#include <cstdlib>

#include "namegen.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: kestrel_names COUNT SEED\n", stderr);
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const uint64_t seed = std::strtoull(argv[2], nullptr, 10);
    for (const std::string& name : GenerateNames(count, seed)) {
        std::fwrite(name.data(), 1, name.size(), stdout);
        std::fputc('\n', stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
