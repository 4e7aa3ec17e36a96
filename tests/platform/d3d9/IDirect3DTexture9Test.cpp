/*
 * Checks the Direct3D 9 texture layer against a live OpenGL context: textures are filled through
 * locks or memory loads, drawn over a small window, and single pixels are read back and compared
 * with known colours. One fixture owns the window, the caps and the device and supplies the draw
 * and read helpers. A second fixture builds on it, draws with GLSL programs instead of the fixed
 * texture stages, and compares whole pixel rows with a sampler model worked out in plain
 * arithmetic. Other checks need no drawing and look at level sizes, pitches, byte offsets and
 * result codes. States and texels have to be set before the draw that shows them, and pixels read
 * before the next draw clears the target.
 */
#include "platform/d3d9/IDirect3DTexture9.h"

#include "platform/d3d9/D3d9GlCalls.h"
#include "platform/d3d9/D3dxTexture.h"
#include "platform/d3d9/FakeD3d9CapsSource.h"
#include "platform/d3d9/IDirect3DCubeTexture9.h"
#include "platform/d3d9/IDirect3D9.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/d3d9/IDirect3DSurface9.h"
#include "platform/d3d9/IDirect3DVertexBuffer9.h"
#include "platform/d3d9/IDirect3DVertexDeclaration9.h"
#include "platform/d3d9/IDirect3DPixelShader9.h"
#include "platform/d3d9/IDirect3DVertexShader9.h"
#include "platform/gl/GlEntryPoints.h"
#include "platform/gl/GlInfo.h"
#include "platform/shaders/GlslShaderRuntime.h"
#include "platform/window/SdlWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace IDirect3DTexture9TestLocal {

using namespace Ro3;

// Window and back buffer share this edge length, so pixel x has its centre at (x + 0.5) / 32 of
// the screen. A texture two texels wide changes colour between pixels 15 and 16; many expected
// pixels depend on that, so a new size means working them out again.
constexpr int32_t Size = 32;

// Twenty bytes without padding. The byte offsets in PositionTexCoord and the stride given to
// SetStreamSource both follow this layout, so a new field has to change all three.
struct TexturedVertex {
    float x, y, z;
    float u, v;
};

// Texture coordinates start at byte 12, right after three floats of position. There is no colour
// element, so the diffuse colour is the default white that several tests multiply by or expect.
const D3DVERTEXELEMENT9 PositionTexCoord[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// Holds one window, one set of caps and one device per test. gtest builds a new fixture object for
// each test, so render, stage and sampler states start from the device's defaults each time.
class TextureFixture : public ::testing::Test {
protected:
    // The order matters: video, then the window with its GL context, then the device on that
    // window, then the GL function. A failed ASSERT leaves this method at once, and gtest then
    // skips the test body but still runs TearDown.
    void SetUp() override
    {
        // Has to happen before video starts, since SDL picks its driver then. A driver already
        // named in the environment is kept, so the tests can still be run in a visible window.
        if (std::getenv("SDL_VIDEODRIVER") == nullptr)
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(SdlWindow::StartVideo());
        GlAttributes attributes;
        ASSERT_TRUE(window.Create("d3d9 texture test", Size, Size, false, &attributes));
        // The two limits differ so that each side must be checked against its own: 256 passes as a
        // width but not as a height. The largest chain tested, 256 by 64, just fits.
        caps.adapters[0].caps.MaxTextureWidth = 256;
        caps.adapters[0].caps.MaxTextureHeight = 128;
        // Two texture stages, 0 and 1. CreationChecksSizeFormatAndPool expects stage 2 to be
        // refused because of this number.
        caps.adapters[0].caps.MaxSimultaneousTextures = 2;
        // The interface is given the address of the fixture's own caps. They are a member, so they
        // are still there when TearDown releases the interface.
        direct3D = Direct3DCreate9(D3D_SDK_VERSION, &caps);
        ASSERT_NE(direct3D, nullptr);
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = Size;
        parameters.BackBufferHeight = Size;
        ASSERT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, &window, 0x46, parameters, &device), D3D_OK);
        // The vertices drawn by DrawScreen have neither normals nor colours. With lighting on, the
        // fixed path would compute the diffuse colour from lights and material instead of using
        // plain white, and the expected pixels would no longer hold.
        device->SetRenderState(D3DRS_LIGHTING, 0);
        // Looked up only now, when a context exists. Reading through GL directly shows what was
        // really drawn without going through the device's own surface code.
        readPixels = reinterpret_cast<ReadPixels>(GlInfo::GetProcAddress("glReadPixels"));
        ASSERT_NE(readPixels, nullptr);
    }

    // Runs even when SetUp stopped halfway, hence the null checks. The device goes before the
    // interface that made it, and both go before the window, which is a member and is destroyed
    // after this method.
    void TearDown() override
    {
        if (device != nullptr)
            device->Release();
        if (direct3D != nullptr)
            direct3D->Release();
    }

    // x from the left, y from the top; 0xRRGGBB.
    uint32_t Pixel(int32_t x, int32_t y)
    {
        // Stays black should the read write nothing. The fourth byte, alpha, is read but never
        // returned.
        uint8_t rgba[4] = {};
        // GL counts rows from the bottom, so y is turned over: y = 4 from the top becomes row 27
        // of 32.
        readPixels(x, Size - 1 - y, 1, 1, 0x1908, 0x1401, rgba);
        return (static_cast<uint32_t>(rgba[0]) << 16) | (rgba[1] << 8) | rgba[2];
    }

    // The whole screen, texture coordinate (0, 0) at the top left and
    // (reach, reach) at the bottom right.
    void DrawScreen(float reach = 1.0f)
    {
        // Above 1 the coordinates run past the texture's edge, which is how the addressing modes
        // are made visible. With reach 2, pixel 19 reads u = 2 * 19.5 / 32, about 1.22.
        const float r = reach;
        // Positions are already in clip space, as the transforms are left at identity. Both
        // triangles run clockwise on the screen, the winding that Direct3D's default culling
        // keeps; turning one round would lose half the picture.
        const TexturedVertex vertices[6] = {
            {-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, r, 0},  {1, -1, 0.5f, r, r},
            {-1, 1, 0.5f, 0, 0}, {1, -1, 0.5f, r, r}, {-1, -1, 0.5f, 0, r},
        };
        IDirect3DVertexDeclaration9* declaration = nullptr;
        // A failed ASSERT in a helper returns from the helper alone. The calling test carries on
        // and its pixel checks then read whatever the target held before.
        ASSERT_EQ(device->CreateVertexDeclaration(PositionTexCoord, &declaration), D3D_OK);
        device->SetVertexDeclaration(declaration);
        IDirect3DVertexBuffer9* buffer = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(sizeof(vertices), 0, 0, D3DPOOL_MANAGED, &buffer), D3D_OK);
        void* data = nullptr;
        buffer->Lock(0, 0, &data, 0);
        std::memcpy(data, vertices, sizeof(vertices));
        buffer->Unlock();
        device->SetStreamSource(0, buffer, 0, sizeof(TexturedVertex));
        // Only the colour target is cleared, to black. A pixel the draw misses therefore reads
        // 0x000000, and the blending checks count on black underneath.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        // Stream and layout are taken off the device before their references are dropped, so
        // nothing of this draw is left set for the next one.
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetVertexDeclaration(nullptr);
        buffer->Release();
        declaration->Release();
    }

    // Six vertices of the layout covering the screen, drawn as a list.
    void DrawVertices(const D3DVERTEXELEMENT9* layout, const void* vertices, uint32_t size, uint32_t stride)
    {
        // The general form of DrawScreen for other vertex layouts. The size is in bytes and must
        // cover six vertices of the given stride, because the draw always asks for two triangles.
        IDirect3DVertexDeclaration9* declaration = nullptr;
        ASSERT_EQ(device->CreateVertexDeclaration(layout, &declaration), D3D_OK);
        device->SetVertexDeclaration(declaration);
        IDirect3DVertexBuffer9* buffer = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(size, 0, 0, D3DPOOL_MANAGED, &buffer), D3D_OK);
        void* data = nullptr;
        buffer->Lock(0, 0, &data, 0);
        std::memcpy(data, vertices, size);
        buffer->Unlock();
        device->SetStreamSource(0, buffer, 0, stride);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetVertexDeclaration(nullptr);
        buffer->Release();
        declaration->Release();
    }

    // A red texel on the left, a blue one on the right, point-sampled and
    // clamped, on stage 0.
    IDirect3DTexture9* RedBlue()
    {
        // The caller gets the one reference made here and must release it. Besides filling the
        // texture, this binds it to stage 0 and sets clamping there, so a test can draw straight
        // away.
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
        // EXPECT does not stop the helper, so a failed creation leaves here before the pointer is
        // used. Callers repeat the check with ASSERT_NE to end their test.
        if (texture == nullptr)
            return nullptr;
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // One row of two 32-bit texels, eight bytes in all, so the pitch is not needed for the
        // copy. The top byte is the unused X channel and may be zero.
        const uint32_t texels[2] = {0x00FF0000u, 0x000000FFu};
        std::memcpy(locked.pBits, texels, 8);
        texture->UnlockRect(0);
        device->SetTexture(0, texture);
        // Clamping matters to the tests that push coordinates outside 0 to 1: a negative u reads
        // red and a u above 1 reads blue, where wrapping would bring the other texel back in. The
        // filter is left at its default, point.
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        return texture;
    }

    using ReadPixels = void (*)(int, int, int, int, unsigned int, unsigned int, void*);
    SdlWindow window;
    FakeD3d9CapsSource caps;
    // Both interface pointers start null so that TearDown can tell how far SetUp came.
    IDirect3D9* direct3D = nullptr;
    IDirect3DDevice9* device = nullptr;
    ReadPixels readPixels = nullptr;
};

