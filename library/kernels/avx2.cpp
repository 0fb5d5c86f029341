// The kernels in AVX2: the similarity kernels, one lane per key, which also
// finish their lanes in registers, and the ranking's mask kernels.
//
// Each function carries its own target, and the library is built for the
// baseline processor: these run only after the processor said it has the
// instructions (dispatch.cpp).  The steps are those of the portable
// kernel in portable.cpp (see kernels.h), with comparison results (all
// ones or zero per lane) in place of its branches:
//   breaks  found & from is empty: the hit, if any, does not go on the run
//   missed  found & (from | -from) is empty: no hit from the search start
//   from    twice the lowest bit of that, or all bits when the run breaks
// The run falls by the decay step on a miss, never below 0: a saturating
// subtraction of the decay step where missed (of 0 elsewhere).  Run, hits
// and points fit 16 bits in every kind of group, so keys of 32-bit lanes
// keep them in 16-bit lanes too, two groups (or two halves of one) packed
// together.
#include <cstddef>

#include "kernels_internal.h"

#ifdef KESTREL_X86_KERNELS

#include <immintrin.h>

#define KESTREL_AVX2 __attribute__((target("avx2")))

namespace {

// The position steps of one vector of lanes.
struct Steps256 {
    __m256i breaks, missed;
};

KESTREL_AVX2 inline Steps256 Step16x16(__m256i found, __m256i& from) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i breaks = _mm256_cmpeq_epi16(_mm256_and_si256(found, from), zero);
    const __m256i ahead =
        _mm256_and_si256(found, _mm256_or_si256(from, _mm256_sub_epi16(zero, from)));
    const __m256i bit = _mm256_and_si256(ahead, _mm256_sub_epi16(zero, ahead));
    from = _mm256_or_si256(_mm256_add_epi16(bit, bit), breaks);
    return Steps256{breaks, _mm256_cmpeq_epi16(ahead, zero)};
}

// Eight 32-bit lanes answer the hits from the search start themselves, not
// whether there are none: packed into 16-bit lanes with signed saturation
// they stay zero exactly where they were, and one comparison there serves
// two vectors.
struct Steps32x8 {
    __m256i breaks, ahead;
};

KESTREL_AVX2 inline Steps32x8 Step32x8(__m256i found, __m256i& from) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i breaks = _mm256_cmpeq_epi32(_mm256_and_si256(found, from), zero);
    const __m256i ahead =
        _mm256_and_si256(found, _mm256_or_si256(from, _mm256_sub_epi32(zero, from)));
    const __m256i bit = _mm256_and_si256(ahead, _mm256_sub_epi32(zero, ahead));
    from = _mm256_or_si256(_mm256_add_epi32(bit, bit), breaks);
    return Steps32x8{breaks, ahead};
}

struct Runs256 {
    __m256i run, longest, misses, runPoints;
};

KESTREL_AVX2 inline void RunStep(Runs256& r, Steps256 s, __m256i decay) {
    const __m256i stepped =
        _mm256_add_epi16(r.run, _mm256_add_epi16(_mm256_set1_epi16(1), s.breaks));
    r.run = _mm256_subs_epu16(stepped, _mm256_and_si256(s.missed, decay));
    r.misses = _mm256_sub_epi16(r.misses, s.missed);
    r.runPoints = _mm256_add_epi16(r.runPoints, _mm256_andnot_si256(s.breaks, r.run));
    r.longest = _mm256_max_epu16(r.longest, r.run);
}

// Run totals: 4 per hit and 6 per run step, modulo 65536.
KESTREL_AVX2 inline __m256i Totals(const SimilarityQuery& q, const Runs256& r) {
    const __m256i hits =
        _mm256_sub_epi16(_mm256_set1_epi16(static_cast<int16_t>(q.length)), r.misses);
    return _mm256_add_epi16(
        _mm256_slli_epi16(hits, 2),
        _mm256_add_epi16(_mm256_slli_epi16(r.runPoints, 2), _mm256_slli_epi16(r.runPoints, 1)));
}

// Bit n for every 16-bit lane n that is all ones.
KESTREL_AVX2 inline uint32_t LaneBits(__m256i lanes) {
    const auto bytes = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_packs_epi16(lanes, _mm256_setzero_si256())));
    return (bytes & 0xFFu) | (bytes >> 8 & 0xFF00u);
}

// For each set of eight lanes (bit n for lane n), the rank of every lane
// among those of the set before it: where a lane's value stands when the
// values of the set's lanes are packed one after another.
struct LaneRanks {
    uint8_t rank[256][8];
};

