/*
 * Makes image bytes for tests along two paths: WritePicture has DevIL encode raw pixels to disk,
 * while the DDS and PNG builders assemble files byte by byte, so that a header can declare a size
 * its data does not hold. The JPEG functions take an existing file by value and return an altered
 * copy, which leaves the caller's bytes usable for the next case. DDS fields are stored low byte
 * first, PNG chunk fields and JPEG sizes high byte first.
 */
#include "app/images/ImageTestFiles.h"

#include "app/images/ImageLibrary.h"
#include "core/codecs/Crc32.h"

#include <IL/il.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace Ro3Test {

bool WritePicture(const std::string& path, int32_t width, int32_t height, int32_t channels,
                  const std::vector<uint8_t>& pixels)
{
    const ILenum format = channels == 1 ? IL_LUMINANCE : channels == 3 ? IL_RGB : IL_RGBA;
    // The match is case-sensitive, and a name with any other ending gets PNG data.
    const bool jpeg = path.size() >= 4 && path.substr(path.size() - 4) == ".jpg";
    Ro3::ImageLibraryGuard guard;
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    // DevIL gets no buffer length here, so pixels must hold width * height * channels bytes: 48
    // for 4 x 4 RGB.
    bool written = ilTexImage(static_cast<ILuint>(width), static_cast<ILuint>(height), 1,
                              static_cast<ILubyte>(channels), format, IL_UNSIGNED_BYTE,
                              const_cast<uint8_t*>(pixels.data()));
    // The given rows run top to bottom.
    ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
    ilSetInteger(IL_JPG_QUALITY, 99);
    written = written && ilSave(jpeg ? IL_JPG : IL_PNG, path.c_str());
    ilDeleteImages(1, &image);
    return written;
}

std::vector<uint8_t> SolidPixels(int32_t width, int32_t height, std::vector<uint8_t> colour)
{
    std::vector<uint8_t> pixels;
    for (int32_t i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), colour.begin(), colour.end());
    return pixels;
}

Ro3::Ptr<Ro3::FileIO> FolderAccess(const std::string& folder)
{
    Ro3::Ptr<Ro3::FileIO> fileIO(new Ro3::FileIO());
    fileIO->AddSearchPath(folder.c_str(), false, false);
    return fileIO;
}

void SetFileAge(const std::string& path, int64_t secondsAfterBase)
{
    using namespace std::chrono;
    // Thirty days back, so offsets below 2,592,000 seconds stay in the past.
    const auto base = std::filesystem::file_time_type::clock::now() - hours(24 * 30);
    std::filesystem::last_write_time(path, base + seconds(secondsAfterBase));
}

namespace {
// Overwrites four bytes in place, lowest first, so at + 4 must not pass the end: 0x1000 becomes 00
// 10 00 00.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
} // namespace

std::vector<uint8_t> DdsHeader(uint32_t width, uint32_t height, uint32_t mipmaps, const char* fourCc, uint32_t caps,
                               uint32_t caps2, uint32_t depth)
{
    // Four magic bytes plus the 124-byte header; fields not set below stay zero.
    std::vector<uint8_t> header(128, 0);
    std::memcpy(header.data(), "DDS ", 4);
    Put32(header, 4, 124);
    Put32(header, 12, height);
    Put32(header, 16, width);
    Put32(header, 24, depth);
    Put32(header, 28, mipmaps);
    Put32(header, 76, 32);
    Put32(header, 80, 4);
    std::memcpy(header.data() + 84, fourCc, 4);
    Put32(header, 108, caps);
    Put32(header, 112, caps2);
    return header;
}

std::vector<uint8_t> Dxt1Block(uint16_t first, uint16_t second, const int (&indices)[16])
{
    // Each row of four pixels fills one byte, two bits a pixel from the low end, so an index above
    // 3 would spill out of its two bits. Pixel 6 with index 3 sets 0x30 in byte 5.
    std::vector<uint8_t> block(8, 0);
    block[0] = static_cast<uint8_t>(first);
    block[1] = static_cast<uint8_t>(first >> 8);
    block[2] = static_cast<uint8_t>(second);
    block[3] = static_cast<uint8_t>(second >> 8);
    for (int pixel = 0; pixel < 16; ++pixel)
        block[4 + pixel / 4] |= static_cast<uint8_t>(indices[pixel] << (2 * (pixel % 4)));
    return block;
}

