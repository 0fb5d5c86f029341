// The one place the engine chooses its instruction set.
//
// The processor is asked once which vector instructions it has; the
// fastest set it offers picks one table of kernels, and every pass reads
// its kernels from that table.  Tests and benchmarks may force another set
// (all sets answer the same, which the differential test proves).
#pragma once

#include <cstdint>

struct KeyData;
struct ScoreEntry;
struct SimilarityQuery;

enum class InstructionSet { Automatic, Portable, Sse41, Avx2, Avx512 };

// One query's share of a similarity pass: its prepared text and the score
// table the finished scores are added to (in item order).
struct SimilarityTarget {
    const SimilarityQuery* query;
    ScoreEntry* scores;
};

struct EngineKernels {
    // Adds the similarity score of every key in the lane groups to each
    // target's table.  A group is scored for every target in turn while
    // it is in the cache.  The entries' item numbers may serve as scratch
    // and are left undefined (a ranking numbers the table afresh).
    void (*addGroupScores)(const KeyData& data, const SimilarityTarget* targets, int targetCount);
    // For the ranking's partition: bit b of notAbove[b / 64] (notBelow) for
    // each of the n entries whose score is at most (at least) the pivot;
    // notBelow may be null when only notAbove is wanted.
    void (*pivotMasks)(const ScoreEntry* entries, int n, int16_t pivot, uint64_t* notAbove,
                       uint64_t* notBelow);
    // The left side of a partition's first `exchanges` exchanges, whose
    // right part is not read again: the k-th stop of notAbove from the left
    // takes the entry at the k-th stop of notBelow from the right; the
    // right stops keep their entries.  Every left stop exchanged lies
    // before every right stop exchanged, or is the same entry.
    void (*fillLeftStops)(ScoreEntry* entries, int n, const uint64_t* notAbove,
                          const uint64_t* notBelow, int exchanges);
};

// The table in use: the forced set's, else the best the processor has.
const EngineKernels& ActiveKernels();
// Whether this build has the set's kernels and the processor runs them
// (Automatic and Portable always).
bool InstructionSetAvailable(InstructionSet set);
// Uses the set's kernels from now on, in every thread; Automatic goes back
// to the processor's best.  A set that is not available is refused:
// answers false and changes nothing.
bool ForceInstructionSet(InstructionSet set);

#ifdef KESTREL_TEST_BUILD
// The AVX-512 kernels' steps on plain arrays, finished in AVX2, so that the
// steps are proven on processors without AVX-512; null where the build or
// the processor cannot run them.
const EngineKernels* EmulatedAvx512Kernels();
// Uses exactly these kernels until the next Force call.
void ForceKernels(const EngineKernels& kernels);
#endif
