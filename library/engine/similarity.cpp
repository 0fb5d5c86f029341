// Character-sequence similarity of the query and the match keys.
//
// The accumulator is an unsigned 16-bit value: every addition wraps before
// the cap test, as stored scores always did.  Additions commute modulo
// 65536, so the hit points may be summed in any order and width as long as
// the sum is taken modulo 65536 before the bonuses, the cap and the length
// adjustment.
//
// Keys of up to 64 characters are scored in groups, several side by side
// (simkernels.h); longer ones one by one.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "engine.h"
#include "simkernels.h"

namespace {

constexpr int MaxPrefix = 63;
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
// at its start, or just after a blank of the query.  The candidates are the
// starts of the part's first three bytes (fewer for a shorter part: byte 0
// of the occurrence table stands for any byte), in order.
inline unsigned PrefixPoints(const SimilarityQuery& q, const unsigned char* part, int length,
                             unsigned atStart, unsigned afterBlank) {
    if (length == 0 || length > q.length)
        return 0;
    const int lastStart = q.length - length;
    const uint64_t* first = q.occurrences[part[0]];
    const uint64_t* second = q.occurrences[length > 1 ? part[1] : 0];
    const uint64_t* third = q.occurrences[length > 2 ? part[2] : 0];
    for (int word = 0; word * 64 <= lastStart; ++word) {
        uint64_t bits = first[word] & (second[word] >> 1 | second[word + 1] << 63) &
                        (third[word] >> 2 | third[word + 1] << 62);
        for (; bits != 0; bits &= bits - 1) {
            const int start = word * 64 + __builtin_ctzll(bits);
            if (start > lastStart)
                return 0;
            if (SameBytes(q.text + start + 3, part + 3, length - 3)) {
                if (start == 0)
                    return atStart;
                return q.text[start - 1] == Blank ? afterBlank : 0;
            }
        }
    }
    return 0;
}

// The prefix bonuses of a key with the given longest run (above 2), from
// its text: `head` and `rest` tell which of the two tests to make (the
// others are known to earn nothing).
unsigned FilteredPrefixPoints(const SimilarityQuery& q, const unsigned char* key, int length,
                              int firstBlank, int longestRun, bool head, bool rest) {
    const int prefix = std::min(longestRun, MaxPrefix);
    const auto run = static_cast<unsigned>(longestRun);
    unsigned points = 0;
    if (head)
        points += PrefixPoints(q, key, std::min(prefix, length), 6 * run, 3 * run);
    if (rest)
        points += PrefixPoints(q, key + firstBlank, std::min(prefix, length - firstBlank), 2 * run,
                               3 * run);
    return points;
}

// The accumulator, taken modulo 65536, through the cap and the length
// adjustment of a key of `length` characters.
inline unsigned Limited(const SimilarityQuery& q, unsigned score, int length) {
    score &= 0xFFFF;
    score = score > 30000 ? 10000 : score;
    const unsigned cut = q.cut[length];
    return score > cut ? score - cut : 0;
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
        score += FilteredPrefixPoints(q, key, length, firstBlank, longestRun, true, firstBlank > 0);
    }
    return static_cast<uint16_t>(Limited(q, score, length));
}

std::atomic<SimilarityPath> forcedPath{SimilarityPath::Automatic};

// The portable form of the kernels: the steps of simkernels.h on 16 bytes
// of lanes at once, in the compiler's generic vectors (the width every
// vector unit has; plain registers where there is none).  Positions are
// unsigned lanes; run, longest run, misses and run points are signed lanes
// of the same width (they stay small), which vector units compare directly.
template <typename Mask, int Lanes>
void ScoreGroupPortable(const LaneGroup<Mask, Lanes>& g, const SimilarityQuery& q,
                        const uint8_t* decayTable, uint16_t* runTotal, uint16_t* longestRun) {
    using Count = std::make_signed_t<Mask>;
    constexpr int Width = 16;
    constexpr int PerChunk = Width / static_cast<int>(sizeof(Mask));
    static_assert(Lanes % PerChunk == 0);
    typedef Mask Positions __attribute__((vector_size(Width)));
    typedef Count Counts __attribute__((vector_size(Width)));
    for (int chunk = 0; chunk < Lanes; chunk += PerChunk) {
        const Positions none{};
        const Counts zero{};
        const Counts one = zero + 1;
        Counts decay = zero;
        for (int lane = 0; lane < PerChunk; ++lane)
            decay[lane] = decayTable[g.lengthIndex[chunk + lane]];
        Positions from = ~none;
        Counts run = zero, longest = zero, misses = zero, runPoints = zero;
        for (int i = 0; i < q.length; ++i) {
            Positions found, high;
            std::memcpy(&found, &g.lo[q.loRow[i]][chunk], sizeof found);
            std::memcpy(&high, &g.hi[q.hiRow[i]][chunk], sizeof high);
            found &= high;
            const Counts breaks = (found & from) == none;
            const Positions ahead = found & (from | (none - from));
            const Positions bit = ahead & (none - ahead);
            from = (bit + bit) | (Positions)breaks; // same bits, other lane type
            const Counts missed = ahead == none;
            const Counts stepped = run + (one & ~breaks);
            const Counts below = stepped < decay;
            run = stepped - (missed & ((stepped & below) | (decay & ~below)));
            misses -= missed;
            runPoints += ~breaks & run;
            const Counts longer = run > longest;
            longest = (run & longer) | (longest & ~longer);
        }
        for (int lane = 0; lane < PerChunk; ++lane) {
            runTotal[chunk + lane] =
                static_cast<uint16_t>(4 * (q.length - static_cast<int>(misses[lane])) +
                                      6 * static_cast<unsigned>(runPoints[lane]));
            longestRun[chunk + lane] = static_cast<uint16_t>(longest[lane]);
        }
    }
}

