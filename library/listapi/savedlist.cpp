// Writing and opening saved lists.  A file is written in one pass through a
// buffer, its checksums and the digest of its names made on the way, and
// its header last; then it is renamed over the old one.  Opening maps it and
// checks it in the order of docs/list-file.md, before any match can read it.
#include "savedlist_internal.h"

#include <cstring>

#include "heap.h"
#include "kestrel.h"
#include "nametext.h"

namespace {

constexpr uint64_t AlignUp(uint64_t n) {
    return (n + ListFileAlignment - 1) / ListFileAlignment * ListFileAlignment;
}

// The file's contents after its header, written through a buffer.
struct ContentsWriter {
    NewFile& file;
    unsigned char* buffer;
    size_t held = 0;
    uint64_t at = ListFileHeaderBytes; // where the buffer's first byte goes
    uint32_t crc = 0;
    bool failed = false;
    static constexpr size_t BufferBytes = size_t{1} << 20;

    void Flush() {
        if (held == 0 || failed)
            return;
        crc = Crc32c(crc, buffer, held);
        failed = NewFileWrite(file, at, buffer, held) != FileWriteStatus::Ok;
        at += held;
        held = 0;
    }
    void Put(const void* bytes, size_t size) {
        if (size >= BufferBytes) {
            Flush();
            if (failed)
                return;
            crc = Crc32c(crc, bytes, size);
            failed = NewFileWrite(file, at, bytes, size) != FileWriteStatus::Ok;
            at += size;
            return;
        }
        if (held + size > BufferBytes)
            Flush();
        std::memcpy(buffer + held, bytes, size);
        held += size;
    }
    void PadTo(uint64_t offset) {
        static constexpr unsigned char zeros[ListFileAlignment] = {};
        const uint64_t now = at + held;
        Put(zeros, static_cast<size_t>(offset - now));
    }
};

size_t TextBytes(const char* text) {
    return text == nullptr ? 1 : std::strlen(text) + 1;
}

// The key of position i of the list.
const char* KeyOf(const SavedListParts& parts, int32_t i) {
    return parts.parts[i / parts.partKeys].keys[i % parts.partKeys];
}

ListFileHeader HeaderFor(const SavedListParts& parts) {
    ListFileHeader h{};
    std::memcpy(h.magic, ListFileMagic, sizeof h.magic);
    h.byteOrder = ListFileByteOrder;
    h.formatVersion = ListFileVersion;
    h.headerBytes = ListFileHeaderBytes;
    h.libraryVersion = static_cast<uint32_t>(KESTREL_VERSION_NUMBER);
    h.keyLayout = KeyDataLayout;
    h.count = parts.count;
    h.maxChoices = parts.maxChoices;
    h.maxItems = parts.maxItems;
    h.threads = parts.threads;
    for (int32_t i = 0; i < parts.count; ++i) {
        h.namesBytes += TextBytes(parts.items[i]);
        h.keysBytes += TextBytes(KeyOf(parts, i));
    }
    h.partCount = static_cast<uint32_t>(parts.partCount);
    h.partKeys = static_cast<uint32_t>(parts.partKeys);
    h.partsBytes = uint64_t{h.partCount} * sizeof(ListFilePart);
    for (int32_t p = 0; p < parts.partCount; ++p)
        h.dataBytes = AlignUp(h.dataBytes) + parts.parts[p].data->bytes;
    h.namesAt = ListFileHeaderBytes;
    h.keysAt = AlignUp(h.namesAt + h.namesBytes);
    h.partsAt = AlignUp(h.keysAt + h.keysBytes);
    h.dataAt = AlignUp(h.partsAt + h.partsBytes);
    h.fileBytes = h.dataAt + h.dataBytes;
    h.keyDataRecord = sizeof(KeyData);
    h.group16Record = sizeof(Group16);
    h.group32Record = sizeof(Group32);
    h.group64Record = sizeof(Group64);
    return h;
}

int16_t WriteStatus(FileWriteStatus status) {
    switch (status) {
    case FileWriteStatus::Ok:
        return KestrelStatusOk;
    case FileWriteStatus::InUse:
        return KestrelStatusFileInUse;
    default:
        return KestrelStatusWriteError;
    }
}

// Points table[0 .. count-1] at the `count` texts of a section, each ended
// by a zero byte and together filling it exactly, and sets their lengths;
// each at most MaxText bytes and, unless `emptyAllowed`, not empty (an
// empty one is null).  The zero bytes are found a word at a time, a block
// at a time, each block added to the contents checksum `crc` just before
// it is scanned, so that the file is read from memory once.
bool PointAtTexts(const unsigned char* section, uint64_t bytes, int32_t count, bool emptyAllowed,
                  char** table, uint8_t* lengths, uint32_t& crc) {
    constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr size_t BlockBytes = size_t{1} << 16; // a multiple of the word
    const auto size = static_cast<size_t>(bytes);
    int32_t found = 0;
    size_t start = 0;
    auto ended = [&](size_t zero) {
        const size_t length = zero - start;
        if (found == count || length > MaxText || (length == 0 && !emptyAllowed))
            return false;
        table[found] = length == 0
                           ? nullptr
                           : const_cast<char*>(reinterpret_cast<const char*>(section + start));
        lengths[found++] = static_cast<uint8_t>(length);
        start = zero + 1;
        return true;
    };
    size_t at = 0;
    for (size_t block = 0; block < size; block += BlockBytes) {
        const size_t end = size - block < BlockBytes ? size : block + BlockBytes;
        crc = Crc32c(crc, section + block, end - block);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ // the lowest set byte is the first
        for (; at + 8 <= end; at += 8) {
            uint64_t w;
            std::memcpy(&w, section + at, 8);
            for (uint64_t zeros = ~(((w & Low7) + Low7) | w | Low7); zeros != 0; zeros &= zeros - 1)
                if (!ended(at + static_cast<size_t>(__builtin_ctzll(zeros) / 8)))
                    return false;
        }
#endif
        for (; at < end; ++at)
            if (section[at] == 0 && !ended(at))
                return false;
    }
    return found == count && start == size;
}

int16_t CheckStatus(ListFileCheck check) {
    switch (check) {
    case ListFileCheck::Ok:
        return KestrelStatusOk;
    case ListFileCheck::UnknownVersion:
    case ListFileCheck::OtherByteOrder:
        return KestrelStatusFileVersion;
    default:
        return KestrelStatusBadListFile;
    }
}

// Whether this build lays out the key data as the file's writer did.
bool SameKeyLayout(const ListFileHeader& h) {
    return h.keyLayout == KeyDataLayout && h.keyDataRecord == sizeof(KeyData) &&
           h.group16Record == sizeof(Group16) && h.group32Record == sizeof(Group32) &&
           h.group64Record == sizeof(Group64);
}

// The part table: parts of partKeys names each but the last, one after
// another, each key data aligned, following the one before, the last
// ending the section; then each part's key data against its keys.  The
// contents checksum, `crc` so far over everything before the key data, is
// finished part by part, each just before its check, so that the check
// reads a part while it is still in the cache.
int16_t CheckParts(OpenedListFile& opened, int32_t partKeys, const uint8_t* lengths, uint32_t crc) {
    const ListFileHeader& h = opened.header;
    const uint32_t parts = (static_cast<uint32_t>(h.count) - 1) / h.partKeys + 1;
    if (h.partCount != parts)
        return KestrelStatusBadListFile;
    if (h.partKeys != static_cast<uint32_t>(partKeys))
        return KestrelStatusFileVersion;
    opened.parts = static_cast<EngineKeys*>(HeapTryNew(sizeof(EngineKeys) * parts));
    if (opened.parts == nullptr)
        return KestrelStatusFailed;
    const unsigned char* bytes = opened.file.bytes;
    uint64_t next = 0;
    uint64_t summed = h.dataAt; // where the checksum has reached
    for (uint32_t p = 0; p < parts; ++p) {
        ListFilePart part;
        std::memcpy(&part, bytes + h.partsAt + p * sizeof part, sizeof part);
        const uint32_t first = p * h.partKeys;
        const uint32_t count = p + 1 < parts ? h.partKeys : static_cast<uint32_t>(h.count) - first;
        if (part.first != first || part.count != count || part.at != AlignUp(next) ||
            part.at > h.dataBytes || part.bytes > h.dataBytes - part.at)
            return KestrelStatusBadListFile;
        next = part.at + part.bytes;
        crc = Crc32c(crc, bytes + summed, static_cast<size_t>(h.dataAt + next - summed));
        summed = h.dataAt + next;
        const auto* data = reinterpret_cast<const KeyData*>(bytes + h.dataAt + part.at);
        if (!KeySetHolds(opened.keys + first, lengths + first, static_cast<int>(count), data,
                         static_cast<size_t>(part.bytes)))
            return KestrelStatusBadListFile;
        opened.parts[p] = EngineKeys{static_cast<int>(count), opened.keys + first, data};
    }
    return next == h.dataBytes && crc == h.contentsChecksum ? KestrelStatusOk
                                                            : KestrelStatusBadListFile;
}

int16_t CheckMapped(OpenedListFile& opened, int32_t partKeys, int32_t mostItems) {
    const unsigned char* bytes = opened.file.bytes;
    ListFileHeader& h = opened.header;
    if (const int16_t status = CheckStatus(ReadListFileHeader(bytes, opened.file.size, h));
        status != KestrelStatusOk)
        return status;
    if (!SameKeyLayout(h))
        return KestrelStatusFileVersion;
    // Every name takes two bytes at least and every key one: a count the
    // sections cannot hold is refused before its tables are made.
    const auto count = static_cast<size_t>(h.count);
    if (h.namesBytes / 2 < count || h.keysBytes < count)
        return KestrelStatusBadListFile;
    if (h.count > mostItems)
        return KestrelStatusTooManyItems;
    if (count > SIZE_MAX / sizeof(char*))
        return KestrelStatusFailed;
    opened.items = static_cast<char**>(HeapTryNew(count * sizeof(char*)));
    opened.keys = static_cast<char**>(HeapTryNew(count * sizeof(char*)));
    if (opened.items == nullptr || opened.keys == nullptr)
        return KestrelStatusFailed;
    // The names' lengths are not kept; the keys' are, for the key data's check.
    auto* lengths = static_cast<uint8_t*>(HeapTryNew(count));
    if (lengths == nullptr)
        return KestrelStatusFailed;
    // The contents checksum is made on the way, each section as it is
    // scanned and the gaps between them (the part table among them) on
    // their own, and finished by CheckParts.
    uint32_t crc = 0;
    auto sum = [&](uint64_t from, uint64_t to) {
        crc = Crc32c(crc, bytes + from, static_cast<size_t>(to - from));
    };
    sum(ListFileHeaderBytes, h.namesAt);
    bool texts =
        PointAtTexts(bytes + h.namesAt, h.namesBytes, h.count, false, opened.items, lengths, crc);
    if (texts) {
        sum(h.namesAt + h.namesBytes, h.keysAt);
        texts =
            PointAtTexts(bytes + h.keysAt, h.keysBytes, h.count, true, opened.keys, lengths, crc);
    }
    if (texts)
        sum(h.keysAt + h.keysBytes, h.dataAt);
    const int16_t status =
        texts ? CheckParts(opened, partKeys, lengths, crc) : int16_t{KestrelStatusBadListFile};
    HeapRelease(lengths);
    return status;
}

} // namespace

