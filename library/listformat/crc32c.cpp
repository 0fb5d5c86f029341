// CRC-32C in two forms that answer alike: the portable one eight bytes a
// step through tables, and the SSE4.2 one on three independent streams at
// once (the instruction's latency is three steps), joined by shifting one
// stream's CRC over the bytes of the next.  Every table is made by the
// compiler, so nothing is set up at run time.
#include <cstring>

#include "isa.h"
#include "listformat.h"

#if defined(__x86_64__) || defined(__i386__)
#include <nmmintrin.h>
// Defined for x86 alone, where nmmintrin.h exists; without it Crc32cHardware below forwards to the
// portable form.
#define KESTREL_CRC_HARDWARE 1
#endif

namespace {

constexpr uint32_t Polynomial = 0x82F63B78u; // reflected

struct ByteTables {
    uint32_t t[8][256];
};

// t[0][n] is the register after byte n enters a zero register, and t[k][n] the same followed by k
// zero bytes. For n = 128, seven shifts bring the bit down to 1 and the eighth leaves Polynomial
// itself, so t[0][128] is 0x82F63B78.
constexpr ByteTables MakeByteTables() {
    ByteTables tables{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? (c >> 1) ^ Polynomial : c >> 1;
        tables.t[0][n] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t n = 0; n < 256; ++n)
            tables.t[k][n] = (tables.t[k - 1][n] >> 8) ^ tables.t[0][tables.t[k - 1][n] & 0xFF];
    return tables;
}

constexpr ByteTables Bytes = MakeByteTables();

// a * b modulo the polynomial, bit 31 standing for x^0 (a is not 0).
constexpr uint32_t MultiplyModP(uint32_t a, uint32_t b) {
    uint32_t m = 1u << 31;
    uint32_t p = 0;
    // b is multiplied by x each time m moves one bit down, and added into p where a has that
    // power. The loop ends only after a's lowest set bit, so an a of 0 would never leave it.
    for (;;) {
        if (a & m) {
            p ^= b;
            if ((a & (m - 1)) == 0)
                break;
        }
        m >>= 1;
        b = b & 1 ? (b >> 1) ^ Polynomial : b >> 1;
    }
    return p;
}

// x^(8 * bytes) modulo the polynomial: what shifts a CRC over `bytes` zeros.
constexpr uint32_t ShiftFactor(uint64_t bytes) {
    uint32_t power = 1u << 30; // x^1, squared step by step to x^(2^k)
    // Three squarings turn x^1 into x^8, the shift over one byte. The loop below then multiplies
    // in one power for each set bit of `bytes`: 256 has only bit 8 set, so p becomes x^2048. For 0
    // bytes p stays x^0, which changes nothing.
    for (int k = 0; k < 3; ++k)
        power = MultiplyModP(power, power);
    uint32_t p = 1u << 31;
    for (; bytes != 0; bytes >>= 1) {
        if (bytes & 1)
            p = MultiplyModP(power, p);
        power = MultiplyModP(power, power);
    }
    return p;
}

struct ShiftTables {
    uint32_t t[4][256];
};

constexpr ShiftTables MakeShiftTables(uint64_t bytes) {
    ShiftTables tables{};
    const uint32_t factor = ShiftFactor(bytes);
    // Multiplication distributes over XOR, so a product can be put together from one lookup per
    // byte of the CRC. The factor goes first because n is 0 in each table's first entry.
    for (int k = 0; k < 4; ++k)
        for (uint32_t n = 0; n < 256; ++n)
            tables.t[k][n] = MultiplyModP(factor, n << (8 * k));
    return tables;
}

[[maybe_unused]] uint32_t Shift(const ShiftTables& tables, uint32_t crc) {
    return tables.t[0][crc & 0xFF] ^ tables.t[1][(crc >> 8) & 0xFF] ^
           tables.t[2][(crc >> 16) & 0xFF] ^ tables.t[3][crc >> 24];
}

// Stream lengths must be multiples of sizeof(Word), or ThreeStreams would run past the end of each
// stream.
constexpr size_t LongStream = 8192;
constexpr size_t ShortStream = 256;
[[maybe_unused]] constexpr ShiftTables LongShift = MakeShiftTables(LongStream);
[[maybe_unused]] constexpr ShiftTables ShortShift = MakeShiftTables(ShortStream);

using Crc32cForm = uint32_t (*)(uint32_t, const void*, size_t);

Crc32cForm ChooseForm() {
    if (Crc32cHasHardware() && ProcessInstructionSet().set != InstructionSet::Portable)
        return Crc32cHardware;
    return Crc32cPortable;
}

} // namespace

