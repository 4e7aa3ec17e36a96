#include "app/images/LoadPicture.h"

#include "app/images/IlPicture.h"
#include "app/images/ImageLibrary.h"
#include "app/images/ImageLoader.h"
#include "app/images/PictureCheck.h"
#include "core/files/FileIO.h"
#include "core/system/LogCategories.h"

#include <IL/il.h>
#include <IL/ilu.h>

namespace Ro3 {

std::unique_ptr<Picture> LoadPicture(const String& path, FileIO& fileIO, int32_t bytesPerPixel)
{
    ILenum format = 0;
    switch (bytesPerPixel) {
    case 1: format = IL_LUMINANCE; break;
    case 3: format = IL_RGB; break;
    case 4: format = IL_RGBA; break;
    default: return nullptr;
    }
    ImageLibraryGuard guard;
    ILuint id = 0;
    ilGenImages(1, &id);
    ilBindImage(id);
    LogDebugTo(gLogImageloader, "LoadPicture(%s)", path.GetText());
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    if (!fileIO.Load(path, bytes, size) || bytes == nullptr) {
        LogErrorTo(gLogImageloader, "can not read file '%s': %s", path.GetText(), iluErrorString(IL_COULD_NOT_OPEN_FILE));
        ilDeleteImages(1, &id);
        return nullptr;
    }
    const bool whole = PictureCheck::IsSafeToLoad(bytes, size);
    const bool loaded = whole && size > 0 && ilLoadL(IL_TYPE_UNKNOWN, bytes, static_cast<ILuint>(size));
    delete[] bytes;
    if (!loaded) {
        LogErrorTo(gLogImageloader, "can not load file '%s': %s", path.GetText(),
                   whole ? iluErrorString(ilGetError()) : "picture cut short or damaged");
        ilDeleteImages(1, &id);
        return nullptr;
    }
    const int32_t width = ilGetInteger(IL_IMAGE_WIDTH);
    const int32_t height = ilGetInteger(IL_IMAGE_HEIGHT);
    if (width <= 0 || height <= 0 || width > ImageLoader::MAX_EDGE || height > ImageLoader::MAX_EDGE ||
        !ilConvertImage(format, IL_UNSIGNED_BYTE)) {
        LogErrorTo(gLogImageloader, "can not load file '%s': picture of %dx%d refused", path.GetText(), width, height);
        ilDeleteImages(1, &id);
        return nullptr;
    }
    return std::make_unique<IlPicture>(id, bytesPerPixel);
}

} // namespace Ro3
