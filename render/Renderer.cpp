/*
 * Keeps what concrete renderers have in common and runs the draw of one geometry. DrawScene walks
 * the node tree under the lock; DrawGeometry sets the current geometry and effect, and
 * DrawPrimitive2 applies states, textures and transformation around the concrete renderer's
 * DrawElements2. The state cache and the texture units remember what was last sent, so a repeat
 * costs no device call, until EndScene or ResetTextureUnits clears them. The device operations
 * have bodies here that do nothing or report failure, for a concrete renderer to override. Lists
 * of bound vertex data, index data and effects let all hardware copies be released together.
 */
#include "render/Renderer.h"

#include "core/profiling/TimerProfiler.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "render/states/AlphaState.h"
#include "render/states/ColorBufferState.h"
#include "render/states/ColorState.h"
#include "render/states/CullState.h"
#include "render/states/DitherState.h"
#include "render/states/FogState.h"
#include "render/buffers/IndexBuffer.h"
#include "render/LockableEffect.h"
#include "render/states/MaterialState.h"
#include "render/states/ShadeState.h"
#include "render/shaders/CgEffect.h"
#include "render/shaders/CgProgram.h"
#include "render/shaders/ShaderDef.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/shaders/ShaderProgramDef.h"
#include "render/shaders/ShaderManager.h"
#include "render/states/StencilBufferState.h"
#include "render/TextureTransform.h"
#include "render/textures/LTexture.h"
#include "render/textures/TexParams.h"
#include "render/textures/TextureManager.h"
#include "render/textures/VideoBackend.h"
#include "render/buffers/VertexAccess.h"
#include "render/buffers/VertexBuffer.h"
#include "render/states/WireframeState.h"
#include "render/states/ZBiasState.h"
#include "render/states/ZBufferState.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Spatial.h"
#include "scene/geometry/IndexInterface.h"
#include "scene/geometry/LockableGeometry.h"
#include "scene/geometry/VertexInterface.h"

#include <algorithm>
#include <string>
#include <utility>