int16_t SaveListFile(const char* path, const SavedListParts& parts) {
    ListFileHeader h = HeaderFor(parts);
    auto* buffer = static_cast<unsigned char*>(HeapTryNew(ContentsWriter::BufferBytes));
    if (buffer == nullptr)
        return KestrelStatusFailed;
    NewFile file;
    FileWriteStatus status = NewFileBeside(path, file);
    if (status != FileWriteStatus::Ok) {
        HeapRelease(buffer);
        return WriteStatus(status);
    }
    ContentsWriter out{file, buffer};
    Sha256 digest;
    Sha256Start(digest);
    for (int32_t i = 0; i < parts.count; ++i) {
        const size_t length = std::strlen(parts.items[i]);
        out.Put(parts.items[i], length + 1);
        Sha256Add(digest, parts.items[i], length);
        Sha256Add(digest, "\n", 1);
    }
    Sha256Finish(digest, h.namesDigest);
    out.PadTo(h.keysAt);
    for (int32_t i = 0; i < parts.count; ++i) {
        const char* key = KeyOf(parts, i);
        out.Put(key == nullptr ? "" : key, TextBytes(key));
    }
    out.PadTo(h.partsAt);
    uint64_t at = 0;
    for (int32_t p = 0; p < parts.partCount; ++p) {
        at = AlignUp(at);
        const ListFilePart part{static_cast<uint32_t>(p * parts.partKeys),
                                static_cast<uint32_t>(parts.parts[p].count), at,
                                parts.parts[p].data->bytes};
        out.Put(&part, sizeof part);
        at += part.bytes;
    }
    for (int32_t p = 0; p < parts.partCount; ++p) {
        out.PadTo(AlignUp(out.at + out.held)); // the first at dataAt
        out.Put(parts.parts[p].data, parts.parts[p].data->bytes);
    }
    out.Flush();
    HeapRelease(buffer);
    h.contentsChecksum = out.crc;
    h.headerChecksum = Crc32c(0, &h, offsetof(ListFileHeader, headerChecksum));
    if (out.failed || out.at != h.fileBytes ||
        NewFileWrite(file, 0, &h, sizeof h) != FileWriteStatus::Ok) {
        NewFileAbandon(file);
        return KestrelStatusWriteError;
    }
    return WriteStatus(NewFileCommit(file));
}

int16_t OpenListFile(const char* path, int32_t partKeys, int32_t mostItems,
                     OpenedListFile& opened) {
    std::memset(&opened, 0, sizeof opened);
    switch (MapFileForReading(path, opened.file)) {
    case FileMapStatus::Ok:
        break;
    case FileMapStatus::CannotOpen:
        return KestrelStatusReadError;
    default:
        return KestrelStatusFailed;
    }
    const int16_t status = CheckMapped(opened, partKeys, mostItems);
    if (status != KestrelStatusOk)
        CloseListFile(opened, false);
    return status;
}

void CloseListFile(OpenedListFile& opened, bool keepTables) {
    if (!keepTables) {
        HeapRelease(opened.items);
        HeapRelease(opened.keys);
        HeapRelease(opened.parts);
    }
    UnmapFile(opened.file);
    std::memset(&opened, 0, sizeof opened);
}
