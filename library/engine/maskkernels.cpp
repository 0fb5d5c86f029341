// Bit masks of comparisons over a whole table, in plain code and in AVX2
// (chosen through simdispatch.h): a ranking partition's entries against
// its pivot, and the word pass's key filters against the query's first
// word.
#include <cstddef>

#include "engine.h"
#include "simkernels.h"

#ifdef KESTREL_X86_KERNELS
#include <immintrin.h>
#endif

void PivotMasksPortable(const ScoreEntry* base, int n, int16_t pivot, uint64_t* notAbove,
                        uint64_t* notBelow) {
    const int words = (n + 63) / 64;
    for (int w = 0; w < words; ++w) {
        uint64_t le = 0, ge = 0;
        const int end = n - 64 * w < 64 ? n - 64 * w : 64;
        const ScoreEntry* at = base + 64 * w;
        for (int b = 0; b < end; ++b) {
            le |= static_cast<uint64_t>(at[b].score <= pivot) << b;
            ge |= static_cast<uint64_t>(at[b].score >= pivot) << b;
        }
        notAbove[w] = le;
        if (notBelow != nullptr)
            notBelow[w] = ge;
    }
}

void FilterMasksPortable(const KeyFilter* filters, int n, KeyFilter piece, uint64_t* mayHold) {
    const int words = (n + 63) / 64;
    for (int w = 0; w < words; ++w) {
        uint64_t bits = 0;
        const int end = n - 64 * w < 64 ? n - 64 * w : 64;
        const KeyFilter* at = filters + 64 * w;
        for (int b = 0; b < end; ++b)
            bits |= static_cast<uint64_t>(MayHold(at[b], piece)) << b;
        mayHold[w] = bits;
    }
}

#ifdef KESTREL_X86_KERNELS
// The same in the baseline processor's SSE2: a filter, or four entries, to
// a comparison.
__attribute__((target("sse2"))) void FilterMasksSse2(const KeyFilter* filters, int n,
                                                     KeyFilter piece, uint64_t* mayHold) {
    static_assert(sizeof(KeyFilter) == 16);
    const __m128i want =
        _mm_set_epi64x(static_cast<int64_t>(piece.pairs), static_cast<int64_t>(piece.bytes));
    const __m128i zero = _mm_setzero_si128();
    const int words = (n + 63) / 64;
    for (int w = 0; w < words; ++w) {
        uint64_t bits = 0;
        const int end = n - 64 * w < 64 ? n - 64 * w : 64;
        const auto* at = reinterpret_cast<const __m128i*>(filters + 64 * w);
        for (int b = 0; b < end; ++b) {
            const __m128i lacking = _mm_andnot_si128(_mm_loadu_si128(at + b), want);
            const int none = _mm_movemask_epi8(_mm_cmpeq_epi8(lacking, zero));
            bits |= static_cast<uint64_t>(none == 0xFFFF) << b;
        }
        mayHold[w] = bits;
    }
}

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

// Four filters to a comparison.  A filter may hold the piece when the
// piece has no bit its bytes or pairs lack: (piece & ~filter) is zero in
// both halves.
__attribute__((target("avx2"))) void FilterMasksAvx2(const KeyFilter* filters, int n,
                                                     KeyFilter piece, uint64_t* mayHold) {
    static_assert(sizeof(KeyFilter) == 16);
    const __m256i want =
        _mm256_set_epi64x(static_cast<int64_t>(piece.pairs), static_cast<int64_t>(piece.bytes),
                          static_cast<int64_t>(piece.pairs), static_cast<int64_t>(piece.bytes));
    // The comparison below gives filters 0, 2, 1, 3 in bits 0 to 3.
    static const uint8_t inOrder[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
    const int whole = n / 64;
    for (int w = 0; w < whole; ++w) {
        uint64_t bits = 0;
        for (int part = 0; part < 16; ++part) {
            const auto* at = reinterpret_cast<const __m256i*>(filters + 64 * w + 4 * part);
            const __m256i lacking01 = _mm256_andnot_si256(_mm256_loadu_si256(at), want);
            const __m256i lacking23 = _mm256_andnot_si256(_mm256_loadu_si256(at + 1), want);
            // Per 64-bit lane: filters 0, 2, 1, 3, bytes or pairs lacking.
            const __m256i lacking = _mm256_or_si256(_mm256_unpacklo_epi64(lacking01, lacking23),
                                                    _mm256_unpackhi_epi64(lacking01, lacking23));
            const int holds = _mm256_movemask_pd(
                _mm256_castsi256_pd(_mm256_cmpeq_epi64(lacking, _mm256_setzero_si256())));
            bits |= static_cast<uint64_t>(inOrder[holds]) << (4 * part);
        }
        mayHold[w] = bits;
    }
    if (n > 64 * whole)
        FilterMasksPortable(filters + 64 * whole, n - 64 * whole, piece, mayHold + whole);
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
#endif
