/*
 * Plays a capability source from a plain list of adapters in memory, with one adapter in it from
 * the start. Each query reads the public list afresh, so a change made between two calls shows in
 * the second. Every index is checked against the list first, so an emptied list refuses all
 * adapters.
 */
#include "platform/d3d9/FakeD3d9CapsSource.h"

#include <cstdio>

namespace Ro3 {

FakeD3d9CapsSource::FakeD3d9CapsSource()
{
    Adapter adapter;
    // A reference into the local adapter: the fields must be filled before push_back copies it
    // into the list.
    D3DCAPS9& caps = adapter.caps;
    caps.RasterCaps = D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ANISOTROPY;
    caps.MaxTextureWidth = 4096;
    caps.MaxTextureHeight = 4096;
    caps.MaxAnisotropy = 16;
    caps.MaxActiveLights = 8;
    caps.MaxSimultaneousTextures = 8;
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 255;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.NumSimultaneousRTs = 4;
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    adapters.push_back(adapter);
}

HRESULT FakeD3d9CapsSource::GetAdapterIdentifier(uint32_t adapter, D3DADAPTER_IDENTIFIER9& identifier) const
{
    if (adapter >= adapters.size())
        return D3DERR_INVALIDCALL;
    // Start from a fresh identifier so that nothing from an earlier query stays in the caller's
    // structure.
    identifier = D3DADAPTER_IDENTIFIER9();
    // A description longer than the field is cut to fit and still ends in a null.
    std::snprintf(identifier.Description, sizeof(identifier.Description), "%s",
                  adapters[adapter].description.c_str());
    std::snprintf(identifier.Driver, sizeof(identifier.Driver), "fake");
    return D3D_OK;
}

HRESULT FakeD3d9CapsSource::GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9& caps) const
{
    if (adapter >= adapters.size())
        return D3DERR_INVALIDCALL;
    if (adapters[adapter].refuseCaps)
        return D3DERR_NOTAVAILABLE;
    caps = adapters[adapter].caps;
    // The stored type and ordinal are overwritten with the ones asked for, so one stored set
    // answers for every device type.
    caps.DeviceType = type;
    caps.AdapterOrdinal = adapter;
    return D3D_OK;
}

bool FakeD3d9CapsSource::AcceptsDevice(uint32_t adapter, D3DDEVTYPE type, uint32_t behaviour) const
{
    if (adapter >= adapters.size())
        return false;
    const auto& accepted = adapters[adapter].accepted;
    if (accepted.empty())
        return true;
    // Both halves must match exactly. The behaviour is compared as a whole value, so one extra
    // flag bit makes a different, refused pair.
    for (const auto& pair : accepted)
        if (pair.first == type && pair.second == behaviour)
            return true;
    return false;
}

} // namespace Ro3
