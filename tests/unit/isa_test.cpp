// The choice of instruction set from KESTREL_ISA and what the processor
// offers, and the kernel table it picks.
#include <gtest/gtest.h>

#include <string>

#include "isa.h"
#include "kernels.h"

namespace {

// A processor with SSE4.1 and AVX2 but no AVX-512.
bool WithoutAvx512(InstructionSet set) {
    return set != InstructionSet::Avx512;
}
// A processor with nothing beyond the portable code. Automatic counts as available, as it does in
// WithoutAvx512.
bool PortableOnly(InstructionSet set) {
    return set == InstructionSet::Automatic || set == InstructionSet::Portable;
}

// A null or empty request leaves the choice automatic and is not reported as ignored. A known,
// available name is taken even where a better set exists: "portable" wins over AVX2. Anything else
// falls back to the best available set and says why, so "avx512" without AVX-512 gives "avx2".
// Names are compared exactly, which makes "AVX2" and "sse4.1" unknown.
TEST(InstructionSetChoice, RequestedNamesAgainstTheProcessor) {
    struct Case {
        const char* requested;
        bool (*available)(InstructionSet);
        const char* chosen;
        bool ignored;
        const char* reason;
    } cases[] = {
        {nullptr, WithoutAvx512, "avx2", false, nullptr},
        {"", WithoutAvx512, "avx2", false, nullptr},
        {nullptr, PortableOnly, "portable", false, nullptr},
        {"portable", WithoutAvx512, "portable", false, nullptr},
        {"sse41", WithoutAvx512, "sse41", false, nullptr},
        {"avx2", WithoutAvx512, "avx2", false, nullptr},
        {"avx512", [](InstructionSet) { return true; }, "avx512", false, nullptr},
        {"avx512", WithoutAvx512, "avx2", true, "not available on this processor"},
        {"avx2", PortableOnly, "portable", true, "not available on this processor"},
        {"AVX2", WithoutAvx512, "avx2", true, "unknown name"},
        {"automatic", WithoutAvx512, "avx2", true, "unknown name"},
        {"sse4.1", PortableOnly, "portable", true, "unknown name"},
    };
    for (const Case& c : cases) {
        const std::string what = c.requested == nullptr ? "(unset)" : c.requested;
        const IsaChoice choice = ChooseInstructionSet(c.requested, c.available);
        EXPECT_STREQ(choice.name, c.chosen) << what;
        EXPECT_STREQ(choice.name, InstructionSetName(choice.set)) << what;
        EXPECT_EQ(choice.ignored, c.ignored) << what;
        // EXPECT_STREQ takes two null pointers as equal, so the rows without a reason demand a
        // null one.
        EXPECT_STREQ(choice.reason, c.reason) << what;
        // The choice hands the requested name back even when it was ignored, but an empty one
        // comes back as null.
        const bool given = c.requested != nullptr && c.requested[0] != '\0';
        EXPECT_STREQ(choice.requested, given ? c.requested : nullptr) << what;
    }
}

// The table in use is the one of the process's choice, and every set the
// processor has can be forced and names itself.
TEST(InstructionSetChoice, KernelTablesCarryTheirNames) {
    EXPECT_STREQ(ActiveKernels().name, ProcessInstructionSet().name);
    for (InstructionSet set : {InstructionSet::Portable, InstructionSet::Sse41,
                               InstructionSet::Avx2, InstructionSet::Avx512}) {
        if (!InstructionSetAvailable(set)) {
            EXPECT_FALSE(ForceInstructionSet(set)) << InstructionSetName(set);
            continue;
        }
        ASSERT_TRUE(ForceInstructionSet(set));
        EXPECT_STREQ(ActiveKernels().name, InstructionSetName(set));
    }
    // The forced set holds for the whole process; without this step later tests would run on the
    // last set forced above.
    ASSERT_TRUE(ForceInstructionSet(InstructionSet::Automatic));
    EXPECT_STREQ(ActiveKernels().name, ProcessInstructionSet().name);
}

} // namespace
