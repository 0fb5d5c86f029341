// The compiled core of the Python package: a thin layer over the list API,
// and the kestrel command itself for python -m kestrel.
//
// It moves bytes in and answers out and runs the matching without the GIL;
// encodings, argument checks, records and exceptions are the business of the
// package's Python modules.  Answers are plain tuples of Python objects the
// caller supplies (its stored items), so no text is decoded here.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "blanks.h"
#include "command.h"
#include "isa.h"
#include "kestrel.h"

namespace py = pybind11;

namespace {

// Queries matched between two returns to the interpreter in match_many: the
// results of one block are held in C memory, so this bounds it (about 4 MB).
constexpr size_t BlockQueries = 16384;

// A thread's work comes in shares, runs of neighbouring queries that one
// KestrelMatchMany call matches.  A query takes from a few microseconds (an
// exact match) to a few hundred, so the shares are kept small enough that
// every thread gets a dozen or more and none is left with a long last one,
// and as large as that allows: each call allocates and frees a scratch of
// about 0.5 MB for a full list, which a process that sets glibc's trim
// threshold (every Dask worker does) maps and faults in afresh each time.
// One thread takes its whole block in one call.
constexpr size_t MaxShareQueries = 1024;
constexpr size_t SharesPerThread = 16;

// The text of a bytes object; anything else is refused, never read.
const char* BytesText(py::handle object) {
    if (!PyBytes_Check(object.ptr()))
        throw py::type_error("expected bytes");
    return PyBytes_AS_STRING(object.ptr());
}

class List {
  public:
    explicit List(KestrelList* list) : list_(list) {}
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    ~List() { KestrelListFree(list_); }

    // Adds names in order and stops at the first failure; answers the status
    // and how many names were taken.
    py::tuple AddAll(const py::list& names) {
        const size_t n = names.size();
        for (size_t k = 0; k < n; ++k) {
            const int16_t status = KestrelListAdd(list_, BytesText(names[k]));
            if (status != KestrelStatusOk)
                return py::make_tuple(status, k);
        }
        return py::make_tuple(static_cast<int>(KestrelStatusOk), n);
    }

    int Seal() { return KestrelListSeal(list_); }

    // (status, errno)
    py::tuple Save(const py::bytes& path) {
        const char* fileName = BytesText(path);
        int16_t status;
        int error;
        {
            py::gil_scoped_release unlocked;
            errno = 0;
            status = KestrelListSave(list_, fileName);
            error = errno;
        }
        return py::make_tuple(status, error);
    }

    int32_t Count() const { return KestrelListCount(list_); }

    py::list Items() const {
        const int32_t n = KestrelListCount(list_);
        py::list items(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; ++k)
            items[static_cast<size_t>(k)] = py::bytes(KestrelListItem(list_, k));
        return items;
    }

    // (status, answer): answer as Answer() makes it, or None on failure.
    py::tuple Match(const py::bytes& query, const py::list& items) {
        const char* text = BytesText(query);
        KestrelResult result{};
        int16_t status;
        {
            py::gil_scoped_release unlocked;
            status = KestrelMatch(list_, text, &result);
        }
        if (status != KestrelStatusOk)
            return py::make_tuple(status, py::none());
        return py::make_tuple(status, Answer(result, items));
    }

    // (status, answers): one answer per query, None for a query the list
    // refuses as empty; the status is KestrelStatusOk unless the whole call
    // failed, and then answers is None.
    py::tuple MatchMany(const py::list& queries, const py::list& items, int threads) {
        // A tuple of its own keeps every query alive while the GIL is
        // released, whatever another thread does to the caller's list.
        const py::tuple held(queries);
        const size_t n = held.size();
        std::vector<const char*> texts(n);
        for (size_t k = 0; k < n; ++k)
            texts[k] = BytesText(held[k]);

        py::list answers(n);
        std::vector<KestrelResult> results(std::min(n, BlockQueries));
        std::vector<int16_t> statuses(results.size());
        for (size_t start = 0; start < n; start += BlockQueries) {
            const size_t count = std::min(BlockQueries, n - start);
            int16_t status;
            {
                py::gil_scoped_release unlocked;
                status =
                    RunBlock(texts.data() + start, count, results.data(), statuses.data(), threads);
            }
            if (status != KestrelStatusOk)
                return py::make_tuple(status, py::none());
            if (PyErr_CheckSignals() != 0) // Ctrl+C stops a long batch between blocks
                throw py::error_already_set();
            for (size_t k = 0; k < count; ++k)
                if (statuses[k] == KestrelStatusOk)
                    answers[start + k] = Answer(results[k], items);
                else
                    answers[start + k] = py::none();
        }
        return py::make_tuple(static_cast<int>(KestrelStatusOk), answers);
    }

