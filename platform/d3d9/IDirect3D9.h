#pragma once
// The Direct3D 9 object: adapters, their capabilities and device creation,
// answered by a caps source (the OpenGL context's, or a fake one in tests).
#include "platform/d3d9/D3d9CapsSource.h"
#include "platform/d3d9/D3d9Object.h"
#include "platform/d3d9/D3d9Types.h"

namespace Ro3 {

class IDirect3DDevice9;

class IDirect3D9 : public D3d9Object {
public:
    // The caps source must outlive the object and its devices.
    explicit IDirect3D9(const D3d9CapsSource& source)
        : mSource(source)
    {
    }

    uint32_t GetAdapterCount() const { return mSource.GetAdapterCount(); }
    HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9& identifier) const;
    HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9& caps) const;
    // A device drawing into the parameters' window, whose OpenGL context must
    // be current; fails when the source refuses that type and behaviour, the
    // back buffer has no size or the context lacks an entry point.
    HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, SdlWindow* window, uint32_t behaviour,
                         D3DPRESENT_PARAMETERS& parameters, IDirect3DDevice9** device);

private:
    const D3d9CapsSource& mSource;
};

// Null unless the version is D3D_SDK_VERSION; without a source the current
// OpenGL context answers.
IDirect3D9* Direct3DCreate9(uint32_t sdkVersion, const D3d9CapsSource* source = nullptr);

} // namespace Ro3
