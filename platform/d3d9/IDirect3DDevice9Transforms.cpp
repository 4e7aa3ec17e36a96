#include "platform/d3d9/IDirect3DDevice9.h"

#include <SDL_opengl.h>

#include <cstring>

namespace Ro3 {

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

} // namespace Ro3
