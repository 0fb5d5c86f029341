// Word pass: the query's words against the first three words of each key.
//
// The bonuses are fixed; a best score above 400 decides the match without
// the similarity pass.  Most keys do not contain the query's first word at
// all, and the byte and pair filters of the derived key data turn them away before
// any text is compared.
#include <cstring>

#include "scoring.h"

namespace {

// A piece of text: a word of the query or of a key.
struct Span {
    const unsigned char* at;
    int length;
};

bool Same(Span a, Span b) {
    return a.length == b.length &&
           (a.length == 0 || std::memcmp(a.at, b.at, static_cast<size_t>(a.length)) == 0);
}

Span SpanOf(const PString& s) {
    return Span{s.data + 1, s.Length()};
}

bool Contains(Span text, Span part) {
    if (part.length == 0 || part.length > text.length)
        return false;
    const unsigned char* end = text.at + (text.length - part.length + 1);
    for (const unsigned char* p = text.at; p < end; ++p) {
        p = static_cast<const unsigned char*>(
            std::memchr(p, part.at[0], static_cast<size_t>(end - p)));
        if (p == nullptr)
            return false;
        if (std::memcmp(p + 1, part.at + 1, static_cast<size_t>(part.length - 1)) == 0)
            return true;
    }
    return false;
}

bool IsParticle(Span word) {
    static const unsigned char particles[] = "DE DI DEN DER VEN VAN";
    return Contains(Span{particles, sizeof particles - 1}, word);
}

// What the pass needs of the query, worked out once.
struct QueryWords {
    Span head; // up to the first space, tabs included
    KeyFilter headFilter;
    Span w1, w2, w3;
    bool w1Particle, w2Particle;
};

Span WordOf(const unsigned char* key, int start, int length) {
    return Span{key + (start > 0 ? start - 1 : 0), start > 0 ? length : 0};
}

int SecondWordEqual(const QueryWords& q, Span k3) {
    if (Same(q.w3, k3))
        return 1500;
    if (q.w2.length == 0)
        return 175;
    if (q.w2.length == 1)
        return 300;
    if (q.w2Particle)
        return 100;
    return 700;
}

int SecondWordDiffers(const QueryWords& q, Span k2, Span k3) {
    int points = q.w1Particle ? 100 : 175;
    int agreeing = 0;
    const int common = q.w2.length < k2.length ? q.w2.length : k2.length;
    for (int p = 0; p < common; ++p)
        agreeing += k2.at[p] == q.w2.at[p];
    if (agreeing >= 1 && agreeing >= q.w2.length - 1)
        points += 500;
    else if (agreeing >= 2 && agreeing >= q.w2.length - 2)
        points += 400;
    if (q.w3.length > 0 && k3.length > 0) {
        if (Same(q.w3, k3))
            points += 140;
        else if (q.w3.at[0] == k3.at[0])
            points += 80;
    }
    return points;
}

// Points of a key that contains the head.
int PointsOf(const QueryWords& q, const unsigned char* key, const KeyShape& shape,
             int& firstWordCount) {
    if (!shape.splits)
        return 15;
    if (!Same(q.w1, Span{key, shape.word1Length}))
        return 35;
    ++firstWordCount;
    const Span k2 = WordOf(key, shape.word2Start, shape.word2Length);
    const Span k3 = WordOf(key, shape.word3Start, shape.word3Length);
    return 35 + (Same(q.w2, k2) ? SecondWordEqual(q, k3) : SecondWordDiffers(q, k2, k3));
}

void AddPoints(ScoreEntry& entry, int points) {
    entry.score = static_cast<int16_t>(entry.score + points);
}

} // namespace

