// Detection of the processor's instruction sets and the kernel tables.
#include "simdispatch.h"

#include <atomic>

#include "engine.h"
#include "simkernels.h"

namespace {

#if defined(KESTREL_X86_KERNELS) && defined(__SSE2__)
// SSE2 is part of every x86-64 processor, so the portable set there uses it
// for the masks.
const EngineKernels PortableKernels{AddGroupScoresPortable, PivotMasksSse2, FillLeftStopsPortable};
#else
const EngineKernels PortableKernels{AddGroupScoresPortable, PivotMasksPortable,
                                    FillLeftStopsPortable};
#endif
#ifdef KESTREL_X86_KERNELS
const EngineKernels Sse41Kernels{AddGroupScoresSse41, PivotMasksSse2, FillLeftStopsPortable};
const EngineKernels Avx2Kernels{AddGroupScoresAvx2, PivotMasksAvx2, FillLeftStopsAvx2};
#ifdef KESTREL_AVX512_KERNELS
// Only the scoring kernel is AVX-512 here; the partition kernels are the AVX2 ones, which is why
// ProcessorHas also asks for avx2 before it offers this set.
const EngineKernels Avx512Kernels{AddGroupScoresAvx512, PivotMasksAvx2, FillLeftStopsAvx2};
#endif
#endif

bool ProcessorHas(InstructionSet set) {
    switch (set) {
    case InstructionSet::Automatic:
    case InstructionSet::Portable:
        return true;
#ifdef KESTREL_X86_KERNELS
    case InstructionSet::Sse41:
        return __builtin_cpu_supports("sse4.1");
    case InstructionSet::Avx2:
        return __builtin_cpu_supports("avx2");
#ifdef KESTREL_AVX512_KERNELS
    case InstructionSet::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2");
#endif
#endif
    // A set whose kernels are not compiled in ends here, so it is refused even on a processor that
    // could run it.
    default:
        return false;
    }
}

const EngineKernels* TableOf(InstructionSet set) {
    switch (set) {
#ifdef KESTREL_X86_KERNELS
    case InstructionSet::Sse41:
        return &Sse41Kernels;
    case InstructionSet::Avx2:
        return &Avx2Kernels;
#ifdef KESTREL_AVX512_KERNELS
    case InstructionSet::Avx512:
        return &Avx512Kernels;
#endif
#endif
    // Automatic and sets not compiled in also land here, so callers ask ProcessorHas first and
    // handle Automatic themselves.
    default:
        return &PortableKernels;
    }
}

const EngineKernels* Best() {
    static const EngineKernels* const best = [] {
        // Fastest first, as the first hit wins: with AVX2 but no AVX-512 the loop passes over
        // Avx512 and returns &Avx2Kernels.
        for (InstructionSet set :
             {InstructionSet::Avx512, InstructionSet::Avx2, InstructionSet::Sse41})
            if (ProcessorHas(set))
                return TableOf(set);
        return TableOf(InstructionSet::Portable);
    }();
    return best;
}

// A local static, set to Best() on first use, so the pointer is never null, even when called
// during another file's static initialisation.
std::atomic<const EngineKernels*>& Active() {
    static std::atomic<const EngineKernels*> active{Best()};
    return active;
}

} // namespace

const EngineKernels& ActiveKernels() {
    // Relaxed order is enough for the tables above: they are constants, so no other write has to
    // become visible along with the pointer.
    return *Active().load(std::memory_order_relaxed);
}

bool InstructionSetAvailable(InstructionSet set) {
    return ProcessorHas(set);
}

bool ForceInstructionSet(InstructionSet set) {
    if (!ProcessorHas(set))
        return false;
    // TableOf(Automatic) would give the portable table, hence the separate case.
    Active().store(set == InstructionSet::Automatic ? Best() : TableOf(set),
                   std::memory_order_relaxed);
    return true;
}

#ifdef KESTREL_TEST_BUILD
// Keeps the address, not a copy, so the table must outlive its use; availability is not checked.
void ForceKernels(const EngineKernels& kernels) {
    Active().store(&kernels, std::memory_order_relaxed);
}
#endif