// Covers the chain length arithmetic first, then a real texture's levels, and last a chain cut
// short on request.
TEST_F(TextureFixture, LevelsHalveDownToOnePixel)
{
    // The longer side decides the length, each step halves rounding down, and the chain ends at 1
    // by 1. For 3 by 5 the longer side goes 5, 2, 1, which makes three levels; 256 needs eight
    // halvings and so nine.
    EXPECT_EQ(IDirect3DTexture9::FullChainLength(1, 1), 1u);
    EXPECT_EQ(IDirect3DTexture9::FullChainLength(256, 64), 9u);
    EXPECT_EQ(IDirect3DTexture9::FullChainLength(3, 5), 3u);

    IDirect3DTexture9* texture = nullptr;
    // Asking for 0 levels means the full chain, so the count must agree with FullChainLength(256,
    // 64).
    ASSERT_EQ(device->CreateTexture(256, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 9u);
    struct Case {
        uint32_t level, width, height;
    };
    // Each side halves on its own and stops at 1. At level 6 the sides are 256 / 64 = 4 and 64 /
    // 64 = 1; at level 8 the height has been held at 1 for two levels.
    const Case cases[] = {{0, 256, 64}, {1, 128, 32}, {6, 4, 1}, {8, 1, 1}};
    for (const Case& c : cases) {
        D3DSURFACE_DESC description;
        ASSERT_EQ(texture->GetLevelDesc(c.level, description), D3D_OK);
        EXPECT_EQ(description.Width, c.width) << c.level;
        EXPECT_EQ(description.Height, c.height) << c.level;
        EXPECT_EQ(description.Format, D3DFMT_A8R8G8B8);
    }
    D3DSURFACE_DESC description;
    // Nine levels are numbered 0 to 8, so 9 is the first one outside.
    EXPECT_EQ(texture->GetLevelDesc(9, description), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3D_OK);
    // The pitch belongs to the locked level, not to the texture: level 1 is 128 texels wide at 4
    // bytes, 512 bytes a row.
    EXPECT_EQ(locked.Pitch, 128 * 4);
    EXPECT_EQ(texture->UnlockRect(1), D3D_OK);
    // An unlock must answer a lock. The first one used up the only lock on this level, so the
    // second is refused.
    EXPECT_EQ(texture->UnlockRect(1), D3DERR_INVALIDCALL);
    texture->Release();

    // A count other than 0 is taken as given: 8 by 8 could have four levels, but two were asked
    // for.
    ASSERT_EQ(device->CreateTexture(8, 8, 2, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 2u);
    texture->Release();
}

TEST_F(TextureFixture, CreationChecksSizeFormatAndPool)
{
    // Starts as a made-up address that is never followed, so the null found after the failed call
    // proves that CreateTexture clears the result itself.
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
    EXPECT_EQ(device->CreateTexture(512, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
    // 256 would do as a width but is over the height limit of 128, which shows that the two limits
    // are not mixed up.
    EXPECT_EQ(device->CreateTexture(16, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
    // A render target is refused in the managed pool even when its size and format are fine.
    EXPECT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3DERR_INVALIDCALL);
    // An index buffer format is no texel format. The result differs from the size errors: not
    // available, rather than an invalid call.
    EXPECT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &texture), D3DERR_NOTAVAILABLE);
    // The stage number is checked even when the texture is null, so clearing a stage that does not
    // exist fails too.
    EXPECT_EQ(device->SetTexture(2, nullptr), D3DERR_INVALIDCALL);
}

// One byte per texel and a width of 4 make byte offsets easy to read: texel (x, y) lies at y * 4 +
// x.
TEST_F(TextureFixture, LockedRectanglesStayInsideTheLevel)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED, &texture), D3D_OK);
    struct Case {
        D3DRECT rect;
        bool granted;
        int32_t offset;
    };
    // Rectangles are left, top, right, bottom, the last two exclusive. (1, 2) to (3, 4) starts at
    // 2 * 4 + 1 = 9. The refused ones pass the right edge, start left of 0, have no width, or
    // reach far below the last row; the huge bottom value would also trip a check whose sums
    // overflow.
    const Case cases[] = {
        {{1, 2, 3, 4}, true, 2 * 4 + 1}, {{0, 0, 4, 4}, true, 0},   {{3, 3, 5, 4}, false, 0},
        {{-1, 0, 2, 2}, false, 0},        {{2, 2, 2, 3}, false, 0}, {{0, 0, 1, 0x7FFFFFFF}, false, 0},
    };
    D3DLOCKED_RECT whole;
    // Gives the address of the level's first texel. It is used after the unlock only to measure
    // distances, which relies on later locks handing out the same memory.
    ASSERT_EQ(texture->LockRect(0, &whole, nullptr, 0), D3D_OK);
    texture->UnlockRect(0);
    for (const Case& c : cases) {
        D3DLOCKED_RECT locked;
        const HRESULT result = texture->LockRect(0, &locked, &c.rect, 0);
        if (c.granted) {
            ASSERT_EQ(result, D3D_OK);
            EXPECT_EQ(static_cast<uint8_t*>(locked.pBits) - static_cast<uint8_t*>(whole.pBits), c.offset);
            // A smaller rectangle keeps the pitch of the full level, so a writer still steps 4
            // bytes from row to row and not the rectangle's width of 2.
            EXPECT_EQ(locked.Pitch, 4);
            texture->UnlockRect(0);
        } else {
            EXPECT_EQ(result, D3DERR_INVALIDCALL) << c.rect.x1 << "," << c.rect.y1;
        }
    }
    // The texture was made with one level, so level 1 does not exist.
    EXPECT_EQ(texture->LockRect(1, &whole, nullptr, 0), D3DERR_INVALIDCALL);
    texture->Release();
}

TEST_F(TextureFixture, TexelsDrawWithTheirRowsFromTheTopAndChannelsInPlace)
{
    // 2 × 2: red, green on the top row; blue, white below.
    IDirect3DTexture9* texture = nullptr;
    // Goes through three uploads in a row: a full level, a single texel of it, and a second
    // texture in a 16-bit format.
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const uint32_t top[2] = {0xFFFF0000u, 0xFF00FF00u};
    const uint32_t bottom[2] = {0xFF0000FFu, 0xFFFFFFFFu};
    std::memcpy(locked.pBits, top, 8);
    // The second row is found through the pitch and not by assuming that rows follow each other
    // without padding.
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + locked.Pitch, bottom, 8);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    DrawScreen();
    // Four pixels in from the corners lies well inside a quadrant: pixel 4 reads u = 0.14, the
    // first texel, and pixel 28 reads 0.89, the second. Swapped rows or swapped red and blue would
    // each show up in one of the four colours.
    EXPECT_EQ(Pixel(4, 4), 0xFF0000u);
    EXPECT_EQ(Pixel(Size - 4, 4), 0x00FF00u);
    EXPECT_EQ(Pixel(4, Size - 4), 0x0000FFu);
    EXPECT_EQ(Pixel(Size - 4, Size - 4), 0xFFFFFFu);

    // Relocking a level uploads the new texels, even with another texture
    // made in between.
    IDirect3DTexture9* other = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &other), D3D_OK);
    const D3DRECT topLeft{0, 0, 1, 1};
    // Only one texel may be written under this lock. The green pixel checked below shows that the
    // rest of the level survives the new upload.
    ASSERT_EQ(texture->LockRect(0, &locked, &topLeft, 0), D3D_OK);
    const uint32_t yellow = 0xFFFFFF00u;
    std::memcpy(locked.pBits, &yellow, 4);
    texture->UnlockRect(0);
    DrawScreen();
    EXPECT_EQ(Pixel(4, 4), 0xFFFF00u);
    EXPECT_EQ(Pixel(Size - 4, 4), 0x00FF00u);

    // 5-6-5 texels expand to full channels at their ends.
    ASSERT_EQ(other->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Red sits in the top five bits, green in the middle six, blue in the low five. Full fields
    // must become 0xFF, not 0xF8, which is what a plain shift of 31 would give.
    const uint16_t texels[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    // Two texels of two bytes make a row of four bytes; the second row starts at the third entry
    // of the array.
    std::memcpy(locked.pBits, texels, 4);
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + locked.Pitch, texels + 2, 4);
    other->UnlockRect(0);
    device->SetTexture(0, other);
    DrawScreen();
    EXPECT_EQ(Pixel(4, 4), 0xFF0000u);
    EXPECT_EQ(Pixel(Size - 4, 4), 0x00FF00u);
    EXPECT_EQ(Pixel(4, Size - 4), 0x0000FFu);

    // Without a texture the diffuse white shows.
    device->SetTexture(0, nullptr);
    DrawScreen();
    EXPECT_EQ(Pixel(4, 4), 0xFFFFFFu);
    other->Release();
    texture->Release();
}

