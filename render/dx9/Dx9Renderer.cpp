/*
 * Drives a Direct3D 9 device: it creates it, reads its capabilities, sets camera matrices and
 * viewports, clears, presents, reads back pictures and switches render targets. Device results
 * pass through Keep into one shared variable that the error messages read. BeginScene is the gate
 * of a frame: it watches for a lost device and sends it through OnDeviceLost, which releases
 * device resources, resets or recreates the device and restores its state. Textures and surfaces
 * count rows from the top while the engine counts from the bottom, so viewports and grabbed
 * rectangles are flipped on the way.
 */
#include "render/dx9/Dx9Renderer.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "platform/d3d9/D3dxMath.h"
#include "platform/d3d9/IDirect3D9.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/d3d9/IDirect3DIndexBuffer9.h"
#include "platform/d3d9/IDirect3DSurface9.h"
#include "platform/shaders/ShaderRuntime.h"
#include "platform/window/SdlWindow.h"
#include "render/LockableEffect.h"
#include "render/dx9/Dx9CgContext.h"
#include "render/dx9/Dx9TexData2d.h"
#include "render/shaders/CgEffect.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/shaders/ShaderManager.h"
#include "render/textures/LTexture.h"
#include "render/textures/TextureManager.h"
#include "scene/Camera.h"
#include "scene/CameraProjections.h"
#include "scene/geometry/VertexDeclaration.h"
#include "scene/geometry/VertexInterface.h"

#include <algorithm>
#include <cstring>

