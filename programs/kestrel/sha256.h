// SHA-256 (FIPS 180-4), by which the review journal knows the files it was
// made for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct Sha256 {
    uint32_t state[8];
    uint64_t length = 0; // bytes hashed
    unsigned char block[64];
    size_t filled = 0;
};

void StartSha256(Sha256& hash);
void AddSha256(Sha256& hash, const void* bytes, size_t size);
// The digest as 64 lower-case hex digits.
std::string FinishSha256(Sha256& hash);

std::string Sha256Hex(std::string_view bytes);