TEST_F(TextureFixture, FloatTexelsDrawWithTheChannelsTheyLackReadAsOne)
{
    // The bits of halves: 0.25 = 0x3400, 0.5 = 0x3800, 0.75 = 0x3A00, 1 = 0x3C00.
    struct Case {
        // One of the two value lists is filled and the other left empty; the loop below takes its
        // bytes from whichever has some.
        const char* name;
        D3DFORMAT format;
        std::vector<uint16_t> halves;
        std::vector<float> floats;
        uint32_t expected;
    };
    // Channels go from red on, so the first value is the high byte of the expected colour. 0.25 *
    // 255 = 63.75 gives 0x40, 0.5 gives 0x80 and 0.75 gives 0xBF. A channel the format lacks reads
    // as 1, hence 0xFF, and 2.0 is cut to 0xFF when it is written to the screen.
    const Case cases[] = {
        {"four halves", D3DFMT_A16B16G16R16F, {0x3400, 0x3800, 0x3A00, 0x3C00}, {}, 0x4080BFu},
        {"two halves", D3DFMT_G16R16F, {0x3800, 0x3400}, {}, 0x8040FFu},
        {"four floats, one above 1", D3DFMT_A32B32G32R32F, {}, {2.0f, 0.5f, 0.0f, 1.0f}, 0xFF8000u},
        {"two floats", D3DFMT_G32R32F, {}, {0.0f, 0.75f}, 0x00BFFFu},
        {"one float", D3DFMT_R32F, {}, {0.25f}, 0x40FFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Decides how much is copied per texel, so it must agree with the pitch: four halves take
        // 8 bytes and a row of two texels 16.
        const uint32_t pixelBytes = IDirect3DTexture9::BytesPerPixel(c.format);
        EXPECT_EQ(static_cast<uint32_t>(locked.Pitch), 2 * pixelBytes);
        const void* texel = c.halves.empty() ? static_cast<const void*>(c.floats.data())
                                             : static_cast<const void*>(c.halves.data());
        // Index i counts the four texels row by row: i / 2 is the row and i % 2 the column. All
        // four get the same value, so it does not matter which one a pixel samples.
        for (uint32_t i = 0; i < 4; ++i)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + (i / 2) * locked.Pitch + (i % 2) * pixelBytes, texel,
                        pixelBytes);
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
        DrawScreen();
        // The middle of the screen falls next to the border between texels, which is harmless here
        // because they are all equal.
        const uint32_t got = Pixel(Size / 2, Size / 2);
        // One step of tolerance, since 0.5 * 255 = 127.5 may be rounded either way.
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((c.expected >> shift) & 0xFF), 1)
                << std::hex << got;
        device->SetTexture(0, nullptr);
        texture->Release();
    }
    // Float formats are held, but not drawn into.
    IDirect3DTexture9* target = nullptr;
    EXPECT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F, D3DPOOL_DEFAULT, &target),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(target, nullptr);
}

TEST_F(TextureFixture, CubeTexturesCheckTheirFacesLevelsAndRectangles)
{
    // The fixture's own address stands in as a pointer that is not null and is never followed; it
    // must be overwritten with null by the first failing call.
    IDirect3DCubeTexture9* cube = reinterpret_cast<IDirect3DCubeTexture9*>(this);
    EXPECT_EQ(D3DXCreateCubeTexture(nullptr, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3DERR_INVALIDCALL);
    EXPECT_EQ(cube, nullptr);
    EXPECT_EQ(device->CreateCubeTexture(0, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3DERR_INVALIDCALL);
    // Render targets only in the default pool, and not in floats.
    EXPECT_EQ(device->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, D3DPOOL_DEFAULT, &cube),
              D3DERR_NOTAVAILABLE);
    // The format is refused for cubes with the not-available result, as opposed to the invalid
    // call for an edge of 0.
    EXPECT_EQ(device->CreateCubeTexture(8, 0, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &cube), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(cube, nullptr);
    ASSERT_EQ(D3DXCreateCubeTexture(device, 8, 0, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
    ASSERT_NE(cube, nullptr);
    // Zero levels again means the full chain: edges of 8, 4, 2 and 1.
    EXPECT_EQ(cube->GetLevelCount(), 4u);
    D3DSURFACE_DESC description;
    ASSERT_EQ(cube->GetLevelDesc(1, description), D3D_OK);
    EXPECT_EQ(description.Width, 4u);
    EXPECT_EQ(description.Height, 4u);
    EXPECT_EQ(cube->GetLevelDesc(4, description), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT locked;
    // The six faces are numbered 0 to 5, so 6 has to be cast to get past the compiler.
    EXPECT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(6), 0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 4, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    // Only the right side, 9, passes the edge of 8; the other three sides are inside.
    const D3DRECT outside{2, 2, 9, 4};
    EXPECT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    // A rectangle starts at its own pixel of the face's rows.
    uint8_t* whole = nullptr;
    // Stays locked while the second lock below is taken, so the two addresses can be compared. Two
    // unlocks are owed afterwards.
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_POSITIVE_Y, 0, &locked, nullptr, 0), D3D_OK);
    whole = static_cast<uint8_t*>(locked.pBits);
    // Three bytes per texel with no padding at the end of the row: 24 bytes.
    EXPECT_EQ(locked.Pitch, 8 * 3);
    const D3DRECT inside{1, 2, 3, 4};
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_POSITIVE_Y, 0, &locked, &inside, 0), D3D_OK);
    // Row 2, column 1: 2 * 24 + 3 = 51 bytes from the start of the face.
    EXPECT_EQ(static_cast<uint8_t*>(locked.pBits) - whole, 2 * 8 * 3 + 1 * 3);
    // Locks on a face's level are counted: two were taken, so two unlocks succeed and the third
    // fails.
    EXPECT_EQ(cube->UnlockRect(D3DCUBEMAP_FACE_POSITIVE_Y, 0), D3D_OK);
    EXPECT_EQ(cube->UnlockRect(D3DCUBEMAP_FACE_POSITIVE_Y, 0), D3D_OK);
    // Nothing is left locked to unlock.
    EXPECT_EQ(cube->UnlockRect(D3DCUBEMAP_FACE_POSITIVE_Y, 0), D3DERR_INVALIDCALL);
    // The count is kept per face. This face was never locked, whatever happened to the positive Y
    // face.
    EXPECT_EQ(cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_X, 0), D3DERR_INVALIDCALL);
    EXPECT_NE(cube->GetGlName(), 0u);
    // A face's level as a surface: its size, and no face or level past the last.
    IDirect3DSurface9* surface = reinterpret_cast<IDirect3DSurface9*>(this);
    EXPECT_EQ(cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(6), 0, &surface), D3DERR_INVALIDCALL);
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 4, &surface), D3DERR_INVALIDCALL);
    // With nowhere to put the surface the call must fail instead of writing through null.
    EXPECT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, nullptr), D3DERR_INVALIDCALL);
    // Level 2 of an edge of 8 is 8 / 4 = 2 texels wide.
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 2, &surface), D3D_OK);
    ASSERT_EQ(surface->GetDesc(description), D3D_OK);
    EXPECT_EQ(description.Width, 2u);
    EXPECT_EQ(description.Format, D3DFMT_R8G8B8);
    // A surface can name the cube and the face it came from, which is what lets a face serve as a
    // render target.
    EXPECT_EQ(surface->GetCubeTexture(), cube);
    EXPECT_EQ(surface->GetFace(), static_cast<uint32_t>(D3DCUBEMAP_FACE_NEGATIVE_Z));
    // The surface holds the texture until it is released itself.
    EXPECT_EQ(cube->Release(), 1u);
    surface->Release();
}

