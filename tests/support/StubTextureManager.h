#pragma once
// A texture manager that manages nothing, for renderers under test: binding
// and loading do nothing and answer as the test chose (succeeded by default),
// no texture is found, bound or holding data, and every other operation does
// nothing. Tests derive from it and override the operations they watch.
#include "render/textures/TextureManager.h"

namespace Ro3Test {

class StubTextureManager : public Ro3::TextureManager {
public:
    explicit StubTextureManager(bool bindsAndLoads = true) : mBindsAndLoads(bindsAndLoads) {}
    void Initialize(Ro3::Renderer*) override {}
    bool Bind(Ro3::LTexture*, bool) override { return mBindsAndLoads; }
    void Unbind(Ro3::LTexture*) override {}
    void PrepareTextures() override {}
    bool AreAllTexturesLoaded() override { return true; }
    bool Load(Ro3::LTexture*, bool) override { return mBindsAndLoads; }
    bool HasTextureLocks() override { return false; }
    bool HasTextureData(Ro3::LTexture*) override { return false; }
    bool HasLoaderFinished(Ro3::LTexture*) override { return false; }
    bool IsBound(Ro3::LTexture*) override { return false; }
    void InvalidateTexture(Ro3::LTexture*) override {}
    void Clear() override {}
    Ro3::LTexture* FindTexture(const Ro3::String&) override { return nullptr; }
    Ro3::LTexture* FindFirstFileTexture() override { return nullptr; }
    Ro3::Image* GetDummyImage() override { return nullptr; }
    void InitReplacements() override {}
    void ReapplyReplacements() override {}
    bool GetReplacement(const Ro3::String&, Ro3::String&, Ro3::String&) override { return false; }
    Ro3::VideoPlayer* GetVideoPlayer(Ro3::LTexture*) override { return nullptr; }
    void ReleaseAll() override {}
    Ro3::String GetStatisticsText() override { return Ro3::String(); }
    void UpdateVideoPlayers(double, double) override {}
    void SetCompression(bool) override {}
    void SetMaxTextureSize(int32_t) override {}

private:
    bool mBindsAndLoads;
};

} // namespace Ro3Test
