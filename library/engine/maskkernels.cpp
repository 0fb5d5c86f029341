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
// Two filters to a comparison: bytes and pairs of each compared at once.
__attribute__((target("avx2"))) void FilterMasksAvx2(const KeyFilter* filters, int n,
                                                     KeyFilter piece, uint64_t* mayHold) {
    static_assert(sizeof(KeyFilter) == 16);
    const __m256i want =
        _mm256_set_epi64x(static_cast<int64_t>(piece.pairs), static_cast<int64_t>(piece.bytes),
                          static_cast<int64_t>(piece.pairs), static_cast<int64_t>(piece.bytes));
    const int whole = n / 64;
    for (int w = 0; w < whole; ++w) {
        uint64_t bits = 0;
        for (int part = 0; part < 16; ++part) {
            // Four filters: each gives two sign bits of 64-bit lanes, both set
            // when it may hold the piece.
            const auto* at = reinterpret_cast<const __m256i*>(filters + 64 * w + 4 * part);
            const __m256i a =
                _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_loadu_si256(at), want), want);
            const __m256i b =
                _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_loadu_si256(at + 1), want), want);
            const auto lanes =
                static_cast<uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(a)) |
                                      _mm256_movemask_pd(_mm256_castsi256_pd(b)) << 4);
            // Lanes 2k and 2k+1 are filter k's bytes and pairs.
            const uint32_t both = lanes & lanes >> 1;
            const uint32_t four = (both & 1) | (both >> 1 & 2) | (both >> 2 & 4) | (both >> 3 & 8);
            bits |= static_cast<uint64_t>(four) << (4 * part);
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
            const auto gt = static_cast<uint64_t>(
                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(score, below))));
            const auto lt = static_cast<uint64_t>(
                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(above, score))));
            ge |= gt << (8 * part);
            le |= lt << (8 * part);
        }
        notAbove[w] = le;
        notBelow[w] = ge;
    }
    if (n > 64 * whole)
        PivotMasksPortable(base + 64 * whole, n - 64 * whole, pivot, notAbove + whole,
                           notBelow + whole);
}
#endif
