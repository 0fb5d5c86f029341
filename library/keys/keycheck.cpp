// Checking derived key data that comes from outside the process (a saved
// list file) at a fraction of the cost of building it: the plan and the
// placements are redone from the keys' lengths, every value a match uses
// as an offset, a length, a position or an item number is bounded, and the
// keys' bytes are not read again.  What is taken as it stands (the bytes
// copied from the keys, the filters' maps, the position bits within a key)
// can only change a score.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "keys.h"
#include "keys_internal.h"

namespace {

constexpr size_t Alignment = 64;
// Whether a shape from outside keeps within its key of `length` bytes:
// every word it names lies inside the key, so that reading a word reads
// the key's bytes only.  Whether the words are the key's own is not asked:
// a shape that lies only gives another score.
bool ShapeInRange(const KeyShape& s, int length) {
    auto wordIn = [length](int start, int wordLength) {
        return start == 0 || start - 1 + wordLength <= length;
    };
    return s.length == length && s.word1Length <= length && s.firstBlank <= length &&
           s.splits <= 1 && wordIn(s.word2Start, s.word2Length) &&
           wordIn(s.word3Start, s.word3Length);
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

// A lane as the builder leaves it: for a key, its item number, length and
// first blank, and no position bit at or past its end; without one (item
// 0), zero throughout.  The bytes it keeps of the key (its first, the two
// after it, the three after its blank) are taken as they stand: a match
// only compares them.
template <typename Group>
bool LaneHolds(const Group& g, const RowUnion<Group>& rows, int lane, int item, int length,
               int firstBlank, int shortest) {
    using Mask = typename RowUnion<Group>::Mask;
    const Mask within = length >= Group::MaxLength ? static_cast<Mask>(~Mask{0})
                                                   : static_cast<Mask>((Mask{1} << length) - 1);
    if (item == 0)
        return rows.lo[lane] == 0 && rows.hi[lane] == 0 && g.item[lane] == 0 &&
               g.lengthIndex[lane] == 0 && g.firstBlank[lane] == 0 && g.firstChar[lane] == 0 &&
               g.headBytes[0][lane] == 0 && g.headBytes[1][lane] == 0 &&
               g.restBytes[0][lane] == 0 && g.restBytes[1][lane] == 0 && g.restBytes[2][lane] == 0;
    if ((rows.lo[lane] & ~within) != 0 || (rows.hi[lane] & ~within) != 0 || g.item[lane] != item ||
        g.lengthIndex[lane] != length - shortest || g.firstBlank[lane] != firstBlank)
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
    bool Next(int item, int length, int firstBlank) {
        constexpr int Lanes = RowUnion<Group>::Lanes;
        const int at = placed++;
        if (static_cast<uint32_t>(at / Lanes) >= groupCount)
            return false;
        return LaneHolds(groups[at / Lanes], RowsOf(at / Lanes), at % Lanes, item, length,
                         firstBlank, shortest);
    }
    // Every lane past the last key is unused.
    bool RestUnused() {
        constexpr int Lanes = RowUnion<Group>::Lanes;
        for (int at = placed; at < static_cast<int>(groupCount) * Lanes; ++at)
            if (!LaneHolds(groups[at / Lanes], RowsOf(at / Lanes), at % Lanes, 0, 0, 0, 0))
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
        const KeyShape& shape = shapes[i];
        if (!ShapeInRange(shape, length))
            return false;
        const int item = i + 1;
        const int blank = shape.firstBlank;
        bool holds = true;
        uint16_t slot = 0;
        if (length == 0) {
        } else if (length <= Group16::MaxLength) {
            slot = static_cast<uint16_t>(LaneSlot16 << LaneSlotShift | p16.placed);
            holds = p16.Next(item, length, blank);
        } else if (length <= Group32::MaxLength) {
            slot = static_cast<uint16_t>(LaneSlot32 << LaneSlotShift | p32.placed);
            holds = p32.Next(item, length, blank);
        } else if (length <= Group64::MaxLength) {
            slot = static_cast<uint16_t>(LaneSlot64 << LaneSlotShift | p64.placed);
            holds = p64.Next(item, length, blank);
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
