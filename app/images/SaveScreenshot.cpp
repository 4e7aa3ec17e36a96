#include "app/images/SaveScreenshot.h"

#include "app/images/ImageLibrary.h"
#include "app/images/ImageLoader.h"
#include "core/system/DateTime.h"
#include "core/system/Log.h"
#include "render/Renderer.h"

#include <IL/il.h>
#include <IL/ilu.h>

#include <vector>

namespace Ro3 {

bool SaveScreenshot(Renderer& renderer, String* savedName)
{
    const int32_t width = renderer.GetWidth();
    const int32_t height = renderer.GetHeight();
    if (width <= 0 || height <= 0 || width > ImageLoader::MAX_EDGE || height > ImageLoader::MAX_EDGE) {
        LogError("SaveScreenshot: no usable frame size (%dx%d)", width, height);
        return false;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    renderer.GetFrameBuffer(pixels.data(), 0, 0, width, height);
    const String fileName = DateTime::Now().ToString() + ".png";
    if (savedName != nullptr)
        *savedName = fileName;
    ImageLibraryGuard guard;
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    bool saved = ilTexImage(static_cast<ILuint>(width), static_cast<ILuint>(height), 1, 3, IL_RGB, IL_UNSIGNED_BYTE,
                            pixels.data());
    saved = saved && ilSave(IL_PNG, fileName.GetText());
    if (!saved) {
        LogError("SaveScreenshot: could not save '%s': %s", fileName.GetText(), iluErrorString(ilGetError()));
        LogImageLibraryErrors();
    }
    ilDeleteImages(1, &image);
    return saved;
}

} // namespace Ro3
