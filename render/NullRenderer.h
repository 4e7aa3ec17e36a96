#pragma once
// The renderer of the window-less system: scenes are updated and traversed,
// effects and textures are bound and counted, nothing is drawn and no
// graphics interface is touched. It reports advanced hardware, supports
// every effect and packs every colour to 0; every other operation keeps the
// base's safe body.
#include "render/Renderer.h"

namespace Ro3 {

class NullRenderer : public Renderer {
public:
    // Takes both managers (either may be null) and gives each this renderer.
    NullRenderer(TextureManager* textureManager, ShaderManager* shaderManager);
    // Deletes the shader manager, then the texture manager.
    ~NullRenderer() override;

    int32_t GetHardwareLevel() override { return LEVEL_ADVANCED; }
    bool CheckEffectSupport(LockableEffect* effect) override;
    bool IsDeviceReady() override { return true; }
    bool BeginScene(Camera* camera, ShaderDef* shaderOverride = nullptr) override;
    bool CreateTexture(LTexture*, Image*, bool) override { return true; }
    bool BeginRenderTarget(LTextureData*) override { return true; }
    bool BeginRenderTargets() override { return true; }
    uint32_t PackColor(float, float, float, float) override { return 0; }
    uint32_t ConvertColorOrder(uint32_t) override { return 0; }
    ColorRGBA UnpackColor(uint32_t) override { return ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f); }
};

} // namespace Ro3
