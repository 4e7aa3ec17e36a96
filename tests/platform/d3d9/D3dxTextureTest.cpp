/*
 * Checks the texture helpers on a real device: creating textures, locking their levels through
 * surfaces, and copying pixels from memory with a change of format. The fixture opens a small
 * window, makes a Direct3D object and a device over caps that each test can rely on, and releases
 * them in reverse. LevelBytes is how the tests see a result: it locks a level of the texture and
 * copies its rows out. Refused calls are checked twice over, by their return code and by what they
 * leave behind in the output pointer or the surface.
 */
#include "platform/d3d9/D3dxTexture.h"

#include "platform/d3d9/FakeD3d9CapsSource.h"
#include "platform/d3d9/IDirect3D9.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/d3d9/IDirect3DSurface9.h"
#include "platform/d3d9/IDirect3DTexture9.h"
#include "platform/window/SdlWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace D3dxTextureTestLocal {

using namespace Ro3;

class D3dxTextureFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A driver already chosen in the environment is kept; otherwise SDL draws without a
        // display, so the tests also run on a machine that has none.
        if (std::getenv("SDL_VIDEODRIVER") == nullptr)
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(SdlWindow::StartVideo());
        GlAttributes attributes;
        ASSERT_TRUE(window.Create("d3dx texture test", 16, 16, false, &attributes));
        // A low limit, so that a width of only 128 is already too large for the device.
        caps.adapters[0].caps.MaxTextureWidth = 64;
        caps.adapters[0].caps.MaxTextureHeight = 64;
        direct3D = Direct3DCreate9(D3D_SDK_VERSION, &caps);
        ASSERT_NE(direct3D, nullptr);
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = 16;
        parameters.BackBufferHeight = 16;
        ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, &window, 0x46, parameters, &device), D3D_OK);
    }

    void TearDown() override
    {
        // TearDown also runs when an ASSERT in SetUp stopped it early, so either pointer may still
        // be null. The window and the caps are members and outlive both releases.
        if (device != nullptr)
            device->Release();
        if (direct3D != nullptr)
            direct3D->Release();
    }

    // The bytes of a level, rows from the top, read through the texture.
    std::vector<uint8_t> LevelBytes(IDirect3DTexture9* texture, uint32_t level)
    {
        D3DSURFACE_DESC description;
        EXPECT_EQ(texture->GetLevelDesc(level, description), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        const auto* bytes = static_cast<const uint8_t*>(locked.pBits);
        // The copy covers whole rows, pitch times height, so comparing it with an exact list also
        // checks that rows carry no padding: a 2 x 2 level of three-byte pixels must give 12
        // bytes. It is made before the unlock, after which the pointer may no longer be used.
        std::vector<uint8_t> copy(bytes, bytes + static_cast<std::size_t>(locked.Pitch) * description.Height);
        texture->UnlockRect(level);
        return copy;
    }

    SdlWindow window;
    FakeD3d9CapsSource caps;
    IDirect3D9* direct3D = nullptr;
    IDirect3DDevice9* device = nullptr;
};

