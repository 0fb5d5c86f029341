// A C++ host: a list owned by an object, queries with their candidates.
#include <cstdio>

#include "kestrel_list.hpp"

int main() {
    if (KestrelVersion() != KESTREL_VERSION_NUMBER) {
        std::fprintf(stderr, "library version %d, header version %d\n", KestrelVersion(),
                     KESTREL_VERSION_NUMBER);
        return 1;
    }
    std::printf("KESTREL %d.%d.%d\n", KESTREL_VERSION_MAJOR, KESTREL_VERSION_MINOR,
                KESTREL_VERSION_PATCH);
    kestrel_example::List list(3);
    for (const char* name : {"van der Berg Anna", "Dupont Marie", "Dupond Mario", "Schmidt Jan"})
        if (list.Add(name) != KestrelStatusOk)
            return 1;
    for (const char* query : {"DUPONT MARIE", "dupon marie", "berg anna", "   "}) {
        kestrel_example::Match m = list.Find(query);
        if (!m.ok) {
            std::printf("\"%s\": refused, status %d\n", query, m.status);
            continue;
        }
        std::printf("\"%s\": certainty %d", query, m.certainty);
        for (const std::string& c : m.candidates)
            std::printf(", \"%s\"", c.c_str());
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
