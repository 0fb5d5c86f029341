// Match keys and their derived data for a list of names, built as a sealed
// list builds them, for tests and benchmarks that drive the engine directly.
#pragma once

#include <string>
#include <vector>

#include "engine.h"
#include "keydata.h"

class EngineList {
  public:
    explicit EngineList(std::vector<std::string> items) : items_(std::move(items)) {
        for (std::string& item : items_)
            itemPointers_.push_back(item.data());
        const int n = Count();
        texts_.resize(KeyTextBytes(itemPointers_.data(), n) + 1);
        std::vector<char*> keys(static_cast<size_t>(n));
        MakeKeys(itemPointers_.data(), n, texts_.data(), keys.data());
        // 16-byte words, as the heap would align it.
        block_.resize((KeyTableBytes(keys.data(), n) + 15) / 16 + 1);
        FillKeyTable(block_.data(), keys.data(), n);
        keyTable_ = reinterpret_cast<char**>(block_.data());
    }
    EngineList(const EngineList&) = delete;
    EngineList& operator=(const EngineList&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& Item(int position) const { return items_[static_cast<size_t>(position)]; }
    char* const* Keys() const { return keyTable_; }
    const KeyData* Data() const { return KeyDataOf(keyTable_, Count()); }
    EngineKeys Engine() const { return EngineKeys{Count(), keyTable_, Data()}; }

    // One match; scratch of the list's size is made for it.
    MatchOutcome Match(const std::string& query, int maxChoices) const {
        std::vector<ScoreEntry> scratch(static_cast<size_t>(Count()) + 1);
        MatchOutcome outcome;
        MatchQuery(Engine(), maxChoices, query.c_str(), scratch.data(), outcome);
        return outcome;
    }

  private:
    struct alignas(16) Word {
        unsigned char bytes[16];
    };
    std::vector<std::string> items_;
    std::vector<char*> itemPointers_;
    std::vector<char> texts_;
    std::vector<Word> block_;
    char** keyTable_ = nullptr;
};
