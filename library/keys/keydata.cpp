// Building a list's key set: the match keys and their derived data.
#include "keys.h"
#include "keys_internal.h"

#include <cstring>
#include <type_traits>

#include "nametext.h"

namespace {

// Must equal the constant in keycheck.cpp, which refuses data that does not start on such a
// boundary.
constexpr size_t Alignment = 64;

// Rounds up to a multiple of 64: 0 stays 0, 1 becomes 64 and 65 becomes 128.
size_t AlignUp(size_t n) {
    return (n + Alignment - 1) / Alignment * Alignment;
}

int LengthOf(const char* key) {
    return key == nullptr ? 0 : static_cast<int>(std::strlen(key));
}

const unsigned char* BytesOf(const char* key) {
    return reinterpret_cast<const unsigned char*>(key == nullptr ? "" : key);
}

size_t PrefixIndexBytes(int entries) {
    return sizeof(PrefixIndex) + sizeof(uint32_t) * static_cast<size_t>(entries);
}

// Building an index: each key's entry is put at the end of the unsorted
// ones, and its bucket counted in first[bucket + 1]; then the entries are
// moved into their buckets in place.
void AddPrefixEntry(PrefixIndex& index, uint32_t* entries, int& added, const unsigned char* piece,
                    int length, int laneOrder) {
    // A piece shorter than three characters is indexed by all it has; the query's grams of one and
    // two characters find it.
    const uint16_t gram = GramIndex(piece, length < 3 ? length : 3);
    // The gram sits in the high half, where BucketOf expects it, and the lane order must fit the
    // low 16 bits.
    entries[added++] = static_cast<uint32_t>(gram) << 16 | static_cast<uint32_t>(laneOrder);
    ++index.first[(gram >> PrefixIndex::BucketShift) + 1];
}

int BucketOf(uint32_t entry) {
    return static_cast<int>(entry >> (16 + PrefixIndex::BucketShift));
}

// The running sum turns counts into starts: counts 2, 0, 3 held in first[1] to first[3] become 2,
// 2, 5, so bucket 2 spans entries 2 to 4. Order within a bucket is not kept.
void SortPrefixIndex(PrefixIndex& index, uint32_t* entries) {
    for (int b = 0; b < PrefixIndex::Buckets; ++b)
        index.first[b + 1] = static_cast<uint16_t>(index.first[b + 1] + index.first[b]);
    // Every entry is moved at most once, straight into the next free place
    // of its own bucket.
    uint16_t next[PrefixIndex::Buckets];
    // The fill positions are a copy because first must keep the bucket bounds for the lookups.
    std::memcpy(next, index.first, sizeof next);
    for (int b = 0; b < PrefixIndex::Buckets; ++b) {
        // Buckets before b are already complete, so a stray entry belongs to a later one. It
        // trades places with whatever lies at that bucket's next free place, and the entry
        // received is examined on the next turn. Each turn settles one entry, which ends the loop.
        while (next[b] < index.first[b + 1]) {
            const uint32_t entry = entries[next[b]];
            const int home = BucketOf(entry);
            if (home == b) {
                ++next[b];
                continue;
            }
            entries[next[b]] = entries[next[home]];
            entries[next[home]++] = entry;
        }
    }
}

// Rounds up, so a last group may be partly filled: 17 keys in lanes of 16 need 2 groups, and no
// keys need none.
uint32_t GroupsFor(int keys, int lanes) {
    return static_cast<uint32_t>((keys + lanes - 1) / lanes);
}

// Where each part of the derived data goes, for keys of these lengths
// (lengthOf(i) for key i).
template <typename Length> KeyData PlanFor(Length lengthOf, int count) {
    // The plan may depend on nothing but the lengths and the count: KeySetHolds makes it again
    // from these and compares it with the stored one byte by byte.
    int kinds[3] = {0, 0, 0};
    int longKeys = 0;
    for (int i = 0; i < count; ++i) {
        const int length = lengthOf(i);
        if (length == 0)
            continue;
        if (length > Group64::MaxLength) {
            ++longKeys;
            continue;
        }
        ++kinds[length <= Group16::MaxLength ? 0 : length <= Group32::MaxLength ? 1 : 2];
    }
    // A power of two, so that slots - 1 works as a mask, and at least twice the count, so that a
    // search meets a free slot. For 20 keys it grows from 16 through 32 to 64.
    uint32_t slots = 16;
    while (slots < 2u * static_cast<uint32_t>(count))
        slots *= 2;

    KeyData d{};
    d.count = static_cast<uint32_t>(count);
    size_t at = AlignUp(sizeof(KeyData));
    // Offsets count from the start of KeyData, and each part begins on a multiple of 64. A part of
    // no bytes shares its offset with the next. Changing the order of the calls below changes the
    // layout, so data saved earlier no longer passes KeySetHolds.
    auto place = [&at](uint32_t& offset, size_t bytes) {
        offset = static_cast<uint32_t>(at);
        at = AlignUp(at + bytes);
    };
    place(d.shapes, sizeof(KeyShape) * static_cast<size_t>(count));
    // One map for each of the 64 filter bits, each map holding one bit per key.
    place(d.bytesHeld, sizeof(uint64_t) * 64 * FilterWords(d.count));
    place(d.pairsHeld, sizeof(uint64_t) * 64 * FilterWords(d.count));
    d.exactMask = slots - 1;
    place(d.exactSlots, sizeof(ExactSlot) * slots);
    d.groupCount16 = GroupsFor(kinds[0], 16);
    place(d.groups16, sizeof(Group16) * d.groupCount16);
    d.groupCount32 = GroupsFor(kinds[1], 8);
    place(d.groups32, sizeof(Group32) * d.groupCount32);
    d.groupCount64 = GroupsFor(kinds[2], 4);
    place(d.groups64, sizeof(Group64) * d.groupCount64);
    d.longKeyCount = static_cast<uint32_t>(longKeys);
    place(d.longKeys, sizeof(uint16_t) * static_cast<size_t>(longKeys));
    place(d.laneSlots, sizeof(uint16_t) * static_cast<size_t>(count));
    // Lane order counts keys, not lanes, so unused lanes at the end of a kind's last group leave
    // no gap: with 5 keys in 16-bit lanes, the first key in a 32-bit lane has order 5.
    d.laneOrder32 = static_cast<uint32_t>(kinds[0]);
    d.laneOrder64 = static_cast<uint32_t>(kinds[0] + kinds[1]);
    // Every key of a lane group has a head piece, and most a rest piece.
    place(d.headIndex, PrefixIndexBytes(kinds[0] + kinds[1] + kinds[2]));
    // Room for the largest possible number. How many entries are in use is told by first[Buckets]
    // once the index is sorted.
    place(d.restIndex, PrefixIndexBytes(kinds[0] + kinds[1] + kinds[2]));
    d.bytes = static_cast<uint32_t>(at);
    return d;
}

KeyData Plan(char* const* keys, int count) {
    return PlanFor([keys](int i) { return LengthOf(keys[i]); }, count);
}

// The pointers come first in the block, padded so that KeyData keeps the block's alignment.
// FillKeyTable and KeysOfTable both find the data through this size.
size_t PointerBytes(int count) {
    return AlignUp(sizeof(char*) * static_cast<size_t>(count));
}

// The lengths are compared first, so memcmp stays within both texts. A null key equals an empty
// text.
bool SameKey(const char* key, const unsigned char* text, int length) {
    return LengthOf(key) == length &&
           std::memcmp(BytesOf(key), text, static_cast<size_t>(length)) == 0;
}

// Turns a 64 x 64 bit matrix on its side: bit i of word b becomes bit b of
// word i.  Halves, quarters and so on down to single bits trade places.
void Transpose64(uint64_t a[64]) {
    // Selects the low j bits of every 2j; the loop's update halves the pattern along with j,
    // giving 0x0000FFFF0000FFFF for j = 16.
    uint64_t m = 0x00000000FFFFFFFFull;
    for (int j = 32; j != 0; j >>= 1, m ^= m << j) {
        // Visits just the rows whose bit j is clear, each paired with row k | j: for j = 2 these
        // are 0, 1, 4, 5, 8 and so on.
        for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
            // t holds the bits in which the high part of row k differs from the low part of row k
            // | j; applying it to both exchanges the two parts.
            const uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
            a[k] ^= t << j;
            a[k | j] ^= t;
        }
    }
}

