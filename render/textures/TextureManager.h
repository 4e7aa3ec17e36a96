#pragma once
// What the renderer and the application ask of the texture manager: the owner
// of every texture's renderer-side storage, which loads pictures in the
// background and uploads them through the renderer. The platform system makes
// the one implementation and hands it to the renderer, which owns it from then
// on and gives it itself through Initialize.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class LTexture;
class Renderer;

class TextureManager {
public:
    virtual ~TextureManager();

    // Stores the renderer that owns the manager.
    virtual void Initialize(Renderer* renderer) = 0;
    // Puts a texture under management and starts or completes its loading.
    virtual bool Bind(LTexture* texture, bool block) = 0;
    virtual void Unbind(LTexture* texture) = 0;
    // Once a frame on the main thread: finishes background loads.
    virtual void PrepareTextures() = 0;
    virtual bool AreAllTexturesLoaded() = 0;
    virtual bool Load(LTexture* texture, bool block) = 0;
    virtual bool HasTextureLocks() = 0;
    // Drops the texture's storage so that it is uploaded again.
    virtual void InvalidateTexture(LTexture* texture) = 0;
    // Drops every texture's storage (device loss, the developer key).
    virtual void ReleaseAll() = 0;
    // The memory listing of the renderer's debug output.
    virtual String GetStatisticsText() = 0;
    // Hands the frame time to every video player.
    virtual void UpdateVideoPlayers(double appTime, double frameTime) = 0;
    virtual void SetCompression(bool allowed) = 0;
    virtual void SetMaxTextureSize(int32_t size) = 0;

protected:
    TextureManager() = default;
};

} // namespace Ro3
