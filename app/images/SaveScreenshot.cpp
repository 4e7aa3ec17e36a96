/*
 * Copies a frame out of the renderer as RGB bytes and has the image library write it as a PNG. An
 * immediate save reads the shown frame, while the two deferred ones give the renderer a callback
 * that reads the back buffer later; all of them end in WriteFrame. The library lock is taken there
 * after the pixels have been read, so it is not held during the read. A static initialiser
 * installs the screenshot service.
 */
#include "app/images/SaveScreenshot.h"

#include "app/images/ImageLibrary.h"
#include "app/images/ImageLoader.h"
#include "core/system/DateTime.h"
#include "core/system/Log.h"
#include "app/application/ServiceFactories.h"
#include "platform/process/UserFolders.h"
#include "render/Renderer.h"

#include <IL/il.h>
#include <IL/ilu.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace Ro3 {

String ScreenshotName(int64_t seconds)
{
    DateTime time;
    time.SetTime(seconds);
    char name[64];
    std::snprintf(name, sizeof(name), "screenshot-%04d-%02d-%02d-%02d-%02d-%02d.png", time.GetYear(), time.GetMonth(),
                  time.GetDay(), time.GetHour(), time.GetMinute(), time.GetSecond());
    return String(name);
}

namespace {

// Reads the frame (the shown one, or the finished back buffer) and saves it
// as that file, its folder made when missing.
bool WriteFrame(Renderer& renderer, bool backBuffer, const String& fileName)
{
    const int32_t width = renderer.GetWidth();
    const int32_t height = renderer.GetHeight();
    if (width <= 0 || height <= 0 || width > ImageLoader::MAX_EDGE || height > ImageLoader::MAX_EDGE) {
        LogError("SaveScreenshot: no usable frame size (%dx%d)", width, height);
        return false;
    }
    // Room for three bytes a pixel without row padding: a 1920 x 1080 frame takes 6,220,800 bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    if (backBuffer)
        renderer.GetFrameBuffer(pixels.data(), 0, 0, width, height);
    else
        renderer.GetShownFrame(pixels.data(), 0, 0, width, height);
    const std::filesystem::path folder = std::filesystem::path(fileName.GetText()).parent_path();
    if (!folder.empty()) {
        std::error_code error;
        // The overload with an error code does not throw; a folder that could not be made shows up
        // below as a failed ilSave.
        std::filesystem::create_directories(folder, error);
    }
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

// Saves the frame into the folder under the name of the time.
bool SaveFrame(Renderer& renderer, bool backBuffer, const String& folder, String* savedName)
{
    const String name = ScreenshotName(DateTime::Now().GetSeconds());
    if (savedName != nullptr)
        *savedName = name;
    // Folder and name are joined as they stand, so the folder brings its own trailing separator:
    // "shots/" gives "shots/screenshot-...".
    return WriteFrame(renderer, backBuffer, folder.IsEmpty() ? name : folder + name);
}

} // namespace

bool SaveScreenshot(Renderer& renderer, const String& folder, String* savedName)
{
    return SaveFrame(renderer, false, folder, savedName);
}

void SaveNextShownFrame(Renderer& renderer, const String& folder, std::function<void(const String& savedName)> done)
{
    // Folder and callback are captured by value because the frame arrives after this call has
    // returned and its arguments may be gone.
    renderer.ReadNextShownFrame([folder, done = std::move(done)](Renderer& shown) {
        String saved;
        // SaveFrame stores the name before it writes the file, so the name must be cleared again
        // when the write fails.
        if (!SaveFrame(shown, true, folder, &saved))
            saved = String();
        if (done)
            done(saved);
    });
}

void SaveNextShownFrameAs(Renderer& renderer, const String& path, std::function<void(bool saved)> done)
{
    renderer.ReadNextShownFrame([path, done = std::move(done)](Renderer& shown) {
        const bool saved = WriteFrame(shown, true, path);
        if (done)
            done(saved);
    });
}

void InstallScreenshotService()
{
    GetServiceFactories().screenshot = [] {
        Renderer* renderer = Renderer::GetCurrent();
        if (renderer == nullptr) {
            LogError("SaveScreenshot: no renderer");
            return;
        }
        SaveNextShownFrame(*renderer, String(UserFolders::GetPictures().c_str()), [](const String& saved) {
            if (!saved.IsEmpty())
                LogInfo("SaveScreenshot: saved '%s'", saved.GetText());
        });
    };
}

namespace {
// The comma expression exists for its side effect: the service is set during static
// initialisation.
const bool gScreenshotServiceInstalled = (InstallScreenshotService(), true);
} // namespace

} // namespace Ro3
