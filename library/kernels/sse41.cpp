// The similarity kernels in SSE4.1, one lane per key: eight 16-bit lanes
// per step, the keys of 32-bit lanes in two vectors packed into one.
//
// Each function carries its own target, and the library is built for the
// baseline processor: these run only after the processor said it has the
// instructions (dispatch.cpp).  The steps are those of the portable kernel
// in portable.cpp (see kernels.h), with comparison results (all ones or
// zero per lane) in place of its branches:
//   breaks  found & from is empty: the hit, if any, does not go on the run
//   missed  found & (from | -from) is empty: no hit from the search start
//   from    twice the lowest bit of that, or all bits when the run breaks
// The run falls by the decay step on a miss, never below 0: a saturating
// subtraction of the decay step where missed (of 0 elsewhere).  Run, hits
// and points fit 16 bits in every kind of group, so keys of 32-bit lanes
// keep them in 16-bit lanes too.
#include "kernels_internal.h"

#ifdef KESTREL_X86_KERNELS

#include <immintrin.h>

#define KESTREL_SSE41 __attribute__((target("sse4.1")))

namespace {

// The position steps of one vector of lanes.
struct Steps128 {
    __m128i breaks, missed;
};

KESTREL_SSE41 inline Steps128 Step16(__m128i found, __m128i& from) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i breaks = _mm_cmpeq_epi16(_mm_and_si128(found, from), zero);
    const __m128i ahead = _mm_and_si128(found, _mm_or_si128(from, _mm_sub_epi16(zero, from)));
    const __m128i bit = _mm_and_si128(ahead, _mm_sub_epi16(zero, ahead));
    from = _mm_or_si128(_mm_add_epi16(bit, bit), breaks);
    return Steps128{breaks, _mm_cmpeq_epi16(ahead, zero)};
}

KESTREL_SSE41 inline Steps128 Step32(__m128i found, __m128i& from) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i breaks = _mm_cmpeq_epi32(_mm_and_si128(found, from), zero);
    const __m128i ahead = _mm_and_si128(found, _mm_or_si128(from, _mm_sub_epi32(zero, from)));
    const __m128i bit = _mm_and_si128(ahead, _mm_sub_epi32(zero, ahead));
    from = _mm_or_si128(_mm_add_epi32(bit, bit), breaks);
    return Steps128{breaks, _mm_cmpeq_epi32(ahead, zero)};
}

// The run, hit and point steps of eight 16-bit lanes.
struct Runs128 {
    __m128i run, longest, misses, runPoints;
};

KESTREL_SSE41 inline void RunStep(Runs128& r, Steps128 s, __m128i decay) {
    const __m128i stepped = _mm_add_epi16(r.run, _mm_add_epi16(_mm_set1_epi16(1), s.breaks));
    r.run = _mm_subs_epu16(stepped, _mm_and_si128(s.missed, decay));
    r.misses = _mm_sub_epi16(r.misses, s.missed);
    r.runPoints = _mm_add_epi16(r.runPoints, _mm_andnot_si128(s.breaks, r.run));
    r.longest = _mm_max_epu16(r.longest, r.run);
}

// Run totals: 4 per hit and 6 per run step, modulo 65536.
KESTREL_SSE41 inline __m128i Totals(const SimilarityQuery& q, const Runs128& r) {
    const __m128i hits = _mm_sub_epi16(_mm_set1_epi16(static_cast<int16_t>(q.length)), r.misses);
    return _mm_add_epi16(_mm_slli_epi16(hits, 2), _mm_add_epi16(_mm_slli_epi16(r.runPoints, 2),
                                                                _mm_slli_epi16(r.runPoints, 1)));
}

// Decay steps of eight lanes by their length indices.
KESTREL_SSE41 inline __m128i Decay8(const uint8_t* table, const uint8_t* lengthIndex) {
    return _mm_cvtepu8_epi16(
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)),
                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lengthIndex))));
}

KESTREL_SSE41 void Score16Half(const Group16& g, const SimilarityQuery& q, int half,
                               uint16_t* runTotal, uint16_t* longestRun) {
    const __m128i decay = Decay8(q.decay16, g.lengthIndex + 8 * half);
    const unsigned char* base = reinterpret_cast<const unsigned char*>(&g) + 16 * half;
    __m128i from = _mm_set1_epi16(-1);
    Runs128 r{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    for (int i = 0; i < q.length; ++i) {
        const __m128i found = _mm_and_si128(_mm_loadu_si128(Row<__m128i>(base, q.loOffset[i])),
                                            _mm_loadu_si128(Row<__m128i>(base, q.hiOffset[i])));
        RunStep(r, Step16(found, from), decay);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(runTotal + 8 * half), Totals(q, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(longestRun + 8 * half), r.longest);
}

} // namespace

KESTREL_SSE41 void ScoreGroup16Sse41(const Group16& g, const SimilarityQuery& q, uint16_t* runTotal,
                                     uint16_t* longestRun) {
    Score16Half(g, q, 0, runTotal, longestRun);
    Score16Half(g, q, 1, runTotal, longestRun);
}

KESTREL_SSE41 void ScoreGroup32Sse41(const Group32& g, const SimilarityQuery& q, uint16_t* runTotal,
                                     uint16_t* longestRun) {
    const __m128i decay = Decay8(q.decay32, g.lengthIndex);
    const unsigned char* base = reinterpret_cast<const unsigned char*>(&g);
    __m128i from0 = _mm_set1_epi32(-1), from1 = from0;
    Runs128 r{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    for (int i = 0; i < q.length; ++i) {
        const __m128i* lo = Row<__m128i>(base, q.loOffset[i]);
        const __m128i* hi = Row<__m128i>(base, q.hiOffset[i]);
        const Steps128 s0 = Step32(_mm_and_si128(_mm_loadu_si128(lo), _mm_loadu_si128(hi)), from0);
        const Steps128 s1 =
            Step32(_mm_and_si128(_mm_loadu_si128(lo + 1), _mm_loadu_si128(hi + 1)), from1);
        RunStep(
            r,
            Steps128{_mm_packs_epi32(s0.breaks, s1.breaks), _mm_packs_epi32(s0.missed, s1.missed)},
            decay);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(runTotal), Totals(q, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(longestRun), r.longest);
}

#endif
