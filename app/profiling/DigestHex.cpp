/*
 * Digests the buffer into 16 bytes that start as zeros and returns them as hexadecimal text.
 */
#include "app/profiling/DigestHex.h"

#include "core/codecs/Digest.h"
#include "core/codecs/HexText.h"

namespace Ro3 {

String DigestHex(const uint8_t* bytes, int32_t length)
{
    uint8_t digest[16] = {};
    if (bytes != nullptr && length > 0)
        ComputeDigest(digest, bytes, length);
    return HexEncode(digest, 16);
}

} // namespace Ro3
