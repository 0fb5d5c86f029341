// The processor's instruction sets and the reading of KESTREL_ISA.
#include "isa.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Decides once per process which instruction set to use. ProcessInstructionSet passes the
// environment's request and the processor test to ChooseInstructionSet, which starts from the best
// available set and lets a known, runnable name replace it. The names double as the request's
// vocabulary, matched exactly against this table.
constexpr InstructionSet Named[] = {InstructionSet::Portable, InstructionSet::Sse41,
                                    InstructionSet::Avx2, InstructionSet::Avx512};

// Goes from the most preferred set down and stops at the first available one. Portable is the
// fallback and is not asked about.
InstructionSet Best(bool (*available)(InstructionSet)) {
    for (InstructionSet set : {InstructionSet::Avx512, InstructionSet::Avx2, InstructionSet::Sse41})
        if (available(set))
            return set;
    return InstructionSet::Portable;
}

} // namespace

const char* InstructionSetName(InstructionSet set) {
    switch (set) {
    case InstructionSet::Portable:
        return "portable";
    case InstructionSet::Sse41:
        return "sse41";
    case InstructionSet::Avx2:
        return "avx2";
    case InstructionSet::Avx512:
        return "avx512";
    default:
        return "automatic";
    }
}

bool InstructionSetAvailable(InstructionSet set) {
    // A set whose kernels are compiled out has no case here and falls to the default, so it is
    // refused even on a processor that has it.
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
        // All four features are required: one missing turns the whole set down.
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2");
#endif
#endif
    default:
        return false;
    }
}

IsaChoice ChooseInstructionSet(const char* requested, bool (*available)(InstructionSet)) {
    // Starting from the best set means the two refusals below need only record a reason.
    IsaChoice choice{Best(available), nullptr, nullptr, false, nullptr};
    if (requested != nullptr && requested[0] != '\0') {
        choice.requested = requested;
        const InstructionSet* named = nullptr;
        // Automatic is not in the table, so asking for "automatic" is reported as an unknown name.
        for (const InstructionSet& set : Named)
            if (std::strcmp(requested, InstructionSetName(set)) == 0)
                named = &set;
        if (named == nullptr) {
            choice.ignored = true;
            choice.reason = "unknown name";
        } else if (!available(*named)) {
            choice.ignored = true;
            choice.reason = "not available on this processor";
        } else {
            choice.set = *named;
        }
    }
    choice.name = InstructionSetName(choice.set);
    return choice;
}

const IsaChoice& ProcessInstructionSet() {
    // A local static is initialised on the first call only, so later changes to the variable have
    // no effect.
    static const IsaChoice choice =
        ChooseInstructionSet(std::getenv("KESTREL_ISA"), InstructionSetAvailable);
    return choice;
}
