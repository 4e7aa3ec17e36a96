#pragma once
// The renderer of the window-less system: scenes are updated and traversed,
// effects and textures are bound and counted, nothing is drawn and no
// graphics interface is touched. It reports advanced hardware, supports
// every effect and packs every colour to 0.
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
    void ReleaseHardwareResources() override {}
    bool BeginScene(Camera* camera, ShaderDef* shaderOverride = nullptr) override;
    void ClearBackBuffer(int32_t, int32_t, int32_t, int32_t) override {}
    void ClearBackBuffer() override {}
    void ClearZBuffer(int32_t, int32_t, int32_t, int32_t) override {}
    void ClearZBuffer() override {}
    void ClearStencilBuffer(int32_t, int32_t, int32_t, int32_t) override {}
    void ClearStencilBuffer() override {}
    void ClearBuffers(int32_t, int32_t, int32_t, int32_t) override {}
    void ClearBuffers() override {}
    void DisplayBackBuffer() override {}
    void GetFrameBuffer(uint8_t*, int32_t, int32_t, int32_t, int32_t) override {}
    void ReleaseTexture(void*, LTextureData*) override {}
    bool CreateTexture(LTexture*, Image*, bool) override { return true; }
    void Bind(LockableGeometry*) override {}
    VideoPlayer* CreateVideoPlayer(VideoResourceBase*, LTexture*) override { return nullptr; }
    void SetAlphaState(AlphaState*) override {}
    void SetCullState(CullState*) override {}
    void SetDitherState(DitherState*) override {}
    void SetFogState(FogState*) override {}
    void SetMaterialState(MaterialState*) override {}
    void SetShadeState(ShadeState*) override {}
    void SetWireframeState(WireframeState*) override {}
    void SetZBufferState(ZBufferState*) override {}
    void SetColorBufferState(ColorBufferState*) override {}
    void SetStencilBufferState(StencilBufferState*) override {}
    void SetColorState(ColorState*) override {}
    void SetZBiasState(ZBiasState*) override {}
    void EnableLighting(int32_t) override {}
    void DisableLighting() override {}
    void EnableLight(int32_t, int32_t, Light*) override {}
    void DisableLight(int32_t, Light*) override {}
    void EnableTexture(int32_t, int32_t, LockableEffect*) override {}
    void DisableTexture(int32_t, int32_t, LockableEffect*) override {}
    void SwitchTexture(int32_t, LTexture*) override {}
    void SetActiveTextureUnit(int32_t) override {}
    void EnableTexGen(int32_t, int32_t, LockableEffect*) override {}
    void DisableTexGen(int32_t, int32_t) override {}
    void SetTextureTransform(int32_t, LockableEffect*) override {}
    void RestoreTextureTransform(int32_t) override {}
    void ReplaceTextureTransform(int32_t, int32_t, LockableEffect*) override {}
    bool BeginRenderTarget(LTextureData*) override { return true; }
    void EndRenderTarget(LTextureData*) override {}
    bool BeginRenderTargets() override { return true; }
    void EndRenderTargets() override {}
    void SetWorldTransformation() override {}
    void RestoreWorldTransformation() override {}
    void SetScreenTransformation() override {}
    void RestoreScreenTransformation() override {}
    void DrawElements2() override {}
    void OnBeforeDraw() override {}
    uint32_t PackColor(float, float, float, float) override { return 0; }
    uint32_t ConvertColorOrder(uint32_t) override { return 0; }
    ColorRGBA UnpackColor(uint32_t) override { return ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f); }
};

} // namespace Ro3
