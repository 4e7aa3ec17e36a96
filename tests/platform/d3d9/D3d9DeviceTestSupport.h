#pragma once
// A device of the Direct3D 9 layer for tests that draw: a hidden window on
// SDL's offscreen driver, a device on its context with lighting off and
// identity transforms (clip space is the screen), vertices of a position and
// a packed colour declared, and a reader of the back buffer.
#include "platform/d3d9/FakeD3d9CapsSource.h"
#include "platform/d3d9/IDirect3D9.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/d3d9/IDirect3DVertexDeclaration9.h"
#include "platform/gl/GlInfo.h"
#include "platform/window/SdlWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace D3d9DeviceTestSupport {

// The back buffer's width and height.
constexpr int32_t kDeviceSize = 32;

// A position and a packed colour, as the renderer's simplest meshes are.
struct PositionColorVertex {
    float x, y, z;
    Ro3::D3DCOLOR color;
};

inline const Ro3::D3DVERTEXELEMENT9 kPositionColor[] = {
    {0, 0, Ro3::D3DDECLTYPE_FLOAT3, Ro3::D3DDECLMETHOD_DEFAULT, Ro3::D3DDECLUSAGE_POSITION, 0},
    {0, 12, Ro3::D3DDECLTYPE_D3DCOLOR, Ro3::D3DDECLMETHOD_DEFAULT, Ro3::D3DDECLUSAGE_COLOR, 0},
    Ro3::D3DDECL_END(),
};

class PositionColorDeviceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("SDL_VIDEODRIVER") == nullptr)
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(Ro3::SdlWindow::StartVideo());
        Ro3::GlAttributes attributes;
        ASSERT_TRUE(window.Create("d3d9 test", kDeviceSize, kDeviceSize, false, &attributes));
        direct3D = Ro3::Direct3DCreate9(Ro3::D3D_SDK_VERSION, &caps);
        ASSERT_NE(direct3D, nullptr);
        parameters.BackBufferWidth = kDeviceSize;
        parameters.BackBufferHeight = kDeviceSize;
        parameters.EnableAutoDepthStencil = true;
        parameters.AutoDepthStencilFormat = Ro3::D3DFMT_D24S8;
        ASSERT_EQ(direct3D->CreateDevice(0, Ro3::D3DDEVTYPE_HAL, &window, 0x46, parameters, &device), Ro3::D3D_OK);
        ASSERT_NE(device, nullptr);
        device->SetRenderState(Ro3::D3DRS_LIGHTING, 0);
        ASSERT_EQ(device->CreateVertexDeclaration(kPositionColor, &declaration), Ro3::D3D_OK);
        device->SetVertexDeclaration(declaration);
        readPixels = reinterpret_cast<ReadPixels>(Ro3::GlInfo::GetProcAddress("glReadPixels"));
        ASSERT_NE(readPixels, nullptr);
    }

    void TearDown() override
    {
        if (declaration != nullptr)
            declaration->Release();
        if (device != nullptr)
            device->Release();
        if (direct3D != nullptr)
            direct3D->Release();
    }

    // The red, green, blue and alpha of the pixel x from the left, y from the
    // TOP, as Direct3D counts rows.
    void ReadPixel(int32_t x, int32_t y, uint8_t rgba[4]) const
    {
        readPixels(x, kDeviceSize - 1 - y, 1, 1, 0x1908 /* RGBA */, 0x1401 /* unsigned byte */, rgba);
    }

    using ReadPixels = void (*)(int, int, int, int, unsigned int, unsigned int, void*);
    Ro3::SdlWindow window;
    Ro3::FakeD3d9CapsSource caps;
    Ro3::D3DPRESENT_PARAMETERS parameters;
    Ro3::IDirect3D9* direct3D = nullptr;
    Ro3::IDirect3DDevice9* device = nullptr;
    Ro3::IDirect3DVertexDeclaration9* declaration = nullptr;
    ReadPixels readPixels = nullptr;
};

} // namespace D3d9DeviceTestSupport