std::vector<uint8_t> SolidDxt1File(uint32_t width, uint32_t height, uint32_t mipmaps, uint16_t colour)
{
    std::vector<uint8_t> file = DdsHeader(width, height, mipmaps, "DXT1");
    const int zeros[16] = {};
    const std::vector<uint8_t> block = Dxt1Block(colour, 0, zeros);
    uint32_t w = width;
    uint32_t h = height;
    for (uint32_t level = 0; level < (mipmaps > 0 ? mipmaps : 1); ++level) {
        // Rounding up keeps partial blocks: 10 x 6 takes 3 x 2 blocks, its next level 5 x 3 takes
        // 2 x 1.
        const uint32_t blocks = ((w + 3) / 4) * ((h + 3) / 4);
        for (uint32_t i = 0; i < blocks; ++i)
            file.insert(file.end(), block.begin(), block.end());
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return file;
}

namespace {
void PutBig32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data)
{
    PutBig32(file, static_cast<uint32_t>(data.size()));
    // The CRC covers type and data while the length counts data alone, hence the joined copy.
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    file.insert(file.end(), typed.begin(), typed.end());
    PutBig32(file, Ro3::Crc32::Update(0, typed.data(), typed.size()));
}
} // namespace

std::vector<uint8_t> PngDeclaring(uint32_t width, uint32_t height, size_t dataBytes, bool ihdrFirst)
{
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBig32(header, width);
    PutBig32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, no interlace
    const std::vector<uint8_t> text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x'};
    if (!ihdrFirst)
        PutChunk(file, "tEXt", text);
    PutChunk(file, "IHDR", header);
    // A zlib stream of stored blocks of zeros; its Adler-32 of zeros is 1 + (count << 16).
    std::vector<uint8_t> data = {0x78, 0x01};
    size_t left = dataBytes;
    // The body runs at least once, so zero dataBytes still gives a final, empty block. 70000 gives
    // blocks of 65535 and 4465, only the second flagged as last.
    do {
        const uint16_t length = static_cast<uint16_t>(left > 65535 ? 65535 : left);
        left -= length;
        data.push_back(left == 0 ? 1 : 0);
        data.insert(data.end(), {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(~length), static_cast<uint8_t>(~length >> 8)});
        data.insert(data.end(), length, 0);
    } while (left > 0);
    // The modulo keeps the upper half below 65521: 66 zeros give 0x00420001.
    PutBig32(data, static_cast<uint32_t>(1 + ((dataBytes % 65521) << 16)));
    PutChunk(file, "IDAT", data);
    PutChunk(file, "IEND", {});
    return file;
}

std::vector<uint8_t> WithJpegSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height)
{
    // Segment after segment: marker, length, data.
    for (size_t at = 2; at + 9 < jpeg.size() && jpeg[at] == 0xFF;) {
        // The loop bound keeps at + 8, the last byte written below, inside the file.
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            // Height comes before width, after the length and a precision byte.
            jpeg[at + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<uint8_t>(height);
            jpeg[at + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<uint8_t>(width);
            break;
        }
        // The length counts its own two bytes but not the marker's: 00 10 moves on by 18.
        at += 2 + ((static_cast<size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3]);
    }
    return jpeg;
}

std::vector<uint8_t> WithExtraScans(std::vector<uint8_t> jpeg, int count)
{
    const std::vector<uint8_t> scan = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x12, 0x34};
    // The last two bytes are taken to be the end marker; inserting at this fixed index keeps every
    // added scan before them.
    const size_t end = jpeg.size() >= 2 ? jpeg.size() - 2 : 0;
    for (int i = 0; i < count; ++i)
        jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(end), scan.begin(), scan.end());
    return jpeg;
}

std::vector<uint8_t> WithSegmentPastTheEnd(std::vector<uint8_t> jpeg)
{
    if (jpeg.size() >= 2)
        jpeg.resize(jpeg.size() - 2);
    // 0xF42B declares 62,507 bytes, of which three are present.
    jpeg.insert(jpeg.end(), {0xFF, 0xE1, 0xF4, 0x2B, 0x00});
    return jpeg;
}

std::vector<uint8_t> ReadWhole(const std::string& path)
{
    // A file that cannot be opened yields an empty vector, with no error.
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace Ro3Test
