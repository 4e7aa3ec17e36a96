#pragma once
// Where the Direct3D 9 layer learns its adapters and what their devices can
// do. This base answers from the current OpenGL context (one adapter, a
// hardware device that accepts every vertex-processing behaviour); tests put
// a FakeD3d9CapsSource in its place to play other machines.
#include "platform/d3d9/D3d9Types.h"

namespace Ro3 {

class D3d9CapsSource {
public:
    virtual ~D3d9CapsSource() = default;

    virtual uint32_t GetAdapterCount() const { return 1; }
    virtual HRESULT GetAdapterIdentifier(uint32_t adapter, D3DADAPTER_IDENTIFIER9& identifier) const;
    virtual HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9& caps) const;
    // Whether a device of that adapter, type and behaviour can be made.
    virtual bool AcceptsDevice(uint32_t adapter, D3DDEVTYPE type, uint32_t behaviour) const;
    // The texture memory a device reports, in bytes.
    virtual uint32_t GetAvailableTextureMem() const { return 256u << 20; }

    // The source that answers from the current OpenGL context.
    static D3d9CapsSource& FromOpenGl();
};

} // namespace Ro3