namespace Ro3 {

namespace {
// The renderer constructed last. A destructor clears this only when it still names the renderer
// being destroyed, so the end of an older renderer leaves a newer one current.
Renderer* gCurrentRenderer = nullptr;
int32_t gRendererKind = Renderer::KIND_NONE;

// A channel as a byte: clamped to [0, 1] (NaN as 0) so that values outside
// the range saturate instead of wrapping into the neighbouring channel.
uint32_t ChannelByte(float value)
{
    // The comparison is negated because every comparison with NaN is false: NaN takes this branch
    // together with zero and the negatives. Written as value <= 0 it would let NaN reach the cast
    // below, whose result would be undefined.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    // The cast cuts the fraction off instead of rounding: 0.5 gives 127.5 and so 127. Only 1 and
    // above reach 255, through the branch before.
    return static_cast<uint32_t>(value * 255.0f);
}
} // namespace

Renderer::Renderer(const FrameBufferDescription& frameBuffer, int32_t width, int32_t height)
    : ownClock(false), mTextureManager(nullptr), mShaderManager(nullptr), mCgContext(nullptr),
      mDeferredDrawCallback(nullptr), mDeviceCreated(false), mFrameBuffer(frameBuffer), mWidth(width),
      mHeight(height), mBackgroundColor(1.0f, 1.0f, 1.0f), mCamera(nullptr), mCurrentGeometry(nullptr),
      mCurrentEffect(nullptr), mFrameTarget(nullptr), mFrameTargetData(nullptr), mApplyStates(true), mLighting(true),
      mTextures(true), mWorldTransformation(true), mShadersEnabled(true), mReverseCulling(false), mFullscreen(false),
      mDeferredCount(0), mDeferred(DEFERRED_CAPACITY, DEFERRED_GROW_STEP),
      mDeferredDrawn(DEFERRED_CAPACITY, DEFERRED_GROW_STEP), mSharedVertexBuffers(128), mSharedIndexBuffers(128),
      mBoundVertexInterfaces(0, 1), mBoundIndexInterfaces(0, 1), mBoundEffects(0, 1), mAnisotropy(1),
      mProfiler(nullptr), mTextureTouched(false), mTexturesKept(0), mTexturesSwitched(0), mFrameCount(0),
      mApplicationTime(0.0), mFrameTime(0.0), mReleaseErrorCount(0), mSceneCount(0)
{
    // Every state setter is on except dither.
    for (int32_t type = 0; type < GlobalState::MAX_STATE_TYPE; ++type) {
        mApplyState[type] = type != GlobalState::DITHER;
        mStateCache[type] = nullptr;
    }
    gCurrentRenderer = this;
    // A shared cell with this renderer's address. It lives as long as anyone holds a copy of it,
    // so a holder can still look into it after the renderer is gone and finds the null the
    // destructor puts there.
    mHoldLink = std::make_shared<Renderer*>(this);
    LogDebug("Initializing Renderer");
    mProfiler = new TimerProfiler("Renderer");
    mProfiler->AttachToRoot();
}

// The derived renderer is already gone when this runs, so a virtual call from here would reach
// only the base bodies. Anything that needs the device has to be released before, in the derived
// destructor or earlier.
Renderer::~Renderer()
{
    if (gCurrentRenderer == this)
        gCurrentRenderer = nullptr;
    // Resources bound here must not reach this renderer once it is gone.
    *mHoldLink = nullptr;
    mCamera = nullptr;
    delete mProfiler;
    mProfiler = nullptr;
    VertexAccess::CleanCache();
    mSceneShaderOverride = nullptr;
    for (TextureUnit& unit : mTextureUnits)
        unit.texture = nullptr;
}

Renderer* Renderer::GetCurrent() { return gCurrentRenderer; }

int32_t Renderer::GetKind() { return gRendererKind; }

void Renderer::SetKind(int32_t kind) { gRendererKind = kind; }

void Renderer::SetManagers(TextureManager* textureManager, ShaderManager* shaderManager)
{
    // Both pointers are stored before either manager is initialized, so an Initialize that asks
    // this renderer for the other manager gets it. A null manager is accepted and simply stays
    // absent; the users in this class test for it.
    mTextureManager = textureManager;
    mShaderManager = shaderManager;
    if (mTextureManager != nullptr)
        mTextureManager->Initialize(this);
    if (mShaderManager != nullptr)
        mShaderManager->Initialize(this);
}

// ---- Operations the concrete renderers implement: safe bodies

int32_t Renderer::GetHardwareLevel() { return LEVEL_INSUFFICIENT; }
bool Renderer::CheckEffectSupport(LockableEffect* /*effect*/) { return false; }
bool Renderer::IsDeviceReady() { return false; }
void Renderer::ReleaseHardwareResources() {}
void Renderer::ClearBackBuffer(int32_t, int32_t, int32_t, int32_t) {}
void Renderer::ClearBackBuffer() {}
void Renderer::ClearZBuffer(int32_t, int32_t, int32_t, int32_t) {}
void Renderer::ClearZBuffer() {}
void Renderer::ClearStencilBuffer(int32_t, int32_t, int32_t, int32_t) {}
void Renderer::ClearStencilBuffer() {}
void Renderer::ClearBuffers(int32_t, int32_t, int32_t, int32_t) {}
void Renderer::ClearBuffers() {}
// Even with nothing to show, the waiting readers run, so a request made through ReadNextShownFrame
// is answered. An override that shows a real frame has to call RunShownFrameReaders itself.
void Renderer::DisplayBackBuffer() { RunShownFrameReaders(); }

void Renderer::ReadNextShownFrame(std::function<void(Renderer& renderer)> action)
{
    // An empty function is dropped here, since calling it later would throw std::bad_function_call
    // in the middle of the readers' loop.
    if (action)
        mShownFrameReaders.push_back(std::move(action));
}

void Renderer::RunShownFrameReaders()
{
    // An action may ask for the frame after this one: it waits for that.
    std::vector<std::function<void(Renderer& renderer)>> readers;
    // The swap empties the member before any action runs. Looping over the member itself would
    // break as soon as an action called ReadNextShownFrame, because push_back may move the
    // elements and invalidate the loop's iterators.
    readers.swap(mShownFrameReaders);
    for (const auto& reader : readers)
        reader(*this);
}
void Renderer::GetFrameBuffer(uint8_t*, int32_t, int32_t, int32_t, int32_t) {}
void Renderer::ReleaseTexture(void* /*handle*/, LTextureData* /*data*/) {}
bool Renderer::CreateTexture(LTexture* /*texture*/, Image* /*image*/, bool /*flag*/) { return false; }
void Renderer::Bind(LockableGeometry* /*geometry*/) {}
VideoPlayer* Renderer::CreateVideoPlayer(VideoResourceBase* resource, LTexture* texture)
{
    VideoBackend* backend = VideoBackend::Get();
    return backend != nullptr ? backend->CreatePlayer(resource, texture) : nullptr;
}
void Renderer::SetAlphaState(AlphaState*) {}
void Renderer::SetCullState(CullState*) {}
void Renderer::SetDitherState(DitherState*) {}
void Renderer::SetFogState(FogState*) {}
void Renderer::SetMaterialState(MaterialState*) {}
void Renderer::SetShadeState(ShadeState*) {}
void Renderer::SetWireframeState(WireframeState*) {}
void Renderer::SetZBufferState(ZBufferState*) {}
void Renderer::SetColorBufferState(ColorBufferState*) {}
void Renderer::SetStencilBufferState(StencilBufferState*) {}
void Renderer::SetColorState(ColorState*) {}
void Renderer::SetZBiasState(ZBiasState*) {}
void Renderer::EnableLighting(int32_t) {}
void Renderer::DisableLighting() {}
void Renderer::EnableLight(int32_t, int32_t, Light*) {}
void Renderer::DisableLight(int32_t, Light*) {}
void Renderer::EnableTexture(int32_t, int32_t, LockableEffect*) {}
void Renderer::DisableTexture(int32_t, int32_t, LockableEffect*) {}
void Renderer::SwitchTexture(int32_t, LTexture*) {}
void Renderer::SetActiveTextureUnit(int32_t) {}
void Renderer::EnableTexGen(int32_t, int32_t, LockableEffect*) {}
void Renderer::DisableTexGen(int32_t, int32_t) {}
void Renderer::SetTextureTransform(int32_t, LockableEffect*) {}
void Renderer::RestoreTextureTransform(int32_t) {}
void Renderer::ReplaceTextureTransform(int32_t, int32_t, LockableEffect*) {}
bool Renderer::BeginRenderTarget(LTextureData*) { return false; }
void Renderer::EndRenderTarget(LTextureData*) {}
bool Renderer::BeginRenderTargets() { return false; }
void Renderer::EndRenderTargets() {}
void Renderer::SetWorldTransformation() {}
void Renderer::RestoreWorldTransformation() {}
void Renderer::SetScreenTransformation() {}
void Renderer::RestoreScreenTransformation() {}
void Renderer::DrawElements2() {}
void Renderer::OnBeforeDraw() {}
uint32_t Renderer::PackColor(float r, float g, float b, float a) { return PackColorDefault(r, g, b, a); }
uint32_t Renderer::ConvertColorOrder(uint32_t color) { return color; }

ColorRGBA Renderer::UnpackColor(uint32_t color)
{
    ColorRGBA unpacked;
    UnpackColorDefault(unpacked, color);
    return unpacked;
}

// ---- The base's own operations

void Renderer::SetSize(int32_t width, int32_t height)
{
    mWidth = width;
    mHeight = height;
}

bool Renderer::ToggleFullscreen()
{
    mFullscreen = !mFullscreen;
    return mFullscreen;
}

void Renderer::SetBackgroundColor(const ColorRGB& color) { mBackgroundColor = color; }

void Renderer::SetFrameTime(double appTime, double frameTime)
{
    mApplicationTime = appTime;
    mFrameTime = frameTime;
    if (mTextureManager != nullptr)
        mTextureManager->UpdateVideoPlayers(appTime, frameTime);
}

bool Renderer::IsVersionSupported(const uint32_t* record)
{
    // The record must have at least two words, as the second is the one compared with the
    // supported version. Without render-target support the answer is false whatever the record
    // holds.
    return mCapabilities.renderTargets && record != nullptr &&
           record[1] <= static_cast<uint32_t>(mCapabilities.version);
}

bool Renderer::BeginFrame(LTexture* target, int32_t /*unused*/)
{
    // Without render-target support every frame is refused, even one with no target. A false
    // result from here or from a failure below leaves the frame count unraised, so EndFrame
    // belongs only to a BeginFrame that returned true. A null target, or a texture that is no
    // render target, starts a frame with no target set.
    if (!mCapabilities.renderTargets)
        return false;
    if (mFrameCount != 0)
        LogErrorTo(gLogRenderer, "Renderer::BeginFrame() was called without a previous EndFrame()");
    mFrameTarget = nullptr;
    mFrameTargetData = nullptr;
    if (target != nullptr && target->IsRenderTarget()) {
        // Keeps the texture alive while it is bound and set up. On success the member takes a
        // reference as well, which holds the texture until EndFrame.
        const Ptr<LTexture> held(target);
        LTextureData* data = target->AcquireLTextureDataLock();
        // Binding is tried only when the texture has no data at all. If data exists and the lock
        // was still refused, binding again is not attempted and the frame fails below.
        if (data == nullptr && target->GetTextureData() == nullptr) {
            LogInfoTo(gLogRenderer, "Renderer::BeginFrame: texture target was not bound, binding now");
            if (mTextureManager != nullptr)
                mTextureManager->Bind(target, true);
            data = target->AcquireLTextureDataLock();
        }
        if (data == nullptr) {
            LogErrorTo(gLogRenderer,
                       "Renderer::BeginFrame: could not get render target lock, texture not bound or binding failed.");
            return false;
        }
        if (!BeginRenderTarget(data)) {
            LogErrorTo(gLogRenderer, "Renderer::BeginFrame: could not setup render target");
            // The lock was obtained above, so this failing path has to give it back. On success it
            // stays held for the whole frame and EndFrame releases it.
            target->ReleaseLTextureDataLock();
            return false;
        }
        mFrameTarget = held;
        mFrameTargetData = data;
    }
    ++mFrameCount;
    return true;
}

void Renderer::EndFrame()
{
    if (!mCapabilities.renderTargets)
        return;
    if (mFrameCount != 1)
        LogInfoTo(gLogRenderer, "Renderer::EndFrame() was called without a previous BeginFrame()");
    // The render target is ended before the lock is released, because EndRenderTarget still works
    // on the locked data. Both members are cleared afterwards, so a second EndFrame cannot release
    // the same lock twice.
    if (mFrameTarget != nullptr && mFrameTargetData != nullptr) {
        EndRenderTarget(mFrameTargetData);
        mFrameTarget->ReleaseLTextureDataLock();
    }
    // An unmatched EndFrame must not leave every later frame unbalanced.
    if (mFrameCount > 0)
        --mFrameCount;
    mFrameTarget = nullptr;
    mFrameTargetData = nullptr;
}

bool Renderer::BeginScene(Camera* camera, ShaderDef* shaderOverride)
{
    // The scene count is not raised here although EndScene lowers it: a concrete renderer raises
    // it in its own BeginScene after calling this one, as the null renderer does.
    mCamera = camera;
    mTexturesKept = 0;
    mTexturesSwitched = 0;
    mSceneShaderOverride = shaderOverride;
    return true;
}

void Renderer::EndScene()
{
    mCamera = nullptr;
    mSceneShaderOverride = nullptr;
    // A balanced scene goes from 1 to 0 without a message. From 2 the count drops to 1, which is
    // reported and kept; from 0 it drops to -1, which is reported and put back to 0.
    if (--mSceneCount != 0) {
        LogErrorTo(gLogRenderer, "Renderer::EndScene: scenecount is not 0");
        // A scene ended twice must not leave every later frame unbalanced.
        if (mSceneCount < 0)
            mSceneCount = 0;
    }
    // The cache holds plain pointers and compares only addresses. Left filled, it could match a
    // new state created where a freed one lay, and ApplyStates would then skip a setter that is
    // needed.
    for (GlobalState*& cached : mStateCache)
        cached = nullptr;
    const int32_t units = UsableTextureUnits();
    for (int32_t unit = 0; unit < units; ++unit)
        ResetTextureUnit(unit);
}

TextureManager* Renderer::GetTextureManager() { return mTextureManager; }

ShaderManager* Renderer::GetShaderManager() { return mShaderManager; }

CgContext* Renderer::GetCgContext() { return mCgContext; }

// The lock stays held until PostDraw, so the two calls must be paired on every path. DrawScene has
// no return between them for that reason.
void Renderer::PreDraw() { mLock.Lock(-1, true); }

void Renderer::PostDraw() { mLock.Unlock(); }

void Renderer::SetAnisotropy(float level)
{
    if (level == 0.0f) {
        mAnisotropy = 1;
        return;
    }
    // The level is a share of the device's maximum. With a maximum of 16, a level of 0.5 gives 8,
    // and 3.0 counts as 1.0 and gives 16. A level of 0.05 gives 0.8, cut to 0 and raised to 1, the
    // lowest value kept. The capabilities are read at this moment, so a later change to them needs
    // a new call.
    const float share = std::min(level, 1.0f);
    const int32_t anisotropy = static_cast<int32_t>(share * static_cast<float>(mCapabilities.maxAnisotropy));
    mAnisotropy = std::max(anisotropy, 1);
}

void Renderer::SwitchTexGen(int32_t unit, int32_t textureIndex, LockableEffect* effect)
{
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS)
        return;
    TextureUnit& slot = mTextureUnits[unit];
    // The mode remembered on the slot is the one to turn off, so this has to come before the slot
    // takes the new texture's mode further down. An effect may be null or have no such texture;
    // the method then ends after the two device calls.
    DisableTexGen(unit, slot.texGenMode);
    EnableTexGen(unit, textureIndex, effect);
    LTexture* texture = effect != nullptr ? effect->GetTexture(textureIndex) : nullptr;
    if (texture == nullptr)
        return;
    const TexParams* sampling = texture->AcquireTexParamsLock();
    if (sampling == nullptr)
        return;
    // The clamp keeps a mode from texture data within the known ones, from 0 to TG_QUANTITY - 1.
    // The next switch on this unit hands the stored value to DisableTexGen. The lock on the
    // parameters is released only after the value has been copied.
    slot.texGenMode = std::clamp(sampling->TexGenMode, 0, TexParams::TG_QUANTITY - 1);
    texture->ReleaseTexParamsLock();
}

