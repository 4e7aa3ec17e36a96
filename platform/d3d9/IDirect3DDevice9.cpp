/*
 * Holds the Direct3D state in tables of its own and carries it over to OpenGL. Construction and
 * Reset share one routine that fills the tables with defaults and applies them, so a reset device
 * starts like a new one. Two flags drive the lost-device cycle, which Reset and Present check
 * before doing anything else. Clear borrows OpenGL's write masks and scissor, then puts back what
 * the tables ask for. The OpenGL context must be current throughout.
 */
#include "platform/d3d9/IDirect3DDevice9.h"

#include "platform/d3d9/D3d9GlEnums.h"
#include "platform/d3d9/IDirect3D9.h"
#include "platform/d3d9/IDirect3DIndexBuffer9.h"
#include "platform/d3d9/IDirect3DSurface9.h"
#include "platform/d3d9/IDirect3DTexture9.h"
#include "platform/d3d9/IDirect3DVertexBuffer9.h"
#include "platform/d3d9/IDirect3DVertexDeclaration9.h"
#include "platform/window/SdlWindow.h"

#include <SDL.h>
#include <SDL_opengl.h>

namespace Ro3 {

namespace {

D3DMATRIX Identity()
{
    D3DMATRIX matrix;
    for (int i = 0; i < 4; ++i)
        matrix.m[i][i] = 1.0f;
    return matrix;
}

} // namespace

IDirect3DDevice9::IDirect3DDevice9(IDirect3D9* direct3D, const D3DPRESENT_PARAMETERS& parameters,
                                   const D3DCAPS9& caps, const D3d9GlCalls& calls, uint32_t textureMemory)
    : mDirect3D(direct3D)
    , mParameters(parameters)
    , mCaps(caps)
    , mGl(calls)
    , mTextureMemory(textureMemory)
{
    // The reference keeps the Direct3D object alive as long as the device; the destructor gives it
    // back last.
    mDirect3D->AddRef();
    SetDefaultStates();
}

// Lets go of bound resources first, then of the OpenGL objects the device made, and of its own
// surfaces after the targets that may point at them. Program samplers are unbound before they are
// deleted, and the window's frame buffer is bound again before the device's own goes.
IDirect3DDevice9::~IDirect3DDevice9()
{
    for (Stream& stream : mStreams)
        if (stream.buffer != nullptr)
            stream.buffer->Release();
    if (mDeclaration != nullptr)
        mDeclaration->Release();
    if (mIndices != nullptr)
        mIndices->Release();
    for (IDirect3DTexture9* texture : mTextures)
        if (texture != nullptr)
            texture->Release();
    ReleaseProgramSamplers();
    for (uint32_t& sampler : mSamplerObjects)
        if (sampler != 0)
            mGl.DeleteSamplers(1, &sampler);
    SetVertexShader(nullptr);
    SetPixelShader(nullptr);
    ReleaseTargets();
    if (mFramebuffer != 0) {
        if (mGl.HasFramebuffers())
            mGl.BindFramebuffer(GlFramebuffer, 0);
        mGl.DeleteFramebuffers(1, &mFramebuffer);
    }
    if (mBackBuffer != nullptr)
        mBackBuffer->Release();
    if (mDepthStencil != nullptr)
        mDepthStencil->Release();
    mDirect3D->Release();
}

// Only the valid flags are cleared; the remembered values stay but are no longer trusted for
// comparison. Texture coordinate records are not included, so SetDefaultStates clears those
// itself.
void IDirect3DDevice9::ForgetAppliedState()
{
    mProjectionApplied = false;
    mModelviewApplied = false;
    mLightsApplied = false;
    mMaterialApplied = false;
    for (CombinerState& combiner : mAppliedCombiners)
        combiner.valid = false;
}

// Brings tables and OpenGL to the initial state together. It reads the back buffer size and the
// depth setting from mParameters, so these must be up to date before the call. Programs and
// targets go first, so that the states below are applied to the window and the fixed-function
// pipeline.
void IDirect3DDevice9::SetDefaultStates()
{
    SetVertexShader(nullptr);
    SetPixelShader(nullptr);
    for (TexCoordState& applied : mAppliedTexCoords)
        applied.valid = false;
    ForgetAppliedState();
    // Drawing goes back to the window and its own depth buffer.
    ReleaseTargets();
    ApplyTargets();
    // Direct3D adds the specular colour after the texture stages, so a
    // texture darkens no highlight.
    mGl.LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    // From here the table is only filled; the loop over all states further down sends it to
    // OpenGL. Depth testing starts on only when the device has an automatic depth buffer.
    mStates[D3DRS_ZENABLE] = mParameters.EnableAutoDepthStencil ? 1 : 0;
    mStates[D3DRS_ZWRITEENABLE] = 1;
    mStates[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    mStates[D3DRS_ALPHATESTENABLE] = 0;
    mStates[D3DRS_ALPHAREF] = 0;
    mStates[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    mStates[D3DRS_ALPHABLENDENABLE] = 0;
    mStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    mStates[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    mStates[D3DRS_CULLMODE] = D3DCULL_CCW;
    mStates[D3DRS_LIGHTING] = 1;
    mStates[D3DRS_NORMALIZENORMALS] = 0;
    mStates[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    mStates[D3DRS_COLORWRITEENABLE] = 0xF;
    mStates[D3DRS_STENCILENABLE] = 0;
    mStates[D3DRS_FILLMODE] = D3DFILL_SOLID;
    mStates[D3DRS_SHADEMODE] = 2;
    mStates[D3DRS_FOGENABLE] = 0;
    mStates[D3DRS_SPECULARENABLE] = 0;
    mStates[D3DRS_AMBIENT] = 0;
    mStates[D3DRS_SLOPESCALEDEPTHBIAS] = 0;
    mStates[D3DRS_DEPTHBIAS] = 0;
    mStates[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    mStates[D3DRS_STENCILREF] = 0;
    mStates[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
    mStates[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    mStates[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    mStates[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    mStates[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    for (uint32_t i = 0; i < LightCount; ++i) {
        // Both the device's record and OpenGL's switch go off, so they agree. OpenGL numbers its
        // lights consecutively from GL_LIGHT0.
        mLightOn[i] = false;
        mGl.Disable(GL_LIGHT0 + i);
    }
    // Nothing is sent here: mMaterialApplied was cleared above, so the next lit draw hands the
    // material over.
    mMaterial = D3DMATERIAL9{};
    mStates[D3DRS_FOGCOLOR] = 0;
    // The bits of the floats 0, 1 and 1.
    mStates[D3DRS_FOGSTART] = 0;
    mStates[D3DRS_FOGEND] = 0x3F800000u;
    mStates[D3DRS_FOGDENSITY] = 0x3F800000u;
    mStates[D3DRS_FOGTABLEMODE] = D3DFOG_NONE;
    mStates[D3DRS_FOGVERTEXMODE] = D3DFOG_NONE;
    mStates[D3DRS_DITHERENABLE] = 0;
    mStates[D3DRS_COLORVERTEX] = 1;
    mStates[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    mStates[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    mStates[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    mStates[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    // Runs after the whole table is filled, so a state whose handling depends on another one finds
    // the new default and not a leftover value.
    for (uint32_t state = 0; state < D3DRS_COUNT_; ++state)
        ApplyRenderState(static_cast<D3DRENDERSTATETYPE>(state), mStates[state]);
    for (uint32_t stage = 0; stage < mStages.size(); ++stage) {
        auto& states = mStages[stage];
        states.fill(0);
        // The first stage modulates its texture's colour with the diffuse
        // and takes its alpha; the others are off.
        states[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        states[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        states[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        states[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        states[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        states[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        states[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        states[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        // Each stage starts with the coordinate set of its own number: stage 2 reads set 2.
        states[D3DTSS_TEXCOORDINDEX] = stage;
        states[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
    }
    for (auto& sampler : mSamplers) {
        sampler.fill(0);
        sampler[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        sampler[D3DSAMP_MAXANISOTROPY] = 1;
    }
    // Sampler objects may still hold older states; marking them all has each one written again
    // when a program next draws.
    mSamplerChanged.fill(true);
    mWorld = Identity();
    mTextureTransforms.fill(Identity());
    mView = Identity();
    mProjection = Identity();
    mViewport = D3DVIEWPORT9();
    // The targets were released above, so the back buffer's size is the size of the whole target.
    mViewport.Width = mParameters.BackBufferWidth;
    mViewport.Height = mParameters.BackBufferHeight;
    ApplyViewport();
    // A scene left open is dropped, so BeginScene works straight after a reset.
    mInScene = false;
}

HRESULT IDirect3DDevice9::GetDeviceCaps(D3DCAPS9& caps) const
{
    caps = mCaps;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE& mode) const
{
    // There is only one swap chain, number 0.
    if (swapChain != 0)
        return D3DERR_INVALIDCALL;
    SDL_DisplayMode desktop;
    // The caller's mode is written only after SDL has given a usable size, so a failure leaves it
    // untouched.
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0)
        return D3DERR_NOTAVAILABLE;
    mode.Width = static_cast<uint32_t>(desktop.w);
    mode.Height = static_cast<uint32_t>(desktop.h);
    // SDL reports 0 for a rate it does not know, and that 0 is passed on.
    mode.RefreshRate = desktop.refresh_rate > 0 ? static_cast<uint32_t>(desktop.refresh_rate) : 0;
    // Only a depth of exactly 16 bits reports R5G6B5. SDL counts 24 bits for a 32-bit format
    // without alpha, so testing for 32 would miss it.
    mode.Format = SDL_BITSPERPIXEL(desktop.format) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    return D3D_OK;
}

// Being lost outranks needing a reset. After ForceLostForTesting(true) this answers lost, after
// ForceLostForTesting(false) not reset, and after a successful Reset it answers D3D_OK.
HRESULT IDirect3DDevice9::TestCooperativeLevel() const
{
    if (mForcedLost)
        return D3DERR_DEVICELOST;
    return mNeedsReset ? D3DERR_DEVICENOTRESET : D3D_OK;
}

HRESULT IDirect3DDevice9::Reset(D3DPRESENT_PARAMETERS& parameters)
{
    if (mForcedLost)
        return D3DERR_DEVICELOST;
    // All refusals come before the first change, so a refused Reset keeps the old parameters and
    // the device still reports that it needs one.
    if (parameters.BackBufferWidth == 0 || parameters.BackBufferHeight == 0 || *mDefaultPool > 0)
        return D3DERR_INVALIDCALL;
    // Stored before SetDefaultStates, which takes the new viewport size and depth setting from
    // here.
    mParameters = parameters;
    mNeedsReset = false;
    SetDefaultStates();
    return D3D_OK;
}

void IDirect3DDevice9::ForceLostForTesting(bool lost)
{
    mForcedLost = lost;
    // Ending the loss does not clear this flag; only Reset does.
    if (lost)
        mNeedsReset = true;
}

HRESULT IDirect3DDevice9::BeginScene()
{
    // The flag only enforces pairing: scenes do not nest, and no OpenGL call is made.
    if (mInScene)
        return D3DERR_INVALIDCALL;
    mInScene = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::EndScene()
{
    if (!mInScene)
        return D3DERR_INVALIDCALL;
    mInScene = false;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::Present()
{
    if (mForcedLost)
        return D3DERR_DEVICELOST;
    if (mNeedsReset)
        return D3DERR_DEVICENOTRESET;
    // Without a window there is nothing to swap, and the call still succeeds.
    if (mParameters.hDeviceWindow != nullptr)
        mParameters.hDeviceWindow->SwapBuffers();
    return D3D_OK;
}

// Clears the chosen buffers over the viewport or over each rectangle. OpenGL's clear obeys the
// write masks and the scissor, so the masks are opened first and the scissor marks out the area.
// Afterwards the scissor test is off and the masks follow the render states again.
HRESULT IDirect3DDevice9::Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z,
                                uint32_t stencil)
{
    if ((count != 0 && rects == nullptr) || (flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) == 0)
        return D3DERR_INVALIDCALL;
    // Both checks come before any OpenGL call, so a refused clear changes no state. Asking for a
    // buffer that is not there fails the whole call, even if colour was asked for too.
    const bool hasDepth = DepthFormat() != D3DFMT_UNKNOWN;
    const bool hasStencil = DepthFormat() == D3DFMT_D24S8;
    if (((flags & D3DCLEAR_ZBUFFER) != 0 && !hasDepth) || ((flags & D3DCLEAR_STENCIL) != 0 && !hasStencil))
        return D3DERR_INVALIDCALL;
    GLbitfield mask = 0;
    // Every target set is cleared.
    ApplyDrawBuffers(true);
    if ((flags & D3DCLEAR_TARGET) != 0) {
        // The colour is packed as alpha, red, green, blue from the top byte down: 0xFF804000 gives
        // red 128 / 255, green 64 / 255, blue 0 and alpha 1.
        mGl.ClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                       ((color >> 24) & 0xFF) / 255.0f);
        // With a channel masked off by D3DRS_COLORWRITEENABLE the clear would skip that channel.
        mGl.ColorMask(1, 1, 1, 1);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & D3DCLEAR_ZBUFFER) != 0) {
        mGl.ClearDepth(z);
        // OpenGL leaves depth untouched by a clear while depth writes are off, so they are turned
        // on for it.
        mGl.DepthMask(1);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & D3DCLEAR_STENCIL) != 0) {
        mGl.ClearStencil(static_cast<GLint>(stencil));
        mGl.StencilMask(0xFFFFFFFFu);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // A clear covers the viewport, or the given rectangles within it; the
    // rectangles count from the top of the target.
    mGl.Enable(GL_SCISSOR_TEST);
    // No rectangles means one clear of the viewport, and the loop below then does not run.
    if (count == 0) {
        mGl.Scissor(static_cast<GLint>(mViewport.X), GlRowOf(mViewport.Y, mViewport.Height),
                    static_cast<GLsizei>(mViewport.Width), static_cast<GLsizei>(mViewport.Height));
        mGl.Clear(mask);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const D3DRECT& rect = rects[i];
        // Empty or inverted rectangles are skipped, since OpenGL rejects a negative scissor size
        // and would clear with the previous scissor instead. If all are empty the call still
        // succeeds.
        if (rect.x2 <= rect.x1 || rect.y2 <= rect.y1)
            continue;
        // The height is worked out in 64 bits for the row conversion, which needs it because
        // OpenGL places a scissor by its bottom row.
        mGl.Scissor(rect.x1, GlRowOf(rect.y1, static_cast<int64_t>(rect.y2) - rect.y1), rect.x2 - rect.x1,
                    rect.y2 - rect.y1);
        mGl.Clear(mask);
    }
    // Left on, the last rectangle would go on cutting off later draws.
    mGl.Disable(GL_SCISSOR_TEST);
    ApplyDrawBuffers(false);
    // Restore the masks the states ask for.
    ApplyRenderState(D3DRS_COLORWRITEENABLE, mStates[D3DRS_COLORWRITEENABLE]);
    // All three masks are applied again whatever was cleared, which costs little and needs no
    // record of which ones were opened.
    ApplyRenderState(D3DRS_ZWRITEENABLE, mStates[D3DRS_ZWRITEENABLE]);
    ApplyRenderState(D3DRS_STENCILWRITEMASK, mStates[D3DRS_STENCILWRITEMASK]);
    return D3D_OK;
}

} // namespace Ro3
