// The match list record behind a list handle, and its tables.
//
// A list is three movable blocks: the MatchList record (its handle is the
// list handle), the ItemTable (room for KestrelMaxItems item pointers, allocated
// whole) and the KeyTable (one match-key pointer per item, built once).
// Pointers stored in the record are valid only while a call holds the
// blocks locked.
#pragma once

#include <cstdint>

#include "blockmem.h"
#include "kestrel.h"

// A list's match settings and the copies of its last match's candidates,
// which PERFORMMATCH hands out (the plain reference engine matches into it).
struct MatchState {
    int16_t count;                    // copy of itemCount
    int16_t maxChoices;               // most candidates the caller wants
    int16_t resultCount;              // candidates held in results
    int16_t certainty;                // 0 to 10, 10 for an exact match
    uint8_t acceptsItems;             // 1 while the list still takes items
    char* results[KestrelMaxResults]; // owned copies of items, best first; then null
};

struct MatchList {
    int16_t itemCount;
    BlockHandle itemTableHandle;
    char** itemTable; // entry i-1 is item i
    BlockHandle keyTableHandle;
    char** keyTable; // entry i-1 is the key of item i, null for an empty key
    MatchState state;
};

// Builds the KeyTable of the first `count` items; answers the handle of the
// new, unlocked block, or 0 (and then nothing is left allocated).
BlockHandle BuildKeyTable(int16_t count, char** itemTable);

// Releases a KeyTable block and the keys in it.
void ReleaseKeyTable(BlockHandle keyTableHandle, int16_t count);

// The handles of live MatchList blocks, so that a handle of anything else
// (a table, a released list, a random number) is refused before it is used.
void RegisterList(BlockHandle handle);
void UnregisterList(BlockHandle handle);
bool IsListHandle(BlockHandle handle);

// One lock on a block, held for the length of a call and released on every
// path; Unlock() releases it early and tells whether the block stays locked.
class BlockLock {
  public:
    explicit BlockLock(BlockHandle handle) : handle_(handle), address_(LockBlock(handle)) {}
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;
    ~BlockLock() {
        if (address_ != nullptr)
            UnlockBlock(handle_);
    }

    explicit operator bool() const { return address_ != nullptr; }
    template <typename T> T* As() const { return static_cast<T*>(address_); }

    // Answers true when the block is still locked afterwards (a failure).
    bool Unlock() {
        address_ = nullptr;
        return UnlockBlock(handle_) != 0;
    }
    // The block was freed while locked: nothing is left to unlock.
    void Forget() { address_ = nullptr; }

  private:
    BlockHandle handle_;
    void* address_;
};

// A new list record, for INITITEM and INITLOAD: its MatchList block, locked
// while this lives, zeroed but for maxChoices, with an ItemTable block of
// its own, not locked.  `list` is null when a block could not be had or
// locked, and then nothing is left allocated and *handle is 0.  The caller
// registers the list (RegisterList) when it may be used.
struct NewList {
    NewList(uint16_t* handle, int16_t maxChoices);
    BlockLock listLock;
    MatchList* list;
};

// Releases a list record that could not be made whole, whether its block is
// locked or not (`list` is the record as locked, or null when it never
// was), with whatever it holds: its items' copies, its ItemTable and its
// KeyTable.  Lets go of `listLock`, takes the handle off the registry and
// sets *handle to 0.
void DiscardList(uint16_t* handle, BlockLock& listLock, MatchList* list);
