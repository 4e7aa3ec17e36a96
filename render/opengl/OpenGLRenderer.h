#pragma once
// The renderer on OpenGL 1.x with extensions (fixed-function states, texture
// units, lights and buffer objects), drawing on whatever context is current
// when it is made. The window-system half (presenting the back buffer, full
// screen) is WinOpenGLRenderer's; video players come from the installed
// video back end, as in the base.
#include "render/Renderer.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class BlendParams;
class OpenGLTexData2d;
class OpenGLTexDataCube;

class OpenGLRenderer : public Renderer {
public:
    ~OpenGLRenderer() override;

    // ---- Device and frame
    int32_t GetHardwareLevel() override;
    bool CheckEffectSupport(LockableEffect* effect) override;
    bool IsDeviceReady() override { return true; }
    void ReleaseHardwareResources() override;
    void SetBackgroundColor(const ColorRGB& color) override;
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
    // Rows from the bottom of the rectangle up, tightly packed (3 bytes a pixel).
    void GetFrameBuffer(uint8_t* destination, int32_t x, int32_t y, int32_t width, int32_t height) override;
    void GetShownFrame(uint8_t* destination, int32_t x, int32_t y, int32_t width, int32_t height) override;
    void ReleaseTexture(void* handle, LTextureData* data) override;
    bool CreateTexture(LTexture* texture, Image* image, bool skipLevels) override;

    // ---- Lights
    void EnableLighting(int32_t lightParts) override;
    void DisableLighting() override;
    void EnableLight(int32_t lightParts, int32_t index, Light* light) override;
    void DisableLight(int32_t index, Light* light) override;

    // ---- Render targets
    bool BeginRenderTarget(LTextureData* data) override;
    void EndRenderTarget(LTextureData* data) override;
    bool BeginRenderTargets() override;
    void EndRenderTargets() override;

    // ---- Transformations
    void SetWorldTransformation() override;
    void RestoreWorldTransformation() override;
    void SetScreenTransformation() override;
    void RestoreScreenTransformation() override;

    // ---- States
    bool SetAutoParameter(CgParameter* parameter) override;
    void Bind(LockableGeometry* geometry) override;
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

    // ---- Texture units
    void EnableTexture(int32_t unit, int32_t textureIndex, LockableEffect* effect) override;
    void DisableTexture(int32_t unit, int32_t unused, LockableEffect* unusedEffect) override;
    void SwitchTexture(int32_t unit, LTexture* texture) override;
    void SetActiveTextureUnit(int32_t unit) override;
    void EnableTexGen(int32_t unit, int32_t textureIndex, LockableEffect* effect) override;
    void DisableTexGen(int32_t unit, int32_t mode) override;
    void SetTextureTransform(int32_t unit, LockableEffect* effect) override;
    void RestoreTextureTransform(int32_t unit) override;
    void ReplaceTextureTransform(int32_t unit, int32_t unused, LockableEffect* effect) override;

    void DrawElements2() override;
    // Binds the current geometry when it needs it, before its textures are set up.
    void OnBeforeDraw() override;
    void ReportUnboundGeometry(LockableGeometry* geometry, bool inconsistent) override;

    // ---- Colours: red in the lowest byte, each channel × 255 truncated.
    uint32_t PackColor(float r, float g, float b, float a) override;
    uint32_t ConvertColorOrder(uint32_t color) override { return color; }
    ColorRGBA UnpackColor(uint32_t color) override;

    // ---- For the configuration check
    // 2 when the 2.0 record is complete, else 1.
    int32_t GetVersionMajor() const;
    int32_t GetVersionMinor() const;
    std::string GetExtensionString() const;

