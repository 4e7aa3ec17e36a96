#pragma once
// A definition that stands for a rectangle of another definition's picture:
// the tiles of a full-screen picture are each one of these over the same
// source. The source is not stored in object files.
#include "core/objects/Ptr.h"
#include "render/images/StaticImageDefinition.h"

#include <cstdint>

namespace Ro3 {

class SlicedImageDefinition : public StaticImageDefinition {
    RO3_DECLARE_RTTI
public:
    SlicedImageDefinition();
    SlicedImageDefinition(int32_t x, int32_t y, int32_t width, int32_t height, ImageDefinition* source);
    ~SlicedImageDefinition() override;

    int32_t GetX() const { return mX; }
    int32_t GetY() const { return mY; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    ImageDefinition* GetSource() const { return mSource.Get(); }
    void SetSource(ImageDefinition* source) { mSource = source; }

    // Record after the scene-object part: x, y, width, height (int32 each).
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    int32_t mX;
    int32_t mY;
    int32_t mWidth;
    int32_t mHeight;
    Ptr<ImageDefinition> mSource;
};

} // namespace Ro3