void Renderer::ValidateStates(Spatial* element)
{
    if (element == nullptr)
        return;
    // Collects the names of the missing states into one message and then repeats the check on the
    // parent. The climb stops at the first ancestor that has every state, or at the root, so the
    // log shows how far up the gap reaches. Nothing is repaired here.
    std::string missing;
    for (int32_t type = 0; type < GlobalState::MAX_STATE_TYPE; ++type) {
        if (element->GetGlobalState(type) != nullptr)
            continue;
        missing += ' ';
        const GlobalState* fallback = GlobalState::GetDefault(type);
        missing += fallback != nullptr ? fallback->GetType().GetName() : "?";
    }
    if (missing.empty())
        return;
    LogErrorTo(gLogRenderer, "Renderer::ValidateStates: '%s' lacks the states%s", element->GetName().GetText(),
               missing.c_str());
    Node* parent = element->GetParent();
    if (parent == nullptr) {
        LogErrorTo(gLogRenderer, " is root node");
        return;
    }
    LogErrorTo(gLogRenderer, "Getting parent ->");
    ValidateStates(parent);
}

// ---- Scene drawing

bool Renderer::ShaderDrawsEffect(const LockableEffect* effect)
{
    // The answer decides whether DrawPrimitive2 skips SetupTextures. A shader that did not load
    // gives false, so the effect's textures still go to the units. A program pair counts only when
    // both halves are compiled; a vertex program alone is not enough. The casts rely on the
    // IsDerived test just before them.
    ShaderDef* definition = effect != nullptr ? effect->GetShaderDef() : nullptr;
    if (definition == nullptr)
        return false;
    if (definition->IsDerived(ShaderEffectDef::TYPE)) {
        const CgEffect* shader = static_cast<ShaderEffectDef*>(definition)->GetEffect();
        return shader != nullptr && shader->IsValid() && shader->GetTechnique() != 0;
    }
    if (definition->IsDerived(ShaderProgramDef::TYPE)) {
        const auto* programs = static_cast<ShaderProgramDef*>(definition);
        const CgProgram* vertex = programs->GetVertexProgram();
        const CgProgram* pixel = programs->GetPixelProgram();
        return vertex != nullptr && pixel != nullptr && vertex->IsCompiled() && pixel->IsCompiled();
    }
    // Another kind of shader binds what it draws with by itself.
    return true;
}

