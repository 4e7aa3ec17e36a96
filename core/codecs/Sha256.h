#pragma once
// SHA-256 (FIPS 180-2): the digest the updater identifies installed files and
// packets by. Fed in pieces, so that a file is digested block by block.
#include <cstdint>

namespace Ro3 {

class Sha256 {
public:
    static constexpr int32_t kDigestSize = 32;

    Sha256() { Init(); }

    void Init();
    // A null buffer or a count of 0 or less digests nothing.
    void Update(const uint8_t* bytes, int64_t count);
    // Pads, writes the 32-byte digest (big-endian words) into out and starts over.
    void Final(uint8_t* out);

    // Init, Update and Final in one call.
    static void Compute(uint8_t* out, const uint8_t* bytes, int64_t count);

private:
    void Transform(const uint8_t* block);

    uint32_t mState[8];
    uint64_t mBitCount;
    uint8_t mBuffer[64];
    int32_t mBuffered;
};

} // namespace Ro3
