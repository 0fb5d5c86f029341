// Checking derived key data that comes from outside the process (a saved
// list file) against its keys, at a fraction of the cost of building it:
// the plan and the placements are redone, the bit matrices only bounded,
// and each key's blanks found a word at a time.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "keys.h"
#include "keys_internal.h"

namespace {

constexpr size_t Alignment = 64;
constexpr uint64_t Ones = 0x0101010101010101ull;
constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;

// The top bit of each byte of w that is zero, and of no other.
uint64_t ZeroBytes(uint64_t w) {
    return ~(((w & Low7) + Low7) | w | Low7);
}

int LowestByte(uint64_t mask) {
    return __builtin_ctzll(mask) / 8;
}

// The shape ShapeOf gives, from the key's first three blanks (positions
// from 1) and whether it has more.
KeyShape ShapeFromBlanks(int length, const int* blank, int blanks) {
    KeyShape s{};
    s.length = static_cast<uint8_t>(length);
    s.splits = blanks <= 2 ? 1 : 0;
    if (blanks >= 1) {
        s.firstBlank = static_cast<uint8_t>(blank[0]);
        s.word1Length = static_cast<uint8_t>(blank[0] - 1);
    }
    if (blanks >= 2) {
        s.word2Start = static_cast<uint8_t>(blank[0] + 1);
        s.word2Length = static_cast<uint8_t>(blank[1] - blank[0] - 1);
    }
    if (blanks > 2)
        return s;
    const int last = blanks == 0 ? 0 : blank[blanks - 1];
    if (blanks == 0) {
        s.word1Length = static_cast<uint8_t>(length);
    } else if (blanks == 1) {
        s.word2Start = static_cast<uint8_t>(last + 1);
        s.word2Length = static_cast<uint8_t>(length - last);
    } else {
        s.word3Start = static_cast<uint8_t>(last + 1);
        s.word3Length = static_cast<uint8_t>(length - last);
    }
    return s;
}

// ShapeOf, eight bytes a step: blanks are the zero bytes of the key's
// words XORed with spaces.
KeyShape QuickShapeOf(const unsigned char* key, int length) {
    int blank[3];
    int blanks = 0;
    int at = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ // the lowest set byte is the first
    for (; at + 8 <= length && blanks < 3; at += 8) {
        uint64_t w;
        std::memcpy(&w, key + at, 8);
        for (uint64_t m = ZeroBytes(w ^ (Ones * ' ')); m != 0 && blanks < 3; m &= m - 1)
            blank[blanks++] = at + LowestByte(m) + 1;
    }
#endif
    for (; at < length && blanks < 3; ++at)
        if (key[at] == ' ')
            blank[blanks++] = at + 1;
    return ShapeFromBlanks(length, blank, blanks);
}

// The union of a group's position rows, per lane.
template <typename Group> struct RowUnion {
    using Mask = std::remove_cv_t<std::remove_reference_t<decltype(Group{}.lo[0][0])>>;
    static constexpr int Lanes = sizeof(Group{}.item) / sizeof(Group{}.item[0]);
    Mask lo[Lanes] = {};
    Mask hi[Lanes] = {};

    void Of(const Group& g) {
        for (int lane = 0; lane < Lanes; ++lane)
            lo[lane] = hi[lane] = 0;
        for (int n = 0; n < 16; ++n)
            for (int lane = 0; lane < Lanes; ++lane) {
                lo[lane] = static_cast<Mask>(lo[lane] | g.lo[n][lane]);
                hi[lane] = static_cast<Mask>(hi[lane] | g.hi[n][lane]);
            }
    }
};

// A lane as the builder leaves it: for a key, its facts and no position
// bit at or past its end; without one (item 0), zero throughout.
template <typename Group>
bool LaneHolds(const Group& g, const RowUnion<Group>& rows, int lane, int item,
               const unsigned char* key, int length, int firstBlank, int shortest) {
    using Mask = typename RowUnion<Group>::Mask;
    const Mask within = length >= Group::MaxLength ? static_cast<Mask>(~Mask{0})
                                                   : static_cast<Mask>((Mask{1} << length) - 1);
    if (item == 0)
        return rows.lo[lane] == 0 && rows.hi[lane] == 0 && g.item[lane] == 0 &&
               g.lengthIndex[lane] == 0 && g.firstBlank[lane] == 0 && g.firstChar[lane] == 0 &&
               g.headBytes[0][lane] == 0 && g.headBytes[1][lane] == 0 &&
               g.restBytes[0][lane] == 0 && g.restBytes[1][lane] == 0 && g.restBytes[2][lane] == 0;
    if ((rows.lo[lane] & ~within) != 0 || (rows.hi[lane] & ~within) != 0 || g.item[lane] != item ||
        g.lengthIndex[lane] != length - shortest || g.firstBlank[lane] != firstBlank ||
        g.firstChar[lane] != key[0])
        return false;
    for (int k = 0; k < 2; ++k)
        if (g.headBytes[k][lane] != (k + 1 < length ? key[k + 1] : 0))
            return false;
    for (int k = 0; k < 3; ++k)
        if (g.restBytes[k][lane] !=
            (firstBlank > 0 && firstBlank + k < length ? key[firstBlank + k] : 0))
            return false;
    return true;
}

// The keys of one kind of group, placed one after another as the builder
// places them; the rows' union is made once per group.
template <typename Group> struct Placing {
    const Group* groups;
    uint32_t groupCount;
    int shortest;
    int placed = 0;
    int unionOf = -1;
    RowUnion<Group> rows = {};

    const RowUnion<Group>& RowsOf(int group) {
        if (unionOf != group) {
            rows.Of(groups[group]);
            unionOf = group;
        }
        return rows;
    }
    // Places the next key; false when its lane is not as the builder makes it.
    bool Next(int item, const unsigned char* key, int length, int firstBlank) {
        constexpr int Lanes = RowUnion<Group>::Lanes;
        const int at = placed++;
        if (static_cast<uint32_t>(at / Lanes) >= groupCount)
            return false;
        return LaneHolds(groups[at / Lanes], RowsOf(at / Lanes), at % Lanes, item, key, length,
                         firstBlank, shortest);
    }
    // Every lane past the last key is unused.
    bool RestUnused() {
        constexpr int Lanes = RowUnion<Group>::Lanes;
        for (int at = placed; at < static_cast<int>(groupCount) * Lanes; ++at)
            if (!LaneHolds(groups[at / Lanes], RowsOf(at / Lanes), at % Lanes, 0, nullptr, 0, 0, 0))
                return false;
        return true;
    }
};

bool IndexHolds(const PrefixIndex& index, int entries, int laneKeys) {
    if (index.first[0] != 0 || index.first[PrefixIndex::Buckets] != entries ||
        index.first[PrefixIndex::Buckets + 1] != 0)
        return false;
    for (int b = 0; b < PrefixIndex::Buckets; ++b)
        if (index.first[b + 1] < index.first[b])
            return false;
    const uint32_t* e = index.Entries();
    for (int n = 0; n < entries; ++n)
        if (static_cast<int>(e[n] & 0xFFFFu) >= laneKeys)
            return false;
    return true;
}

} // namespace

