/*
 * Turns a byte stream into 16 bytes by running 64-byte blocks through 64 mixing steps over four
 * 32-bit words. Update tops up a partly filled buffer, mixes whole blocks straight from the
 * caller's memory and keeps the tail. Final sends the padding and the length through Update as
 * well, so the bit count is the one record of how full the buffer is. Final leaves the state
 * zeroed, so Init must run before the same object digests again.
 */
#include "core/codecs/Digest.h"

#include "core/codecs/SharedConstants.h"
#include "core/system/Log.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace Ro3 {

namespace {

const uint8_t kRotations[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

uint32_t ReadDigestWord(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

void WriteDigestWord(uint32_t value, uint8_t* bytes)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

Digest::Digest(Steps steps) : mSteps(steps.data()) { Init(); }

Digest::Steps Digest::GameSteps() { return Steps(SharedConstants::kGameDigestSteps); }

Digest::Steps Digest::Md5Steps()
{
    // The table must be static because a Digest keeps just a pointer to it. The language runs the
    // initialiser once, even when several threads arrive together.
    static const std::array<uint32_t, 64> steps = [] {
        std::array<uint32_t, 64> table{};
        for (int i = 0; i < 64; ++i)
            table[i] = static_cast<uint32_t>(std::floor(std::fabs(std::sin(double(i + 1))) * 4294967296.0));
        return table;
    }();
    return Steps(steps);
}

void Digest::Init()
{
    mState[0] = 0x67452301;
    mState[1] = 0xEFCDAB89;
    mState[2] = 0x98BADCFE;
    mState[3] = 0x10325476;
    mBitCount[0] = 0;
    mBitCount[1] = 0;
    std::memset(mBuffer, 0, sizeof(mBuffer));
}

void Digest::Update(const uint8_t* bytes, int32_t count)
{
    if (count == 0)
        return;
    if (count < 0 || bytes == nullptr) {
        LogError("Digest::Update: cannot digest %d bytes", count);
        return;
    }
    // The fill level is derived from the count before this call adds to it: after 70 bytes the
    // count is 560 bits, 560 >> 3 is 70, and 70 & 63 leaves 6 bytes waiting.
    const uint32_t buffered = (mBitCount[0] >> 3) & 63;
    const uint64_t bits = ((uint64_t(mBitCount[1]) << 32) | mBitCount[0]) + uint64_t(count) * 8;
    mBitCount[0] = static_cast<uint32_t>(bits);
    mBitCount[1] = static_cast<uint32_t>(bits >> 32);

    uint32_t remaining = static_cast<uint32_t>(count);
    if (buffered > 0) {
        const uint32_t room = 64 - buffered;
        if (remaining < room) {
            std::memcpy(mBuffer + buffered, bytes, remaining);
            return;
        }
        std::memcpy(mBuffer + buffered, bytes, room);
        Transform(mBuffer);
        bytes += room;
        remaining -= room;
    }
    for (; remaining >= 64; remaining -= 64, bytes += 64)
        Transform(bytes);
    std::memcpy(mBuffer, bytes, remaining);
}

void Digest::Final(uint8_t* out)
{
    // The length is saved first because the padding below goes through Update, which advances
    // mBitCount.
    uint8_t length[8];
    WriteDigestWord(mBitCount[0], length);
    WriteDigestWord(mBitCount[1], length + 4);
    const uint32_t buffered = (mBitCount[0] >> 3) & 63;
    // Pads to 56 bytes modulo 64, so that the 8 length bytes complete a block. With 3 bytes
    // buffered it adds 53; with 60 it adds 60, reaching 120 = 64 + 56. The result lies in 1 to 64
    // and so fits the array.
    const uint32_t padCount = buffered < 56 ? 56 - buffered : 120 - buffered;
    uint8_t padding[64] = {0x80};
    Update(padding, static_cast<int32_t>(padCount));
    Update(length, 8);
    for (int i = 0; i < 4; ++i)
        WriteDigestWord(mState[i], out + 4 * i);
    std::memset(mState, 0, sizeof(mState));
    std::memset(mBitCount, 0, sizeof(mBitCount));
    std::memset(mBuffer, 0, sizeof(mBuffer));
}

void Digest::Transform(const uint8_t* block)
{
    uint32_t words[16];
    for (int i = 0; i < 16; ++i)
        words[i] = ReadDigestWord(block + 4 * i);
    uint32_t a = mState[0], b = mState[1], c = mState[2], d = mState[3];
    for (int step = 0; step < 64; ++step) {
        uint32_t mixed;
        int word;
        // The multipliers 5, 3 and 7 are odd, so each group of 16 steps reads each word once in a
        // different order: step 16 takes word 81 & 15 = 1, step 17 word 6.
        if (step < 16) {
            mixed = (b & c) | (~b & d);
            word = step;
        } else if (step < 32) {
            mixed = (b & d) | (c & ~d);
            word = (5 * step + 1) & 15;
        } else if (step < 48) {
            mixed = b ^ c ^ d;
            word = (3 * step + 5) & 15;
        } else {
            mixed = c ^ (b | ~d);
            word = (7 * step) & 15;
        }
        const uint32_t rotated = std::rotl(a + mixed + mSteps[step] + words[word], kRotations[step]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    // Adding to the old state, not replacing it, chains this block to those before it.
    mState[0] += a;
    mState[1] += b;
    mState[2] += c;
    mState[3] += d;
}

void ComputeDigest(uint8_t* out, const uint8_t* bytes, int32_t count, Digest::Steps steps)
{
    Digest digest(steps);
    digest.Update(bytes, count);
    digest.Final(out);
}

} // namespace Ro3