void AddTo(ScoreEntry& entry, uint16_t similarity) {
    entry.score = static_cast<int16_t>(entry.score + similarity);
}

// Finishes the scores of a group's lanes and adds them to the table.  The
// prefix tests go through the query's piece filter first: most keys' first
// three bytes start no word of the query, and then the key is not read.
template <typename Group>
void FinishLanes(const MatchFrame& frame, const SimilarityQuery& q, const Group& g, int shortest,
                 const uint16_t* runTotal, const uint16_t* longest) {
    constexpr int Lanes = sizeof g.item / sizeof g.item[0];
    // Written without branches on the scores, which no predictor guesses.
    for (int lane = 0; lane < Lanes; ++lane) {
        const int item = g.item[lane];
        if (item == 0)
            break;
        const int length = g.lengthIndex[lane] + shortest;
        const int run = longest[lane];
        const unsigned bonus = run > 2 ? 1u : 0u;
        unsigned score = runTotal[lane] + (bonus & (q.text[0] == g.firstChar[lane])) * 40;
        const int blank = g.firstBlank[lane];
        const bool head = (bonus & q.Seen(g.headGram[lane])) != 0;
        const bool rest = (bonus & (blank > 0) & (blank < length) & q.Seen(g.restGram[lane])) != 0;
        if (head | rest) [[unlikely]]
            score += FilteredPrefixPoints(
                q, reinterpret_cast<const unsigned char*>(frame.keyTable[item - 1]), length, blank,
                run, head, rest);
        AddTo(frame.scores[item - 1], static_cast<uint16_t>(Limited(q, score, length)));
    }
}

// Scores every lane of every group of one kind and adds the finished scores
// to the table.
template <typename Group, typename Kernel>
void ScoreGroups(const MatchFrame& frame, const SimilarityQuery& q, const Group* groups,
                 uint32_t groupCount, int shortest, Kernel kernel) {
    constexpr int Lanes = sizeof groups[0].item / sizeof groups[0].item[0];
    uint16_t runTotal[Lanes];
    uint16_t longest[Lanes];
    for (uint32_t n = 0; n < groupCount; ++n) {
        kernel(groups[n], q, runTotal, longest);
        FinishLanes(frame, q, groups[n], shortest, runTotal, longest);
    }
}

#ifdef KESTREL_X86_KERNELS
// Finishes sixteen lanes, eight of `low` and eight of `high`, in vector
// steps; only lanes whose prefix tests passed the piece filter are touched
// one by one.
void FinishSixteen(const MatchFrame& frame, const SimilarityQuery& q, const uint16_t* items,
                   const LaneHalf& low, const LaneHalf& high, const uint16_t* runTotal,
                   const uint16_t* longest) {
    uint16_t score[16];
    uint32_t restLanes = 0;
    const uint32_t headLanes = FinishBonusAvx2(q, low, high, runTotal, longest, score, &restLanes);
    for (uint32_t slow = headLanes | restLanes; slow != 0; slow &= slow - 1) {
        const int lane = __builtin_ctz(slow);
        const int item = items[lane];
        if (item == 0)
            continue;
        const LaneHalf& half = lane < 8 ? low : high;
        const int at = lane % 8;
        const int length = half.lengthIndex[at] + half.shortest;
        score[lane] = static_cast<uint16_t>(
            score[lane] + FilteredPrefixPoints(
                              q, reinterpret_cast<const unsigned char*>(frame.keyTable[item - 1]),
                              length, half.firstBlank[at], longest[lane],
                              (headLanes >> lane & 1) != 0, (restLanes >> lane & 1) != 0));
    }
    FinishLimitsAvx2(q, low, high, score);
    for (int lane = 0; lane < 16; ++lane)
        if (items[lane] != 0)
            AddTo(frame.scores[items[lane] - 1], score[lane]);
}

void ScoreGroups16Avx2(const MatchFrame& frame, const SimilarityQuery& q, const Group16* groups,
                       uint32_t groupCount) {
    uint16_t runTotal[16];
    uint16_t longest[16];
    for (uint32_t n = 0; n < groupCount; ++n) {
        const Group16& g = groups[n];
        ScoreGroup16Avx2(g, q, runTotal, longest);
        FinishSixteen(frame, q, g.item, HalfOf(g, 0, Group16Shortest),
                      HalfOf(g, 8, Group16Shortest), runTotal, longest);
    }
}