    // (status, explanation or None): the explanation as Explained() makes it.
    py::tuple Explain(const py::bytes& query, int32_t position) {
        const char* text = BytesText(query);
        KestrelExplanation explanation{};
        int16_t status;
        {
            py::gil_scoped_release unlocked;
            status = KestrelExplain(list_, text, position, &explanation);
        }
        if (status != KestrelStatusOk)
            return py::make_tuple(status, py::none());
        return py::make_tuple(status, Explained(explanation));
    }

    // (status, explanations): query k explained at positions[k] on up to
    // `threads` threads, None for a query the list refuses as empty; the
    // status is KestrelStatusOk unless the whole call failed, and then
    // explanations is None.
    py::tuple ExplainMany(const py::list& queries, const std::vector<int32_t>& positions,
                          int threads) {
        const py::tuple held(queries);
        const size_t n = held.size();
        if (positions.size() != n)
            throw py::value_error("a position is needed for each query");
        std::vector<const char*> texts(n);
        for (size_t k = 0; k < n; ++k)
            texts[k] = BytesText(held[k]);
        std::vector<KestrelExplanation> explanations(n);
        std::vector<int16_t> statuses(n);
        {
            py::gil_scoped_release unlocked;
            // An explanation may cost a sort of the list: each is a share.
            std::atomic<size_t> next{0};
            auto work = [&] {
                for (size_t k; (k = next.fetch_add(1)) < n;)
                    statuses[k] = KestrelExplain(list_, texts[k], positions[k], &explanations[k]);
            };
            std::vector<std::thread> helpers;
            const size_t wanted = std::min(n, static_cast<size_t>(std::max(threads, 1))) - 1;
            for (size_t k = 0; k < wanted; ++k) {
                try {
                    helpers.emplace_back(work);
                } catch (const std::system_error&) {
                    break;
                }
            }
            work();
            for (std::thread& helper : helpers)
                helper.join();
        }
        py::list answers(n);
        for (size_t k = 0; k < n; ++k) {
            if (statuses[k] == KestrelStatusOk)
                answers[k] = Explained(explanations[k]);
            else if (statuses[k] == KestrelStatusEmptyQuery)
                answers[k] = py::none();
            else
                return py::make_tuple(statuses[k], py::none());
        }
        return py::make_tuple(static_cast<int>(KestrelStatusOk), answers);
    }

  private:
    // (fields, text): the fields in the order of KestrelExplanation, and the
    // library's text of them as bytes.
    py::tuple Explained(const KestrelExplanation& e) const {
        const py::tuple fields = py::make_tuple(
            e.position, e.rank, e.outcome, e.certainty, e.bestScore, e.secondScore, e.score,
            e.wordRule, e.wordPoints, e.similarity, e.matchedChars, e.longestRun,
            e.firstLetterBonus, e.prefixBonus, e.secondWordBonus, e.lengthPenalty);
        const int32_t length = KestrelExplainText(list_, &e, nullptr, 0);
        std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
        KestrelExplainText(list_, &e, text.data(), static_cast<int32_t>(text.size()));
        text.resize(text.size() - 1);
        return py::make_tuple(fields, py::bytes(text));
    }

    // (certainty, candidates, positions), the candidates taken from `items`.
    static py::tuple Answer(const KestrelResult& result, const py::list& items) {
        py::list candidates(static_cast<size_t>(result.count));
        py::list positions(static_cast<size_t>(result.count));
        for (int k = 0; k < result.count; ++k) {
            candidates[static_cast<size_t>(k)] = items[static_cast<size_t>(result.position[k])];
            positions[static_cast<size_t>(k)] = py::int_(result.position[k]);
        }
        return py::make_tuple(result.certainty, candidates, positions);
    }