uint32_t Crc32cPortable(uint32_t crc, const void* bytes, size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    // Inverting here and again on return lets a call take up an earlier result: the second
    // inversion is undone before more bytes enter. With size 0, crc comes back unchanged.
    uint32_t c = ~crc;
    const auto& t = Bytes.t;
    for (; size >= 8; size -= 8, p += 8) {
        // Assembling the bytes by shifts gives the same value on either byte order and needs no
        // alignment. The first byte has seven more after it in this step, hence t[7]; the last has
        // none, hence t[0].
        c ^= static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
             static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        c = t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
            t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; size > 0; --size, ++p)
        c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return ~c;
}

#ifdef KESTREL_CRC_HARDWARE

namespace {

#ifdef __x86_64__
using Word = uint64_t;
__attribute__((target("sse4.2"))) inline Word Step(Word c, const unsigned char* p) {
    // memcpy because p may have any alignment.
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return _mm_crc32_u64(c, w);
}
#else
using Word = uint32_t;
__attribute__((target("sse4.2"))) inline Word Step(Word c, const unsigned char* p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return _mm_crc32_u32(c, w);
}
#endif

// Three streams of `stream` bytes each, from p on.
__attribute__((target("sse4.2"))) uint32_t ThreeStreams(uint32_t crc, const unsigned char* p,
                                                        size_t stream, const ShiftTables& shift) {
    // Only the first stream carries the incoming register; the others start at zero so that XOR
    // can join them.
    Word c0 = crc, c1 = 0, c2 = 0;
    for (const unsigned char* end = p + stream; p < end; p += sizeof(Word)) {
        c0 = Step(c0, p);
        c1 = Step(c1, p + stream);
        c2 = Step(c2, p + 2 * stream);
    }
    // For streams A, B and C, A's CRC shifted over B's length, XOR B's, is the CRC of AB; the next
    // line adds C the same way.
    uint32_t c = Shift(shift, static_cast<uint32_t>(c0)) ^ static_cast<uint32_t>(c1);
    return Shift(shift, c) ^ static_cast<uint32_t>(c2);
}

} // namespace

__attribute__((target("sse4.2"))) uint32_t Crc32cHardware(uint32_t crc, const void* bytes,
                                                          size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    uint32_t c = ~crc;
    // On x86-64, 30005 bytes take one long round (24576), seven short ones (5376), six words (48)
    // and five single bytes.
    for (; size >= 3 * LongStream; size -= 3 * LongStream, p += 3 * LongStream)
        c = ThreeStreams(c, p, LongStream, LongShift);
    for (; size >= 3 * ShortStream; size -= 3 * ShortStream, p += 3 * ShortStream)
        c = ThreeStreams(c, p, ShortStream, ShortShift);
    Word w = c;
    for (; size >= sizeof(Word); size -= sizeof(Word), p += sizeof(Word))
        w = Step(w, p);
    c = static_cast<uint32_t>(w);
    for (; size > 0; --size, ++p)
        c = _mm_crc32_u8(c, *p);
    return ~c;
}

bool Crc32cHasHardware() {
    return __builtin_cpu_supports("sse4.2");
}

#else

uint32_t Crc32cHardware(uint32_t crc, const void* bytes, size_t size) {
    return Crc32cPortable(crc, bytes, size);
}

bool Crc32cHasHardware() {
    return false;
}

#endif

uint32_t Crc32c(uint32_t crc, const void* bytes, size_t size) {
    // Chosen on the first call, under the language's thread-safe initialization of local statics,
    // and kept for the life of the process.
    static const Crc32cForm form = ChooseForm();
    return form(crc, bytes, size);
}

const char* Crc32cName() {
    return ChooseForm() == Crc32cHardware ? "sse4.2" : "portable";
}
