#pragma once
// Single DES (FIPS 46-3): one 64-bit key and the sixteen 48-bit round keys of its
// key schedule. The parity bits of the key are ignored, as the standard says.
#include "core/codecs/BlockCipher.h"

#include <cstdint>

namespace Ro3 {

class Des : public BlockCipher {
public:
    explicit Des(uint64_t key = 0);
    // The key from 8 bytes, first byte most significant.
    explicit Des(const uint8_t* key);

    void SetKey(uint64_t key);
    uint64_t GetKey() const { return mKey; }
    uint64_t GetRoundKey(int round) const { return mRoundKeys[round]; }

    uint64_t Encrypt(uint64_t block) const override;
    uint64_t Decrypt(uint64_t block) const override;

    // Building blocks for ciphers that chain several DES passes between one initial
    // and one final permutation: the sixteen rounds on the two halves, ending with
    // the halves exchanged as the standard's pre-output block has them.
    static uint64_t InitialPermutation(uint64_t block);
    static uint64_t FinalPermutation(uint64_t block);
    void EncryptRounds(uint32_t& left, uint32_t& right) const;
    void DecryptRounds(uint32_t& left, uint32_t& right) const;

private:
    uint64_t mKey;
    uint64_t mRoundKeys[16];
};

} // namespace Ro3
