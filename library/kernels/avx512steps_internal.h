// The steps of the AVX-512 similarity kernels, written once over a handful
// of lane operations (`Ops`): avx512.cpp instantiates them with
// the instructions, inside a region compiled for AVX-512BW, and the test
// build also with plain arrays (avx512emulated.cpp), so that the steps are
// checked against the plain engine on every processor.
//
// A vector holds 32 lanes of 16 bits or 16 of 32 bits; comparisons give
// bit masks, one bit per lane, and masked operations act only on the lanes
// whose bit is set.  Per query character:
//   hit     found & from is not empty: the hit goes on the run
//   missed  found & (from | -from) is empty: no hit from the search start
//   from    twice the lowest bit of that where hit, else all bits
//   run     +1 where hit; where missed, less the decay step, never below 0
//           (a saturating subtraction)
// The masks of two vectors of 32-bit positions join into one 32-bit mask
// (the first vector's lanes below), so the run steps of 32-bit lanes also
// go 32 at a time, in 16-bit lanes.
#pragma once

#include <cstdint>

#include "kernels_internal.h"

namespace avx512steps {

template <typename Ops> struct RunState { typename Ops::V run, longest, misses, runPoints; };

template <typename Ops>
inline void RunStep(RunState<Ops>& r, typename Ops::M32 hit, typename Ops::M32 missed,
                    typename Ops::V decay) {
    const typename Ops::V one = Ops::Set16(1);
    const typename Ops::V stepped = Ops::MaskAdd16(r.run, hit, r.run, one);
    r.run = Ops::MaskSubsU16(stepped, missed, stepped, decay);
    r.misses = Ops::MaskAdd16(r.misses, missed, r.misses, one);
    r.runPoints = Ops::MaskAdd16(r.runPoints, hit, r.runPoints, r.run);
    r.longest = Ops::MaxU16(r.longest, r.run);
}

// Run totals, 4 per hit and 6 per run step, modulo 65536, and the longest
// runs.
template <typename Ops>
inline void StoreRuns(const RunState<Ops>& r, const SimilarityQuery& q, uint16_t* runTotal,
                      uint16_t* longestRun) {
    const typename Ops::V hits = Ops::Sub16(Ops::Set16(static_cast<int16_t>(q.length)), r.misses);
    const typename Ops::V total = Ops::Add16(
        Ops::Slli16(hits, 2), Ops::Add16(Ops::Slli16(r.runPoints, 2), Ops::Slli16(r.runPoints, 1)));
    Ops::Store(runTotal, total);
    Ops::Store(longestRun, r.longest);
}

template <typename Ops> inline RunState<Ops> NoRuns() {
    const typename Ops::V zero = Ops::Set16(0);
    return RunState<Ops>{zero, zero, zero, zero};
}

// Two groups of 16-bit lanes: lanes 0-15 are a's, 16-31 b's.
template <typename Ops>
inline void PairOf16(const Group16& a, const Group16& b, const SimilarityQuery& q,
                     uint16_t* runTotal, uint16_t* longestRun) {
    using V = typename Ops::V;
    using M32 = typename Ops::M32;
    alignas(64) uint16_t steps[32];
    for (int lane = 0; lane < 16; ++lane) {
        steps[lane] = q.decay16[a.lengthIndex[lane]];
        steps[16 + lane] = q.decay16[b.lengthIndex[lane]];
    }
    const V decay = Ops::Load(steps);
    const V zero = Ops::Set16(0);
    const V all = Ops::Set16(-1);
    V from = all;
    RunState<Ops> r = NoRuns<Ops>();
    for (int i = 0; i < q.length; ++i) {
        const uint16_t lo = q.loOffset[i];
        const uint16_t hi = q.hiOffset[i];
        const V found =
            Ops::And(Ops::Load2(Row<unsigned char>(&a, lo), Row<unsigned char>(&b, lo)),
                     Ops::Load2(Row<unsigned char>(&a, hi), Row<unsigned char>(&b, hi)));
        const M32 hit = Ops::Test16(found, from);
        const V ahead = Ops::And(found, Ops::Or(from, Ops::Sub16(zero, from)));
        const M32 missed = Ops::Zero16(ahead);
        const V bit = Ops::And(ahead, Ops::Sub16(zero, ahead));
        from = Ops::Blend16(hit, all, Ops::Add16(bit, bit));
        RunStep(r, hit, missed, decay);
    }
    StoreRuns(r, q, runTotal, longestRun);
}

// The position steps of one vector of 32-bit lanes (two groups).
template <typename Ops>
inline void Positions32(typename Ops::V found, typename Ops::V& from, typename Ops::M16& hit,
                        typename Ops::M16& missed) {
    using V = typename Ops::V;
    const V zero = Ops::Set16(0);
    hit = Ops::Test32(found, from);
    const V ahead = Ops::And(found, Ops::Or(from, Ops::Sub32(zero, from)));
    missed = Ops::Zero32(ahead);
    const V bit = Ops::And(ahead, Ops::Sub32(zero, ahead));
    from = Ops::Blend32(hit, Ops::Set16(-1), Ops::Add32(bit, bit));
}

// Four groups of 32-bit lanes: lanes 8n to 8n+7 are group n's.
template <typename Ops>
inline void QuadOf32(const Group32* const* g, const SimilarityQuery& q, uint16_t* runTotal,
                     uint16_t* longestRun) {
    using V = typename Ops::V;
    using M16 = typename Ops::M16;
    alignas(64) uint16_t steps[32];
    for (int n = 0; n < 4; ++n)
        for (int lane = 0; lane < 8; ++lane)
            steps[8 * n + lane] = q.decay32[g[n]->lengthIndex[lane]];
    const V decay = Ops::Load(steps);
    V fromLow = Ops::Set16(-1), fromHigh = fromLow;
    RunState<Ops> r = NoRuns<Ops>();
    for (int i = 0; i < q.length; ++i) {
        const uint16_t lo = q.loOffset[i];
        const uint16_t hi = q.hiOffset[i];
        const V foundLow =
            Ops::And(Ops::Load2(Row<unsigned char>(g[0], lo), Row<unsigned char>(g[1], lo)),
                     Ops::Load2(Row<unsigned char>(g[0], hi), Row<unsigned char>(g[1], hi)));
        const V foundHigh =
            Ops::And(Ops::Load2(Row<unsigned char>(g[2], lo), Row<unsigned char>(g[3], lo)),
                     Ops::Load2(Row<unsigned char>(g[2], hi), Row<unsigned char>(g[3], hi)));
        M16 hitLow, missedLow, hitHigh, missedHigh;
        Positions32<Ops>(foundLow, fromLow, hitLow, missedLow);
        Positions32<Ops>(foundHigh, fromHigh, hitHigh, missedHigh);
        RunStep(r, Ops::Join(hitLow, hitHigh), Ops::Join(missedLow, missedHigh), decay);
    }
    StoreRuns(r, q, runTotal, longestRun);
}

} // namespace avx512steps