void Renderer::DrawScene(Node* root)
{
    mProfiler->Start("Renderer::DrawScene");
    PreDraw();
    if (root != nullptr) {
        // A reference of its own keeps the camera alive for the whole traversal, even if something
        // called on the way gives up another reference to it.
        const Ptr<Camera> camera(mCamera);
        root->PreDraw(mCamera);
        root->OnDraw(this, false);
        // The callback runs after the traversal because nodes are put on the deferred list while
        // the tree is walked. Resetting the count empties the list for the next scene; the array
        // keeps its old entries, to be overwritten.
        if (mDeferredDrawCallback != nullptr) {
            mDeferredDrawCallback(this);
            mDeferredCount = 0;
        }
    }
    PostDraw();
    mProfiler->Stop("Renderer::DrawScene");
}

void Renderer::AddDeferredGeometry(Node* node)
{
    // Without a callback nothing is collected, as DrawScene resets the count only after calling
    // one and the list would grow from scene to scene.
    if (mDeferredDrawCallback == nullptr || node == nullptr)
        return;
    // Places left from an earlier scene are used again before the arrays grow. With three entries
    // in the array and a count of 0, the next three nodes overwrite places 0 to 2 and the fourth
    // is appended. Both arrays share one index, so they must be written and extended together.
    if (mDeferredCount < mDeferred.GetQuantity()) {
        mDeferred[mDeferredCount] = node;
        mDeferredDrawn[mDeferredCount] = false;
    } else {
        mDeferred.Append(node);
        mDeferredDrawn.Append(false);
    }
    ++mDeferredCount;
}

Node* Renderer::GetDeferred(int32_t index) const
{
    // The bound is the count and not the array's length: places past the count may still hold
    // nodes of an earlier scene.
    return index >= 0 && index < mDeferredCount ? mDeferred[index] : nullptr;
}

bool Renderer::IsDeferredDrawn(int32_t index) const
{
    return index >= 0 && index < mDeferredCount && mDeferredDrawn[index];
}

void Renderer::SetDeferredDrawn(int32_t index, bool drawn)
{
    if (index >= 0 && index < mDeferredCount)
        mDeferredDrawn[index] = drawn;
}

