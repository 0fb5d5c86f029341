// The query of a similarity pass worked out once for every kernel: its
// rows, decay steps, occurrences and the keys that may earn a prefix bonus.
#include <cstddef>
#include <cstring>

#include "kernels_internal.h"

namespace {

constexpr unsigned char Blank = ' ';

} // namespace

// The text of a PString starts at data + 1. MarkPrefixCandidates reads the grams made here, so
// this has to run before it.
void PrepareSimilarityQuery(SimilarityQuery& q, const PString& query) {
    q.length = query.Length();
    std::memset(q.text, 0, sizeof q.text);
    std::memcpy(q.text, query.data + 1, static_cast<size_t>(q.length));
    std::memset(q.occurrences, 0, sizeof q.occurrences);
    for (int i = 0; i < q.length; ++i) {
        const unsigned char c = q.text[i];
        q.loRow[i] = static_cast<uint8_t>(c & 15);
        q.hiRow[i] = static_cast<uint8_t>(c >> 4);
        // Measured in Group16, yet the SSE4.1 kernel applies these offsets to Group32 too: the lo
        // and hi rows must lie at the same places in both.
        q.loOffset[i] = static_cast<uint16_t>(offsetof(Group16, lo) + RowBytes * (c & 15));
        q.hiOffset[i] = static_cast<uint16_t>(offsetof(Group16, hi) + RowBytes * (c >> 4));
        q.occurrences[c][i / 64] |= uint64_t{1} << (i % 64);
    }
    for (int length = 0; length <= MaxText; ++length)
        q.cut[length] =
            q.length < 7 ? 0 : static_cast<uint8_t>(length > 20 ? 46 : (length > 18 ? 24 : 0));
    q.gramCount = 0;
    // Grams start at the first character and after each blank: "ab cd" gives "a", "ab", "ab ", "c"
    // and "cd". The short ones are needed because a key piece of one or two characters is indexed
    // by just those.
    for (int i = 0; i < q.length; ++i) {
        if (i > 0 && q.text[i - 1] != Blank)
            continue;
        for (int n = 1; n <= 3 && i + n <= q.length; ++n)
            q.grams[q.gramCount++] = GramIndex(q.text + i, n);
    }
    // PlaceInLane stores byte 0 where a piece has run out of characters; here that byte counts as
    // present at every query position.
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
                // Grams with equal high bits share a bucket, so the whole gram is compared. The
                // low half of an entry is the lane order that FinishLanes tests.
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