// Groups of 32-bit lanes go two at a time; an odd last group goes with a
// group of no keys.
void ScoreGroupPairs(const MatchFrame& frame, const SimilarityQuery& q, const Group32* groups,
                     uint32_t groupCount) {
    static const Group32 none{};
    uint16_t runTotal[16];
    uint16_t longest[16];
    uint16_t items[16];
    for (uint32_t n = 0; n < groupCount; n += 2) {
        const Group32& first = groups[n];
        const Group32& second = n + 1 < groupCount ? groups[n + 1] : none;
        ScoreGroupPair32Avx2(first, second, q, runTotal, longest);
        std::memcpy(items, first.item, sizeof first.item);
        std::memcpy(items + 8, second.item, sizeof second.item);
        FinishSixteen(frame, q, items, HalfOf(first, 0, Group32Shortest),
                      HalfOf(second, 0, Group32Shortest), runTotal, longest);
    }
}
#endif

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
    std::memset(q.gramBits, 0, sizeof q.gramBits);
    q.listedGrams = 0;
    for (int i = 0; i < q.length; ++i) {
        if (i > 0 && q.text[i - 1] != Blank)
            continue;
        for (int n = 1; n <= 3 && i + n <= q.length; ++n) {
            const uint16_t gram = GramIndex(q.text + i, n);
            if (q.Seen(gram))
                continue;
            q.gramBits[gram >> 6] |= uint64_t{1} << (gram & 63);
            if (q.listedGrams >= 0 && q.listedGrams < SimilarityQuery::MaxListedGrams)
                q.gramList[q.listedGrams++] = gram;
            else
                q.listedGrams = -1;
        }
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

bool SimilarityPathAvailable(SimilarityPath path) {
    switch (path) {
    case SimilarityPath::Automatic:
    case SimilarityPath::Portable:
        return true;
#ifdef KESTREL_X86_KERNELS
    case SimilarityPath::Sse41:
        return __builtin_cpu_supports("sse4.1");
    case SimilarityPath::Avx2:
        return __builtin_cpu_supports("avx2");
#else
    default:
        return false;
#endif
    }
    return false;
}

void ForceSimilarityPath(SimilarityPath path) {
    forcedPath.store(path, std::memory_order_relaxed);
}

SimilarityPath ActiveSimilarityPath() {
    const SimilarityPath forced = forcedPath.load(std::memory_order_relaxed);
    if (forced != SimilarityPath::Automatic)
        return SimilarityPathAvailable(forced) ? forced : SimilarityPath::Portable;
    if (SimilarityPathAvailable(SimilarityPath::Avx2))
        return SimilarityPath::Avx2;
    if (SimilarityPathAvailable(SimilarityPath::Sse41))
        return SimilarityPath::Sse41;
    return SimilarityPath::Portable;
}

void AddSimilarityScores(MatchFrame& frame) {
    SimilarityQuery q;
    PrepareSimilarityQuery(q, frame.queryText);
    const KeyData* data = frame.keyData;

    const SimilarityPath path = ActiveSimilarityPath();
    auto portable16 = [](const Group16& g, const SimilarityQuery& sq, uint16_t* r, uint16_t* l) {
        ScoreGroupPortable(g, sq, sq.decay16, r, l);
    };
    auto portable32 = [](const Group32& g, const SimilarityQuery& sq, uint16_t* r, uint16_t* l) {
        ScoreGroupPortable(g, sq, sq.decay32, r, l);
    };
    auto portable64 = [](const Group64& g, const SimilarityQuery& sq, uint16_t* r, uint16_t* l) {
        ScoreGroupPortable(g, sq, sq.decay64, r, l);
    };
#ifdef KESTREL_X86_KERNELS
    if (path == SimilarityPath::Avx2) {
        ScoreGroups16Avx2(frame, q, data->Groups16(), data->groupCount16);
        ScoreGroupPairs(frame, q, data->Groups32(), data->groupCount32);
    } else if (path == SimilarityPath::Sse41) {
        ScoreGroups(frame, q, data->Groups16(), data->groupCount16, Group16Shortest,
                    ScoreGroup16Sse41);
        ScoreGroups(frame, q, data->Groups32(), data->groupCount32, Group32Shortest,
                    ScoreGroup32Sse41);
    } else
#endif
    {
        (void)path;
        ScoreGroups(frame, q, data->Groups16(), data->groupCount16, Group16Shortest, portable16);
        ScoreGroups(frame, q, data->Groups32(), data->groupCount32, Group32Shortest, portable32);
    }
    ScoreGroups(frame, q, data->Groups64(), data->groupCount64, Group64Shortest, portable64);

    const KeyShape* shapes = data->Shapes();
    const uint16_t* longKeys = data->LongKeys();
    for (uint32_t n = 0; n < data->longKeyCount; ++n) {
        const int item = longKeys[n];
        const auto* key = reinterpret_cast<const unsigned char*>(frame.keyTable[item - 1]);
        AddTo(frame.scores[item - 1],
              DirectSimilarity(q, key, shapes[item - 1].length, shapes[item - 1].firstBlank));
    }
}
