/*
 * Hashes a key text into a 32-bit seed and XORs a buffer with the generator values drawn from it.
 * The keystream restarts on each call, so data must be unscrambled from the same first byte it was
 * scrambled from.
 */
#include "core/files/ScrambleFileData.h"

#include "core/math/MwcRandom.h"

namespace Ro3 {

uint32_t ScrambleKeyHash(const String& key)
{
    const String lower = key.ToLower();
    const char* text = lower.GetText();
    uint32_t hash = 5381;
    for (int32_t i = 0; i < lower.GetLength(); ++i) {
        const char byte = text[i] == '\\' ? '/' : text[i];
        // Bytes above 127 are sign-extended: 0xE9 counts as -23, lowering the hash instead of
        // adding 233.
        hash = hash * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(byte)));
    }
    return hash;
}

void ScrambleFileData(const String& key, void* buffer, int64_t byteCount)
{
    if (buffer == nullptr || byteCount <= 0)
        return;
    MwcRandom keystream(ScrambleKeyHash(key));
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    int64_t remaining = byteCount;
    while (remaining >= 4) {
        const uint32_t value = keystream.Next();
        bytes[0] ^= static_cast<uint8_t>(value);
        bytes[1] ^= static_cast<uint8_t>(value >> 8);
        bytes[2] ^= static_cast<uint8_t>(value >> 16);
        bytes[3] ^= static_cast<uint8_t>(value >> 24);
        bytes += 4;
        remaining -= 4;
    }
    if (remaining > 0) {
        const uint32_t value = keystream.Next();
        // Three bytes left take shifts 0, 8 and 16.
        for (int64_t i = 0; i < remaining; ++i)
            bytes[i] ^= static_cast<uint8_t>(value >> (8 * i));
    }
}

} // namespace Ro3
