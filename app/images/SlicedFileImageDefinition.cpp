/*
 * Keeps one whole picture behind a mutex for all its slices, and adds a fixed 12 bytes to the
 * memory figure, not the picture's pixels.
 */
#include "app/images/SlicedFileImageDefinition.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SlicedFileImageDefinition, "Ro3.SlicedFileImageDefinition", FileImageDefinition);
RO3_REGISTER_FACTORY(SlicedFileImageDefinition);

namespace {
// The cached image and the recorded size in the 32-bit layout the figure counts.
const int32_t kSlicedMemoryBytes = 12;
} // namespace

SlicedFileImageDefinition::SlicedFileImageDefinition() = default;

SlicedFileImageDefinition::SlicedFileImageDefinition(const char* imageFileName, const char* alphaFileName)
    : FileImageDefinition(imageFileName, alphaFileName)
{
}

SlicedFileImageDefinition::~SlicedFileImageDefinition() = default;

Ptr<Image> SlicedFileImageDefinition::GetCachedImage() const
{
    std::lock_guard<std::mutex> held(mCacheLock);
    return mCachedImage;
}

Ptr<Image> SlicedFileImageDefinition::LoadOnce(const std::function<Ptr<Image>()>& load)
{
    // Held while load runs, so a second thread waits and then gets the same picture. The mutex is
    // not recursive: load must not call LoadOnce or GetCachedImage on this definition.
    std::lock_guard<std::mutex> held(mCacheLock);
    if (!mCachedImage)
        mCachedImage = load();
    return mCachedImage;
}

int32_t SlicedFileImageDefinition::GetMemoryUsed() const
{
    return FileImageDefinition::GetMemoryUsed() + kSlicedMemoryBytes;
}

} // namespace Ro3
