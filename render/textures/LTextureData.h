#pragma once
// The renderer-side storage of a texture: what a renderer's CreateTexture
// makes once a picture is loaded (or for a render target, at its size). Each
// renderer derives its own kind; textures share it through counted pointers.
#include "core/objects/Object.h"

#include <cstdint>

namespace Ro3 {

class LTextureData : public Object {
    RO3_DECLARE_RTTI
public:
    ~LTextureData() override;

    // Copies a block of pixels (a video frame) into the first level: rows of
    // width pixels, pitch bytes apart in the source, the last row first when
    // bottomUp is set. The two unnamed words are kept for the renderer kinds'
    // own use.
    virtual bool LoadFromBuffer(const uint8_t* source, int32_t unused, int32_t width, int32_t rows, int32_t unused2,
                                int32_t pitch, bool bottomUp) = 0;

    // The size actually held, after a too-large picture was shrunk.
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    // 1 for two-dimensional storage.
    int32_t GetDepth() const { return mDepth; }
    int32_t GetOmittedLevels() const { return mOmittedLevels; }
    // The renderer object exists.
    bool IsCreated() const { return mIsCreated; }

    int32_t GetMemoryUsed() const override;

protected:
    LTextureData();

    int32_t mWidth;
    int32_t mHeight;
    int32_t mDepth;
    int32_t mOmittedLevels;
    bool mIsCreated;
};

} // namespace Ro3
