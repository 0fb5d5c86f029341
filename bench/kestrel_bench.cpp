// Timings of one match against 16000 generated names, of the match-key
// build, and the memory a loaded list takes; each timing also for the plain
// reference engine in the same run, on the same list.
//
// Matches that need no confirmation write "###Perfect match" to standard
// output; the C stream is pointed at /dev/null for the run, so that printing
// does not dominate, while the report still goes to the terminal through
// std::cout.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine.h"
#include "heap.h"
#include "kernels.h"
#include "kestrel.h"
#include "keys.h"
#include "matchlist.h"
#include "namegen.h"
#include "plainengine.h"
#include "ranking.h"
#include "scoring.h"
#include "typedqueries.h"

namespace {

constexpr int ListSize = 16000;
constexpr uint64_t Seed = 1989;
constexpr int16_t MaxChoices = 5;
constexpr int MixedQueries = 64;

// The match key of a name: blanks made single, outer blanks gone, a to z
// upper-cased.
std::string KeyOf(const std::string& name) {
    std::string key;
    for (char c : name) {
        if (c == ' ' || c == '\t') {
            if (!key.empty() && key.back() != ' ')
                key += ' ';
            continue;
        }
        key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (!key.empty() && key.back() == ' ')
        key.pop_back();
    return key;
}

std::vector<std::string> WordsOf(const std::string& key) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= key.size()) {
        const size_t blank = key.find(' ', start);
        words.push_back(key.substr(start, blank - start));
        if (blank == std::string::npos)
            break;
        start = blank + 1;
    }
    return words;
}

bool IsParticle(const std::string& word) {
    return !word.empty() && std::string("DE DI DEN DER VEN VAN").find(word) != std::string::npos;
}

size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct Corpus {
    std::vector<std::string> names;
    std::string exactQuery;
    std::string decidedQuery;
    std::vector<std::string> similarityQueries;
};

// The queries are picked from the list by rule, and each is checked to take
// the path it stands for: an exact hit; a query with the first three words
// of no key but the first two of one, which the word pass decides (735
// points); queries whose first word starts no key, so the word pass never
// ranks and every key goes through the similarity score.
Corpus MakeCorpus() {
    Corpus c;
    c.names = GenerateNames(ListSize, Seed);
    std::vector<std::string> keys;
    std::vector<std::string> firstWords;
    for (const std::string& name : c.names) {
        keys.push_back(KeyOf(name));
        firstWords.push_back(WordsOf(keys.back())[0]);
    }
    auto isKey = [&](const std::string& query) {
        const std::string upper = KeyOf(query);
        for (const std::string& key : keys)
            if (key == upper)
                return true;
        return false;
    };
    auto startsAKey = [&](const std::string& word) {
        for (const std::string& first : firstWords)
            if (first == word)
                return true;
        return false;
    };

    c.exactQuery = keys[ListSize / 2];
    for (char& ch : c.exactQuery)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');

    for (int i = ListSize / 3; i < ListSize && c.decidedQuery.empty(); ++i) {
        const std::vector<std::string> words = WordsOf(keys[i]);
        if (words.size() != 3 || words[1].size() < 2 || IsParticle(words[1]))
            continue;
        const std::string query = words[0] + " " + words[1] + " Gislebert";
        if (!isKey(query))
            c.decidedQuery = query;
    }

    // One typo in the family name: two inner letters exchanged.
    for (int i = 7; i < ListSize && static_cast<int>(c.similarityQueries.size()) < MixedQueries;
         i += 97) {
        std::string query = c.names[i];
        const size_t blank = query.find(' ');
        if (blank == std::string::npos || blank < 5)
            continue;
        std::swap(query[2], query[3]);
        const std::string first = WordsOf(KeyOf(query))[0];
        if (query == c.names[i] || startsAKey(first) || isKey(query))
            continue;
        c.similarityQueries.push_back(query);
    }
    if (c.decidedQuery.empty() || c.similarityQueries.size() < MixedQueries)
        throw std::runtime_error("corpus: no query of the wanted kind");
    return c;
}

const Corpus& TheCorpus() {
    static const Corpus corpus = MakeCorpus();
    return corpus;
}

