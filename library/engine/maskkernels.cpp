// Bit masks of comparisons over a whole table, in plain code and in AVX2
// (chosen through simdispatch.h): a ranking partition's entries against
// its pivot, and the exchanges they imply.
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

void FillLeftStopsPortable(ScoreEntry* base, int n, const uint64_t* notAbove,
                           const uint64_t* notBelow, int exchanges) {
    int leftWord = 0;
    uint64_t left = notAbove[0];
    int rightWord = (n - 1) / 64;
    uint64_t right = notBelow[rightWord];
    for (int e = 0; e < exchanges; ++e) {
        while (left == 0)
            left = notAbove[++leftWord];
        while (right == 0)
            right = notBelow[--rightWord];
        const int b = 64 * rightWord + 63 - __builtin_clzll(right);
        base[64 * leftWord + __builtin_ctzll(left)] = base[b];
        left &= left - 1;
        right &= ~(uint64_t{1} << (b & 63));
    }
}

#ifdef KESTREL_X86_KERNELS
// The same in the baseline processor's SSE2: four entries to a comparison.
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