TEST(D3d9Halves, ExpandToTheirFloatValues)
{
    // A half has one sign bit, five exponent bits with a bias of 15 and ten fraction bits. 0xC000
    // has the sign set and exponent 16, so -(2 ^ 1) = -2.
    EXPECT_EQ(IDirect3DTexture9::HalfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(IDirect3DTexture9::HalfToFloat(0xC000), -2.0f);
    // Exponent 13 gives a scale of 2 ^ -2 = 0.25. The fraction 0x155 / 1024 times that scale is
    // 0x155 / 4096, which a float holds exactly, so plain equality is enough.
    EXPECT_EQ(IDirect3DTexture9::HalfToFloat(0x3555), 0.25f + 0x155 / 4096.0f);
    // Exponent 0 with a fraction is a subnormal, without the implied leading 1: the smallest one
    // is 2 ^ -24. Treating it like a normal number would give a value near 2 ^ -15.
    EXPECT_EQ(IDirect3DTexture9::HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    // The largest finite half. One bit more is 0x7C00, infinity, and an all-ones exponent with a
    // fraction is not a number.
    EXPECT_EQ(IDirect3DTexture9::HalfToFloat(0x7BFF), 65504.0f);
    EXPECT_TRUE(std::isinf(IDirect3DTexture9::HalfToFloat(0x7C00)));
    EXPECT_TRUE(std::isnan(IDirect3DTexture9::HalfToFloat(0x7E00)));
    // Too few bytes for the level expand to nothing.
    EXPECT_TRUE(IDirect3DTexture9::ExpandFloats(D3DFMT_R32F, 2, 2, std::vector<uint8_t>(12)).empty());
    // Four texels of 4 bytes need 16 bytes of input, so this is the smallest buffer accepted; the
    // 12 above hold only three texels.
    EXPECT_EQ(IDirect3DTexture9::ExpandFloats(D3DFMT_R32F, 2, 2, std::vector<uint8_t>(16)).size(), 16u);
}

TEST_F(TextureFixture, ThreeByteTexelsWrittenThroughASurfaceLevelDraw)
{
    // 2 × 2 R8G8B8, bytes B, G, R: red, green on the top row; blue, grey below.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    // The surface is a view of the texture's level, so what is written through it must appear when
    // the texture is drawn.
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    // Six bytes is not a multiple of four, while GL by default expects uploaded rows to start on
    // four-byte steps. An upload that ignored this would read the second row from the wrong place,
    // and the blue and grey pixels would show it.
    EXPECT_EQ(locked.Pitch, 6);
    const uint8_t top[6] = {0, 0, 255, 0, 255, 0};
    const uint8_t bottom[6] = {255, 0, 0, 0x80, 0x80, 0x80};
    std::memcpy(locked.pBits, top, 6);
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + locked.Pitch, bottom, 6);
    ASSERT_EQ(surface->UnlockRect(), D3D_OK);
    // Gives up only the view. The texels belong to the texture and outlive the surface.
    surface->Release();
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    DrawScreen();
    EXPECT_EQ(Pixel(4, 4), 0xFF0000u);
    EXPECT_EQ(Pixel(Size - 4, 4), 0x00FF00u);
    EXPECT_EQ(Pixel(4, Size - 4), 0x0000FFu);
    EXPECT_EQ(Pixel(Size - 4, Size - 4), 0x808080u);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(TextureFixture, StageStatesCombineTheTextureWithTheDiffuseAndTheFactor)
{
    // Every texel is alpha 0x40, red 0xC0, green 0x80, blue 0x20; the
    // texture factor is alpha 0x80, grey 0x40; the diffuse colour white.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // All four texels are alike, so any pixel of the screen shows the result of the stage and no
    // filter can change it.
    const uint32_t texels[4] = {0x40C08020u, 0x40C08020u, 0x40C08020u, 0x40C08020u};
    std::memcpy(locked.pBits, texels, 8);
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + locked.Pitch, texels + 2, 8);
    texture->UnlockRect(0);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x80404040u);
    struct Case {
        const char* name;
        // The third argument, arg0, counts only for the interpolating operation below; the other
        // cases leave it at 0.
        uint32_t op, arg0, arg1, arg2;
        uint32_t expected; // 0xRRGGBB
    };
    const uint32_t Tex = D3DTA_TEXTURE;
    const uint32_t Factor = D3DTA_TFACTOR;
    // Tex is C0 80 20 and Factor 40 40 40. Modulate: 192 * 64 / 255 = 48 = 0x30, doubled 0x60.
    // Add: 0xC0 + 0x40 passes 255 and stops at 0xFF. Subtract: 0x20 - 0x40 stops at 0. Add signed
    // takes half off the sum: 32 + 255 - 127.5 gives 0xA0. Interpolating with 0x80 / 255 = 0.502:
    // 192 * 0.502 + 255 * 0.498 = 223 = 0xDF. Blending by texture alpha 0.251: 192 * 0.251 + 64 *
    // 0.749 = 96 = 0x60.
    const Case cases[] = {
        {"modulate with the diffuse", D3DTOP_MODULATE, 0, Tex, D3DTA_CURRENT, 0xC08020},
        {"the factor alone", D3DTOP_SELECTARG1, 0, Factor, Tex, 0x404040},
        {"the second argument", D3DTOP_SELECTARG2, 0, Factor, Tex, 0xC08020},
        {"modulate", D3DTOP_MODULATE, 0, Tex, Factor, 0x302008},
        {"modulate twice", D3DTOP_MODULATE2X, 0, Tex, Factor, 0x604010},
        {"modulate four times", D3DTOP_MODULATE4X, 0, Tex, Factor, 0xC08020},
        {"add, clamped", D3DTOP_ADD, 0, Tex, Factor, 0xFFC060},
        {"subtract, clamped", D3DTOP_SUBTRACT, 0, Tex, Factor, 0x804000},
        {"add signed", D3DTOP_ADDSIGNED, 0, Tex, D3DTA_DIFFUSE, 0xFFFFA0},
        {"interpolate by the factor's alpha", D3DTOP_LERP, Factor | D3DTA_ALPHAREPLICATE, Tex, D3DTA_DIFFUSE,
         0xDFBF8F},
        {"blend by the texture's alpha", D3DTOP_BLENDTEXTUREALPHA, 0, Tex, Factor, 0x605038},
        {"complement", D3DTOP_SELECTARG1, 0, Tex | D3DTA_COMPLEMENT, Factor, 0x3F7FDF},
        {"alpha replicated", D3DTOP_SELECTARG1, 0, Tex | D3DTA_ALPHAREPLICATE, Factor, 0x404040},
        {"disabled: the diffuse", D3DTOP_DISABLE, 0, Tex, Factor, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        // All four colour states are written for each case, so nothing carries over from the case
        // before.
        device->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        device->SetTextureStageState(0, D3DTSS_COLORARG0, c.arg0);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2);
        DrawScreen();
        const uint32_t seen = Pixel(8, 8);
        // Two steps of tolerance cover the rounding of the products and of the write to the
        // screen.
        for (int shift = 0; shift <= 16; shift += 8)
            EXPECT_NEAR(static_cast<int>((seen >> shift) & 0xFF), static_cast<int>((c.expected >> shift) & 0xFF), 2)
                << c.name << " channel " << shift;
    }

    // The alpha half, seen through blending over black: the factor's alpha,
    // then the texture's alpha times the factor's.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // White as the colour makes the blend show the alpha itself: 255 * alpha over black gives
    // alpha in each channel.
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, Factor);
    DrawScreen();
    // The colour is still the white diffuse, so 0x80 here can only come from the factor's alpha
    // through the separate alpha operation.
    EXPECT_NEAR(static_cast<int>(Pixel(8, 8) & 0xFF), 0x80, 2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, Tex);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, Factor);
    DrawScreen();
    // 0x40 * 0x80 / 255 is about 32, or 0x20. The texture's or the factor's alpha alone would give
    // 0x40 or 0x80.
    EXPECT_NEAR(static_cast<int>(Pixel(8, 8) & 0xFF), 0x20, 2);

    uint32_t value = 0;
    // Stage 1 starts disabled, which is why setting up stage 0 alone is enough for the cases
    // above.
    ASSERT_EQ(device->GetTextureStageState(1, D3DTSS_COLOROP, value), D3D_OK);
    EXPECT_EQ(value, static_cast<uint32_t>(D3DTOP_DISABLE));
    // Stage states exist for stages 0 to 7, more than the two textures the caps allow, and 8 is
    // the first one refused.
    EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_ADD), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTextureStageState(0, D3DTSS_COUNT_, 0), D3DERR_INVALIDCALL);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(TextureFixture, SamplerStatesAddressAndFilterTheStagesTexture)
{
    // One row: red, blue.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const uint32_t texels[2] = {0x00FF0000u, 0x000000FFu};
    std::memcpy(locked.pBits, texels, 8);
    texture->UnlockRect(0);
    device->SetTexture(0, texture);

    uint32_t value = 0;
    // The defaults are checked before anything is set, because RedBlue and other helpers leave the
    // filter at point without saying so.
    ASSERT_EQ(device->GetSamplerState(0, D3DSAMP_ADDRESSU, value), D3D_OK);
    EXPECT_EQ(value, static_cast<uint32_t>(D3DTADDRESS_WRAP));
    device->GetSamplerState(0, D3DSAMP_MAGFILTER, value);
    EXPECT_EQ(value, static_cast<uint32_t>(D3DTEXF_POINT));
    // Sixteen samplers, for pixel programs; the stages use the first eight.
    EXPECT_EQ(device->SetSamplerState(15, D3DSAMP_MAGFILTER, D3DTEXF_POINT), D3D_OK);
    EXPECT_EQ(device->SetSamplerState(16, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetSamplerState(0, D3DSAMP_COUNT_, 0), D3DERR_INVALIDCALL);

    // u runs 0 to 2 across the screen: at three fifths it is 1.2.
    const int32_t at = Size * 3 / 5;
    struct Case {
        uint32_t address;
        uint32_t expected;
    };
    const Case cases[] = {
        {D3DTADDRESS_WRAP, 0xFF0000u},   // 0.2: the first texel again
        {D3DTADDRESS_MIRROR, 0x0000FFu}, // 0.8 of the mirrored copy
        {D3DTADDRESS_CLAMP, 0x0000FFu},  // the last texel
        {D3DTADDRESS_BORDER, 0x00FF00u}, // the border colour
    };
    // Green appears in neither texel, so a pixel of this colour can only come from the border.
    device->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0xFF00FF00u);
    for (const Case& c : cases) {
        ASSERT_EQ(device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address), D3D_OK);
        // Pixel 19 is read, at u = 1.22. Wrapping leaves 0.22, the red texel; mirroring gives 2 -
        // 1.22 = 0.78, the blue one.
        DrawScreen(2.0f);
        EXPECT_EQ(Pixel(at, 4), c.expected) << c.address;
    }

    // Point sampling keeps the texels apart; linear blends them midway.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    DrawScreen();
    // Pixels 15 and 16 have u = 0.484 and 0.516, on either side of the border at 0.5, so point
    // sampling must switch colour exactly between them.
    EXPECT_EQ(Pixel(Size / 2 - 1, 4), 0xFF0000u);
    EXPECT_EQ(Pixel(Size / 2, 4), 0x0000FFu);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    DrawScreen();
    // At u = 0.516 the position between the texel centres is 0.516 * 2 - 0.5 = 0.53, so red should
    // be about 0x77 and blue about 0x88. The bound 0x60 leaves room for coarse filter weights but
    // rules out an unblended texel, where one of them is 0.
    const uint32_t middle = Pixel(Size / 2, 4);
    EXPECT_GT(middle >> 16, 0x60u) << std::hex << middle;
    EXPECT_GT(middle & 0xFF, 0x60u) << std::hex << middle;
    EXPECT_EQ((middle >> 8) & 0xFF, 0u);
    texture->Release();
}

