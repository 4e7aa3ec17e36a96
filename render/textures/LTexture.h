#pragma once
// The engine's texture: what effects, meshes, the GUI and the shader layer
// hold to put a picture on a surface. It carries an image definition (where
// its pixels come from), a blending and a sampling block, and once the
// texture manager has loaded it, the renderer's storage. Render targets are
// textures without a definition that get empty storage of their size.
//
// Several threads may look at a texture while the main thread draws, so each
// texture has its own critical section, held only inside one operation, and
// four lock flags for the longer phases: a pixel writer takes the data lock,
// the renderer takes the renderer lock while the texture is bound to a unit,
// parameter writers take the blend or sampling lock. The renderer lock is
// refused while any flag is set, and every other lock while the renderer lock
// is.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "render/images/ImageDefinition.h"
#include "render/textures/BlendParams.h"
#include "render/textures/LTextureData.h"
#include "render/textures/TexParams.h"

#include <cstdint>
#include <mutex>

namespace Ro3 {

class Image;
class Renderer;
class Texture;

class LTexture : public Object {
    RO3_DECLARE_RTTI
public:
    enum TextureTypes : int32_t { TT_2D = 0, TT_RESERVED = 1, TT_CUBE = 2, TT_QUANTITY = 3 };
    // The stored record after the Object part.
    static constexpr int32_t RECORD_BYTES = BlendParams::RECORD_BYTES + 6 * 4 + 16 + 4 + 4 + 3 * 4 + 1 + 1 + 4 + 4;

    // Default blocks, shared, no render target, type 0, size 0 x 0 x 1; the
    // definition held counted (may be null: the stream factory's texture).
    explicit LTexture(ImageDefinition* definition = nullptr);
    // A render target: no definition, not shared.
    LTexture(int32_t textureType, int32_t format, int32_t depthBuffer, int32_t width, int32_t height, int32_t depth);
    // Converts a legacy texture: both blocks from its words (anisotropy 1, a
    // missing border colour becomes white), its size, format, definition and
    // name; shared. Without one: 1 x 1 x 1, no definition, named "empty".
    explicit LTexture(const Texture* legacy);
    // Logs each lock still held, leaves the renderer's texture manager, then
    // lets go of the definition and the storage.
    ~LTexture() override;

    // True when both blocks hold the same modes and words and the definitions
    // match: two file definitions by their image and alpha names (exact
    // case), any other by identity (or none on both). The blend colour takes
    // no part.
    virtual bool IsEqual(const LTexture* other) const;

    // ---- The lock flags

    // The writable blending block, or null while it or the renderer lock is
    // held. Releasing recomputes the hashes from what was written.
    BlendParams* AcquireBlendParamsLock();
    void ReleaseBlendParamsLock();
    // The writable sampling block, or null while it or the renderer lock is held.
    TexParams* AcquireTexParamsLock();
    void ReleaseTexParamsLock();
    // Refused while any of the four flags is set.
    bool AcquireRendererLock();
    void ReleaseRendererLock();
    // The storage, or null: refused while the renderer or the data lock is
    // held or the renderer's device is not ready; without storage nothing is
    // locked.
    LTextureData* AcquireLTextureDataLock();
    void ReleaseLTextureDataLock();
    bool IsLocked();

    // Through the blending lock; nothing when it is refused.
    void SetApplyMode(int32_t mode);
    // Replaces the storage even while the texture is locked (logged then):
    // the texture manager re-uploads textures the renderer holds bound.
    void SetTextureData(LTextureData* data);
    LTextureData* GetTextureData() const { return mTextureData.Get(); }
    // Takes effect on sharing only before the texture is bound.
    void SetShared(bool shared);
    bool IsShared() const { return mIsShared; }
    // Asks the renderer's texture manager to drop and reload the storage;
    // without a renderer the storage is dropped.
    void Invalidate();
    // Set by the texture manager's Bind, cleared when the manager goes; not counted.
    void SetRenderer(Renderer* renderer) { mRenderer = renderer; }
    Renderer* GetRenderer() const { return mRenderer; }
    // Cube map for an image with six faces, else two-dimensional.
    void SetTypeFromImage(const Image* image);

    // Read access to the blocks; writing goes through the locks.
    const BlendParams& GetBlendParams() const { return mBlendParams; }
    const TexParams& GetTexParams() const { return mTexParams; }
    int64_t GetBlendParamsHash() const { return mBlendParams.Hash; }
    int64_t GetTexParamsHash() const { return mTexParams.Hash; }
    // 59 x sampling hash + 61 x blending hash + 67 x width + 71 x height +
    // 73 x depth + 79 x format.
    int64_t GetStateHash() const { return mStateHash; }
    int32_t GetTextureType() const { return mTextureType; }
    int32_t GetDepthBuffer() const { return mDepthBuffer; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t GetDepth() const { return mDepth; }
    // The size as uploaded (the manager copies it from the storage).
    void SetSize(int32_t width, int32_t height);
    int32_t GetFormat() const { return mFormat; }
    bool IsRenderTarget() const { return mIsRenderTarget; }
    ImageDefinition* GetImageDefinition() const { return mImageDefinition.Get(); }
    // Set when the renderer binds the texture for drawing, cleared each frame
    // by the texture manager.
    bool IsUsedThisFrame() const { return mUsedThisFrame; }
    void SetUsedThisFrame(bool used) { mUsedThisFrame = used; }

    // Record after the Object part: the blending block (mode, colour, sixteen
    // words), the six sampling words, border colour, bias, anisotropy, width,
    // height, depth, render-target and shared bytes, type and the
    // definition's reference. A word outside its table fails the load; a
    // stored trilinear filter loads as anisotropic at the middle level.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    void ComputeHashes();
    void ComputeStateHash();

    Ptr<LTextureData> mTextureData;
    BlendParams mBlendParams;
    TexParams mTexParams;
    int64_t mStateHash;
    int32_t mTextureType;
    int32_t mDepthBuffer;
    int32_t mWidth;
    int32_t mHeight;
    int32_t mDepth;
    int32_t mFormat;
    bool mIsRenderTarget;
    bool mIsShared;
    Ptr<ImageDefinition> mImageDefinition;
    bool mUsedThisFrame;
    bool mDataLocked;
    bool mRendererLocked;
    bool mBlendParamsLocked;
    bool mTexParamsLocked;
    // Re-entrant: Invalidate asks the texture manager, which sets the
    // storage of this texture while the lock is held.
    std::recursive_mutex mLock;
    Renderer* mRenderer;
};

} // namespace Ro3
