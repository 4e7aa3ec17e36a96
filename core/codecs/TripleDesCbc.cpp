/*
 * Encrypts and decrypts whole buffers, XORing each plain block with the cipher block before it.
 * Both directions check the arguments, move an overlapping input aside, size the output and then
 * walk it in 8-byte steps. They must derive the same first chain value, which is why decryption
 * also calls Encrypt on the IV.
 */
#include "core/codecs/TripleDesCbc.h"

#include "core/codecs/TripleDes.h"
#include "core/system/Log.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace Ro3 {

namespace {
constexpr int32_t kBlockSize = 8;
constexpr int32_t kRefused = 2;

// True when the input lies in the output's buffer, which resizing could free.
bool Overlaps(const uint8_t* input, int32_t count, Array<uint8_t>& output)
{
    const uint8_t* begin = output.GetElements();
    if (begin == nullptr || input == nullptr || count <= 0)
        return false;
    // Measured by capacity, not count, since the slots past the count belong to the same
    // allocation.
    const uint8_t* end = begin + output.GetCapacity();
    // std::less orders pointers into unrelated buffers, for which a plain < gives no specified
    // result.
    std::less<const uint8_t*> before;
    return !before(input, begin) && before(input, end);
}
} // namespace

int32_t TripleDesCbcEncrypt(const uint8_t* key, const uint8_t* iv, const uint8_t* input, int32_t count,
                            Array<uint8_t>& output)
{
    // The upper limit on count keeps count + pad, with a pad of up to 8, from overflowing.
    if (key == nullptr || iv == nullptr || count < 0 || (count > 0 && input == nullptr) ||
        count > INT32_MAX - kBlockSize) {
        LogError("TripleDesCbcEncrypt: unusable arguments (%d bytes)", count);
        return kRefused;
    }
    std::vector<uint8_t> copy;
    if (Overlaps(input, count, output)) {
        copy.assign(input, input + count);
        input = copy.data();
    }
    const TripleDes cipher(key);
    // Whole blocks still get a full block of padding, so that decryption has a pad count to read:
    // 16 bytes get 8 and become 24, 13 get 3 and become 16.
    const int32_t pad = kBlockSize - count % kBlockSize;
    const int32_t total = count + pad;
    output.SetQuantity(total);
    uint8_t* out = output.GetElements();
    uint64_t chain = cipher.Encrypt(BlockCipher::LoadBlock(iv));
    for (int32_t at = 0; at < total; at += kBlockSize) {
        uint8_t plain[kBlockSize];
        // For 13 bytes the second block takes 5 and is filled with three bytes of value 3; for 16
        // the third block takes none.
        const int32_t taken = std::min(kBlockSize, count - at);
        if (taken > 0)
            std::memcpy(plain, input + at, static_cast<size_t>(taken));
        for (int32_t i = std::max(taken, 0); i < kBlockSize; ++i)
            plain[i] = static_cast<uint8_t>(pad);
        chain = cipher.Encrypt(BlockCipher::LoadBlock(plain) ^ chain);
        BlockCipher::StoreBlock(chain, out + at);
    }
    return 0;
}

int32_t TripleDesCbcDecrypt(const uint8_t* key, const uint8_t* iv, const uint8_t* input, int32_t count,
                            Array<uint8_t>& output, bool strict)
{
    if (key == nullptr || iv == nullptr || input == nullptr || count <= 0 || count % kBlockSize != 0) {
        LogError("TripleDesCbcDecrypt: %d bytes are not whole cipher blocks", count);
        output.SetQuantity(0);
        return kRefused;
    }
    std::vector<uint8_t> copy;
    if (Overlaps(input, count, output)) {
        copy.assign(input, input + count);
        input = copy.data();
    }
    const TripleDes cipher(key);
    output.SetQuantity(count);
    uint8_t* out = output.GetElements();
    uint64_t chain = cipher.Encrypt(BlockCipher::LoadBlock(iv));
    for (int32_t at = 0; at < count; at += kBlockSize) {
        const uint64_t block = BlockCipher::LoadBlock(input + at);
        BlockCipher::StoreBlock(cipher.Decrypt(block) ^ chain, out + at);
        // The next block chains from the cipher text, not from the plain text just stored.
        chain = block;
    }
    const int32_t pad = out[count - 1];
    bool good = pad >= 1 && pad <= kBlockSize;
    // Starts at 2 because the last byte is the pad count itself. A pad of 3 checks out[count - 2]
    // and out[count - 3]; count is at least 8 here, so the index stays in range.
    for (int32_t i = 2; good && strict && i <= pad; ++i)
        good = out[count - i] == pad;
    if (!good) {
        LogWarning("TripleDesCbcDecrypt: bad padding");
        return kRefused;
    }
    output.SetQuantity(count - pad);
    return 0;
}

} // namespace Ro3
