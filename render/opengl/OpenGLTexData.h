#pragma once
// The OpenGL storage of a texture: a texture name and, for a render target,
// a frame-buffer object with a depth render buffer. OpenGLTexData2d holds a
// 2D texture, OpenGLTexDataCube a cube map; both delete their OpenGL objects
// when the last texture lets go of them. Their contents live only in OpenGL
// and are never stored.
#include "render/textures/LTextureData.h"

#include <cstdint>

namespace Ro3 {

class Image;
class LTexture;
class OpenGLRenderer;
class TexParams;

class OpenGLTexData : public LTextureData {
    RO3_DECLARE_RTTI
public:
    ~OpenGLTexData() override;
    static OpenGLTexData* Of(LTextureData* data);

    bool IsMade() const { return mCreated; }
    uint32_t GetTextureName() const { return mTextureName; }
    uint32_t GetFrameBuffer() const { return mFrameBuffer; }
    uint32_t GetDepthRenderBuffer() const { return mDepthRenderBuffer; }
    // The last mip level uploaded (the texture's maximum level).
    int32_t GetLastLevel() const { return mLastLevel; }
    bool LoadFromBuffer(const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, bool) override { return false; }
    int32_t GetMemoryUsed() const override;

protected:
    OpenGLTexData();
    void DeleteObjects();

    // The steps both kinds of texture take to be made: a new texture name
    // bound to the target; the size halved until it fits the renderer's
    // largest texture (the halvings returned); a frame-buffer object with a
    // depth render buffer drawing into the texture (left bound, unchecked);
    // and last the sampling parameters, after which the texture counts as made.
    void GenerateAndBind(uint32_t target);
    static int32_t GetMaxSize(OpenGLRenderer* renderer);
    int32_t FitSize(int32_t maxSize, int32_t width, int32_t height);
    void AttachDepthBuffer(uint32_t textureTarget);
    void FinishCreate(uint32_t target, const TexParams& sampling, OpenGLRenderer* renderer);

    bool mCreated;
    uint32_t mTextureName;
    uint32_t mFrameBuffer;
    uint32_t mDepthRenderBuffer;
    int32_t mLastLevel;

    friend class OpenGLRenderer;
};

class OpenGLTexData2d : public OpenGLTexData {
    RO3_DECLARE_RTTI
public:
    OpenGLTexData2d();
    ~OpenGLTexData2d() override;

    // Uploads the image (or, without one, empty storage of the texture's
    // size for a render target), skipping skipLevels mip levels and as many
    // more as the largest texture size needs.
    static OpenGLTexData2d* Create(Image* image, LTexture* texture, int32_t skipLevels, OpenGLRenderer* renderer);
    // The frame-buffer object and depth render buffer of a render target.
    bool CreateFrameBuffer(bool withDepth);
    // A frame of BGRA pixels into level 0.
    bool LoadFromBuffer(const uint8_t* source, int32_t unused, int32_t width, int32_t rows, int32_t unused2,
                        int32_t pitch, bool bottomUp) override;
};

class OpenGLTexDataCube : public OpenGLTexData {
    RO3_DECLARE_RTTI
public:
    OpenGLTexDataCube();
    ~OpenGLTexDataCube() override;

    static OpenGLTexDataCube* Create(Image* image, LTexture* texture, int32_t skipLevels, OpenGLRenderer* renderer);
};

} // namespace Ro3