constexpr LaneRanks MakeLaneRanks() {
    LaneRanks r{};
    for (int set = 0; set < 256; ++set) {
        int before = 0;
        for (int lane = 0; lane < 8; ++lane) {
            r.rank[set][lane] = static_cast<uint8_t>(before);
            before += set >> lane & 1;
        }
    }
    return r;
}

constexpr LaneRanks Ranks = MakeLaneRanks();

} // namespace

// Lane order follows item order within each kind, so eight items in turn
// take the next values of the 16-bit kind and of the 32-bit kind, in
// order: two loads, each spread by its kind's lanes, without a gather.
KESTREL_AVX2 void AddLaneScoresAvx2(const KeyData& data, ScoreEntry* scores, int count) {
    static_assert(sizeof(ScoreEntry) == 4 && offsetof(ScoreEntry, itemIndex) == 0);
    const uint16_t* slots = data.LaneSlots();
    int p = 0;
    int next16 = 0;
    auto next32 = static_cast<int>(data.laneOrder32);
    // next16 never passes p; next32 is kept from reading past the table.
    for (; p + 8 <= count && next32 + 8 <= count; p += 8) {
        const __m128i kind = _mm_srli_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots + p)), LaneSlotShift);
        const __m128i is16 = _mm_cmpeq_epi16(kind, _mm_set1_epi16(LaneSlot16));
        const __m128i is32 = _mm_cmpeq_epi16(kind, _mm_set1_epi16(LaneSlot32));
        const auto sets = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(is16, is32)));
        const unsigned set16 = sets & 0xFF;
        const unsigned set32 = sets >> 8;
        const __m256i from16 = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(scores + next16)),
            _mm256_cvtepu8_epi32(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Ranks.rank[set16]))));
        const __m256i from32 = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(scores + next32)),
            _mm256_cvtepu8_epi32(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Ranks.rank[set32]))));
        const __m256i value =
            _mm256_or_si256(_mm256_and_si256(from16, _mm256_cvtepi16_epi32(is16)),
                            _mm256_and_si256(from32, _mm256_cvtepi16_epi32(is32)));
        auto* at = reinterpret_cast<__m256i*>(scores + p);
        _mm256_storeu_si256(at,
                            _mm256_add_epi32(_mm256_loadu_si256(at), _mm256_slli_epi32(value, 16)));
        next16 += __builtin_popcount(set16);
        next32 += __builtin_popcount(set32);
    }
    for (; p < count; ++p) {
        const int kind = slots[p] >> LaneSlotShift;
        if (kind != LaneSlot16 && kind != LaneSlot32)
            continue;
        const int order = LaneOrderOf(data, slots[p]);
        scores[p].score = static_cast<int16_t>(scores[p].score + scores[order].itemIndex);
    }
}

namespace {

// The finishing of sixteen lanes in registers: the first-letter bonus, the
// cap and the length cut (q.cut by lengthIndex, from the kind's shortest
// length).  Answers the lanes whose longest run is above 2.
KESTREL_AVX2 inline uint32_t FinishInRegisters(const SimilarityQuery& q, __m256i& score,
                                               __m256i longest, __m128i firstChar,
                                               __m128i lengthIndex, int shortest) {
    const __m256i bonus = _mm256_cmpgt_epi16(longest, _mm256_set1_epi16(2));
    const __m256i sameFirst =
        _mm256_cmpeq_epi16(_mm256_cvtepu8_epi16(firstChar), _mm256_set1_epi16(q.text[0]));
    __m256i s = _mm256_add_epi16(
        score, _mm256_and_si256(_mm256_and_si256(bonus, sameFirst), _mm256_set1_epi16(40)));
    const __m256i over = _mm256_cmpeq_epi16(_mm256_max_epu16(s, _mm256_set1_epi16(30001)), s);
    s = _mm256_blendv_epi8(s, _mm256_set1_epi16(10000), over);
    const __m256i cut = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(q.cut + shortest)), lengthIndex));
    score = _mm256_subs_epu16(s, cut);
    return LaneBits(bonus);
}

// Sixteen scores into the item number halves of the entries from `at` on.
KESTREL_AVX2 inline void StoreInEntries(ScoreEntry* at, __m256i score) {
    static_assert(sizeof(ScoreEntry) == 4 && offsetof(ScoreEntry, itemIndex) == 0);
    auto* low = reinterpret_cast<__m256i*>(at);
    auto* high = reinterpret_cast<__m256i*>(at + 8);
    const __m256i wideLow = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(score));
    const __m256i wideHigh = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(score, 1));
    _mm256_storeu_si256(low, _mm256_blend_epi16(_mm256_loadu_si256(low), wideLow, 0x55));
    _mm256_storeu_si256(high, _mm256_blend_epi16(_mm256_loadu_si256(high), wideHigh, 0x55));
}

