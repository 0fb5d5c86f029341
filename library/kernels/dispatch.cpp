// The kernel tables, one per instruction set, and the one in use.
//
// The table is chosen once, from the process's choice of instruction set
// (util/isa.h: the processor's best, or the set KESTREL_ISA forces).  Tests
// and benchmarks may force another set (all sets answer the same, which
// the differential tests prove).
#include <atomic>

#include "kernels_internal.h"

namespace {

#if defined(KESTREL_X86_KERNELS) && defined(__SSE2__)
// SSE2 is part of every x86-64 processor, so the portable set there uses it
// for the masks.
const KernelTable PortableKernels{"portable", AddGroupScoresPortable, PivotMasksSse2,
                                  FillLeftStopsPortable};
#else
const KernelTable PortableKernels{"portable", AddGroupScoresPortable, PivotMasksPortable,
                                  FillLeftStopsPortable};
#endif
#ifdef KESTREL_X86_KERNELS
const KernelTable Sse41Kernels{"sse41", AddGroupScoresSse41, PivotMasksSse2, FillLeftStopsPortable};
const KernelTable Avx2Kernels{"avx2", AddGroupScoresAvx2, PivotMasksAvx2, FillLeftStopsAvx2};
#ifdef KESTREL_AVX512_KERNELS
const KernelTable Avx512Kernels{"avx512", AddGroupScoresAvx512, PivotMasksAvx2, FillLeftStopsAvx2};
#endif
#endif

const KernelTable* TableOf(InstructionSet set) {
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
    default:
        return &PortableKernels;
    }
}

const KernelTable* Chosen() {
    static const KernelTable* const chosen = TableOf(ProcessInstructionSet().set);
    return chosen;
}

std::atomic<const KernelTable*>& Active() {
    static std::atomic<const KernelTable*> active{Chosen()};
    return active;
}

} // namespace

const KernelTable& ActiveKernels() {
    return *Active().load(std::memory_order_relaxed);
}

bool ForceInstructionSet(InstructionSet set) {
    if (!InstructionSetAvailable(set))
        return false;
    Active().store(set == InstructionSet::Automatic ? Chosen() : TableOf(set),
                   std::memory_order_relaxed);
    return true;
}

#ifdef KESTREL_TEST_BUILD
void ForceKernels(const KernelTable& kernels) {
    Active().store(&kernels, std::memory_order_relaxed);
}
#endif
