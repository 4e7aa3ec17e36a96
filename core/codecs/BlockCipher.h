#pragma once
// A cipher on 8-byte blocks: the four operations Des and TripleDes share, in the
// order callers expect them. Blocks are read and written big-endian.
#include <cstdint>

namespace Ro3 {

class BlockCipher {
public:
    virtual ~BlockCipher() = default;

    // Process count / 8 whole blocks from input into output (the two may be the
    // same buffer); a remainder is ignored and a count below 8 does nothing.
    virtual void EncryptBlocks(const uint8_t* input, uint8_t* output, int32_t count) const;
    virtual void DecryptBlocks(const uint8_t* input, uint8_t* output, int32_t count) const;
    virtual void EncryptBlock(const uint8_t* input, uint8_t* output) const;
    virtual void DecryptBlock(const uint8_t* input, uint8_t* output) const;

    // The same on one block held as a number (first byte most significant).
    virtual uint64_t Encrypt(uint64_t block) const = 0;
    virtual uint64_t Decrypt(uint64_t block) const = 0;

    static uint64_t LoadBlock(const uint8_t* bytes);
    static void StoreBlock(uint64_t block, uint8_t* bytes);
};

} // namespace Ro3
