// Checking derived key data that comes from outside the process (a saved
// list file) against its keys, at a fraction of the cost of building it:
// the plan and the placements are redone, the bit matrices only bounded.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "keys.h"
#include "keys_internal.h"

namespace {

constexpr size_t Alignment = 64;

int LengthOf(const char* key) {
    return key == nullptr ? 0 : static_cast<int>(std::strlen(key));
}

// A lane as the builder leaves it: for a key, its facts and no position
// bit at or past its end; without one (item 0), zero throughout.
template <typename Group>
bool LaneHolds(const Group& g, int lane, int item, const unsigned char* key, int length,
               int firstBlank, int shortest) {
    using Mask = std::remove_cv_t<std::remove_reference_t<decltype(g.lo[0][0])>>;
    Mask lo = 0, hi = 0;
    for (int n = 0; n < 16; ++n) {
        lo = static_cast<Mask>(lo | g.lo[n][lane]);
        hi = static_cast<Mask>(hi | g.hi[n][lane]);
    }
    const Mask within = length >= Group::MaxLength ? static_cast<Mask>(~Mask{0})
                                                   : static_cast<Mask>((Mask{1} << length) - 1);
    if (item == 0)
        return lo == 0 && hi == 0 && g.item[lane] == 0 && g.lengthIndex[lane] == 0 &&
               g.firstBlank[lane] == 0 && g.firstChar[lane] == 0 && g.headBytes[0][lane] == 0 &&
               g.headBytes[1][lane] == 0 && g.restBytes[0][lane] == 0 &&
               g.restBytes[1][lane] == 0 && g.restBytes[2][lane] == 0;
    if ((lo & ~within) != 0 || (hi & ~within) != 0 || g.item[lane] != item ||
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

// Every lane of the groups past the last key is unused.
template <typename Group> bool RestUnused(const Group* groups, uint32_t groupCount, int placed) {
    constexpr int Lanes = sizeof groups[0].item / sizeof groups[0].item[0];
    for (int at = placed; at < static_cast<int>(groupCount) * Lanes; ++at)
        if (!LaneHolds(groups[at / Lanes], at % Lanes, 0, nullptr, 0, 0, 0))
            return false;
    return true;
}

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

bool KeySetHolds(char* const* keys, int count, const KeyData* data, size_t bytes) {
    if (count < 1 || bytes < sizeof(KeyData) || reinterpret_cast<uintptr_t>(data) % Alignment != 0)
        return false;
    const KeyData plan = PlanKeyData(keys, count);
    if (plan.bytes != bytes || std::memcmp(&plan, data, sizeof plan) != 0)
        return false;

    const ExactSlot* slots = data->At<ExactSlot>(data->exactSlots);
    bool free = false;
    for (uint32_t at = 0; at <= data->exactMask; ++at) {
        free = free || slots[at].item == 0;
        if (slots[at].item > count)
            return false;
    }
    if (!free) // a search stops at the first free slot
        return false;

    const KeyShape* shapes = data->Shapes();
    const uint16_t* laneSlots = data->LaneSlots();
    const uint16_t* longKeys = data->LongKeys();
    int placed[3] = {0, 0, 0};
    uint32_t longPlaced = 0;
    int rests = 0;
    for (int i = 0; i < count; ++i) {
        const int length = LengthOf(keys[i]);
        const auto* key = reinterpret_cast<const unsigned char*>(keys[i] == nullptr ? "" : keys[i]);
        const KeyShape shape = ShapeOf(key, length);
        if (std::memcmp(&shape, &shapes[i], sizeof shape) != 0)
            return false;
        const int item = i + 1;
        const int blank = shape.firstBlank;
        bool holds = true;
        uint16_t slot = 0;
        if (length == 0) {
        } else if (length <= Group16::MaxLength) {
            holds = LaneHolds(data->Groups16()[placed[0] / 16], placed[0] % 16, item, key, length,
                              blank, Group16Shortest);
            slot = static_cast<uint16_t>(LaneSlot16 << LaneSlotShift | placed[0]++);
        } else if (length <= Group32::MaxLength) {
            holds = LaneHolds(data->Groups32()[placed[1] / 8], placed[1] % 8, item, key, length,
                              blank, Group32Shortest);
            slot = static_cast<uint16_t>(LaneSlot32 << LaneSlotShift | placed[1]++);
        } else if (length <= Group64::MaxLength) {
            holds = LaneHolds(data->Groups64()[placed[2] / 4], placed[2] % 4, item, key, length,
                              blank, Group64Shortest);
            slot = static_cast<uint16_t>(LaneSlot64 << LaneSlotShift | placed[2]++);
        } else {
            holds = longPlaced < data->longKeyCount && longKeys[longPlaced++] == item;
        }
        if (!holds || laneSlots[i] != slot)
            return false;
        if (slot != 0 && blank > 0 && blank < length)
            ++rests;
    }
    const int laneKeys = placed[0] + placed[1] + placed[2];
    return longPlaced == data->longKeyCount &&
           RestUnused(data->Groups16(), data->groupCount16, placed[0]) &&
           RestUnused(data->Groups32(), data->groupCount32, placed[1]) &&
           RestUnused(data->Groups64(), data->groupCount64, placed[2]) &&
           IndexHolds(data->HeadIndex(), laneKeys, laneKeys) &&
           IndexHolds(data->RestIndex(), rests, laneKeys);
}
