/*
 * Counts the samples that pass the depth test between a begin and an end, through one OpenGL query
 * object. Issue moves between counting and ended, and GetData answers only once ended.
 */
#include "platform/d3d9/IDirect3DQuery9.h"

#include <SDL_opengl.h>

#include <cstring>

namespace Ro3 {

IDirect3DQuery9::IDirect3DQuery9(const D3d9GlCalls& calls)
    : mGl(calls)
{
    mGl.GenQueries(1, &mName);
}

IDirect3DQuery9::~IDirect3DQuery9()
{
    // A query still running is ended first, so the samples-passed target is free for another.
    if (mCounting)
        mGl.EndQuery(GL_SAMPLES_PASSED);
    mGl.DeleteQueries(1, &mName);
}

HRESULT IDirect3DQuery9::Issue(uint32_t flags)
{
    if (flags == D3DISSUE_BEGIN) {
        if (mCounting)
            return D3DERR_INVALIDCALL;
        mGl.BeginQuery(GL_SAMPLES_PASSED, mName);
        mCounting = true;
        // Starting again withdraws the previous result until the next end.
        mEnded = false;
        return D3D_OK;
    }
    if (flags == D3DISSUE_END) {
        if (!mCounting)
            return D3DERR_INVALIDCALL;
        mGl.EndQuery(GL_SAMPLES_PASSED);
        mCounting = false;
        mEnded = true;
        return D3D_OK;
    }
    return D3DERR_INVALIDCALL;
}

HRESULT IDirect3DQuery9::GetData(void* data, uint32_t size, uint32_t flags)
{
    // A null `data` just asks whether the result is ready, so its size doesn't matter.
    if (!mEnded || (data != nullptr && size < 4))
        return D3DERR_INVALIDCALL;
    GLuint available = 0;
    mGl.GetQueryObjectuiv(mName, GL_QUERY_RESULT_AVAILABLE, &available);
    // Without a flush the commands may never reach the driver's queue, so a
    // caller polling with the flag would wait forever.
    if (available == 0 && (flags & D3DGETDATA_FLUSH) != 0) {
        mGl.Finish();
        mGl.GetQueryObjectuiv(mName, GL_QUERY_RESULT_AVAILABLE, &available);
    }
    // S_FALSE means not ready yet; asking for the result now would block.
    if (available == 0)
        return S_FALSE;
    GLuint samples = 0;
    mGl.GetQueryObjectuiv(mName, GL_QUERY_RESULT, &samples);
    if (data != nullptr) {
        const uint32_t count = samples;
        std::memcpy(data, &count, 4);
    }
    return D3D_OK;
}

} // namespace Ro3
