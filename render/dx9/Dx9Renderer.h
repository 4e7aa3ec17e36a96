#pragma once
// The renderer on the Direct3D 9 layer (platform/d3d9/), which itself draws
// on the window's OpenGL context: the device with its creation fallbacks and
// lost-device cycle, the camera's matrices and viewport, the render states,
// lights and texture stages, hardware buffers and drawing. It draws the same
// scenes as the OpenGL renderer, and its pictures are compared with that
// renderer's in the tests.
#include "platform/d3d9/D3d9Types.h"
#include "render/Renderer.h"

#include <cstdint>

namespace Ro3 {

class D3d9CapsSource;
class IDirect3D9;
class IDirect3DDevice9;
class IDirect3DIndexBuffer9;
class Dx9IndexBuffer;
class IDirect3DSurface9;
class SdlWindow;
class TexParams;

class Dx9Renderer : public Renderer {
public:
    // Always made; the device-created flag tells whether a device exists.
    // The caps source answers what the adapters offer (the OpenGL context's
    // without one; tests play other machines with a fake). With
    // searchPerfHud set an adapter named for the performance tool is tried
    // first. The renderer owns both managers from here on.
    Dx9Renderer(SdlWindow* window, const FrameBufferDescription& frameBuffer, int32_t width, int32_t height,
                TextureManager* textureManager, ShaderManager* shaderManager, bool searchPerfHud = false,
                const D3d9CapsSource* capsSource = nullptr);
    ~Dx9Renderer() override;

