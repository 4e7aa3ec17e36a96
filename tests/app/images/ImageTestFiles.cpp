#include "app/images/ImageTestFiles.h"

#include "app/images/ImageLibrary.h"

#include <IL/il.h>

#include <chrono>
#include <cstring>
#include <filesystem>

namespace Ro3Test {

bool WritePicture(const std::string& path, int32_t width, int32_t height, int32_t channels,
                  const std::vector<uint8_t>& pixels)
{
    const ILenum format = channels == 1 ? IL_LUMINANCE : channels == 3 ? IL_RGB : IL_RGBA;
    const bool jpeg = path.size() >= 4 && path.substr(path.size() - 4) == ".jpg";
    Ro3::ImageLibraryGuard guard;
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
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
    const auto base = std::filesystem::file_time_type::clock::now() - hours(24 * 30);
    std::filesystem::last_write_time(path, base + seconds(secondsAfterBase));
}

namespace {
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
} // namespace

std::vector<uint8_t> DdsHeader(uint32_t width, uint32_t height, uint32_t mipmaps, const char* fourCc, uint32_t caps,
                               uint32_t caps2, uint32_t depth)
{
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
        const uint32_t blocks = ((w < 4 ? 4 : w) / 4) * ((h < 4 ? 4 : h) / 4);
        for (uint32_t i = 0; i < blocks; ++i)
            file.insert(file.end(), block.begin(), block.end());
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return file;
}

} // namespace Ro3Test
