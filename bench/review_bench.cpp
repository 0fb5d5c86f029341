// kestrel review on the 16000 generated names and 2000 typed queries, all
// asked (--below 11): the time from an answer to the next question, as the
// server spends it (the answer rule, the journal, the next question's five
// explanations), without the network.  With the journal on disk each answer
// waits for its commit (synchronous=FULL), which the disk decides.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "kestrel.h"
#include "namegen.h"
#include "reviewhttp.h"
#include "reviewjournal.h"
#include "typedqueries.h"

namespace {

// Times a reviewer's round trip through HandleRequest, called directly: the POST that stores an
// answer, then the GET for the following question. MatchedLines runs generated queries through one
// sealed list and turns the results into review lines, and StartService loads them into a fresh
// service. AnswerThenNext then walks the line ids and starts again with a new service before they
// run out. The two registered benchmarks differ only in whether a journal is attached. All
// services share the list.
constexpr int ListSize = 16000;
constexpr int Lines = 2000;
constexpr uint64_t Seed = 1989;

// Built at the first call and kept until the process ends, so the raw pointer that StartService
// gives to each service stays valid.
KestrelList* TheList() {
    static KestrelList* const list = [] {
        KestrelList* made = nullptr;
        if (KestrelListNew(5, &made) != KestrelStatusOk)
            throw std::runtime_error("KestrelListNew failed");
        for (const std::string& name : GenerateNames(ListSize, Seed))
            KestrelListAdd(made, name.c_str());
        KestrelListSeal(made);
        return made;
    }();
    return list;
}

// A query that is refused is left out, so there may be fewer than Lines entries; code that walks
// the result goes by its size. The names are generated with the seed TheList uses, so the queries
// come from names on the list.
std::vector<ReviewLine> MatchedLines() {
    std::vector<ReviewLine> lines;
    for (const std::string& query :
         RealisticQueries(GenerateNames(ListSize, Seed), Lines, Seed + 7)) {
        KestrelResult result;
        if (KestrelMatch(TheList(), query.c_str(), &result) != KestrelStatusOk)
            continue;
        ReviewLine line;
        line.query = query;
        line.certainty = result.certainty;
        // Positions and names grow together, so index k in both means the same candidate.
        for (int k = 0; k < result.count; ++k) {
            line.positions.push_back(result.position[k]);
            line.names.emplace_back(result.text[k]);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void StartService(ReviewService& service, const std::vector<ReviewLine>& lines) {
    StartReview(service.state, lines, 11, TextEncoding::Utf8, 300);
    // One empty entry for each line, so this must follow the size of the lines given to
    // StartReview.
    service.questions.assign(lines.size(), {});
    service.list = TheList();
    service.address.bind = "127.0.0.1";
    service.address.port = 8000;
    service.address.token = "abcdefghijklmnopqrstuv";
    service.now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
}

// Host and token repeat the bind, port and token that StartService sets; change them together.
HttpRequest Request(const std::string& method, const std::string& target, std::string body = {}) {
    HttpRequest r;
    r.method = method;
    r.target = target;
    r.host = "127.0.0.1:8000";
    r.token = "abcdefghijklmnopqrstuv";
    r.contentType = "application/json";
    r.hasContentType = true;
    r.body = std::move(body);
    return r;
}

void AnswerThenNext(benchmark::State& state, bool onDisk) {
    const std::vector<ReviewLine> lines = MatchedLines();
    const std::string folder = std::filesystem::temp_directory_path() /
                               ("kestrel-review-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const HttpRequest next = Request("GET", "/api/next?session=bench");
    ReviewService service;
    Journal journal;
    int run = 0;
    // Also makes the first service. Assigning the new service first drops the old one's pointer to
    // the journal before that journal is closed. On the first run the journal closed here has not
    // been opened yet.
    const auto restart = [&] {
        service = ReviewService{};
        StartService(service, lines);
        if (onDisk) {
            CloseJournal(journal);
            std::string message;
            JournalIdentity identity{"list", "trial", 11, "utf-8", KestrelVersion(), {}};
            identity.certainties.assign(lines.size(), 0);
            // A new file name for each run (j0, j1 and so on), so that a restarted review does not
            // meet the answers of the one before.
            const std::string path = folder + "/j" + std::to_string(run++) + ".sqlite";
            if (OpenJournal(journal, path, identity, true, message) != JournalStatus::Ok)
                throw std::runtime_error(message);
            service.journal = &journal;
        }
        // The first question is asked here, outside the timing, so that the loop can begin with an
        // answer.
        HandleRequest(service, next);
    };
    restart();
    int64_t line = 1;
    for (auto _ : state) {
        const HttpReply saved =
            HandleRequest(service, Request("POST", "/api/answer",
                                           "{\"session\":\"bench\",\"id\":" + std::to_string(line) +
                                               ",\"answer\":\"\"}"));
        const HttpReply asked = HandleRequest(service, next);
        benchmark::DoNotOptimize(asked.body.size());
        if (saved.status != 200 || asked.status != 200)
            throw std::runtime_error("the review refused: " + saved.body + asked.body);
        // The last line is never answered, so the GET after an answer still has a line left. With
        // 2000 lines, ids 1 to 1999 are answered; then line becomes 2000, which is above 1999, and
        // the review restarts with the clock stopped.
        if (++line > static_cast<int64_t>(lines.size()) - 1) {
            state.PauseTiming();
            restart();
            line = 1;
            state.ResumeTiming();
        }
    }
    // The journal is closed before its folder is deleted.
    CloseJournal(journal);
    std::filesystem::remove_all(folder);
}

void ReviewAnswerThenNext(benchmark::State& state) {
    AnswerThenNext(state, false);
}

void ReviewAnswerThenNextJournaled(benchmark::State& state) {
    AnswerThenNext(state, true);
}

} // namespace

BENCHMARK(ReviewAnswerThenNext)->Unit(benchmark::kMillisecond);
BENCHMARK(ReviewAnswerThenNextJournaled)->Unit(benchmark::kMillisecond);