KESTREL_AVX2 inline __m128i Bytes8x2(const uint8_t* low, const uint8_t* high) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(high)));
}

// Where the finished lanes go, and what the prefix tests need of them.
KESTREL_AVX2 inline uint32_t PutFinished(const SimilarityQuery& q, __m256i total, __m256i longest,
                                         __m128i firstChar, __m128i lengthIndex, int shortest,
                                         const FinishedLanes& out, int first) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.runTotal + first), total);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.longestRun + first), longest);
    const uint32_t bonus = FinishInRegisters(q, total, longest, firstChar, lengthIndex, shortest);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.score + first), total);
    if (out.entries != nullptr)
        StoreInEntries(out.entries + first, total);
    return bonus;
}

KESTREL_AVX2 inline __m128i Load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

} // namespace

KESTREL_AVX2 uint32_t FinishStoredAvx2(const SimilarityQuery& q, const FinishedLanes& out,
                                       int first, const LaneBytes& low, const LaneBytes& high,
                                       int shortest) {
    return PutFinished(q,
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out.runTotal + first)),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out.longestRun + first)),
                       Bytes8x2(low.firstChar, high.firstChar),
                       Bytes8x2(low.lengthIndex, high.lengthIndex), shortest, out, first);
}

// Two groups of 16-bit lanes in one loop: each group's chain of position
// steps waits on the one before, and two chains side by side keep the
// vector unit busy while the other waits.
KESTREL_AVX2 uint32_t ScoreFinishPair16Avx2(const Group16& a, const Group16& b,
                                            const SimilarityQuery& q, const FinishedLanes& out) {
    const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q.decay16));
    const __m256i decayA = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(table, Load16(a.lengthIndex)));
    const __m256i decayB = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(table, Load16(b.lengthIndex)));
    const unsigned char* baseA = reinterpret_cast<const unsigned char*>(&a);
    const unsigned char* baseB = reinterpret_cast<const unsigned char*>(&b);
    __m256i fromA = _mm256_set1_epi16(-1), fromB = fromA;
    Runs256 ra{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
               _mm256_setzero_si256()};
    Runs256 rb = ra;
    for (int i = 0; i < q.length; ++i) {
        const uint16_t lo = q.loOffset[i];
        const uint16_t hi = q.hiOffset[i];
        const __m256i foundA = _mm256_and_si256(_mm256_loadu_si256(Row<__m256i>(baseA, lo)),
                                                _mm256_loadu_si256(Row<__m256i>(baseA, hi)));
        const __m256i foundB = _mm256_and_si256(_mm256_loadu_si256(Row<__m256i>(baseB, lo)),
                                                _mm256_loadu_si256(Row<__m256i>(baseB, hi)));
        RunStep(ra, Step16x16(foundA, fromA), decayA);
        RunStep(rb, Step16x16(foundB, fromB), decayB);
    }
    const uint32_t bonusA = PutFinished(q, Totals(q, ra), ra.longest, Load16(a.firstChar),
                                        Load16(a.lengthIndex), Group16Shortest, out, 0);
    const uint32_t bonusB = PutFinished(q, Totals(q, rb), rb.longest, Load16(b.firstChar),
                                        Load16(b.lengthIndex), Group16Shortest, out, 16);
    return bonusA | bonusB << 16;
}