    // Matches count queries on up to `threads` threads, this one included;
    // shares are handed out in turn, so a slow core delays no one.
    int16_t RunBlock(const char* const* texts, size_t count, KestrelResult* results,
                     int16_t* statuses, int threads) {
        if (count == 0)
            return KestrelStatusOk;
        const size_t workers = static_cast<size_t>(std::max(threads, 1));
        const size_t share = workers == 1 ? count
                                          : std::clamp<size_t>(count / (workers * SharesPerThread),
                                                               1, MaxShareQueries);
        const size_t shares = (count + share - 1) / share;
        std::atomic<size_t> next{0};
        std::atomic<int16_t> failure{KestrelStatusOk};
        auto work = [&] {
            for (size_t index; (index = next.fetch_add(1)) < shares;) {
                const size_t first = index * share;
                const size_t size = std::min(share, count - first);
                const int16_t status =
                    KestrelMatchMany(list_, texts + first, static_cast<int32_t>(size),
                                     results + first, statuses + first);
                if (status != KestrelStatusOk)
                    failure.store(status);
            }
        };
        std::vector<std::thread> helpers;
        const size_t wanted = std::min(shares, workers) - 1;
        for (size_t k = 0; k < wanted; ++k) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                break; // no more threads to be had: the others share the work
            }
        }
        work();
        for (std::thread& helper : helpers)
            helper.join();
        return failure.load();
    }

    KestrelList* list_;
};

// Lists of any size: as many names as the address space allows.
KestrelListOptions AnySize(int maxChoices) {
    KestrelListOptions options{};
    options.size = sizeof options;
    options.maxChoices = static_cast<int16_t>(maxChoices);
    options.maxItems = sizeof(void*) < 8 ? int32_t{KestrelMaxItems32} : INT32_MAX;
    return options;
}

// (status, list or None)
py::tuple NewList(int maxChoices) {
    KestrelList* list = nullptr;
    const KestrelListOptions options = AnySize(maxChoices);
    const int16_t status = KestrelListCreate(&options, &list);
    if (status != KestrelStatusOk)
        return py::make_tuple(status, py::none());
    return py::make_tuple(status, std::make_unique<List>(list));
}

// (status, errno, list or None)
py::tuple LoadList(const py::bytes& path, int maxChoices) {
    const char* fileName = BytesText(path);
    KestrelList* list = nullptr;
    int16_t status;
    int error;
    {
        py::gil_scoped_release unlocked;
        errno = 0;
        const KestrelListOptions options = AnySize(maxChoices);
        status = KestrelListLoadWith(fileName, &options, &list);
        error = errno;
    }
    if (status != KestrelStatusOk)
        return py::make_tuple(status, error, py::none());
    return py::make_tuple(status, 0, std::make_unique<List>(list));
}

// (status, errno, list or None)
py::tuple OpenList(const py::bytes& path, int maxChoices) {
    const char* fileName = BytesText(path);
    KestrelListOptions options{};
    options.size = sizeof options;
    options.maxChoices = static_cast<int16_t>(maxChoices);
    KestrelList* list = nullptr;
    int16_t status;
    int error;
    {
        py::gil_scoped_release unlocked;
        errno = 0;
        status = KestrelListOpen(fileName, &options, &list);
        error = errno;
    }
    if (status != KestrelStatusOk)
        return py::make_tuple(status, error, py::none());
    return py::make_tuple(status, 0, std::make_unique<List>(list));
}

// While the command runs, the signals are as a program started from a shell
// has them: the interpreter ignores SIGPIPE and SIGXFSZ and catches SIGINT
// itself, where the command expects a closed pipe, an oversized file and
// Ctrl+C to end it as they end any program (a signal the process was
// started with ignored, as under nohup, stays ignored, but for those two:
// the interpreter leaves no trace of how it found them).  Every disposition
// is put back after the run.
class CommandSignals {
  public:
    CommandSignals() {
        for (int signal = 1; signal < NSIG; ++signal)
            saved_[signal].kept = sigaction(signal, nullptr, &saved_[signal].action) == 0;
        Default(SIGPIPE);
        Default(SIGXFSZ);
        if (saved_[SIGINT].kept && saved_[SIGINT].action.sa_handler != SIG_IGN)
            Default(SIGINT);
    }
    CommandSignals(const CommandSignals&) = delete;
    CommandSignals& operator=(const CommandSignals&) = delete;
    ~CommandSignals() {
        for (int signal = 1; signal < NSIG; ++signal)
            if (saved_[signal].kept && signal != SIGKILL && signal != SIGSTOP)
                sigaction(signal, &saved_[signal].action, nullptr);
    }