template <typename Group>
void PlaceInLane(Group& group, int lane, int item, const unsigned char* key, int length,
                 int firstBlank, int shortest) {
    using Mask = std::remove_reference_t<decltype(group.lo[0][0])>;
    // Position p becomes bit p in one lo row and one hi row: 'A' (0x41) goes to lo[1] and hi[4].
    // The AND of a character's two rows is then the set of its positions, which is how the kernels
    // find it. Bits are only added, so the lane must start zeroed.
    for (int p = 0; p < length; ++p) {
        const Mask bit = static_cast<Mask>(Mask{1} << p);
        group.lo[key[p] & 15][lane] = static_cast<Mask>(group.lo[key[p] & 15][lane] | bit);
        group.hi[key[p] >> 4][lane] = static_cast<Mask>(group.hi[key[p] >> 4][lane] | bit);
    }
    group.item[lane] = static_cast<uint16_t>(item);
    // Kernels use this directly as an index into the decay table, so the key must not be shorter
    // than the shortest of its kind.
    group.lengthIndex[lane] = static_cast<uint8_t>(length - shortest);
    group.firstBlank[lane] = static_cast<uint8_t>(firstBlank);
    group.firstChar[lane] = key[0];
    for (int k = 0; k < 2; ++k)
        group.headBytes[k][lane] = k + 1 < length ? key[k + 1] : 0;
    // firstBlank counts from 1, so key[firstBlank] is the character after the blank. For "ab cd"
    // it is 3 and the bytes are 'c', 'd' and 0.
    for (int k = 0; k < 3; ++k)
        group.restBytes[k][lane] =
            firstBlank > 0 && firstBlank + k < length ? key[firstBlank + k] : 0;
}

} // namespace

