#include "app/profiling/DigestHex.h"

#include "core/codecs/Digest.h"

namespace Ro3 {

String DigestHex(const uint8_t* bytes, int32_t length)
{
    uint8_t digest[16] = {};
    if (bytes != nullptr && length > 0)
        ComputeDigest(digest, bytes, length);
    static const char digits[] = "0123456789abcdef";
    char text[33];
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 0x0f];
    }
    text[32] = 0;
    return String(text);
}

} // namespace Ro3
