#include "platform/d3d9/D3d9CapsSource.h"

#include "platform/d3d9/D3d9GlCalls.h"
#include "platform/gl/GlInfo.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace Ro3 {

namespace {

constexpr uint32_t GlVendor = 0x1F00;
constexpr uint32_t GlRenderer = 0x1F01;
constexpr uint32_t GlMaxTextureSize = 0x0D33;
constexpr uint32_t GlMaxLights = 0x0D31;
constexpr uint32_t GlMaxTextureUnits = 0x84E2;

void CopyText(char* destination, size_t capacity, const std::string& text)
{
    std::snprintf(destination, capacity, "%s", text.c_str());
}

} // namespace

HRESULT D3d9CapsSource::GetAdapterIdentifier(uint32_t adapter, D3DADAPTER_IDENTIFIER9& identifier) const
{
    if (adapter >= GetAdapterCount())
        return D3DERR_INVALIDCALL;
    identifier = D3DADAPTER_IDENTIFIER9();
    CopyText(identifier.Driver, sizeof(identifier.Driver), GlInfo::GetString(GlVendor));
    CopyText(identifier.Description, sizeof(identifier.Description), GlInfo::GetString(GlRenderer));
    CopyText(identifier.DeviceName, sizeof(identifier.DeviceName), "display0");
    int32_t major = 0;
    int32_t minor = 0;
    GlInfo::GetVersion(major, minor);
    identifier.DriverVersionHighPart = (static_cast<uint32_t>(major) << 16) | static_cast<uint32_t>(minor);
    return D3D_OK;
}

HRESULT D3d9CapsSource::GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9& caps) const
{
    if (adapter >= GetAdapterCount())
        return D3DERR_INVALIDCALL;
    const int32_t textureSize = GlInfo::GetInteger(GlMaxTextureSize);
    if (textureSize <= 0)
        return D3DERR_NOTAVAILABLE;
    caps = D3DCAPS9();
    caps.DeviceType = type;
    caps.AdapterOrdinal = adapter;
    caps.RasterCaps = D3DPRASTERCAPS_MIPMAPLODBIAS;
    caps.TextureCaps = 0;
    caps.MaxTextureWidth = static_cast<uint32_t>(textureSize);
    caps.MaxTextureHeight = static_cast<uint32_t>(textureSize);
    caps.MaxAnisotropy = static_cast<uint32_t>(D3d9GlCalls::ContextAnisotropy());
    if (caps.MaxAnisotropy > 1)
        caps.RasterCaps |= D3DPRASTERCAPS_ANISOTROPY;
    const int32_t lights = GlInfo::GetInteger(GlMaxLights);
    caps.MaxActiveLights = lights > 0 ? static_cast<uint32_t>(lights) : 8;
    const int32_t units = GlInfo::GetInteger(GlMaxTextureUnits);
    // The layer's texture stages stop at eight.
    caps.MaxSimultaneousTextures = units > 0 ? static_cast<uint32_t>(units < 8 ? units : 8) : 1;
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 255;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    // Textures are drawn into through frame buffer objects.
    int32_t major = 0;
    int32_t minor = 0;
    GlInfo::GetVersion(major, minor);
    const std::string extensions = GlInfo::GetExtensions();
    const bool framebuffers = major >= 3 || GlInfo::ListsExtension(extensions, "GL_ARB_framebuffer_object") ||
                              GlInfo::ListsExtension(extensions, "GL_EXT_framebuffer_object");
    // Several at once where draws can write several attachments; four at
    // most, as Direct3D 9 devices offer.
    constexpr uint32_t GlMaxDrawBuffers = 0x8824;
    constexpr uint32_t GlMaxColorAttachments = 0x8CDF;
    const bool drawBuffers = major >= 2 || GlInfo::ListsExtension(extensions, "GL_ARB_draw_buffers");
    const int32_t several = drawBuffers ? std::min(GlInfo::GetInteger(GlMaxDrawBuffers),
                                                   GlInfo::GetInteger(GlMaxColorAttachments))
                                        : 1;
    caps.NumSimultaneousRTs = framebuffers ? static_cast<uint32_t>(std::clamp(several, 1, 4)) : 0;
    caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
    return D3D_OK;
}

bool D3d9CapsSource::AcceptsDevice(uint32_t adapter, D3DDEVTYPE, uint32_t) const
{
    return adapter < GetAdapterCount();
}

D3d9CapsSource& D3d9CapsSource::FromOpenGl()
{
    static D3d9CapsSource source;
    return source;
}

} // namespace Ro3