bool KeySetHolds(char* const* keys, const uint8_t* lengths, int count, const KeyData* data,
                 size_t bytes) {
    if (count < 1 || bytes < sizeof(KeyData) || reinterpret_cast<uintptr_t>(data) % Alignment != 0)
        return false;
    const KeyData plan = PlanKeyData(lengths, count);
    if (plan.bytes != bytes || std::memcmp(&plan, data, sizeof plan) != 0)
        return false;

    const ExactSlot* slots = data->At<ExactSlot>(data->exactSlots);
    int free = 0, beyond = 0;
    for (uint32_t at = 0; at <= data->exactMask; ++at) {
        free += slots[at].item == 0;
        beyond += slots[at].item > count;
    }
    if (free == 0 || beyond != 0) // a search stops at the first free slot
        return false;

    const KeyShape* shapes = data->Shapes();
    const uint16_t* laneSlots = data->LaneSlots();
    const uint16_t* longKeys = data->LongKeys();
    Placing<Group16> p16{data->Groups16(), data->groupCount16, Group16Shortest, 0, -1, {}};
    Placing<Group32> p32{data->Groups32(), data->groupCount32, Group32Shortest, 0, -1, {}};
    Placing<Group64> p64{data->Groups64(), data->groupCount64, Group64Shortest, 0, -1, {}};
    uint32_t longPlaced = 0;
    int rests = 0;
    for (int i = 0; i < count; ++i) {
        const int length = lengths[i];
        if ((keys[i] == nullptr) != (length == 0))
            return false;
        const auto* key = reinterpret_cast<const unsigned char*>(keys[i] == nullptr ? "" : keys[i]);
        const KeyShape shape = QuickShapeOf(key, length);
        if (std::memcmp(&shape, &shapes[i], sizeof shape) != 0)
            return false;
        const int item = i + 1;
        const int blank = shape.firstBlank;
        bool holds = true;
        uint16_t slot = 0;
        if (length == 0) {
        } else if (length <= Group16::MaxLength) {
            slot = static_cast<uint16_t>(LaneSlot16 << LaneSlotShift | p16.placed);
            holds = p16.Next(item, key, length, blank);
        } else if (length <= Group32::MaxLength) {
            slot = static_cast<uint16_t>(LaneSlot32 << LaneSlotShift | p32.placed);
            holds = p32.Next(item, key, length, blank);
        } else if (length <= Group64::MaxLength) {
            slot = static_cast<uint16_t>(LaneSlot64 << LaneSlotShift | p64.placed);
            holds = p64.Next(item, key, length, blank);
        } else {
            holds = longPlaced < data->longKeyCount && longKeys[longPlaced++] == item;
        }
        if (!holds || laneSlots[i] != slot)
            return false;
        if (slot != 0 && blank > 0 && blank < length)
            ++rests;
    }
    const int laneKeys = p16.placed + p32.placed + p64.placed;
    return longPlaced == data->longKeyCount && p16.RestUnused() && p32.RestUnused() &&
           p64.RestUnused() && IndexHolds(data->HeadIndex(), laneKeys, laneKeys) &&
           IndexHolds(data->RestIndex(), rests, laneKeys);
}