ShaderDef* Renderer::GetSceneShaderOverride() const { return mSceneShaderOverride.Get(); }

GlobalState* Renderer::GetCachedState(int32_t type) const
{
    return type >= 0 && type < GlobalState::MAX_STATE_TYPE ? mStateCache[type] : nullptr;
}

void Renderer::SetShadersEnabled(bool enabled)
{
    // Disabling also clears the shader capability. Enabling again sets only the flag and leaves
    // the capability as it is.
    mShadersEnabled = enabled;
    if (!enabled)
        mCapabilities.shaders = false;
}

int32_t Renderer::UsableTextureUnits() const
{
    // Loops over the units take their limit from here, so they stay inside the slot array however
    // many units the device reports. A negative number gives no units.
    return std::clamp(mCapabilities.textureUnits, 0, MAX_TEXTURE_UNITS);
}

void Renderer::ResetTextureUnit(int32_t unit)
{
    // The index is not checked; callers pass one below UsableTextureUnits. Texture and transform
    // are undone only when the slot says they were set, which keeps the reset of an idle unit
    // cheap, while coordinate generation is turned off each time.
    TextureUnit& slot = mTextureUnits[unit];
    if (slot.texture) {
        DisableTexture(unit, 0, nullptr);
        slot.texture = nullptr;
    }
    if (slot.transformSet) {
        RestoreTextureTransform(unit);
        slot.transformSet = false;
    }
    DisableTexGen(unit, -1);
}

void Renderer::ResetTextureUnits()
{
    // Unlike ResetTextureUnit, this turns texturing off even on units whose slot is empty, so it
    // also covers a texture that reached the device without being noted in a slot. With the state
    // cache cleared too, the next geometry sends its states and textures afresh.
    for (GlobalState*& cached : mStateCache)
        cached = nullptr;
    const int32_t units = UsableTextureUnits();
    for (int32_t unit = 0; unit < units; ++unit) {
        TextureUnit& slot = mTextureUnits[unit];
        DisableTexture(unit, 0, nullptr);
        slot.texture = nullptr;
        if (slot.transformSet) {
            RestoreTextureTransform(unit);
            slot.transformSet = false;
        }
        DisableTexGen(unit, -1);
    }
}

// ---- The draw sequence of one geometry

int32_t Renderer::DrawGeometry(LockableGeometry* geometry)
{
    if (geometry == nullptr)
        return 0;
    // The state array and the effect are read at once, so their cache misses overlap.
    geometry->PrefetchDrawData();
    // The draw is timed on the geometry's own profiling node, met once a frame.
    const char* timer = reinterpret_cast<const char*>(geometry->GetProfilingNode());
    // Three fetches, 64 bytes apart, cover the first 192 bytes of the node on hardware with
    // 64-byte cache lines. A prefetch is only a hint and does not fault on an invalid address, so
    // the pointer needs no test here.
    __builtin_prefetch(timer);
    __builtin_prefetch(timer + 64);
    __builtin_prefetch(timer + 128);
    // The hooks called during the draw, such as DrawElements2, take no arguments and find their
    // geometry and effect in these members. They are valid only until DrawPrimitive2 returns and
    // are cleared right after.
    mCurrentGeometry = geometry;
    mCurrentEffect = geometry->GetActiveEffect();
    if (mCurrentEffect != nullptr)
        __builtin_prefetch(mCurrentEffect->GetShaderDefAddress());
    DrawPrimitive2();
    mCurrentGeometry = nullptr;
    mCurrentEffect = nullptr;
    return 0;
}

void Renderer::BindUnreadyGeometry()
{
    LockableGeometry* geometry = mCurrentGeometry;
    if (geometry == nullptr)
        return;
    VertexInterface* vertices = geometry->GetVertices();
    IndexInterface* indices = geometry->GetIndices();
    const bool hasVertexBuffer = vertices != nullptr && vertices->GetHardwareBuffer() != nullptr;
    const bool hasIndexBuffer = indices != nullptr && indices->GetHardwareBuffer() != nullptr;
    // A geometry counts as unbuffered only when it has both vertices and indices and at least one
    // of them lacks its hardware buffer. If exactly one lacks it, the report is told that the two
    // disagree; if both do, the geometry was just not bound yet.
    const bool unbuffered = vertices != nullptr && indices != nullptr && (!hasVertexBuffer || !hasIndexBuffer);
    // The second reason to bind: the geometry has effects but none has been chosen as active.
    const bool unchosen = geometry->GetActiveEffect() == nullptr && geometry->GetEffects().GetQuantity() > 0;
    if (!unbuffered && !unchosen)
        return;
    if (unbuffered)
        ReportUnboundGeometry(geometry, hasVertexBuffer != hasIndexBuffer);
    geometry->Bind(this, nullptr);
    // Read again because Bind may have chosen an effect, while the member still holds what
    // DrawGeometry found before.
    mCurrentEffect = geometry->GetActiveEffect();
}

void Renderer::ReportUnboundGeometry(LockableGeometry* /*geometry*/, bool /*inconsistent*/) {}

void Renderer::DrawPrimitive2()
{
    // Setup and teardown mirror each other around DrawElements2: the transformation is restored
    // first, then lighting is disabled. States and textures are not undone; they stay on the
    // device, and the cache and the slots let the next geometry reuse them.
    if (mCurrentGeometry == nullptr)
        return;
    TimerProfiler* timer = mCurrentGeometry->GetProfilingNode();
    timer->Start("Renderer::DrawPrimitive2");
    if (mApplyStates)
        ApplyStates(mCurrentGeometry->GetStates());
    OnBeforeDraw();
    if (mLighting)
        EnableLighting(7);
    // An effect with a shader binds its textures through its samplers.
    if (mTextures && !ShaderDrawsEffect(mCurrentEffect))
        SetupTextures();
    // Copied once so that the restore below matches the setup above, even if the flag changes
    // while the elements are drawn.
    const bool world = mWorldTransformation;
    if (world)
        SetWorldTransformation();
    else
        SetScreenTransformation();
    DrawElements2();
    if (world)
        RestoreWorldTransformation();
    else
        RestoreScreenTransformation();
    if (mLighting)
        DisableLighting();
    timer->Stop("Renderer::DrawPrimitive2");
}