KeyFilter PresenceOf(const unsigned char* text, int length) {
    KeyFilter f{0, 0};
    for (int p = 0; p < length; ++p)
        f.bytes |= PresenceBit(text[p]);
    // A key of one character has no pair and leaves this half zero.
    for (int p = 0; p + 1 < length; ++p)
        f.pairs |= PairBit(text[p], text[p + 1]);
    return f;
}

// Positions count from 1, and a start of 0 means there is no such word. "ab c def" gives
// firstBlank 3 and word1Length 2, then word 2 at 4 with length 1 and word 3 at 6 with length 3.
KeyShape ShapeOf(const unsigned char* key, int length) {
    KeyShape s{};
    s.length = static_cast<uint8_t>(length);
    s.splits = 1;
    int blanks = 0;
    int lastBlank = 0;
    for (int p = 1; p <= length; ++p) {
        if (key[p - 1] != ' ')
            continue;
        ++blanks;
        if (blanks == 1) {
            s.firstBlank = static_cast<uint8_t>(p);
            s.word1Length = static_cast<uint8_t>(p - 1);
        } else if (blanks == 2) {
            s.word2Start = static_cast<uint8_t>(lastBlank + 1);
            s.word2Length = static_cast<uint8_t>(p - lastBlank - 1);
        } else {
            // A third blank means more than three words: splits is cleared, while the first two
            // words stay recorded and the third stays 0.
            s.splits = 0;
            return s;
        }
        lastBlank = p;
    }
    const int restStart = lastBlank + 1;
    // A key ending in a blank gets a last word of length 0 that starts one past the end;
    // ShapeInRange accepts this.
    const int restLength = length - lastBlank;
    if (blanks == 0) {
        s.word1Length = static_cast<uint8_t>(length);
    } else if (blanks == 1) {
        s.word2Start = static_cast<uint8_t>(restStart);
        s.word2Length = static_cast<uint8_t>(restLength);
    } else {
        s.word3Start = static_cast<uint8_t>(restStart);
        s.word3Length = static_cast<uint8_t>(restLength);
    }
    return s;
}

// Measures the raw items, not the normalized keys: each counts up to MaxText characters plus one
// for a terminator. No item may be null, since strnlen reads it.
size_t KeyTextBytes(char* const* items, int count) {
    size_t bytes = 0;
    for (int i = 0; i < count; ++i)
        bytes += strnlen(items[i], MaxText) + 1;
    return bytes;
}

