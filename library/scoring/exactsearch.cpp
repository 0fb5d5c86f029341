// The exact search: the query against the keys' hash table of the key set.
#include <cstring>

#include "scoring.h"

namespace {

// An empty key is a null pointer.
bool SameKey(const char* key, const unsigned char* text, int length) {
    const size_t keyLength = key == nullptr ? 0 : std::strlen(key);
    return keyLength == static_cast<size_t>(length) &&
           (length == 0 || std::memcmp(key, text, keyLength) == 0);
}

} // namespace

int FindExactKey(const KeyData& data, char* const* keyTable, const unsigned char* text,
                 int length) {
    const uint32_t hash = ExactHash(text, length);
    const auto tag = static_cast<uint16_t>(hash >> 16);
    const ExactSlot* slots = data.At<ExactSlot>(data.exactSlots);
    for (uint32_t at = hash & data.exactMask; slots[at].item != 0; at = (at + 1) & data.exactMask) {
        if (slots[at].tag == tag && SameKey(keyTable[slots[at].item - 1], text, length))
            return slots[at].item;
    }
    return 0;
}
