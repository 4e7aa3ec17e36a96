#include "support/PictureFile.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include <IL/il.h>

namespace Ro3Test {

Picture LoadPicture(const std::string& path)
{
    ilInit();
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    Picture picture;
    if (ilLoadImage(path.c_str()) != IL_FALSE) {
        picture.width = ilGetInteger(IL_IMAGE_WIDTH);
        picture.height = ilGetInteger(IL_IMAGE_HEIGHT);
        // A size the file claims is checked before pixels are asked for.
        if (picture.width <= 0 || picture.height <= 0) {
            picture = Picture();
        } else {
            picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height * 3);
            if (ilCopyPixels(0, 0, 0, picture.width, picture.height, 1, IL_RGB, IL_UNSIGNED_BYTE,
                             picture.pixels.data()) == 0)
                picture = Picture();
        }
    }
    ilDeleteImages(1, &image);
    return picture;
}

namespace {

// The sky's pale blue: blue well above red and above green, and bright. The
// snow of the course is a paler, greyer blue (blue at most some 20 above red),
// the HUD's strips are dark.
bool IsSkyPixel(int r, int g, int b) { return b >= 200 && b - r >= 30 && b - g >= 15; }

} // namespace

std::string RaceFrameFinding(const Picture& picture)
{
    const size_t count = picture.pixels.size() / 3;
    if (count == 0)
        return "no picture";
    size_t sky = 0;
    std::map<uint32_t, size_t> colours;
    for (size_t i = 0; i < count; ++i) {
        const int r = picture.pixels[i * 3];
        const int g = picture.pixels[i * 3 + 1];
        const int b = picture.pixels[i * 3 + 2];
        if (IsSkyPixel(r, g, b))
            ++sky;
        ++colours[static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b)];
    }
    size_t flat = 0;
    for (const auto& [colour, pixels] : colours)
        flat = std::max(flat, pixels);
    // A race seen from behind its skier shows the slope below the horizon:
    // the sky takes a fifth of the frame or so, the snow's most common shade
    // about half.
    if (sky * 2 > count)
        return "the sky covers " + std::to_string(sky * 100 / count) + " % of the frame: no course drawn";
    if (flat * 5 > count * 4)
        return "one colour covers " + std::to_string(flat * 100 / count) + " % of the frame: nothing drawn";
    return std::string();
}

uintmax_t ShotSize(const std::string& path)
{
    std::error_code missing;
    const uintmax_t size = std::filesystem::file_size(path, missing);
    return missing ? 0 : size;
}

} // namespace Ro3Test
