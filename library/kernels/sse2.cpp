// The ranking's pivot masks in SSE2, which every x86-64 processor has: the
// mask kernel of the portable and SSE4.1 sets there, four entries to a
// comparison.  Its answers are those of PivotMasksPortable (portable.cpp),
// which finishes the entries after the last whole word of 64.
#include <cstddef>

#include "kernels_internal.h"

#ifdef KESTREL_X86_KERNELS

#include <immintrin.h>

__attribute__((target("sse2"))) void PivotMasksSse2(const ScoreEntry* base, int n, int16_t pivot,
                                                    uint64_t* notAbove, uint64_t* notBelow) {
    static_assert(sizeof(ScoreEntry) == 4 && offsetof(ScoreEntry, score) == 2);
    const __m128i below = _mm_set1_epi32(pivot - 1); // score <= pivot: not above
    const __m128i above = _mm_set1_epi32(pivot + 1); // score >= pivot: not below
    const int whole = n / 64;
    for (int w = 0; w < whole; ++w) {
        uint64_t le = 0, ge = 0;
        for (int part = 0; part < 16; ++part) {
            const __m128i score = _mm_srai_epi32(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 64 * w + 4 * part)), 16);
            if (notBelow != nullptr)
                ge |= static_cast<uint64_t>(
                          _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(score, below))))
                      << (4 * part);
            le |= static_cast<uint64_t>(
                      _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(above, score))))
                  << (4 * part);
        }
        notAbove[w] = le;
        if (notBelow != nullptr)
            notBelow[w] = ge;
    }
    if (n > 64 * whole)
        PivotMasksPortable(base + 64 * whole, n - 64 * whole, pivot, notAbove + whole,
                           notBelow != nullptr ? notBelow + whole : nullptr);
}

#endif
