#include "core/codecs/Crc32.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Ro3 {

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

// kSliceTables[k][b] is the CRC register change caused by byte b followed by k zero
// bytes, so eight bytes can be folded in with eight independent look-ups.
using SliceTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr SliceTables BuildSliceTables()
{
    SliceTables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? (value >> 1) ^ kPolynomial : value >> 1;
        tables[0][i] = value;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFFu];
    return tables;
}

constexpr SliceTables kSliceTables = BuildSliceTables();

// Works on the raw register (not inverted at either end).
uint32_t UpdateRegisterPortable(uint32_t reg, const uint8_t* bytes, size_t length)
{
    const auto& t = kSliceTables;
    while (length > 0 && (reinterpret_cast<uintptr_t>(bytes) & 7u) != 0) {
        reg = (reg >> 8) ^ t[0][(reg ^ *bytes++) & 0xFFu];
        --length;
    }
    if constexpr (std::endian::native == std::endian::little) {
        while (length >= 8) {
            uint64_t word;
            std::memcpy(&word, bytes, 8);
            word ^= reg;
            reg = t[7][word & 0xFFu] ^ t[6][(word >> 8) & 0xFFu] ^ t[5][(word >> 16) & 0xFFu] ^
                  t[4][(word >> 24) & 0xFFu] ^ t[3][(word >> 32) & 0xFFu] ^ t[2][(word >> 40) & 0xFFu] ^
                  t[1][(word >> 48) & 0xFFu] ^ t[0][word >> 56];
            bytes += 8;
            length -= 8;
        }
    }
    while (length > 0) {
        reg = (reg >> 8) ^ t[0][(reg ^ *bytes++) & 0xFFu];
        --length;
    }
    return reg;
}

#if defined(__x86_64__)
// Carry-less multiplication folding: four 128-bit lanes are folded forward by 512
// bits per round, then into one lane, then reduced to 32 bits (Barrett). The
// constants are powers of x modulo the bit-reflected CRC-32 polynomial:
// x^(4*128+32), x^(4*128-32), x^(128+32), x^(128-32), x^64, and the reduction pair.
#define RO3_CLMUL __attribute__((target("pclmul,sse2")))

RO3_CLMUL inline __m128i Load(const uint8_t* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Multiplies the lane's two halves by the constant pair and adds the next 128 bits.
RO3_CLMUL inline __m128i Fold(__m128i lane, __m128i constants, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// Takes a length of at least 64 that is a multiple of 16; works on the raw register.
RO3_CLMUL uint32_t UpdateRegisterFolded(uint32_t reg, const uint8_t* bytes,
                                                                     size_t length)
{
    const __m128i foldBy4 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i foldBy1 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i fold64 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32Mask = _mm_set_epi32(0, ~0, 0, ~0);

    __m128i lane0 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i lane1 = Load(bytes + 16);
    __m128i lane2 = Load(bytes + 32);
    __m128i lane3 = Load(bytes + 48);
    bytes += 64;
    length -= 64;

    while (length >= 64) {
        lane0 = Fold(lane0, foldBy4, Load(bytes));
        lane1 = Fold(lane1, foldBy4, Load(bytes + 16));
        lane2 = Fold(lane2, foldBy4, Load(bytes + 32));
        lane3 = Fold(lane3, foldBy4, Load(bytes + 48));
        bytes += 64;
        length -= 64;
    }

    __m128i lane = Fold(lane0, foldBy1, lane1);
    lane = Fold(lane, foldBy1, lane2);
    lane = Fold(lane, foldBy1, lane3);
    while (length >= 16) {
        lane = Fold(lane, foldBy1, Load(bytes));
        bytes += 16;
        length -= 16;
    }

    // 128 bits down to 96, then to 64.
    __m128i product = _mm_clmulepi64_si128(lane, foldBy1, 0x10);
    lane = _mm_xor_si128(_mm_srli_si128(lane, 8), product);
    product = _mm_clmulepi64_si128(_mm_and_si128(lane, low32Mask), fold64, 0x00);
    lane = _mm_xor_si128(_mm_srli_si128(lane, 4), product);

    // Barrett reduction to the 32-bit register.
    __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(lane, low32Mask), barrett, 0x10);
    quotient = _mm_clmulepi64_si128(_mm_and_si128(quotient, low32Mask), barrett, 0x00);
    lane = _mm_xor_si128(lane, quotient);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(lane, 4)));
}

bool HasCarrylessMultiply()
{
    static const bool supported = __builtin_cpu_supports("pclmul");
    return supported;
}
#endif

// Below this the set-up of the folding path costs more than it saves.
constexpr size_t kFoldedMinimum = 64;

} // namespace

Crc32 Crc32::Instance;

// The byte table was built at compile time by the same eight shift steps; writers
// make an instance per record, so construction only copies it.
Crc32::Crc32()
{
    std::memcpy(mTable, kSliceTables[0].data(), sizeof(mTable));
}

Crc32::~Crc32() = default;

uint32_t Crc32::Compute(const void* bytes, size_t length) const
{
    return Update(0, bytes, length);
}

uint32_t Crc32::Update(uint32_t crc, const void* bytes, size_t length)
{
    if (bytes == nullptr || length == 0)
        return crc;
    const uint8_t* at = static_cast<const uint8_t*>(bytes);
    uint32_t reg = ~crc;
#if defined(__x86_64__)
    if (length >= kFoldedMinimum && HasCarrylessMultiply()) {
        const size_t folded = length & ~size_t(15);
        reg = UpdateRegisterFolded(reg, at, folded);
        at += folded;
        length -= folded;
    }
#endif
    reg = UpdateRegisterPortable(reg, at, length);
    return ~reg;
}

} // namespace Ro3
