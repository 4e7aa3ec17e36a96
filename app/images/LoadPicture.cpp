/*
 * Picks the library's pixel format from the byte count, loads the file under the image library's
 * lock and converts the loaded image in place, so the id handed to IlPicture already has the
 * layout the caller asked for.
 */
#include "app/images/LoadPicture.h"

#include "app/images/IlPicture.h"
#include "app/images/ImageLibrary.h"
#include "core/system/LogCategories.h"

#include <IL/il.h>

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
    static const LibraryImageTexts texts{"LoadPicture(%s)", nullptr, "can not read file '%s': %s",
                                         "can not load file '%s': %s",
                                         "can not load file '%s': picture of %dx%d refused"};
    const uint32_t id = LoadLibraryImage(&fileIO, path, texts);
    if (id == 0)
        return nullptr;
    // The conversion works on the bound image, so LoadLibraryImage must leave its image bound. On
    // failure the id still belongs to this function and has to be deleted here.
    if (!ilConvertImage(format, IL_UNSIGNED_BYTE)) {
        LogErrorTo(gLogImageloader, texts.refused, path.GetText(), ilGetInteger(IL_IMAGE_WIDTH),
                   ilGetInteger(IL_IMAGE_HEIGHT));
        ILuint image = id;
        ilDeleteImages(1, &image);
        return nullptr;
    }
    return std::make_unique<IlPicture>(id, bytesPerPixel);
}

} // namespace Ro3
