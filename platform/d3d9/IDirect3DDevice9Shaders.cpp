/*
 * Creates vertex and pixel shader objects from a program number and keeps the current one of each
 * kind on the device. The device holds a reference to each current shader, and the getters add
 * another for the caller, who has to release it. Setting a shader only records it; no OpenGL call
 * is made here.
 */
#include "platform/d3d9/IDirect3DDevice9.h"

#include "platform/d3d9/IDirect3DPixelShader9.h"
#include "platform/d3d9/IDirect3DVertexShader9.h"

#include <SDL_opengl.h>

namespace Ro3 {

// ---- Programs

HRESULT IDirect3DDevice9::CreateVertexShader(uint32_t program, IDirect3DVertexShader9** shader)
{
    if (shader == nullptr)
        return D3DERR_INVALIDCALL;
    *shader = nullptr;
    // A shader version of 0 in the caps means that the device offers no vertex shaders.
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
    // The new shader is referenced before the old one is released. If both are the same object and
    // the device holds its last reference, the other order would destroy it. Null unsets the
    // shader.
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
    // With no shader set, the caller gets null and still D3D_OK.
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

} // namespace Ro3