// Sampling states live in each texture: a texture drawn again after
// another took the stage's new states must get them too, and texels
// written after a draw are the ones drawn next.
TEST_F(TextureFixture, EachTextureTheStageDrawsTakesItsCurrentSamplerStates)
{
    // Unlike RedBlue, this leaves the stage and its states alone, so the test decides when each
    // texture meets which states. The caller releases what it gets.
    const auto makeTexture = [&](uint32_t left, uint32_t right) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        const uint32_t texels[2] = {left, right};
        std::memcpy(locked.pBits, texels, 8);
        texture->UnlockRect(0);
        return texture;
    };
    IDirect3DTexture9* first = makeTexture(0x00FF0000u, 0x000000FFu);
    IDirect3DTexture9* second = makeTexture(0x0000FF00u, 0x00FFFFFFu);
    // u runs 0 to 2 across the screen: at three fifths it is 1.2.
    const int32_t at = Size * 3 / 5;

    // The steps are ordered so that the state changes while the other texture is bound. With
    // clamping, u = 1.22 stays on the last texel, blue.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTexture(0, first);
    DrawScreen(2.0f);
    EXPECT_EQ(Pixel(at, 4), 0x0000FFu);

    device->SetTexture(0, second);
    // Changed after the second texture was bound, and must still reach it at the draw: u = 0.22
    // reads its left texel, green.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    DrawScreen(2.0f);
    EXPECT_EQ(Pixel(at, 4), 0x00FF00u);

    // The first texture has not been drawn with wrapping yet.
    device->SetTexture(0, first);
    DrawScreen(2.0f);
    // Had the first texture kept the clamping of its earlier draw, this pixel would still be blue.
    EXPECT_EQ(Pixel(at, 4), 0xFF0000u);

    D3DLOCKED_RECT locked;
    ASSERT_EQ(first->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const uint32_t white = 0x00FFFFFFu;
    // Only the left texel is replaced, the one that wrapping reads at this pixel. The texture
    // stays bound throughout, so the new texels must be uploaded without another SetTexture.
    std::memcpy(locked.pBits, &white, 4);
    first->UnlockRect(0);
    DrawScreen(2.0f);
    EXPECT_EQ(Pixel(at, 4), 0xFFFFFFu);

    device->SetTexture(0, nullptr);
    first->Release();
    second->Release();
}

// Each case starts from the identity, changes one matrix entry and compares two pixels, one in the
// red half and one in the blue.
TEST_F(TextureFixture, TextureTransformsMoveTwoCoordinatesByTheirThirdRow)
{
    IDirect3DTexture9* texture = RedBlue();
    ASSERT_NE(texture, nullptr);
    const D3DTRANSFORMSTATETYPE stage0 = D3DTS_TEXTURE0;
    // Pixel 8 reads u = 0.27 (red), pixel 24 u = 0.77 (blue).
    DrawScreen();
    EXPECT_EQ(Pixel(8, 4), 0xFF0000u);
    EXPECT_EQ(Pixel(24, 4), 0x0000FFu);

    struct Case {
        const char* name;
        // Place and value of the one entry that is changed; at8 and at24 are the colours then
        // expected at pixels 8 and 24.
        int row, column;
        float value;
        uint32_t flags;
        uint32_t at8, at24;
    };
    // Moved: 0.27 + 0.5 = 0.77 is blue, and 1.27 is clamped to blue. Scaled: 0.77 * 0.25 = 0.19 is
    // red. Projected: the third coordinate becomes 2, so 0.77 / 2 = 0.38 is red; without the
    // projected flag it is ignored and 0.77 stays blue.
    const Case cases[] = {
        // Two coordinates read as (u, v, 1, 0): the third row moves them.
        {"moved by the third row", 2, 0, 0.5f, D3DTTFF_COUNT2, 0x0000FFu, 0x0000FFu},
        {"the fourth row moves nothing", 3, 0, 0.5f, D3DTTFF_COUNT2, 0xFF0000u, 0x0000FFu},
        {"switched off", 2, 0, 0.5f, D3DTTFF_DISABLE, 0xFF0000u, 0x0000FFu},
        {"scaled", 0, 0, 0.25f, D3DTTFF_COUNT2, 0xFF0000u, 0xFF0000u},
        // The third coordinate, 2 here, divides the others.
        {"projected", 2, 2, 2.0f, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED, 0xFF0000u, 0xFF0000u},
        {"not projected", 2, 2, 2.0f, D3DTTFF_COUNT3, 0xFF0000u, 0x0000FFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop fills in the diagonal alone and counts on the other twelve entries starting at
        // zero.
        D3DMATRIX matrix;
        for (int i = 0; i < 4; ++i)
            matrix.m[i][i] = 1.0f;
        matrix.m[c.row][c.column] = c.value;
        ASSERT_EQ(device->SetTransform(stage0, matrix), D3D_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, c.flags), D3D_OK);
        DrawScreen();
        EXPECT_EQ(Pixel(8, 4), c.at8) << std::hex << Pixel(8, 4);
        EXPECT_EQ(Pixel(24, 4), c.at24) << std::hex << Pixel(24, 4);
        // The device hands back the matrix as it was set, even in the case where the flags switch
        // its use off.
        D3DMATRIX kept;
        ASSERT_EQ(device->GetTransform(stage0, kept), D3D_OK);
        EXPECT_EQ(kept.m[c.row][c.column], c.value);
    }
    // Texture matrices exist for eight stages, so the one after the eighth is refused.
    D3DMATRIX matrix;
    EXPECT_EQ(device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + 8), matrix),
              D3DERR_INVALIDCALL);
    texture->Release();
}

TEST_F(TextureFixture, TheCoordinateIndexPicksTheVertexSet)
{
    IDirect3DTexture9* texture = RedBlue();
    ASSERT_NE(texture, nullptr);
    struct TwoSets {
        float x, y, z;
        float u0, v0, u1, v1;
    };
    // The second coordinate set starts at byte 20, after the 12 bytes of position and 8 of the
    // first set, and has usage index 1.
    const D3DVERTEXELEMENT9 layout[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        D3DDECL_END(),
    };
    // The first set reads red, the second blue, everywhere.
    const TwoSets vertices[6] = {
        {-1, 1, 0.5f, 0.25f, 0, 0.75f, 0}, {1, 1, 0.5f, 0.25f, 0, 0.75f, 0},  {1, -1, 0.5f, 0.25f, 0, 0.75f, 0},
        {-1, 1, 0.5f, 0.25f, 0, 0.75f, 0}, {1, -1, 0.5f, 0.25f, 0, 0.75f, 0}, {-1, -1, 0.5f, 0.25f, 0, 0.75f, 0},
    };
    // Stage 0 reads set 0 unless told otherwise. The coordinates are the same at all six vertices,
    // so the whole screen takes one colour.
    DrawVertices(layout, vertices, sizeof(vertices), sizeof(TwoSets));
    EXPECT_EQ(Pixel(16, 16), 0xFF0000u);
    // The state belongs to the stage and names the vertex set it reads; the texture stays on stage
    // 0.
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1), D3D_OK);
    DrawVertices(layout, vertices, sizeof(vertices), sizeof(TwoSets));
    EXPECT_EQ(Pixel(16, 16), 0x0000FFu);
    texture->Release();
}

TEST_F(TextureFixture, CameraSpacePositionsAndNormalsGenerateCoordinates)
{
    IDirect3DTexture9* texture = RedBlue();
    ASSERT_NE(texture, nullptr);
    // There are no texture coordinates in this layout at all, so whatever the stage samples with
    // must have been generated.
    struct WithNormal {
        float x, y, z;
        float nx, ny, nz;
    };
    const D3DVERTEXELEMENT9 layout[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        D3DDECL_END(),
    };
    // Builds the six screen vertices with one normal for all. With nx at 0.6 or -0.6 and nz at 0.8
    // the normal has length 1, so normalising it would change nothing.
    const auto screen = [](float nx) {
        std::vector<WithNormal> vertices = {{-1, 1, 0.5f, nx, 0, 0.8f}, {1, 1, 0.5f, nx, 0, 0.8f},
                                            {1, -1, 0.5f, nx, 0, 0.8f}, {-1, 1, 0.5f, nx, 0, 0.8f},
                                            {1, -1, 0.5f, nx, 0, 0.8f}, {-1, -1, 0.5f, nx, 0, 0.8f}};
        return vertices;
    };
    std::vector<WithNormal> vertices = screen(0.6f);
    // Taken once and used again after the vertices are replaced further down, which holds because
    // both lists have six entries.
    const uint32_t size = static_cast<uint32_t>(vertices.size() * sizeof(WithNormal));

    // With every matrix the identity, u is the position's x: pixel 4 sits
    // at x = -0.72 (red, clamped), 20 at 0.28 (red), 28 at 0.78 (blue).
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    DrawVertices(layout, vertices.data(), size, sizeof(WithNormal));
    EXPECT_EQ(Pixel(4, 4), 0xFF0000u);
    EXPECT_EQ(Pixel(20, 4), 0xFF0000u);
    EXPECT_EQ(Pixel(28, 4), 0x0000FFu);

    // Generated coordinates are (x, y, z, 1): the fourth row moves them.
    D3DMATRIX half;
    // Maps -1..1 onto 0..1 as 0.5 * x + 0.5. Pixel 4 goes from -0.72 to 0.14 and stays red, while
    // pixel 20 goes from 0.28 to 0.64 and turns blue; without the fourth row it would be 0.14 and
    // red.
    half.m[0][0] = 0.5f;
    half.m[1][1] = 0.5f;
    half.m[2][2] = 1.0f;
    half.m[3][0] = 0.5f;
    half.m[3][1] = 0.5f;
    half.m[3][3] = 1.0f;
    device->SetTransform(D3DTS_TEXTURE0, half);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    DrawVertices(layout, vertices.data(), size, sizeof(WithNormal));
    EXPECT_EQ(Pixel(4, 4), 0xFF0000u);
    EXPECT_EQ(Pixel(20, 4), 0x0000FFu);

    // The normal's x through the same transform: 0.8 everywhere, then 0.2.
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    DrawVertices(layout, vertices.data(), size, sizeof(WithNormal));
    // Two far corners are compared because the normal is the same everywhere: coordinates still
    // taken from the position would make pixel 4 red.
    EXPECT_EQ(Pixel(4, 4), 0x0000FFu);
    EXPECT_EQ(Pixel(28, 28), 0x0000FFu);
    // Only the sign of nx changes: 0.5 * -0.6 + 0.5 = 0.2, the red texel.
    vertices = screen(-0.6f);
    DrawVertices(layout, vertices.data(), size, sizeof(WithNormal));
    EXPECT_EQ(Pixel(4, 4), 0xFF0000u);
    EXPECT_EQ(Pixel(28, 28), 0xFF0000u);
    texture->Release();
}

