#include "platform/d3d9/IDirect3DDevice9.h"

#include "platform/d3d9/D3d9VertexLighting.h"
#include "platform/d3d9/IDirect3D9.h"
#include "platform/d3d9/IDirect3DCubeTexture9.h"
#include "platform/d3d9/IDirect3DIndexBuffer9.h"
#include "platform/d3d9/IDirect3DPixelShader9.h"
#include "platform/d3d9/IDirect3DQuery9.h"
#include "platform/d3d9/IDirect3DSurface9.h"
#include "platform/d3d9/IDirect3DTexture9.h"
#include "platform/d3d9/IDirect3DVertexBuffer9.h"
#include "platform/d3d9/IDirect3DVertexDeclaration9.h"
#include "platform/d3d9/IDirect3DVertexShader9.h"
#include "platform/shaders/GlslShaderRuntime.h"
#include "platform/window/SdlWindow.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

namespace Ro3 {

namespace {

constexpr GLenum GlTextureMaxAnisotropy = 0x84FE;
constexpr GLenum GlFramebuffer = 0x8D40;
constexpr GLenum GlColorSum = 0x8458;
constexpr GLenum GlArrayBuffer = 0x8892;
constexpr GLenum GlElementArrayBuffer = 0x8893;
constexpr GLenum GlSecondaryColorArray = 0x845E;
constexpr GLenum GlRenderbuffer = 0x8D41;
constexpr GLenum GlColorAttachment0 = 0x8CE0;
constexpr GLenum GlDepthAttachment = 0x8D00;
constexpr GLenum GlStencilAttachment = 0x8D20;
constexpr GLenum GlFramebufferComplete = 0x8CD5;
constexpr GLenum GlDepth24Stencil8 = 0x88F0;
constexpr GLenum GlDepthComponent16 = 0x81A5;

D3DMATRIX Identity()
{
    D3DMATRIX matrix;
    for (int i = 0; i < 4; ++i)
        matrix.m[i][i] = 1.0f;
    return matrix;
}

GLenum CompareOf(uint32_t value)
{
    static const GLenum table[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return value >= D3DCMP_NEVER && value <= D3DCMP_ALWAYS ? table[value - D3DCMP_NEVER] : GL_ALWAYS;
}

GLenum BlendOf(uint32_t value)
{
    switch (value) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR:
        return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

GLenum StencilOpOf(uint32_t value)
{
    switch (value) {
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

GLint AddressOf(uint32_t value)
{
    switch (value) {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

// An anisotropic minifying filter is linear; the anisotropy is set apart.
GLint MinifyingOf(uint32_t minFilter, uint32_t mipFilter)
{
    const bool linear = minFilter >= D3DTEXF_LINEAR;
    if (mipFilter == D3DTEXF_NONE)
        return linear ? GL_LINEAR : GL_NEAREST;
    if (mipFilter == D3DTEXF_POINT)
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// A sampler's states as OpenGL's sampling parameters.
struct D3d9GlSampling {
    GLint wrapS;
    GLint wrapT;
    GLint magnifying;
    GLint minifying;
    float border[4];
    // 1 unless the minifying filter is the anisotropic one.
    uint32_t anisotropy;
};

D3d9GlSampling D3d9SamplingOf(const std::array<uint32_t, D3DSAMP_COUNT_>& sampler, uint32_t largestAnisotropy)
{
    D3d9GlSampling sampling;
    sampling.wrapS = AddressOf(sampler[D3DSAMP_ADDRESSU]);
    sampling.wrapT = AddressOf(sampler[D3DSAMP_ADDRESSV]);
    sampling.magnifying = sampler[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
    sampling.minifying = MinifyingOf(sampler[D3DSAMP_MINFILTER], sampler[D3DSAMP_MIPFILTER]);
    const D3DCOLOR border = sampler[D3DSAMP_BORDERCOLOR];
    sampling.border[0] = ((border >> 16) & 0xFF) / 255.0f;
    sampling.border[1] = ((border >> 8) & 0xFF) / 255.0f;
    sampling.border[2] = (border & 0xFF) / 255.0f;
    sampling.border[3] = ((border >> 24) & 0xFF) / 255.0f;
    // OpenGL weighs anisotropy with every filter, Direct3D only with the
    // anisotropic one, and only when it minifies: a context may filter a
    // magnified texture with the anisotropy too, so a point-magnified one
    // gets none. The sampler's largest is kept within what the device and
    // the context allow.
    sampling.anisotropy = 1;
    if (sampler[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC && sampler[D3DSAMP_MAGFILTER] != D3DTEXF_POINT)
        sampling.anisotropy = std::clamp(sampler[D3DSAMP_MAXANISOTROPY], 1u, std::max(largestAnisotropy, 1u));
    return sampling;
}

// Sampling states into the texture bound on the active unit.
void WriteD3d9Sampling(const D3d9GlCalls& gl, const D3d9GlSampling& sampling)
{
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, sampling.wrapS);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, sampling.wrapT);
    gl.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, sampling.border);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sampling.magnifying);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sampling.minifying);
}

bool ModeOf(D3DPRIMITIVETYPE type, GLenum& mode)
{
    switch (type) {
    case D3DPT_POINTLIST:
        mode = GL_POINTS;
        return true;
    case D3DPT_LINELIST:
        mode = GL_LINES;
        return true;
    case D3DPT_LINESTRIP:
        mode = GL_LINE_STRIP;
        return true;
    case D3DPT_TRIANGLELIST:
        mode = GL_TRIANGLES;
        return true;
    case D3DPT_TRIANGLESTRIP:
        mode = GL_TRIANGLE_STRIP;
        return true;
    case D3DPT_TRIANGLEFAN:
        mode = GL_TRIANGLE_FAN;
        return true;
    }
    return false;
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
    mDirect3D->AddRef();
    SetDefaultStates();
}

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

void IDirect3DDevice9::ForgetAppliedState()
{
    mProjectionApplied = false;
    mModelviewApplied = false;
    mLightsApplied = false;
    mMaterialApplied = false;
    for (CombinerState& combiner : mAppliedCombiners)
        combiner.valid = false;
}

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
        mLightOn[i] = false;
        mGl.Disable(GL_LIGHT0 + i);
    }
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
    mSamplerChanged.fill(true);
    mWorld = Identity();
    mTextureTransforms.fill(Identity());
    mView = Identity();
    mProjection = Identity();
    mViewport = D3DVIEWPORT9();
    mViewport.Width = mParameters.BackBufferWidth;
    mViewport.Height = mParameters.BackBufferHeight;
    ApplyViewport();
    mInScene = false;
}

HRESULT IDirect3DDevice9::GetDeviceCaps(D3DCAPS9& caps) const
{
    caps = mCaps;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE& mode) const
{
    if (swapChain != 0)
        return D3DERR_INVALIDCALL;
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0)
        return D3DERR_NOTAVAILABLE;
    mode.Width = static_cast<uint32_t>(desktop.w);
    mode.Height = static_cast<uint32_t>(desktop.h);
    mode.RefreshRate = desktop.refresh_rate > 0 ? static_cast<uint32_t>(desktop.refresh_rate) : 0;
    mode.Format = SDL_BITSPERPIXEL(desktop.format) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    return D3D_OK;
}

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
    if (parameters.BackBufferWidth == 0 || parameters.BackBufferHeight == 0 || *mDefaultPool > 0)
        return D3DERR_INVALIDCALL;
    mParameters = parameters;
    mNeedsReset = false;
    SetDefaultStates();
    return D3D_OK;
}

void IDirect3DDevice9::ForceLostForTesting(bool lost)
{
    mForcedLost = lost;
    if (lost)
        mNeedsReset = true;
}

HRESULT IDirect3DDevice9::BeginScene()
{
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
    if (mParameters.hDeviceWindow != nullptr)
        mParameters.hDeviceWindow->SwapBuffers();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z,
                                uint32_t stencil)
{
    if ((count != 0 && rects == nullptr) || (flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) == 0)
        return D3DERR_INVALIDCALL;
    const bool hasDepth = DepthFormat() != D3DFMT_UNKNOWN;
    const bool hasStencil = DepthFormat() == D3DFMT_D24S8;
    if (((flags & D3DCLEAR_ZBUFFER) != 0 && !hasDepth) || ((flags & D3DCLEAR_STENCIL) != 0 && !hasStencil))
        return D3DERR_INVALIDCALL;
    GLbitfield mask = 0;
    // Every target set is cleared.
    ApplyDrawBuffers(true);
    if ((flags & D3DCLEAR_TARGET) != 0) {
        mGl.ClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                       ((color >> 24) & 0xFF) / 255.0f);
        mGl.ColorMask(1, 1, 1, 1);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & D3DCLEAR_ZBUFFER) != 0) {
        mGl.ClearDepth(z);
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
    if (count == 0) {
        mGl.Scissor(static_cast<GLint>(mViewport.X), GlRowOf(mViewport.Y, mViewport.Height),
                    static_cast<GLsizei>(mViewport.Width), static_cast<GLsizei>(mViewport.Height));
        mGl.Clear(mask);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const D3DRECT& rect = rects[i];
        if (rect.x2 <= rect.x1 || rect.y2 <= rect.y1)
            continue;
        mGl.Scissor(rect.x1, GlRowOf(rect.y1, static_cast<int64_t>(rect.y2) - rect.y1), rect.x2 - rect.x1,
                    rect.y2 - rect.y1);
        mGl.Clear(mask);
    }
    mGl.Disable(GL_SCISSOR_TEST);
    ApplyDrawBuffers(false);
    // Restore the masks the states ask for.
    ApplyRenderState(D3DRS_COLORWRITEENABLE, mStates[D3DRS_COLORWRITEENABLE]);
    ApplyRenderState(D3DRS_ZWRITEENABLE, mStates[D3DRS_ZWRITEENABLE]);
    ApplyRenderState(D3DRS_STENCILWRITEMASK, mStates[D3DRS_STENCILWRITEMASK]);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value)
{
    if (state >= D3DRS_COUNT_)
        return D3DERR_INVALIDCALL;
    // The lights' highlights depend on specular lighting.
    if (state == D3DRS_SPECULARENABLE && value != mStates[state])
        mLightsApplied = false;
    mStates[state] = value;
    ApplyRenderState(state, value);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderState(D3DRENDERSTATETYPE state, uint32_t& value) const
{
    if (state >= D3DRS_COUNT_)
        return D3DERR_INVALIDCALL;
    value = mStates[state];
    return D3D_OK;
}

void IDirect3DDevice9::ApplyRenderState(D3DRENDERSTATETYPE state, uint32_t value)
{
    auto toggle = [this](GLenum cap, bool on) { on ? mGl.Enable(cap) : mGl.Disable(cap); };
    switch (state) {
    case D3DRS_ZENABLE:
        toggle(GL_DEPTH_TEST, value != 0);
        break;
    case D3DRS_ZWRITEENABLE:
        mGl.DepthMask(value != 0 ? 1 : 0);
        break;
    case D3DRS_ZFUNC:
        mGl.DepthFunc(CompareOf(value));
        break;
    case D3DRS_ALPHATESTENABLE:
        toggle(GL_ALPHA_TEST, value != 0);
        break;
    case D3DRS_ALPHAREF:
    case D3DRS_ALPHAFUNC:
        mGl.AlphaFunc(CompareOf(mStates[D3DRS_ALPHAFUNC]), (mStates[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
        break;
    case D3DRS_ALPHABLENDENABLE:
        toggle(GL_BLEND, value != 0);
        break;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
        mGl.BlendFunc(BlendOf(mStates[D3DRS_SRCBLEND]), BlendOf(mStates[D3DRS_DESTBLEND]));
        break;
    case D3DRS_CULLMODE:
        // Both interfaces judge the winding as the triangle appears on the
        // screen, so culling clockwise triangles is culling OpenGL's back
        // faces with counter-clockwise fronts.
        if (value == D3DCULL_CW || value == D3DCULL_CCW) {
            mGl.Enable(GL_CULL_FACE);
            // A texture target is drawn turned over, which turns the
            // winding round as well.
            mGl.FrontFace(mFlipped ? GL_CW : GL_CCW);
            mGl.CullFace(value == D3DCULL_CW ? GL_BACK : GL_FRONT);
        } else {
            mGl.Disable(GL_CULL_FACE);
        }
        break;
    case D3DRS_LIGHTING:
        toggle(GL_LIGHTING, value != 0);
        break;
    case D3DRS_NORMALIZENORMALS:
        toggle(GL_NORMALIZE, value != 0);
        break;
    case D3DRS_COLORWRITEENABLE:
        mGl.ColorMask((value & 4) != 0, (value & 2) != 0, (value & 1) != 0, (value & 8) != 0);
        break;
    case D3DRS_STENCILENABLE:
        toggle(GL_STENCIL_TEST, value != 0);
        break;
    case D3DRS_SLOPESCALEDEPTHBIAS:
    case D3DRS_DEPTHBIAS: {
        // Both hold a float's bits. The bias is in depth-buffer units, where
        // OpenGL counts steps of the buffer's resolution (24 bits).
        float slope = 0.0f;
        float bias = 0.0f;
        std::memcpy(&slope, &mStates[D3DRS_SLOPESCALEDEPTHBIAS], 4);
        std::memcpy(&bias, &mStates[D3DRS_DEPTHBIAS], 4);
        const bool on = slope != 0.0f || bias != 0.0f;
        toggle(GL_POLYGON_OFFSET_FILL, on);
        toggle(GL_POLYGON_OFFSET_LINE, on);
        toggle(GL_POLYGON_OFFSET_POINT, on);
        mGl.PolygonOffset(slope, bias * 16777216.0f);
        break;
    }
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
        mGl.StencilFunc(CompareOf(mStates[D3DRS_STENCILFUNC]), static_cast<GLint>(mStates[D3DRS_STENCILREF]),
                        mStates[D3DRS_STENCILMASK]);
        break;
    case D3DRS_STENCILWRITEMASK:
        mGl.StencilMask(value);
        break;
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
        mGl.StencilOp(StencilOpOf(mStates[D3DRS_STENCILFAIL]), StencilOpOf(mStates[D3DRS_STENCILZFAIL]),
                      StencilOpOf(mStates[D3DRS_STENCILPASS]));
        break;
    case D3DRS_FILLMODE:
        mGl.PolygonMode(GL_FRONT_AND_BACK,
                        value == D3DFILL_POINT ? GL_POINT : value == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
        break;
    case D3DRS_SHADEMODE:
        mGl.ShadeModel(value == 1 ? GL_FLAT : GL_SMOOTH);
        break;
    case D3DRS_FOGENABLE:
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE:
        ApplyFog();
        break;
    case D3DRS_DITHERENABLE:
        toggle(GL_DITHER, value != 0);
        break;
    case D3DRS_AMBIENT: {
        // OpenGL's global ambient starts at 0.2 grey, Direct3D's at black:
        // the state is always handed over so the two agree.
        const float ambient[4] = {((value >> 16) & 0xFF) / 255.0f, ((value >> 8) & 0xFF) / 255.0f,
                                  (value & 0xFF) / 255.0f, ((value >> 24) & 0xFF) / 255.0f};
        mGl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        break;
    }
    default:
        // Kept for the getter; the fixed-function stages read them later.
        break;
    }
}

void IDirect3DDevice9::ApplyFog()
{
    // The table (per-pixel) mode wins over the vertex mode; with neither,
    // nothing fogs, as the vertices carry no fog factor here.
    const uint32_t table = mStates[D3DRS_FOGTABLEMODE];
    const uint32_t mode = table != D3DFOG_NONE ? table : mStates[D3DRS_FOGVERTEXMODE];
    const bool on = mStates[D3DRS_FOGENABLE] != 0 && mode != D3DFOG_NONE && mode <= D3DFOG_LINEAR;
    if (!on) {
        mGl.Disable(GL_FOG);
        return;
    }
    mGl.Enable(GL_FOG);
    mGl.Fogi(GL_FOG_MODE, mode == D3DFOG_EXP ? GL_EXP : mode == D3DFOG_EXP2 ? GL_EXP2 : GL_LINEAR);
    float start = 0.0f;
    float end = 0.0f;
    float density = 0.0f;
    std::memcpy(&start, &mStates[D3DRS_FOGSTART], 4);
    std::memcpy(&end, &mStates[D3DRS_FOGEND], 4);
    std::memcpy(&density, &mStates[D3DRS_FOGDENSITY], 4);
    mGl.Fogf(GL_FOG_START, start);
    mGl.Fogf(GL_FOG_END, end);
    mGl.Fogf(GL_FOG_DENSITY, density);
    const D3DCOLOR color = mStates[D3DRS_FOGCOLOR];
    const float channels[4] = {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                               (color & 0xFF) / 255.0f, ((color >> 24) & 0xFF) / 255.0f};
    mGl.Fogfv(GL_FOG_COLOR, channels);
}

HRESULT IDirect3DDevice9::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix)
{
    switch (state) {
    case D3DTS_WORLD:
        mWorld = matrix;
        return D3D_OK;
    case D3DTS_VIEW:
        mView = matrix;
        return D3D_OK;
    case D3DTS_PROJECTION:
        mProjection = matrix;
        return D3D_OK;
    default:
        if (state >= D3DTS_TEXTURE0 && state < D3DTS_TEXTURE0 + mTextureTransforms.size()) {
            mTextureTransforms[state - D3DTS_TEXTURE0] = matrix;
            return D3D_OK;
        }
        return D3DERR_INVALIDCALL;
    }
}

HRESULT IDirect3DDevice9::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX& matrix) const
{
    switch (state) {
    case D3DTS_WORLD:
        matrix = mWorld;
        return D3D_OK;
    case D3DTS_VIEW:
        matrix = mView;
        return D3D_OK;
    case D3DTS_PROJECTION:
        matrix = mProjection;
        return D3D_OK;
    default:
        if (state >= D3DTS_TEXTURE0 && state < D3DTS_TEXTURE0 + mTextureTransforms.size()) {
            matrix = mTextureTransforms[state - D3DTS_TEXTURE0];
            return D3D_OK;
        }
        return D3DERR_INVALIDCALL;
    }
}

void IDirect3DDevice9::ApplyMatrices()
{
    // A row-major matrix for row vectors is, read column-major, the same
    // transformation for column vectors, so the matrices load as they are.
    // Direct3D's clip depth runs 0 to w where OpenGL's runs -w to w: the
    // projection is followed by z' = 2z - w.
    // A texture target is drawn upside down, so that its first row is the
    // top one as in Direct3D.
    // Most draws repeat the last draw's matrices and lights: only what
    // changed since is handed over.
    if (!mProjectionApplied || mAppliedFlip != mFlipped ||
        std::memcmp(&mAppliedProjection, &mProjection, sizeof(D3DMATRIX)) != 0) {
        const float flip = mFlipped ? -1.0f : 1.0f;
        const float depthToOpenGl[16] = {1, 0, 0, 0, 0, flip, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
        mGl.MatrixMode(GL_PROJECTION);
        mGl.LoadMatrixf(depthToOpenGl);
        mGl.MultMatrixf(&mProjection.m[0][0]);
        mGl.MatrixMode(GL_MODELVIEW);
        mAppliedProjection = mProjection;
        mAppliedFlip = mFlipped;
        mProjectionApplied = true;
    }
    const bool viewChanged = !mModelviewApplied || std::memcmp(&mAppliedView, &mView, sizeof(D3DMATRIX)) != 0;
    if (!viewChanged && mLightsApplied && std::memcmp(&mAppliedWorld, &mWorld, sizeof(D3DMATRIX)) == 0)
        return;
    mGl.MatrixMode(GL_MODELVIEW);
    mGl.LoadMatrixf(&mView.m[0][0]);
    // The lights' positions are taken through the view: they are given
    // again when it changes.
    if (viewChanged || !mLightsApplied)
        ApplyLights();
    mGl.MultMatrixf(&mWorld.m[0][0]);
    mAppliedView = mView;
    mAppliedWorld = mWorld;
    mModelviewApplied = true;
    mLightsApplied = true;
}

HRESULT IDirect3DDevice9::SetLight(uint32_t index, const D3DLIGHT9& light)
{
    if (index >= LightCount || light.Type < D3DLIGHT_POINT || light.Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    mLights[index] = light;
    mLightsApplied = false;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetLight(uint32_t index, D3DLIGHT9& light) const
{
    if (index >= LightCount)
        return D3DERR_INVALIDCALL;
    light = mLights[index];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::LightEnable(uint32_t index, bool enable)
{
    if (index >= LightCount)
        return D3DERR_INVALIDCALL;
    mLightOn[index] = enable;
    mLightsApplied = false;
    enable ? mGl.Enable(GL_LIGHT0 + index) : mGl.Disable(GL_LIGHT0 + index);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetMaterial(const D3DMATERIAL9& material)
{
    mMaterial = material;
    mMaterialApplied = true;
    const auto set = [this](GLenum name, const D3DCOLORVALUE& c) {
        const float values[4] = {c.r, c.g, c.b, c.a};
        mGl.Materialfv(GL_FRONT_AND_BACK, name, values);
    };
    set(GL_AMBIENT, material.Ambient);
    set(GL_DIFFUSE, material.Diffuse);
    set(GL_SPECULAR, material.Specular);
    set(GL_EMISSION, material.Emissive);
    // OpenGL takes exponents up to 128 only.
    const float power = material.Power < 0.0f ? 0.0f : material.Power > 128.0f ? 128.0f : material.Power;
    mGl.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, power);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetMaterial(D3DMATERIAL9& material) const
{
    material = mMaterial;
    return D3D_OK;
}

void IDirect3DDevice9::ApplyLights()
{
    // OpenGL transforms a light's position by the modelview matrix when it
    // is given; Direct3D's lights are in world space, so they are given
    // while the matrix is the view.
    const bool specular = mStates[D3DRS_SPECULARENABLE] != 0;
    for (uint32_t i = 0; i < LightCount; ++i) {
        if (!mLightOn[i])
            continue;
        const D3DLIGHT9& light = mLights[i];
        const GLenum name = GL_LIGHT0 + i;
        const auto colour = [&](GLenum which, const D3DCOLORVALUE& c) {
            const float values[4] = {c.r, c.g, c.b, c.a};
            mGl.Lightfv(name, which, values);
        };
        colour(GL_AMBIENT, light.Ambient);
        colour(GL_DIFFUSE, light.Diffuse);
        // Direct3D adds no highlights unless specular lighting is on.
        colour(GL_SPECULAR, specular ? light.Specular : D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 0.0f});
        if (light.Type == D3DLIGHT_DIRECTIONAL) {
            // OpenGL points at the light; Direction is where it travels.
            const float position[4] = {-light.Direction.x, -light.Direction.y, -light.Direction.z, 0.0f};
            mGl.Lightfv(name, GL_POSITION, position);
            mGl.Lightf(name, GL_SPOT_CUTOFF, 180.0f);
            mGl.Lightf(name, GL_CONSTANT_ATTENUATION, 1.0f);
            mGl.Lightf(name, GL_LINEAR_ATTENUATION, 0.0f);
            mGl.Lightf(name, GL_QUADRATIC_ATTENUATION, 0.0f);
            continue;
        }
        const float position[4] = {light.Position.x, light.Position.y, light.Position.z, 1.0f};
        mGl.Lightfv(name, GL_POSITION, position);
        mGl.Lightf(name, GL_CONSTANT_ATTENUATION, light.Attenuation0);
        mGl.Lightf(name, GL_LINEAR_ATTENUATION, light.Attenuation1);
        mGl.Lightf(name, GL_QUADRATIC_ATTENUATION, light.Attenuation2);
        if (light.Type == D3DLIGHT_SPOT) {
            const float direction[3] = {light.Direction.x, light.Direction.y, light.Direction.z};
            mGl.Lightfv(name, GL_SPOT_DIRECTION, direction);
            // OpenGL's cut-off is half the cone, in degrees, at most 90;
            // the fall-off between the inner and outer cone becomes the
            // exponent of the cosine.
            float cutoff = light.Phi * 0.5f * 57.29578f;
            cutoff = cutoff < 0.0f ? 0.0f : cutoff > 90.0f ? 90.0f : cutoff;
            mGl.Lightf(name, GL_SPOT_CUTOFF, cutoff);
            const float exponent = light.Falloff < 0.0f ? 0.0f : light.Falloff > 128.0f ? 128.0f : light.Falloff;
            mGl.Lightf(name, GL_SPOT_EXPONENT, exponent);
        } else {
            mGl.Lightf(name, GL_SPOT_CUTOFF, 180.0f);
        }
    }
}

const IDirect3DDevice9::ColorArray* IDirect3DDevice9::ColorArrayOfSource(D3DRENDERSTATETYPE state,
                                                                     const ColorArray& first,
                                                                     const ColorArray& second) const
{
    const uint32_t source = mStates[state];
    if (source == D3DMCS_COLOR1 && first.present)
        return &first;
    if (source == D3DMCS_COLOR2 && second.present)
        return &second;
    return nullptr;
}

const IDirect3DDevice9::ColorArray* IDirect3DDevice9::ApplyMaterialSources(const ColorArray& first,
                                                                          const ColorArray& second)
{
    // Every draw starts from the material: a tracked colour overwrote it
    // if the last draw tracked one (OpenGL ignores the tracked colour's
    // material while tracking).
    if (!mMaterialApplied) {
        mGl.Disable(GL_COLOR_MATERIAL);
        SetMaterial(mMaterial);
    }
    // Unlit, the first colour is the colour drawn.
    if (mStates[D3DRS_LIGHTING] == 0 || mStates[D3DRS_COLORVERTEX] == 0)
        return first.present ? &first : nullptr;
    // Each material colour follows the vertex colour its source names; a
    // source the vertices do not carry falls back to the material, as in
    // Direct3D. OpenGL tracks one colour array for one material colour (or
    // ambient and diffuse together): the diffuse colour's array wins, then
    // the ambient's, the emissive's and the specular's.
    const auto arrayOf = [&](D3DRENDERSTATETYPE state) { return ColorArrayOfSource(state, first, second); };
    const ColorArray* diffuse = arrayOf(D3DRS_DIFFUSEMATERIALSOURCE);
    const ColorArray* ambient = arrayOf(D3DRS_AMBIENTMATERIALSOURCE);
    const ColorArray* emissive = arrayOf(D3DRS_EMISSIVEMATERIALSOURCE);
    const ColorArray* specular = arrayOf(D3DRS_SPECULARMATERIALSOURCE);
    const ColorArray* tracked = diffuse != nullptr ? diffuse
                                : ambient != nullptr ? ambient
                                : emissive != nullptr ? emissive
                                                      : specular;
    if (tracked == nullptr)
        return nullptr;
    GLenum mode = GL_SPECULAR;
    if (diffuse == tracked && ambient == tracked)
        mode = GL_AMBIENT_AND_DIFFUSE;
    else if (diffuse == tracked)
        mode = GL_DIFFUSE;
    else if (ambient == tracked)
        mode = GL_AMBIENT;
    else if (emissive == tracked)
        mode = GL_EMISSION;
    mGl.ColorMaterial(GL_FRONT_AND_BACK, mode);
    mGl.Enable(GL_COLOR_MATERIAL);
    mMaterialApplied = false;
    return tracked;
}

bool IDirect3DDevice9::LightInSoftware(const ColorArray& first, const ColorArray& second, const uint8_t* positions,
                                       uint32_t positionStride, int32_t positionComponents, const uint8_t* normals,
                                       uint32_t normalStride, uint64_t count)
{
    if (mStates[D3DRS_LIGHTING] == 0 || mStates[D3DRS_COLORVERTEX] == 0 || mVertexShader != nullptr ||
        positions == nullptr || positionComponents < 2)
        return false;
    const auto arrayOf = [&](D3DRENDERSTATETYPE state) { return ColorArrayOfSource(state, first, second); };
    const ColorArray* diffuse = arrayOf(D3DRS_DIFFUSEMATERIALSOURCE);
    const ColorArray* ambient = arrayOf(D3DRS_AMBIENTMATERIALSOURCE);
    const ColorArray* emissive = arrayOf(D3DRS_EMISSIVEMATERIALSOURCE);
    // Without highlights the specular colour counts for nothing.
    const ColorArray* specular =
        mStates[D3DRS_SPECULARENABLE] != 0 ? arrayOf(D3DRS_SPECULARMATERIALSOURCE) : nullptr;
    // What OpenGL's tracking of one array can stand for: the diffuse, the
    // ambient or both from one array, or the emissive or the specular alone.
    const ColorArray* sources[4] = {diffuse, ambient, emissive, specular};
    const ColorArray* one = nullptr;
    int32_t followed = 0;
    bool twoArrays = false;
    for (const ColorArray* source : sources) {
        if (source == nullptr)
            continue;
        twoArrays = twoArrays || (one != nullptr && one != source);
        one = source;
        ++followed;
    }
    const bool ambientAndDiffuse = followed == 2 && diffuse != nullptr && diffuse == ambient;
    if (!twoArrays && (followed <= 1 || ambientAndDiffuse))
        return false;

    std::vector<D3DLIGHT9> lights;
    for (uint32_t i = 0; i < LightCount; ++i)
        if (mLightOn[i])
            lights.push_back(mLights[i]);
    const D3DCOLOR ambientState = mStates[D3DRS_AMBIENT];
    const D3d9VertexLighting::Colour globalAmbient = {((ambientState >> 16) & 0xFF) / 255.0f,
                                                      ((ambientState >> 8) & 0xFF) / 255.0f,
                                                      (ambientState & 0xFF) / 255.0f, 1.0f};
    const D3d9VertexLighting lighting(mWorld, mView, lights, mStates[D3DRS_SPECULARENABLE] != 0, globalAmbient,
                                      mStates[D3DRS_NORMALIZENORMALS] != 0);
    const auto colour = [](const D3DCOLORVALUE& c) { return D3d9VertexLighting::Colour{c.r, c.g, c.b, c.a}; };
    D3d9VertexLighting::Material material;
    material.diffuse = colour(mMaterial.Diffuse);
    material.ambient = colour(mMaterial.Ambient);
    material.specular = colour(mMaterial.Specular);
    material.emissive = colour(mMaterial.Emissive);
    material.power = std::clamp(mMaterial.Power, 0.0f, 128.0f);
    // A vertex's colour of an array as OpenGL reads it: packed ones were
    // reordered to R, G, B, A bytes, four a vertex.
    const auto vertexColour = [](const ColorArray& array, uint64_t i) {
        D3d9VertexLighting::Colour value{};
        if (array.type == GL_FLOAT) {
            const size_t stride = array.stride != 0 ? static_cast<size_t>(array.stride) : 16;
            std::memcpy(value.data(), static_cast<const uint8_t*>(array.pointer) + i * stride, 16);
        } else {
            const uint8_t* bytes = static_cast<const uint8_t*>(array.pointer) + i * 4;
            for (int c = 0; c < 4; ++c)
                value[static_cast<size_t>(c)] = bytes[c] / 255.0f;
        }
        return value;
    };
    mLitColors.resize(count * 4);
    mLitSpecular.resize(count * 3);
    for (uint64_t i = 0; i < count; ++i) {
        float position[3] = {0.0f, 0.0f, 0.0f};
        std::memcpy(position, positions + i * positionStride,
                    static_cast<size_t>(std::min(positionComponents, 3)) * sizeof(float));
        // Without normals OpenGL lights with its current normal, (0, 0, 1).
        float normal[3] = {0.0f, 0.0f, 1.0f};
        if (normals != nullptr)
            std::memcpy(normal, normals + i * normalStride, sizeof(normal));
        D3d9VertexLighting::Material vertex = material;
        if (diffuse != nullptr)
            vertex.diffuse = vertexColour(*diffuse, i);
        if (ambient != nullptr)
            vertex.ambient = vertexColour(*ambient, i);
        if (emissive != nullptr)
            vertex.emissive = vertexColour(*emissive, i);
        if (specular != nullptr)
            vertex.specular = vertexColour(*specular, i);
        D3d9VertexLighting::Colour primary{};
        std::array<float, 3> highlight{};
        lighting.LightVertex(position, normal, vertex, primary, highlight);
        std::memcpy(mLitColors.data() + i * 4, primary.data(), sizeof(float) * 4);
        std::memcpy(mLitSpecular.data() + i * 3, highlight.data(), sizeof(float) * 3);
    }
    return true;
}

HRESULT IDirect3DDevice9::SetViewport(const D3DVIEWPORT9& viewport)
{
    const uint64_t right = static_cast<uint64_t>(viewport.X) + viewport.Width;
    const uint64_t bottom = static_cast<uint64_t>(viewport.Y) + viewport.Height;
    if (viewport.Width == 0 || viewport.Height == 0 || right > TargetWidth() || bottom > TargetHeight() ||
        !(viewport.MinZ >= 0.0f && viewport.MaxZ <= 1.0f))
        return D3DERR_INVALIDCALL;
    mViewport = viewport;
    ApplyViewport();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetViewport(D3DVIEWPORT9& viewport) const
{
    viewport = mViewport;
    return D3D_OK;
}

void IDirect3DDevice9::ApplyViewport()
{
    mGl.Viewport(static_cast<GLint>(mViewport.X), GlRowOf(mViewport.Y, mViewport.Height),
                 static_cast<GLsizei>(mViewport.Width), static_cast<GLsizei>(mViewport.Height));
    mGl.DepthRange(mViewport.MinZ, mViewport.MaxZ);
}

HRESULT IDirect3DDevice9::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t, D3DPOOL pool,
                                             IDirect3DVertexBuffer9** buffer)
{
    if (buffer == nullptr)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0)
        return D3DERR_INVALIDCALL;
    if (length > (1u << 30))
        return D3DERR_OUTOFVIDEOMEMORY;
    *buffer = new IDirect3DVertexBuffer9(length, usage, pool);
    (*buffer)->UseGlBuffer(mGl);
    if (pool == D3DPOOL_DEFAULT)
        (*buffer)->CountIn(mDefaultPool);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DIndexBuffer9** buffer)
{
    if (buffer == nullptr)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    // 32-bit indices need a device that indexes past 16 bits.
    if (format == D3DFMT_INDEX32 && mCaps.MaxVertexIndex <= 0xFFFF)
        return D3DERR_INVALIDCALL;
    if (length > (1u << 30))
        return D3DERR_OUTOFVIDEOMEMORY;
    *buffer = new IDirect3DIndexBuffer9(length, usage, format, pool);
    (*buffer)->UseGlBuffer(mGl);
    if (pool == D3DPOOL_DEFAULT)
        (*buffer)->CountIn(mDefaultPool);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                  IDirect3DVertexDeclaration9** declaration)
{
    if (declaration == nullptr)
        return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    if (elements == nullptr)
        return D3DERR_INVALIDCALL;
    std::vector<D3DVERTEXELEMENT9> list;
    constexpr size_t MaxElements = 64;
    for (size_t i = 0; i <= MaxElements; ++i) {
        const D3DVERTEXELEMENT9& element = elements[i];
        if (element.Stream == 0xFF) {
            *declaration = new IDirect3DVertexDeclaration9(std::move(list));
            return D3D_OK;
        }
        if (element.Stream >= StreamCount || IDirect3DVertexDeclaration9::SizeOfType(element.Type) == 0)
            return D3DERR_INVALIDCALL;
        list.push_back(element);
    }
    return D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    if (declaration != nullptr)
        declaration->AddRef();
    if (mDeclaration != nullptr)
        mDeclaration->Release();
    mDeclaration = declaration;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset,
                                          uint32_t stride)
{
    if (stream >= StreamCount || stream >= mCaps.MaxStreams || (buffer != nullptr && offset > buffer->GetLength()))
        return D3DERR_INVALIDCALL;
    if (buffer != nullptr)
        buffer->AddRef();
    Stream& slot = mStreams[stream];
    if (slot.buffer != nullptr)
        slot.buffer->Release();
    slot.buffer = buffer;
    slot.offset = offset;
    slot.stride = stride;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    if (buffer != nullptr)
        buffer->AddRef();
    if (mIndices != nullptr)
        mIndices->Release();
    mIndices = buffer;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                        D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture)
{
    if (texture == nullptr)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (width == 0 || height == 0 || width > mCaps.MaxTextureWidth || height > mCaps.MaxTextureHeight ||
        ((usage & D3DUSAGE_RENDERTARGET) != 0 && pool != D3DPOOL_DEFAULT))
        return D3DERR_INVALIDCALL;
    if (!IDirect3DTexture9::IsSupportedFormat(format) ||
        ((usage & D3DUSAGE_RENDERTARGET) != 0 &&
         (IDirect3DTexture9::BytesPerPixel(format) == 0 || IDirect3DTexture9::IsFloatFormat(format))))
        return D3DERR_NOTAVAILABLE;
    *texture = new IDirect3DTexture9(mGl, width, height, levels, usage, format, pool);
    if (pool == D3DPOOL_DEFAULT)
        (*texture)->CountIn(mDefaultPool);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                            D3DPOOL pool, IDirect3DCubeTexture9** texture)
{
    if (texture == nullptr)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (edge == 0 || edge > mCaps.MaxTextureWidth || edge > mCaps.MaxTextureHeight ||
        ((usage & D3DUSAGE_RENDERTARGET) != 0 && pool != D3DPOOL_DEFAULT))
        return D3DERR_INVALIDCALL;
    if (!IDirect3DTexture9::IsSupportedFormat(format) ||
        ((usage & D3DUSAGE_RENDERTARGET) != 0 &&
         (IDirect3DTexture9::BytesPerPixel(format) == 0 || IDirect3DTexture9::IsFloatFormat(format))))
        return D3DERR_NOTAVAILABLE;
    *texture = new IDirect3DCubeTexture9(mGl, edge, levels, usage, format, pool);
    if (pool == D3DPOOL_DEFAULT)
        (*texture)->CountIn(mDefaultPool);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetTexture(uint32_t stage, IDirect3DTexture9* texture)
{
    if (stage >= mTextures.size() || stage >= mCaps.MaxSimultaneousTextures)
        return D3DERR_INVALIDCALL;
    if (texture != nullptr)
        texture->AddRef();
    if (mTextures[stage] != nullptr)
        mTextures[stage]->Release();
    mTextures[stage] = texture;
    mGl.ActiveTexture(GL_TEXTURE0 + stage);
    if (texture != nullptr) {
        mGl.BindTexture(GL_TEXTURE_2D, texture->GetGlName());
        mGl.Enable(GL_TEXTURE_2D);
        mGl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        mAppliedCombiners[stage].valid = false;
    } else {
        mGl.BindTexture(GL_TEXTURE_2D, 0);
        mGl.Disable(GL_TEXTURE_2D);
    }
    mGl.ActiveTexture(GL_TEXTURE0);
    return D3D_OK;
}

void IDirect3DDevice9::ApplyTextures()
{
    bool chainEnded = false;
    for (uint32_t stage = 0; stage < mTextures.size(); ++stage) {
        chainEnded = chainEnded || mStages[stage][D3DTSS_COLOROP] == D3DTOP_DISABLE;
        // A stage without a texture passes the colour on unchanged.
        if (mTextures[stage] == nullptr || chainEnded) {
            if (mTextures[stage] != nullptr) {
                mGl.ActiveTexture(GL_TEXTURE0 + stage);
                mGl.Disable(GL_TEXTURE_2D);
            }
            continue;
        }
        mGl.ActiveTexture(GL_TEXTURE0 + stage);
        mGl.BindTexture(GL_TEXTURE_2D, mTextures[stage]->GetGlName());
        mGl.Enable(GL_TEXTURE_2D);
        ApplyCombiner(stage);
        // OpenGL keeps sampling state in the texture, Direct3D in the
        // stage: the stage's state is written into the texture it draws.
        const D3d9GlSampling sampling = D3d9SamplingOf(
            mSamplers[stage], std::min(mCaps.MaxAnisotropy, static_cast<uint32_t>(mGl.MaxAnisotropy)));
        // The texture keeps what it was last given: only a change of the
        // stage's states (or another stage's) is written into it.
        if (mTextures[stage]->ChangeSamplerStates(mSamplers[stage]))
            WriteD3d9Sampling(mGl, sampling);
        if (mGl.MaxAnisotropy > 1) {
            const float level = static_cast<float>(sampling.anisotropy);
            if (mTextures[stage]->ChangeAnisotropy(sampling.anisotropy))
                mGl.TexParameterfv(GL_TEXTURE_2D, GlTextureMaxAnisotropy, &level);
        }
        ApplyTexCoords(stage);
    }
    mGl.ActiveTexture(GL_TEXTURE0);
}


void IDirect3DDevice9::ApplyProgramSamplers()
{
    if (!mGl.HasSamplers())
        return;
    const uint32_t units = std::min(SamplerCount, static_cast<uint32_t>(std::max(mGl.ProgramTextureUnits, 0)));
    if (units > 0 && mSamplerObjects[0] == 0)
        mGl.GenSamplers(static_cast<GLsizei>(SamplerCount), mSamplerObjects.data());
    const uint32_t largest = std::min(mCaps.MaxAnisotropy, static_cast<uint32_t>(mGl.MaxAnisotropy));
    for (uint32_t unit = 0; unit < units; ++unit) {
        const uint32_t object = mSamplerObjects[unit];
        if (mSamplerChanged[unit]) {
            const D3d9GlSampling sampling = D3d9SamplingOf(mSamplers[unit], largest);
            mGl.SamplerParameteri(object, GL_TEXTURE_WRAP_S, sampling.wrapS);
            mGl.SamplerParameteri(object, GL_TEXTURE_WRAP_T, sampling.wrapT);
            mGl.SamplerParameterfv(object, GL_TEXTURE_BORDER_COLOR, sampling.border);
            mGl.SamplerParameteri(object, GL_TEXTURE_MAG_FILTER, sampling.magnifying);
            mGl.SamplerParameteri(object, GL_TEXTURE_MIN_FILTER, sampling.minifying);
            if (mGl.MaxAnisotropy > 1) {
                const float level = static_cast<float>(sampling.anisotropy);
                mGl.SamplerParameterfv(object, GlTextureMaxAnisotropy, &level);
            }
            mSamplerChanged[unit] = false;
        }
        mGl.BindSampler(unit, object);
    }
    mBoundSamplerObjects = std::max(mBoundSamplerObjects, units);
}

void IDirect3DDevice9::ReleaseProgramSamplers()
{
    for (uint32_t unit = 0; unit < mBoundSamplerObjects; ++unit)
        mGl.BindSampler(unit, 0);
    mBoundSamplerObjects = 0;
}

namespace {

GLint CombineSourceOf(uint32_t argument)
{
    switch (argument & D3DTA_SELECTMASK) {
    case D3DTA_CURRENT:
        return GL_PREVIOUS;
    case D3DTA_TEXTURE:
        return GL_TEXTURE;
    case D3DTA_TFACTOR:
        return GL_CONSTANT;
    default:
        return GL_PRIMARY_COLOR;
    }
}

GLint CombineOperandOf(uint32_t argument, bool alpha)
{
    const bool complement = (argument & D3DTA_COMPLEMENT) != 0;
    if (alpha || (argument & D3DTA_ALPHAREPLICATE) != 0)
        return complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    return complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

} // namespace

void IDirect3DDevice9::ApplyCombiner(uint32_t stage)
{
    const auto& states = mStages[stage];
    const D3DCOLOR factor = mStates[D3DRS_TEXTUREFACTOR];
    // The unit keeps its combiner until the stage's operations, its
    // arguments or the factor change (or SetTexture writes the unit's mode).
    CombinerState& applied = mAppliedCombiners[stage];
    if (applied.valid && applied.factor == factor &&
        std::equal(applied.states.begin(), applied.states.end(), states.begin() + D3DTSS_COLOROP))
        return;
    applied.valid = true;
    applied.factor = factor;
    std::copy(states.begin() + D3DTSS_COLOROP, states.begin() + D3DTSS_COLOROP + applied.states.size(),
              applied.states.begin());
    mGl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    const float constant[4] = {((factor >> 16) & 0xFF) / 255.0f, ((factor >> 8) & 0xFF) / 255.0f,
                               (factor & 0xFF) / 255.0f, ((factor >> 24) & 0xFF) / 255.0f};
    mGl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
    struct Half {
        uint32_t op, arg0, arg1, arg2;
        GLenum combine, scale;
        GLenum source[3];
        GLenum operand[3];
        bool alpha;
    };
    Half halves[2] = {
        {states[D3DTSS_COLOROP], states[D3DTSS_COLORARG0], states[D3DTSS_COLORARG1], states[D3DTSS_COLORARG2],
         GL_COMBINE_RGB, GL_RGB_SCALE, {GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB},
         {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB}, false},
        {states[D3DTSS_ALPHAOP], states[D3DTSS_ALPHAARG0], states[D3DTSS_ALPHAARG1], states[D3DTSS_ALPHAARG2],
         GL_COMBINE_ALPHA, GL_ALPHA_SCALE, {GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA, GL_SOURCE2_ALPHA},
         {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA}, true},
    };
    for (const Half& half : halves) {
        // OpenGL's arguments in order, and its function and scale.
        uint32_t args[3] = {half.arg1, half.arg2, half.arg0};
        GLint function = GL_MODULATE;
        float scale = 1.0f;
        switch (half.op) {
        case D3DTOP_SELECTARG1:
            function = GL_REPLACE;
            break;
        case D3DTOP_SELECTARG2:
            function = GL_REPLACE;
            args[0] = half.arg2;
            break;
        case D3DTOP_MODULATE4X:
            scale = 2.0f; // twice below
            [[fallthrough]];
        case D3DTOP_MODULATE2X:
            scale *= 2.0f;
            break;
        case D3DTOP_ADD:
            function = GL_ADD;
            break;
        case D3DTOP_ADDSIGNED2X:
            scale = 2.0f;
            [[fallthrough]];
        case D3DTOP_ADDSIGNED:
            function = GL_ADD_SIGNED;
            break;
        case D3DTOP_SUBTRACT:
            function = GL_SUBTRACT;
            break;
        case D3DTOP_BLENDTEXTUREALPHA:
            // arg1 × texture alpha + arg2 × (1 − texture alpha).
            function = GL_INTERPOLATE;
            args[2] = D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE;
            break;
        case D3DTOP_LERP:
            // arg0 weighs arg1 against arg2.
            function = GL_INTERPOLATE;
            break;
        case D3DTOP_DOTPRODUCT3:
            function = half.alpha ? GL_REPLACE : GL_DOT3_RGBA;
            break;
        case D3DTOP_DISABLE:
            // An alpha half switched off passes the alpha on.
            function = GL_REPLACE;
            args[0] = D3DTA_CURRENT;
            break;
        default:
            break;
        }
        mGl.TexEnvi(GL_TEXTURE_ENV, half.combine, function);
        for (int i = 0; i < 3; ++i) {
            mGl.TexEnvi(GL_TEXTURE_ENV, half.source[i], CombineSourceOf(args[i]));
            mGl.TexEnvi(GL_TEXTURE_ENV, half.operand[i], CombineOperandOf(args[i], half.alpha));
        }
        mGl.TexEnvi(GL_TEXTURE_ENV, half.scale, static_cast<GLint>(scale));
    }
}

int32_t IDirect3DDevice9::TexCoordComponents(uint32_t set) const
{
    if (mDeclaration == nullptr)
        return 0;
    for (const D3DVERTEXELEMENT9& element : mDeclaration->GetElements())
        if (element.Usage == D3DDECLUSAGE_TEXCOORD && element.UsageIndex == set) {
            switch (element.Type) {
            case D3DDECLTYPE_FLOAT1:
            case D3DDECLTYPE_FLOAT2:
            case D3DDECLTYPE_FLOAT3:
            case D3DDECLTYPE_FLOAT4:
                return static_cast<int32_t>(element.Type - D3DDECLTYPE_FLOAT1) + 1;
            case D3DDECLTYPE_SHORT2:
                return 2;
            case D3DDECLTYPE_SHORT4:
                return 4;
            default:
                return 0;
            }
        }
    return 0;
}

void IDirect3DDevice9::ApplyTexCoords(uint32_t stage)
{
    const uint32_t index = mStages[stage][D3DTSS_TEXCOORDINDEX];
    const uint32_t generation = index & 0xFFFF0000u;
    // The unit keeps what it was given: only changes are handed over, as
    // most draws repeat the last draw's coordinates.
    TexCoordState& applied = mAppliedTexCoords[stage];
    if (!applied.valid || applied.generation != generation) {
        ApplyTexGen(generation);
        applied.generation = generation;
    }
    const float* result = TextureMatrixOf(stage, index, generation);
    if (!applied.valid || std::memcmp(applied.matrix, result, sizeof(applied.matrix)) != 0) {
        mGl.MatrixMode(GL_TEXTURE);
        mGl.LoadMatrixf(result);
        mGl.MatrixMode(GL_MODELVIEW);
        std::memcpy(applied.matrix, result, sizeof(applied.matrix));
    }
    applied.valid = true;
}

void IDirect3DDevice9::ApplyTexGen(uint32_t generation)
{
    static const GLenum coordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
    static const GLenum switches[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
    // Generated coordinates are (x, y, z, 1) in camera space. Eye planes
    // are taken through the modelview of the moment: with the identity
    // loaded they read the eye coordinates unchanged.
    if (generation == D3DTSS_TCI_CAMERASPACEPOSITION || generation == D3DTSS_TCI_CAMERASPACENORMAL) {
        static const float planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        mGl.MatrixMode(GL_MODELVIEW);
        mGl.LoadMatrixf(&planes[0][0]);
        mModelviewApplied = false;
        for (int i = 0; i < 4; ++i) {
            const bool normal = generation == D3DTSS_TCI_CAMERASPACENORMAL && i < 3;
            mGl.TexGeni(coordinates[i], GL_TEXTURE_GEN_MODE, normal ? GL_NORMAL_MAP : GL_EYE_LINEAR);
            if (!normal)
                mGl.TexGenfv(coordinates[i], GL_EYE_PLANE, planes[i]);
            mGl.Enable(switches[i]);
        }
    } else {
        for (GLenum on : switches)
            mGl.Disable(on);
    }
}

const float* IDirect3DDevice9::TextureMatrixOf(uint32_t stage, uint32_t index, uint32_t generation)
{
    // Direct3D pads the coordinates it reads with a 1 after the last one
    // and zeros after that, so a translation of two coordinates sits in the
    // third row; OpenGL pads with (0, 0, 1) in r, q. `pad` moves OpenGL's
    // q to where Direct3D's 1 stands.
    float pad[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}; // [row][column]
    const int32_t read = generation == 0 ? TexCoordComponents(index & 0xFFFFu) : 4;
    if (read >= 1 && read <= 2) {
        pad[read][read] = 0.0f;
        pad[read][3] = 1.0f;
        pad[3][3] = 0.0f;
    }
    const uint32_t flags = mStages[stage][D3DTSS_TEXTURETRANSFORMFLAGS];
    const uint32_t count = flags & 0xFFu;
    const bool projected = (flags & D3DTTFF_PROJECTED) != 0;
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float* result = mTextureMatrix; // OpenGL's column-major
    std::memcpy(result, identity, sizeof(identity));
    if (count != 0 || projected) {
        // The transform for column vectors: the row-vector matrix read by
        // columns, then after the padding.
        const D3DMATRIX& matrix = mTextureTransforms[stage];
        float full[4][4] = {};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                for (int k = 0; k < 4; ++k)
                    full[row][column] += matrix.m[k][row] * pad[k][column];
        // Only the counted coordinates go on; without the projection the
        // last is 1 so OpenGL divides by nothing, with it the last counted
        // coordinate divides the others.
        const uint32_t kept = count == 0 || count > 4 ? 4 : count;
        float rows[4][4] = {};
        for (uint32_t row = 0; row < 3 && row < kept; ++row)
            std::copy(full[row], full[row] + 4, rows[row]);
        if (projected) {
            std::copy(full[kept - 1], full[kept - 1] + 4, rows[3]);
            if (kept - 1 < 3)
                std::fill(rows[kept - 1], rows[kept - 1] + 4, 0.0f);
        } else {
            rows[3][3] = 1.0f;
        }
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                result[column * 4 + row] = rows[row][column];
    }
    return result;
}

HRESULT IDirect3DDevice9::SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE state, uint32_t value)
{
    if (stage >= mStages.size() || state == 0 || state >= D3DTSS_COUNT_)
        return D3DERR_INVALIDCALL;
    mStages[stage][state] = value;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE state,
                                               uint32_t& value) const
{
    if (stage >= mStages.size() || state == 0 || state >= D3DTSS_COUNT_)
        return D3DERR_INVALIDCALL;
    value = mStages[stage][state];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE state, uint32_t value)
{
    if (sampler >= mSamplers.size() || state == 0 || state >= D3DSAMP_COUNT_)
        return D3DERR_INVALIDCALL;
    mSamplerChanged[sampler] = mSamplerChanged[sampler] || mSamplers[sampler][state] != value;
    mSamplers[sampler][state] = value;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE state, uint32_t& value) const
{
    if (sampler >= mSamplers.size() || state == 0 || state >= D3DSAMP_COUNT_)
        return D3DERR_INVALIDCALL;
    value = mSamplers[sampler][state];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderTarget(uint32_t index, IDirect3DSurface9** surface)
{
    if (surface == nullptr)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (index >= mCaps.NumSimultaneousRTs || index >= mTargets.size())
        return D3DERR_INVALIDCALL;
    if (index > 0 || mTargets[0] != nullptr) {
        if (mTargets[index] == nullptr)
            return D3DERR_NOTFOUND;
        mTargets[index]->AddRef();
        *surface = mTargets[index];
        return D3D_OK;
    }
    if (mBackBuffer == nullptr) {
        const D3DFORMAT format = mParameters.BackBufferFormat == D3DFMT_UNKNOWN ? D3DFMT_X8R8G8B8
                                                                                : mParameters.BackBufferFormat;
        mBackBuffer = new IDirect3DSurface9(IDirect3DSurface9::Kind::BackBuffer, mParameters.BackBufferWidth,
                                            mParameters.BackBufferHeight, format, D3DPOOL_DEFAULT);
    }
    mBackBuffer->AddRef();
    *surface = mBackBuffer;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    if (surface == nullptr)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (!mDepthIsAutomatic) {
        if (mDepthTarget == nullptr)
            return D3DERR_NOTFOUND;
        mDepthTarget->AddRef();
        *surface = mDepthTarget;
        return D3D_OK;
    }
    if (!mParameters.EnableAutoDepthStencil)
        return D3DERR_NOTAVAILABLE;
    if (mDepthStencil == nullptr)
        mDepthStencil = new IDirect3DSurface9(IDirect3DSurface9::Kind::DepthStencil, mParameters.BackBufferWidth,
                                              mParameters.BackBufferHeight, mParameters.AutoDepthStencilFormat,
                                              D3DPOOL_DEFAULT);
    mDepthStencil->AddRef();
    *surface = mDepthStencil;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetRenderTarget(uint32_t index, IDirect3DSurface9* surface)
{
    if (index >= mCaps.NumSimultaneousRTs || index >= mTargets.size() || (index == 0 && surface == nullptr))
        return D3DERR_INVALIDCALL;
    if (surface != nullptr) {
        // The window's buffer only as the first target; otherwise the first
        // level of a texture (or of a cube texture's face) made to be drawn
        // into.
        const IDirect3DSurface9::Kind kind = surface->GetKind();
        D3DSURFACE_DESC description;
        surface->GetDesc(description);
        const bool window = kind == IDirect3DSurface9::Kind::BackBuffer;
        const bool texture =
            (kind == IDirect3DSurface9::Kind::TextureLevel || kind == IDirect3DSurface9::Kind::CubeFaceLevel) &&
            surface->GetLevel() == 0 && (description.Usage & D3DUSAGE_RENDERTARGET) != 0;
        if ((window && index != 0) || (!window && !texture) || (texture && !mGl.HasFramebuffers()))
            return D3DERR_INVALIDCALL;
        if (window)
            surface = nullptr;
        else
            surface->AddRef();
    }
    if (mTargets[index] != nullptr)
        mTargets[index]->Release();
    mTargets[index] = surface;
    if (index == 0) {
        mViewport = D3DVIEWPORT9();
        mViewport.Width = TargetWidth();
        mViewport.Height = TargetHeight();
    }
    return ApplyTargets() ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::SetDepthStencilSurface(IDirect3DSurface9* surface)
{
    if (surface != nullptr && surface->GetKind() != IDirect3DSurface9::Kind::DepthStencil)
        return D3DERR_INVALIDCALL;
    if (surface != nullptr)
        surface->AddRef();
    if (mDepthTarget != nullptr)
        mDepthTarget->Release();
    // The automatic surface stands for the window's own depth buffer.
    mDepthIsAutomatic = surface != nullptr && surface == mDepthStencil;
    mDepthTarget = mDepthIsAutomatic ? nullptr : surface;
    if (mDepthIsAutomatic)
        surface->Release();
    return ApplyTargets() ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                                    uint32_t multisample, uint32_t, bool,
                                                    IDirect3DSurface9** surface)
{
    if (surface == nullptr)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > mCaps.MaxTextureWidth || height > mCaps.MaxTextureHeight ||
        multisample != 0 || (format != D3DFMT_D24S8 && format != D3DFMT_D16))
        return D3DERR_INVALIDCALL;
    if (!mGl.HasFramebuffers())
        return D3DERR_NOTAVAILABLE;
    uint32_t name = 0;
    mGl.GenRenderbuffers(1, &name);
    mGl.BindRenderbuffer(GlRenderbuffer, name);
    mGl.RenderbufferStorage(GlRenderbuffer, format == D3DFMT_D24S8 ? GlDepth24Stencil8 : GlDepthComponent16,
                            static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    mGl.BindRenderbuffer(GlRenderbuffer, 0);
    *surface = new IDirect3DSurface9(IDirect3DSurface9::Kind::DepthStencil, width, height, format, D3DPOOL_DEFAULT);
    (*surface)->HoldRenderbuffer(name, mGl.DeleteRenderbuffers);
    (*surface)->CountIn(mDefaultPool);
    return D3D_OK;
}

void IDirect3DDevice9::ReleaseTargets()
{
    for (IDirect3DSurface9*& target : mTargets) {
        if (target != nullptr)
            target->Release();
        target = nullptr;
    }
    if (mDepthTarget != nullptr)
        mDepthTarget->Release();
    mDepthTarget = nullptr;
    mDepthIsAutomatic = true;
}

uint32_t IDirect3DDevice9::TargetWidth() const
{
    D3DSURFACE_DESC description;
    if (mTargets[0] == nullptr || mTargets[0]->GetDesc(description) != D3D_OK)
        return mParameters.BackBufferWidth;
    return description.Width;
}

uint32_t IDirect3DDevice9::TargetHeight() const
{
    D3DSURFACE_DESC description;
    if (mTargets[0] == nullptr || mTargets[0]->GetDesc(description) != D3D_OK)
        return mParameters.BackBufferHeight;
    return description.Height;
}

int32_t IDirect3DDevice9::GlRowOf(int64_t top, int64_t height) const
{
    const int64_t row = mFlipped ? top : static_cast<int64_t>(TargetHeight()) - (top + height);
    return static_cast<int32_t>(std::clamp<int64_t>(row, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

D3DFORMAT IDirect3DDevice9::DepthFormat() const
{
    if (!mDepthIsAutomatic) {
        D3DSURFACE_DESC description;
        return mDepthTarget != nullptr && mDepthTarget->GetDesc(description) == D3D_OK ? description.Format
                                                                                       : D3DFMT_UNKNOWN;
    }
    if (mFlipped || !mParameters.EnableAutoDepthStencil)
        return D3DFMT_UNKNOWN;
    return mParameters.AutoDepthStencilFormat;
}

bool IDirect3DDevice9::ApplyTargets()
{
    bool complete = true;
    mFlipped = mTargets[0] != nullptr;
    if (!mGl.HasFramebuffers()) {
        mFlipped = false;
    } else if (!mFlipped) {
        mGl.BindFramebuffer(GlFramebuffer, 0);
    } else {
        if (mFramebuffer == 0)
            mGl.GenFramebuffers(1, &mFramebuffer);
        mGl.BindFramebuffer(GlFramebuffer, mFramebuffer);
        for (uint32_t i = 0; i < mTargets.size(); ++i) {
            const IDirect3DSurface9* target = mTargets[i];
            const IDirect3DTexture9* texture = target != nullptr ? target->GetTexture() : nullptr;
            const IDirect3DCubeTexture9* cube = target != nullptr ? target->GetCubeTexture() : nullptr;
            if (cube != nullptr)
                mGl.FramebufferTexture2D(GlFramebuffer, GlColorAttachment0 + i,
                                         GL_TEXTURE_CUBE_MAP_POSITIVE_X + target->GetFace(), cube->GetGlName(), 0);
            else
                mGl.FramebufferTexture2D(GlFramebuffer, GlColorAttachment0 + i, GL_TEXTURE_2D,
                                         texture != nullptr ? texture->GetGlName() : 0, 0);
        }
        const uint32_t depth = mDepthTarget != nullptr ? mDepthTarget->GetRenderbuffer() : 0;
        mGl.FramebufferRenderbuffer(GlFramebuffer, GlDepthAttachment, GlRenderbuffer, depth);
        mGl.FramebufferRenderbuffer(GlFramebuffer, GlStencilAttachment, GlRenderbuffer,
                                    DepthFormat() == D3DFMT_D24S8 ? depth : 0);
        complete = mGl.CheckFramebufferStatus(GlFramebuffer) == GlFramebufferComplete;
        ApplyDrawBuffers(false);
    }
    // The rows and the winding follow the target's orientation.
    ApplyViewport();
    ApplyRenderState(D3DRS_CULLMODE, mStates[D3DRS_CULLMODE]);
    return complete;
}

void IDirect3DDevice9::ApplyDrawBuffers(bool every)
{
    if (!mFlipped || mGl.DrawBuffers == nullptr)
        return;
    GLenum buffers[std::tuple_size<decltype(mTargets)>::value] = {};
    GLsizei count = 1;
    buffers[0] = GlColorAttachment0;
    for (uint32_t i = 1; every && i < mTargets.size(); ++i)
        if (mTargets[i] != nullptr) {
            for (uint32_t gap = static_cast<uint32_t>(count); gap < i; ++gap)
                buffers[gap] = GL_NONE;
            buffers[i] = GlColorAttachment0 + i;
            count = static_cast<GLsizei>(i + 1);
        }
    mGl.DrawBuffers(count, buffers);
}

HRESULT IDirect3DDevice9::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                                      D3DPOOL pool, IDirect3DSurface9** surface)
{
    if (surface == nullptr)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || pool == D3DPOOL_MANAGED)
        return D3DERR_INVALIDCALL;
    // Plain surfaces hold whole pixels only.
    if (IDirect3DTexture9::BytesPerPixel(format) == 0)
        return D3DERR_NOTAVAILABLE;
    *surface = new IDirect3DSurface9(IDirect3DSurface9::Kind::Plain, width, height, format, pool);
    if (pool == D3DPOOL_DEFAULT)
        (*surface)->CountIn(mDefaultPool);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* destination)
{
    if (target == nullptr || destination == nullptr || destination->GetKind() != IDirect3DSurface9::Kind::Plain)
        return D3DERR_INVALIDCALL;
    const bool window = target == mBackBuffer;
    D3DSURFACE_DESC source;
    target->GetDesc(source);
    const IDirect3DTexture9* texture = target->GetTexture();
    const IDirect3DCubeTexture9* cube = target->GetCubeTexture();
    if (!window && ((texture == nullptr && cube == nullptr) || (source.Usage & D3DUSAGE_RENDERTARGET) == 0 ||
                    (source.Format != D3DFMT_A8R8G8B8 && source.Format != D3DFMT_X8R8G8B8 &&
                     source.Format != D3DFMT_R8G8B8)))
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC description;
    destination->GetDesc(description);
    if (description.Pool != D3DPOOL_SYSTEMMEM || description.Width != source.Width ||
        description.Height != source.Height ||
        (description.Format != D3DFMT_A8R8G8B8 && description.Format != D3DFMT_X8R8G8B8))
        return D3DERR_INVALIDCALL;
    if (mForcedLost)
        return D3DERR_DEVICELOST;
    std::vector<uint8_t>& bytes = destination->GetBytes();
    const uint32_t pitch = destination->GetPitch();
    mGl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!window) {
        // A texture is drawn upside down, so its rows already run from the
        // top.
        mGl.ActiveTexture(GL_TEXTURE0);
        if (cube != nullptr) {
            mGl.BindTexture(GL_TEXTURE_CUBE_MAP, cube->GetGlName());
            mGl.GetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + target->GetFace(), static_cast<GLint>(target->GetLevel()),
                            GL_BGRA, GL_UNSIGNED_BYTE, bytes.data());
            mGl.BindTexture(GL_TEXTURE_CUBE_MAP, 0);
            return D3D_OK;
        }
        mGl.BindTexture(GL_TEXTURE_2D, texture->GetGlName());
        mGl.GetTexImage(GL_TEXTURE_2D, static_cast<GLint>(target->GetLevel()), GL_BGRA, GL_UNSIGNED_BYTE,
                        bytes.data());
        mGl.ActiveTexture(GL_TEXTURE0);
        mGl.BindTexture(GL_TEXTURE_2D, mTextures[0] != nullptr ? mTextures[0]->GetGlName() : 0);
        return D3D_OK;
    }
    // The window's buffer, though, whichever target is drawn into now; its
    // rows count from the bottom.
    if (mFlipped)
        mGl.BindFramebuffer(GlFramebuffer, 0);
    for (uint32_t row = 0; row < description.Height; ++row)
        mGl.ReadPixels(0, static_cast<GLint>(description.Height - 1 - row), static_cast<GLsizei>(description.Width), 1,
                       GL_BGRA, GL_UNSIGNED_BYTE, bytes.data() + static_cast<std::size_t>(row) * pitch);
    if (mFlipped)
        mGl.BindFramebuffer(GlFramebuffer, mFramebuffer);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query)
{
    if (query != nullptr)
        *query = nullptr;
    if (type != D3DQUERYTYPE_OCCLUSION || !mGl.HasQueries())
        return D3DERR_NOTAVAILABLE;
    if (query != nullptr)
        *query = new IDirect3DQuery9(mGl);
    return D3D_OK;
}

uint64_t IDirect3DDevice9::VerticesOf(D3DPRIMITIVETYPE type, uint32_t primitiveCount)
{
    const uint64_t count = primitiveCount;
    switch (type) {
    case D3DPT_POINTLIST:
        return count;
    case D3DPT_LINELIST:
        return count * 2;
    case D3DPT_LINESTRIP:
        return count + 1;
    case D3DPT_TRIANGLELIST:
        return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return count + 2;
    }
    return 0;
}

// ---- Programs

HRESULT IDirect3DDevice9::CreateVertexShader(uint32_t program, IDirect3DVertexShader9** shader)
{
    if (shader == nullptr)
        return D3DERR_INVALIDCALL;
    *shader = nullptr;
    if (mCaps.VertexShaderVersion == 0)
        return D3DERR_NOTAVAILABLE;
    *shader = new IDirect3DVertexShader9(program);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreatePixelShader(uint32_t program, IDirect3DPixelShader9** shader)
{
    if (shader == nullptr)
        return D3DERR_INVALIDCALL;
    *shader = nullptr;
    if (mCaps.PixelShaderVersion == 0)
        return D3DERR_NOTAVAILABLE;
    *shader = new IDirect3DPixelShader9(program);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetVertexShader(IDirect3DVertexShader9* shader)
{
    if (shader != nullptr)
        shader->AddRef();
    if (mVertexShader != nullptr)
        mVertexShader->Release();
    mVertexShader = shader;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetPixelShader(IDirect3DPixelShader9* shader)
{
    if (shader != nullptr)
        shader->AddRef();
    if (mPixelShader != nullptr)
        mPixelShader->Release();
    mPixelShader = shader;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetVertexShader(IDirect3DVertexShader9** shader)
{
    if (shader == nullptr)
        return D3DERR_INVALIDCALL;
    *shader = mVertexShader;
    if (mVertexShader != nullptr)
        mVertexShader->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetPixelShader(IDirect3DPixelShader9** shader)
{
    if (shader == nullptr)
        return D3DERR_INVALIDCALL;
    *shader = mPixelShader;
    if (mPixelShader != nullptr)
        mPixelShader->AddRef();
    return D3D_OK;
}

bool IDirect3DDevice9::BindArrays(int64_t first, uint64_t count)
{
    if (mDeclaration == nullptr || first < 0 || count == 0)
        return false;
    bool hasPosition = false;
    ColorArray colours[2];
    // Float positions and normals, for vertices the layer lights itself.
    const uint8_t* positions = nullptr;
    uint32_t positionStride = 0;
    int32_t positionComponents = 0;
    const uint8_t* normals = nullptr;
    uint32_t normalStride = 0;
    // Each stream's OpenGL buffer, brought up to date once for the draw.
    std::array<uint32_t, StreamCount> glNames{};
    std::array<bool, StreamCount> glResolved{};
    for (const D3DVERTEXELEMENT9& element : mDeclaration->GetElements()) {
        const Stream& stream = mStreams[element.Stream];
        if (stream.buffer == nullptr)
            return false;
        // Every vertex the draw reads must lie inside the buffer.
        const uint64_t size = IDirect3DVertexDeclaration9::SizeOfType(element.Type);
        const uint64_t last = static_cast<uint64_t>(first) + count - 1;
        const uint64_t end = stream.offset + last * stream.stride + element.Offset + size;
        if (end > stream.buffer->GetLength())
            return false;
        const uint64_t byteOffset = stream.offset + static_cast<uint64_t>(first) * stream.stride + element.Offset;
        const uint8_t* at = stream.buffer->GetBytes() + byteOffset;
        if (!glResolved[element.Stream]) {
            glResolved[element.Stream] = true;
            glNames[element.Stream] = stream.buffer->BindGlBuffer(GlArrayBuffer);
            if (glNames[element.Stream] != 0)
                mBoundArrayBuffer = glNames[element.Stream];
        }
        // OpenGL reads the element from the stream's buffer object where it
        // has one, else from the bytes in main memory; the layer's own
        // reading (colours, lighting) always goes to the bytes.
        const uint32_t glName = glNames[element.Stream];
        const void* glAt = glName != 0 ? reinterpret_cast<const void*>(static_cast<uintptr_t>(byteOffset))
                                       : static_cast<const void*>(at);
        const GLsizei stride = static_cast<GLsizei>(stream.stride);
        GLenum type = GL_FLOAT;
        GLint components = 0;
        switch (element.Type) {
        case D3DDECLTYPE_FLOAT1:
        case D3DDECLTYPE_FLOAT2:
        case D3DDECLTYPE_FLOAT3:
        case D3DDECLTYPE_FLOAT4:
            components = element.Type - D3DDECLTYPE_FLOAT1 + 1;
            break;
        case D3DDECLTYPE_SHORT2:
        case D3DDECLTYPE_SHORT4:
            type = GL_SHORT;
            components = element.Type == D3DDECLTYPE_SHORT2 ? 2 : 4;
            break;
        default:
            break;
        }
        // A vertex program reads the second colour, blend weights and
        // indices, tangents and binormals as generic attributes.
        if (mVertexShader != nullptr && BindAttribute(element, at, glName, glAt, stream.stride, count, mSecondColors))
            continue;
        if (element.UsageIndex != 0 && element.Usage != D3DDECLUSAGE_TEXCOORD &&
            !(element.Usage == D3DDECLUSAGE_COLOR && element.UsageIndex == 1))
            continue;
        switch (element.Usage) {
        case D3DDECLUSAGE_POSITION:
            if (components < 2)
                return false;
            mGl.EnableClientState(GL_VERTEX_ARRAY);
            BindArrayBuffer(glName);
            mGl.VertexPointer(components, type, stride, glAt);
            hasPosition = true;
            if (type == GL_FLOAT) {
                positions = at;
                positionStride = stream.stride;
                positionComponents = components;
            }
            break;
        case D3DDECLUSAGE_NORMAL:
            if (element.Type == D3DDECLTYPE_FLOAT3) {
                mGl.EnableClientState(GL_NORMAL_ARRAY);
                BindArrayBuffer(glName);
                mGl.NormalPointer(GL_FLOAT, stride, glAt);
                normals = at;
                normalStride = stream.stride;
            }
            break;
        case D3DDECLUSAGE_COLOR: {
            // The first colour (index 0) and the second (index 1, the
            // specular colour) are bound once the material sources say
            // which one OpenGL tracks.
            ColorArray& target = element.UsageIndex == 0 ? colours[0] : colours[1];
            if (element.Type == D3DDECLTYPE_D3DCOLOR) {
                // A packed colour lies B, G, R, A in memory; OpenGL takes
                // R, G, B, A.
                std::vector<uint8_t>& reordered = element.UsageIndex == 0 ? mColors : mSecondColors;
                reordered.resize(count * 4);
                for (uint64_t i = 0; i < count; ++i) {
                    const uint8_t* source = at + i * stream.stride;
                    uint8_t* destination = reordered.data() + i * 4;
                    destination[0] = source[2];
                    destination[1] = source[1];
                    destination[2] = source[0];
                    destination[3] = source[3];
                }
                target = {true, GL_UNSIGNED_BYTE, 0, reordered.data(), 0};
            } else if (element.Type == D3DDECLTYPE_FLOAT4) {
                target = {true, GL_FLOAT, stride, glAt, glName};
            }
            break;
        }
        case D3DDECLUSAGE_TEXCOORD:
            // A vertex program reads each set under its own index.
            if (mVertexShader != nullptr) {
                if (components > 0 && element.UsageIndex < mStages.size()) {
                    mGl.ClientActiveTexture(GL_TEXTURE0 + element.UsageIndex);
                    mGl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
                    mTexCoordArrays |= 1u << element.UsageIndex;
                    BindArrayBuffer(glName);
                    mGl.TexCoordPointer(components, type, stride, glAt);
                    mGl.ClientActiveTexture(GL_TEXTURE0);
                }
                break;
            }
            // Each stage reads the set its coordinate index names.
            for (uint32_t stage = 0; stage < mStages.size(); ++stage)
                if (components > 0 && mStages[stage][D3DTSS_TEXCOORDINDEX] == element.UsageIndex) {
                    mGl.ClientActiveTexture(GL_TEXTURE0 + stage);
                    mGl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
                    mTexCoordArrays |= 1u << stage;
                    BindArrayBuffer(glName);
                    mGl.TexCoordPointer(components, type, stride, glAt);
                    mGl.ClientActiveTexture(GL_TEXTURE0);
                }
            break;
        default:
            // Blend weights, indices, tangents: for vertex programs only.
            break;
        }
    }
    const ColorArray* tracked = ApplyMaterialSources(colours[0], colours[1]);
    if (LightInSoftware(colours[0], colours[1], positions, positionStride, positionComponents, normals, normalStride,
                        count)) {
        mGl.Disable(GL_COLOR_MATERIAL);
        mGl.Disable(GL_LIGHTING);
        mSoftwareLit = true;
        mGl.EnableClientState(GL_COLOR_ARRAY);
        BindArrayBuffer(0);
        mGl.ColorPointer(4, GL_FLOAT, 0, mLitColors.data());
        if (mGl.SecondaryColorPointer != nullptr) {
            mGl.EnableClientState(GlSecondaryColorArray);
            mGl.SecondaryColorPointer(3, GL_FLOAT, 0, mLitSpecular.data());
            mGl.Enable(GlColorSum);
            mColorSum = true;
        }
        return hasPosition;
    }
    if (tracked != nullptr) {
        mGl.EnableClientState(GL_COLOR_ARRAY);
        BindArrayBuffer(tracked->buffer);
        mGl.ColorPointer(4, tracked->type, tracked->stride, tracked->pointer);
    } else {
        // Without a colour element the diffuse colour is opaque white.
        mGl.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    // Unlit, the second colour is the specular colour added after the
    // texture stages while specular is on.
    if (mStates[D3DRS_LIGHTING] == 0 && colours[1].present && mStates[D3DRS_SPECULARENABLE] != 0 &&
        mGl.SecondaryColorPointer != nullptr) {
        // Three of the four channels are read: a packed array needs its
        // stride of four bytes spelled out.
        const GLsizei stride = colours[1].stride != 0 ? colours[1].stride : 4;
        mGl.EnableClientState(GlSecondaryColorArray);
        BindArrayBuffer(colours[1].buffer);
        mGl.SecondaryColorPointer(3, colours[1].type, stride, colours[1].pointer);
        mGl.Enable(GlColorSum);
        mColorSum = true;
    }
    return hasPosition;
}

bool IDirect3DDevice9::BindAttribute(const D3DVERTEXELEMENT9& element, const uint8_t* at, uint32_t glName,
                                     const void* glAt, uint32_t stride, uint64_t count,
                                     std::vector<uint8_t>& reordered)
{
    const char* name = nullptr;
    switch (element.Usage) {
    case D3DDECLUSAGE_COLOR:
        name = element.UsageIndex == 1 ? "secondaryColor" : nullptr;
        break;
    case D3DDECLUSAGE_BLENDWEIGHT:
        name = "blendWeight";
        break;
    case D3DDECLUSAGE_BLENDINDICES:
        name = "blendIndices";
        break;
    case D3DDECLUSAGE_TANGENT:
        name = "tangent";
        break;
    case D3DDECLUSAGE_BINORMAL:
        name = "binormal";
        break;
    default:
        break;
    }
    const int32_t slot = name != nullptr ? GlslShaderRuntime::FindAttributeSlot(name) : -1;
    if (slot < 0 || !mGl.HasVertexAttributes())
        return false;
    const auto index = static_cast<GLuint>(slot);
    const GLsizei glStride = static_cast<GLsizei>(stride);
    BindArrayBuffer(element.Type == D3DDECLTYPE_D3DCOLOR ? 0 : glName);
    switch (element.Type) {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_FLOAT3:
    case D3DDECLTYPE_FLOAT4:
        mGl.VertexAttribPointer(index, element.Type - D3DDECLTYPE_FLOAT1 + 1, GL_FLOAT, GL_FALSE, glStride, glAt);
        break;
    case D3DDECLTYPE_D3DCOLOR:
        // B, G, R, A in memory, read as R, G, B, A from 0 to 1.
        reordered.resize(count * 4);
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* source = at + i * stride;
            uint8_t* destination = reordered.data() + i * 4;
            destination[0] = source[2];
            destination[1] = source[1];
            destination[2] = source[0];
            destination[3] = source[3];
        }
        mGl.VertexAttribPointer(index, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, reordered.data());
        break;
    case D3DDECLTYPE_UBYTE4:
        mGl.VertexAttribPointer(index, 4, GL_UNSIGNED_BYTE, GL_FALSE, glStride, glAt);
        break;
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT4:
        mGl.VertexAttribPointer(index, element.Type == D3DDECLTYPE_SHORT2 ? 2 : 4, GL_SHORT, GL_FALSE, glStride,
                                glAt);
        break;
    default:
        return false;
    }
    mGl.EnableVertexAttribArray(index);
    mAttributeSlots.push_back(index);
    return true;
}

void IDirect3DDevice9::BindArrayBuffer(uint32_t name)
{
    if (name == mBoundArrayBuffer)
        return;
    mGl.BindBuffer(GlArrayBuffer, name);
    mBoundArrayBuffer = name;
}

void IDirect3DDevice9::UnbindArrays()
{
    // Whoever draws next from client memory (the shader runtime, a context
    // shared with another renderer) finds no buffer object bound.
    if (mBoundArrayBuffer != 0)
        BindArrayBuffer(0);
    if (mBoundIndexBuffer) {
        mGl.BindBuffer(GlElementArrayBuffer, 0);
        mBoundIndexBuffer = false;
    }
    if (mSoftwareLit) {
        mGl.Enable(GL_LIGHTING);
        mSoftwareLit = false;
    }
    if (mColorSum) {
        mGl.DisableClientState(GlSecondaryColorArray);
        mGl.Disable(GlColorSum);
        mColorSum = false;
    }
    for (uint32_t slot : mAttributeSlots)
        mGl.DisableVertexAttribArray(slot);
    mAttributeSlots.clear();
    mGl.DisableClientState(GL_VERTEX_ARRAY);
    mGl.DisableClientState(GL_NORMAL_ARRAY);
    mGl.DisableClientState(GL_COLOR_ARRAY);
    // Only the units the draw gave coordinates to.
    if (mTexCoordArrays != 0) {
        for (GLenum unit = 0; unit < 8; ++unit)
            if ((mTexCoordArrays & (1u << unit)) != 0) {
                mGl.ClientActiveTexture(GL_TEXTURE0 + unit);
                mGl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
        mGl.ClientActiveTexture(GL_TEXTURE0);
        mTexCoordArrays = 0;
    }
}

HRESULT IDirect3DDevice9::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount)
{
    GLenum mode = 0;
    const uint64_t count = VerticesOf(type, primitiveCount);
    if (!ModeOf(type, mode) || primitiveCount == 0 || primitiveCount > mCaps.MaxPrimitiveCount ||
        count > static_cast<uint64_t>(std::numeric_limits<GLsizei>::max()))
        return D3DERR_INVALIDCALL;
    if (mForcedLost)
        return D3D_OK;
    // Textures first: generated coordinates take their planes under an
    // identity modelview that the matrices then replace.
    // A pixel program samples the textures the shader runtime bound for it,
    // with the states of the samplers of their units.
    if (mPixelShader == nullptr) {
        ReleaseProgramSamplers();
        ApplyTextures();
    } else {
        ApplyProgramSamplers();
    }
    ApplyMatrices();
    ApplyDrawBuffers(mPixelShader != nullptr);
    const bool bound = BindArrays(startVertex, count);
    if (bound)
        mGl.DrawArrays(mode, 0, static_cast<GLsizei>(count));
    UnbindArrays();
    return bound ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT IDirect3DDevice9::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex, uint32_t minIndex,
                                               uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount)
{
    GLenum mode = 0;
    const uint64_t count = VerticesOf(type, primitiveCount);
    if (!ModeOf(type, mode) || mIndices == nullptr || primitiveCount == 0 ||
        primitiveCount > mCaps.MaxPrimitiveCount || vertexCount == 0 ||
        count > static_cast<uint64_t>(std::numeric_limits<GLsizei>::max()))
        return D3DERR_INVALIDCALL;
    // Every index must fall in the range the caller named, which in turn
    // must lie inside the streams; an index past it is refused, not drawn.
    const uint64_t size = mIndices->GetIndexSize();
    if ((static_cast<uint64_t>(startIndex) + count) * size > mIndices->GetLength())
        return D3DERR_INVALIDCALL;
    const uint64_t rangeEnd = static_cast<uint64_t>(minIndex) + vertexCount;
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t index = 0;
        if (!mIndices->ReadIndex(static_cast<uint32_t>(startIndex + i), index) || index < minIndex ||
            index >= rangeEnd)
            return D3DERR_INVALIDCALL;
    }
    if (mForcedLost)
        return D3D_OK;
    // Textures first: generated coordinates take their planes under an
    // identity modelview that the matrices then replace.
    // A pixel program samples the textures the shader runtime bound for it,
    // with the states of the samplers of their units.
    if (mPixelShader == nullptr) {
        ReleaseProgramSamplers();
        ApplyTextures();
    } else {
        ApplyProgramSamplers();
    }
    ApplyMatrices();
    ApplyDrawBuffers(mPixelShader != nullptr);
    // The arrays start at the base vertex, so the indices are used as stored;
    // the range checked above is bound whole.
    const int64_t first = static_cast<int64_t>(baseVertexIndex);
    const bool bound = first >= 0 && BindArrays(first, rangeEnd);
    if (bound) {
        const uint64_t indexOffset = static_cast<uint64_t>(startIndex) * size;
        const uint32_t indexName = mIndices->BindGlBuffer(GlElementArrayBuffer);
        mBoundIndexBuffer = indexName != 0;
        const void* indices = indexName != 0 ? reinterpret_cast<const void*>(static_cast<uintptr_t>(indexOffset))
                                             : static_cast<const void*>(mIndices->GetBytes() + indexOffset);
        mGl.DrawElements(mode, static_cast<GLsizei>(count), size == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, indices);
    }
    UnbindArrays();
    return bound ? D3D_OK : D3DERR_INVALIDCALL;
}

} // namespace Ro3
