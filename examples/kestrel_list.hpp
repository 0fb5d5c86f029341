// A thin C++ owner of one KESTREL list: the handle is released when the
// object goes, and every call still answers the C status code.
#pragma once

#include <string>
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

} // namespace kestrel_example