// A list of the corpus, built through the exports, with its keys built.
struct LoadedList {
    uint16_t handle = 0;
    LoadedList() {
        int16_t status = 0;
        for (const std::string& name : TheCorpus().names)
            if (!INITITEM(&handle, MaxChoices, name.c_str(), &status))
                throw std::runtime_error("INITITEM failed");
        int16_t certainty = 0, count = 0;
        const char* results[KestrelMaxResults];
        PERFORMMATCH(&handle, "x", &certainty, &count, results, &status);
    }
    ~LoadedList() {
        int16_t status = 0;
        DESTROYMATCH(&handle, &status);
    }
};

LoadedList& TheList() {
    static LoadedList list;
    return list;
}

// Which engine answers: the library through PERFORMMATCH, or the plain
// reference engine on the same list, its blocks locked as PERFORMMATCH
// locks them.
enum class Engine { Fast, Plain };

bool MatchOnce(Engine engine, uint16_t handle, const char* query, int16_t& certainty) {
    if (engine == Engine::Fast) {
        const char* results[KestrelMaxResults];
        int16_t count = 0, status = 0;
        const bool ok = PERFORMMATCH(&handle, query, &certainty, &count, results, &status) != 0;
        benchmark::DoNotOptimize(results[0]);
        return ok;
    }
    auto* list = static_cast<MatchList*>(LockBlock(handle));
    auto* items = static_cast<char**>(LockBlock(list->itemTableHandle));
    auto* keys = static_cast<char**>(LockBlock(list->keyTableHandle));
    // The reference keeps its answers in a state of its own; each match
    // releases the previous one's.
    static plain::MatchState state{};
    state.count = list->state.count;
    state.maxChoices = list->state.maxChoices;
    plain::MatchName(state, query, items, keys);
    certainty = state.certainty;
    benchmark::DoNotOptimize(state.results[0]);
    UnlockBlock(list->keyTableHandle);
    UnlockBlock(list->itemTableHandle);
    UnlockBlock(handle);
    return true;
}

void Match(benchmark::State& state, Engine engine, const std::vector<std::string>& queries,
           InstructionSet path = InstructionSet::Automatic) {
    const uint16_t handle = TheList().handle;
    ForceInstructionSet(path);
    int16_t certainty = 0;
    size_t next = 0;
    for (auto _ : state) {
        const std::string& query = queries[next];
        next = next + 1 == queries.size() ? 0 : next + 1;
        if (!MatchOnce(engine, handle, query.c_str(), certainty)) {
            state.SkipWithError("PERFORMMATCH failed");
            break;
        }
    }
    ForceInstructionSet(InstructionSet::Automatic);
    state.counters["certainty"] = certainty;
}

void KeyTable(benchmark::State& state, Engine engine) {
    std::vector<char*> items;
    for (const std::string& name : TheCorpus().names)
        items.push_back(HeapCopy(name.c_str(), name.size()));
    for (auto _ : state) {
        const BlockHandle keys = engine == Engine::Fast
                                     ? BuildKeyTable(ListSize, items.data())
                                     : plain::BuildKeyTable(ListSize, items.data());
        if (keys == 0) {
            state.SkipWithError("BuildKeyTable failed");
            break;
        }
        state.PauseTiming();
        ReleaseKeyTable(keys, ListSize);
        state.ResumeTiming();
    }
    for (char* item : items)
        HeapRelease(item);
}

// INITLOAD of a file of the 16000 names, one a line with CR LF, through to
// the Closed list with its keys and derived data; the release is not timed.
void LoadFile(benchmark::State& state) {
    char path[] = "/tmp/kestrel-bench-XXXXXX";
    const int fd = mkstemp(path);
    std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (file == nullptr) {
        state.SkipWithError("cannot write the list file");
        return;
    }
    for (const std::string& name : TheCorpus().names)
        std::fprintf(file, "%s\r\n", name.c_str());
    std::fclose(file);
    for (auto _ : state) {
        uint16_t handle = 0;
        int16_t status = 0;
        if (!INITLOAD(&handle, MaxChoices, path, &status)) {
            state.SkipWithError("INITLOAD failed");
            break;
        }
        state.PauseTiming();
        DESTROYMATCH(&handle, &status);
        state.ResumeTiming();
    }
    std::remove(path);
}

