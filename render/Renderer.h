#pragma once
// The abstract renderer through which the modes, the GUI and the scene graph
// draw; one exists at a time and is reachable as the current renderer. The
// base holds what does not depend on a graphics interface: the frame and scene
// brackets, DrawScene with its pre-draw and draw passes and the deferred list,
// the per-geometry draw sequence (states through the identity cache, lights,
// textures, transformation, drawing), the capability record, the registries of
// bound vertex and index interfaces and their release, the texture-unit
// bookkeeping, colour packing, frame time and the renderer lock.
//
// The operations the concrete renderers implement have safe bodies here (they
// do nothing and answer false, zero or null), so a renderer for tests or
// tools overrides only what it needs.
#include "core/containers/Array.h"
#include "core/containers/HashTable.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "core/system/Lockable.h"
#include "render/states/GlobalState.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Ro3 {

class AlphaState;
class Camera;
class CgContext;
class CgParameter;
class ColorBufferState;
class ColorState;
class CullState;
class DitherState;
class FogState;
class Image;
class IndexBuffer;
class IndexInterface;
class LTexture;
class LTextureData;
class Light;
class LockableEffect;
class LockableGeometry;
class MaterialState;
class Node;
class ShadeState;
class ShaderDef;
class ShaderManager;
class Spatial;
class StencilBufferState;
class TextureManager;
class TimerProfiler;
class VertexBuffer;
class VertexDeclaration;
class VertexInterface;
class VideoPlayer;
class VideoResourceBase;
class WireframeState;
class ZBiasState;
class ZBufferState;

class Renderer {
public:
    // The display the platform system chose, copied at construction.
    struct FrameBufferDescription {
        int32_t colorFormat = 0;   // 0 32-bit colour, 1 16-bit colour
        int32_t depthFormat = 3;   // 0 none, 1 16 bits, 2 24 bits, 3 32 bits
        int32_t stencil = 1;       // 1 8-bit stencil, 0 none
        int32_t buffering = 1;     // 1 double buffered, 0 single
        int32_t multisampling = 0; // above 1 asks for multisampling
        int32_t reserved = 0;
        int32_t fullScreen = 0;
        int32_t refreshRate = 0; // Hz, full screen only
        int32_t width = 0;
        int32_t height = 0;
    };
    // What the device offers; the concrete renderer fills it after creating
    // its device.
    struct Capabilities {
        int32_t maxTextureSize = 0;
        int32_t textureUnits = 0;
        int32_t textureCoordinateSets = 0;
        int32_t samplers = 0;
        int32_t maxLights = 0;
        int32_t vertexStreams = 1;
        bool occlusionQueries = false;
        int32_t maxPrimitiveCount = 0x10000;
        int32_t maxAnisotropy = 1;
        bool lodBias = false;
        bool shaders = false;
        bool renderTargets = false;
        bool nonPowerOfTwo = false;
        int32_t version = 0;
        bool extra = false;
    };
    // Which renderer made the process's renderer; indexes per-renderer tables.
    enum Kind : int32_t { KIND_OPENGL = 0, KIND_DX9 = 1, KIND_NULL = 2, KIND_NONE = 3 };
    // The hardware levels of GetHardwareLevel.
    enum : int32_t { LEVEL_INSUFFICIENT = 0, LEVEL_PROBLEMATIC = 1, LEVEL_BASIC = 2, LEVEL_ADVANCED = 3 };
    // The texture-unit table bounds every per-unit loop.
    static constexpr int32_t MAX_TEXTURE_UNITS = 16;
    // Draws the deferred list at the end of each DrawScene.
    using DeferredDrawCallback = void (*)(Renderer* renderer);
    static constexpr int32_t DEFERRED_CAPACITY = 1024;
    static constexpr int32_t DEFERRED_GROW_STEP = 128;

    // ---- The virtual operations, in slot order

