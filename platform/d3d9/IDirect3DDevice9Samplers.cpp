#include "platform/d3d9/IDirect3DDevice9.h"

#include "platform/d3d9/D3d9GlEnums.h"
#include "platform/d3d9/IDirect3DTexture9.h"

#include <SDL_opengl.h>

#include <algorithm>

namespace Ro3 {

namespace {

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

} // namespace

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

} // namespace Ro3
