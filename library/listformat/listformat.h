// The bytes of a saved list file: its header record, how a header is read
// and checked, and the two hashes the file uses (CRC-32C for its checks,
// SHA-256 for the digest of its names).  docs/list-file.md describes every
// byte.
//
// Depends on nothing but util/, so that the programs can read a file's
// header as the library writes it.  Nothing here keeps state or starts a
// thread.
#pragma once

#include <cstddef>
#include <cstdint>

// The file begins with byte 26, where a file of names ends its data, so no
// names file is ever taken for a saved list.
constexpr unsigned char ListFileMagic[8] = {26, 'K', 'E', 'S', 'T', 'R', 'E', 'L'};
constexpr uint32_t ListFileByteOrder = 0x01020304u; // as the writer stores a uint32_t
constexpr uint16_t ListFileVersion = 1;
constexpr uint16_t ListFileHeaderBytes = 192;
constexpr uint64_t ListFileAlignment = 64; // of each section

// The header, in the writer's byte order; every section follows it.
struct ListFileHeader {
    unsigned char magic[8];
    uint32_t byteOrder;
    uint16_t formatVersion;
    uint16_t headerBytes;
    uint32_t libraryVersion; // KestrelVersion() of the writer
    uint32_t keyLayout;      // the derived key data's layout (keys.h)
    uint64_t fileBytes;
    int32_t count;
    int16_t maxChoices;
    uint16_t reserved0;
    int32_t maxItems; // the list's options when it was saved
    int32_t threads;
    // Sections: the names, the keys (each ended by a zero byte, one after
    // another), the derived key data of every part.
    uint64_t namesAt, namesBytes;
    uint64_t keysAt, keysBytes;
    uint64_t dataAt, dataBytes;
    uint32_t contentsChecksum;     // CRC-32C of every byte after the header
    uint32_t partCount;            // key sets, each of partKeys names but the last
    unsigned char namesDigest[32]; // SHA-256 of the names, each followed by a line feed
    // Sizes of the key data's records, so that a build that lays them out
    // otherwise refuses the file instead of misreading it.
    uint16_t keyDataRecord, group16Record, group32Record, group64Record;
    uint64_t partsAt, partsBytes; // the part table: a ListFilePart per part
    uint32_t partKeys;
    unsigned char reserved2[24];
    uint32_t headerChecksum; // CRC-32C of every byte before it
};
static_assert(sizeof(ListFileHeader) == ListFileHeaderBytes);
static_assert(offsetof(ListFileHeader, namesDigest) == 104);
static_assert(offsetof(ListFileHeader, headerChecksum) == ListFileHeaderBytes - 4);
static_assert(offsetof(ListFileHeader, partsAt) == 144);

// One key set of the list: names first to first + count - 1, its key data
// `bytes` bytes at `at` from the start of the key data section.
struct ListFilePart {
    uint32_t first;
    uint32_t count;
    uint64_t at;
    uint64_t bytes;
};
static_assert(sizeof(ListFilePart) == 24);

enum class ListFileCheck {
    Ok,
    NotAListFile,   // empty, or no magic: a names file, say
    Damaged,        // truncated, or a check fails
    UnknownVersion, // a format version or a key layout this build does not read
    OtherByteOrder, // written on a system of the other byte order
};

// Whether `size` bytes begin as a saved list file does (its magic).
bool HasListFileMagic(const void* bytes, uint64_t size);

// Reads and checks the header of a file of `size` bytes: the magic, byte
// order, version, the header's own checksum and that every section lies
// inside the file, in order, aligned, without overlap, the part table
// holding partCount parts.  The contents are not read
// (ListFileContentsChecksum); nor is the part table.  `header` is filled when the answer
// is Ok.
ListFileCheck ReadListFileHeader(const unsigned char* bytes, uint64_t size, ListFileHeader& header);

// CRC-32C (the Castagnoli polynomial, as iSCSI and ext4 use it) of
// `size` bytes, continued from `crc` (0 to start).  The processor's CRC32
// instruction where it has one (SSE4.2), chosen once; a portable form
// otherwise, or when KESTREL_ISA asks for the portable kernels.
uint32_t Crc32c(uint32_t crc, const void* bytes, size_t size);
// The two forms themselves, for the tests; Crc32cHardware only where
// Crc32cHasHardware() answers true.
uint32_t Crc32cPortable(uint32_t crc, const void* bytes, size_t size);
uint32_t Crc32cHardware(uint32_t crc, const void* bytes, size_t size);
bool Crc32cHasHardware();
// "sse4.2" or "portable": the form Crc32c uses.
const char* Crc32cName();

// The checksum of a file's contents: everything after its header.
uint32_t ListFileContentsChecksum(const unsigned char* bytes, const ListFileHeader& header);

// SHA-256, fed in pieces.
struct Sha256 {
    uint32_t state[8];
    uint64_t length;
    unsigned char block[64];
};
void Sha256Start(Sha256& hash);
void Sha256Add(Sha256& hash, const void* bytes, size_t size);
void Sha256Finish(Sha256& hash, unsigned char digest[32]);
