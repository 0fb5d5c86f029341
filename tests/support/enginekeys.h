// Match keys and their derived data for a list of names, built as a sealed
// list builds them, for tests and benchmarks that drive the engine directly;
// and the similarity score of one query and one key.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine.h"
#include "kernels.h"
#include "keys.h"
#include "nametext.h"
#include "scoring.h"

class EngineList {
  public:
    explicit EngineList(std::vector<std::string> items) : items_(std::move(items)) {
        for (std::string& item : items_)
            itemPointers_.push_back(item.data());
        const int n = Count();
        texts_.resize(KeyTextBytes(itemPointers_.data(), n) + 1);
        std::vector<char*> keys(static_cast<size_t>(n));
        next_ = texts_.data();
        void* block = BuildKeySet(itemPointers_.data(), n, keys.data(),
                                  KeySetMemory{this, KeepKey, TableBlock});
        keyTable_ = static_cast<char**>(block);
    }
    EngineList(const EngineList&) = delete;
    EngineList& operator=(const EngineList&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& Item(int position) const { return items_[static_cast<size_t>(position)]; }
    char* const* Keys() const { return keyTable_; }
    const KeyData* Data() const { return Engine().data; }
    EngineKeys Engine() const { return KeysOfTable(keyTable_, Count()); }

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
    static char* KeepKey(void* context, const char* key, size_t length) {
        auto* list = static_cast<EngineList*>(context);
        char* kept = list->next_;
        std::memcpy(kept, key, length);
        kept[length] = '\0';
        list->next_ += length + 1;
        return kept;
    }
    // 16-byte words, as the heap would align it.
    static void* TableBlock(void* context, size_t bytes) {
        auto* list = static_cast<EngineList*>(context);
        list->block_.resize((bytes + 15) / 16 + 1);
        return list->block_.data();
    }
    std::vector<std::string> items_;
    std::vector<char*> itemPointers_;
    std::vector<char> texts_;
    char* next_ = nullptr;
    std::vector<Word> block_;
    char** keyTable_ = nullptr;
};

// The similarity score of one query and one key, as the similarity pass
// scores a key on its own.
inline uint16_t SimilarityScore(const PString& query, const PString& key) {
    SimilarityQuery q;
    PrepareSimilarityQuery(q, query);
    const auto* blank =
        static_cast<const unsigned char*>(std::memchr(key.data + 1, ' ', key.Length()));
    return DirectSimilarity(q, key.data + 1, key.Length(),
                            blank == nullptr ? 0 : static_cast<int>(blank - key.data));
}
