#pragma once
// Three-key Triple DES (EDE): encrypt with K1, decrypt with K2, encrypt with K3,
// under one initial and one final permutation. A key whose three parts are equal
// makes it single DES.
#include "core/codecs/BlockCipher.h"
#include "core/codecs/Des.h"

#include <cstdint>

namespace Ro3 {

class TripleDes : public BlockCipher {
public:
    // Bytes 0-7, 8-15 and 16-23 of the key are K1, K2 and K3, each big-endian.
    explicit TripleDes(const uint8_t* key);

    uint64_t Encrypt(uint64_t block) const override;
    uint64_t Decrypt(uint64_t block) const override;

private:
    Des mFirst;
    Des mSecond;
    Des mThird;
};

} // namespace Ro3
