#include "app/images/ImageLibrary.h"

#include "app/images/ImageLoader.h"
#include "app/images/PictureCheck.h"
#include "core/files/FileIO.h"
#include "core/system/LogCategories.h"

#include <IL/il.h>
#include <IL/ilu.h>

#include <mutex>

namespace Ro3 {

namespace {
std::recursive_mutex& LibraryMutex()
{
    // Made on first use and never destroyed: loaders may still run while
    // static objects are torn down at exit.
    static std::recursive_mutex* mutex = new std::recursive_mutex();
    return *mutex;
}

thread_local int tHeldCount = 0;

void StartLibrary()
{
    ilInit();
    iluInit();
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
    ilEnable(IL_FILE_OVERWRITE);
}
} // namespace

void LockImageLibrary()
{
    LibraryMutex().lock();
    static bool started = false;
    if (!started) {
        started = true;
        StartLibrary();
    }
    ++tHeldCount;
}

void UnlockImageLibrary()
{
    if (tHeldCount <= 0)
        return;
    --tHeldCount;
    LibraryMutex().unlock();
}

void LogImageLibraryErrors()
{
    // The library keeps a short stack of errors; it answers "no error" once
    // it is empty.
    for (ILenum error = ilGetError(); error != IL_NO_ERROR; error = ilGetError())
        LogErrorTo(gLogImageloader, "%d: %s", static_cast<int>(error), iluErrorString(error));
}

uint32_t LoadLibraryImage(FileIO* fileIO, const String& name, const LibraryImageTexts& texts)
{
    ILuint id = 0;
    ilGenImages(1, &id);
    ilBindImage(id);
    LogDebugTo(gLogImageloader, texts.start, name.GetText());
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    if (fileIO == nullptr || !fileIO->Load(name, bytes, size) || bytes == nullptr) {
        LogErrorTo(gLogImageloader, texts.unreadable, name.GetText(), iluErrorString(IL_COULD_NOT_OPEN_FILE));
        ilDeleteImages(1, &id);
        return 0;
    }
    if (texts.bytesRead != nullptr)
        LogDebugTo(gLogImageloader, texts.bytesRead, size);
    const bool whole = PictureCheck::IsSafeToLoad(bytes, size);
    const bool loaded = whole && size > 0 && ilLoadL(IL_TYPE_UNKNOWN, bytes, static_cast<ILuint>(size));
    delete[] bytes;
    if (!loaded) {
        LogErrorTo(gLogImageloader, texts.unloadable, name.GetText(),
                   whole ? iluErrorString(ilGetError()) : "picture cut short or damaged");
        ilDeleteImages(1, &id);
        return 0;
    }
    const int32_t width = ilGetInteger(IL_IMAGE_WIDTH);
    const int32_t height = ilGetInteger(IL_IMAGE_HEIGHT);
    if (width <= 0 || height <= 0 || width > ImageLoader::MAX_EDGE || height > ImageLoader::MAX_EDGE) {
        LogErrorTo(gLogImageloader, texts.refused, name.GetText(), width, height);
        ilDeleteImages(1, &id);
        return 0;
    }
    return id;
}

} // namespace Ro3