void Renderer::ApplyStates(GlobalState* const* states)
{
    // The setters' order; the shadow state is never applied.
    static const int32_t kOrder[] = {GlobalState::ALPHA,       GlobalState::CULL,        GlobalState::DITHER,
                                     GlobalState::FOG,         GlobalState::MATERIAL,    GlobalState::SHADE,
                                     GlobalState::WIREFRAME,   GlobalState::ZBUFFER,     GlobalState::COLORBUFFER,
                                     GlobalState::STENCILBUFFER, GlobalState::COLOR,     GlobalState::ZBIAS};
    // An effect with a shader definition gets the default fog state in place of the geometry's
    // own, and gets it even when fog is switched off in mApplyState. The other states follow the
    // switches.
    const bool shaderEffect = mCurrentEffect != nullptr && mCurrentEffect->GetShaderDef() != nullptr;
    for (const int32_t type : kOrder) {
        const bool shaderFog = type == GlobalState::FOG && shaderEffect;
        if (!mApplyState[type] && !shaderFog)
            continue;
        GlobalState* state = shaderFog || states == nullptr ? nullptr : states[type];
        // A geometry the render-state update has not reached yet gets the defaults.
        if (state == nullptr)
            state = GlobalState::GetDefault(type);
        if (state == nullptr)
            continue;
        // Two geometries in a row that share an alpha state cause one SetAlphaState call. Only the
        // address is compared, so a state changed in place is not sent again until the cache is
        // cleared. The colour state is exempt and sent for every geometry.
        if (state == mStateCache[type] && type != GlobalState::COLOR)
            continue;
        mStateCache[type] = state;
        // The index is all that tells the state's class, and static_cast does not check it. The
        // array handed in must therefore hold, at each index, a state of exactly that type.
        switch (type) {
        case GlobalState::ALPHA:
            SetAlphaState(static_cast<AlphaState*>(state));
            break;
        case GlobalState::CULL:
            SetCullState(static_cast<CullState*>(state));
            break;
        case GlobalState::DITHER:
            SetDitherState(static_cast<DitherState*>(state));
            break;
        case GlobalState::FOG:
            SetFogState(static_cast<FogState*>(state));
            break;
        case GlobalState::MATERIAL:
            SetMaterialState(static_cast<MaterialState*>(state));
            break;
        case GlobalState::SHADE:
            SetShadeState(static_cast<ShadeState*>(state));
            break;
        case GlobalState::WIREFRAME:
            SetWireframeState(static_cast<WireframeState*>(state));
            break;
        case GlobalState::ZBUFFER:
            SetZBufferState(static_cast<ZBufferState*>(state));
            break;
        case GlobalState::COLORBUFFER:
            SetColorBufferState(static_cast<ColorBufferState*>(state));
            break;
        case GlobalState::STENCILBUFFER:
            SetStencilBufferState(static_cast<StencilBufferState*>(state));
            break;
        case GlobalState::COLOR:
            SetColorState(static_cast<ColorState*>(state));
            break;
        case GlobalState::ZBIAS:
            SetZBiasState(static_cast<ZBiasState*>(state));
            break;
        default:
            break;
        }
    }
}

void Renderer::SetupTextures()
{
    mTextureTouched = false;
    const int32_t units = UsableTextureUnits();
    int32_t first = 0;
    LockableEffect* effect = mCurrentEffect;
    if (effect != nullptr) {
        // Texture n goes to unit n. With eight units, an effect of three textures fills units 0 to
        // 2 and the last loop resets 3 to 7; an effect of ten uses its first eight. With no
        // effect, every unit is reset.
        first = std::min(effect->GetTextureQuantity(), units);
        const int32_t transforms = effect->GetTextureTransformQuantity();
        for (int32_t unit = 0; unit < first; ++unit) {
            TextureUnit& slot = mTextureUnits[unit];
            LTexture* texture = effect->GetTexture(unit);
            if (texture == nullptr) {
                // An entry whose texture did not link draws nothing on its unit.
                ResetTextureUnit(unit);
                continue;
            }
            // The slot holds a counted reference, so its texture cannot be freed and its address
            // reused; equal pointers do mean the same texture. The device calls for texture and
            // coordinate generation are then left out.
            if (slot.texture.Get() == texture) {
                ++mTexturesKept;
            } else {
                SwitchTexture(unit, texture);
                SwitchTexGen(unit, unit, effect);
                slot.texture = texture;
                texture->SetUsedThisFrame(true);
                ++mTexturesSwitched;
            }
            // Undone even when the texture was kept, because the transform belongs to the effect
            // and not to the texture: the next effect may use the same texture with another
            // transform or with none.
            if (slot.transformSet) {
                RestoreTextureTransform(unit);
                slot.transformSet = false;
            }
            if (unit < transforms) {
                const TextureTransform* transform = effect->GetTextureTransform(unit);
                // A transform of dimension 0 is not sent at all. The slot records only a transform
                // that was really set, which is what later tells the resets to restore it.
                if (transform != nullptr && transform->dimension > 0) {
                    SetTextureTransform(unit, effect);
                    slot.transformSet = true;
                }
            }
        }
    }
    for (int32_t unit = first; unit < units; ++unit)
        ResetTextureUnit(unit);
}

// ---- Bound buffers

