// Fuzz target: sequences of INITITEM, PERFORMMATCH and DESTROYMATCH on a few
// handle variables, with items and queries of any bytes, checked call by
// call against a model of what each list holds.
//
// The handle variables may hold 0, a live list, a released list, a copy of
// another variable, a neighbour of a live handle (often one of its tables)
// or any number; the model names a list only by a live handle it created.
// After every call: result and status as the header promises, outputs
// untouched on a refusal, candidates that are items of that list, no write
// past the candidates, earlier result strings still readable until their
// list's next match.  Each list has a twin of the list API that is given the
// same items; it must answer every match as PERFORMMATCH does, with
// positions that hold the candidates, and explain them at their ranks.  At
// the end every list is released and the block and string counters are
// back where they started.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "blockmem.h"
#include "fuzzcheck.h"
#include "heap.h"
#include "kestrel.h"

namespace {

constexpr int Vars = 4;
constexpr int Slack = 4; // result entries past the 20 that must stay untouched
constexpr int16_t Unset = -77;

struct ModelList {
    int16_t maxChoices = 0;
    bool open = true;
    std::vector<std::string> items; // as stored: trimmed of spaces, first 255 bytes
    std::vector<std::string> keys;  // filled when the list closes
    // The candidates of the last match, which must stay readable until the
    // next match on this list or its release.
    std::vector<const char*> held;
    std::vector<std::string> heldTexts;
    KestrelList* twin = nullptr; // freed with the list
};

struct Run {
    uint16_t vars[Vars] = {};
    std::map<uint16_t, ModelList> lists; // by live handle
    std::vector<uint16_t> released;
    bool bulkDone = false;
};

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// An item as the list stores it: up to its terminating zero, at most 255
// bytes, without leading and trailing spaces (tabs stay).
std::string Stored(const std::string& item) {
    std::string s(item.c_str(), std::min<size_t>(std::strlen(item.c_str()), 255));
    size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    size_t last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

// The match key: tabs as spaces, outer spaces gone, inner runs of spaces
// one, a to z upper-cased.
std::string Key(const std::string& item) {
    std::string spaced = item;
    std::replace(spaced.begin(), spaced.end(), '\t', ' ');
    std::string key;
    for (char c : spaced) {
        if (c == ' ' && (key.empty() || key.back() == ' '))
            continue;
        key += c;
    }
    if (!key.empty() && key.back() == ' ')
        key.pop_back();
    return Upper(key);
}

// A query is refused when it is null, or when among its first 256
// characters there is none but spaces before its end.
bool Acceptable(const char* query) {
    if (query == nullptr)
        return false;
    int i = 0;
    while (i < 256 && query[i] == ' ')
        ++i;
    return i < 256 && query[i] != '\0';
}

std::string Dense(const std::string& raw) {
    static const char alphabet[] = {' ', ' ', '\t', 'a', 'N', 'n', 'E', '\xe9', '\x1a', '\r'};
    std::string out;
    for (unsigned char c : raw)
        out += alphabet[c % sizeof alphabet];
    return out;
}

// The twin's explanations of its candidates and of one more entry: the
// query's certainty, each candidate at the rank of its place among the
// candidates, and a text of the length answered, zero-terminated, with no
// control byte but the line ends.
void CheckExplanations(const ModelList& list, const char* query, const KestrelResult& twin,
                       const std::string& what) {
    std::vector<int32_t> positions(twin.position, twin.position + twin.count);
    positions.push_back(static_cast<int32_t>(std::strlen(query) * 7919 % list.items.size()));
    for (size_t k = 0; k < positions.size(); ++k) {
        KestrelExplanation e;
        FUZZ_CHECK(KestrelExplain(list.twin, query, positions[k], &e) == KestrelStatusOk,
                   what + " explain");
        FUZZ_CHECK(e.position == positions[k] && e.certainty == twin.certainty,
                   what + " explanation");
        if (k < static_cast<size_t>(twin.count))
            FUZZ_CHECK(e.rank == static_cast<int32_t>(k) + 1 &&
                           (e.outcome == KestrelOutcomeExact || e.score > 0),
                       what + " explained candidate " + std::to_string(k));
        char text[4096];
        const int32_t length = KestrelExplainText(list.twin, &e, text, sizeof text);
        FUZZ_CHECK(length > 0 && length < static_cast<int32_t>(sizeof text) &&
                       std::strlen(text) == static_cast<size_t>(length) && text[length - 1] == '\n',
                   what + " explanation text");
        for (int32_t i = 0; i < length; ++i)
            FUZZ_CHECK(text[i] == '\n' ||
                           (static_cast<unsigned char>(text[i]) >= 32 && text[i] != 127),
                       what + " explanation text byte");
    }
}

// Text for an item or a query: raw bytes, the lengths around the 255 and
// 256 limits, name words that reach the word pass, or (for queries) a
// variant of an item of the list.
std::string MakeText(FuzzedDataProvider& in, const ModelList* list) {
    static const char* const words[] = {"SMITH", "john",   "Van", "DER",     "berg", "de",
                                        "Marie", "DUPONT", "di",  "O'NEILL", "A",    ""};
    const uint8_t shape = in.ConsumeIntegral<uint8_t>();
    switch (shape % 8) {
    case 0:
        return in.ConsumeRandomLengthString(400);
    case 1:
        return std::string(255, ' ') + in.ConsumeRandomLengthString(20);
    case 2:
        return std::string(256, ' ') + in.ConsumeRandomLengthString(20);
    case 3:
        return std::string(in.ConsumeIntegralInRange<size_t>(0, 400),
                           static_cast<char>(in.ConsumeIntegralInRange<int>(1, 255)));
    case 4:
        return Dense(in.ConsumeRandomLengthString(400));
    case 5: {
        std::string s;
        const int n = in.ConsumeIntegralInRange<int>(1, 4);
        for (int i = 0; i < n; ++i) {
            s += words[in.ConsumeIntegralInRange<size_t>(0, std::size(words) - 1)];
            s += (shape & 8) ? "\t" : ((shape & 16) ? "  " : " ");
        }
        return s;
    }
    default: {
        if (list == nullptr || list->items.empty())
            return in.ConsumeRandomLengthString(40);
        std::string s = list->items[in.ConsumeIntegralInRange<size_t>(0, list->items.size() - 1)];
        if (shape & 8)
            for (char& c : s)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
        if (shape & 16)
            s = "  " + s;
        if (shape & 32)
            s += '\t';
        if (shape & 64)
            s.resize(s.size() / 2);
        if (shape & 128)
            s = Key(s);
        return s;
    }
    }
}

// KESTREL_FUZZ_TRACE=1 lists every call, to follow an input that fails.
bool tracing = false;

void Trace(const std::string& call, int32_t ok, int16_t status) {
    if (tracing)
        std::fprintf(stderr, "%s -> %d status %d\n", call.c_str(), ok, status);
}

ModelList* Live(Run& run, uint16_t handle) {
    auto it = run.lists.find(handle);
    return it == run.lists.end() ? nullptr : &it->second;
}

void CheckHeld(const Run& run) {
    for (const auto& [handle, list] : run.lists)
        for (size_t i = 0; i < list.held.size(); ++i)
            FUZZ_CHECK(list.heldTexts[i] == list.held[i],
                       "result of list " + std::to_string(handle) + " changed");
}

// Returns false once the list stops taking items.
bool AddItem(Run& run, int v, int16_t maxChoices, const std::string& item) {
    uint16_t& var = run.vars[v];
    const uint16_t before = var;
    int16_t status = Unset;
    const int32_t ok = INITITEM(&var, maxChoices, item.c_str(), &status);
    const std::string stored = Stored(item);
    const std::string what = "INITITEM " + std::to_string(before) + " " + Shown(item);
    Trace(what, ok, status);
    if (before == 0) {
        FUZZ_CHECK(ok == 1 && status == KestrelStatusOk, what);
        FUZZ_CHECK(var != 0 && Live(run, var) == nullptr, what);
        ModelList& list = run.lists[var];
        list.maxChoices = maxChoices;
        FUZZ_CHECK(KestrelListNew(maxChoices, &list.twin) == KestrelStatusOk, what + " twin");
        FUZZ_CHECK(KestrelListAdd(list.twin, item.c_str()) == KestrelStatusOk, what + " twin");
        if (!stored.empty())
            list.items.push_back(stored);
        return true;
    }
    FUZZ_CHECK(var == before, what);
    ModelList* list = Live(run, before);
    if (list != nullptr)
        FUZZ_CHECK(KestrelListAdd(list->twin, item.c_str()) == status, what + " twin");
    if (list == nullptr || !list->open) {
        FUZZ_CHECK(ok == 0 && status == KestrelStatusListClosed, what);
        return false;
    }
    if (!stored.empty() && list->items.size() == KestrelMaxItems) {
        FUZZ_CHECK(ok == 0 && status == KestrelStatusTooManyItems, what);
        return false;
    }
    FUZZ_CHECK(ok == 1 && status == KestrelStatusOk, what);
    if (!stored.empty())
        list->items.push_back(stored);
    return true;
}

struct Outcome {
    int32_t ok;
    int16_t status, certainty, count;
    std::vector<std::string> texts;
};

Outcome Match(Run& run, int v, const char* query) {
    static const char sentinel[] = "untouched";
    const char* results[KestrelMaxResults + Slack];
    std::fill(std::begin(results), std::end(results), sentinel);
    uint16_t& var = run.vars[v];
    const uint16_t before = var;
    Outcome out{};
    out.status = out.certainty = out.count = Unset;
    out.ok = PERFORMMATCH(&var, query, &out.certainty, &out.count, results, &out.status);
    const std::string what = "PERFORMMATCH " + std::to_string(before) + " " +
                             (query == nullptr ? std::string("null") : Shown(query));
    Trace(what + " count " + std::to_string(out.count) + " certainty " +
              std::to_string(out.certainty),
          out.ok, out.status);
    FUZZ_CHECK(var == before, what);

    ModelList* list = Live(run, before);
    int16_t expected = KestrelStatusOk;
    if (list == nullptr || (list->open && list->items.empty())) {
        expected = KestrelStatusFailed;
    } else {
        if (list->open) {
            list->open = false;
            for (const std::string& item : list->items)
                list->keys.push_back(Key(item));
        }
        if (!Acceptable(query))
            expected = KestrelStatusEmptyQuery;
    }
    FUZZ_CHECK(out.status == expected, what + " status " + std::to_string(out.status));
    KestrelResult twin;
    std::memset(&twin, 0x5A, sizeof twin);
    if (list != nullptr) {
        const KestrelResult untouched = twin;
        const int16_t twinStatus = KestrelMatch(list->twin, query, &twin);
        FUZZ_CHECK(twinStatus == expected, what + " twin status " + std::to_string(twinStatus));
        if (expected != KestrelStatusOk)
            FUZZ_CHECK(std::memcmp(&twin, &untouched, sizeof twin) == 0, what + " twin touched");
    }
    if (expected != KestrelStatusOk) {
        FUZZ_CHECK(out.ok == 0, what);
        FUZZ_CHECK(out.certainty == Unset && out.count == Unset, what);
        for (const char* r : results)
            FUZZ_CHECK(r == sentinel, what);
        return out;
    }

    FUZZ_CHECK(out.ok == 1, what);
    FUZZ_CHECK(out.certainty >= 0 && out.certainty <= 10, what);
    const int limit = std::clamp<int>(list->maxChoices, 0, KestrelMaxResults);
    if (out.certainty == 10)
        FUZZ_CHECK(out.count == 1, what);
    else
        FUZZ_CHECK(out.count >= 0 && out.count <= limit, what);
    for (int i = 0; i < KestrelMaxResults + Slack; ++i) {
        if (i >= out.count) {
            FUZZ_CHECK(results[i] == sentinel, what + " wrote entry " + std::to_string(i));
            continue;
        }
        FUZZ_CHECK(results[i] != nullptr && results[i] != sentinel, what);
        out.texts.emplace_back(results[i]);
        FUZZ_CHECK(std::find(list->items.begin(), list->items.end(), out.texts.back()) !=
                       list->items.end(),
                   what + " candidate " + Shown(out.texts.back()));
    }
    FUZZ_CHECK(twin.certainty == out.certainty && twin.count == out.count, what + " twin");
    for (int i = 0; i < out.count; ++i) {
        FUZZ_CHECK(twin.position[i] >= 0 &&
                       static_cast<size_t>(twin.position[i]) < list->items.size() &&
                       list->items[static_cast<size_t>(twin.position[i])] == out.texts[i] &&
                       KestrelListItem(list->twin, twin.position[i]) == twin.text[i],
                   what + " twin candidate " + std::to_string(i));
    }
    CheckExplanations(*list, query, twin, what);
    // An exact match is the first item whose key is the upper-cased query.
    const std::string upper = Upper(query);
    auto exact = std::find(list->keys.begin(), list->keys.end(), upper);
    if (exact == list->keys.end()) {
        FUZZ_CHECK(out.certainty != 10, what);
    } else {
        FUZZ_CHECK(out.certainty == 10, what);
        FUZZ_CHECK(out.texts[0] == list->items[static_cast<size_t>(exact - list->keys.begin())],
                   what);
    }
    list->held.assign(results, results + out.count);
    list->heldTexts = out.texts;
    return out;
}

void Destroy(Run& run, int v) {
    uint16_t& var = run.vars[v];
    const uint16_t before = var;
    int16_t status = Unset;
    const int32_t ok = DESTROYMATCH(&var, &status);
    const std::string what = "DESTROYMATCH " + std::to_string(before);
    Trace(what, ok, status);
    if (ModelList* list = Live(run, before)) {
        FUZZ_CHECK(ok == 1 && status == KestrelStatusOk && var == 0, what);
        KestrelListFree(list->twin);
        run.lists.erase(before);
        run.released.push_back(before);
    } else {
        FUZZ_CHECK(ok == 0 && status == KestrelStatusFailed && var == before, what);
    }
}

void Bulk(Run& run, FuzzedDataProvider& in, int v) {
    static const size_t targets[] = {KestrelMaxItems - 1, KestrelMaxItems, KestrelMaxItems + 1};
    // Filling to the limit is slow in the test build (the item table moves on
    // every lock), so it takes one of the three highest choices; a spent
    // input reads 0.
    const uint8_t choice = in.ConsumeIntegral<uint8_t>();
    const size_t target =
        choice >= 253 ? targets[choice - 253] : in.ConsumeIntegralInRange<size_t>(0, 40);
    const std::string suffix = in.ConsumeRandomLengthString(8);
    for (size_t i = 0;; ++i) {
        const ModelList* list = Live(run, run.vars[v]);
        if (run.vars[v] != 0 && list == nullptr)
            return;
        if (list != nullptr && list->items.size() >= target)
            return;
        if (!AddItem(run, v, 5, "N" + std::to_string(i) + suffix))
            return;
    }
}

void Reassign(Run& run, FuzzedDataProvider& in, int v) {
    const uint8_t how = in.ConsumeIntegral<uint8_t>();
    const uint16_t other = run.vars[how / 8 % Vars];
    switch (how % 5) {
    case 0: // forgets the list, which stays alive until the end
        run.vars[v] = 0;
        break;
    case 1:
        run.vars[v] = other;
        break;
    case 2: // a table of that list or of its neighbour
        run.vars[v] = static_cast<uint16_t>(other + in.ConsumeIntegralInRange<int>(-3, 3));
        break;
    case 3:
        run.vars[v] = in.ConsumeIntegral<uint16_t>();
        break;
    default:
        if (!run.released.empty())
            run.vars[v] =
                run.released[in.ConsumeIntegralInRange<size_t>(0, run.released.size() - 1)];
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tracing = std::getenv("KESTREL_FUZZ_TRACE") != nullptr;
    // Decided matches write a trace line to standard output; keep it quiet.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t blocks = LiveBlockCount();
    const size_t strings = HeapLiveCount();
    FuzzedDataProvider in(data, size);
    Run run;
    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        const uint8_t op = in.ConsumeIntegral<uint8_t>();
        const int v = op / 8 % Vars;
        const ModelList* list = Live(run, run.vars[v]);
        switch (op % 8) {
        case 0:
        case 1: {
            const auto maxChoices = in.ConsumeIntegralInRange<int16_t>(-5, 40);
            AddItem(run, v, maxChoices, MakeText(in, list));
            break;
        }
        case 2:
            if (!run.bulkDone) {
                run.bulkDone = true;
                Bulk(run, in, v);
            }
            break;
        case 3:
        case 4: {
            const std::string query = MakeText(in, list);
            const Outcome first = Match(run, v, query.c_str());
            if ((op & 32) != 0 && first.status == KestrelStatusOk) {
                const Outcome again = Match(run, v, query.c_str());
                FUZZ_CHECK(again.ok == first.ok && again.certainty == first.certainty &&
                               again.count == first.count && again.texts == first.texts,
                           "same query, other answer: " + Shown(query));
            }
            break;
        }
        case 5:
            Destroy(run, v);
            break;
        case 6:
            Reassign(run, in, v);
            break;
        default:
            Match(run, v, nullptr);
            break;
        }
        CheckHeld(run);
    }

    while (!run.lists.empty()) {
        uint16_t handle = run.lists.begin()->first;
        int16_t status = Unset;
        FUZZ_CHECK(DESTROYMATCH(&handle, &status) == 1 && status == KestrelStatusOk,
                   "releasing " + std::to_string(run.lists.begin()->first));
        KestrelListFree(run.lists.begin()->second.twin);
        run.lists.erase(run.lists.begin());
    }
    FUZZ_CHECK(LiveBlockCount() == blocks, "blocks left behind");
    FUZZ_CHECK(HeapLiveCount() == strings, "strings left behind");
    return 0;
}
