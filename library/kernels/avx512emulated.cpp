// The AVX-512 kernels' steps on plain arrays, for the test build: the same
// steps (avx512steps_internal.h) with each lane operation written out lane by
// lane, run by the differential test on any processor with AVX2.
#include "kernels_internal.h"

#if defined(KESTREL_TEST_BUILD) && defined(KESTREL_AVX512_KERNELS)

#include <cstring>

#include "avx512steps_internal.h"

namespace {

// Supplies the vector type, the mask types and the lane operations that the step templates
// PairOf16 and QuadOf32 take as a parameter, here as loops over an array of 32 16-bit values. The
// two wrappers below instantiate those templates, AddGroupScoresWide receives the wrappers as its
// group kernels, and the table offers the result beside the AVX2 mask kernels. Both mask types are
// plain 32-bit integers, so operations on 16-lane masks must themselves keep bits 16 to 31 clear.
struct EmulatedOps {
    struct V {
        uint16_t h[32];
    };
    using M16 = uint32_t;
    using M32 = uint32_t;
    // 32-bit lane n lies over h[2n] and h[2n + 1], the lower half first on x86; copying the bytes
    // avoids reading the array through a pointer of another type.
    static uint32_t Lane32(const V& v, int n) {
        uint32_t x;
        std::memcpy(&x, &v.h[2 * n], 4);
        return x;
    }
    static void SetLane32(V& v, int n, uint32_t x) { std::memcpy(&v.h[2 * n], &x, 4); }
    // The operands are promoted to int before f computes, and the cast back to 16 bits makes the
    // lanes wrap as the vector instructions do: 0 - 1 is stored as 65535.
    template <typename F> static V Each16(F f) {
        V r;
        for (int n = 0; n < 32; ++n)
            r.h[n] = static_cast<uint16_t>(f(n));
        return r;
    }
    template <typename F> static V Each32(F f) {
        V r;
        for (int n = 0; n < 16; ++n)
            SetLane32(r, n, static_cast<uint32_t>(f(n)));
        return r;
    }
    static V Load(const uint16_t* p) {
        V r;
        std::memcpy(r.h, p, sizeof r.h);
        return r;
    }
    static V Load2(const unsigned char* low, const unsigned char* high) {
        V r;
        std::memcpy(r.h, low, 32);
        std::memcpy(r.h + 16, high, 32);
        return r;
    }
    static void Store(uint16_t* p, V v) { std::memcpy(p, v.h, sizeof v.h); }
    static V Set16(int16_t x) {
        return Each16([x](int) { return static_cast<uint16_t>(x); });
    }
    static V And(V a, V b) {
        return Each16([&](int n) { return a.h[n] & b.h[n]; });
    }
    static V Or(V a, V b) {
        return Each16([&](int n) { return a.h[n] | b.h[n]; });
    }
    static V Add16(V a, V b) {
        return Each16([&](int n) { return a.h[n] + b.h[n]; });
    }
    static V Sub16(V a, V b) {
        return Each16([&](int n) { return a.h[n] - b.h[n]; });
    }
    static V Add32(V a, V b) {
        return Each32([&](int n) { return Lane32(a, n) + Lane32(b, n); });
    }
    static V Sub32(V a, V b) {
        return Each32([&](int n) { return Lane32(a, n) - Lane32(b, n); });
    }
    static V Slli16(V a, int s) {
        return Each16([&](int n) { return a.h[n] << s; });
    }
    static V MaxU16(V a, V b) {
        return Each16([&](int n) { return a.h[n] > b.h[n] ? a.h[n] : b.h[n]; });
    }
    static M32 Test16(V a, V b) {
        M32 m = 0;
        for (int n = 0; n < 32; ++n)
            m |= static_cast<M32>((a.h[n] & b.h[n]) != 0) << n;
        return m;
    }
    static M16 Test32(V a, V b) {
        M16 m = 0;
        for (int n = 0; n < 16; ++n)
            m |= static_cast<M16>((Lane32(a, n) & Lane32(b, n)) != 0) << n;
        return m;
    }
    // All 32 bits stand for lanes here, so the complement needs no cut.
    static M32 Zero16(V a) { return ~Test16(a, a); }
    // With no lane zero, Test32 gives 0xFFFF and its complement 0xFFFF0000; the cut leaves the 0
    // that is wanted.
    static M16 Zero32(V a) { return ~Test32(a, a) & 0xFFFFu; }
    static V Blend16(M32 m, V a, V b) {
        return Each16([&](int n) { return (m >> n & 1) != 0 ? b.h[n] : a.h[n]; });
    }
    static V Blend32(M16 m, V a, V b) {
        return Each32([&](int n) { return (m >> n & 1) != 0 ? Lane32(b, n) : Lane32(a, n); });
    }
    static V MaskAdd16(V src, M32 m, V a, V b) {
        return Each16([&](int n) { return (m >> n & 1) != 0 ? a.h[n] + b.h[n] : src.h[n]; });
    }
    // The comparison comes first because a plain difference would wrap when narrowed: 3 - 5 must
    // give 0, not 65534.
    static V MaskSubsU16(V src, M32 m, V a, V b) {
        return Each16([&](int n) {
            return (m >> n & 1) != 0 ? (a.h[n] > b.h[n] ? a.h[n] - b.h[n] : 0) : src.h[n];
        });
    }
    // For example, low 0x0001 and high 0x8000 join to 0x80000001.
    static M32 Join(M16 low, M16 high) { return (low & 0xFFFFu) | high << 16; }
};

void Pair16(const Group16& a, const Group16& b, const SimilarityQuery& q, uint16_t* runTotal,
            uint16_t* longestRun) {
    avx512steps::PairOf16<EmulatedOps>(a, b, q, runTotal, longestRun);
}

void Quad32(const Group32* const* groups, const SimilarityQuery& q, uint16_t* runTotal,
            uint16_t* longestRun) {
    avx512steps::QuadOf32<EmulatedOps>(groups, q, runTotal, longestRun);
}

void AddGroupScoresEmulated(const KeyData& data, const SimilarityTarget* targets, int targetCount) {
    AddGroupScoresWide(data, targets, targetCount, Pair16, Quad32);
}

const KernelTable Emulated{"avx512", AddGroupScoresEmulated, PivotMasksAvx2, FillLeftStopsAvx2};

} // namespace

// The table's mask kernels are real AVX2 code, so without AVX2 the answer is null and callers must
// test for it.
const KernelTable* EmulatedAvx512Kernels() {
    return InstructionSetAvailable(InstructionSet::Avx2) ? &Emulated : nullptr;
}

#elif defined(KESTREL_TEST_BUILD)

const KernelTable* EmulatedAvx512Kernels() {
    return nullptr;
}

#endif
