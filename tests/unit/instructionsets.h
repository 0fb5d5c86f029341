// The ways the library's engine can run, for tests that prove every one of
// them answers alike: each instruction set this build and processor run,
// and the AVX-512 steps on plain arrays where the processor lacks AVX-512.
#pragma once

#include <vector>

#include "kernels.h"

// Forces an instruction set, and brings back the automatic choice however
// the test ends.
struct PathGuard {
    ~PathGuard() { ForceInstructionSet(InstructionSet::Automatic); }
};

// One way of the library's engine: an instruction set's kernels, or a test
// table of them.
struct Variant {
    const char* name;
    InstructionSet path;
    const KernelTable* kernels = nullptr;
};

inline void Use(const Variant& v) {
    if (v.kernels != nullptr)
        ForceKernels(*v.kernels);
    else
        ForceInstructionSet(v.path);
}

inline std::vector<Variant> FastVariants() {
    std::vector<Variant> v;
    const Variant all[] = {{"portable", InstructionSet::Portable},
                           {"sse4.1", InstructionSet::Sse41},
                           {"avx2", InstructionSet::Avx2},
                           {"avx512bw", InstructionSet::Avx512}};
    for (const Variant& x : all)
        if (InstructionSetAvailable(x.path))
            v.push_back(x);
    if (!InstructionSetAvailable(InstructionSet::Avx512) && EmulatedAvx512Kernels() != nullptr)
        v.push_back(
            Variant{"avx512bw steps emulated", InstructionSet::Avx512, EmulatedAvx512Kernels()});
    return v;
}