KESTREL_AVX2 uint32_t ScoreFinishPair32Avx2(const Group32& a, const Group32& b,
                                            const SimilarityQuery& q, const FinishedLanes& out) {
    // Packing 32-bit lanes of a and b into 16-bit lanes interleaves them by
    // quarters: a0-3 b0-3 a4-7 b4-7.  The decay steps are packed the same way.
    const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q.decay32));
    const __m256i decay = _mm256_packs_epi32(
        _mm256_cvtepu8_epi32(_mm_shuffle_epi8(
            table, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a.lengthIndex)))),
        _mm256_cvtepu8_epi32(_mm_shuffle_epi8(
            table, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b.lengthIndex)))));
    const unsigned char* baseA = reinterpret_cast<const unsigned char*>(&a);
    const unsigned char* baseB = reinterpret_cast<const unsigned char*>(&b);
    __m256i fromA = _mm256_set1_epi32(-1), fromB = fromA;
    Runs256 r{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
              _mm256_setzero_si256()};
    for (int i = 0; i < q.length; ++i) {
        const uint16_t lo = q.loOffset[i];
        const uint16_t hi = q.hiOffset[i];
        const Steps32x8 sa = Step32x8(_mm256_and_si256(_mm256_loadu_si256(Row<__m256i>(baseA, lo)),
                                                       _mm256_loadu_si256(Row<__m256i>(baseA, hi))),
                                      fromA);
        const Steps32x8 sb = Step32x8(_mm256_and_si256(_mm256_loadu_si256(Row<__m256i>(baseB, lo)),
                                                       _mm256_loadu_si256(Row<__m256i>(baseB, hi))),
                                      fromB);
        RunStep(r,
                Steps256{_mm256_packs_epi32(sa.breaks, sb.breaks),
                         _mm256_cmpeq_epi16(_mm256_packs_epi32(sa.ahead, sb.ahead),
                                            _mm256_setzero_si256())},
                decay);
    }
    // Back to a0-7 b0-7.
    return PutFinished(q, _mm256_permute4x64_epi64(Totals(q, r), 0xD8),
                       _mm256_permute4x64_epi64(r.longest, 0xD8),
                       Bytes8x2(a.firstChar, b.firstChar), Bytes8x2(a.lengthIndex, b.lengthIndex),
                       Group32Shortest, out, 0);
}

// The four 64-bit lanes of a group in one vector; run, misses and run
// points stay in the 64-bit lanes (their values are small), where AVX2 has
// no saturating subtraction or unsigned maximum: a comparison stands in.
KESTREL_AVX2 void ScoreGroup64Avx2(const Group64& g, const SimilarityQuery& q, uint16_t* runTotal,
                                   uint16_t* longestRun) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi64x(1);
    const __m256i decay =
        _mm256_setr_epi64x(q.decay64[g.lengthIndex[0]], q.decay64[g.lengthIndex[1]],
                           q.decay64[g.lengthIndex[2]], q.decay64[g.lengthIndex[3]]);
    const unsigned char* base = reinterpret_cast<const unsigned char*>(&g);
    __m256i from = _mm256_set1_epi64x(-1);
    __m256i run = zero, longest = zero, misses = zero, runPoints = zero;
    for (int i = 0; i < q.length; ++i) {
        const __m256i found =
            _mm256_and_si256(_mm256_loadu_si256(Row<__m256i>(base, q.loOffset[i])),
                             _mm256_loadu_si256(Row<__m256i>(base, q.hiOffset[i])));
        const __m256i breaks = _mm256_cmpeq_epi64(_mm256_and_si256(found, from), zero);
        const __m256i ahead =
            _mm256_and_si256(found, _mm256_or_si256(from, _mm256_sub_epi64(zero, from)));
        const __m256i bit = _mm256_and_si256(ahead, _mm256_sub_epi64(zero, ahead));
        from = _mm256_or_si256(_mm256_add_epi64(bit, bit), breaks);
        const __m256i missed = _mm256_cmpeq_epi64(ahead, zero);
        const __m256i reduced = _mm256_sub_epi64(
            _mm256_add_epi64(run, _mm256_add_epi64(one, breaks)), _mm256_and_si256(missed, decay));
        run = _mm256_and_si256(reduced, _mm256_cmpgt_epi64(reduced, zero));
        misses = _mm256_sub_epi64(misses, missed);
        runPoints = _mm256_add_epi64(runPoints, _mm256_andnot_si256(breaks, run));
        longest = _mm256_blendv_epi8(longest, run, _mm256_cmpgt_epi64(run, longest));
    }
    alignas(32) int64_t lanes[3][4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), misses);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), runPoints);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), longest);
    for (int lane = 0; lane < 4; ++lane) {
        runTotal[lane] =
            static_cast<uint16_t>(4 * (q.length - lanes[0][lane]) + 6 * lanes[1][lane]);
        longestRun[lane] = static_cast<uint16_t>(lanes[2][lane]);
    }
}