void Renderer::ReleaseHWBuffers()
{
    int32_t vertexBuffers = 0;
    int32_t indexBuffers = 0;
    int32_t effects = 0;
    for (int32_t i = 0; i < mBoundVertexInterfaces.GetQuantity(); ++i) {
        VertexInterface* vertices = mBoundVertexInterfaces[i];
        // The shared map is keyed by the memory buffer and gives back a plain pointer to a
        // hardware buffer. The entry goes first, so that no lookup can return a buffer that has
        // been released.
        mSharedVertexBuffers.Remove(vertices->GetMemoryBuffer());
        vertices->ReleaseHardwareBuffer();
        ++vertexBuffers;
    }
    for (int32_t i = 0; i < mBoundEffects.GetQuantity(); ++i) {
        LockableEffect* effect = mBoundEffects[i];
        // An effect has its own vertex data and shader released here, but not its textures:
        // ReleaseDeviceResources has the texture manager release those afterwards.
        if (effect->GetVertexData() != nullptr)
            effect->GetVertexData()->ReleaseHardwareBuffer();
        if (effect->GetShaderDef() != nullptr)
            effect->GetShaderDef()->Unbind();
        ++effects;
    }
    for (int32_t i = 0; i < mBoundIndexInterfaces.GetQuantity(); ++i) {
        IndexInterface* indices = mBoundIndexInterfaces[i];
        mSharedIndexBuffers.Remove(indices->GetMemoryBuffer());
        indices->ReleaseHardwareBuffer();
        ++indexBuffers;
    }
    LogInfoTo(gLogRenderer2, "Renderer2::ReleaseHWBuffers, released %d VBs, %d IBs, %d Effects, %d Shaders",
              vertexBuffers, indexBuffers, effects, 0);
    // The lists hold plain pointers, so emptying them affects none of the objects. It is left to
    // the end because the loops above still read them.
    mBoundVertexInterfaces.SetQuantity(0);
    mBoundEffects.SetQuantity(0);
    mBoundIndexInterfaces.SetQuantity(0);
}

void Renderer::ReleaseDeviceResources()
{
    VertexAccess::CleanCache();
    ReleaseHWBuffers();
    if (mTextureManager != nullptr)
        mTextureManager->ReleaseAll();
    if (mShaderManager != nullptr)
        mShaderManager->ReleaseAll();
}

namespace {
// Every occurrence out of the list (the last entry fills each hole); how many.
template <class T> int32_t RemoveEvery(Array<T*>& list, const T* entry)
{
    int32_t found = 0;
    // The index stays put after a removal, since the entry moved into the hole has not been tested
    // yet. Removing A from A, B, A, C first gives C, B, A and then C, B, with 2 returned. The
    // order of the list is not kept.
    for (int32_t i = 0; i < list.GetQuantity();) {
        if (list[i] == entry) {
            list[i] = list[list.GetQuantity() - 1];
            list.SetQuantity(list.GetQuantity() - 1);
            ++found;
        } else {
            ++i;
        }
    }
    return found;
}
} // namespace

void Renderer::ReleaseVertexInterface(VertexInterface* vertices)
{
    if (vertices == nullptr) {
        LogErrorTo(gLogRenderer2, "Renderer2::ReleaseVertexInterface: called with NULL");
        return;
    }
    LogDebugTo(gLogRenderer2, "Renderer2::ReleaseVertexInterface called");
    if (gCurrentRenderer == nullptr)
        LogErrorTo(gLogRenderer2, "Renderer2::ReleaseVertexInterface called post renderer destruction");
    // Once the entry is gone, another interface over the same memory buffer no longer finds this
    // hardware buffer through FindSharedVertexBuffer.
    mSharedVertexBuffers.Remove(vertices->GetMemoryBuffer());
    const int32_t found = RemoveEvery(mBoundVertexInterfaces, vertices);
    // A run of bad releases logs only its first error and counts the rest. After three in a row,
    // the next good release logs that the error was repeated 3 times, the first one included, and
    // sets the count back to 0. An interface that is not listed and has no hardware buffer was
    // simply not bound and counts as good.
    if (found > 1) {
        if (mReleaseErrorCount == 0)
            LogErrorTo(gLogRenderer2, "Renderer2::ReleaseVertexInterface: VI '%s' was found %d times in the list",
                       vertices->GetName().GetText(), found);
        ++mReleaseErrorCount;
    } else if (found == 0 && vertices->GetHardwareBuffer() != nullptr) {
        if (mReleaseErrorCount == 0)
            LogErrorTo(gLogRenderer2, "Renderer2::ReleaseVertexInterface: VI '%s' was not found in list",
                       vertices->GetName().GetText());
        ++mReleaseErrorCount;
    } else {
        if (mReleaseErrorCount != 0)
            LogErrorTo(gLogRenderer2, "Renderer2::ReleaseVertexInterface: last error was repeated %d times",
                       mReleaseErrorCount);
        mReleaseErrorCount = 0;
    }
    if (!vertices->ReleaseHardwareBuffer())
        LogErrorTo(gLogRenderer2, "Renderer2::ReleaseVertexInterface: releasing HW resources failed");
}

void Renderer::ReleaseIndexInterface(IndexInterface* indices)
{
    if (indices == nullptr) {
        LogErrorTo(gLogRenderer2, "Renderer2::ReleaseIndexInterface: called with NULL");
        return;
    }
    LogDebugTo(gLogRenderer2, "Renderer2::ReleaseIndexInterface called");
    mSharedIndexBuffers.Remove(indices->GetMemoryBuffer());
    // The number of removed entries is ignored here, so an index interface that was listed twice
    // or not at all passes without a message.
    RemoveEvery(mBoundIndexInterfaces, indices);
    if (!indices->ReleaseHardwareBuffer())
        LogErrorTo(gLogRenderer2, "Renderer2::ReleaseIndexInterface: releasing HW resources failed");
}

void Renderer::RemoveEffect(LockableEffect* effect) { RemoveEvery(mBoundEffects, effect); }

