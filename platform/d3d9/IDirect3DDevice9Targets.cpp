/*
 * Keeps the device's colour and depth targets and carries them over to OpenGL. Setters validate a
 * surface, swap the held reference and end in ApplyTargets, which binds either the window's
 * framebuffer or the device's own framebuffer object and then reapplies the viewport and cull
 * mode. A null first target stands for the window, and mDepthIsAutomatic for the window's depth
 * buffer. ApplyTargets also sets mFlipped, which is true while a texture is drawn into; GlRowOf,
 * DepthFormat, ApplyDrawBuffers and the readback rely on it, so it has to be current before they
 * run.
 */
#include "platform/d3d9/IDirect3DDevice9.h"

#include "platform/d3d9/D3d9GlEnums.h"
#include "platform/d3d9/IDirect3DCubeTexture9.h"
#include "platform/d3d9/IDirect3DSurface9.h"
#include "platform/d3d9/IDirect3DTexture9.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <cstddef>
#include <limits>

namespace Ro3 {

HRESULT IDirect3DDevice9::GetRenderTarget(uint32_t index, IDirect3DSurface9** surface)
{
    if (surface == nullptr)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // The capability limit and the array size are checked separately, as either may be the
    // smaller; past this line mTargets[index] is in range.
    if (index >= mCaps.NumSimultaneousRTs || index >= mTargets.size())
        return D3DERR_INVALIDCALL;
    // An empty slot means two things: for index 0 the window is the target, so the code goes on to
    // the back buffer below, while for a higher index nothing is set and the caller gets
    // D3DERR_NOTFOUND.
    if (index > 0 || mTargets[0] != nullptr) {
        if (mTargets[index] == nullptr)
            return D3DERR_NOTFOUND;
        mTargets[index]->AddRef();
        *surface = mTargets[index];
        return D3D_OK;
    }
    // The surface for the window is made on first request and kept by the device, so repeated
    // calls return the same pointer. GetRenderTargetData relies on that, as it recognises the
    // window by comparing against mBackBuffer.
    if (mBackBuffer == nullptr) {
        const D3DFORMAT format = mParameters.BackBufferFormat == D3DFMT_UNKNOWN ? D3DFMT_X8R8G8B8
                                                                                : mParameters.BackBufferFormat;
        mBackBuffer = new IDirect3DSurface9(IDirect3DSurface9::Kind::BackBuffer, mParameters.BackBufferWidth,
                                            mParameters.BackBufferHeight, format, D3DPOOL_DEFAULT);
    }
    // This reference belongs to the caller and comes on top of the one the device keeps from
    // creation.
    mBackBuffer->AddRef();
    *surface = mBackBuffer;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetDepthStencilSurface(IDirect3DSurface9** surface)
{
    if (surface == nullptr)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // With the automatic depth off, a null mDepthTarget means that no depth surface is set at all,
    // not that the window's is in use.
    if (!mDepthIsAutomatic) {
        if (mDepthTarget == nullptr)
            return D3DERR_NOTFOUND;
        mDepthTarget->AddRef();
        *surface = mDepthTarget;
        return D3D_OK;
    }
    if (!mParameters.EnableAutoDepthStencil)
        return D3DERR_NOTAVAILABLE;
    // Created on first request like the back buffer. It gets no renderbuffer here, since it only
    // represents the depth buffer the window already has.
    if (mDepthStencil == nullptr)
        mDepthStencil = new IDirect3DSurface9(IDirect3DSurface9::Kind::DepthStencil, mParameters.BackBufferWidth,
                                              mParameters.BackBufferHeight, mParameters.AutoDepthStencilFormat,
                                              D3DPOOL_DEFAULT);
    mDepthStencil->AddRef();
    *surface = mDepthStencil;
    return D3D_OK;
}

// Puts a surface into one target slot. Slot 0 can't be emptied with null; passing the back buffer
// surface is the way back to the window. The slot is already changed when ApplyTargets finds the
// framebuffer incomplete, so a failure from that last step leaves the new target recorded.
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
        // Level 0 is required because ApplyTargets attaches level 0 whatever the surface's own
        // level is.
        const bool texture =
            (kind == IDirect3DSurface9::Kind::TextureLevel || kind == IDirect3DSurface9::Kind::CubeFaceLevel) &&
            surface->GetLevel() == 0 && (description.Usage & D3DUSAGE_RENDERTARGET) != 0;
        if ((window && index != 0) || (!window && !texture) || (texture && !mGl.HasFramebuffers()))
            return D3DERR_INVALIDCALL;
        // The window is stored as null, the form that GetRenderTarget, TargetWidth and
        // ApplyTargets test for, so no reference is taken on it.
        if (window)
            surface = nullptr;
        else
            surface->AddRef();
    }
    // The new reference was taken above, before this release: setting the surface that is already
    // in the slot would otherwise risk dropping its last reference while it is still needed.
    if (mTargets[index] != nullptr)
        mTargets[index]->Release();
    mTargets[index] = surface;
    // A new first target resets the viewport to its full size. This has to follow the assignment,
    // as TargetWidth and TargetHeight read mTargets[0], and come before ApplyTargets, which hands
    // the viewport to OpenGL.
    if (index == 0) {
        mViewport = D3DVIEWPORT9();
        mViewport.Width = TargetWidth();
        mViewport.Height = TargetHeight();
    }
    return ApplyTargets() ? D3D_OK : D3DERR_INVALIDCALL;
}

