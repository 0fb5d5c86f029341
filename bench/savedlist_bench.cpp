// Saved lists: opening a list file (mapped, checked whole) against building
// the same list from its names, from memory and from a names file, at
// 16000 and 1000000 names; and saving it.  The files are in the temporary
// folder, read from a warm page cache.
//
//   kestrel_bench --benchmark_filter=SavedList
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kestrel.h"
#include "namegen.h"

namespace {

// Compares three ways to get the same sealed list, opening a saved file, building from memory and
// loading a text file, and times the saving too. FilesOf prepares the names and both files for a
// size at its first use, and later benchmarks of that size share them. Each benchmark asks Ready
// before its loop and returns early if the list could not be built or saved. Build and the text
// load take the same Options, so they work under equal limits.
constexpr uint64_t Seed = 2718;

struct Files {
    std::vector<std::string> names;
    std::string namesFile, savedFile;
    bool made = false; // false: the library takes no list this large
};

KestrelListOptions Options() {
    KestrelListOptions o{};
    o.size = sizeof o;
    o.maxChoices = 5;
    // Pointers under 8 bytes mean a 32-bit build, which gets the library's own limit for it;
    // otherwise the limit is the largest 32-bit signed value.
    o.maxItems = sizeof(void*) < 8 ? KestrelMaxItems32 : 2147483647;
    return o;
}

// All or nothing: one refused name or a failed seal frees the partial list and gives null. A list
// that is returned belongs to the caller, who must free it.
KestrelList* Build(const std::vector<std::string>& names) {
    const KestrelListOptions options = Options();
    KestrelList* list = nullptr;
    if (KestrelListCreate(&options, &list) != KestrelStatusOk)
        return nullptr;
    for (const std::string& name : names)
        if (KestrelListAdd(list, name.c_str()) != KestrelStatusOk) {
            KestrelListFree(list);
            return nullptr;
        }
    if (KestrelListSeal(list) != KestrelStatusOk) {
        KestrelListFree(list);
        return nullptr;
    }
    return list;
}

// The files go when the benchmark ends.
struct Made : std::map<int, Files> {
    // Runs at program exit, since the map is a static local of FilesOf. If the build failed there
    // is no saved file, and std::remove then merely reports an error.
    ~Made() {
        for (const auto& [size, f] : *this) {
            std::remove(f.namesFile.c_str());
            std::remove(f.savedFile.c_str());
        }
    }
};

// The reference stays good while other sizes are added, because std::map does not move its
// elements. The benchmarks call this before their loops, so the preparation is not timed.
const Files& FilesOf(int size) {
    static Made made;
    auto [at, added] = made.try_emplace(size);
    Files& f = at->second;
    // A size that failed is kept with made still false, so it is not tried again.
    if (!added)
        return f;
    f.names = GenerateNames(size, Seed);
    const std::string base =
        (std::filesystem::temp_directory_path() / ("kestrel-bench-" + std::to_string(size)))
            .string();
    f.namesFile = base + ".txt";
    f.savedFile = base + ".kl";
    std::FILE* out = std::fopen(f.namesFile.c_str(), "wb");
    for (const std::string& name : f.names)
        std::fprintf(out, "%s\n", name.c_str());
    std::fclose(out);
    KestrelList* list = Build(f.names);
    // Saving is tried only if the build gave a list; made needs both to succeed.
    f.made = list != nullptr && KestrelListSave(list, f.savedFile.c_str()) == KestrelStatusOk;
    KestrelListFree(list);
    return f;
}

bool Ready(benchmark::State& state, const Files& f) {
    if (!f.made)
        state.SkipWithError("the library takes no list of this size yet");
    return f.made;
}

void BM_SavedListOpen(benchmark::State& state) {
    const Files& f = FilesOf(static_cast<int>(state.range(0)));
    if (!Ready(state, f))
        return;
    // Freeing is part of the measured time, and keeps opened lists from piling up over the
    // iterations.
    for (auto _ : state) {
        KestrelList* list = nullptr;
        if (KestrelListOpen(f.savedFile.c_str(), nullptr, &list) != KestrelStatusOk)
            state.SkipWithError("KestrelListOpen failed");
        KestrelListFree(list);
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(f.savedFile));
}

void BM_SavedListBuildFromMemory(benchmark::State& state) {
    const Files& f = FilesOf(static_cast<int>(state.range(0)));
    if (!Ready(state, f))
        return;
    for (auto _ : state)
        KestrelListFree(Build(f.names));
}

void BM_SavedListBuildFromFile(benchmark::State& state) {
    const Files& f = FilesOf(static_cast<int>(state.range(0)));
    if (!Ready(state, f))
        return;
    const KestrelListOptions options = Options();
    for (auto _ : state) {
        KestrelList* list = nullptr;
        if (KestrelListLoadWith(f.namesFile.c_str(), &options, &list) != KestrelStatusOk)
            state.SkipWithError("KestrelListLoadWith failed");
        KestrelListFree(list);
    }
}

void BM_SavedListSave(benchmark::State& state) {
    const Files& f = FilesOf(static_cast<int>(state.range(0)));
    if (!Ready(state, f))
        return;
    // Built once outside the loop, so that only saving is timed. The separate path leaves the file
    // that BM_SavedListOpen reads untouched; Made does not know this path, so it is removed below.
    KestrelList* list = Build(f.names);
    const std::string path = f.savedFile + ".again";
    for (auto _ : state)
        if (KestrelListSave(list, path.c_str()) != KestrelStatusOk)
            state.SkipWithError("KestrelListSave failed");
    KestrelListFree(list);
    std::remove(path.c_str());
}

BENCHMARK(BM_SavedListOpen)->Arg(16000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavedListBuildFromMemory)->Arg(16000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavedListBuildFromFile)->Arg(16000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavedListSave)->Arg(16000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