namespace {

// Fills the table block as `plan` lays it out: copies the key pointers and
// builds the derived data.
void FillKeyTable(void* block, char* const* keys, int count, const KeyData& plan) {
    auto* pointers = static_cast<char**>(block);
    // Only the pointers are copied, so the key texts must live as long as the table.
    std::memcpy(pointers, keys, sizeof(char*) * static_cast<size_t>(count));
    auto* base = static_cast<unsigned char*>(block) + PointerBytes(count);
    // The steps below rely on zeroed memory: item 0 marks a free slot or an unused lane, position
    // bits are ORed in, and bucket counts start from 0. KeySetHolds also demands that unused lanes
    // are zero throughout.
    std::memset(base, 0, plan.bytes);
    std::memcpy(base, &plan, sizeof plan);

    auto* shapes = reinterpret_cast<KeyShape*>(base + plan.shapes);
    auto* bytesHeld = reinterpret_cast<uint64_t*>(base + plan.bytesHeld);
    auto* pairsHeld = reinterpret_cast<uint64_t*>(base + plan.pairsHeld);
    // The filters of each 64 keys are gathered and turned on their side
    // at once: one word of each bit's map.
    const size_t words = FilterWords(plan.count);
    uint64_t blockBytes[64], blockPairs[64];
    // Before the turn, word k holds the filter of the block's key k; after it, word b holds bit b
    // of all 64 keys. Bit 5 of key 70's filter thus ends as bit 6 of word 5 * words + 1.
    auto putBlock = [&](int n) {
        Transpose64(blockBytes);
        Transpose64(blockPairs);
        for (size_t bit = 0; bit < 64; ++bit) {
            bytesHeld[bit * words + static_cast<size_t>(n)] = blockBytes[bit];
            pairsHeld[bit * words + static_cast<size_t>(n)] = blockPairs[bit];
        }
    };
    auto* slots = reinterpret_cast<ExactSlot*>(base + plan.exactSlots);
    auto* groups16 = reinterpret_cast<Group16*>(base + plan.groups16);
    auto* groups32 = reinterpret_cast<Group32*>(base + plan.groups32);
    auto* groups64 = reinterpret_cast<Group64*>(base + plan.groups64);
    auto* longKeys = reinterpret_cast<uint16_t*>(base + plan.longKeys);
    auto* laneSlots = reinterpret_cast<uint16_t*>(base + plan.laneSlots);
    // Kind in the high bits, place within the kind below. Empty and long keys keep the 0 left by
    // the memset. KeySetHolds recomputes the same value.
    auto slotOf = [](int kind, int at) {
        return static_cast<uint16_t>(kind << LaneSlotShift | at);
    };
    int placed[3] = {0, 0, 0};
    int longPlaced = 0;
    auto& head = *reinterpret_cast<PrefixIndex*>(base + plan.headIndex);
    auto& rest = *reinterpret_cast<PrefixIndex*>(base + plan.restIndex);
    auto* headEntries = const_cast<uint32_t*>(head.Entries());
    auto* restEntries = const_cast<uint32_t*>(rest.Entries());
    int heads = 0, rests = 0;

    for (int i = 0; i < count; ++i) {
        const unsigned char* key = BytesOf(keys[i]);
        const int length = LengthOf(keys[i]);
        // Items count from 1, which leaves 0 free to mean none.
        const int item = i + 1;
        shapes[i] = ShapeOf(key, length);
        const KeyFilter present = PresenceOf(key, length);
        // Cleared for each block, so that a last block of fewer than 64 keys has zero bits for the
        // absent ones.
        if (i % 64 == 0) {
            std::memset(blockBytes, 0, sizeof blockBytes);
            std::memset(blockPairs, 0, sizeof blockPairs);
        }
        blockBytes[i % 64] = present.bytes;
        blockPairs[i % 64] = present.pairs;
        if (i % 64 == 63 || i + 1 == count)
            putBlock(i / 64);

        // Equal keys keep the slot of the first: the exact search answers
        // the lowest position.
        const uint32_t hash = ExactHash(key, length);
        // The slot comes from the low bits of the hash and the tag from the high 16, so unequal
        // tags settle most collisions without comparing texts. With mask 63, hash 0x12345678
        // starts at slot 56 with tag 0x1234.
        const auto tag = static_cast<uint16_t>(hash >> 16);
        uint32_t at = hash & plan.exactMask;
        bool duplicate = false;
        // Linear probing, wrapping at the mask. Without a duplicate, the loop leaves `at` on the
        // free slot to fill; after a duplicate, `at` has moved on and is not used.
        while (slots[at].item != 0 && !duplicate) {
            duplicate = slots[at].tag == tag && SameKey(keys[slots[at].item - 1], key, length);
            at = (at + 1) & plan.exactMask;
        }
        if (!duplicate)
            slots[at] = ExactSlot{static_cast<uint16_t>(item), tag};

        // An empty key has its shape, filter and exact slot by now, but takes no lane and no index
        // entry.
        if (length == 0)
            continue;
        if (length <= Group16::MaxLength) {
            PlaceInLane(groups16[placed[0] / 16], placed[0] % 16, item, key, length,
                        shapes[i].firstBlank, Group16Shortest);
            laneSlots[i] = slotOf(LaneSlot16, placed[0]++);
        } else if (length <= Group32::MaxLength) {
            PlaceInLane(groups32[placed[1] / 8], placed[1] % 8, item, key, length,
                        shapes[i].firstBlank, Group32Shortest);
            laneSlots[i] = slotOf(LaneSlot32, placed[1]++);
        } else if (length <= Group64::MaxLength) {
            PlaceInLane(groups64[placed[2] / 4], placed[2] % 4, item, key, length,
                        shapes[i].firstBlank, Group64Shortest);
            laneSlots[i] = slotOf(LaneSlot64, placed[2]++);
        } else {
            // Long keys are listed in item order and skip the prefix indexes, which number lanes
            // only.
            longKeys[longPlaced++] = static_cast<uint16_t>(item);
            continue;
        }
        // Lane order follows item order within each kind.
        const int order = LaneOrderOf(plan, laneSlots[i]);
        AddPrefixEntry(head, headEntries, heads, key, length, order);
        const int blank = shapes[i].firstBlank;
        // With the blank as last character there is no rest piece. KeySetHolds counts rests by
        // this same condition, so the two must change together.
        if (blank > 0 && blank < length)
            AddPrefixEntry(rest, restEntries, rests, key + blank, length - blank, order);
    }

    // Only after the last entry is added: sorting turns the counts in first into bucket starts,
    // and a later addition would corrupt them.
    SortPrefixIndex(head, headEntries);
    SortPrefixIndex(rest, restEntries);
}

} // namespace