// A whole list built through INITITEM and its first match; the counters
// tell the heap it holds (items, keys, tables and derived data together) and
// the share of the derived data.
void LoadedListMemory(benchmark::State& state) {
    TheCorpus();
    size_t bytes = 0, derived = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        LoadedList list;
        bytes = HeapInUse() - before;
        state.PauseTiming();
        auto* record = static_cast<MatchList*>(LockBlock(list.handle));
        auto* keys = static_cast<char**>(LockBlock(record->keyTableHandle));
        derived = KeysOfTable(keys, record->itemCount).data->bytes;
        UnlockBlock(record->keyTableHandle);
        UnlockBlock(list.handle);
        state.ResumeTiming();
    }
    state.counters["list_bytes"] = static_cast<double>(bytes);
    state.counters["bytes_per_item"] = static_cast<double>(bytes) / ListSize;
    state.counters["derived_per_item"] = static_cast<double>(derived) / ListSize;
}

// ---- streams of different queries on the golden 16000-name list

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

const std::string ProofPath = std::string(KESTREL_TEST_DATA) + "/golden/proof-16000.txt";
constexpr int StreamLength = 2000;
constexpr uint64_t StreamSeed = 2026;

// A list loaded from the golden 16000-name file, as a host loads it.
struct ProofList {
    uint16_t handle = 0;
    ProofList() {
        int16_t status = 0;
        if (!INITLOAD(&handle, MaxChoices, ProofPath.c_str(), &status))
            throw std::runtime_error("INITLOAD of " + ProofPath + " failed");
    }
    ~ProofList() {
        int16_t status = 0;
        DESTROYMATCH(&handle, &status);
    }
};

ProofList& TheProofList() {
    static ProofList list;
    return list;
}

// The stream, and the same queries by the way the library answers them:
// an exact key (certainty 10, with the trace line), decided by the word
// pass (the trace line), or through the similarity pass (no trace line).
struct Streams {
    std::vector<std::string> realistic, exact, wordPass, similarity;
};

Streams MakeStreams() {
    Streams s;
    s.realistic = RealisticQueries(ReadLines(ProofPath), StreamLength, StreamSeed);
    const uint16_t handle = TheProofList().handle;
    std::FILE* trace = std::tmpfile();
    std::FILE* saved = stdout;
    stdout = trace;
    for (const std::string& query : s.realistic) {
        const long before = std::ftell(trace);
        int16_t certainty = 0, count = 0, status = 0;
        const char* results[KestrelMaxResults];
        PERFORMMATCH(const_cast<uint16_t*>(&handle), query.c_str(), &certainty, &count, results,
                     &status);
        std::fflush(trace);
        const bool traced = std::ftell(trace) != before;
        (traced ? (certainty == 10 ? s.exact : s.wordPass) : s.similarity).push_back(query);
    }
    stdout = saved;
    std::fclose(trace);
    return s;
}

const Streams& TheStreams() {
    static const Streams streams = MakeStreams();
    return streams;
}

double Percentile(std::vector<double> v, double fraction) {
    if (v.empty())
        return 0;
    const auto at = static_cast<size_t>(fraction * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(at), v.end());
    return v[at];
}

