#include "core/codecs/Sha256.h"

#include <cstring>

namespace Ro3 {

namespace {

// The fractional parts of the cube roots of the first 64 primes.
const uint32_t kRounds[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The fractional parts of the square roots of the first 8 primes.
const uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

uint32_t RotateRight(uint32_t value, int bits) { return (value >> bits) | (value << (32 - bits)); }

uint32_t ReadBig32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

} // namespace

void Sha256::Init()
{
    std::memcpy(mState, kInitialState, sizeof(mState));
    mBitCount = 0;
    mBuffered = 0;
}

void Sha256::Transform(const uint8_t* block)
{
    uint32_t words[64];
    for (int i = 0; i < 16; ++i)
        words[i] = ReadBig32(block + 4 * i);
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = RotateRight(words[i - 15], 7) ^ RotateRight(words[i - 15], 18) ^ (words[i - 15] >> 3);
        const uint32_t s1 = RotateRight(words[i - 2], 17) ^ RotateRight(words[i - 2], 19) ^ (words[i - 2] >> 10);
        words[i] = words[i - 16] + s0 + words[i - 7] + s1;
    }
    uint32_t a = mState[0], b = mState[1], c = mState[2], d = mState[3];
    uint32_t e = mState[4], f = mState[5], g = mState[6], h = mState[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t sum1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        const uint32_t choose = (e & f) ^ (~e & g);
        const uint32_t first = h + sum1 + choose + kRounds[i] + words[i];
        const uint32_t sum0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t second = sum0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + first;
        d = c;
        c = b;
        b = a;
        a = first + second;
    }
    mState[0] += a;
    mState[1] += b;
    mState[2] += c;
    mState[3] += d;
    mState[4] += e;
    mState[5] += f;
    mState[6] += g;
    mState[7] += h;
}

void Sha256::Update(const uint8_t* bytes, int64_t count)
{
    if (bytes == nullptr || count <= 0)
        return;
    mBitCount += static_cast<uint64_t>(count) * 8;
    while (count > 0) {
        if (mBuffered == 0 && count >= 64) {
            Transform(bytes);
            bytes += 64;
            count -= 64;
            continue;
        }
        const int64_t room = 64 - mBuffered;
        const int32_t taken = static_cast<int32_t>(count < room ? count : room);
        std::memcpy(mBuffer + mBuffered, bytes, static_cast<size_t>(taken));
        mBuffered += taken;
        bytes += taken;
        count -= taken;
        if (mBuffered == 64) {
            Transform(mBuffer);
            mBuffered = 0;
        }
    }
}

void Sha256::Final(uint8_t* out)
{
    const uint64_t bitCount = mBitCount;
    uint8_t padding[72] = {0x80};
    // The length goes into the last 8 bytes of a block: pad to 56 mod 64.
    const int32_t padLength = mBuffered < 56 ? 56 - mBuffered : 120 - mBuffered;
    Update(padding, padLength);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<uint8_t>(bitCount >> (56 - 8 * i));
    Update(length, 8);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<uint8_t>(mState[i] >> (24 - 8 * j));
    Init();
}

void Sha256::Compute(uint8_t* out, const uint8_t* bytes, int64_t count)
{
    Sha256 digest;
    digest.Update(bytes, count);
    digest.Final(out);
}

} // namespace Ro3
