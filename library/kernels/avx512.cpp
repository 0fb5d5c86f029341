// The similarity kernels in AVX-512BW: 32 lanes of 16 bits per step.
//
// This file is compiled for the baseline processor like the rest; only the
// functions below carry the AVX-512 target, and they run only after the
// processor said it has the instructions (dispatch.cpp).  The steps are
// those of avx512steps_internal.h; here each lane operation is one instruction.
#include "kernels_internal.h"

#ifdef KESTREL_AVX512_KERNELS

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
// GCC 12 takes the deliberately undefined upper half of a widened vector
// for an uninitialized value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "avx512steps_internal.h"

namespace {

struct Avx512Ops {
    using V = __m512i;
    using M16 = __mmask16;
    using M32 = __mmask32;
    static V Load(const uint16_t* p) { return _mm512_loadu_si512(p); }
    // 32 bytes at each address: the first half and the second.
    static V Load2(const unsigned char* low, const unsigned char* high) {
        return _mm512_inserti64x4(
            _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(low))),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(high)), 1);
    }
    static void Store(uint16_t* p, V v) { _mm512_storeu_si512(p, v); }
    static V Set16(int16_t x) { return _mm512_set1_epi16(x); }
    static V And(V a, V b) { return _mm512_and_si512(a, b); }
    static V Or(V a, V b) { return _mm512_or_si512(a, b); }
    static V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
    static V Sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
    static V Add32(V a, V b) { return _mm512_add_epi32(a, b); }
    static V Sub32(V a, V b) { return _mm512_sub_epi32(a, b); }
    static V Slli16(V a, int n) { return _mm512_slli_epi16(a, static_cast<unsigned>(n)); }
    static V MaxU16(V a, V b) { return _mm512_max_epu16(a, b); }
    // Lanes whose a & b is not zero; lanes that are zero.
    static M32 Test16(V a, V b) { return _mm512_test_epi16_mask(a, b); }
    static M16 Test32(V a, V b) { return _mm512_test_epi32_mask(a, b); }
    static M32 Zero16(V a) { return _mm512_testn_epi16_mask(a, a); }
    static M16 Zero32(V a) { return _mm512_testn_epi32_mask(a, a); }
    // m ? b : a per lane
    static V Blend16(M32 m, V a, V b) { return _mm512_mask_blend_epi16(m, a, b); }
    static V Blend32(M16 m, V a, V b) { return _mm512_mask_blend_epi32(m, a, b); }
    // m ? a + b : src, and m ? a - b (saturated at 0) : src
    static V MaskAdd16(V src, M32 m, V a, V b) { return _mm512_mask_add_epi16(src, m, a, b); }
    static V MaskSubsU16(V src, M32 m, V a, V b) { return _mm512_mask_subs_epu16(src, m, a, b); }
    // low in bits 0-15, high in 16-31
    static M32 Join(M16 low, M16 high) { return _mm512_kunpackw(high, low); }
};

} // namespace

void ScoreGroupPair16Avx512(const Group16& a, const Group16& b, const SimilarityQuery& q,
                            uint16_t* runTotal, uint16_t* longestRun) {
    avx512steps::PairOf16<Avx512Ops>(a, b, q, runTotal, longestRun);
}

void ScoreGroupQuad32Avx512(const Group32* const* groups, const SimilarityQuery& q,
                            uint16_t* runTotal, uint16_t* longestRun) {
    avx512steps::QuadOf32<Avx512Ops>(groups, q, runTotal, longestRun);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

#endif
