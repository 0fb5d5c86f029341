// A C++ host: lists owned by objects, through the five exports and through
// the list API, with answers joined back to the host's records and one
// sealed list matched from several threads.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "kestrel_list.hpp"

namespace {

struct Customer {
    int id;
    std::string name;
};

int HandleExports() {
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

// A sealed list of the customers' names, handed out by value (it moves).
// Every name holds a letter, so none is skipped and customer k is at
// position k of the list.
kestrel_example::NameList ListOf(const std::vector<Customer>& customers) {
    kestrel_example::NameList list(3);
    for (const Customer& c : customers)
        if (const int16_t status = list.Add(c.name); status != KestrelStatusOk)
            throw kestrel_example::Error("KestrelListAdd", status);
    if (const int16_t status = list.Seal(); status != KestrelStatusOk)
        throw kestrel_example::Error("KestrelListSeal", status);
    return list;
}

int ListApi() {
    const std::vector<Customer> customers = {{501, "van der Berg Anna"}, {502, "Dupont Marie"},
                                             {503, "Dupond Mario"},      {504, "Schmidt Jan"},
                                             {505, "Dupont Marie"},      {506, "Nguyen Van Minh"}};

    // An answer holds copies: it outlives the list it came from.
    const kestrel_example::ListMatch kept = ListOf(customers).Find("dupond mario");
    std::printf("kept: certainty %d, \"%s\"\n", kept.certainty,
                kept.candidates.empty() ? "" : kept.candidates[0].text.c_str());

    const kestrel_example::NameList list = ListOf(customers);
    // Queries trimmed, with single spaces: extra spaces lower the scores.
    const std::vector<std::string> queries = {"dupont marie", "nguyen minh", "berg anna", ""};

    // One sealed list, one thread per query, each answer in its own slot.
    std::vector<kestrel_example::ListMatch> answers(queries.size());
    std::vector<std::thread> threads;
    for (size_t k = 0; k < queries.size(); ++k)
        threads.emplace_back([&, k] { answers[k] = list.Find(queries[k]); });
    for (std::thread& t : threads)
        t.join();

    // The batch call answers the same, in order.
    const std::vector<kestrel_example::ListMatch> batch = list.FindMany(queries);
    for (size_t k = 0; k < queries.size(); ++k) {
        const kestrel_example::ListMatch& m = answers[k];
        if (batch[k] != m) {
            std::printf("\"%s\": the batch answer differs\n", queries[k].c_str());
            return 1;
        }
        if (!m.Ok()) {
            std::printf("\"%s\": %s\n", queries[k].c_str(), KestrelStatusText(m.status));
            continue;
        }
        std::printf("\"%s\": certainty %d\n", queries[k].c_str(), m.certainty);
        for (const kestrel_example::Candidate& c : m.candidates) {
            const Customer& who = customers[static_cast<size_t>(c.position)];
            std::printf("  customer %d: %s\n", who.id, c.text.c_str());
        }
    }

    try {
        kestrel_example::NameList::Load("no-such-folder/names.txt", 3);
        return 1;
    } catch (const kestrel_example::Error& e) {
        std::printf("%s\n", e.what());
    }
    return 0;
}

} // namespace

int main() {
    if (KestrelVersion() != KESTREL_VERSION_NUMBER) {
        std::fprintf(stderr, "library version %d, header version %d\n", KestrelVersion(),
                     KESTREL_VERSION_NUMBER);
        return 1;
    }
    std::printf("KESTREL %d.%d.%d\n", KESTREL_VERSION_MAJOR, KESTREL_VERSION_MINOR,
                KESTREL_VERSION_PATCH);
    std::fflush(stdout);
    try {
        return HandleExports() != 0 || ListApi() != 0 ? 1 : 0;
    } catch (const kestrel_example::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
