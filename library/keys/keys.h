// The match keys of a list and the facts about them that each query needs,
// worked out once when the list's key set is built and stored in the key
// table block after the key pointers.
//
// Everything is addressed by offsets from the KeyData record, never by
// pointers: the block moves whenever it is unlocked.  The keys themselves
// stay where they are (strings of their own, pointed to by the KeyTable).
//
// Per key: its shape (length, first blank, first three words), the bytes and
// byte pairs it holds as 64-bit filters (kept by filter bit), a slot in an
// exact-search hash table, and its place in one lane of a similarity group:
// for every low and every high half-byte value the positions of the key
// whose byte has it, so that the positions of any byte are the AND of two
// rows.  The keys of the
// lane groups are also indexed by the pieces their prefix bonuses start
// with (PrefixIndex).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Word layout of a key: word 1 runs from position 1, words 2 and 3 start
// where given (0 when absent).  `splits` is 0 when the key has more than
// three words.
struct KeyShape {
    uint8_t length;
    uint8_t word1Length;
    uint8_t word2Start, word2Length;
    uint8_t word3Start, word3Length;
    uint8_t firstBlank; // position of the first space, 0 when none
    uint8_t splits;
};

// Which bytes a text holds, and which pairs of neighbouring bytes, each as
// 64 bits: a text that holds some piece holds every byte and pair of it.
struct KeyFilter {
    uint64_t bytes;
    uint64_t pairs;
};

// One exact-search slot: item number (0 for a free slot) and hash bits.
struct ExactSlot {
    uint16_t item;
    uint16_t tag;
};

// Keys of `Lanes` items whose lengths fit `Mask`, side by side: row lo[n] holds, per lane, the
// positions (bit p-1 for position p) whose byte has low half n; hi[n] the same for the high half.
template <typename Mask, int Lanes> struct LaneGroup {
    static constexpr int MaxLength = static_cast<int>(sizeof(Mask) * 8);
    Mask lo[16][Lanes];
    Mask hi[16][Lanes];
    uint16_t item[Lanes];       // 1-based item number, 0 for an unused lane
    uint8_t lengthIndex[Lanes]; // key length less the shortest length of its kind
    uint8_t firstBlank[Lanes];  // position of the key's first space, 0 when none
    uint8_t firstChar[Lanes];
    // The first three bytes of the key's prefix pieces, 0 past the key's end:
    // its second and third bytes, and the three after its first space (0
    // without one).  With firstChar they let the prefix tests of a lane
    // search the query a word of positions at a time.
    uint8_t headBytes[2][Lanes];
    uint8_t restBytes[3][Lanes];
};

using Group16 = LaneGroup<uint16_t, 16>; // keys of 1 to 16 characters
using Group32 = LaneGroup<uint32_t, 8>;  // 17 to 32
using Group64 = LaneGroup<uint64_t, 4>;  // 33 to 64; longer keys are scored one by one

constexpr int Group16Shortest = 1;
constexpr int Group32Shortest = Group16::MaxLength + 1;
constexpr int Group64Shortest = Group32::MaxLength + 1;

// The keys of the lane groups by one of their prefix pieces: the first
// three bytes of the key (head) or the three after its first space, where
// something follows it (rest); fewer where the key ends first.  A key earns
// a prefix bonus only where its piece starts the query or one of its words,
// so a query looks up its own few pieces here instead of testing every key.
// Entries are GramIndex << 16 | lane order, in buckets of the index's top
// bits: bucket b holds entries first[b] to first[b+1]-1, which follow the
// record.
struct PrefixIndex {
    static constexpr int BucketShift = 4;
    static constexpr int Buckets = 65536 >> BucketShift;
    uint16_t first[Buckets + 2]; // the last one pads the entries to 4 bytes

    const uint32_t* Entries() const { return reinterpret_cast<const uint32_t*>(this + 1); }
};
static_assert(sizeof(PrefixIndex) % alignof(uint32_t) == 0);

// Words of a bit map with one bit per key.
constexpr size_t FilterWords(uint32_t count) {
    return (count + 63) / 64;
}