    // Reads and logs the pending OpenGL error with the label; false when none.
    static bool CheckGLError(const char* label);
    // OpenGL errors are asked for once a frame, when the frame is shown;
    // with every step checked (a debugging aid, also turned on by the
    // environment variable RO3_GL_DEBUG=1) also after each drawing step, so
    // an error is logged with the step that caused it.
    static void SetCheckEveryStep(bool everyStep);
    static bool ChecksEveryStep();
    // CheckGLError when every step is checked; otherwise nothing (false).
    static bool CheckStep(const char* label);
    // Drops a pending error when every step is checked; otherwise nothing.
    static void DropStepError();
    // The fixed path draws two-dimensional textures only: a cube texture
    // leaves the unit untextured (logged the first time). True when the
    // texture may be bound.
    bool IsFixedPathTexture(LTexture* texture);
    // The text of an error code ("GL_INVALID_ENUM", ... "unknown error").
    static const char* GetErrorText(uint32_t code);
    // The text of an incomplete frame-buffer status; null for unknown codes.
    static const char* GetFrameBufferStatusText(uint32_t status);
    // A projection that maps the near plane to depth 0 and the far plane to 1
    // turned into OpenGL's clip space, where they map to -1 and 1: the third
    // row becomes twice itself less the fourth. OpenGL clips at -1, so points
    // in front of the near plane are clipped, and the whole depth range holds
    // the visible distances.
    static Matrix4f ToOpenGLDepth(const Matrix4f& zeroToOne);
    // A spot light's half-angle (radians) as OpenGL's cut-off in degrees.
    static float SpotCutoffDegrees(float angle);
    // Complete is true; otherwise logs the status and answers false.
    static bool CheckFrameBufferStatus();

    bool IsCombineAllowed() const { return mCombineAllowed; }
    void SetCombineAllowed(bool allowed) { mCombineAllowed = allowed; }
    bool IsMultisampleActive() const { return mMultisampleActive; }
    int32_t GetModelViewPushes() const { return mModelViewPushes; }
    int32_t GetProjectionPushes() const { return mProjectionPushes; }
    int32_t GetTexturePushes() const { return mTexturePushes; }

protected:
    // Sets the kind, the fields and hands both managers this renderer; the
    // context is made by the caller.
    OpenGLRenderer(const FrameBufferDescription& frameBuffer, int32_t width, int32_t height,
                   TextureManager* textureManager, ShaderManager* shaderManager);

    // The renderer's defaults on the current context.
    void InitializeState();
    void SetCameraState();
    // Re-applies the cached state of the type (after a clear changed what it set).
    void ReapplyCachedState(int32_t type);
    void SetMultisampleActive(bool active) { mMultisampleActive = active; }

private:
    void BuildWorldMatrix();
    // Takes the texture's renderer lock within 50 tries 1 ms apart.
    bool TakeRendererLock(LTexture* texture, const char* waitText, const char* failText);
    // The apply mode actually used, after the fallbacks; combine words are set here.
    void ApplyTextureEnvironment(LTexture* texture, BlendParams* blend);
    // Sets the texture's sampler and environment parameters on the bound unit.
    void ApplyTextureParameters(LTexture* texture, bool& lodBiasFlag, const char* lodBiasText);
    void ReleaseUnitTexture(int32_t unit);
    // Draws the current geometry's count indices from the bound element
    // buffer: through its effect's passes, between its program pair, or
    // with the fixed functions.
    void DrawIndexed(int32_t count);

    float mWorldMatrix[16];
    bool mLodBiasSupported;
    bool mCombineAllowed;
    bool mMultisampleActive;
    int32_t mModelViewPushes;
    int32_t mProjectionPushes;
    int32_t mTexturePushes;
    bool mWorldNormalize;
    bool mWorldRescale;
    // The texture each unit holds with its renderer lock taken.
    Ptr<LTexture> mUnitTextures[MAX_TEXTURE_UNITS];
    // The coordinate generation enabled on each unit (0 none) and whether it pushed a texture matrix.
    int32_t mUnitTexGen[MAX_TEXTURE_UNITS];
    // A cube texture met on the fixed path (which binds two-dimensional
    // textures only) has been logged.
    bool mCubeOnFixedPathLogged = false;
    // Setting a texture LOD bias has worked once: it is no longer checked.
    bool mLodBiasConfirmed = false;
    // What each light slot was last given (colours, attenuation, position,
    // spot values), so a light set again with the same values under the same
    // view costs no calls. Forgotten when the view changes.
    struct LightValues {
        float values[25];
        bool operator==(const LightValues& other) const;
    };
    LightValues mLightValues[8] = {};
    bool mLightValuesKnown[8] = {};
    void ForgetLightValues();
    // The vertex arrays enabled between draws beyond the position array:
    // bit 0 normals, bit 1 colours, bit 2 + u the coordinates of unit u; and
    // the client-active texture unit (-1: unknown).
    uint32_t mClientArrays = 0;
    int32_t mClientUnit = -1;
    void SetClientTextureUnit(int32_t unit);
    // Enables or disables one array unless it already is.
    void SetClientArray(uint32_t bit, uint32_t array, int32_t unit, bool on);
};

} // namespace Ro3
