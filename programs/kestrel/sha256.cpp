// The review journal's file digests, on the one SHA-256 of the list files.
#include "sha256.h"

#include "listformat.h"

std::string Sha256Hex(std::string_view bytes) {
    Sha256 hash;
    Sha256Start(hash);
    Sha256Add(hash, bytes.data(), bytes.size());
    unsigned char digest[32];
    Sha256Finish(hash, digest);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(64);
    for (const unsigned char byte : digest) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 15]);
    }
    return hex;
}