// One query per iteration, taking the stream in turn; each query is also
// timed alone, and the counters give the median and the 99th percentile
// over every query run, and fastest_median_us the median of each query's
// fastest run.  KESTREL_BENCH_SLOWEST=n lists the n slowest
// queries of the stream (their fastest time of all runs) on standard error.
void Stream(benchmark::State& state, const std::vector<std::string>& queries, InstructionSet path) {
    uint16_t handle = TheProofList().handle;
    ForceInstructionSet(path);
    std::vector<double> micros;
    std::vector<double> fastest(queries.size(), 1e30);
    size_t next = 0;
    for (auto _ : state) {
        const std::string& query = queries[next];
        const char* results[KestrelMaxResults];
        int16_t certainty = 0, count = 0, status = 0;
        const auto start = std::chrono::steady_clock::now();
        PERFORMMATCH(&handle, query.c_str(), &certainty, &count, results, &status);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(results[0]);
        const double us = std::chrono::duration<double, std::micro>(end - start).count();
        micros.push_back(us);
        fastest[next] = std::min(fastest[next], us);
        next = next + 1 == queries.size() ? 0 : next + 1;
    }
    ForceInstructionSet(InstructionSet::Automatic);
    state.counters["median_us"] = Percentile(micros, 0.5);
    state.counters["p99_us"] = Percentile(micros, 0.99);
    // Under other load, a query's fastest run is the one that nothing else
    // interrupted: their median moves least with the machine's load.
    std::vector<double> fastestRuns;
    for (double us : fastest)
        if (us < 1e30)
            fastestRuns.push_back(us);
    state.counters["fastest_median_us"] = Percentile(fastestRuns, 0.5);
    state.counters["queries"] = static_cast<double>(queries.size());
    const char* slowest = std::getenv("KESTREL_BENCH_SLOWEST");
    if (slowest != nullptr && state.iterations() >= static_cast<int64_t>(queries.size())) {
        std::vector<size_t> order;
        for (size_t n = 0; n < queries.size(); ++n)
            if (fastest[n] < 1e30)
                order.push_back(n);
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return fastest[a] > fastest[b]; });
        const size_t shown = std::min<size_t>(order.size(), std::strtoul(slowest, nullptr, 10));
        for (size_t k = 0; k < shown; ++k)
            std::cerr << fastest[order[k]] << " us  " << queries[order[k]] << "\n";
    }
}

// The same streams through the list API: KestrelMatch one query at a
// time, and KestrelMatchMany with the whole stream in one call (an
// iteration is the whole stream; the counter gives the time per query).
KestrelList* TheProofKestrelList() {
    static KestrelList* list = [] {
        KestrelList* l = nullptr;
        if (KestrelListLoad(ProofPath.c_str(), MaxChoices, &l) != KestrelStatusOk)
            throw std::runtime_error("KestrelListLoad of " + ProofPath + " failed");
        return l;
    }();
    return list;
}

void MatchOneByOne(benchmark::State& state, const std::vector<std::string>& queries) {
    KestrelList* list = TheProofKestrelList();
    size_t next = 0;
    for (auto _ : state) {
        KestrelResult r;
        KestrelMatch(list, queries[next].c_str(), &r);
        benchmark::DoNotOptimize(r.text[0]);
        next = next + 1 == queries.size() ? 0 : next + 1;
    }
}