TEST_F(TextureFixture, TheAnisotropicFilterHandsItsLimitToTheTexture)
{
    // The test asks for exactly 4 below, so a context with a smaller limit could not give the
    // expected value.
    if (D3d9GlCalls::ContextAnisotropy() < 4)
        GTEST_SKIP() << "the context filters no textures anisotropically";
    IDirect3DTexture9* texture = RedBlue();
    ASSERT_NE(texture, nullptr);
    using GetTexParameterfv = void (*)(unsigned int, unsigned int, float*);
    using BindTexture = void (*)(unsigned int, unsigned int);
    auto getParameter = reinterpret_cast<GetTexParameterfv>(GlInfo::GetProcAddress("glGetTexParameterfv"));
    auto bind = reinterpret_cast<BindTexture>(GlInfo::GetProcAddress("glBindTexture"));
    ASSERT_NE(getParameter, nullptr);
    ASSERT_NE(bind, nullptr);
    // The draw comes first because a stage's sampler states are handed to its texture when it is
    // drawn. The value is then read from the GL texture itself, since the device's own record
    // would not show what reached GL.
    const auto drawnAnisotropy = [&]() {
        DrawScreen();
        bind(0x0DE1, texture->GetGlName());
        float value = 0.0f;
        getParameter(0x0DE1, 0x84FE, &value);
        return value;
    };
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
    device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 4);
    // A point-magnified texture gets none: a context may weigh it when it
    // magnifies as well, and Direct3D magnifies it by the point.
    EXPECT_EQ(drawnAnisotropy(), 1.0f);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // Linear magnification is the only change since the check above, so it is what lets the limit
    // of 4 through.
    EXPECT_EQ(drawnAnisotropy(), 4.0f);
    // Above the device's 16 it is held at the limit.
    device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 1000);
    // The smaller of 16 and the context's own limit wins: on a context that offers 8, asking for
    // 1000 gives 8.
    EXPECT_EQ(drawnAnisotropy(), static_cast<float>(std::min(16, D3d9GlCalls::ContextAnisotropy())));
    // Only the anisotropic filter weighs it.
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    EXPECT_EQ(drawnAnisotropy(), 1.0f);
    texture->Release();
}

TEST_F(TextureFixture, BlockCompressedLevelsLockInBlocksAndDrawDecoded)
{
    IDirect3DTexture9* texture = nullptr;
    // The full chain is 8 by 4, 4 by 2, 2 by 1 and 1 by 1. Only the first level is filled; it is
    // magnified on a 32-pixel screen, so the smaller ones are not drawn.
    ASSERT_EQ(device->CreateTexture(8, 4, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    D3DLOCKED_RECT locked;
    // A rectangle starting inside a block is refused.
    const D3DRECT inside{2, 0, 8, 4};
    // Blocks are 4 by 4 texels, so a left side of 2 has no address of its own.
    EXPECT_EQ(texture->LockRect(0, &locked, &inside, 0), D3DERR_INVALIDCALL);
    // Two blocks across: 16 bytes a row of blocks; the right block starts 8
    // bytes in. Red on the left, blue on the right, every index 0.
    const uint8_t red[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    // A DXT1 block holds two 5-6-5 colours, low byte first, and then 4 bytes of two-bit indices.
    // 0x1F, 0x00 is 0x001F, pure blue, just as 0x00, 0xF8 is 0xF800, red. Index 0 picks the first
    // colour for all sixteen texels.
    const uint8_t blue[8] = {0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // The pitch counts rows of blocks, not of texels: 8 / 4 = 2 blocks of 8 bytes.
    EXPECT_EQ(locked.Pitch, 16);
    std::memcpy(locked.pBits, red, 8);
    texture->UnlockRect(0);
    // Starts on a block boundary, so it is granted, and the address points at the second block.
    // The red block written before is left as it was.
    const D3DRECT right{4, 0, 8, 4};
    ASSERT_EQ(texture->LockRect(0, &locked, &right, 0), D3D_OK);
    std::memcpy(locked.pBits, blue, 8);
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    DrawScreen();
    EXPECT_EQ(Pixel(4, 16), 0xFF0000u);
    EXPECT_EQ(Pixel(28, 16), 0x0000FFu);

    // Loaded from memory a whole level at a time, blocks as they are: the
    // same two blocks the other way round.
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    uint8_t swapped[16];
    std::memcpy(swapped, blue, 8);
    std::memcpy(swapped + 8, red, 8);
    // Given in texels even though the memory holds blocks; the pitch in the call below, 16, is
    // again that of a row of blocks.
    const RECT whole{0, 0, 8, 4};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(level, nullptr, nullptr, swapped, D3DFMT_DXT1, 16, nullptr, &whole,
                                        D3DX_DEFAULT, 0),
              D3D_OK);
    // A pitch shorter than a row of blocks would read rows twice.
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(level, nullptr, nullptr, swapped, D3DFMT_DXT1, 8, nullptr, &whole,
                                        D3DX_DEFAULT, 0),
              D3DERR_INVALIDCALL);
    // The loaded blocks stay in the texture, which is still bound, so the next draw must show them
    // without further calls.
    level->Release();
    DrawScreen();
    EXPECT_EQ(Pixel(4, 16), 0x0000FFu);
    EXPECT_EQ(Pixel(28, 16), 0xFF0000u);
    // Nobody draws into compressed texels.
    IDirect3DTexture9* target = nullptr;
    EXPECT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT5, D3DPOOL_DEFAULT, &target),
              D3DERR_NOTAVAILABLE);
    texture->Release();
}

} // namespace IDirect3DTexture9TestLocal

namespace IDirect3DTexture9TestLocal {

// What a sampler of the given filter and addressing reads at (u, v) from a
// texture one texel high, each channel of 0xRRGGBB apart, as the Direct3D
// rules put it: point takes the texel the coordinates fall in, linear
// weighs the four whose centres surround them; addresses outside the
// texture wrap, mirror, clamp to the edge or read the border colour.
uint32_t SampledRow(const std::vector<uint32_t>& texels, uint32_t filter, uint32_t address, uint32_t border,
                    double u, double v)
{
    // Only the width is needed. The height is fixed at 1, so v serves directly as the vertical
    // position in texels.
    const int32_t width = static_cast<int32_t>(texels.size());
    // The texel of an address along an axis of that many texels, or -1 for
    // the border.
    const auto resolve = [address](int32_t i, int32_t count) -> int32_t {
        switch (address) {
        case D3DTADDRESS_WRAP:
            // The remainder of a negative number is negative or zero in C++, so the count is added
            // and the remainder taken again: for -1 in 2 texels, -1 + 2 = 1, the last texel.
            return ((i % count) + count) % count;
        case D3DTADDRESS_MIRROR: {
            // The pattern repeats after twice the width, the second half running backwards. With 2
            // texels, indices 0 to 3 read 0, 1, 1, 0, and -1 becomes 3 and reads 0.
            const int32_t m = ((i % (2 * count)) + 2 * count) % (2 * count);
            return m < count ? m : 2 * count - 1 - m;
        }
        case D3DTADDRESS_BORDER:
            return i < 0 || i >= count ? -1 : i;
        // Clamping is also what an address value not listed above gets.
        default:
            return std::clamp(i, 0, count - 1);
        }
    };
    const auto texel = [&](int32_t i, int32_t j) -> uint32_t {
        const int32_t column = resolve(i, width);
        // With a single row, wrapping, mirroring and clamping all give 0. Only border addressing
        // tells rows apart: any j other than 0 is outside.
        const int32_t row = resolve(j, 1);
        // The border test comes before the cast, since -1 as a size would index far past the
        // texels.
        return column < 0 || row < 0 ? border : texels[static_cast<size_t>(column)];
    };
    if (filter == D3DTEXF_POINT)
        return texel(static_cast<int32_t>(std::floor(u * width)), static_cast<int32_t>(std::floor(v))) & 0xFFFFFFu;
    // Texel centres lie at half positions, so half is taken off before splitting into index and
    // weight. For width 2 and u = 0.5 this gives s = 0.5: texels 0 and 1 with equal weight.
    const double s = u * width - 0.5;
    const double t = v - 0.5;
    // Floor and not a plain cast, which rounds towards zero: u = 0.1 gives s = -0.3, which has to
    // become index -1 with weight 0.7 for the weights to be right.
    const int32_t i = static_cast<int32_t>(std::floor(s));
    const int32_t j = static_cast<int32_t>(std::floor(t));
    const double a = s - i;
    const double b = t - j;
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const auto channel = [&](int32_t x, int32_t y) { return static_cast<double>((texel(x, y) >> shift) & 0xFF); };
        const double top = channel(i, j) * (1 - a) + channel(i + 1, j) * a;
        const double bottom = channel(i, j + 1) * (1 - a) + channel(i + 1, j + 1) * a;
        // The four weights add up to 1, so a rounded channel never passes 255 and cannot spill
        // into its neighbour.
        result |= static_cast<uint32_t>(std::lround(top * (1 - b) + bottom * b)) << shift;
    }
    return result;
}

