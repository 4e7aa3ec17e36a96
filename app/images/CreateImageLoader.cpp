/*
 * Chooses who builds an image loader and starts it. A factory kept in one atomic for the whole
 * program is asked first, the built-in ImageLoader is the fallback, and the result is queued or
 * run on the spot.
 */
#include "app/images/CreateImageLoader.h"

#include "app/tasks/TaskManager.h"
#include "render/images/SlicedImageDefinition.h"

#include <atomic>

namespace Ro3 {

namespace {
// Null means no factory is installed; being atomic, it can be set while another thread creates
// loaders.
std::atomic<ImageLoaderFactory> gFactory{nullptr};
} // namespace

void SetImageLoaderFactory(ImageLoaderFactory factory) { gFactory.store(factory); }

Ptr<ImageLoader> CreateImageLoader(FileIO* fileIO, ImageDefinition* definition, int32_t skipLevels, int32_t maxSize,
                                   bool keepCompressed, TaskManager* taskManager, bool mipmaps)
{
    if (definition != nullptr && definition->IsDerived(SlicedImageDefinition::TYPE))
        skipLevels = 0;
    Ptr<ImageLoader> loader;
    if (const ImageLoaderFactory factory = gFactory.load())
        loader = factory(fileIO, definition, skipLevels, maxSize, keepCompressed, mipmaps);
    if (!loader)
        loader = new ImageLoader(fileIO, definition, skipLevels, maxSize, keepCompressed, mipmaps);
    // A refused task would never run: load at once instead.
    if (taskManager == nullptr || taskManager->AddTask(&ImageLoader::RunTask, loader.Get(), 0) == 0)
        loader->Load();
    // A queued loader may still be working when the caller receives it.
    return loader;
}

} // namespace Ro3