int AddWordPoints(ScoringFrame& frame, int16_t* best, uint64_t* holders) {
    if (best != nullptr)
        *best = 0;
    const auto* upper = reinterpret_cast<const unsigned char*>(frame.upperQuery);
    size_t headLength = std::strcspn(frame.upperQuery, " ");
    if (headLength > static_cast<size_t>(MaxText))
        headLength = MaxText;
    if (holders != nullptr)
        std::memset(holders, 0, sizeof(uint64_t) * FilterWords(static_cast<uint32_t>(frame.count)));
    if (headLength == 0)
        return 0; // nothing contains an empty head

    QueryWords q;
    q.head = Span{upper, static_cast<int>(headLength)};
    q.headFilter = PresenceOf(upper, q.head.length);
    q.w1 = SpanOf(frame.words[0]);
    q.w2 = SpanOf(frame.words[1]);
    q.w3 = SpanOf(frame.words[2]);
    q.w1Particle = IsParticle(q.w1);
    q.w2Particle = IsParticle(q.w2);

    const int count = frame.count;
    int firstWordCount = 0;
    const KeyData& data = *frame.keyData;
    const KeyShape* shapes = data.Shapes();
    const uint16_t* slots = data.LaneSlots();
    // The filters of all keys first, a bit map per filter bit: most keys
    // fail, and a branch on each would be guessed wrong every few keys.
    // The byte maps are read even where the pairs are many: a short head of
    // common letters passes the 64 pair bits in hundreds of keys that do
    // not hold it, and a map costs less than a few of them would.
    uint64_t mayHold[(KestrelMaxItems + 63) / 64];
    const int words = static_cast<int>(FilterWords(static_cast<uint32_t>(count)));
    for (int w = 0; w < words; ++w)
        mayHold[w] = ~uint64_t{0};
    if (count % 64 != 0)
        mayHold[words - 1] = (uint64_t{1} << (count % 64)) - 1;
    auto keepHolders = [&](const uint64_t* held) {
        for (int w = 0; w < words; ++w)
            mayHold[w] &= held[w];
    };
    for (uint64_t bits = q.headFilter.pairs; bits != 0; bits &= bits - 1)
        keepHolders(data.KeysWithPairBit(__builtin_ctzll(bits)));
    for (uint64_t bits = q.headFilter.bytes; bits != 0; bits &= bits - 1)
        keepHolders(data.KeysWithByteBit(__builtin_ctzll(bits)));
    // Which candidates hold the head, a word of them at a time: keys of up
    // to 64 characters are searched in their lane group, the longer ones
    // (rare) in their text.  Then the holders' points, in item order.
    const LaneRows rows = LaneRowsOf(data);
    const bool headFitsLanes = q.head.length <= Group64::MaxLength;
    for (int w = 0; w < words; ++w) {
        uint64_t held = 0;
        for (uint64_t bits = mayHold[w]; bits != 0; bits &= bits - 1) {
            const int i = 64 * w + __builtin_ctzll(bits);
            const uint16_t slot = slots[i];
            bool holds;
            if (slot >> LaneSlotShift != LaneSlotNone)
                holds = headFitsLanes && GroupedKeyHolds(rows, slot, q.head.at, q.head.length);
            else
                holds = Contains(Span{reinterpret_cast<const unsigned char*>(frame.keyTable[i]),
                                      shapes[i].length},
                                 q.head);
            held |= static_cast<uint64_t>(holds) << (i % 64);
        }
        mayHold[w] = held;
    }
    for (int w = 0; w < words; ++w) {
        if (holders != nullptr)
            holders[w] = mayHold[w];
        for (uint64_t bits = mayHold[w]; bits != 0; bits &= bits - 1) {
            const int i = 64 * w + __builtin_ctzll(bits);
            const auto* key = reinterpret_cast<const unsigned char*>(frame.keyTable[i]);
            ScoreEntry& entry = frame.scores[i];
            AddPoints(entry, PointsOf(q, key, shapes[i], firstWordCount));
            if (best != nullptr && entry.score > *best)
                *best = entry.score;
        }
    }
    return firstWordCount;
}
