// Lists of any size through the list API: the memory a list takes per
// name, the time of one query on 16000 names against 1000000 (the same
// queries, made from the first 16000 names, which both lists hold), one
// query on 8 threads against one, and a batch.
//
// The lists are the first N of one stream of generated names.  10000000
// names take some 3 GB and minutes to build: they are measured only when
// KESTREL_BENCH_10M is set (docs/performance.md has the figures).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kestrel.h"
#include "namegen.h"
#include "typedqueries.h"

namespace {

constexpr uint64_t Seed = 2031;
constexpr int16_t MaxChoices = 5;
constexpr int QueryCount = 400;

size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

const std::vector<std::string>& Names(int count) {
    static std::map<int, std::vector<std::string>> made;
    std::vector<std::string>& names = made[count];
    if (names.empty())
        names = GenerateNames(count, Seed);
    return names;
}

const std::vector<std::string>& Queries() {
    static const std::vector<std::string> queries = [] {
        const std::vector<std::string>& names = Names(16000);
        NameRandom rng{Seed + 1};
        std::vector<std::string> q;
        while (static_cast<int>(q.size()) < QueryCount) {
            std::string text =
                ChangedQuery(rng, names[rng.Below(16000)],
                             {QueryChange::None, QueryChange::SwapThirdAndFourth,
                              QueryChange::DropLastWord, QueryChange::GivenNamesFirst,
                              QueryChange::WrongMiddleLetter, QueryChange::DropLetter});
            if (text.find_first_not_of(' ') != std::string::npos)
                q.push_back(text);
        }
        return q;
    }();
    return queries;
}

struct Built {
    KestrelList* list = nullptr;
    size_t bytes = 0; // heap it holds
};

// A sealed list of the first `count` names, made with `threads`; kept for
// the whole run.
const Built& List(int count, int threads) {
    static std::map<std::pair<int, int>, Built> lists;
    Built& built = lists[{count, threads}];
    if (built.list == nullptr) {
        const std::vector<std::string>& names =
            Names(count > 1000000 ? count : 1000000); // one stream for every size
        const size_t before = HeapInUse();
        const KestrelListOptions options{sizeof options, MaxChoices, count, threads};
        if (KestrelListCreate(&options, &built.list) != KestrelStatusOk)
            throw std::runtime_error("KestrelListCreate failed");
        for (int i = 0; i < count; ++i)
            KestrelListAdd(built.list, names[static_cast<size_t>(i)].c_str());
        if (KestrelListSeal(built.list) != KestrelStatusOk)
            throw std::runtime_error("KestrelListSeal failed");
        built.bytes = HeapInUse() - before;
    }
    return built;
}

// Building a list from its names: the time, and the heap it then holds.
void Build(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<std::string>& names = Names(count > 1000000 ? count : 1000000);
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        KestrelList* list = nullptr;
        const KestrelListOptions options{sizeof options, MaxChoices, count, 0};
        KestrelListCreate(&options, &list);
        for (int i = 0; i < count; ++i)
            KestrelListAdd(list, names[static_cast<size_t>(i)].c_str());
        KestrelListSeal(list);
        bytes = HeapInUse() - before;
        state.PauseTiming();
        KestrelListFree(list);
        state.ResumeTiming();
    }
    state.counters["bytes_per_name"] = static_cast<double>(bytes) / count;
    state.counters["list_MB"] = static_cast<double>(bytes) / 1e6;
}

// One query an iteration, the stream in turn.
void Match(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    KestrelList* list = List(count, threads).list;
    const std::vector<std::string>& queries = Queries();
    size_t next = 0;
    KestrelResult r;
    for (auto _ : state) {
        KestrelMatch(list, queries[next].c_str(), &r);
        benchmark::DoNotOptimize(r.count);
        next = next + 1 == queries.size() ? 0 : next + 1;
    }
}

// The whole stream in one KestrelMatchMany on the caller's thread.
void MatchMany(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    KestrelList* list = List(count, 0).list;
    const std::vector<std::string>& queries = Queries();
    std::vector<const char*> texts;
    for (const std::string& q : queries)
        texts.push_back(q.c_str());
    std::vector<KestrelResult> results(texts.size());
    std::vector<int16_t> statuses(texts.size());
    for (auto _ : state) {
        KestrelMatchMany(list, texts.data(), static_cast<int32_t>(texts.size()), results.data(),
                         statuses.data());
        benchmark::DoNotOptimize(results[0].count);
    }
    state.counters["queries_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                             static_cast<double>(texts.size()),
                                                         benchmark::Counter::kIsRate);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(16000)->Arg(1000000);
    if (std::getenv("KESTREL_BENCH_10M") != nullptr)
        b->Arg(10000000);
}

void SizesAndThreads(benchmark::internal::Benchmark* b) {
    b->Args({16000, 1})->Args({1000000, 1})->Args({1000000, 8});
    if (std::getenv("KESTREL_BENCH_10M") != nullptr)
        b->Args({10000000, 1})->Args({10000000, 8});
}

} // namespace

BENCHMARK(Build)
    ->Name("LargeList/Build")
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(Match)
    ->Name("LargeList/KestrelMatch")
    ->Apply(SizesAndThreads)
    ->ArgNames({"names", "threads"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(MatchMany)
    ->Name("LargeList/KestrelMatchMany")
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
