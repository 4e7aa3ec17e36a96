#pragma once
// A file image definition whose picture is cut into slices (the tiles of a
// full-screen picture). The whole picture is loaded once and kept for as long
// as the definition lives, so every further slice is cut without reading the
// file again. Stored like its base.
#include "core/objects/Ptr.h"
#include "render/images/FileImageDefinition.h"
#include "render/images/Image.h"

#include <functional>
#include <mutex>

namespace Ro3 {

class SlicedFileImageDefinition : public FileImageDefinition {
    RO3_DECLARE_RTTI
public:
    SlicedFileImageDefinition();
    SlicedFileImageDefinition(const char* imageFileName, const char* alphaFileName);
    ~SlicedFileImageDefinition() override;

    // The whole picture, null until it has been loaded.
    Ptr<Image> GetCachedImage() const;
    // The whole picture, made by load on the first call (a failed load is
    // tried again by the next call). Slices of one picture may be cut on
    // several threads: the load runs under the definition's own lock.
    Ptr<Image> LoadOnce(const std::function<Ptr<Image>()>& load);

    int32_t GetMemoryUsed() const override;

private:
    Ptr<Image> mCachedImage;
    mutable std::mutex mCacheLock;
};

} // namespace Ro3
