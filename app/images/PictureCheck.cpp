#include "app/images/PictureCheck.h"

#include "app/images/ImageLoader.h"
#include "core/codecs/Crc32.h"

#include <cstring>

namespace Ro3 {

namespace {
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// JPEG markers that stand alone, without a length: the restart markers and TEM.
bool IsStandaloneMarker(uint8_t marker) { return (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01; }

// The frame headers SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC), which
// share their range.
bool IsFrameMarker(uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

const uint8_t kStartOfImage = 0xD8;
const uint8_t kEndOfImage = 0xD9;
const uint8_t kStartOfScan = 0xDA;

uint32_t ReadBig32(const uint8_t* bytes)
{
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}

uint32_t ReadBig16(const uint8_t* bytes) { return (static_cast<uint32_t>(bytes[0]) << 8) | bytes[1]; }

bool ReadPngSize(const uint8_t* bytes, int64_t size, int64_t& width, int64_t& height)
{
    // Signature, then the header chunk: length 13, "IHDR", width, height, ...
    if (size < 8 + 8 + 13 + 4 || ReadBig32(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return false;
    width = ReadBig32(bytes + 16);
    height = ReadBig32(bytes + 20);
    return true;
}

bool ReadJpegSize(const uint8_t* bytes, int64_t size, int64_t& width, int64_t& height)
{
    // Segments follow each other exactly: the decoder skips bytes between
    // them, so anything there is refused rather than guessed at.
    int64_t at = 2;
    while (at < size) {
        if (bytes[at] != 0xFF)
            return false;
        while (at < size && bytes[at] == 0xFF)
            ++at;
        if (at >= size)
            return false;
        const uint8_t marker = bytes[at++];
        if (marker == 0x00 || marker == kStartOfImage || marker == kEndOfImage || marker == kStartOfScan)
            return false;
        if (IsStandaloneMarker(marker))
            continue;
        if (at + 2 > size)
            return false;
        const int64_t length = ReadBig16(bytes + at);
        if (length < 2 || length > size - at)
            return false;
        if (IsFrameMarker(marker)) {
            // Precision, height, width, component count.
            if (length < 8)
                return false;
            height = ReadBig16(bytes + at + 3);
            width = ReadBig16(bytes + at + 5);
            return true;
        }
        at += length;
    }
    return false;
}
} // namespace

bool PictureCheck::IsPng(const uint8_t* bytes, int64_t size)
{
    return bytes != nullptr && size >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0;
}

bool PictureCheck::IsJpeg(const uint8_t* bytes, int64_t size)
{
    return bytes != nullptr && size >= 3 && bytes[0] == 0xFF && bytes[1] == kStartOfImage && bytes[2] == 0xFF;
}

PictureCheck::Type PictureCheck::GetType(const uint8_t* bytes, int64_t size)
{
    if (IsPng(bytes, size))
        return PNG;
    if (IsJpeg(bytes, size))
        return JPEG;
    return UNKNOWN;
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

bool PictureCheck::ReadDeclaredSize(const uint8_t* bytes, int64_t size, int64_t& width, int64_t& height)
{
    switch (GetType(bytes, size)) {
    case PNG: return ReadPngSize(bytes, size, width, height);
    case JPEG: return ReadJpegSize(bytes, size, width, height);
    default: return false;
    }
}

int64_t PictureCheck::CountJpegScans(const uint8_t* bytes, int64_t size)
{
    if (!IsJpeg(bytes, size))
        return 0;
    // Walks as the decoder does: whole segments by their lengths, coded data
    // after each scan header up to the next marker that is no restart, and
    // stray bytes skipped up to the next 0xFF.
    int64_t scans = 0;
    int64_t at = 2;
    while (at < size) {
        if (bytes[at] != 0xFF) {
            ++at;
            continue;
        }
        while (at < size && bytes[at] == 0xFF)
            ++at;
        if (at >= size)
            return -1;
        const uint8_t marker = bytes[at++];
        if (marker == kEndOfImage)
            break;
        if (marker == 0x00 || IsStandaloneMarker(marker) || marker == kStartOfImage)
            continue;
        if (at + 2 > size)
            return -1;
        const int64_t length = ReadBig16(bytes + at);
        if (length < 2 || length > size - at)
            return -1;
        at += length;
        if (marker != kStartOfScan)
            continue;
        ++scans;
        // The coded data: 0xFF is followed by 0x00 (a data byte), a restart
        // marker or more 0xFF, else a marker begins.
        while (at + 1 < size) {
            if (bytes[at] == 0xFF && bytes[at + 1] != 0x00 && bytes[at + 1] != 0xFF &&
                !IsStandaloneMarker(bytes[at + 1]))
                break;
            ++at;
        }
    }
    return scans;
}

bool PictureCheck::IsAcceptedSize(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= ImageLoader::MAX_EDGE && height <= ImageLoader::MAX_EDGE &&
           width * height <= ImageLoader::MAX_PIXELS;
}

} // namespace Ro3