namespace Ro3 {

namespace {

// One variable for the whole process, shared by all renderers. It describes the latest stored call
// only, so it has to be read before another call goes through Keep.
HRESULT gLastResult = D3D_OK;

// Stores the result of a device call where every call's result goes.
HRESULT Keep(HRESULT result)
{
    gLastResult = result;
    return result;
}

// Writes the diagonal alone; the zeros elsewhere have to come from D3DMATRIX's own initialisation.
D3DMATRIX IdentityMatrix()
{
    D3DMATRIX matrix;
    for (int i = 0; i < 4; ++i)
        matrix.m[i][i] = 1.0f;
    return matrix;
}

// A checked downcast through the engine's type information: null for a null object or one of
// another kind, while classes derived from T are accepted.
template <class T> T* AsKind(Object* object)
{
    return object != nullptr && object->IsDerived(T::TYPE) ? static_cast<T*>(object) : nullptr;
}

// Takes the pointer by reference and nulls it, so the surface is fetched or created afresh on its
// next use and cannot be released twice.
void ReleaseObject(IDirect3DSurface9*& surface)
{
    if (surface != nullptr)
        surface->Release();
    surface = nullptr;
}

// 0xFFRRGGBB from the background colour: each channel × 255 truncated,
// taken modulo 256.
D3DCOLOR ClearColorOf(const ColorRGB& color)
{
    // The step through int32_t keeps negative values defined, since converting a negative float
    // straight to unsigned is not. There is no clamping: 0.5 gives 127, while 2.0 gives 510 and so
    // 0xFE.
    const auto channel = [](float value) { return static_cast<uint32_t>(static_cast<int32_t>(value * 255.0f)) & 0xFFu; };
    return 0xFF000000u | (channel(color.r) << 16) | (channel(color.g) << 8) | channel(color.b);
}

} // namespace

HRESULT Dx9Renderer::GetLastResult() { return gLastResult; }

// Lets code outside this file put its device results into the same variable that GetLastResult
// reads.
HRESULT Dx9Renderer::StoreResult(HRESULT result) { return Keep(result); }

// Direct3D 9 passes float render and sampler states as 32-bit integers holding the float's bits,
// so 1.0f becomes 0x3F800000. The memcpy avoids the undefined behaviour of a pointer cast.
uint32_t Dx9Renderer::FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The order of the steps matters: the window's context is made current, the device is created on
// it, the shader context takes that device, and QueryCapabilities then asks the shader context's
// runtime whether programs can run. The device counts as created only when all of this is done.
Dx9Renderer::Dx9Renderer(SdlWindow* window, const FrameBufferDescription& frameBuffer, int32_t width, int32_t height,
                         TextureManager* textureManager, ShaderManager* shaderManager, bool searchPerfHud,
                         const D3d9CapsSource* capsSource)
    : Renderer(frameBuffer, width, height)
    , mWindow(window)
    , mCapsSource(capsSource)
    , mSearchPerfHud(searchPerfHud)
    , mWorldMatrix(IdentityMatrix())
    , mViewMatrix(IdentityMatrix())
    , mProjectionMatrix(IdentityMatrix())
    , mSavedWorldMatrix(IdentityMatrix())
    , mSavedViewMatrix(IdentityMatrix())
    , mSavedProjectionMatrix(IdentityMatrix())
{
    SetDeviceCreated(false);
    mTextureManager = textureManager;
    mShaderManager = shaderManager;
    LogDebugTo(gLogRenderer, "Initializing Direct3D Renderer");
    mCaps.DeviceType = 0x7FFFFFFFu;
    SetKind(KIND_DX9);
    // The layer draws on the window's OpenGL context: it must be current
    // while the device is made and used.
    if (mWindow != nullptr && mWindow->HasGlContext())
        mWindow->MakeCurrent();
    // On failure the object stays constructed but marked as not created. The two managers are
    // already stored by then, so the destructor still deletes them.
    if (!CreateDevice())
        return;
    // Programs run in the GLSL runtime of the window's context, which the
    // OpenGL renderer uses too; each renderer has its own context, and the
    // first one alive is also the process's current one.
    if (mWindow != nullptr && mWindow->HasGlContext()) {
        mCgContext = new Dx9CgContext(this);
        if (CgContext::GetCurrent() == nullptr)
            CgContext::SetCurrent(mCgContext);
    }
    SetManagers(textureManager, shaderManager);
    QueryCapabilities();
    InitializeState();
    SetDeviceCreated(true);
}

// Things made on the device are let go before the device, and the device before the Direct3D
// object that created it. The texture and shader managers are deleted here, so the renderer owns
// the ones passed to its constructor.
Dx9Renderer::~Dx9Renderer()
{
    for (int32_t unit = 0; unit < MAX_TEXTURE_UNITS; ++unit)
        ReleaseUnitTexture(unit);
    ReleaseSurfaces();
    if (mLoopIndices != nullptr)
        mLoopIndices->Release();
    mLoopIndices = nullptr;
    ReleaseHWBuffers();
    ReleaseDeviceResources();
    delete mShaderManager;
    mShaderManager = nullptr;
    // Cleared only when this renderer's context is the current one; another renderer's context
    // stays in place. It has to happen before the delete, or the process would keep a dangling
    // current context.
    if (mCgContext != nullptr && CgContext::GetCurrent() == mCgContext)
        CgContext::SetCurrent(nullptr);
    delete mCgContext;
    mCgContext = nullptr;
    delete mTextureManager;
    mTextureManager = nullptr;
    if (mDevice != nullptr)
        mDevice->Release();
    mDevice = nullptr;
    if (mDirect3D != nullptr)
        mDirect3D->Release();
    mDirect3D = nullptr;
}

// ---- Device creation

bool Dx9Renderer::CreateDevice()
{
    LogDebugTo(gLogRenderer, "Creating Direct3D Object");
    mDirect3D = Direct3DCreate9(D3D_SDK_VERSION, mCapsSource);
    if (mDirect3D == nullptr) {
        LogErrorTo(gLogRenderer, "Direct3DCreate9 failed");
        return false;
    }
    LogDebugTo(gLogRenderer, "Direct3DCreate9 succeeded");

    // The frame-buffer tables: 32-bit colour with a 24-bit depth and 8-bit
    // stencil buffer, or 16-bit colour with a 16-bit depth buffer.
    const FrameBufferDescription& description = GetFrameBufferDescription();
    // A colorFormat of 1 selects 16-bit colour; any other value gets the 32-bit set.
    const bool sixteenBits = description.colorFormat == 1;
    mPresentParameters = D3DPRESENT_PARAMETERS();
    // A negative size is raised to 0 first, because the conversion to unsigned would turn -1 into
    // 4294967295.
    mPresentParameters.BackBufferWidth = static_cast<uint32_t>(std::max(GetWidth(), 0));
    mPresentParameters.BackBufferHeight = static_cast<uint32_t>(std::max(GetHeight(), 0));
    mPresentParameters.BackBufferCount = 1;
    mPresentParameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    mPresentParameters.MultiSampleQuality = 0;
    mPresentParameters.SwapEffect = D3DSWAPEFFECT_FLIP;
    mPresentParameters.hDeviceWindow = mWindow;
    mPresentParameters.Flags = 0;
    mPresentParameters.EnableAutoDepthStencil = true;
    mPresentParameters.AutoDepthStencilFormat = sixteenBits ? D3DFMT_D16 : D3DFMT_D24S8;
    mPresentParameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (description.fullScreen == 0) {
        mPresentParameters.Windowed = true;
        mPresentParameters.FullScreen_RefreshRateInHz = 0;
        // In windowed mode an unknown format makes Direct3D use the desktop's format. The grab
        // format is left open as well and is filled in from the display mode by the first
        // GetFrameBuffer.
        mPresentParameters.BackBufferFormat = D3DFMT_UNKNOWN;
        mGrabFormat = D3DFMT_UNKNOWN;
    } else {
        mPresentParameters.Windowed = false;
        mPresentParameters.FullScreen_RefreshRateInHz = static_cast<uint32_t>(std::max(description.refreshRate, 0));
        mPresentParameters.BackBufferFormat = sixteenBits ? D3DFMT_R5G6B5 : D3DFMT_A8R8G8B8;
        mGrabFormat = mPresentParameters.BackBufferFormat;
    }
    // The 16-bit depth format carries no stencil bits. The clears test this flag, because Direct3D
    // refuses a stencil clear on a depth buffer without stencil.
    mHasStencil = !sixteenBits;

    LogDebugTo(gLogRenderer, "Creating Direct3DDevice");
    D3DADAPTER_IDENTIFIER9 identifier;
    if (!Failed(mDirect3D->GetAdapterIdentifier(0, 0, identifier))) {
        LogInfoTo(gLogRenderer, "D3D driver version: %d.%d.%d.%d, vendor:%d, device:%d, subsys:%d, rev:%d, WHQL:%d",
                  static_cast<int>(identifier.DriverVersionHighPart >> 16),
                  static_cast<int>(identifier.DriverVersionHighPart & 0xFFFF),
                  static_cast<int>(identifier.DriverVersionLowPart >> 16),
                  static_cast<int>(identifier.DriverVersionLowPart & 0xFFFF), static_cast<int>(identifier.VendorId),
                  static_cast<int>(identifier.DeviceId), static_cast<int>(identifier.SubSysId),
                  static_cast<int>(identifier.Revision), static_cast<int>(identifier.WHQLLevel));
        LogInfoTo(gLogRenderer, "D3D Driver name: %s, description: %s", identifier.Driver, identifier.Description);
    }

    // Starts as a failure, so the variable cannot show an earlier success before a creation
    // attempt has stored its own result.
    gLastResult = -1;
    if (mSearchPerfHud) {
        const uint32_t adapters = mDirect3D->GetAdapterCount();
        // Looks for the first adapter whose description contains the searched text and tries that
        // one alone. When none matches or its creation fails, mDevice is still null and the normal
        // attempts below take over.
        for (uint32_t adapter = 0; adapter < adapters; ++adapter) {
            D3DADAPTER_IDENTIFIER9 candidate;
            if (Failed(mDirect3D->GetAdapterIdentifier(adapter, 0, candidate)) ||
                std::strstr(candidate.Description, "PerfHUD") == nullptr)
                continue;
            if (!Failed(Keep(mDirect3D->CreateDevice(adapter, D3DDEVTYPE_REF, mWindow, 0x42, mPresentParameters,
                                                     &mDevice)))) {
                LogInfoTo(gLogRenderer, "Using HW Vertex processing (%ud bytes available)",
                          mDevice->GetAvailableTextureMem());
                mUsesReferenceDevice = false;
            }
            break;
        }
    }
    if (mDevice == nullptr) {
        struct Attempt {
            D3DDEVTYPE type;
            uint32_t behaviour;
            const char* text;
        };
        // Ordered from the fastest way of processing vertices to the slowest, with the reference
        // rasterizer as the last resort. The first attempt that yields a device ends the search,
        // so reordering the rows changes which device is chosen.
        static const Attempt kAttempts[] = {
            {D3DDEVTYPE_HAL, 0x46, "Using HW Vertex processing (%ud bytes available)"},
            {D3DDEVTYPE_HAL, 0x86, "No HW Shader available, using mixed vertex processing (%d bytes available)"},
            {D3DDEVTYPE_HAL, 0x26,
             "No HW T/L/Shader available, using software vertex processing (%d bytes available)"},
            {D3DDEVTYPE_REF, 0x26, "Using Reference Rasterizer"},
        };
        for (const Attempt& attempt : kAttempts) {
            if (Failed(Keep(mDirect3D->CreateDevice(0, attempt.type, mWindow, attempt.behaviour, mPresentParameters,
                                                    &mDevice))) ||
                mDevice == nullptr)
                continue;
            // Remembered because QueryCapabilities must ask for the capabilities of the same
            // device type.
            mUsesReferenceDevice = attempt.type == D3DDEVTYPE_REF;
            // The reference text has no place for a number, so it is printed as a plain string;
            // the other texts serve as the format and take the free texture memory.
            if (mUsesReferenceDevice)
                LogInfoTo(gLogRenderer, "%s", attempt.text);
            else
                LogInfoTo(gLogRenderer, attempt.text, mDevice->GetAvailableTextureMem());
            break;
        }
    }
    if (mDevice == nullptr) {
        LogErrorTo(gLogRenderer, "No D3D9 Device could be created");
        return false;
    }
    return true;
}

void Dx9Renderer::QueryCapabilities()
{
    const D3DDEVTYPE type = mUsesReferenceDevice ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL;
    // The call fills a copy, so a failure leaves both mCaps and the capability record as they
    // were.
    D3DCAPS9 caps = mCaps;
    if (Failed(Keep(mDirect3D->GetDeviceCaps(0, type, caps)))) {
        LogErrorTo(gLogRenderer, "Dx9Renderer::DrawElements: CreateVertexBuffer failed: %d",
                   static_cast<int>(gLastResult));
        return;
    }
    mCaps = caps;
    Capabilities& record = EditCapabilities();
    record.maxTextureSize = static_cast<int32_t>(mCaps.MaxTextureWidth);
    // Limited to MAX_TEXTURE_UNITS, the size of the per-unit arrays this class loops over.
    record.textureUnits = std::min(static_cast<int32_t>(mCaps.MaxSimultaneousTextures), MAX_TEXTURE_UNITS);
    // Capped before the conversion, since 0xFFFFFFFF would become -1. Such a device gives
    // 0x7FFFFFFF here and, after the second cap below, a maxPrimitiveCount of 65536.
    int32_t maxIndex = static_cast<int32_t>(std::min<uint32_t>(mCaps.MaxVertexIndex, 0x7FFFFFFFu));
    if (maxIndex <= 0x10000)
        LogInfoTo(gLogRenderer, "MaxPrimitiveCount = %d, Indices can only use 16 bit", maxIndex);
    record.maxPrimitiveCount = std::min(maxIndex, 0x10000);
    // A device reporting zero lights is given 8, and one reporting zero streams on the next line
    // is given 1.
    record.maxLights = mCaps.MaxActiveLights != 0 ? static_cast<int32_t>(mCaps.MaxActiveLights) : 8;
    record.vertexStreams = mCaps.MaxStreams != 0 ? static_cast<int32_t>(mCaps.MaxStreams) : 1;
    // The major version sits in bits 8 to 15: 0xFFFF0300 gives 3 and so 8 coordinate sets and 16
    // samplers, while 0xFFFF0104 gives 1 and so 4 of each. CheckEffectSupport compares effects
    // with these two numbers.
    const uint32_t pixelMajor = (mCaps.PixelShaderVersion >> 8) & 0xFF;
    record.textureCoordinateSets = pixelMajor < 2 ? 4 : 8;
    record.samplers = pixelMajor < 2 ? 4 : 16;
    record.maxAnisotropy = (mCaps.RasterCaps & D3DPRASTERCAPS_ANISOTROPY) != 0
                               ? static_cast<int32_t>(mCaps.MaxAnisotropy)
                               : 1;
    // With a null result pointer, CreateQuery makes nothing and just reports whether the query
    // type is supported.
    record.occlusionQueries = !Failed(Keep(mDevice->CreateQuery(D3DQUERYTYPE_OCCLUSION, nullptr)));
    record.lodBias = (mCaps.RasterCaps & D3DPRASTERCAPS_MIPMAPLODBIAS) != 0;
    // Programs need the runtime on the context and a device that takes them.
    record.shaders = mCgContext != nullptr && mCgContext->GetRuntime() != nullptr &&
                     mCgContext->GetRuntime()->IsAvailable() && mCaps.VertexShaderVersion != 0 &&
                     mCaps.PixelShaderVersion != 0;
    record.renderTargets = mCaps.NumSimultaneousRTs > 0;
    // Support counts as present when the power-of-two restriction is missing, and also when it is
    // softened to the conditional form.
    record.nonPowerOfTwo = (mCaps.TextureCaps & D3DPTEXTURECAPS_POW2) == 0 ||
                           (mCaps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) != 0;
    record.extra = true;
    SetAnisotropy(1.0f);
}

// Runs after a device is created and again after each successful reset, because both leave the
// device with Direct3D's default render states. A state that fails is logged and the rest are
// still set.
void Dx9Renderer::InitializeState()
{
    if (mDevice == nullptr)
        return;
    if (Failed(Keep(mDevice->SetRenderState(D3DRS_ZENABLE, 1))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::InitializeState: SetRenderState failed: %d",
                   static_cast<int>(gLastResult));
    if (Failed(Keep(mDevice->SetRenderState(D3DRS_LIGHTING, 0))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::InitializeState: SetRenderState failed: %d",
                   static_cast<int>(gLastResult));
    // Until a cull state says otherwise nothing is culled, as on the OpenGL
    // renderer; the device's own default would drop counter-clockwise fronts.
    if (Failed(Keep(mDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::InitializeState: SetRenderState failed: %d",
                   static_cast<int>(gLastResult));
    // The new device has no textures bound, so the record of enabled units must start empty too.
    std::fill(std::begin(mTextureUnitEnabled), std::end(mTextureUnitEnabled), uint8_t{0});
    mWorldMatrix = D3DMATRIX();
    mActiveTextureUnit = 0;
    // The states the cache remembers are forgotten, so the next draw sets
    // every one again on the new or reset device.
    ResetTextureUnits();
}

// Decides whether an effect can be drawn here. An effect without a shader definition is measured
// against the texture units; one with a definition needs shader support, enough samplers and
// enough coordinate sets, and an effect file must also load with a usable technique. A null or
// disabled effect is refused without a message.
bool Dx9Renderer::CheckEffectSupport(LockableEffect* effect)
{
    if (effect == nullptr || !effect->IsEnabled())
        return false;
    ShaderDef* definition = effect->GetShaderDef();
    const Capabilities& caps = GetCapabilities();
    if (definition == nullptr) {
        if (effect->GetTextureQuantity() <= caps.textureUnits)
            return true;
        LogInfoTo(gLogRenderer, "Dx9Renderer: effect '%s' not supported (not enough texture units)",
                  effect->GetName().GetText());
        return false;
    }
    if (!caps.shaders)
        return false;
    if (effect->GetTextureQuantity() > caps.samplers) {
        LogInfoTo(gLogRenderer, "Dx9Renderer: effect '%s' not supported (not enough samplers)",
                  effect->GetName().GetText());
        return false;
    }
    if (VertexInterface* own = effect->GetVertexData()) {
        // The largest coordinate set the effect's own vertices carry; an
        // effect whose vertices carry none needs no set.
        int32_t largest = -1;
        if (VertexDeclaration* declaration = own->GetDeclaration())
            for (int32_t i = 0; i < declaration->GetElementQuantity(); ++i)
                if (declaration->GetElementUsage(i) == VertexDeclaration::USAGE_TEXCOORD)
                    largest = std::max(largest, declaration->GetElementUsageIndex(i));
        // Usage indices count from 0, so with 4 sets an index of 3 passes and 4 is refused. The
        // starting value of -1 passes with any limit.
        if (largest >= caps.textureCoordinateSets) {
            LogInfoTo(gLogRenderer, "Dx9Renderer: effect '%s' not supported, too many UV streams",
                      effect->GetName().GetText());
            return false;
        }
    }
    if (!definition->IsDerived(ShaderEffectDef::TYPE))
        return true;
    auto* effectDefinition = static_cast<ShaderEffectDef*>(definition);
    // An effect file is supported when it loads with a technique that
    // validates here. One loaded only for this question is let go again (the
    // effect's own bind loads it for drawing); one already loaded and valid
    // stays loaded.
    const CgEffect* before = effectDefinition->GetEffect();
    // Noted before loading, because afterwards an effect loaded for this test could not be told
    // from one already in use.
    const bool wasLoaded = before != nullptr && before->IsLoaded();
    if (!wasLoaded && mShaderManager != nullptr)
        mShaderManager->LoadShaderDef(effectDefinition);
    // Fetched again, since loading may have given the definition an effect it did not have before.
    const CgEffect* now = effectDefinition->GetEffect();
    const bool usable = now != nullptr && now->IsValid() && now->GetTechnique() != 0;
    if (wasLoaded && usable)
        return true;
    // Reached in two cases: the effect was loaded just for the test, or it is unusable. In the
    // first case the answer can still be true after the unload.
    if (mShaderManager != nullptr)
        mShaderManager->UnloadShaderDef(effectDefinition);
    if (!usable) {
        LogInfo("Dx9Renderer: shader not supported, falling back.");
        return false;
    }
    return true;
}

bool Dx9Renderer::IsTextureUnitEnabled(int32_t unit) const
{
    // A unit outside the range reads as not enabled instead of reaching past the array.
    return unit >= 0 && unit < MAX_TEXTURE_UNITS && mTextureUnitEnabled[unit] != 0;
}

// ---- Scenes and the lost device

bool Dx9Renderer::BeginScene(Camera* camera, ShaderDef* shaderOverride)
{
    Renderer::BeginScene(camera, shaderOverride);
    if (mDevice == nullptr)
        return false;
    // The result steers recovery. A lost device cannot be reset yet, so the frame is skipped; a
    // device ready for reset goes through OnDeviceLost; an unknown failure just ends the call.
    // Drawing may follow only when BeginScene returns true.
    const HRESULT level = Keep(mDevice->TestCooperativeLevel());
    if (level == D3DERR_DEVICELOST) {
        // The flag makes NotifyDeviceLost run once per loss, however many frames are skipped while
        // the device stays away.
        if (!mDeviceLost) {
            mDeviceLost = true;
            NotifyDeviceLost();
        }
        return false;
    }
    if (level == D3DERR_DEVICENOTRESET) {
        // When the loss is first seen in this state, the frame only sends the notice. The reset
        // waits for the next BeginScene, which finds the flag set.
        if (!mDeviceLost) {
            LogInfoTo(gLogRenderer, "Devicelost occured during device reset");
            mDeviceLost = true;
            NotifyDeviceLost();
            return false;
        }
        // The flag stays set after a failed reset, so the following BeginScene tries again.
        if (!OnDeviceLost())
            return false;
        mDeviceLost = false;
    } else if (Failed(level)) {
        LogErrorTo(gLogRenderer, "Dx9Renderer::BeginScene: TestCooperativeLevel returned unknown error %d",
                   static_cast<int>(level));
        return false;
    } else if (mDeviceLost) {
        // The device answers normally but the loss has not been dealt with, as after OnDeviceLost
        // has created a new device. It still goes through one full reset before the flag is
        // cleared.
        if (OnDeviceLost())
            mDeviceLost = false;
        else
            return false;
    }
    // The matrices and the viewport are sent again for every scene, as the camera may have moved
    // and the frame target may have changed its size.
    OnFrustumChange();
    const D3DVIEWPORT9 viewport = ComputeViewport(GetFrameTargetData());
    OnFrameChange();
    if (Failed(Keep(mDevice->SetViewport(viewport)))) {
        LogErrorTo(gLogRenderer, "Dx9Renderer::BeginScene: failed to set viewport");
        return false;
    }
    if (Failed(Keep(mDevice->BeginScene()))) {
        LogErrorTo(gLogRenderer, "Dx9Renderer::BeginScene: BeginScene failed: %d", static_cast<int>(gLastResult));
        return false;
    }
    // Raised only after the device has accepted the scene. DisplayBackBuffer refuses to present
    // while the count is not zero, so a successful BeginScene needs its EndScene first.
    RaiseSceneCount();
    return true;
}

void Dx9Renderer::EndScene()
{
    Renderer::EndScene();
    if (mDevice != nullptr && Failed(Keep(mDevice->EndScene())))
        LogErrorTo(gLogRenderer, "Dx9Renderer::EndScene: EndScene failed: %d", static_cast<int>(gLastResult));
}

void Dx9Renderer::ReleaseSurfaces()
{
    // Also required before a device reset, which Direct3D 9 refuses while references to the back
    // buffer or its depth surface are held.
    ReleaseObject(mGrabSurface);
    ReleaseObject(mBackBufferSurface);
    ReleaseObject(mBackBufferDepthSurface);
}

// Releases what was made on the device, resets it and sets its state again. True means the device
// can draw; false means that BeginScene has to call again on a later frame, also when a new device
// has just been made.
bool Dx9Renderer::OnDeviceLost()
{
    if (mDevice == nullptr)
        return false;
    LogInfoTo(gLogRenderer, "Dx9Renderer: releasing resources");
    // Direct3D 9 fails a reset while resources of the default pool exist, and dynamic index
    // buffers and render targets live there. That is why units, buffers, textures, shaders and
    // surfaces all go first.
    for (int32_t unit = 0; unit < MAX_TEXTURE_UNITS; ++unit)
        ReleaseUnitTexture(unit);
    ReleaseHWBuffers();
    if (mTextureManager != nullptr)
        mTextureManager->ReleaseAll();
    if (mShaderManager != nullptr)
        mShaderManager->ReleaseAll();
    ReleaseSurfaces();
    if (mLoopIndices != nullptr)
        mLoopIndices->Release();
    mLoopIndices = nullptr;
    LogInfoTo(gLogRenderer, "Dx9Renderer: attempting device reset");
    if (Failed(Keep(mDevice->Reset(mPresentParameters)))) {
        // Copied, because CreateDevice below overwrites the shared result.
        const HRESULT result = gLastResult;
        LogErrorTo(gLogRenderer, "Dx9Renderer: Device reset did not succeed, %d", static_cast<int>(result));
        // A device that is still lost is kept: its reset can succeed later, so making a new one
        // would gain nothing.
        if (result != D3DERR_DEVICELOST) {
            // A device that refuses its reset for another reason is made anew:
            // the next scene resets that one.
            LogErrorTo(gLogRenderer, "Dx9Renderer: Attempting to recreate device");
            mDevice->Release();
            mDevice = nullptr;
            mDirect3D->Release();
            mDirect3D = nullptr;
            mCaps.DeviceType = 0x7FFFFFFFu;
            SetKind(KIND_DX9);
            // The adapter search is switched off for this one creation, so the replacement comes
            // from the normal attempts, and the setting is put back afterwards.
            const bool searched = mSearchPerfHud;
            mSearchPerfHud = false;
            const bool made = CreateDevice();
            mSearchPerfHud = searched;
            // The shader context would otherwise keep setting programs on
            // the device that was let go.
            if (auto* shaders = dynamic_cast<Dx9CgContext*>(mCgContext))
                shaders->SetDevice(mDevice);
            if (made) {
                InitializeState();
                SetDeviceCreated(true);
            } else {
                SetDeviceCreated(false);
            }
        }
        return false;
    }
    LogInfoTo(gLogRenderer, "Dx9Renderer: Device reset succeeded");
    // The reset has put states, transforms and viewport back to their defaults, so all of them are
    // sent again. The clear replaces the undefined contents of the new buffers.
    InitializeState();
    OnFrustumChange();
    OnViewPortChange();
    OnFrameChange();
    ClearBuffers();
    return true;
}

// ---- Camera

D3DVIEWPORT9 Dx9Renderer::ComputeViewport(LTextureData* target) const
{
    // Without a camera these fractions cover the whole target. They count from the bottom left, so
    // top is 1 and bottom is 0.
    float left = 0.0f, right = 1.0f, top = 1.0f, bottom = 0.0f;
    Camera* camera = GetCamera();
    const float width = static_cast<float>(GetWidth());
    const float height = static_cast<float>(GetHeight());
    D3DVIEWPORT9 viewport;
    viewport.MinZ = 0.0f;
    viewport.MaxZ = 1.0f;
    // A viewport given in pixels refers to the window, so it is ignored while a texture is the
    // target; the camera's fractional viewport is used then.
    if (camera != nullptr && camera->UsesPixelViewport() && target == nullptr) {
        camera->GetPixelViewport(left, right, top, bottom);
        viewport.X = static_cast<uint32_t>(std::max(left, 0.0f));
        viewport.Y = static_cast<uint32_t>(std::max(height - top, 0.0f));
        viewport.Width = static_cast<uint32_t>(std::max(right - left, 0.0f));
        // The difference of the two flipped edges, which equals top - bottom. An inverted viewport
        // gives 0 instead of a huge unsigned number.
        viewport.Height = static_cast<uint32_t>(std::max((height - bottom) - (height - top), 0.0f));
        return viewport;
    }
    if (camera != nullptr)
        camera->GetViewport(left, right, top, bottom);
    // Fractions are scaled by the texture's size when there is one, so the same camera fills a 256
    // x 256 target and an 800 x 600 window alike.
    const float w = target != nullptr ? static_cast<float>(target->GetWidth()) : width;
    const float h = target != nullptr ? static_cast<float>(target->GetHeight()) : height;
    // For left 0.25, right 0.75, top 1 and bottom 0.5 on 800 x 600, X is 200, Y is 0, the width is
    // 400 and the height is 300: the upper half, centred.
    viewport.X = static_cast<uint32_t>(std::max(left * w, 0.0f));
    viewport.Y = static_cast<uint32_t>(std::max((1.0f - top) * h, 0.0f));
    viewport.Width = static_cast<uint32_t>(std::max(right * w - left * w, 0.0f));
    viewport.Height = static_cast<uint32_t>(std::max((1.0f - bottom) * h - (1.0f - top) * h, 0.0f));
    return viewport;
}

void Dx9Renderer::OnViewPortChange()
{
    if (mDevice == nullptr)
        return;
    // Works with the window's size alone. The viewport for a texture target is computed in
    // ComputeViewport, which BeginScene uses.
    const float width = static_cast<float>(GetWidth());
    const float height = static_cast<float>(GetHeight());
    // Already in pixels, so without a camera the viewport covers the whole window.
    float left = 0.0f, right = width, top = height, bottom = 0.0f;
    if (Camera* camera = GetCamera()) {
        if (camera->UsesPixelViewport()) {
            camera->GetPixelViewport(left, right, top, bottom);
        } else {
            camera->GetViewport(left, right, top, bottom);
            // Fractions become pixels here, so both kinds of viewport can share the flip below.
            left *= width;
            right *= width;
            top *= height;
            bottom *= height;
        }
    }
    D3DVIEWPORT9 viewport;
    viewport.X = static_cast<uint32_t>(std::max(left, 0.0f));
    // The engine's top edge is measured from the bottom of the window and the device's Y from the
    // top: with a height of 600, a top of 450 gives Y = 150.
    viewport.Y = static_cast<uint32_t>(std::max(height - top, 0.0f));
    viewport.Width = static_cast<uint32_t>(std::max(right - left, 0.0f));
    viewport.Height = static_cast<uint32_t>(std::max((height - bottom) - (height - top), 0.0f));
    if (Failed(Keep(mDevice->SetViewport(viewport))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::OnViewPortChange: SetViewport failed: %d",
                   static_cast<int>(gLastResult));
}

// Rebuilds the projection from the camera and sends it to the device. It also decides the culling
// direction, so it has to run again whenever the frame target is set or removed.
void Dx9Renderer::OnFrustumChange()
{
    Camera* camera = GetCamera();
    if (camera == nullptr) {
        // Without a camera the unit square is projected orthographically, with x and y from 0 to
        // 1.
        D3DXMatrixOrthoOffCenterRH(&mProjectionMatrix, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
        SetReverseCulling(false);
    } else {
        if (AsKind<PerspectiveCamera>(camera) != nullptr) {
            // The camera's matrix is for column vectors looking down -z; the
            // device multiplies row vectors, so it goes over transposed.
            const Matrix4f projection = camera->GetProjectionMatrixNegZ();
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    mProjectionMatrix.m[column][row] = projection(row, column);
        } else if (AsKind<ParallelCamera>(camera) != nullptr) {
            D3DXMatrixOrthoOffCenterRH(&mProjectionMatrix, camera->GetRMin(), camera->GetRMax(), camera->GetUMin(),
                                       camera->GetUMax(), camera->GetDMin(), camera->GetDMax());
        }
        if (GetFrameTargetData() != nullptr) {
            // A texture's rows run the other way up: mirrored, and the
            // winding with it.
            mProjectionMatrix.m[0][0] = -mProjectionMatrix.m[0][0];
            // Mirroring a single axis turns clockwise triangles into counter-clockwise ones;
            // without the reversed culling the front faces would vanish.
            SetReverseCulling(true);
        } else {
            SetReverseCulling(false);
        }
    }
    // The matrix is kept in mProjectionMatrix even without a device, so only the sending is
    // skipped.
    if (mDevice != nullptr && Failed(Keep(mDevice->SetTransform(D3DTS_PROJECTION, mProjectionMatrix))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::OnFrustumChange: SetTransform failed: %d",
                   static_cast<int>(gLastResult));
}

void Dx9Renderer::OnFrameChange()
{
    // Defaults used without a camera: one unit out on the z axis, looking at the origin with y up.
    D3DXVECTOR3 eye{0.0f, 0.0f, 1.0f};
    D3DXVECTOR3 at{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 up{0.0f, 1.0f, 0.0f};
    if (Camera* camera = GetCamera()) {
        const Vector3f location = camera->GetWorldLocation();
        const Vector3f direction = camera->GetWorldDirection();
        const Vector3f upward = camera->GetWorldUp();
        eye = {location.x, location.y, location.z};
        // The look-at function wants a point, not a direction, so one step along the view
        // direction is taken from the eye.
        at = {location.x + direction.x, location.y + direction.y, location.z + direction.z};
        up = {upward.x, upward.y, upward.z};
    }
    D3DXMatrixLookAtRH(&mViewMatrix, &eye, &at, &up);
    // The look-at matrix makes its own right axis from the direction and up;
    // a camera whose right axis points the other way (a mirrored frame) is
    // followed as the OpenGL renderer follows it, so both draw the same
    // picture.
    if (Camera* camera = GetCamera()) {
        const Vector3f right = camera->GetWorldRight();
        // Column 0 of the view matrix is its right axis in world space, so this is the dot product
        // with the camera's own right axis. For unit axes it is near 1 when they agree and near -1
        // for a mirrored camera.
        const float along = right.x * mViewMatrix.m[0][0] + right.y * mViewMatrix.m[1][0] + right.z * mViewMatrix.m[2][0];
        // The whole column is negated, the translation in row 3 included; changing just the three
        // axis entries would shift the picture sideways.
        if (along < 0.0f)
            for (int row = 0; row < 4; ++row)
                mViewMatrix.m[row][0] = -mViewMatrix.m[row][0];
    }
    if (mDevice != nullptr && Failed(Keep(mDevice->SetTransform(D3DTS_VIEW, mViewMatrix))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::OnFrameChange: SetTransform failed: %d", static_cast<int>(gLastResult));
}

// ---- Clears, presenting and grabbing

void Dx9Renderer::Clear(uint32_t flags, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The device's rectangles end before x2 and y2: a rectangle ending at
    // x + width - 1 would leave the last column and row as they were.
    D3DRECT rect;
    // x and y go to the device as given, without the vertical flip that the viewports and
    // GetFrameBuffer apply. A rectangle with x = 10 and width = 5 clears columns 10 to 14.
    rect.x1 = x;
    rect.y1 = y;
    rect.x2 = x + width;
    rect.y2 = y + height;
    // Calls straight through mDevice, so the public rectangle clears must test for a null or lost
    // device first. The depth is cleared to 1, the far end of the range.
    Keep(mDevice->Clear(1, &rect, flags, ClearColorOf(GetBackgroundColor()), 1.0f, 0));
}

void Dx9Renderer::ClearBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Clearing a lost device would only fail, so the call is dropped without a message.
    if (mDevice != nullptr && !mDeviceLost)
        Clear(D3DCLEAR_TARGET, x, y, width, height);
}

void Dx9Renderer::ClearBackBuffer()
{
    if (mDevice == nullptr || mDeviceLost)
        return;
    // A count of 0 with no rectangles clears the whole viewport, not necessarily the whole target,
    // so the viewport set last decides how much is wiped.
    if (Failed(Keep(mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, ClearColorOf(GetBackgroundColor()), 1.0f, 0))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::ClearBackBuffer: Clear failed: %d", static_cast<int>(gLastResult));
}

void Dx9Renderer::ClearZBuffer(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (mDevice != nullptr && !mDeviceLost)
        Clear(D3DCLEAR_ZBUFFER, x, y, width, height);
}

void Dx9Renderer::ClearZBuffer()
{
    if (mDevice == nullptr || mDeviceLost)
        return;
    if (Failed(Keep(mDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, ClearColorOf(GetBackgroundColor()), 1.0f, 0))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::ClearZBuffer: Clear failed: %d", static_cast<int>(gLastResult));
}

void Dx9Renderer::ClearStencilBuffer(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Returns silently on a 16-bit frame buffer, whose depth format has no stencil.
    if (mDevice == nullptr || mDeviceLost || !mHasStencil)
        return;
    Keep(mDevice->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFFu));
    Clear(D3DCLEAR_STENCIL, x, y, width, height);
}

void Dx9Renderer::ClearStencilBuffer()
{
    if (mDevice == nullptr || mDeviceLost || !mHasStencil)
        return;
    if (Failed(Keep(mDevice->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFFu))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::ClearStencilBuffer: SetRenderState failed: %d",
                   static_cast<int>(gLastResult));
    if (Failed(Keep(mDevice->Clear(0, nullptr, D3DCLEAR_STENCIL, ClearColorOf(GetBackgroundColor()), 1.0f, 0))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::ClearStencilBuffer: Clear failed: %d", static_cast<int>(gLastResult));
}

void Dx9Renderer::ClearBuffers(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (mDevice == nullptr || mDeviceLost)
        return;
    // Colour and depth are cleared in one call, and the stencil joins them only when it exists:
    // asking for a missing stencil would make the device refuse the entire clear.
    uint32_t flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    if (mHasStencil) {
        Keep(mDevice->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFFu));
        flags |= D3DCLEAR_STENCIL;
    }
    Clear(flags, x, y, width, height);
}

void Dx9Renderer::ClearBuffers()
{
    if (mDevice == nullptr || !IsDeviceReady())
        return;
    uint32_t flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    if (mHasStencil) {
        if (Failed(Keep(mDevice->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFFu))))
            LogErrorTo(gLogRenderer, "Dx9Renderer::ClearBuffers: SetRenderState failed: %d",
                       static_cast<int>(gLastResult));
        flags |= D3DCLEAR_STENCIL;
    }
    if (Failed(Keep(mDevice->Clear(0, nullptr, flags, ClearColorOf(GetBackgroundColor()), 1.0f, 0))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::ClearBuffers: Clear failed: %d", static_cast<int>(gLastResult));
}

void Dx9Renderer::DisplayBackBuffer()
{
    if (mDevice == nullptr || !IsDeviceReady())
        return;
    if (GetSceneCount() != 0) {
        LogErrorTo(gLogRenderer, "Dx9Renderer::DisplayBackBuffer: ERROR, EndScene() was not called prior to this "
                                 "command");
    } else {
        // Runs before Present, while the finished picture is still in the back buffer for
        // GetFrameBuffer to read.
        RunShownFrameReaders();
        Keep(mDevice->Present());
    }
    if (gLastResult == D3DERR_DEVICELOST) {
        // A loss found here is announced at once, and the flag keeps BeginScene from announcing it
        // a second time. Recovery itself is left to BeginScene.
        if (!mDeviceLost) {
            mDeviceLost = true;
            NotifyDeviceLost();
        }
    } else if (Failed(gLastResult)) {
        LogErrorTo(gLogRenderer, "Dx9Renderer::DisplayBackBuffer: Present failed: %d", static_cast<int>(gLastResult));
    }
    ++mPresentCount;
}

// Copies a rectangle of the back buffer into destination as three bytes per pixel, red first, with
// the bottom row first and no padding. The caller provides width * height * 3 bytes. The early
// returns leave these bytes untouched.
void Dx9Renderer::GetFrameBuffer(uint8_t* destination, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (mDevice == nullptr || mDeviceLost || destination == nullptr || width <= 0 || height <= 0)
        return;
    D3DDISPLAYMODE mode;
    if (Failed(Keep(mDevice->GetDisplayMode(0, mode))))
        return;
    // The surface is made once at full window size and kept for later grabs. ReleaseSurfaces drops
    // it, so it is made again after a device reset.
    if (mGrabSurface == nullptr) {
        // In windowed mode the back buffer took the desktop's format, so the display mode tells
        // which one the copy needs.
        if (mGrabFormat == D3DFMT_UNKNOWN)
            mGrabFormat = mode.Format;
        if (Failed(Keep(mDevice->CreateOffscreenPlainSurface(static_cast<uint32_t>(GetWidth()),
                                                             static_cast<uint32_t>(GetHeight()), mGrabFormat,
                                                             D3DPOOL_SYSTEMMEM, &mGrabSurface)))) {
            LogErrorTo(gLogRenderer, "Dx9Renderer::GetFrameBuffer: CreateOffscreenPlainSurface failed: %d",
                       static_cast<int>(gLastResult));
            mGrabSurface = nullptr;
            return;
        }
    }
    // GetRenderTarget hands out a reference, which is kept in the member until ReleaseSurfaces.
    // Render target switching uses the same member.
    if (mBackBufferSurface == nullptr && Failed(Keep(mDevice->GetRenderTarget(0, &mBackBufferSurface)))) {
        LogErrorTo(gLogRenderer, "Dx9Renderer::GetFrameBuffer: GetRenderTarget failed: %d",
                   static_cast<int>(gLastResult));
        mBackBufferSurface = nullptr;
        return;
    }
    // Copies video memory into system memory, where it can be locked. Direct3D 9 requires both
    // surfaces to agree in size and format, which is why the grab surface is never cut down to the
    // requested rectangle.
    if (Failed(Keep(mDevice->GetRenderTargetData(mBackBufferSurface, mGrabSurface)))) {
        LogErrorTo(gLogRenderer, "Dx9Renderer::GetFrameBuffer: GetRenderTargetData failed: %d",
                   static_cast<int>(gLastResult));
        return;
    }
    // The surface's rows run from the top; the caller's y from the bottom.
    D3DRECT rect;
    // With a window height of 600, y = 0 and height = 100 give rows 500 to 599, as y2 is
    // exclusive.
    rect.x1 = x;
    rect.x2 = x + width;
    rect.y1 = GetHeight() - (y + height);
    rect.y2 = GetHeight() - y;
    D3DLOCKED_RECT locked;
    if (Failed(Keep(mGrabSurface->LockRect(&locked, &rect, D3DLOCK_READONLY)))) {
        LogErrorTo(gLogRenderer, "Dx9Renderer::GetFrameBuffer: LockRect failed: %d", static_cast<int>(gLastResult));
        return;
    }
    // The locked pointer already refers to the rectangle's top left pixel, so x and y are not
    // added again.
    const uint8_t* bits = static_cast<const uint8_t*>(locked.pBits);
    uint32_t pixelBytes = 0;
    switch (mGrabFormat) {
    case D3DFMT_R8G8B8:
        pixelBytes = 3;
        break;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
        pixelBytes = 4;
        break;
    case D3DFMT_R5G6B5:
        pixelBytes = 2;
        break;
    default:
        // 1555 and 4444 grabs (and anything else) are not converted: the
        // caller hears of it rather than reading an untouched buffer.
        LogErrorTo(gLogRenderer, "Dx9Renderer::GetFrameBuffer: format %d cannot be grabbed",
                   static_cast<int>(mGrabFormat));
        // The surface has to be unlocked on this way out as well, or the next grab could neither
        // copy to it nor lock it.
        mGrabSurface->UnlockRect();
        std::memset(destination, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
        return;
    }
    for (int32_t row = 0; row < height; ++row) {
        // The first destination row is the rectangle's lowest screen row.
        const uint8_t* source = bits + static_cast<ptrdiff_t>(height - 1 - row) * locked.Pitch;
        // Destination rows are packed at width * 3 bytes, while source rows are locked.Pitch bytes
        // apart, which may include padding.
        uint8_t* out = destination + static_cast<size_t>(row) * static_cast<size_t>(width) * 3;
        for (int32_t column = 0; column < width; ++column, source += pixelBytes, out += 3) {
            if (pixelBytes == 2) {
                // The pixel is put together from its bytes, low byte first, as it is stored in
                // memory.
                const uint32_t v = static_cast<uint32_t>(source[0]) | (static_cast<uint32_t>(source[1]) << 8);
                // Red has 5 bits, green 6 and blue 5. Each is moved to the top of its byte with
                // zeros below, so full white 0xFFFF becomes 248, 252, 248 rather than 255 three
                // times. The masks cut off the neighbouring channel's bits.
                out[0] = static_cast<uint8_t>((v >> 11) << 3);
                out[1] = static_cast<uint8_t>(((v >> 5) << 2) & 0xFF);
                out[2] = static_cast<uint8_t>((v << 3) & 0xFF);
            } else {
                out[0] = source[2];
                out[1] = source[1];
                out[2] = source[0];
            }
        }
    }
    if (Failed(Keep(mGrabSurface->UnlockRect())))
        LogErrorTo(gLogRenderer, "Dx9Renderer::GetFrameBuffer: UnlockRect failed: %d", static_cast<int>(gLastResult));
}

// ---- Render targets

bool Dx9Renderer::FetchBackBufferSurfaces()
{
    // Has to run while the back buffer is still the target, because the device reports whichever
    // surfaces are set now. Both are then kept, so later calls return true without asking, even
    // when a texture is the target.
    if (mBackBufferSurface == nullptr && Failed(Keep(mDevice->GetRenderTarget(0, &mBackBufferSurface)))) {
        LogErrorTo(gLogRenderer, "Dx9Renderer::BeginRenderTarget: could not get backbuffer surface: %d",
                   static_cast<int>(gLastResult));
        return false;
    }
    if (mBackBufferDepthSurface == nullptr &&
        Failed(Keep(mDevice->GetDepthStencilSurface(&mBackBufferDepthSurface)))) {
        LogErrorTo(gLogRenderer, "Dx9Renderer::BeginRenderTarget: could not get backbuffer depth/stencil surface: %d",
                   static_cast<int>(gLastResult));
        return false;
    }
    return true;
}

bool Dx9Renderer::SetTargetSurfaces(uint32_t index, IDirect3DSurface9* color, IDirect3DSurface9* depth)
{
    // The colour surface is set before the depth surface. A failure of either is reported as
    // false, with no return to the previous target here.
    if (Failed(Keep(mDevice->SetRenderTarget(index, color)))) {
        LogErrorTo(gLogRenderer, "Dx9Renderer::BeginRenderTarget: could not set target surface: %d",
                   static_cast<int>(gLastResult));
        return false;
    }
    // The device has one depth surface for all colour targets, so it is set along with target 0
    // and the depth argument is ignored for the others.
    if (index == 0 && Failed(Keep(mDevice->SetDepthStencilSurface(depth)))) {
        LogErrorTo(gLogRenderer, "Dx9Renderer::BeginRenderTarget: could not set depth/stencil surface: %d",
                   static_cast<int>(gLastResult));
        return false;
    }
    return true;
}

bool Dx9Renderer::BeginRenderTarget(LTextureData* data)
{
    // The back buffer's surfaces are fetched before the first switch; without them EndRenderTarget
    // would have nothing to put back.
    if (mDevice == nullptr || !GetCapabilities().renderTargets || !FetchBackBufferSurfaces())
        return false;
    const Dx9TexData2d* target = Dx9TexData2d::Of(data);
    // Storage of another kind, or one lacking either surface, is refused before the device's
    // target has been changed.
    if (target == nullptr || target->GetColorSurface() == nullptr || target->GetDepthSurface() == nullptr)
        return false;
    return SetTargetSurfaces(0, target->GetColorSurface(), target->GetDepthSurface());
}

void Dx9Renderer::EndRenderTarget(LTextureData*)
{
    // A null surface means that FetchBackBufferSurfaces has not succeeded since the last release,
    // so there is no target to restore.
    if (mDevice == nullptr || mBackBufferSurface == nullptr)
        return;
    if (Failed(Keep(mDevice->SetRenderTarget(0, mBackBufferSurface))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::EndRenderTarget: could not set backbuffer surface: %d",
                   static_cast<int>(gLastResult));
    if (Failed(Keep(mDevice->SetDepthStencilSurface(mBackBufferDepthSurface))))
        LogErrorTo(gLogRenderer, "Dx9Renderer::EndRenderTarget: failed to set backbuffer depth/stencil surface");
}

bool Dx9Renderer::BeginRenderTargets()
{
    // Binds the renderer's whole list, using the position in the list as the device's target
    // index. The first entry also supplies the depth surface for all of them.
    const Array<LTextureData*>& targets = GetRenderTargets();
    if (mDevice == nullptr || targets.GetQuantity() == 0 || !GetCapabilities().renderTargets ||
        !FetchBackBufferSurfaces())
        return false;
    if (const Dx9TexData2d* first = Dx9TexData2d::Of(targets[0])) {
        if (first->GetColorSurface() == nullptr || first->GetDepthSurface() == nullptr ||
            !SetTargetSurfaces(0, first->GetColorSurface(), first->GetDepthSurface()))
            return false;
    }
    for (int32_t i = 1; i < targets.GetQuantity(); ++i) {
        const Dx9TexData2d* entry = Dx9TexData2d::Of(targets[i]);
        if (entry == nullptr)
            continue;
        // Later entries need only a colour surface.
        if (entry->GetColorSurface() == nullptr ||
            !SetTargetSurfaces(static_cast<uint32_t>(i), entry->GetColorSurface(), nullptr))
            return false;
    }
    return true;
}

void Dx9Renderer::EndRenderTargets()
{
    if (mDevice == nullptr || mBackBufferSurface == nullptr)
        return;
    // Target 0 gets the back buffer again, since Direct3D 9 does not accept null for it.
    EndRenderTarget(nullptr);
    const Array<LTextureData*>& targets = GetRenderTargets();
    // The other targets are switched off with null. The list must still be the one
    // BeginRenderTargets used, or a target could remain set.
    for (int32_t i = 1; i < targets.GetQuantity(); ++i)
        if (Failed(Keep(mDevice->SetRenderTarget(static_cast<uint32_t>(i), nullptr))))
            LogErrorTo(gLogRenderer, "Dx9Renderer::EndRenderTarget: could not set backbuffer surface: %d",
                       static_cast<int>(gLastResult));
}

// ---- Colours

uint32_t Dx9Renderer::PackColor(float r, float g, float b, float a)
{
    // Values are clamped here, unlike in ClearColorOf, so 2.0 gives 255 instead of wrapping.
    // Fractions are cut off: r = 1, g = 0.5, b = 0, a = 1 packs to 0xFFFF7F00.
    const auto channel = [](float value) {
        return static_cast<uint32_t>(static_cast<int32_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f)) & 0xFFu;
    };
    return (channel(a) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

uint32_t Dx9Renderer::ConvertColorOrder(uint32_t color)
{
    // Exchanges red and blue and keeps alpha and green: 0xFF112233 becomes 0xFF332211. Applied
    // twice it gives the original value, so it serves both directions.
    return ((color >> 16) & 0xFFu) | ((color & 0xFFu) << 16) | (color & 0xFF00FF00u);
}

ColorRGBA Dx9Renderer::UnpackColor(uint32_t color)
{
    ColorRGBA unpacked;
    // PackColor puts red in bits 16 to 23; after the exchange UnpackColorDefault receives it in
    // the lowest byte.
    UnpackColorDefault(unpacked, ConvertColorOrder(color));
    return unpacked;
}

} // namespace Ro3