template <class Interface> void Renderer::ListBound(Array<Interface*> Renderer::*list, Interface* entry)
{
    // An interface bound by another renderer before leaves that one's list, so it is listed with
    // one renderer at a time. Adding it again to the same renderer appends a second entry. The
    // member pointer selects the same list in both renderers, which lets one body serve vertex and
    // index interfaces.
    Renderer* previous = entry->GetListingRenderer().Get();
    if (previous != nullptr && previous != this)
        RemoveEvery(previous->*list, entry);
    entry->SetListingRenderer(this);
    (this->*list).Append(entry);
}

void Renderer::AddBoundVertexInterface(VertexInterface* vertices)
{
    ListBound(&Renderer::mBoundVertexInterfaces, vertices);
}

void Renderer::AddBoundIndexInterface(IndexInterface* indices) { ListBound(&Renderer::mBoundIndexInterfaces, indices); }

Ptr<VertexDeclaration> Renderer::BufferDeclarationOf(VertexInterface* vertices, VertexInterface* own)
{
    // A fresh declaration is filled, so neither source changes. The elements of the first
    // interface come before those of the second, and a source without a declaration adds nothing;
    // if both lack one, the result is empty but not null.
    Ptr<VertexDeclaration> declaration(new VertexDeclaration());
    if (VertexDeclaration* base = vertices->GetDeclaration())
        declaration->AppendElementsOf(*base);
    if (own != nullptr && own->GetDeclaration() != nullptr)
        declaration->AppendElementsOf(*own->GetDeclaration());
    return declaration;
}

VertexBuffer* Renderer::FindSharedVertexBuffer(VertexInterface* vertices, VertexDeclaration* declaration)
{
    VertexBuffer* memory = vertices->GetMemoryBuffer();
    // One memory buffer may be drawn with different extra elements, so the same memory is not
    // enough: the hardware buffer is reused only if its declaration equals the wanted one.
    // Otherwise the result is null and the caller has no buffer to share.
    VertexBuffer** shared = vertices->IsShared() && memory != nullptr ? mSharedVertexBuffers.Find(memory) : nullptr;
    if (shared != nullptr && *shared != nullptr && (*shared)->GetDeclaration() != nullptr &&
        (*shared)->GetDeclaration()->IsEqual(declaration))
        return *shared;
    return nullptr;
}

IndexBuffer* Renderer::FindSharedIndexBuffer(IndexInterface* indices)
{
    IndexBuffer* memory = indices->GetMemoryBuffer();
    // Indices have no declaration to compare, so the same memory buffer alone decides.
    IndexBuffer** shared = indices->IsShared() && memory != nullptr ? mSharedIndexBuffers.Find(memory) : nullptr;
    return shared != nullptr ? *shared : nullptr;
}

void Renderer::DumpDebugInfo()
{
    LogInfoTo(gLogRenderer2, "---------------- renderer debug output start ---------------");
    if (mTextureManager != nullptr)
        LogInfoTo(gLogRenderer2, "%s", mTextureManager->GetStatisticsText().GetText());
    const double kilo = 1.0 / 1024.0;
    LogInfoTo(gLogRenderer2, "VertexBuffer Memory usage: %9.2f KB main, %9.2f KB AGP, %9.2f KB gfx",
              VertexBuffer::GetMemoryCounter(VertexBuffer::MEMORY_MAIN) * kilo,
              VertexBuffer::GetMemoryCounter(VertexBuffer::MEMORY_AGP) * kilo,
              VertexBuffer::GetMemoryCounter(VertexBuffer::MEMORY_GRAPHICS) * kilo);
    LogInfoTo(gLogRenderer2, "IndexBuffer Memory usage: %9.2f KB main, %9.2f KB AGP, %9.2f KB gfx",
              IndexBuffer::GetMemoryCounter(0) * kilo, IndexBuffer::GetMemoryCounter(1) * kilo,
              IndexBuffer::GetMemoryCounter(2) * kilo);
    LogInfoTo(gLogRenderer2, "------------- bound buffers --------------------------------");
    for (int32_t i = 0; i < mBoundVertexInterfaces.GetQuantity(); ++i)
        LogInfoTo(gLogRenderer2, "VertexBuffer: '%s'", mBoundVertexInterfaces[i]->GetName().GetText());
    LogInfoTo(gLogRenderer2, "--------------------------- finished -----------------------");
}

// ---- Colour packing

uint32_t Renderer::PackColorDefault(float r, float g, float b, float a)
{
    // Red takes the lowest byte and alpha the highest. The colour (1, 0.5, 0, 1) gives bytes 255,
    // 127, 0 and 255, packed as 0xFF007FFF.
    return ChannelByte(r) | (ChannelByte(g) << 8) | (ChannelByte(b) << 16) | (ChannelByte(a) << 24);
}

void Renderer::UnpackColorDefault(ColorRGBA& color, uint32_t packed)
{
    // Reverses the packing, except for what the cut to a byte lost: 0xFF007FFF gives green as
    // 127/255, about 0.498, where 0.5 went in.
    const float scale = 1.0f / 255.0f;
    color.r = static_cast<float>(packed & 0xFFu) * scale;
    color.g = static_cast<float>((packed >> 8) & 0xFFu) * scale;
    color.b = static_cast<float>((packed >> 16) & 0xFFu) * scale;
    color.a = static_cast<float>((packed >> 24) & 0xFFu) * scale;
}

uint32_t Renderer::PackColorForRenderer(const ColorRGBA& color)
{
    // A concrete renderer may use another layout, so a packed value suits only the renderer that
    // was current when it was made. With none current, the default layout is used.
    if (gCurrentRenderer != nullptr)
        return gCurrentRenderer->PackColor(color.r, color.g, color.b, color.a);
    return PackColorDefault(color.r, color.g, color.b, color.a);
}

} // namespace Ro3