struct KeyData {
    uint32_t count;
    uint32_t bytes; // of the whole derived data, this record included
    uint32_t shapes;
    // The keys' filters turned on their side: for each of the 64 bits of
    // a KeyFilter half, a bit map of the keys (bit i % 64 of word i / 64
    // for key i) whose filter has it, FilterWords(count) words each.  The
    // keys that may hold a piece are the AND of the maps of its bits.
    uint32_t bytesHeld, pairsHeld;
    uint32_t exactSlots, exactMask;
    uint32_t groups16, groupCount16;
    uint32_t groups32, groupCount32;
    uint32_t groups64, groupCount64;
    uint32_t longKeys, longKeyCount; // uint16_t item numbers of keys of 65 or more
    uint32_t laneSlots;              // LaneSlot per key
    // Lane order numbers the keys of the lane groups one after another:
    // those of 16-bit lanes from 0, then those of 32-bit and of 64-bit
    // lanes from these.
    uint32_t laneOrder32, laneOrder64;
    // The keys whose prefix tests may earn, by piece (PrefixIndex).
    uint32_t headIndex, restIndex;

    template <typename T> const T* At(uint32_t offset) const {
        return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(this) + offset);
    }
    const KeyShape* Shapes() const { return At<KeyShape>(shapes); }
    const uint64_t* KeysWithByteBit(int bit) const {
        return At<uint64_t>(bytesHeld) + static_cast<size_t>(bit) * FilterWords(count);
    }
    const uint64_t* KeysWithPairBit(int bit) const {
        return At<uint64_t>(pairsHeld) + static_cast<size_t>(bit) * FilterWords(count);
    }
    const Group16* Groups16() const { return At<Group16>(groups16); }
    const Group32* Groups32() const { return At<Group32>(groups32); }
    const Group64* Groups64() const { return At<Group64>(groups64); }
    const uint16_t* LongKeys() const { return At<uint16_t>(longKeys); }
    const PrefixIndex& HeadIndex() const { return *At<PrefixIndex>(headIndex); }
    const PrefixIndex& RestIndex() const { return *At<PrefixIndex>(restIndex); }
    const uint16_t* LaneSlots() const { return At<uint16_t>(laneSlots); }
};

// Where a key lies in the lane groups: the kind of group in the top two
// bits (LaneSlotNone for a key in none: empty, or longer than 64), and
// group number * lanes + lane below (fewer than 16384: MaxItems is 16000).
enum : uint16_t { LaneSlotNone = 0, LaneSlot16 = 1, LaneSlot32 = 2, LaneSlot64 = 3 };
constexpr int LaneSlotShift = 14;

// A key's number in lane order (KeyData), or -1 for a key in no group.
inline int LaneOrderOf(const KeyData& data, uint16_t slot) {
    const int at = slot & ((1 << LaneSlotShift) - 1);
    switch (slot >> LaneSlotShift) {
    case LaneSlot16:
        return at;
    case LaneSlot32:
        return static_cast<int>(data.laneOrder32) + at;
    case LaneSlot64:
        return static_cast<int>(data.laneOrder64) + at;
    default:
        return -1;
    }
}

// The positions of byte c in the key of a lane (bit p-1 for position p):
// the AND of its two half-byte rows.
template <typename Group> auto LanePositions(const Group& g, int lane, unsigned char c) {
    using Mask = std::remove_cv_t<std::remove_reference_t<decltype(g.lo[0][0])>>;
    return static_cast<Mask>(g.lo[c & 15][lane] & g.hi[c >> 4][lane]);
}

// Where the lane rows of each kind of group lie, so that any grouped key's
// rows are read without a branch on its kind: every row is 32 bytes in
// every kind, the high halves' rows follow the low halves', and a lane's
// positions are read as 64 bits and cut to the kind's width.
struct LaneRows {
    struct Kind {
        const unsigned char* groups;
        uint32_t groupBytes;
        uint8_t laneShift; // a group has 1 << laneShift lanes
        uint8_t maskBytes;
        uint64_t width;
    } kind[4]; // by LaneSlot kind; LaneSlotNone's is never read
};
static_assert(sizeof(Group16::lo) == 512 && sizeof(Group32::lo) == 512 &&
              sizeof(Group64::lo) == 512 && offsetof(Group16, hi) == 512 &&
              offsetof(Group32, hi) == 512 && offsetof(Group64, hi) == 512);

inline LaneRows LaneRowsOf(const KeyData& data) {
    const auto* base = reinterpret_cast<const unsigned char*>(&data);
    LaneRows r{};
    r.kind[LaneSlot16] = {base + data.groups16, sizeof(Group16), 4, 2, 0xFFFF};
    r.kind[LaneSlot32] = {base + data.groups32, sizeof(Group32), 3, 4, 0xFFFFFFFF};
    r.kind[LaneSlot64] = {base + data.groups64, sizeof(Group64), 2, 8, ~uint64_t{0}};
    return r;
}

