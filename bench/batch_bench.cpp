// The batch command's pipeline (reader, matching threads, ordered writer)
// on 2000 different queries against the 16000 generated names, with 1, 2, 4
// and 8 matching threads, and its start-up: loading and sealing the list
// from a file.
//
// The queries come from a file and the table goes to /dev/null, as a run of
// `kestrel match LIST QUERIES > /dev/null` would have them, without the
// process start.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "batch.h"
#include "kestrel.h"
#include "namegen.h"
#include "progress.h"
#include "queryreader.h"
#include "typedqueries.h"

namespace {

constexpr int ListSize = 16000;
constexpr uint64_t Seed = 1989;
constexpr int QueryCount = 2000;

std::string TempFile(const std::string& text) {
    char name[] = "/tmp/kestrel-batch-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot write a temporary file");
    close(fd);
    return name;
}

struct Files {
    std::string list, queries;
    ~Files() {
        unlink(list.c_str());
        unlink(queries.c_str());
    }
};

// The queries as people type them: exact, two letters exchanged, the last
// word dropped, the given names first, lower case.
const Files& TheFiles() {
    static const Files files = [] {
        const std::vector<std::string> names = GenerateNames(ListSize, Seed);
        std::string list, queries;
        for (const std::string& name : names)
            list += name + "\n";
        NameRandom rng{Seed + 7};
        for (int i = 0; i < QueryCount; ++i) {
            const std::string& name = names[rng.Below(ListSize)];
            queries += ChangedQuery(rng, name,
                                    {QueryChange::None, QueryChange::SwapThirdAndFourth,
                                     QueryChange::DropLastWord, QueryChange::GivenNamesFirst,
                                     QueryChange::LowerCase}) +
                       "\n";
        }
        Files f;
        f.list = TempFile(list);
        f.queries = TempFile(queries);
        return f;
    }();
    return files;
}

KestrelList* TheList() {
    static KestrelList* list = [] {
        KestrelList* l = nullptr;
        if (KestrelListLoad(TheFiles().list.c_str(), 5, &l) != KestrelStatusOk)
            throw std::runtime_error("KestrelListLoad failed");
        return l;
    }();
    return list;
}

void BatchThreads(benchmark::State& state) {
    KestrelList* list = TheList();
    BatchSettings settings;
    settings.threads = static_cast<int>(state.range(0));
    const int sink = open("/dev/null", O_WRONLY);
    auto reader = std::make_unique<QueryReader>();
    ProgressLine progress;
    StartProgress(progress, false, 2, -1);
    for (auto _ : state) {
        const int fd = open(TheFiles().queries.c_str(), O_RDONLY);
        StartQueryReader(*reader, fd, nullptr);
        const BatchReport report = RunBatch(list, *reader, sink, settings, progress);
        close(fd);
        if (report.end != BatchEnd::Done || report.queries != QueryCount)
            state.SkipWithError("the batch did not answer every query");
    }
    close(sink);
    state.SetItemsProcessed(state.iterations() * QueryCount);
}

void LoadAndSeal(benchmark::State& state) {
    const std::string& file = TheFiles().list;
    for (auto _ : state) {
        KestrelList* list = nullptr;
        if (KestrelListLoad(file.c_str(), 5, &list) != KestrelStatusOk)
            state.SkipWithError("KestrelListLoad failed");
        benchmark::DoNotOptimize(list);
        KestrelListFree(list);
    }
}

BENCHMARK(BatchThreads)
    ->Name("Batch/2000queries/threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LoadAndSeal)->Name("Batch/LoadAndSeal/16000")->Unit(benchmark::kMillisecond);

} // namespace