// Eight entries to a comparison.
__attribute__((target("avx2"))) void PivotMasksAvx2(const ScoreEntry* base, int n, int16_t pivot,
                                                    uint64_t* notAbove, uint64_t* notBelow) {
    static_assert(sizeof(ScoreEntry) == 4 && offsetof(ScoreEntry, score) == 2);
    const __m256i below = _mm256_set1_epi32(pivot - 1); // score <= pivot: not above
    const __m256i above = _mm256_set1_epi32(pivot + 1); // score >= pivot: not below
    const int whole = n / 64;
    for (int w = 0; w < whole; ++w) {
        uint64_t le = 0, ge = 0;
        for (int part = 0; part < 8; ++part) {
            const __m256i entries =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 64 * w + 8 * part));
            const __m256i score = _mm256_srai_epi32(entries, 16);
            if (notBelow != nullptr)
                ge |= static_cast<uint64_t>(
                          _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(score, below))))
                      << (8 * part);
            le |= static_cast<uint64_t>(
                      _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(above, score))))
                  << (8 * part);
        }
        notAbove[w] = le;
        if (notBelow != nullptr)
            notBelow[w] = ge;
    }
    if (n > 64 * whole)
        PivotMasksPortable(base + 64 * whole, n - 64 * whole, pivot, notAbove + whole,
                           notBelow != nullptr ? notBelow + whole : nullptr);
}

namespace {

// For eight entries and a byte of their mask, three bits per lane: which
// entry goes to lane l when the marked ones are packed, highest first
// (down), and which packed entry the l-th entry takes when the packed ones
// are spread over the marked lanes, lowest first (spread).
struct LanePacks {
    uint32_t down[256];
    uint32_t spread[256];
};

constexpr LanePacks MakeLanePacks() {
    LanePacks t{};
    for (int m = 0; m < 256; ++m) {
        int c = 0;
        for (int l = 7; l >= 0; --l)
            if ((m >> l & 1) != 0)
                t.down[m] |= static_cast<uint32_t>(l) << (3 * c++);
        c = 0;
        for (int l = 0; l < 8; ++l)
            if ((m >> l & 1) != 0)
                t.spread[m] |= static_cast<uint32_t>(c++) << (3 * l);
    }
    return t;
}

constexpr LanePacks Packs = MakeLanePacks();

inline unsigned MaskByte(const uint64_t* mask, int block) {
    return static_cast<unsigned>(mask[block / 8] >> (8 * (block % 8)) & 0xFF);
}

} // namespace

// Eight entries a step: the right stops' entries packed into a buffer from
// the right, then spread over the left stops from the left.  A last block
// that runs past the n entries goes one entry at a time.
__attribute__((target("avx2,popcnt"))) void FillLeftStopsAvx2(ScoreEntry* base, int n,
                                                              const uint64_t* notAbove,
                                                              const uint64_t* notBelow,
                                                              int exchanges) {
    static_assert(sizeof(ScoreEntry) == 4);
    if (exchanges <= 0)
        return;
    // At most n / 2 + 1 exchanges, and a step packs up to 8 past the last.
    ScoreEntry taken[KestrelMaxItems / 2 + 32];
    const __m256i shifts = _mm256_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21);
    const __m256i seven = _mm256_set1_epi32(7);
    const __m256i laneBit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);

    int count = 0;
    int block = (n - 1) / 8;
    if (8 * block + 8 > n) {
        for (int p = n - 1; p >= 8 * block && count < exchanges; --p)
            if ((notBelow[p / 64] >> (p % 64) & 1) != 0)
                taken[count++] = base[p];
        --block;
    }
    for (; count < exchanges; --block) {
        const unsigned m = MaskByte(notBelow, block);
        const __m256i entries =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 8 * block));
        const __m256i at = _mm256_and_si256(
            _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(Packs.down[m])), shifts), seven);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(taken + count),
                            _mm256_permutevar8x32_epi32(entries, at));
        count += __builtin_popcount(m);
    }
    // What lies past the last one taken is read by the spreading steps,
    // and not used.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(taken + count), _mm256_setzero_si256());

    int used = 0;
    for (block = 0; used < exchanges; ++block) {
        unsigned m = MaskByte(notAbove, block);
        while (__builtin_popcount(m) > exchanges - used)
            m &= ~(1u << (31 - __builtin_clz(m)));
        if (m == 0)
            continue;
        if (8 * block + 8 > n) {
            for (; m != 0; m &= m - 1)
                base[8 * block + __builtin_ctz(m)] = taken[used++];
            continue;
        }
        auto* at8 = reinterpret_cast<__m256i*>(base + 8 * block);
        const __m256i from = _mm256_and_si256(
            _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(Packs.spread[m])), shifts), seven);
        const __m256i moved = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taken + used)), from);
        const __m256i marked = _mm256_cmpeq_epi32(
            _mm256_and_si256(_mm256_set1_epi32(static_cast<int>(m)), laneBit), laneBit);
        _mm256_storeu_si256(at8, _mm256_blendv_epi8(_mm256_loadu_si256(at8), moved, marked));
        used += __builtin_popcount(m);
    }
}

#endif
