#pragma once
// What the renderer and the application ask of the texture manager: the owner
// of every texture's renderer-side storage, which groups textures that show
// the same picture, loads pictures in the background and uploads them
// through the renderer. The platform system makes the one implementation and
// hands it to the renderer, which owns it from then on and gives it itself
// through Initialize.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class Image;
class LTexture;
class Renderer;
class VideoPlayer;

class TextureManager {
public:
    virtual ~TextureManager();

    // Stores the renderer that owns the manager.
    virtual void Initialize(Renderer* renderer) = 0;
    // Puts a texture under management and starts or completes its loading;
    // answers the result of the load step.
    virtual bool Bind(LTexture* texture, bool block) = 0;
    virtual void Unbind(LTexture* texture) = 0;
    // Once a frame on the main thread: finishes background loads.
    virtual void PrepareTextures() = 0;
    // No loader pending and every managed texture has storage.
    virtual bool AreAllTexturesLoaded() = 0;
    virtual bool HasTextureData(LTexture* texture) = 0;
    virtual bool HasLoaderFinished(LTexture* texture) = 0;
    virtual bool IsBound(LTexture* texture) = 0;
    // A bound texture runs its load step; an unbound one is bound.
    virtual bool Load(LTexture* texture, bool block) = 0;
    // Logs every managed texture with an active lock; true when any has one.
    virtual bool HasTextureLocks() = 0;
    // Drops every texture's storage (device loss, the developer key); the
    // per-frame step loads them again.
    virtual void ReleaseAll() = 0;
    // Drops the storage of the texture's group, so that it is loaded again.
    virtual void InvalidateTexture(LTexture* texture) = 0;
    // ReleaseAll, then every group lets go of its textures.
    virtual void Clear() = 0;
    // The first managed texture of that exact name, or null.
    virtual LTexture* FindTexture(const String& name) = 0;
    // The first managed texture with a file definition, or null.
    virtual LTexture* FindFirstFileTexture() = 0;
    // The 2 x 2 picture shown while a texture has none of its own.
    virtual Image* GetDummyImage() = 0;
    // Reads the texture replacements of the application's configuration.
    virtual void InitReplacements() = 0;
    // Points the groups of replaced textures at their replacement pictures.
    virtual void ReapplyReplacements() = 0;
    // The first replacement whose id equals the id ignoring case.
    virtual bool GetReplacement(const String& id, String& imageFileName, String& alphaFileName) = 0;
    // The memory listing of the renderer's debug output.
    virtual String GetStatisticsText() = 0;
    // The video player showing in the texture's group, or null.
    virtual VideoPlayer* GetVideoPlayer(LTexture* texture) = 0;
    // Hands the frame time to every video player.
    virtual void UpdateVideoPlayers(double appTime, double frameTime) = 0;
    // Whether block-compressed pictures stay compressed.
    virtual void SetCompression(bool allowed) = 0;
    // The largest texture edge (0: no limit).
    virtual void SetMaxTextureSize(int32_t size) = 0;

protected:
    TextureManager() = default;
};

} // namespace Ro3