    // 0: clears the current renderer, the camera, the access cache and every
    // held texture and override.
    virtual ~Renderer();
    // 1: 0 not enough for rendering, 1 problematic, 2 basic, 3 advanced.
    virtual int32_t GetHardwareLevel();
    // 2
    virtual bool CheckEffectSupport(LockableEffect* effect);
    // 3
    virtual void SetSize(int32_t width, int32_t height);
    // 4: flips the full-screen switch and answers its new value.
    virtual bool ToggleFullscreen();
    // 5
    virtual bool IsDeviceReady();
    // 6: the developer key's release of hardware buffers and textures.
    virtual void ReleaseHardwareResources();
    // 7
    virtual void SetBackgroundColor(const ColorRGB& color);
    // 8: stores both times and hands them to the texture manager's players.
    virtual void SetFrameTime(double appTime, double frameTime);
    // 9: with render targets, true when the record's second word does not
    // exceed the capability version (unsigned); a null record is false.
    virtual bool IsVersionSupported(const uint32_t* record);
    // 10, 11: a frame, optionally into a render-target texture. Without
    // render targets BeginFrame answers false and EndFrame does nothing. A
    // render-target texture is held with its data lock for the frame; one
    // that has no storage yet is bound through the texture manager first.
    virtual bool BeginFrame(LTexture* target, int32_t unused = 0);
    virtual void EndFrame();
    // 12: the base part sets the current camera, zeroes the per-scene texture
    // counters, holds the shader override and answers true; the concrete
    // renderer calls it first and raises the scene count.
    virtual bool BeginScene(Camera* camera, ShaderDef* shaderOverride = nullptr);
    // 13: clears the camera and the override, lowers the scene count (logging
    // when it does not come back to 0), clears the state cache and every
    // texture unit.
    virtual void EndScene();
    // 14 to 21
    virtual void ClearBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void ClearBackBuffer();
    virtual void ClearZBuffer(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void ClearZBuffer();
    virtual void ClearStencilBuffer(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void ClearStencilBuffer();
    virtual void ClearBuffers(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void ClearBuffers();
    // 22
    virtual void DisplayBackBuffer();
    // 23: copies a rectangle of the back buffer as 8-bit RGB, 3 bytes a pixel.
    virtual void GetFrameBuffer(uint8_t* destination, int32_t x, int32_t y, int32_t width, int32_t height);
    // Not one of the numbered operations: the frame on screen (after the
    // swap, the front buffer), as GetFrameBuffer copies it. Renderers without
    // a front buffer of their own read the frame buffer.
    virtual void GetShownFrame(uint8_t* destination, int32_t x, int32_t y, int32_t width, int32_t height)
    {
        GetFrameBuffer(destination, x, y, width, height);
    }
    // Not one of the numbered operations: the action reads the next finished
    // frame (with GetFrameBuffer) once, when DisplayBackBuffer is about to show
    // it. The frame on screen cannot be read back everywhere: after a double
    // buffered window's swap its back buffer is undefined, and some drivers
    // (Mesa's llvmpipe on X) read its front buffer back black.
    void ReadNextShownFrame(std::function<void(Renderer& renderer)> action);
    // 24
    virtual TextureManager* GetTextureManager();
    // 25, 26
    virtual void ReleaseTexture(void* handle, LTextureData* data);
    virtual bool CreateTexture(LTexture* texture, Image* image, bool flag);
    // 27, 28
    virtual ShaderManager* GetShaderManager();
    virtual CgContext* GetCgContext();
    // 29: gives an automatic shader parameter its value from the current
    // camera, geometry and effect by the parameter's semantic index. False
    // for a parameter without one, an index this base does not set (the
    // concrete renderers handle those after it), or when what the value is
    // read from is missing; the parameter is then left unchanged.
    virtual bool SetAutoParameter(CgParameter* parameter);
    // 30: creates the geometry's hardware buffers.
    virtual void Bind(LockableGeometry* geometry);
    // 31
    virtual VideoPlayer* CreateVideoPlayer(VideoResourceBase* resource, LTexture* texture);
    // 32, 33: take and release the renderer lock; taking it again from the
    // thread that holds it is quiet.
    virtual void PreDraw();
    virtual void PostDraw();
    // 34: 0 gives anisotropy 1; otherwise the integer part of min(level, 1)
    // times the maximum anisotropy (at least 1).
    virtual void SetAnisotropy(float level);
    // 35 to 46: the state setters, in the order ApplyStates calls them.
    virtual void SetAlphaState(AlphaState* state);
    virtual void SetCullState(CullState* state);
    virtual void SetDitherState(DitherState* state);
    virtual void SetFogState(FogState* state);
    virtual void SetMaterialState(MaterialState* state);
    virtual void SetShadeState(ShadeState* state);
    virtual void SetWireframeState(WireframeState* state);
    virtual void SetZBufferState(ZBufferState* state);
    virtual void SetColorBufferState(ColorBufferState* state);
    virtual void SetStencilBufferState(StencilBufferState* state);
    virtual void SetColorState(ColorState* state);
    virtual void SetZBiasState(ZBiasState* state);
    // 47: logs the state types an element lacks, then asks its parent.
    virtual void ValidateStates(Spatial* element);
    // 48 to 51
    virtual void EnableLighting(int32_t lightParts);
    virtual void DisableLighting();
    virtual void EnableLight(int32_t lightParts, int32_t index, Light* light);
    virtual void DisableLight(int32_t index, Light* light);
    // 52 to 61: texture units.
    virtual void EnableTexture(int32_t unit, int32_t textureIndex, LockableEffect* effect);
    virtual void DisableTexture(int32_t unit, int32_t unused, LockableEffect* unusedEffect);
    virtual void SwitchTexture(int32_t unit, LTexture* texture);
    virtual void SetActiveTextureUnit(int32_t unit);
    // Disables the unit's recorded generation, enables the texture's, and
    // records the texture's mode (clamped) when its sampling lock is granted;
    // a refused lock keeps the mode recorded before.
    virtual void SwitchTexGen(int32_t unit, int32_t textureIndex, LockableEffect* effect);
    virtual void EnableTexGen(int32_t unit, int32_t textureIndex, LockableEffect* effect);
    // A mode of -1 disables any generation.
    virtual void DisableTexGen(int32_t unit, int32_t mode);
    virtual void SetTextureTransform(int32_t unit, LockableEffect* effect);
    virtual void RestoreTextureTransform(int32_t unit);
    virtual void ReplaceTextureTransform(int32_t unit, int32_t unused, LockableEffect* effect);
    // 62 to 65: render targets.
    virtual bool BeginRenderTarget(LTextureData* data);
    virtual void EndRenderTarget(LTextureData* data);
    virtual bool BeginRenderTargets();
    virtual void EndRenderTargets();
    // 66 to 69
    virtual void SetWorldTransformation();
    virtual void RestoreWorldTransformation();
    virtual void SetScreenTransformation();
    virtual void RestoreScreenTransformation();
    // 70: draws the current geometry with its active effect.
    virtual void DrawElements2();
    // 71
    virtual void OnBeforeDraw();
    // 72 to 74: the device's colour packing; the bodies here are the default
    // packing (red in the lowest byte), the identity and its inverse.
    virtual uint32_t PackColor(float r, float g, float b, float a);
    virtual uint32_t ConvertColorOrder(uint32_t color);
    virtual ColorRGBA UnpackColor(uint32_t color);

    // ---- Names other parts of the system use for the same operations

    int32_t GetDriverLevel() { return GetHardwareLevel(); }
    void SetTextureUnitBudget(float fraction) { SetAnisotropy(fraction); }
    void DumpDebugOutput() { DumpDebugInfo(); }

    // ---- Non-virtual operations

    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The renderer constructed last and not yet destroyed, or null.
    static Renderer* GetCurrent();
    // What a RendererHold shares with this renderer: it points here while the
    // renderer lives and is cleared by its destructor.
    const std::shared_ptr<Renderer*>& GetHoldLink() const { return mHoldLink; }
    // KIND_NONE before any concrete renderer was made.
    static int32_t GetKind();

    // Draws one scene graph under the renderer lock: the pre-draw pass from
    // the root with the current camera, then the draw pass, then the deferred
    // list through the callback. The camera is held for the whole pass, so the
    // elements need not hold it one by one. A null root draws nothing.
    void DrawScene(Node* root);
    // Called by a node that carries its own effect: with a callback installed
    // the node joins the deferred list (not yet drawn); without one nothing
    // happens, so its subtree is not drawn.
    void AddDeferredGeometry(Node* node);
    void SetDeferredDrawCallback(DeferredDrawCallback callback) { mDeferredDrawCallback = callback; }
    DeferredDrawCallback GetDeferredDrawCallback() const { return mDeferredDrawCallback; }
    // Entries of the current pass; the callback reads them and marks them drawn.
    int32_t GetDeferredQuantity() const { return mDeferredCount; }
    Node* GetDeferred(int32_t index) const;
    bool IsDeferredDrawn(int32_t index) const;
    void SetDeferredDrawn(int32_t index, bool drawn);

    // Called by a visible lockable geometry: makes it and its active effect
    // current, runs the draw sequence and clears both. Answers 0.
    int32_t DrawGeometry(LockableGeometry* geometry);
    // The draw sequence of the current geometry, timed as
    // "Renderer::DrawPrimitive2" on the geometry's profiling node.
    void DrawPrimitive2();
    // The 13 states of a geometry (state-type order), each setter called only
    // when its object differs from the cached one; colour every time; an
    // effect with a shader gets the default fog state.
    void ApplyStates(GlobalState* const* states);
    // The fixed-function textures of the current effect, one unit each: a
    // unit that holds its texture already keeps it (counted as kept), any
    // other switches to it (texture, generation, marked used this frame,
    // counted as switched); each unit's coordinate transform is restored and
    // set again when the effect has one. Spare units are cleared.
    void SetupTextures();
    // Whether the effect's own shader draws it: any shader, except an effect
    // file whose effect is not valid or has no technique, and a vertex and
    // pixel program pair not both compiled. An effect whose shader did not
    // load (a file the edition does not ship) draws through the fixed path,
    // with its textures.
    static bool ShaderDrawsEffect(const LockableEffect* effect);
    // Clears the state cache and disables every texture unit, bound or not
    // (a shader draw binds textures the unit table does not know of).
    void ResetTextureUnits();
    // The last state applied of a type, null after a reset.
    GlobalState* GetCachedState(int32_t type) const;

    // The option "shaders"; false also clears the shaders capability.
    void SetShadersEnabled(bool enabled);
    bool GetShadersEnabled() const { return mShadersEnabled; }
    const Capabilities& GetCapabilities() const { return mCapabilities; }
    int32_t GetAnisotropy() const { return mAnisotropy; }

    // Bound buffers and their release.
    void ReleaseHWBuffers();
    void ReleaseDeviceResources();
    void ReleaseVertexInterface(VertexInterface* vertices);
    void ReleaseIndexInterface(IndexInterface* indices);
    void RemoveEffect(LockableEffect* effect);
    // Filled by the concrete Bind; one entry per interface and effect bound.
    // An interface remembers the renderer that listed it last, and leaves the
    // list of one that listed it before, so that its release reaches the
    // renderer whose list holds it.
    void AddBoundVertexInterface(VertexInterface* vertices);
    void AddBoundIndexInterface(IndexInterface* indices);
    void AddBoundEffect(LockableEffect* effect) { mBoundEffects.Append(effect); }
    int32_t GetBoundVertexInterfaceQuantity() const { return mBoundVertexInterfaces.GetQuantity(); }
    int32_t GetBoundIndexInterfaceQuantity() const { return mBoundIndexInterfaces.GetQuantity(); }
    int32_t GetBoundEffectQuantity() const { return mBoundEffects.GetQuantity(); }
    // One hardware buffer for all users of a shared memory buffer, keyed by
    // the memory buffer's full address.
    HashTable<const VertexBuffer*, VertexBuffer*>& GetSharedVertexBuffers() { return mSharedVertexBuffers; }
    HashTable<const IndexBuffer*, IndexBuffer*>& GetSharedIndexBuffers() { return mSharedIndexBuffers; }
    // What the back ends' Bind share. The declaration a geometry's hardware
    // vertex buffer holds: its vertices' elements, then those of its active
    // effect's own vertex data (own may be null).
    static Ptr<VertexDeclaration> BufferDeclarationOf(VertexInterface* vertices, VertexInterface* own);
    // The hardware buffer already made for the vertices' shared memory
    // buffer, where its declaration equals the one given; null otherwise.
    VertexBuffer* FindSharedVertexBuffer(VertexInterface* vertices, VertexDeclaration* declaration);
    // The hardware buffer already made for the indices' shared memory
    // buffer; null when they are not shared or none was made.
    IndexBuffer* FindSharedIndexBuffer(IndexInterface* indices);

    // The debug listing of the developer key (category "renderer2").
    void DumpDebugInfo();

    // Red in bits 0-7, green 8-15, blue 16-23, alpha 24-31; each channel is
    // clamped to [0, 1] first and truncated from channel × 255.
    static uint32_t PackColorDefault(float r, float g, float b, float a);
    static void UnpackColorDefault(ColorRGBA& color, uint32_t packed);
    // Through the current renderer's PackColor; the default packing without one.
    static uint32_t PackColorForRenderer(const ColorRGBA& color);

    Camera* GetCamera() const { return mCamera; }
    int32_t GetSceneCount() const { return mSceneCount; }
    int32_t GetFrameCount() const { return mFrameCount; }
    LockableGeometry* GetCurrentGeometry() const { return mCurrentGeometry; }
    LockableEffect* GetCurrentEffect() const { return mCurrentEffect; }
    ShaderDef* GetSceneShaderOverride() const;
    const ColorRGB& GetBackgroundColor() const { return mBackgroundColor; }
    double GetApplicationTime() const { return mApplicationTime; }
    double GetFrameTime() const { return mFrameTime; }
    // Frames per second from the frame time; 0 for a frame time of 0.
    double GetFPS() const { return mFrameTime > 0.0 ? 1.0 / mFrameTime : 0.0; }
    bool IsDeviceCreated() const { return mDeviceCreated; }
    bool IsFullscreen() const { return mFullscreen; }
    bool GetReverseCulling() const { return mReverseCulling; }
    void SetReverseCulling(bool reverse) { mReverseCulling = reverse; }
    int32_t GetTexturesKept() const { return mTexturesKept; }
    int32_t GetTexturesSwitched() const { return mTexturesSwitched; }

    Lockable& GetLock() { return mLock; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    const FrameBufferDescription& GetFrameBufferDescription() const { return mFrameBuffer; }
    // The storage of the frame's render-target texture, null for the back buffer.
    LTextureData* GetFrameTargetData() const { return mFrameTargetData; }
    // The textures drawn into at once by BeginRenderTargets, first one first.
    Array<LTextureData*>& GetRenderTargets() { return mRenderTargets; }
    // The "Renderer" node of the profiler tree.
    TimerProfiler* GetProfiler() const { return mProfiler; }

    // Set by a race mode while it drives the renderer's time itself: the
    // application's per-frame update then does not call SetFrameTime.
    bool ownClock;

protected:
    // Becomes the current renderer; logs "Initializing Renderer".
    Renderer(const FrameBufferDescription& frameBuffer, int32_t width, int32_t height);

    // The concrete renderer hands over the managers it received; the renderer
    // owns them from then on and gives each itself. Deleting them is the
    // concrete renderer's, in its destructor.
    void SetManagers(TextureManager* textureManager, ShaderManager* shaderManager);
    static void SetKind(int32_t kind);
    void RaiseSceneCount() { ++mSceneCount; }
    Capabilities& EditCapabilities() { return mCapabilities; }
    void SetDeviceCreated(bool created) { mDeviceCreated = created; }
    // Set by the first texture unit of a geometry that set the blend colour;
    // cleared when the geometry's textures are set up.
    bool IsTextureTouched() const { return mTextureTouched; }
    void SetTextureTouched(bool touched) { mTextureTouched = touched; }
    // Binds the current geometry before its textures are set up when it lacks
    // a hardware buffer, or has effects and none chosen (new textures on a
    // skier's suit give the mesh new effects and drop its vertex buffer), and
    // reads its active effect again. Bound only by its draw, after the set-up
    // had found no active effect, its first frame showed it untextured, in its
    // plain colour. A missing buffer is reported first (ReportUnboundGeometry).
    void BindUnreadyGeometry();
    // The renderer's own report of a geometry that BindUnreadyGeometry binds
    // for a missing buffer; inconsistent when it had one of its two buffers.
    virtual void ReportUnboundGeometry(LockableGeometry* geometry, bool inconsistent);
    // Runs and forgets the actions waiting for the finished frame; every
    // DisplayBackBuffer calls it before it shows the frame.
    void RunShownFrameReaders();

    TextureManager* mTextureManager;
    ShaderManager* mShaderManager;
    CgContext* mCgContext;

private:
    // What a texture unit holds between draws.
    struct TextureUnit {
        Ptr<LTexture> texture;
        bool transformSet = false;
        int32_t texGenMode = -1;
    };
    int32_t UsableTextureUnits() const;
    // Clears one unit's texture (disabling the unit only when one was
    // bound), transform and generation.
    void ResetTextureUnit(int32_t unit);
    // Appends the interface to the list and makes it remember this renderer;
    // it leaves the same list of a renderer that listed it before.
    template <class Interface> void ListBound(Array<Interface*> Renderer::*list, Interface* entry);

    DeferredDrawCallback mDeferredDrawCallback;
    bool mDeviceCreated;
    FrameBufferDescription mFrameBuffer;
    int32_t mWidth;
    int32_t mHeight;
    ColorRGB mBackgroundColor;
    Camera* mCamera;
    Capabilities mCapabilities;
    LockableGeometry* mCurrentGeometry;
    LockableEffect* mCurrentEffect;
    // Held for the frame, so a caller that lets go of the target before
    // EndFrame leaves no dangling pointer here.
    Ptr<LTexture> mFrameTarget;
    LTextureData* mFrameTargetData;
    Array<LTextureData*> mRenderTargets;
    std::vector<std::function<void(Renderer& renderer)>> mShownFrameReaders;

    // Pipeline switches.
    bool mApplyStates;
    bool mApplyState[GlobalState::MAX_STATE_TYPE];
    bool mLighting;
    bool mTextures;
    bool mWorldTransformation;
    bool mShadersEnabled;
    bool mReverseCulling;
    bool mFullscreen;

    int32_t mDeferredCount;
    Array<Node*> mDeferred;
    Array<bool> mDeferredDrawn;
    HashTable<const VertexBuffer*, VertexBuffer*> mSharedVertexBuffers;
    HashTable<const IndexBuffer*, IndexBuffer*> mSharedIndexBuffers;
    Array<VertexInterface*> mBoundVertexInterfaces;
    Array<IndexInterface*> mBoundIndexInterfaces;
    Array<LockableEffect*> mBoundEffects;
    std::shared_ptr<Renderer*> mHoldLink;
    int32_t mAnisotropy;
    GlobalState* mStateCache[GlobalState::MAX_STATE_TYPE];
    TimerProfiler* mProfiler;
    TextureUnit mTextureUnits[MAX_TEXTURE_UNITS];
    bool mTextureTouched;
    int32_t mTexturesKept;
    int32_t mTexturesSwitched;
    int32_t mFrameCount;
    Ptr<ShaderDef> mSceneShaderOverride;
    double mApplicationTime;
    double mFrameTime;
    int32_t mReleaseErrorCount;
    Lockable mLock;
    int32_t mSceneCount;
};

} // namespace Ro3
