#pragma once
// Makes the loader of an image definition and runs it: queued on the task
// manager with priority 0 when one is given, else at once.
#include "app/images/ImageLoader.h"
#include "core/objects/Ptr.h"

#include <cstdint>

namespace Ro3 {

class FileIO;
class ImageDefinition;
class TaskManager;

// An application that makes loaders of its own installs this once it has
// started; it is asked first and may answer null to leave the choice here.
using ImageLoaderFactory = Ptr<ImageLoader> (*)(FileIO* fileIO, ImageDefinition* definition, int32_t skipLevels,
                                                int32_t maxSize, bool keepCompressed, bool mipmaps);
void SetImageLoaderFactory(ImageLoaderFactory factory);

// skipLevels becomes 0 for a slice definition.
Ptr<ImageLoader> CreateImageLoader(FileIO* fileIO, ImageDefinition* definition, int32_t skipLevels, int32_t maxSize,
                                   bool keepCompressed, TaskManager* taskManager, bool mipmaps);

} // namespace Ro3
