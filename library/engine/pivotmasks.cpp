// The masks of a ranking partition's comparisons with the pivot, in plain
// code and in AVX2 (chosen through simdispatch.h).
#include <cstddef>

#include "engine.h"
#include "simkernels.h"

#ifdef KESTREL_X86_KERNELS
#include <immintrin.h>
#endif

// Bit b of word w stands for entry 64 * w + b, and an entry equal to the pivot sets its bit in
// both masks. With n = 70 the second word holds six entries; its upper bits stay 0, so they never
// count as stops.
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

#ifdef KESTREL_X86_KERNELS
// Eight entries to a comparison.
__attribute__((target("avx2"))) void PivotMasksAvx2(const ScoreEntry* base, int n, int16_t pivot,
                                                    uint64_t* notAbove, uint64_t* notBelow) {
    static_assert(sizeof(ScoreEntry) == 4 && offsetof(ScoreEntry, score) == 2);
    // The compare instruction used is a strict greater-than, so the bounds are moved by one. In
    // 32-bit lanes this cannot wrap, even for the lowest or highest 16-bit pivot.
    const __m256i below = _mm256_set1_epi32(pivot - 1); // score <= pivot: not above
    const __m256i above = _mm256_set1_epi32(pivot + 1); // score >= pivot: not below
    const int whole = n / 64;
    for (int w = 0; w < whole; ++w) {
        uint64_t le = 0, ge = 0;
        for (int part = 0; part < 8; ++part) {
            const __m256i entries =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 64 * w + 8 * part));
            // The arithmetic shift drops the item index from the lower half and keeps the score's
            // sign.
            const __m256i score = _mm256_srai_epi32(entries, 16);
            const auto gt = static_cast<uint64_t>(
                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(score, below))));
            const auto lt = static_cast<uint64_t>(
                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(above, score))));
            // Each part yields eight bits, lowest entry first: part 3 fills bits 24 to 31.
            ge |= gt << (8 * part);
            le |= lt << (8 * part);
        }
        notAbove[w] = le;
        notBelow[w] = ge;
    }
    // The remainder goes through the plain code, so no load reads past the last entry: n = 150
    // leaves 22 entries for word 2.
    if (n > 64 * whole)
        PivotMasksPortable(base + 64 * whole, n - 64 * whole, pivot, notAbove + whole,
                           notBelow + whole);
}
#endif
