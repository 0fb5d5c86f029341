// The saved list file's pieces below the list API: the two CRC-32C forms
// against each other and the standard check value, SHA-256 against the
// standard's examples, the header's reading, and the mapped and replaced
// files of the platform layer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "filemap.h"
#include "listformat.h"
#include "runutil.h"

namespace {

using namespace runutil;

// The portable form runs on all processors, and Crc32c is held to the same value whichever form it
// uses. The hardware form is called directly only after the check for SSE4.2.
TEST(Crc32c, StandardCheckValueAndBothFormsAlike) {
    const char* check = "123456789";
    EXPECT_EQ(Crc32cPortable(0, check, 9), 0xE3069283u);
    EXPECT_EQ(Crc32c(0, check, 9), 0xE3069283u);
    EXPECT_EQ(Crc32c(0, "", 0), 0u);
    // GTEST_SKIP leaves the test here, so the checks above still count while the comparison below
    // is not run.
    if (!Crc32cHasHardware())
        GTEST_SKIP() << "no SSE4.2 on this processor";
    EXPECT_EQ(Crc32cHardware(0, check, 9), 0xE3069283u);
    // Lengths across every step of the three-stream loops, from odd starts,
    // and in pieces.
    std::vector<unsigned char> bytes(3 * 8192 * 2 + 3 * 256 * 3 + 77);
    // A fixed seed gives the same bytes on each run. The top byte is taken because the low bits of
    // such a generator repeat after short periods.
    uint32_t seed = 12345;
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<unsigned char>(seed >> 24);
    }
    // 768 is 3 * 256 and 24576 is 3 * 8192, each tried with one byte less and one more. 50000 is 2
    // * 24576 + 768 + 80, so it passes through both sizes and leaves a tail. With the largest
    // start, 3, it ends at 50003, inside the 51533 bytes made above.
    for (size_t length : {0, 1, 7, 8, 9, 767, 768, 769, 24575, 24576, 24577, 50000}) {
        for (size_t start : {0, 1, 3}) {
            const unsigned char* p = bytes.data() + start;
            const uint32_t portable = Crc32cPortable(0, p, length);
            EXPECT_EQ(Crc32cHardware(0, p, length), portable) << length << " from " << start;
            // The first third goes through the portable form and its result seeds the hardware
            // form for the rest, so the two must agree on the running value and not only on the
            // final one. For 50000 bytes the split is 16666 and 33334.
            const size_t half = length / 3;
            EXPECT_EQ(Crc32cHardware(Crc32cPortable(0, p, half), p + half, length - half),
                      portable);
        }
    }
}

std::string Hex(const unsigned char* bytes, size_t size) {
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        // Two digits and the terminating zero. The leading zero matters: byte 0x0b must give "0b"
        // to match the digests written out below.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        text += two;
    }
    return text;
}

// The 56-byte example is the awkward one: the padding byte and the 8-byte length no longer fit its
// 64-byte block, so finishing has to run a second block.
TEST(Sha256, StandardExamplesWholeAndInPieces) {
    struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        // Pieces below, at and above the 64-byte block, so that data left over between calls is
        // exercised.
        for (size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{1000}}) {
            Sha256 hash;
            Sha256Start(hash);
            // The empty text never enters this loop, so its digest comes from Sha256Start and
            // Sha256Finish alone. The last piece is cut to what remains.
            for (size_t at = 0; at < c.text.size(); at += piece)
                Sha256Add(hash, c.text.data() + at, std::min(piece, c.text.size() - at));
            unsigned char digest[32];
            Sha256Finish(hash, digest);
            EXPECT_EQ(Hex(digest, 32), c.digest) << c.text.size() << " bytes by " << piece;
            // The million-byte text is hashed only with the first piece size, one byte at a time,
            // to keep the test short.
            if (c.text.size() > 1000)
                break;
        }
    }
}

// A header of one small section each, and its file.
std::vector<unsigned char> SmallFile() {
    // The braces zero the fields not set below, so the header checksum does not depend on what was
    // on the stack.
    ListFileHeader h{};
    std::memcpy(h.magic, ListFileMagic, sizeof h.magic);
    h.byteOrder = ListFileByteOrder;
    h.formatVersion = ListFileVersion;
    h.headerBytes = ListFileHeaderBytes;
    h.count = 1;
    // Each section starts on a multiple of 64: names at 192, keys at 256, the part table at 320,
    // data from 384 to the end at 448. The literal offsets below rely on ListFileHeaderBytes being
    // 192.
    h.namesAt = ListFileHeaderBytes;
    h.namesBytes = 2;
    h.keysAt = 256;
    h.keysBytes = 2;
    h.partCount = 1;
    h.partKeys = 16000;
    h.partsAt = 320;
    h.partsBytes = sizeof(ListFilePart);
    h.dataAt = 384;
    h.dataBytes = 64;
    h.fileBytes = 448;
    // The zero fill also supplies the second byte of the names and of the keys, whose sizes of 2
    // count "A" and a zero.
    std::vector<unsigned char> file(448, 0);
    file[192] = 'A';
    file[256] = 'A';
    const ListFilePart part{0, 1, 0, 64};
    std::memcpy(file.data() + 320, &part, sizeof part);
    // Covers the 256 bytes after the header, so the sections must be filled in before this.
    h.contentsChecksum = Crc32c(0, file.data() + 192, 448 - 192);
    // Covers the header up to its own field, so it comes after the other fields are set.
    h.headerChecksum = Crc32c(0, &h, offsetof(ListFileHeader, headerChecksum));
    std::memcpy(file.data(), &h, sizeof h);
    return file;
}

