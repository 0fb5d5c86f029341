// The similarity score of one query and one key in plain code, and the
// query worked out once for every kernel.
//
// The accumulator is an unsigned 16-bit value: every addition wraps before
// the cap test, as stored scores always did.  Additions commute modulo
// 65536, so the kernels may sum the hit points in any order and width as
// long as the sum is taken modulo 65536 before the bonuses, the cap and the
// length adjustment.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine.h"
#include "simkernels.h"

namespace {

constexpr unsigned char Blank = ' ';

uint8_t DecayStep(int keyLength, int queryLength) {
    const int step = keyLength / (queryLength + 1);
    return static_cast<uint8_t>(step == 0 ? 1 : step);
}

// Prefixes are short: a loop costs less than a call.
inline bool SameBytes(const unsigned char* a, const unsigned char* b, int length) {
    for (int p = 0; p < length; ++p)
        if (a[p] != b[p])
            return false;
    return true;
}

// The bonus for the first occurrence in the query of part[0 .. length-1]:
// at its start, or just after a blank of the query.
inline unsigned PrefixPoints(const SimilarityQuery& q, const unsigned char* part, int length,
                             unsigned atStart, unsigned afterBlank) {
    if (length == 0)
        return 0;
    return FirstOccurrencePoints(
        q, part[0], length > 1 ? part[1] : 0, length > 2 ? part[2] : 0, length, atStart, afterBlank,
        [&](int start) { return SameBytes(q.text + start + 3, part + 3, length - 3); });
}

// The score of one key from its run totals: the prefix bonuses, the cap and
// the length adjustment.  `runTotal` is the sum of the hit points, taken
// modulo 65536 like the accumulator.
inline uint16_t FinishSimilarity(const SimilarityQuery& q, unsigned runTotal, int longestRun,
                                 const unsigned char* key, int length, int firstBlank) {
    unsigned score = runTotal;
    if (longestRun > 2) {
        if (length > 0 && q.text[0] == key[0])
            score += 40;
        score +=
            PrefixBonuses(length, firstBlank, longestRun, true, firstBlank > 0,
                          [&](int from, int pieceLength, unsigned atStart, unsigned afterBlank) {
                              return PrefixPoints(q, key + from, pieceLength, atStart, afterBlank);
                          });
    }
    return static_cast<uint16_t>(Limited(q, score, length));
}

} // namespace

void PrepareSimilarityQuery(SimilarityQuery& q, const PString& query) {
    q.length = query.Length();
    std::memset(q.text, 0, sizeof q.text);
    std::memcpy(q.text, query.data + 1, static_cast<size_t>(q.length));
    std::memset(q.occurrences, 0, sizeof q.occurrences);
    for (int i = 0; i < q.length; ++i) {
        const unsigned char c = q.text[i];
        q.loRow[i] = static_cast<uint8_t>(c & 15);
        q.hiRow[i] = static_cast<uint8_t>(c >> 4);
        q.loOffset[i] = static_cast<uint16_t>(offsetof(Group16, lo) + RowBytes * (c & 15));
        q.hiOffset[i] = static_cast<uint16_t>(offsetof(Group16, hi) + RowBytes * (c >> 4));
        q.occurrences[c][i / 64] |= uint64_t{1} << (i % 64);
    }
    for (int length = 0; length <= MaxText; ++length)
        q.cut[length] =
            q.length < 7 ? 0 : static_cast<uint8_t>(length > 20 ? 46 : (length > 18 ? 24 : 0));
    q.gramCount = 0;
    for (int i = 0; i < q.length; ++i) {
        if (i > 0 && q.text[i - 1] != Blank)
            continue;
        for (int n = 1; n <= 3 && i + n <= q.length; ++n)
            q.grams[q.gramCount++] = GramIndex(q.text + i, n);
    }
    for (uint64_t& word : q.occurrences[0])
        word = ~uint64_t{0};
    for (int n = 0; n < 16; ++n) {
        q.decay16[n] = DecayStep(n + Group16Shortest, q.length);
        q.decay32[n] = DecayStep(n + Group32Shortest, q.length);
    }
    for (int n = 0; n < 32; ++n)
        q.decay64[n] = DecayStep(n + Group64Shortest, q.length);
}

void MarkPrefixCandidates(SimilarityQuery& q, const KeyData& data) {
    std::memset(q.headLanes, 0, sizeof q.headLanes);
    std::memset(q.restLanes, 0, sizeof q.restLanes);
    auto mark = [&q](const PrefixIndex& index, uint64_t* lanes) {
        const uint32_t* entries = index.Entries();
        for (int g = 0; g < q.gramCount; ++g) {
            const uint32_t gram = q.grams[g];
            const int bucket = static_cast<int>(gram >> PrefixIndex::BucketShift);
            for (int e = index.first[bucket]; e < index.first[bucket + 1]; ++e) {
                if (entries[e] >> 16 == gram) {
                    const uint32_t order = entries[e] & 0xFFFFu;
                    lanes[order / 64] |= uint64_t{1} << (order % 64);
                }
            }
        }
    };
    mark(data.HeadIndex(), q.headLanes);
    mark(data.RestIndex(), q.restLanes);
}

uint16_t DirectSimilarity(const SimilarityQuery& q, const unsigned char* key, int length,
                          int firstBlank) {
    const int decay = DecayStep(length, q.length);
    int run = 0, longest = 0;
    int searchStart = 1;
    unsigned points = 0;
    for (int i = 0; i < q.length; ++i) {
        int found = 0;
        if (searchStart <= length) {
            const void* at = std::memchr(key + searchStart - 1, q.text[i],
                                         static_cast<size_t>(length - searchStart + 1));
            if (at != nullptr)
                found = static_cast<int>(static_cast<const unsigned char*>(at) - key) + 1;
        }
        if (found > 0) {
            if (searchStart == 1 || searchStart == found) {
                ++run;
                points += static_cast<unsigned>(6 * run);
                longest = std::max(longest, run);
                searchStart = found + 1;
            } else {
                searchStart = 1;
            }
            points += 4;
        } else {
            run = std::max(run - decay, 0);
            searchStart = 1;
        }
    }
    return FinishSimilarity(q, static_cast<uint16_t>(points), longest, key, length, firstBlank);
}

uint16_t SimilarityScore(const PString& query, const PString& key) {
    SimilarityQuery q;
    PrepareSimilarityQuery(q, query);
    const auto* blank =
        static_cast<const unsigned char*>(std::memchr(key.data + 1, Blank, key.Length()));
    return DirectSimilarity(q, key.data + 1, key.Length(),
                            blank == nullptr ? 0 : static_cast<int>(blank - key.data));
}