// The tolerance is inclusive and the top byte is ignored. Channels become int before the
// subtraction, as an unsigned difference would wrap round when b is larger.
bool ChannelsNear(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift <= 16; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// A program pair of the shader runtime that shows its samplers' textures
// over the screen: the first sampler on the top half, the second (when the
// fragment program has one) on the bottom half.
class ProgramSamplerFixture : public TextureFixture {
protected:
    void SetUp() override
    {
        // The base fixture must go first: it creates the GL context in which everything below is
        // loaded and compiled.
        TextureFixture::SetUp();
        // An ASSERT in the base method returns only from that method, so without this check the
        // lines below would go on with a null device.
        if (HasFatalFailure())
            return;
        // The table of GL functions is shared by the whole process, so it is loaded by the first
        // test that needs it and found present by later ones.
        ASSERT_TRUE(GlEntryPoints::Shared().IsPresent() || GlEntryPoints::Shared().LoadFromCurrentContext());
        runtime = std::make_unique<GlslShaderRuntime>(&GlEntryPoints::Shared());
        ASSERT_TRUE(runtime->IsAvailable());
        // Passes position and coordinates through untouched, so DrawScreen covers the same pixels
        // with the same coordinates as on the fixed path.
        vertex = runtime->CreateProgram(ShaderRuntime::FORMAT_SOURCE, ShaderStage::Vertex,
                                        "#version 110\nvoid main() { gl_TexCoord[0] = gl_MultiTexCoord0; "
                                        "gl_Position = gl_Vertex; }\n",
                                        "main");
        ASSERT_NE(vertex, 0u);
        ASSERT_EQ(device->CreateVertexShader(vertex, &vertexShader), D3D_OK);
        // Made with handle 0, not with a fragment program: those change from test to test and are
        // bound through the runtime in DrawProgram.
        ASSERT_EQ(device->CreatePixelShader(0, &pixelShader), D3D_OK);
    }

    // Undoes SetUp in reverse: shaders and runtime go while the device and the window with its
    // context still exist, and the base method takes those down. Null checks cover a SetUp that
    // stopped early.
    void TearDown() override
    {
        if (vertexShader != nullptr)
            vertexShader->Release();
        if (pixelShader != nullptr)
            pixelShader->Release();
        runtime.reset();
        TextureFixture::TearDown();
    }

    // Compiles the fragment program and hands each named sampler its
    // texture; the units follow the order the runtime lists the samplers in.
    void UseFragment(const std::string& source, const std::vector<std::pair<std::string, uint32_t>>& textures)
    {
        // Must be called before DrawProgram, which binds the handle stored here.
        fragment = runtime->CreateProgram(ShaderRuntime::FORMAT_SOURCE, ShaderStage::Fragment, source, "main");
        ASSERT_NE(fragment, 0u);
        units.clear();
        for (ShaderRuntime::Handle parameter : runtime->GetProgramParameters(fragment)) {
            // Other uniforms are passed over and take no number, so the units count samplers only.
            if (runtime->GetParameterClass(parameter) != ShaderParameterClass::Sampler)
                continue;
            const std::string name = runtime->GetParameterName(parameter);
            for (const auto& [wanted, texture] : textures)
                if (name == wanted) {
                    runtime->SetTextureParameter(parameter, texture);
                    runtime->EnableTextureParameter(parameter);
                    // The right side of an assignment is evaluated first since C++17, so the size
                    // is read before the name is inserted: the first sampler gets 0, the second 1.
                    // These numbers are later used as the device's sampler indices.
                    units[name] = static_cast<uint32_t>(units.size());
                }
        }
        // Catches a wanted name the program does not list, for instance a sampler the GLSL
        // compiler dropped because nothing reads it.
        ASSERT_EQ(units.size(), textures.size());
    }

    void DrawProgram(float reach)
    {
        // Stages are enabled and programs bound in the runtime before the device is given its
        // shader objects and draws. Afterwards both sides are switched off again, so a later plain
        // DrawScreen runs on the fixed path.
        runtime->EnableStage(ShaderStage::Vertex);
        runtime->EnableStage(ShaderStage::Fragment);
        runtime->BindProgram(vertex);
        runtime->BindProgram(fragment);
        device->SetVertexShader(vertexShader);
        device->SetPixelShader(pixelShader);
        DrawScreen(reach);
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        runtime->DisableStage(ShaderStage::Vertex);
        runtime->DisableStage(ShaderStage::Fragment);
        std::string error, listing;
        // Collects an error the runtime may have noted along the way and prints it with its
        // listing, which a wrong pixel alone would not explain.
        EXPECT_FALSE(runtime->TakeError(error, listing)) << error << listing;
    }

    // A 2 x 1 texture: red on the left, blue on the right.
    IDirect3DTexture9* RedThenBlue()
    {
        // Differs from RedBlue in leaving the stages and samplers untouched: the programs get the
        // texture by its GL name through UseFragment. The caller releases it.
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
        if (texture == nullptr)
            return nullptr;
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // The same array feeds the model in WrongColumns, so the picture and the expectation
        // cannot drift apart.
        std::memcpy(locked.pBits, kTexels, sizeof(kTexels));
        texture->UnlockRect(0);
        return texture;
    }

    void SetSampler(uint32_t sampler, uint32_t filter, uint32_t address)
    {
        // Both filters are set alike, so the result does not hang on whether GL counts the draw as
        // magnifying or minifying.
        device->SetSamplerState(sampler, D3DSAMP_MAGFILTER, filter);
        device->SetSamplerState(sampler, D3DSAMP_MINFILTER, filter);
        device->SetSamplerState(sampler, D3DSAMP_ADDRESSU, address);
        device->SetSamplerState(sampler, D3DSAMP_ADDRESSV, address);
        device->SetSamplerState(sampler, D3DSAMP_BORDERCOLOR, kBorder);
    }

    // Columns of the row whose colour differs from what the sampler's
    // filter and addressing read at the column's centre.
    std::string WrongColumns(int32_t row, uint32_t filter, uint32_t address, float reach)
    {
        // An empty result means the whole row matches. Returning text instead of failing at the
        // first column puts all the wrong ones into a single message.
        const std::vector<uint32_t> texels(std::begin(kTexels), std::end(kTexels));
        std::string wrong;
        for (int32_t x = 0; x < Size; ++x) {
            // Must follow DrawScreen's mapping, so reach has to be the value the draw used. Column
            // 19 with reach 2 gives 2 * 19.5 / 32 = 1.21875.
            const double u = reach * (x + 0.5) / Size;
            const double v = reach * (row + 0.5) / Size;
            const uint32_t expected = SampledRow(texels, filter, address, kBorder, u, v);
            const uint32_t got = Pixel(x, row);
            // Three steps per channel allow for the limited precision of a GPU's filter weights.
            if (!ChannelsNear(got, expected, 3)) {
                char text[64];
                std::snprintf(text, sizeof(text), " x %d: %06X, not %06X;", x, got, expected);
                wrong += text;
            }
        }
        return wrong;
    }

    // The colours of six columns across the middle row (those a cube shown
    // face by face gives).
    std::vector<uint32_t> ColumnColours()
    {
        std::vector<uint32_t> colours;
        // Takes the middle of each sixth of the screen: with a width of 32 that is columns 2, 8,
        // 13, 18, 24 and 29, all clear of the borders between the sixths.
        for (int32_t column = 0; column < 6; ++column)
            colours.push_back(Pixel((column * 2 + 1) * Size / 12, Size / 2));
        return colours;
    }

    static constexpr uint32_t kTexels[2] = {0x00FF0000u, 0x000000FFu};
    // Opaque green, a channel both texels leave at 0, so any share of the border in a blended
    // pixel shows up there.
    static constexpr uint32_t kBorder = 0xFF00FF00u;
    std::unique_ptr<GlslShaderRuntime> runtime;
    ShaderRuntime::Handle vertex = 0;
    ShaderRuntime::Handle fragment = 0;
    // Sampler name to unit number, filled by UseFragment. Tests look units up here because the
    // order of the list is the runtime's.
    std::map<std::string, uint32_t> units;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
};

const char kOneSampler[] = "#version 110\nuniform sampler2D picture;\n"
                           "void main() { gl_FragColor = texture2D(picture, gl_TexCoord[0].xy); }\n";

TEST_F(ProgramSamplerFixture, AProgramSamplesWithTheFilterAndAddressingOfItsSampler)
{
    IDirect3DTexture9* texture = RedThenBlue();
    ASSERT_NE(texture, nullptr);
    UseFragment(kOneSampler, {{"picture", texture->GetGlName()}});
    // The cases below set the states of sampler 0, which is right only if the program's single
    // sampler landed there.
    ASSERT_EQ(units["picture"], 0u);
    struct Case {
        uint32_t filter;
        uint32_t address;
    };
    const Case cases[] = {
        {D3DTEXF_POINT, D3DTADDRESS_WRAP},    {D3DTEXF_POINT, D3DTADDRESS_CLAMP},
        {D3DTEXF_LINEAR, D3DTADDRESS_WRAP},   {D3DTEXF_LINEAR, D3DTADDRESS_CLAMP},
        {D3DTEXF_POINT, D3DTADDRESS_MIRROR},  {D3DTEXF_POINT, D3DTADDRESS_BORDER},
        {D3DTEXF_LINEAR, D3DTADDRESS_BORDER},
    };
    // The texture is drawn twice across, so the right half reads past its
    // edge; under linear filtering the columns between texel centres mix.
    const float reach = 2.0f;
    for (const Case& c : cases) {
        SetSampler(0, c.filter, c.address);
        DrawProgram(reach);
        // Row 8 has v = 2 * 8.5 / 32 = 0.53, just below the texel row's centre. Under linear
        // filtering with a border, about 3 % of green comes in from the row beneath, 8 steps of
        // 255 and more than the tolerance, so the model has to weigh rows as well.
        EXPECT_EQ(WrongColumns(Size / 4, c.filter, c.address, reach), "")
            << "filter " << c.filter << ", address " << c.address;
    }
    texture->Release();
}

TEST_F(ProgramSamplerFixture, EachSamplerOfAProgramHasItsOwnStatesAndTheFixedPathKeepsItsOwn)
{
    IDirect3DTexture9* first = RedThenBlue();
    IDirect3DTexture9* second = RedThenBlue();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The top half (v below 1 of 2) from the first sampler, the bottom half
    // from the second.
    UseFragment("#version 110\nuniform sampler2D first;\nuniform sampler2D second;\n"
                "void main() { vec2 t = gl_TexCoord[0].xy;\n"
                "    gl_FragColor = t.y < 1.0 ? texture2D(first, t) : texture2D(second, t); }\n",
                {{"first", first->GetGlName()}, {"second", second->GetGlName()}});
    // Makes v reach 1 at the middle of the screen, which is where the program switches from the
    // first sampler to the second.
    const float reach = 2.0f;
    const uint32_t firstUnit = units["first"];
    const uint32_t secondUnit = units["second"];
    ASSERT_NE(firstUnit, secondUnit);
    // Filter and addressing both differ between the units, so states applied to the wrong unit or
    // shared between them would fail one of the two rows.
    SetSampler(firstUnit, D3DTEXF_POINT, D3DTADDRESS_WRAP);
    SetSampler(secondUnit, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP);
    DrawProgram(reach);
    EXPECT_EQ(WrongColumns(Size / 4, D3DTEXF_POINT, D3DTADDRESS_WRAP, reach), "");
    // Row 24 has v = 1.53, below the texture, and clamping brings it back to the only row. With
    // border addressing, further down, the same row is green throughout.
    EXPECT_EQ(WrongColumns(3 * Size / 4, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, reach), "");
    // The states changed between draws are the ones the next draw uses.
    SetSampler(firstUnit, D3DTEXF_LINEAR, D3DTADDRESS_MIRROR);
    SetSampler(secondUnit, D3DTEXF_POINT, D3DTADDRESS_BORDER);
    DrawProgram(reach);
    EXPECT_EQ(WrongColumns(Size / 4, D3DTEXF_LINEAR, D3DTADDRESS_MIRROR, reach), "");
    EXPECT_EQ(WrongColumns(3 * Size / 4, D3DTEXF_POINT, D3DTADDRESS_BORDER, reach), "");

    // Back on the fixed path, a stage's texture samples with what its stage's
    // sampler says now, not with what a program draw left on the unit.
    device->SetTexture(firstUnit, first);
    // Stages are worked through in order, so those below the tested one must hand their input on;
    // by default the second argument is the current colour. When the unit is 0 there are none and
    // the loop does nothing.
    for (uint32_t stage = 0; stage < firstUnit; ++stage)
        device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    SetSampler(firstUnit, D3DTEXF_POINT, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(firstUnit, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // DrawScreen's vertices carry coordinate set 0 only, while a stage above 0 would by default
    // read the set of its own number.
    device->SetTextureStageState(firstUnit, D3DTSS_TEXCOORDINDEX, 0);
    DrawScreen(reach);
    EXPECT_EQ(WrongColumns(Size / 4, D3DTEXF_POINT, D3DTADDRESS_CLAMP, reach), "");
    device->SetTexture(firstUnit, nullptr);
    first->Release();
    second->Release();
}

// Shows the cube in six columns, left to right looking along +X, -X, +Y,
// -Y, +Z and -Z: each column the middle of one face.
const char kCubeColumns[] = "#version 110\nuniform samplerCube sky;\n"
                            "void main() { float c = floor(gl_TexCoord[0].x * 6.0);\n"
                            "    vec3 d = c < 0.5 ? vec3(1.0, 0.0, 0.0) : c < 1.5 ? vec3(-1.0, 0.0, 0.0)\n"
                            "        : c < 2.5 ? vec3(0.0, 1.0, 0.0) : c < 3.5 ? vec3(0.0, -1.0, 0.0)\n"
                            "        : c < 4.5 ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 0.0, -1.0);\n"
                            "    gl_FragColor = textureCube(sky, d); }\n";

// A colour of its own for each face.
const uint32_t kFaceColours[6] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u, 0xFF00FFu, 0x00FFFFu};

TEST_F(ProgramSamplerFixture, EachCubeFaceWrittenThroughItsSurfaceIsSampledInItsDirection)
{
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
    // Faces count in the same order as the columns of the cube program: +X, -X, +Y, -Y, +Z, -Z.
    // Column n on the screen therefore shows face n.
    for (uint32_t face = 0; face < 6; ++face) {
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), 0, &surface), D3D_OK);
        // Sixteen texels fill the 4 by 4 face, and a row of four takes 16 bytes, the figure used
        // in both branches below.
        const std::vector<uint32_t> texels(16, kFaceColours[face]);
        if (face % 2 == 0) {
            // Even faces through the surface's own lock...
            D3DLOCKED_RECT locked;
            ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
            for (int32_t row = 0; row < 4; ++row)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch, texels.data() + row * 4, 16);
            ASSERT_EQ(surface->UnlockRect(), D3D_OK);
        } else {
            // ... odd ones loaded from memory.
            RECT whole;
            // Left and top are not set and are relied on to start at 0.
            whole.right = 4;
            whole.bottom = 4;
            ASSERT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, texels.data(), D3DFMT_X8R8G8B8, 16,
                                                nullptr, &whole, D3DX_DEFAULT, 0),
                      D3D_OK);
        }
        surface->Release();
    }
    UseFragment(kCubeColumns, {{"sky", cube->GetGlName()}});
    DrawProgram(1.0f);
    const std::vector<uint32_t> columns = ColumnColours();
    for (uint32_t face = 0; face < 6; ++face)
        EXPECT_EQ(columns[face], kFaceColours[face]) << "face " << face;
    cube->Release();
}

