#pragma once
// The 16-byte digest: MD5's structure (RFC 1321) with a table of 64 additive step
// constants chosen per program. The game and its servers use the game's own table
// (kGameDigestSteps in SharedConstants.h); with MD5's table the digest is plain MD5,
// which is what the updater computes.
#include <cstdint>
#include <span>

namespace Ro3 {

class Digest {
public:
    using Steps = std::span<const uint32_t, 64>;

    // The table is not copied; both standard tables live for the whole run.
    explicit Digest(Steps steps = GameSteps());

    void Init();
    // A negative count digests nothing.
    void Update(const uint8_t* bytes, int32_t count);
    // Pads, writes A, B, C and D little-endian into out (16 bytes) and clears the state.
    void Final(uint8_t* out);

    static Steps GameSteps();
    // MD5's table, floor(|sin(i + 1)| * 2^32), computed at first use.
    static Steps Md5Steps();

private:
    void Transform(const uint8_t* block);

    const uint32_t* mSteps;
    uint32_t mState[4];
    uint32_t mBitCount[2]; // low word first
    uint8_t mBuffer[64];
};

// Init, Update and Final in one call; the game's table unless another is given.
void ComputeDigest(uint8_t* out, const uint8_t* bytes, int32_t count, Digest::Steps steps = Digest::GameSteps());

} // namespace Ro3
