// The list API against the handle exports on the same stream of queries,
// and the throughput of one sealed list shared by several threads.
//
// The stream: 2000 different queries made from the 16000 generated names
// as people type them (exact, a letter exchanged, a word dropped, the given
// names first), so that no query finds the data of the one before in cache.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kestrel.h"
#include "namegen.h"
#include "typedqueries.h"

namespace {

constexpr int ListSize = 16000;
constexpr uint64_t Seed = 1989;
constexpr int16_t MaxChoices = 5;
constexpr int StreamLength = 2000;

struct Stream {
    std::vector<std::string> names;
    std::vector<std::string> queries;
};

const Stream& TheStream() {
    static const Stream stream = [] {
        Stream s;
        s.names = GenerateNames(ListSize, Seed);
        NameRandom rng{Seed + 1};
        while (static_cast<int>(s.queries.size()) < StreamLength) {
            const std::string& name = s.names[rng.Below(ListSize)];
            const std::string q =
                ChangedQuery(rng, name,
                             {QueryChange::None, QueryChange::SwapThirdAndFourth,
                              QueryChange::DropLastWord, QueryChange::GivenNamesFirst});
            if (q.find_first_not_of(' ') != std::string::npos)
                s.queries.push_back(q);
        }
        return s;
    }();
    return stream;
}

KestrelList* TheSealedList() {
    static KestrelList* list = [] {
        KestrelList* l = nullptr;
        if (KestrelListNew(MaxChoices, &l) != KestrelStatusOk)
            throw std::runtime_error("KestrelListNew failed");
        for (const std::string& name : TheStream().names)
            KestrelListAdd(l, name.c_str());
        KestrelListSeal(l);
        return l;
    }();
    return list;
}

void PerformMatchStream(benchmark::State& state) {
    const Stream& s = TheStream();
    uint16_t handle = 0;
    int16_t status = 0;
    for (const std::string& name : s.names)
        INITITEM(&handle, MaxChoices, name.c_str(), &status);
    size_t next = 0;
    for (auto _ : state) {
        const char* results[KestrelMaxResults];
        int16_t certainty = 0, count = 0;
        PERFORMMATCH(&handle, s.queries[next].c_str(), &certainty, &count, results, &status);
        benchmark::DoNotOptimize(results[0]);
        next = next + 1 == s.queries.size() ? 0 : next + 1;
    }
    DESTROYMATCH(&handle, &status);
}

void KestrelMatchStream(benchmark::State& state) {
    const Stream& s = TheStream();
    KestrelList* list = TheSealedList();
    size_t next = 0;
    for (auto _ : state) {
        KestrelResult r;
        KestrelMatch(list, s.queries[next].c_str(), &r);
        benchmark::DoNotOptimize(r.text[0]);
        next = next + 1 == s.queries.size() ? 0 : next + 1;
    }
}

// Each thread goes round the stream from a start of its own; the rate is
// queries per second of all threads together.
void SharedListThroughput(benchmark::State& state) {
    const Stream& s = TheStream();
    KestrelList* list = TheSealedList();
    size_t next = static_cast<size_t>(state.thread_index()) * 251 % s.queries.size();
    for (auto _ : state) {
        KestrelResult r;
        KestrelMatch(list, s.queries[next].c_str(), &r);
        benchmark::DoNotOptimize(r.text[0]);
        next = next + 1 == s.queries.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// Built before any timing, and before the threads of a run start.
const bool built = (TheSealedList(), true);

BENCHMARK(PerformMatchStream)->Name("ListApi/PERFORMMATCH/stream")->Unit(benchmark::kMicrosecond);
BENCHMARK(KestrelMatchStream)->Name("ListApi/KestrelMatch/stream")->Unit(benchmark::kMicrosecond);
BENCHMARK(SharedListThroughput)
    ->Name("ListApi/SharedList")
    ->ThreadRange(1, 8)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