  private:
    static void Default(int signal) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }

    struct Saved {
        bool kept = false;
        struct sigaction action {};
    };
    Saved saved_[NSIG];
};

// The kestrel command on `args` (bytes, after the program's name), named
// `program` in its usage lines; a first word that names no subcommand
// starts match's command line.  Answers the exit code.  One run at a time:
// the command owns the process's signals and standard descriptors.
int RunCommand(const py::list& args, const std::string& program) {
    std::vector<std::string> words;
    words.reserve(args.size());
    for (const py::handle arg : args) {
        const char* text = BytesText(arg);
        words.emplace_back(text, static_cast<size_t>(PyBytes_GET_SIZE(arg.ptr())));
    }
    CommandCall call;
    call.program = program;
    call.matchByDefault = true;
    py::gil_scoped_release unlocked;
    static std::mutex running;
    const std::lock_guard<std::mutex> one(running);
    const CommandSignals signals;
    return RunKestrelCommand(words, call);
}

} // namespace

PYBIND11_MODULE(_core, module) {
    module.doc() = "The compiled core of kestrel; use the kestrel package instead.";

    py::class_<List>(module, "ListCore")
        .def("add_all", &List::AddAll, py::arg("names"))
        .def("seal", &List::Seal)
        .def("save", &List::Save, py::arg("path"))
        .def("count", &List::Count)
        .def("items", &List::Items)
        .def("match", &List::Match, py::arg("query"), py::arg("items"))
        .def("match_many", &List::MatchMany, py::arg("queries"), py::arg("items"),
             py::arg("threads"))
        .def("explain", &List::Explain, py::arg("query"), py::arg("position"))
        .def("explain_many", &List::ExplainMany, py::arg("queries"), py::arg("positions"),
             py::arg("threads"));

    module.def("new_list", &NewList, py::arg("max_choices"));
    module.def("load_list", &LoadList, py::arg("path"), py::arg("max_choices"));
    module.def("open_list", &OpenList, py::arg("path"), py::arg("max_choices"));
    module.def(
        "status_text",
        [](int status) { return std::string(KestrelStatusText(static_cast<int16_t>(status))); },
        py::arg("status"));
    module.def("library_version", &KestrelVersion);
    // The library's own choice, made once from the processor and KESTREL_ISA.
    module.def("instruction_set", [] { return std::string(ProcessInstructionSet().name); });
    module.def("run_command", &RunCommand, py::arg("args"), py::arg("program"));
    // A query trimmed by the list's spacing rule, as kestrel match --trim does.
    module.def(
        "squeeze_blanks",
        [](const py::bytes& text) {
            std::string squeezed(BytesText(text),
                                 static_cast<size_t>(PyBytes_GET_SIZE(text.ptr())));
            squeezed.resize(SqueezeBlanks(squeezed.data(), squeezed.size()));
            return py::bytes(squeezed);
        },
        py::arg("text"));

    module.attr("STATUS_OK") = static_cast<int>(KestrelStatusOk);
    module.attr("STATUS_FAILED") = static_cast<int>(KestrelStatusFailed);
    module.attr("STATUS_READ_ERROR") = static_cast<int>(KestrelStatusReadError);
    module.attr("STATUS_BAD_LIST_FILE") = static_cast<int>(KestrelStatusBadListFile);
    module.attr("STATUS_FILE_VERSION") = static_cast<int>(KestrelStatusFileVersion);
    module.attr("STATUS_WRITE_ERROR") = static_cast<int>(KestrelStatusWriteError);
    module.attr("STATUS_FILE_IN_USE") = static_cast<int>(KestrelStatusFileInUse);
    module.attr("STATUS_NO_DATA") = static_cast<int>(KestrelStatusNoData);
    module.attr("STATUS_LIST_CLOSED") = static_cast<int>(KestrelStatusListClosed);
    module.attr("STATUS_TOO_MANY_ITEMS") = static_cast<int>(KestrelStatusTooManyItems);
    module.attr("STATUS_EMPTY_QUERY") = static_cast<int>(KestrelStatusEmptyQuery);
    module.attr("MAX_ITEMS") = static_cast<int>(KestrelMaxItems);
    module.attr("MAX_RESULTS") = static_cast<int>(KestrelMaxResults);
    module.attr("MAX_TEXT") = static_cast<int>(KestrelMaxText);
}