TEST_F(ProgramSamplerFixture, EachFaceOfARenderTargetCubeIsDrawnIntoThroughItsSurface)
{
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube),
              D3D_OK);
    // This is the device's original target, not the fixture's window object, whose name it hides.
    // It is kept so that the target can be put back, and its reference is released at the end.
    IDirect3DSurface9* window = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &window), D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    // Target data can only be copied into system memory of the same size and format, so this
    // matches the faces: 8 by 8, A8R8G8B8. One surface serves all six.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy), D3D_OK);
    for (uint32_t face = 0; face < 6; ++face) {
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), 0, &surface), D3D_OK);
        ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
        D3DVIEWPORT9 viewport;
        device->GetViewport(viewport);
        // Setting a target also resets the viewport to its size; a viewport left at the window's
        // 32 would fail here.
        EXPECT_EQ(viewport.Width, 8u);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kFaceColours[face], 1.0f, 0), D3D_OK);
        // The face reads back as drawn.
        ASSERT_EQ(device->GetRenderTargetData(surface, copy), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(copy->LockRect(&locked, nullptr, 0), D3D_OK);
        uint32_t texel = 0;
        // Row 3, column 3 of the face, as 12 bytes are three texels. Copying the bytes avoids
        // reading them through a cast pointer.
        std::memcpy(&texel, static_cast<uint8_t*>(locked.pBits) + 3 * locked.Pitch + 12, 4);
        copy->UnlockRect();
        EXPECT_EQ(texel & 0xFFFFFFu, kFaceColours[face]) << "face " << face;
        surface->Release();
    }
    // Without this the program below would draw into the last face instead of the window, while
    // sampling the same cube.
    ASSERT_EQ(device->SetRenderTarget(0, window), D3D_OK);
    // A level other than the first is no target.
    IDirect3DCubeTexture9* chain = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(8, 2, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &chain),
              D3D_OK);
    IDirect3DSurface9* second = nullptr;
    ASSERT_EQ(chain->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, 1, &second), D3D_OK);
    // The refused call must leave the window as the target, since the drawing below still goes
    // there.
    EXPECT_EQ(device->SetRenderTarget(0, second), D3DERR_INVALIDCALL);
    second->Release();
    chain->Release();

    UseFragment(kCubeColumns, {{"sky", cube->GetGlName()}});
    DrawProgram(1.0f);
    // The colours were already read back through GetRenderTargetData; sampling them now shows that
    // each face was also drawn into the image the cube offers in that direction.
    const std::vector<uint32_t> columns = ColumnColours();
    for (uint32_t face = 0; face < 6; ++face)
        EXPECT_EQ(columns[face], kFaceColours[face]) << "face " << face;
    copy->Release();
    window->Release();
    cube->Release();
}

} // namespace IDirect3DTexture9TestLocal
