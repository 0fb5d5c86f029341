// Which set of vector instructions the engine's kernels use: the
// processor's best, unless the environment variable KESTREL_ISA names
// another (portable, sse41, avx2, avx512).  A name this build or this
// processor cannot run is ignored for the best available, and the choice
// says why, so that the programs can report exactly what the library runs.
//
// Depends on nothing else of the library: the `kestrel` program and the
// Python package ask the same question the kernels do.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define KESTREL_X86_KERNELS 1
// The AVX-512 kernels need a compiler that knows the instructions' target
// attributes (every GCC and Clang this project builds with).
#if defined(__GNUC__) && (__GNUC__ >= 8 || defined(__clang__))
#define KESTREL_AVX512_KERNELS 1
#endif
#endif

// In order of preference, the last the best.  Automatic stands for the
// best available.
enum class InstructionSet { Automatic, Portable, Sse41, Avx2, Avx512 };

// The name KESTREL_ISA takes for a set ("portable", "sse41", "avx2",
// "avx512"; "automatic" for Automatic).
const char* InstructionSetName(InstructionSet set);

// Whether this build has the set's kernels and the processor runs them
// (Automatic and Portable always).
bool InstructionSetAvailable(InstructionSet set);

struct IsaChoice {
    InstructionSet set;    // never Automatic
    const char* name;      // InstructionSetName(set)
    const char* requested; // the value of KESTREL_ISA, null when it is not set
    bool ignored;          // a value was given and is not what runs
    const char* reason;    // why it was ignored ("unknown name", ...), else null
};

// The choice for a requested name (null for none) on a processor that
// runs the sets `available` answers true for.  An empty name is no
// request.
IsaChoice ChooseInstructionSet(const char* requested, bool (*available)(InstructionSet));

// The choice of this process: KESTREL_ISA and this processor, read once.
const IsaChoice& ProcessInstructionSet();