TEST_F(D3dxTextureFixture, CreateTextureIsTheDevicesWithItsChecks)
{
    // A pointer that is neither null nor valid, so the check below proves that the failed call
    // wrote null.
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
    EXPECT_EQ(D3DXCreateTexture(nullptr, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
    // 128 is over the width of 64 set in the caps. The next call is well formed but asks for a
    // format the device does not offer, hence the other error code.
    EXPECT_EQ(D3DXCreateTexture(device, 128, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateTexture(device, 4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &texture), D3DERR_NOTAVAILABLE);
    ASSERT_EQ(D3DXCreateTexture(device, 8, 4, 0, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    ASSERT_NE(texture, nullptr);
    // Zero levels asks for the full chain: 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 8 * 3);
    texture->UnlockRect(0);
    texture->Release();
}

TEST_F(D3dxTextureFixture, SurfaceLevelsLockTheirLevelAndKeepTheTexture)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    IDirect3DSurface9* surface = reinterpret_cast<IDirect3DSurface9*>(1);
    // A 4 x 4 texture has levels 0, 1 and 2, so 3 is the first one out of range.
    EXPECT_EQ(texture->GetSurfaceLevel(3, &surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(texture->GetSurfaceLevel(0, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(texture->GetSurfaceLevel(1, &surface), D3D_OK);
    D3DSURFACE_DESC description;
    surface->GetDesc(description);
    EXPECT_EQ(description.Width, 2u);
    EXPECT_EQ(description.Height, 2u);
    EXPECT_EQ(description.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(surface->GetKind(), IDirect3DSurface9::Kind::TextureLevel);

    D3DLOCKED_RECT locked;
    const D3DRECT outside{1, 1, 3, 2};
    // The level is 2 wide and the rectangle's right edge is 3, so the lock is refused.
    EXPECT_EQ(surface->LockRect(&locked, &outside, 0), D3DERR_INVALIDCALL);
    const D3DRECT bottomRight{1, 1, 2, 2};
    // Right and bottom edges are exclusive: this rectangle is the single texel at (1, 1), and
    // pBits points straight at it.
    ASSERT_EQ(surface->LockRect(&locked, &bottomRight, 0), D3D_OK);
    const uint32_t texel = 0x11223344u;
    std::memcpy(locked.pBits, &texel, 4);
    EXPECT_EQ(surface->UnlockRect(), D3D_OK);
    // An unlock without a lock is an error, so the first unlock must really have ended it.
    EXPECT_EQ(surface->UnlockRect(), D3DERR_INVALIDCALL);
    const std::vector<uint8_t> level = LevelBytes(texture, 1);
    ASSERT_EQ(level.size(), 16u);
    uint32_t stored = 0;
    // Byte 12 is row 1 of 8 bytes plus one texel of 4, the place the surface wrote to.
    std::memcpy(&stored, level.data() + 12, 4);
    EXPECT_EQ(stored, texel);
    // Level 0 is 4 x 4 x 4 = 64 bytes and still zero, so the write went to level 1 alone.
    EXPECT_EQ(LevelBytes(texture, 0), std::vector<uint8_t>(64, 0));

    // The surface holds the texture: its level stays readable once the
    // texture's own reference is gone.
    EXPECT_EQ(texture->Release(), 1u);
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    // This lock covers the whole level, so texel (1, 1) is one row and one texel past pBits.
    std::memcpy(&stored, static_cast<uint8_t*>(locked.pBits) + locked.Pitch + 4, 4);
    EXPECT_EQ(stored, texel);
    surface->UnlockRect();
    surface->Release();
}

TEST_F(D3dxTextureFixture, LoadSurfaceFromMemoryConvertsTheRectangle)
{
    // 3 × 2 source pixels of three bytes B, G, R, each byte its own number.
    const uint8_t rgb[2][9] = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {11, 12, 13, 14, 15, 16, 17, 18, 19}};
    // 2 × 2 source pixels of four bytes, row pitch 12 (one pixel of padding).
    const uint8_t argb[2][12] = {{21, 22, 23, 24, 25, 26, 27, 28, 0, 0, 0, 0},
                                 {31, 32, 33, 34, 35, 36, 37, 38, 0, 0, 0, 0}};
    struct Case {
        const char* name;
        D3DFORMAT destination;
        const void* source;
        D3DFORMAT sourceFormat;
        uint32_t pitch;
        // Left, top, right and bottom in source pixels, with right and bottom exclusive. Each one
        // is 2 x 2, the size of the destination, so no case needs scaling.
        RECT sourceRect;
        std::vector<uint8_t> expected; // the 2 × 2 destination, rows from the top
    };
    // In the first case the rectangle starts at the second pixel, so the row 1 to 9 gives 4, 5, 6
    // and 7, 8, 9, each followed by an alpha of 255. In the last one the fourth byte of each
    // source pixel, such as 24, is ignored and 255 is stored.
    const Case cases[] = {
        {"rgb into argb gets opaque alpha", D3DFMT_A8R8G8B8, rgb, D3DFMT_R8G8B8, 9, {1, 0, 3, 2},
         {4, 5, 6, 255, 7, 8, 9, 255, 14, 15, 16, 255, 17, 18, 19, 255}},
        {"rgb into rgb is copied", D3DFMT_R8G8B8, rgb, D3DFMT_R8G8B8, 9, {0, 0, 2, 2},
         {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16}},
        {"argb keeps its alpha", D3DFMT_A8R8G8B8, argb, D3DFMT_A8R8G8B8, 12, {0, 0, 2, 2},
         {21, 22, 23, 24, 25, 26, 27, 28, 31, 32, 33, 34, 35, 36, 37, 38}},
        {"xrgb into argb is opaque", D3DFMT_A8R8G8B8, argb, D3DFMT_X8R8G8B8, 12, {0, 0, 2, 2},
         {21, 22, 23, 255, 25, 26, 27, 255, 31, 32, 33, 255, 35, 36, 37, 255}},
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(D3DXCreateTexture(device, 2, 2, 1, 0, c.destination, D3DPOOL_MANAGED, &texture), D3D_OK);
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
        // A null destination rectangle stands for the whole surface.
        EXPECT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, c.source, c.sourceFormat, c.pitch, nullptr,
                                            &c.sourceRect, D3DX_DEFAULT, 0),
                  D3D_OK)
            << c.name;
        surface->Release();
        EXPECT_EQ(LevelBytes(texture, 0), c.expected) << c.name;
        texture->Release();
    }
}

TEST_F(D3dxTextureFixture, LoadSurfaceFromMemoryRefusesWhatItCannotDoAndLeavesTheSurface)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    // Nonzero bytes, so that even a partial copy would show against the texture's zeros at the
    // end.
    const std::vector<uint8_t> source(4 * 4 * 4, 0xAB);
    const RECT whole{0, 0, 4, 4};
    const RECT half{0, 0, 2, 4};
    // Left equals right, so it has no width.
    const RECT empty{2, 0, 2, 4};
    const RECT negative{-1, 0, 3, 4};
    const RECT outside{2, 2, 6, 6};
    struct Case {
        const char* name;
        const RECT* destRect;
        const void* source;
        D3DFORMAT format;
        uint32_t pitch;
        const RECT* sourceRect;
        D3DCOLOR colorKey;
        HRESULT expected;
    };
    // D3DERR_INVALIDCALL answers arguments that are wrong in themselves, D3DERR_NOTAVAILABLE a
    // sensible request that is not supported. A pitch of 12 is too short for rows of 4 x 4 = 16
    // bytes; the half rectangle is 2 wide against a destination of 4, which would need scaling.
    const Case cases[] = {
        {"no source rectangle", nullptr, source.data(), D3DFMT_A8R8G8B8, 16, nullptr, 0, D3DERR_INVALIDCALL},
        {"no source", nullptr, nullptr, D3DFMT_A8R8G8B8, 16, &whole, 0, D3DERR_INVALIDCALL},
        {"empty source rectangle", nullptr, source.data(), D3DFMT_A8R8G8B8, 16, &empty, 0, D3DERR_INVALIDCALL},
        {"negative source rectangle", nullptr, source.data(), D3DFMT_A8R8G8B8, 16, &negative, 0,
         D3DERR_INVALIDCALL},
        {"rows overlapping", nullptr, source.data(), D3DFMT_A8R8G8B8, 12, &whole, 0, D3DERR_INVALIDCALL},
        {"a colour key", nullptr, source.data(), D3DFMT_A8R8G8B8, 16, &whole, 0xFF000000u, D3DERR_INVALIDCALL},
        {"destination outside the surface", &outside, source.data(), D3DFMT_A8R8G8B8, 16, &whole, 0,
         D3DERR_INVALIDCALL},
        {"scaling", nullptr, source.data(), D3DFMT_A8R8G8B8, 16, &half, 0, D3DERR_NOTAVAILABLE},
        {"block-compressed source", nullptr, source.data(), D3DFMT_DXT1, 16, &whole, 0, D3DERR_NOTAVAILABLE},
        {"alpha into colour", nullptr, source.data(), D3DFMT_A8, 16, &whole, 0, D3DERR_NOTAVAILABLE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, c.destRect, c.source, c.format, c.pitch, nullptr,
                                            c.sourceRect, D3DX_DEFAULT, c.colorKey),
                  c.expected)
            << c.name;
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(nullptr, nullptr, nullptr, source.data(), D3DFMT_A8R8G8B8, 16, nullptr,
                                        &whole, D3DX_DEFAULT, 0),
              D3DERR_INVALIDCALL);
    surface->Release();
    // After the whole list of refused calls the level is still zero: each call has to check its
    // arguments before it writes.
    EXPECT_EQ(LevelBytes(texture, 0), std::vector<uint8_t>(64, 0));
    texture->Release();
}

} // namespace D3dxTextureTestLocal
