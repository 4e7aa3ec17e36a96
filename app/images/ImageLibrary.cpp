#include "app/images/ImageLibrary.h"

#include "app/images/ImageLoader.h"
#include "app/images/PictureCheck.h"
#include "core/files/FileIO.h"
#include "core/objects/Object.h"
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
    // The object reference lock comes first, on every thread: a deletion
    // runs inside the reference lock and may free a library picture (taking
    // this lock), while a loader holding this lock makes engine objects
    // (taking the reference lock). Taken in the other order the two wait
    // for each other for ever.
    Object::EnterReferenceLock();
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
    Object::LeaveReferenceLock();
}

void LogImageLibraryErrors()
{
    // The library keeps a short stack of errors; it answers "no error" once
    // it is empty.
    for (ILenum error = ilGetError(); error != IL_NO_ERROR; error = ilGetError())
        LogErrorTo(gLogImageloader, "%d: %s", static_cast<int>(error), iluErrorString(error));
}

void DeleteLibraryImage(uint32_t id)
{
    if (id == 0)
        return;
    ILuint image = id;
    ilDeleteImages(1, &image);
}

uint32_t LoadLibraryImage(FileIO* fileIO, const String& name, const LibraryImageTexts& texts)
{
    LogDebugTo(gLogImageloader, texts.start, name.GetText());
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    if (fileIO == nullptr || !fileIO->Load(name, bytes, size) || bytes == nullptr) {
        delete[] bytes;
        LogErrorTo(gLogImageloader, texts.unreadable, name.GetText(), iluErrorString(IL_COULD_NOT_OPEN_FILE));
        return 0;
    }
    if (texts.bytesRead != nullptr)
        LogDebugTo(gLogImageloader, texts.bytesRead, size);
    const uint32_t id = DecodeLibraryImage(bytes, size, name, texts);
    delete[] bytes;
    return id;
}

uint32_t DecodeLibraryImage(const uint8_t* bytes, int64_t size, const String& name, const LibraryImageTexts& texts)
{
    // The library's own type detection would hand the bytes to any of its
    // readers, some of which trust sizes that overflow their arithmetic.
    const PictureCheck::Type type = PictureCheck::GetType(bytes, size);
    const int64_t scans = type == PictureCheck::JPEG ? PictureCheck::CountJpegScans(bytes, size) : 0;
    const char* damage = nullptr;
    int64_t width = 0;
    int64_t height = 0;
    if (type == PictureCheck::UNKNOWN)
        damage = "no PNG or JPEG picture";
    else if (!PictureCheck::IsSafeToLoad(bytes, size) || scans < 0)
        damage = "picture cut short or damaged";
    else if (!PictureCheck::ReadDeclaredSize(bytes, size, width, height))
        damage = "picture size not found";
    else if (size > UINT32_MAX)
        damage = "picture too long";
    else if (scans > PictureCheck::MAX_JPEG_SCANS)
        damage = "too many scans";
    if (damage != nullptr) {
        LogErrorTo(gLogImageloader, texts.unloadable, name.GetText(), damage);
        return 0;
    }
    if (!PictureCheck::IsAcceptedSize(width, height)) {
        LogErrorTo(gLogImageloader, texts.refused, name.GetText(), static_cast<int>(width), static_cast<int>(height));
        return 0;
    }
    ILuint id = 0;
    ilGenImages(1, &id);
    ilBindImage(id);
    if (!ilLoadL(type == PictureCheck::PNG ? IL_PNG : IL_JPG, bytes, static_cast<ILuint>(size))) {
        LogErrorTo(gLogImageloader, texts.unloadable, name.GetText(), iluErrorString(ilGetError()));
        ilDeleteImages(1, &id);
        return 0;
    }
    const int32_t decodedWidth = ilGetInteger(IL_IMAGE_WIDTH);
    const int32_t decodedHeight = ilGetInteger(IL_IMAGE_HEIGHT);
    if (!PictureCheck::IsAcceptedSize(decodedWidth, decodedHeight)) {
        LogErrorTo(gLogImageloader, texts.refused, name.GetText(), decodedWidth, decodedHeight);
        ilDeleteImages(1, &id);
        return 0;
    }
    return id;
}

} // namespace Ro3
