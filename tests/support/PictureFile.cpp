#include "support/PictureFile.h"

#include <filesystem>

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

uintmax_t ShotSize(const std::string& path)
{
    std::error_code missing;
    const uintmax_t size = std::filesystem::file_size(path, missing);
    return missing ? 0 : size;
}

} // namespace Ro3Test
