/*
 * Checks how a Direct3D object is made, what it reports about adapters, and which devices it
 * agrees to create. The answers come from a fake caps source whose adapters a test edits before,
 * and once after, the object is made. The fixture adds a window and valid present parameters for
 * tests that need a device. Reference counts are checked through the values Release returns, since
 * a device keeps its Direct3D object and its bound buffers alive.
 */
#include "platform/d3d9/IDirect3D9.h"

#include "platform/d3d9/FakeD3d9CapsSource.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/d3d9/IDirect3DIndexBuffer9.h"
#include "platform/d3d9/IDirect3DVertexBuffer9.h"
#include "platform/window/SdlWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace IDirect3D9TestLocal {

using namespace Ro3;

class Direct3DFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Leaves a driver chosen in the environment alone and otherwise draws without a display.
        if (std::getenv("SDL_VIDEODRIVER") == nullptr)
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(SdlWindow::StartVideo());
        GlAttributes attributes;
        ASSERT_TRUE(window.Create("d3d9 test", 16, 16, false, &attributes));
        // The size has to be filled in: parameters left at their defaults are refused by
        // CreateDevice.
        parameters.BackBufferWidth = 16;
        parameters.BackBufferHeight = 16;
    }

    SdlWindow window;
    FakeD3d9CapsSource caps;
    D3DPRESENT_PARAMETERS parameters;
};

TEST(IDirect3D9, OnlyTheKnownVersionMakesAnObject)
{
    FakeD3d9CapsSource caps;
    // Direct3D 9's version number is 32, so these are its two neighbours.
    EXPECT_EQ(Direct3DCreate9(31, &caps), nullptr);
    EXPECT_EQ(Direct3DCreate9(33, &caps), nullptr);
    IDirect3D9* made = Direct3DCreate9(D3D_SDK_VERSION, &caps);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Release(), 0u);
}

TEST(IDirect3D9, AdaptersAndCapsComeFromTheSource)
{
    FakeD3d9CapsSource caps;
    // Becomes adapter 1, with values set apart from the first so that a mixed-up index would show.
    FakeD3d9CapsSource::Adapter second;
    second.description = "Second PerfHUD adapter";
    second.caps.MaxTextureWidth = 2048;
    second.caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
    caps.adapters.push_back(second);
    IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION, &caps);
    ASSERT_NE(direct3D, nullptr);
    EXPECT_EQ(direct3D->GetAdapterCount(), 2u);
    D3DADAPTER_IDENTIFIER9 identifier;
    ASSERT_EQ(direct3D->GetAdapterIdentifier(1, 0, identifier), D3D_OK);
    EXPECT_STREQ(identifier.Description, "Second PerfHUD adapter");
    // With two adapters, 2 is the first ordinal out of range.
    EXPECT_EQ(direct3D->GetAdapterIdentifier(2, 0, identifier), D3DERR_INVALIDCALL);

    D3DCAPS9 read;
    ASSERT_EQ(direct3D->GetDeviceCaps(1, D3DDEVTYPE_REF, read), D3D_OK);
    EXPECT_EQ(read.MaxTextureWidth, 2048u);
    // The device type and the ordinal in the answer are those of the call.
    EXPECT_EQ(read.DeviceType, static_cast<uint32_t>(D3DDEVTYPE_REF));
    EXPECT_EQ(read.AdapterOrdinal, 1u);
    // The major version sits in bits 8 to 15: version 1.4 ends in 0x0104, which gives 1.
    EXPECT_EQ((read.PixelShaderVersion >> 8) & 0xFF, 1u);
    // Changed after the object was made and still obeyed, so the source is asked again at the
    // call.
    caps.adapters[0].refuseCaps = true;
    EXPECT_EQ(direct3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, read), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(read.MaxTextureWidth, 2048u); // left as it was
    direct3D->Release();
}