// Whether a key that lies in a lane group holds text[0 .. length-1]
// (length 1 to 64) anywhere: the positions of text[k], moved down by k,
// meet for every k.  The key's own text is not read, and nothing branches
// on the key: the word pass asks this of candidates that hold the text
// about as often as not, where a guess per key, or per byte, would be
// wrong as often.
inline bool GroupedKeyHolds(const LaneRows& rows, uint16_t slot, const unsigned char* text,
                            int length) {
    const LaneRows::Kind& kind = rows.kind[slot >> LaneSlotShift];
    const uint32_t at = slot & ((1u << LaneSlotShift) - 1);
    const unsigned char* lane = kind.groups + size_t{at >> kind.laneShift} * kind.groupBytes +
                                size_t{at & ((1u << kind.laneShift) - 1)} * kind.maskBytes;
    auto positions = [&](unsigned char c) {
        uint64_t lo, hi; // the 64 bits from the lane on stay inside the group
        std::memcpy(&lo, lane + 32 * (c & 15), sizeof lo);
        std::memcpy(&hi, lane + 512 + 32 * (c >> 4), sizeof hi);
        return lo & hi & kind.width;
    };
    uint64_t meet = positions(text[0]);
    for (int k = 1; k < length; ++k)
        meet &= positions(text[k]) >> k;
    return meet != 0;
}

// The keys of a list as the engine reads them: entry i is the key of the
// item at position i (null for an empty key).
struct EngineKeys {
    int count;
    char* const* keys;
    const KeyData* data;
};

// Where a key set's parts are kept: its keys' texts and its table block
// come from the builder's caller.  Each answers null when it has no room.
struct KeySetMemory {
    void* context;
    // A kept copy of one key's `length` bytes (at least one) with a zero
    // after them.
    char* (*keepKey)(void* context, const char* key, size_t length);
    // Room for the table block (its address as the heap aligns it).
    void* (*tableBlock)(void* context, size_t bytes);
};

// Builds the key set of `count` items: each item's match key kept through
// `memory`, its address in keys[i] (null for an empty key), then the table
// block, the key pointers and the derived data.  Answers the table block,
// or null when there was no room for it or for a key (keys[] then holds
// the keys kept so far, and null after them).
void* BuildKeySet(char* const* items, int count, char** keys, const KeySetMemory& memory);
// The most bytes the keys of `count` items take kept one after another,
// each with its zero (a key is never longer than its item).
size_t KeyTextBytes(char* const* items, int count);
// The keys of a table block, locked where the block moves.
EngineKeys KeysOfTable(char* const* keyTable, int count);

// Index in a 65536-bit filter of a piece of 1 to 3 bytes.  A query marks
// the index of every piece it holds; a key piece whose index is not marked
// does not occur in the query, and a marked one is compared byte by byte.
inline uint16_t GramIndex(const unsigned char* text, int length) {
    uint32_t v = text[0] | static_cast<uint32_t>(length) << 24;
    if (length > 1)
        v |= static_cast<uint32_t>(text[1]) << 8;
    if (length > 2)
        v |= static_cast<uint32_t>(text[2]) << 16;
    return static_cast<uint16_t>((v * 0x9E3779B1u) >> 16);
}

inline uint64_t PresenceBit(unsigned char c) {
    return uint64_t{1} << (c & 63);
}
inline uint64_t PairBit(unsigned char a, unsigned char b) {
    return uint64_t{1} << (((static_cast<uint32_t>(a) << 8 | b) * 0x9E3779B1u) >> 26);
}
KeyFilter PresenceOf(const unsigned char* text, int length);

KeyShape ShapeOf(const unsigned char* key, int length);

// The hash of a text in the exact-search table: its slot is the low bits,
// its tag the top sixteen.
inline uint32_t ExactHash(const unsigned char* text, int length) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(length);
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, text + i, static_cast<size_t>(length - i));
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 29;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// The layout of KeyData and its parts, as saved list files record it: a
// change to any record above changes this number, and files of another
// layout are refused.
constexpr uint32_t KeyDataLayout = 1;

// Whether `data`, `bytes` bytes at an address aligned as the builder
// aligns its block, may be matched as the derived data of these keys:
// every offset and count as the builder plans them for the keys' lengths,
// every key's lane, item number, length and first blank as the builder
// places them, every shape's words inside its key, no position bit past a
// key's end, every table entry and index entry in range.  No match on a
// key set that passes reads outside it or its keys, whatever the file
// held; the bytes it keeps of the keys and its filters are not compared
// with the keys (a file's checksum guards them against damage).
// lengths[i] is the length of key i (0 for a null key).  Reads neither the
// keys' bytes nor the filters' maps.
bool KeySetHolds(char* const* keys, const uint8_t* lengths, int count, const KeyData* data,
                 size_t bytes);