// Null is accepted and turns depth off, since it clears both mDepthTarget and mDepthIsAutomatic.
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
    // Gives back the reference taken above: the automatic surface is held through mDepthStencil
    // alone, and mDepthTarget stays null for it.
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
    // Everything is validated before the renderbuffer is generated, so a refused call leaves no
    // OpenGL object behind.
    if (width == 0 || height == 0 || width > mCaps.MaxTextureWidth || height > mCaps.MaxTextureHeight ||
        multisample != 0 || (format != D3DFMT_D24S8 && format != D3DFMT_D16))
        return D3DERR_INVALIDCALL;
    if (!mGl.HasFramebuffers())
        return D3DERR_NOTAVAILABLE;
    uint32_t name = 0;
    mGl.GenRenderbuffers(1, &name);
    mGl.BindRenderbuffer(GlRenderbuffer, name);
    // Only two formats pass the check above, so whatever is not D24S8 here is D16 and has no
    // stencil bits.
    mGl.RenderbufferStorage(GlRenderbuffer, format == D3DFMT_D24S8 ? GlDepth24Stencil8 : GlDepthComponent16,
                            static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    mGl.BindRenderbuffer(GlRenderbuffer, 0);
    *surface = new IDirect3DSurface9(IDirect3DSurface9::Kind::DepthStencil, width, height, format, D3DPOOL_DEFAULT);
    (*surface)->HoldRenderbuffer(name, mGl.DeleteRenderbuffers);
    (*surface)->CountIn(mDefaultPool);
    return D3D_OK;
}

// Drops the references and returns the records to their starting meaning, window and automatic
// depth. It neither touches the OpenGL binding nor updates mFlipped; that happens when
// ApplyTargets next runs.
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

// Width of whatever is drawn into now: the first target's, or the back buffer's when the window is
// the target.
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

// Turns a Direct3D rectangle, measured from the top, into the row where OpenGL's rectangle starts.
// In a window 480 high, top 10 and height 100 give 480 - 110 = 370; in a texture, drawn upside
// down, the row stays 10. The sum is made in 64 bits so that large unsigned values can't wrap
// before the clamp.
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
    // The automatic depth belongs to the window's framebuffer, so it is out of reach while the
    // device's own framebuffer is bound, and the answer is then D3DFMT_UNKNOWN.
    if (mFlipped || !mParameters.EnableAutoDepthStencil)
        return D3DFMT_UNKNOWN;
    return mParameters.AutoDepthStencilFormat;
}

// Brings OpenGL in line with the recorded targets; returns false only when the device's own
// framebuffer is incomplete.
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
        // Empty slots are visited too: attaching name 0 detaches a texture left there by an
        // earlier set of targets.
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
        // A D24S8 renderbuffer serves both attachments. With D16 the stencil gets 0, which also
        // removes one left from before.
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

// Chooses which attachments drawing writes to: the first alone, or with `every` all that are set.
// With targets 0 and 2 set, slot 1 becomes GL_NONE and count ends as 3, because OpenGL matches
// shader outputs to this list by position.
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
    // Only default-pool surfaces enter the mDefaultPool count; those in other pools are left out
    // of it.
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
    // GetTexImage takes no extent and writes the whole level, so the destination must match the
    // source in both dimensions, with four bytes a pixel for GL_BGRA.
    if (description.Pool != D3DPOOL_SYSTEMMEM || description.Width != source.Width ||
        description.Height != source.Height ||
        (description.Format != D3DFMT_A8R8G8B8 && description.Format != D3DFMT_X8R8G8B8))
        return D3DERR_INVALIDCALL;
    // A lost device is reported only after the arguments have passed, so bad ones give
    // D3DERR_INVALIDCALL even then.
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
        // Unit 0 gets back the texture set on stage 0, which the readback displaced.
        mGl.BindTexture(GL_TEXTURE_2D, mTextures[0] != nullptr ? mTextures[0]->GetGlName() : 0);
        return D3D_OK;
    }
    // The window's buffer, though, whichever target is drawn into now; its
    // rows count from the bottom.
    if (mFlipped)
        mGl.BindFramebuffer(GlFramebuffer, 0);
    // Reading row by row turns the image over: at height 480, destination row 0 comes from
    // OpenGL's row 479 and row 479 from row 0.
    for (uint32_t row = 0; row < description.Height; ++row)
        mGl.ReadPixels(0, static_cast<GLint>(description.Height - 1 - row), static_cast<GLsizei>(description.Width), 1,
                       GL_BGRA, GL_UNSIGNED_BYTE, bytes.data() + static_cast<std::size_t>(row) * pitch);
    if (mFlipped)
        mGl.BindFramebuffer(GlFramebuffer, mFramebuffer);
    return D3D_OK;
}

} // namespace Ro3
