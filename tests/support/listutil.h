// A test's view of one list through the exports, plus a look inside it.
#pragma once

#include <string>
#include <vector>

#include "kestrel.h"
#include "matchlist.h"
#include "testutil.h"

// Drives one list through INITITEM, PERFORMMATCH and DESTROYMATCH and copies the answers into
// strings of the test's own. The handle in TestList ties the calls together: it starts at 0, Add
// passes its address on, and the destructor destroys the list if it is not 0. Numbers start at -1,
// so a field that a call left unwritten can be told from a 0.
struct Answer {
    int32_t ok = -1;
    int16_t status = -1;
    int16_t certainty = -1;
    int16_t count = -1;
    std::vector<std::string> results;
};

struct TestList {
    uint16_t handle = 0;

    int32_t Add(const char* item, int16_t maxChoices = 5, int16_t* statusOut = nullptr) {
        int16_t status = -1;
        int32_t ok = INITITEM(&handle, maxChoices, item, &status);
        if (statusOut != nullptr)
            *statusOut = status;
        return ok;
    }
    int16_t AddStatus(const char* item, int16_t maxChoices = 5) {
        int16_t status = -1;
        Add(item, maxChoices, &status);
        return status;
    }
    Answer Match(const char* query) {
        Answer a;
        const char* results[KestrelMaxResults] = {};
        a.ok = PERFORMMATCH(&handle, query, &a.certainty, &a.count, results, &a.status);
        // A count outside the array, or one still at -1, copies no results but stays in the answer
        // for the test to see.
        if (a.count > 0 && a.count <= KestrelMaxResults)
            for (int i = 0; i < a.count; ++i)
                a.results.emplace_back(results[i]);
        return a;
    }
    int16_t Destroy() {
        int16_t status = -1;
        DESTROYMATCH(&handle, &status);
        return status;
    }
    ~TestList() {
        if (handle != 0)
            Destroy();
    }

    // What the list holds, read straight from its blocks.
    struct Inside {
        int16_t itemCount = 0;
        int16_t maxChoices = 0;
        bool acceptsItems = false;
        std::vector<std::string> items;
        std::vector<std::string> keys; // "<null>" for an absent key
        BlockHandle itemTableHandle = 0, keyTableHandle = 0;
    };
    Inside Look() const {
        Inside in;
        // A handle that gives no block returns the default Inside, with zero counts and empty
        // vectors.
        auto* list = static_cast<MatchList*>(LockBlock(handle));
        if (list == nullptr)
            return in;
        in.itemCount = list->itemCount;
        in.maxChoices = list->state.maxChoices;
        in.acceptsItems = list->state.acceptsItems != 0;
        in.itemTableHandle = list->itemTableHandle;
        in.keyTableHandle = list->keyTableHandle;
        auto* items = static_cast<char**>(LockBlock(list->itemTableHandle));
        auto* keys = static_cast<char**>(LockBlock(list->keyTableHandle));
        for (int i = 0; i < list->itemCount; ++i) {
            in.items.emplace_back(items[i]);
            // Without a key table, keys stays empty, which differs from a table whose entries are
            // null.
            if (keys != nullptr)
                in.keys.emplace_back(keys[i] == nullptr ? "<null>" : keys[i]);
        }
        // The list's own block is unlocked last, because the two table handles are read from it.
        UnlockBlock(list->keyTableHandle);
        UnlockBlock(list->itemTableHandle);
        UnlockBlock(handle);
        return in;
    }
    // No block of the list is left locked.
    bool Unlocked() const {
        // Look has undone its own locks by the time the counts are read, so only locks held
        // elsewhere show up.
        Inside in = Look();
        return BlockLockCount(handle) == 0 && BlockLockCount(in.itemTableHandle) == 0 &&
               BlockLockCount(in.keyTableHandle) == 0;
    }
};