TEST(ListFileHeader, ReadsItsOwnAndRefusesEveryChangedByte) {
    std::vector<unsigned char> file = SmallFile();
    ListFileHeader h;
    ASSERT_EQ(ReadListFileHeader(file.data(), file.size(), h), ListFileCheck::Ok);
    // Uses the offsets of the header just read, hence the ASSERT before it.
    EXPECT_EQ(ListFileContentsChecksum(file.data(), h), h.contentsChecksum);
    for (size_t at = 0; at < ListFileHeaderBytes; ++at) {
        // The lowest and the highest bit of each byte, each flipped in a fresh copy so that one
        // bit alone must be enough for a refusal.
        for (unsigned char flip : {0x01, 0x80}) {
            std::vector<unsigned char> changed = file;
            changed[at] ^= flip;
            EXPECT_NE(ReadListFileHeader(changed.data(), changed.size(), h), ListFileCheck::Ok)
                << "byte " << at;
        }
    }
    for (size_t size = 0; size < file.size(); ++size)
        EXPECT_NE(ReadListFileHeader(file.data(), size, h), ListFileCheck::Ok) << size;
}

TEST(ListFileHeader, TellsWhyItRefuses) {
    ListFileHeader h;
    const std::vector<unsigned char> file = SmallFile();
    const std::string names = "Smith John\nJones Mary\n";
    EXPECT_EQ(
        ReadListFileHeader(reinterpret_cast<const unsigned char*>(names.data()), names.size(), h),
        ListFileCheck::NotAListFile);
    EXPECT_EQ(ReadListFileHeader(file.data(), 0, h), ListFileCheck::NotAListFile);
    std::vector<unsigned char> other = file;
    // Turns round the four bytes of the byte order mark and leaves the magic before it intact. The
    // checksum is not redone, so the reader has to name the byte order before it judges damage.
    std::reverse(other.begin() + 8, other.begin() + 12);
    EXPECT_EQ(ReadListFileHeader(other.data(), other.size(), h), ListFileCheck::OtherByteOrder);
    std::vector<unsigned char> later = file;
    // The checksum is stale here too, yet the answer must be the version and not Damaged.
    later[offsetof(ListFileHeader, formatVersion)] = 2;
    EXPECT_EQ(ReadListFileHeader(later.data(), later.size(), h), ListFileCheck::UnknownVersion);
    std::vector<unsigned char> longer = file;
    // 449 bytes against the 448 the header states: a surplus is refused as well as a shortage.
    longer.push_back(0);
    EXPECT_EQ(ReadListFileHeader(longer.data(), longer.size(), h), ListFileCheck::Damaged);
}

TEST(MappedFiles, MapsWholeFilesAndRefusesOthers) {
    Folder dir;
    const std::string path = dir.Write("some", "some bytes");
    MappedFile file;
    ASSERT_EQ(MapFileForReading(path.c_str(), file), FileMapStatus::Ok);
    ASSERT_EQ(file.size, 10u);
    EXPECT_EQ(std::memcmp(file.bytes, "some bytes", 10), 0);
    UnmapFile(file);
    EXPECT_EQ(file.bytes, nullptr);
    // An empty file maps with Ok but has null bytes, so success is told by the status and not by
    // the pointer. UnmapFile has to accept that state.
    ASSERT_EQ(MapFileForReading(dir.Write("empty", "").c_str(), file), FileMapStatus::Ok);
    EXPECT_EQ(file.bytes, nullptr);
    EXPECT_EQ(file.size, 0u);
    UnmapFile(file);
    EXPECT_EQ(MapFileForReading((dir.root.string() + "/missing").c_str(), file),
              FileMapStatus::CannotOpen);
    EXPECT_EQ(MapFileForReading(dir.root.string().c_str(), file), FileMapStatus::CannotOpen);
}

TEST(ReplacedFiles, TheOldFileOrTheNewOneNeverAPart) {
    Folder dir;
    const std::string path = dir.Write("list", "old contents");
    MappedFile old;
    // Held across the commit to show that replacing the file leaves an open mapping's contents
    // alone.
    ASSERT_EQ(MapFileForReading(path.c_str(), old), FileMapStatus::Ok);
    NewFile file;
    ASSERT_EQ(NewFileBeside(path.c_str(), file), FileWriteStatus::Ok);
    // Written back to front: "contents" at offset 4, then "new " at 0, since each write carries
    // its own offset.
    ASSERT_EQ(NewFileWrite(file, 4, "contents", 8), FileWriteStatus::Ok);
    ASSERT_EQ(NewFileWrite(file, 0, "new ", 4), FileWriteStatus::Ok);
    EXPECT_EQ(ReadFile(path), "old contents"); // not yet
    const FileWriteStatus committed = NewFileCommit(file);
#ifdef _WIN32
    // Windows may refuse to replace a mapped file: then the old one stays.
    if (committed == FileWriteStatus::InUse)
        EXPECT_EQ(ReadFile(path), "old contents");
    else
#endif
    {
        ASSERT_EQ(committed, FileWriteStatus::Ok);
        EXPECT_EQ(ReadFile(path), "new contents");
    }
    // The mapping still sees the file it mapped.
    EXPECT_EQ(std::memcmp(old.bytes, "old contents", 12), 0);
    UnmapFile(old);

    ASSERT_EQ(NewFileBeside(path.c_str(), file), FileWriteStatus::Ok);
    ASSERT_EQ(NewFileWrite(file, 0, "abandoned", 9), FileWriteStatus::Ok);
    NewFileAbandon(file);
    // The count covers the committed file too: a leftover from either attempt would make it two.
    EXPECT_EQ(dir.Names().size(), 1u); // no file left beside it
    // A missing folder is reported when the new file is made, before anything is written.
    EXPECT_EQ(NewFileBeside((dir.root.string() + "/no/such/folder/list").c_str(), file),
              FileWriteStatus::CannotWrite);
}

} // namespace
