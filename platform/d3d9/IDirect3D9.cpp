/*
 * Passes adapter questions to the caps source and builds devices on top of its answers. Creating a
 * device runs from cheap checks to costly ones: arguments, the source's consent, the capabilities,
 * then the OpenGL entry points. Only when all have passed is a device made.
 */
#include "platform/d3d9/IDirect3D9.h"

#include "platform/d3d9/D3d9GlCalls.h"
#include "platform/d3d9/IDirect3DDevice9.h"

namespace Ro3 {

HRESULT IDirect3D9::GetAdapterIdentifier(uint32_t adapter, uint32_t, D3DADAPTER_IDENTIFIER9& identifier) const
{
    return mSource.GetAdapterIdentifier(adapter, identifier);
}

HRESULT IDirect3D9::GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9& caps) const
{
    return mSource.GetDeviceCaps(adapter, type, caps);
}

HRESULT IDirect3D9::CreateDevice(uint32_t adapter, D3DDEVTYPE type, SdlWindow* window, uint32_t behaviour,
                                 D3DPRESENT_PARAMETERS& parameters, IDirect3DDevice9** device)
{
    // The result pointer is cleared right after this check, so every later failure leaves the
    // caller with null.
    if (device == nullptr)
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter >= mSource.GetAdapterCount() || parameters.BackBufferWidth == 0 || parameters.BackBufferHeight == 0)
        return D3DERR_INVALIDCALL;
    if (!mSource.AcceptsDevice(adapter, type, behaviour))
        return D3DERR_NOTAVAILABLE;
    // The device gets its own set of capabilities, read once here for the type it is created with.
    D3DCAPS9 caps;
    const HRESULT result = mSource.GetDeviceCaps(adapter, type, caps);
    if (Failed(result))
        return result;
    D3d9GlCalls calls;
    if (!calls.Load())
        return D3DERR_NOTAVAILABLE;
    // Work on a copy: the window filled in below must not appear in the caller's parameters. A
    // window named there wins over the window argument.
    D3DPRESENT_PARAMETERS used = parameters;
    if (used.hDeviceWindow == nullptr)
        used.hDeviceWindow = window;
    *device = new IDirect3DDevice9(this, used, caps, calls, mSource.GetAvailableTextureMem());
    return D3D_OK;
}

IDirect3D9* Direct3DCreate9(uint32_t sdkVersion, const D3d9CapsSource* source)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    // The object keeps a reference, not a copy, so a source passed in must live as long as the
    // object does.
    return new IDirect3D9(source != nullptr ? *source : D3d9CapsSource::FromOpenGl());
}

} // namespace Ro3