// Gives the same plan as Plan does for keys of these lengths, without touching the keys.
KeyData PlanKeyData(const uint8_t* lengths, int count) {
    return PlanFor([lengths](int i) { return static_cast<int>(lengths[i]); }, count);
}

// Writes the normalized keys to `keys`, null for an empty one, and returns the block holding
// pointers and derived data. Null means that one of the two memory callbacks failed; keys kept
// until then stay in `keys` and are not released here.
void* BuildKeySet(char* const* items, int count, char** keys, const KeySetMemory& memory) {
    for (int i = 0; i < count; ++i) {
        PString key = MakePString(items[i]);
        NormalizeName(key);
        const auto length = static_cast<size_t>(key.Length());
        keys[i] = length == 0 ? nullptr : memory.keepKey(memory.context, key.Chars(), length);
        if (length > 0 && keys[i] == nullptr) {
            // The rest is set to null so that the caller can go through the whole array after a
            // failure.
            for (int rest = i + 1; rest < count; ++rest)
                keys[rest] = nullptr;
            return nullptr;
        }
    }
    // Planned only now, because the sizes depend on the normalized lengths of all keys.
    const KeyData plan = Plan(keys, count);
    void* block = memory.tableBlock(memory.context, PointerBytes(count) + plan.bytes);
    if (block != nullptr)
        FillKeyTable(block, keys, count, plan);
    return block;
}

// keyTable must be the start of a block laid out by FillKeyTable, and count the one it was built
// with: the data's address is worked out from the count alone.
EngineKeys KeysOfTable(char* const* keyTable, int count) {
    const auto* data = reinterpret_cast<const KeyData*>(
        reinterpret_cast<const unsigned char*>(keyTable) + PointerBytes(count));
    return EngineKeys{count, keyTable, data};
}
