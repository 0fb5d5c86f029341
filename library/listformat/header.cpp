// Reading a saved list file's header: each check in the order that tells
// the most useful reason, the magic first, the byte order before any field
// is read as a number, the version before the checksum of a header whose
// layout that version fixes.
#include <cstring>

#include "listformat.h"

namespace {

constexpr uint64_t AlignUp(uint64_t n) {
    return (n + ListFileAlignment - 1) / ListFileAlignment * ListFileAlignment;
}

constexpr uint32_t Swapped(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

bool AllZero(const unsigned char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// The sections follow one another in their order, each aligned, the last
// one ending the file.
bool SectionsFit(const ListFileHeader& h, uint64_t size) {
    if (h.namesBytes > size || h.keysBytes > size || h.partsBytes > size || h.dataBytes > size)
        return false;
    const uint64_t keysAt = AlignUp(h.namesAt + h.namesBytes);
    const uint64_t partsAt = AlignUp(keysAt + h.keysBytes);
    const uint64_t dataAt = AlignUp(partsAt + h.partsBytes);
    return h.namesAt == ListFileHeaderBytes && h.keysAt == keysAt && h.partsAt == partsAt &&
           h.dataAt == dataAt && h.fileBytes == size && dataAt <= size &&
           size - dataAt == h.dataBytes && h.partCount >= 1 && h.partKeys >= 1 &&
           h.partsBytes == uint64_t{h.partCount} * sizeof(ListFilePart);
}

} // namespace

bool HasListFileMagic(const void* bytes, uint64_t size) {
    return size >= sizeof ListFileMagic &&
           std::memcmp(bytes, ListFileMagic, sizeof ListFileMagic) == 0;
}

ListFileCheck ReadListFileHeader(const unsigned char* bytes, uint64_t size,
                                 ListFileHeader& header) {
    if (!HasListFileMagic(bytes, size))
        return ListFileCheck::NotAListFile;
    if (size < 16)
        return ListFileCheck::Damaged;
    uint32_t order;
    std::memcpy(&order, bytes + offsetof(ListFileHeader, byteOrder), sizeof order);
    if (order == Swapped(ListFileByteOrder))
        return ListFileCheck::OtherByteOrder;
    if (order != ListFileByteOrder)
        return ListFileCheck::Damaged;
    uint16_t version;
    std::memcpy(&version, bytes + offsetof(ListFileHeader, formatVersion), sizeof version);
    if (version != ListFileVersion)
        return ListFileCheck::UnknownVersion;
    if (size < ListFileHeaderBytes)
        return ListFileCheck::Damaged;
    ListFileHeader h;
    std::memcpy(&h, bytes, sizeof h);
    if (h.headerBytes != ListFileHeaderBytes ||
        Crc32c(0, bytes, offsetof(ListFileHeader, headerChecksum)) != h.headerChecksum)
        return ListFileCheck::Damaged;
    if (h.count < 1 || h.reserved0 != 0 || !AllZero(h.reserved2, sizeof h.reserved2) ||
        !SectionsFit(h, size))
        return ListFileCheck::Damaged;
    header = h;
    return ListFileCheck::Ok;
}

uint32_t ListFileContentsChecksum(const unsigned char* bytes, const ListFileHeader& header) {
    return Crc32c(0, bytes + ListFileHeaderBytes,
                  static_cast<size_t>(header.fileBytes - ListFileHeaderBytes));
}