TEST_F(Direct3DFixture, DevicesAreMadeOnlyForAcceptedTypesAndBehaviours)
{
    // A machine with software vertex processing only, and a reference device.
    caps.adapters[0].accepted = {{D3DDEVTYPE_HAL, 0x26}, {D3DDEVTYPE_REF, 0x26}};
    // Decides which index formats the device takes further down.
    caps.adapters[0].caps.MaxVertexIndex = 0xFFFF;
    IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION, &caps);
    ASSERT_NE(direct3D, nullptr);
    // Neither null nor valid, to prove that a refusal writes null.
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
    // Behaviour 0x46 is not in the accepted list for this type, so it is not available; adapter 1
    // below does not exist at all, which is an invalid call.
    EXPECT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, &window, 0x46, parameters, &device), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, &window, 0x86, parameters, &device), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(direct3D->CreateDevice(1, D3DDEVTYPE_HAL, &window, 0x26, parameters, &device), D3DERR_INVALIDCALL);
    D3DPRESENT_PARAMETERS empty;
    EXPECT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, &window, 0x26, empty, &device), D3DERR_INVALIDCALL);

    ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, &window, 0x26, parameters, &device), D3D_OK);
    ASSERT_NE(device, nullptr);
    D3DCAPS9 read;
    device->GetDeviceCaps(read);
    EXPECT_EQ(read.MaxVertexIndex, 0xFFFFu);
    EXPECT_EQ(read.DeviceType, static_cast<uint32_t>(D3DDEVTYPE_HAL));
    EXPECT_GT(device->GetAvailableTextureMem(), 0u);
    EXPECT_EQ(device->GetPresentParameters().hDeviceWindow, &window);

    // Up to 65,536 vertices the indices are 16-bit; 32-bit ones are refused.
    IDirect3DIndexBuffer9* indices = nullptr;
    EXPECT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &indices), D3DERR_INVALIDCALL);
    EXPECT_EQ(indices, nullptr);
    ASSERT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3D_OK);
    // Two bytes per index, so the buffer of 64 bytes holds 32 of them.
    EXPECT_EQ(indices->GetIndexSize(), 2u);
    indices->Release();
    // An empty buffer and a format that is not an index format are both refused.
    EXPECT_EQ(device->CreateIndexBuffer(0, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateIndexBuffer(8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &indices), D3DERR_INVALIDCALL);

    // The device holds the Direct3D object until it goes.
    EXPECT_EQ(direct3D->Release(), 1u);
    EXPECT_EQ(device->Release(), 0u);
}

TEST_F(Direct3DFixture, StreamsStopAtTheDevicesStreamCount)
{
    // Two streams are numbered 0 and 1, so 2 is the first one refused.
    caps.adapters[0].caps.MaxStreams = 2;
    IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION, &caps);
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, &window, 0x46, parameters, &device), D3D_OK);
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(48, 0, 0, D3DPOOL_MANAGED, &buffer), D3D_OK);
    EXPECT_EQ(device->SetStreamSource(1, buffer, 0, 12), D3D_OK);
    EXPECT_EQ(device->SetStreamSource(2, buffer, 0, 12), D3DERR_INVALIDCALL);
    // The offset 49 lies past the end of the 48-byte buffer.
    EXPECT_EQ(device->SetStreamSource(0, buffer, 49, 12), D3DERR_INVALIDCALL);
    IDirect3DVertexBuffer9* empty = reinterpret_cast<IDirect3DVertexBuffer9*>(1);
    EXPECT_EQ(device->CreateVertexBuffer(0, 0, 0, D3DPOOL_MANAGED, &empty), D3DERR_INVALIDCALL);
    EXPECT_EQ(empty, nullptr);
    // The device holds the buffer bound to stream 1 until it goes.
    EXPECT_EQ(buffer->Release(), 1u);
    // The test may let go of the Direct3D object first because the device still holds it;
    // releasing the device then frees the buffer as well.
    direct3D->Release();
    device->Release();
}

} // namespace IDirect3D9TestLocal
