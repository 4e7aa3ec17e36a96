#include "app/images/PictureCheck.h"

#include "core/codecs/Crc32.h"

#include <cstring>

namespace Ro3 {

namespace {
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t ReadBig32(const uint8_t* bytes)
{
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}
} // namespace

bool PictureCheck::IsPng(const uint8_t* bytes, int64_t size)
{
    return bytes != nullptr && size >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0;
}

bool PictureCheck::IsSafeToLoad(const uint8_t* bytes, int64_t size)
{
    if (!IsPng(bytes, size))
        return true;
    int64_t at = 8;
    // Each chunk: length, type, data, CRC-32 of type and data.
    while (at + 12 <= size) {
        const int64_t length = ReadBig32(bytes + at);
        if (length > size - at - 12)
            return false;
        const uint8_t* type = bytes + at + 4;
        const uint32_t stored = ReadBig32(type + 4 + length);
        if (Crc32::Update(0, type, static_cast<size_t>(4 + length)) != stored)
            return false;
        if (std::memcmp(type, "IEND", 4) == 0)
            return true;
        at += 12 + length;
    }
    return false;
}

} // namespace Ro3
