#include "core/codecs/TripleDes.h"

namespace Ro3 {

TripleDes::TripleDes(const uint8_t* key) : mFirst(key), mSecond(key + 8), mThird(key + 16) {}

// Between two DES passes the final permutation of one and the initial permutation
// of the next cancel, so the three passes share one of each.
uint64_t TripleDes::Encrypt(uint64_t block) const
{
    const uint64_t permuted = Des::InitialPermutation(block);
    uint32_t left = static_cast<uint32_t>(permuted >> 32);
    uint32_t right = static_cast<uint32_t>(permuted);
    mFirst.EncryptRounds(left, right);
    mSecond.DecryptRounds(left, right);
    mThird.EncryptRounds(left, right);
    return Des::FinalPermutation((uint64_t(left) << 32) | right);
}

uint64_t TripleDes::Decrypt(uint64_t block) const
{
    const uint64_t permuted = Des::InitialPermutation(block);
    uint32_t left = static_cast<uint32_t>(permuted >> 32);
    uint32_t right = static_cast<uint32_t>(permuted);
    mThird.DecryptRounds(left, right);
    mSecond.EncryptRounds(left, right);
    mFirst.DecryptRounds(left, right);
    return Des::FinalPermutation((uint64_t(left) << 32) | right);
}

} // namespace Ro3
