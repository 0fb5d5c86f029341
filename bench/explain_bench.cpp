// Explanations on the 16000 generated names: one per query of a stream
// typed as an operator types names, of an entry that goes round the whole
// list (so mostly entries that were not proposed), and the text of one.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "kestrel.h"
#include "namegen.h"
#include "typedqueries.h"

namespace {

constexpr int ListSize = 16000;
constexpr uint64_t Seed = 1989;
constexpr int StreamLength = 2000;

struct Explained {
    KestrelList* list = nullptr;
    std::vector<std::string> queries;
};

const Explained& TheList() {
    static const Explained e = [] {
        Explained made;
        const std::vector<std::string> names = GenerateNames(ListSize, Seed);
        if (KestrelListNew(5, &made.list) != KestrelStatusOk)
            throw std::runtime_error("KestrelListNew failed");
        for (const std::string& name : names)
            KestrelListAdd(made.list, name.c_str());
        KestrelListSeal(made.list);
        made.queries = RealisticQueries(names, StreamLength, Seed + 7);
        return made;
    }();
    return e;
}

void ExplainStream(benchmark::State& state) {
    const Explained& e = TheList();
    size_t next = 0;
    int32_t position = 0;
    for (auto _ : state) {
        KestrelExplanation x;
        KestrelExplain(e.list, e.queries[next].c_str(), position, &x);
        benchmark::DoNotOptimize(x.rank);
        next = next + 1 == e.queries.size() ? 0 : next + 1;
        position = (position + 7919) % ListSize;
    }
}

void ExplainText(benchmark::State& state) {
    const Explained& e = TheList();
    KestrelExplanation x;
    KestrelExplain(e.list, e.queries[0].c_str(), 0, &x);
    char text[2048];
    for (auto _ : state)
        benchmark::DoNotOptimize(KestrelExplainText(e.list, &x, text, sizeof text));
}

const bool built = (TheList(), true);

BENCHMARK(ExplainStream)->Name("Explain/KestrelExplain/realistic")->Unit(benchmark::kMicrosecond);
BENCHMARK(ExplainText)->Name("Explain/KestrelExplainText")->Unit(benchmark::kMicrosecond);

} // namespace