void MatchAllAtOnce(benchmark::State& state, const std::vector<std::string>& queries,
                    InstructionSet set) {
    KestrelList* list = TheProofKestrelList();
    std::vector<const char*> texts;
    for (const std::string& q : queries)
        texts.push_back(q.c_str());
    std::vector<KestrelResult> results(queries.size());
    std::vector<int16_t> statuses(queries.size());
    ForceInstructionSet(set);
    for (auto _ : state) {
        KestrelMatchMany(list, texts.data(), static_cast<int32_t>(texts.size()), results.data(),
                         statuses.data());
        benchmark::DoNotOptimize(results[0].text[0]);
    }
    ForceInstructionSet(InstructionSet::Automatic);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(queries.size()));
    state.counters["us_per_query"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(queries.size()) * 1e-6,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RegisterStreams() {
    const Streams& s = TheStreams();
    // A query that takes the similarity pass, on its own, to set against
    // the stream of different ones.
    const std::vector<std::string> repeated = {s.similarity.front()};
    // Queries that were slow on such a list.
    const std::vector<std::string> tail = {"Ana Herrera Soto",
                                           "CERVANTEZ ESPINOSA DE LOS MONTEROS Gonzalo Jacobo",
                                           "de Ruitter Jailey Charlie"};
    const struct {
        const char* name;
        const std::vector<std::string>* queries;
    } kinds[] = {{"Stream/realistic", &s.realistic}, {"Stream/similarity", &s.similarity},
                 {"Stream/wordpass", &s.wordPass},   {"Stream/exact", &s.exact},
                 {"Repeated/similarity", &repeated}, {"Stream/tail", &tail}};
    for (const auto& kind : kinds) {
        benchmark::RegisterBenchmark(kind.name, [queries = *kind.queries](benchmark::State& st) {
            Stream(st, queries, InstructionSet::Automatic);
        })->Unit(benchmark::kMicrosecond);
    }
    for (size_t n = 0; n < tail.size(); ++n) {
        const std::string name = "Tail/" + std::to_string(n);
        benchmark::RegisterBenchmark(name.c_str(), [query = tail[n]](benchmark::State& st) {
            Stream(st, {query}, InstructionSet::Automatic);
        })->Unit(benchmark::kMicrosecond);
    }
    for (const auto& kind : {kinds[0], kinds[1]}) {
        const std::string one = std::string("KestrelMatch/") + kind.name;
        benchmark::RegisterBenchmark(one.c_str(), [queries = *kind.queries](benchmark::State& st) {
            MatchOneByOne(st, queries);
        })->Unit(benchmark::kMicrosecond);
        const std::string many = std::string("KestrelMatchMany/") + kind.name;
        benchmark::RegisterBenchmark(many.c_str(), [queries = *kind.queries](benchmark::State& st) {
            MatchAllAtOnce(st, queries, InstructionSet::Automatic);
        })->Unit(benchmark::kMillisecond);
    }
    const struct {
        const char* name;
        InstructionSet path;
    } paths[] = {{"portable", InstructionSet::Portable},
                 {"sse4.1", InstructionSet::Sse41},
                 {"avx2", InstructionSet::Avx2},
                 {"avx512bw", InstructionSet::Avx512}};
    for (const auto& p : paths) {
        if (!InstructionSetAvailable(p.path))
            continue;
        const std::string many = std::string("KestrelMatchMany/Stream/realistic/") + p.name;
        benchmark::RegisterBenchmark(many.c_str(), [queries = s.realistic,
                                                    path = p.path](benchmark::State& st) {
            MatchAllAtOnce(st, queries, path);
        })->Unit(benchmark::kMillisecond);
        for (const auto& kind : {kinds[0], kinds[1]}) {
            const std::string name = std::string(kind.name) + "/" + p.name;
            benchmark::RegisterBenchmark(name.c_str(), [queries = *kind.queries,
                                                        path = p.path](benchmark::State& st) {
                Stream(st, queries, path);
            })->Unit(benchmark::kMicrosecond);
        }
    }
}

void RegisterAll() {
    const Corpus& c = TheCorpus();
    struct Query {
        const char* name;
        std::vector<std::string> queries;
    } const kinds[] = {{"ExactHit", {c.exactQuery}},
                       {"WordPassDecides", {c.decidedQuery}},
                       {"SimilarityPass", {c.similarityQueries[0]}},
                       // many different queries, one per iteration
                       {"SimilarityPassMixed", c.similarityQueries}};
    for (const Query& kind : kinds) {
        for (Engine engine : {Engine::Fast, Engine::Plain}) {
            const std::string name =
                std::string(kind.name) + (engine == Engine::Fast ? "/fast" : "/plain");
            benchmark::RegisterBenchmark(name.c_str(), [engine, queries = kind.queries](
                                                           benchmark::State& s) {
                Match(s, engine, queries);
            })->Unit(benchmark::kMicrosecond);
        }
    }
    // The similarity pass on each instruction set the processor has.
    const struct {
        const char* name;
        InstructionSet path;
    } paths[] = {{"SimilarityPassMixed/portable", InstructionSet::Portable},
                 {"SimilarityPassMixed/sse4.1", InstructionSet::Sse41},
                 {"SimilarityPassMixed/avx2", InstructionSet::Avx2},
                 {"SimilarityPassMixed/avx512bw", InstructionSet::Avx512}};
    for (const auto& p : paths) {
        if (!InstructionSetAvailable(p.path))
            continue;
        benchmark::RegisterBenchmark(p.name, [path = p.path,
                                              queries = c.similarityQueries](benchmark::State& s) {
            Match(s, Engine::Fast, queries, path);
        })->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("KeyTable/fast", [](benchmark::State& s) {
        KeyTable(s, Engine::Fast);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("KeyTable/plain", [](benchmark::State& s) {
        KeyTable(s, Engine::Plain);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("InitLoad", LoadFile)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LoadedListMemory", LoadedListMemory)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The library's trace line goes to the C stream; the report goes to
    // std::cout, which keeps the terminal it was bound to at start-up.
    std::FILE* devNull = std::fopen("/dev/null", "w");
    if (devNull != nullptr)
        stdout = devNull;
    RegisterAll();
    RegisterStreams();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
