// Thin C++ owners of KESTREL lists: `List` over a handle of the five
// exports, `NameList` over a KestrelList of the list API.  Each releases its
// list when it goes, and answers the C status codes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kestrel.h"

namespace kestrel_example {

struct Match {
    bool ok = false;
    int16_t status = KestrelStatusFailed;
    int16_t certainty = 0;
    // Copies: the library's own strings live only until the next match.
    std::vector<std::string> candidates;
};

class List {
  public:
    explicit List(int16_t maxChoices) : maxChoices_(maxChoices) {}
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    ~List() {
        int16_t status;
        if (handle_ != 0)
            DESTROYMATCH(&handle_, &status);
    }

    // INITITEM: answers its status code.
    int16_t Add(const char* name) {
        int16_t status = KestrelStatusFailed;
        INITITEM(&handle_, maxChoices_, name, &status);
        return status;
    }

    // PERFORMMATCH, with the candidates copied out.
    Match Find(const char* query) {
        Match m;
        const char* results[KestrelMaxResults];
        int16_t count = 0;
        m.ok = PERFORMMATCH(&handle_, query, &m.certainty, &count, results, &m.status) != 0;
        if (m.ok)
            m.candidates.assign(results, results + count);
        return m;
    }

    uint16_t Handle() const { return handle_; }

  private:
    uint16_t handle_ = 0;
    int16_t maxChoices_;
};

// A failed call of the list API that leaves no object to answer with.
class Error : public std::runtime_error {
  public:
    Error(const char* call, int16_t status)
        : std::runtime_error(std::string(call) + ": " + KestrelStatusText(status)),
          status_(status) {}
    int16_t Status() const { return status_; }

  private:
    int16_t status_;
};

// One candidate of a list API match: its place in the list, from 0, and a
// copy of its text.
struct Candidate {
    int32_t position = 0;
    std::string text;

    bool operator==(const Candidate&) const = default;
};

// The answer of one query, a value of its own: it outlives the list.
struct ListMatch {
    int16_t status = KestrelStatusFailed;
    int16_t certainty = 0;
    std::vector<Candidate> candidates; // best first

    bool Ok() const { return status == KestrelStatusOk; }
    bool operator==(const ListMatch&) const = default;
};

// Owns one KestrelList; move-only.  Once sealed, the list may be matched
// from any number of threads at once through a const reference or the same
// object; building it (Add, Seal) is one thread's at a time.
class NameList {
  public:
    explicit NameList(int16_t maxChoices) {
        if (const int16_t status = KestrelListNew(maxChoices, &list_); status != KestrelStatusOk)
            throw Error("KestrelListNew", status);
    }

    // A sealed list of the names in a file, one a line.
    static NameList Load(const std::string& fileName, int16_t maxChoices) {
        KestrelList* list = nullptr;
        if (const int16_t status = KestrelListLoad(fileName.c_str(), maxChoices, &list);
            status != KestrelStatusOk)
            throw Error("KestrelListLoad", status);
        return NameList(list);
    }

    NameList(NameList&& other) noexcept : list_(std::exchange(other.list_, nullptr)) {}
    NameList& operator=(NameList&& other) noexcept {
        if (this != &other) {
            KestrelListFree(list_);
            list_ = std::exchange(other.list_, nullptr);
        }
        return *this;
    }
    NameList(const NameList&) = delete;
    NameList& operator=(const NameList&) = delete;
    ~NameList() { KestrelListFree(list_); }

    // KestrelListAdd and KestrelListSeal: answer their status codes.
    int16_t Add(const std::string& name) { return KestrelListAdd(list_, name.c_str()); }
    int16_t Seal() { return KestrelListSeal(list_); }

    // KestrelMatch on a sealed list (Seal first: a match on an open list
    // seals it, which is not for several threads at once).
    ListMatch Find(const std::string& query) const {
        KestrelResult r;
        ListMatch m;
        m.status = KestrelMatch(list_, query.c_str(), &r);
        if (m.Ok())
            Copy(r, m);
        return m;
    }

    // KestrelMatchMany: one answer per query, in order.  A failure of the
    // whole call answers its status in every entry.
    std::vector<ListMatch> FindMany(const std::vector<std::string>& queries) const {
        std::vector<const char*> texts;
        texts.reserve(queries.size());
        for (const std::string& q : queries)
            texts.push_back(q.c_str());
        std::vector<KestrelResult> results(queries.size());
        std::vector<int16_t> statuses(queries.size());
        const int16_t status =
            KestrelMatchMany(list_, texts.data(), static_cast<int32_t>(texts.size()),
                             results.data(), statuses.data());
        std::vector<ListMatch> out(queries.size());
        for (size_t k = 0; k < out.size(); ++k) {
            out[k].status = status == KestrelStatusOk ? statuses[k] : status;
            if (out[k].Ok())
                Copy(results[k], out[k]);
        }
        return out;
    }

    int32_t Count() const { return KestrelListCount(list_); }
    std::string Item(int32_t position) const {
        const char* text = KestrelListItem(list_, position);
        return text != nullptr ? text : std::string();
    }
    // The list itself, for calls this class does not wrap; null once moved from.
    KestrelList* Get() const { return list_; }

  private:
    explicit NameList(KestrelList* list) : list_(list) {}

    static void Copy(const KestrelResult& r, ListMatch& m) {
        m.certainty = r.certainty;
        m.candidates.reserve(static_cast<size_t>(r.count));
        for (int k = 0; k < r.count; ++k)
            m.candidates.push_back(Candidate{r.position[k], r.text[k]});
    }

    // The API's calls take the list as a plain pointer: matching only reads
    // it, so the const members pass it on as it is.
    KestrelList* list_ = nullptr;
};

} // namespace kestrel_example