    // ---- Device and frame
    int32_t GetHardwareLevel() override { return 0; }
    bool CheckEffectSupport(LockableEffect* effect) override;
    bool IsDeviceReady() override { return !mDeviceLost; }
    void ReleaseHardwareResources() override { NotifyDeviceLost(); }
    bool BeginScene(Camera* camera, ShaderDef* shaderOverride = nullptr) override;
    void EndScene() override;
    void ClearBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void ClearBackBuffer() override;
    void ClearZBuffer(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void ClearZBuffer() override;
    void ClearStencilBuffer(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void ClearStencilBuffer() override;
    void ClearBuffers(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void ClearBuffers() override;
    void DisplayBackBuffer() override;
    // Rows from the bottom of the rectangle up, 3 bytes a pixel (R, G, B);
    // y counts from the bottom of the back buffer, as in the OpenGL renderer.
    void GetFrameBuffer(uint8_t* destination, int32_t x, int32_t y, int32_t width, int32_t height) override;
    void ReleaseTexture(void* handle, LTextureData* data) override;
    bool CreateTexture(LTexture* texture, Image* image, bool skipLevels) override;
    void Bind(LockableGeometry* geometry) override;

    // ---- States
    void SetAlphaState(AlphaState* state) override;
    void SetCullState(CullState* state) override;
    void SetDitherState(DitherState* state) override;
    void SetFogState(FogState* state) override;
    void SetMaterialState(MaterialState* state) override;
    void SetShadeState(ShadeState* state) override;
    void SetWireframeState(WireframeState* state) override;
    void SetZBufferState(ZBufferState* state) override;
    void SetColorBufferState(ColorBufferState* state) override;
    void SetStencilBufferState(StencilBufferState* state) override;
    void SetColorState(ColorState* state) override;
    void SetZBiasState(ZBiasState* state) override;

    // ---- Lights
    void EnableLighting(int32_t lightParts) override;
    void DisableLighting() override;
    void EnableLight(int32_t lightParts, int32_t index, Light* light) override;
    void DisableLight(int32_t index, Light* light) override;

    // ---- Texture units
    void SwitchTexture(int32_t unit, LTexture* texture) override;
    void EnableTexture(int32_t unit, int32_t textureIndex, LockableEffect* effect) override;
    void DisableTexture(int32_t unit, int32_t unused, LockableEffect* unusedEffect) override;
    void SetActiveTextureUnit(int32_t unit) override { mActiveTextureUnit = unit; }
    void EnableTexGen(int32_t unit, int32_t textureIndex, LockableEffect* effect) override;
    void DisableTexGen(int32_t unit, int32_t mode) override;
    void SetTextureTransform(int32_t unit, LockableEffect* effect) override;
    void RestoreTextureTransform(int32_t unit) override;
    void ReplaceTextureTransform(int32_t, int32_t, LockableEffect*) override {}

    // ---- Render targets (not yet drawn into through the layer: refused)
    bool BeginRenderTarget(LTextureData* data) override;
    void EndRenderTarget(LTextureData* data) override;
    bool BeginRenderTargets() override;
    void EndRenderTargets() override;

    // ---- Transformations
    void SetWorldTransformation() override;
    void RestoreWorldTransformation() override;
    void SetScreenTransformation() override;
    void RestoreScreenTransformation() override;

    void OnBeforeDraw() override;
    void ReportUnboundGeometry(LockableGeometry* geometry, bool inconsistent) override;
    void DrawElements2() override;
    // The base's values, then the three matrices a program reads from the
    // camera and the geometry: "WORLDVIEW", "WORLDVIEWPROJECTION" (the
    // device's own projection, view and world, in the clip space of the
    // OpenGL context the layer draws on) and "VIEWINVERSE".
    bool SetAutoParameter(CgParameter* parameter) override;
    // Binds an effect texture's sampler states on the unit for a shader draw
    // and keeps the unit's bound texture (holding its renderer lock) as the
    // fixed path does, without setting it on a stage: the shader runtime
    // binds it. Its texture data, or null when it has none or stays locked.
    LTextureData* SwitchSamplerStates(int32_t unit, LTexture* texture);
    // The sampler states a shader draw reads the texture with, set on the
    // sampler by the rules of SwitchSamplerStates (anisotropic whenever an
    // anisotropy level is in use), touching no unit's bookkeeping.
    void SetShaderSamplerStates(int32_t sampler, const TexParams& sampling);

    // ---- Colours: 0xAARRGGBB, each channel clamped to [0, 1] and × 255 truncated.
    uint32_t PackColor(float r, float g, float b, float a) override;
    // Exchanges the lowest and the third byte (ARGB and ABGR).
    uint32_t ConvertColorOrder(uint32_t color) override;
    ColorRGBA UnpackColor(uint32_t color) override;

    // ---- The renderer's own operations
    const D3DCAPS9* GetDeviceCaps() const { return &mCaps; }
    void OnFrustumChange();
    void OnViewPortChange();
    void OnFrameChange();
    // The viewport of the current camera on the back buffer, or on the
    // target's texture data when one is given.
    D3DVIEWPORT9 ComputeViewport(LTextureData* target) const;
    // A hook for what must go before the device is reset; empty here.
    virtual void NotifyDeviceLost() {}
    // Releases what the device holds and resets it (or makes a new one);
    // true when the device can draw again.
    bool OnDeviceLost();
    void InitializeState();

    IDirect3DDevice9* GetDevice() const { return mDevice; }
    bool IsDeviceLost() const { return mDeviceLost; }
    bool HasStencil() const { return mHasStencil; }
    bool UsesReferenceDevice() const { return mUsesReferenceDevice; }
    int32_t GetPresentCount() const { return mPresentCount; }
    int32_t GetActiveTextureUnit() const { return mActiveTextureUnit; }
    bool AreSpecularLightsUsed() const { return mSpecularLightsUsed; }
    bool IsTextureUnitEnabled(int32_t unit) const;
    const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return mPresentParameters; }
    const D3DMATRIX& GetViewMatrix() const { return mViewMatrix; }
    const D3DMATRIX& GetProjectionMatrix() const { return mProjectionMatrix; }
    // The result of the last device call.
    static HRESULT GetLastResult();
    // Keeps the result as the last one and answers it.
    static HRESULT StoreResult(HRESULT result);

    // The bits of a float, for the render states that hold one.
    static uint32_t FloatBits(float value);

private:
    bool CreateDevice();
    void QueryCapabilities();
    void ReleaseSurfaces();
    void Clear(uint32_t flags, int32_t x, int32_t y, int32_t width, int32_t height);
    // The unit's bound texture lets go of its renderer lock and the unit.
    void ReleaseUnitTexture(int32_t unit);
    // The colour and alpha halves of a unit's combiner from the texture's
    // apply mode; the texture factor from its blend colour.
    void SetupStage(int32_t unit, LTexture* texture, const char* failText);
    void SetupSamplers(int32_t unit, LTexture* texture, bool forSwitch, const char* failText);
    // The unit's coordinates: the vertices' own set (mode 0), or camera-space
    // normals (sphere map) or positions (ground plane) through a transform
    // that maps them into the texture; other modes leave the unit as it is.
    void SetupTexGen(int32_t unit, int32_t mode, const LTextureData* data, const char* failText);
    void SetTexGenStates(int32_t unit, uint32_t generation, uint32_t flags, const char* failText);
    void LoadWorld(const D3DMATRIX& world);
    // The window's colour and depth-stencil surfaces, fetched once for the
    // way back from a texture target.
    bool FetchBackBufferSurfaces();
    // Target index's colour surface, and for target 0 the depth surface.
    bool SetTargetSurfaces(uint32_t index, IDirect3DSurface9* color, IDirect3DSurface9* depth);
    // The shader-effect and program paths of DrawElements2; false when the
    // geometry draws without a shader.
    bool DrawShaderEffect(uint32_t vertexCount, uint32_t indexCount);
    // The geometry's primitives from its indices; false for a type that
    // has none.
    bool DrawFixed(LockableGeometry* geometry, Dx9IndexBuffer* indexBuffer, uint32_t vertexCount, uint32_t count);
    void DrawClosingSegment(uint32_t last, uint32_t first, uint32_t vertexCount);

    SdlWindow* mWindow;
    const D3d9CapsSource* mCapsSource;
    bool mSearchPerfHud;
    IDirect3D9* mDirect3D = nullptr;
    IDirect3DDevice9* mDevice = nullptr;
    D3DPRESENT_PARAMETERS mPresentParameters;
    D3DCAPS9 mCaps;
    bool mDeviceLost = false;
    bool mHasStencil = false;
    bool mUsesReferenceDevice = false;
    int32_t mPresentCount = 0;
    D3DFORMAT mGrabFormat = D3DFMT_UNKNOWN;
    IDirect3DSurface9* mGrabSurface = nullptr;
    IDirect3DSurface9* mBackBufferSurface = nullptr;
    IDirect3DSurface9* mBackBufferDepthSurface = nullptr;
    IDirect3DIndexBuffer9* mLoopIndices = nullptr;
    uint8_t mTextureUnitEnabled[MAX_TEXTURE_UNITS] = {};
    Ptr<LTexture> mUnitTextures[MAX_TEXTURE_UNITS];
    int32_t mActiveTextureUnit = 0;
    bool mSpecularLightsUsed = false;
    D3DMATRIX mWorldMatrix;
    D3DMATRIX mViewMatrix;
    D3DMATRIX mProjectionMatrix;
    D3DMATRIX mSavedWorldMatrix;
    D3DMATRIX mSavedViewMatrix;
    D3DMATRIX mSavedProjectionMatrix;
};

} // namespace Ro3
