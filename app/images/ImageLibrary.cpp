#include "app/images/ImageLibrary.h"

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

bool IsImageLibraryLockedByThisThread() { return tHeldCount > 0; }

void LogImageLibraryErrors()
{
    // The library keeps a short stack of errors; it answers "no error" once
    // it is empty.
    for (ILenum error = ilGetError(); error != IL_NO_ERROR; error = ilGetError())
        LogErrorTo(gLogImageloader, "%d: %s", static_cast<int>(error), iluErrorString(error));
}

} // namespace Ro3
