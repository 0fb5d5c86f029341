// A deterministic list of realistic personal names for the benchmarks and
// the programs that match at scale.
//
// The same count and seed always give the same names, byte for byte, on
// every platform: the generator uses its own random numbers and no library
// distribution.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Small fixed-seed random numbers (splitmix64).
struct NameRandom {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }
    bool Chance(unsigned percent) { return Below(100) < percent; }
};

// `count` names in the forms a reference list holds: surname first, one to
// three given names, particles, initials, mixed case, stray double spaces,
// Latin-1 letters and a few repeated entries.
std::vector<std::string> GenerateNames(int count, uint64_t seed);
