/*
 * Drives the Direct3D 9 device over a real OpenGL context and judges it mainly by pixels read
 * back. A typical test clears, draws quads given in clip space through DrawQuads, and compares
 * single pixels with the colour expected there. The rest check return codes, values read back and
 * reference counts, above all around lost devices, resets and render targets. Each test gets a
 * fresh device from the fixture, so states set in one do not reach another, but within a test they
 * stay until changed. Tests that set their own declaration, stream or target take it off before
 * releasing it, because the device holds a reference to it.
 */
#include "platform/d3d9/IDirect3DDevice9.h"

#include "platform/d3d9/D3d9DeviceTestSupport.h"
#include "platform/d3d9/D3dxMath.h"
#include "platform/d3d9/FakeD3d9CapsSource.h"
#include "platform/d3d9/IDirect3DPixelShader9.h"
#include "platform/d3d9/IDirect3DVertexShader9.h"
#include "platform/d3d9/IDirect3D9.h"
#include "platform/d3d9/IDirect3DIndexBuffer9.h"
#include "platform/d3d9/IDirect3DQuery9.h"
#include "platform/d3d9/IDirect3DSurface9.h"
#include "platform/d3d9/IDirect3DTexture9.h"
#include "platform/d3d9/IDirect3DVertexBuffer9.h"
#include "platform/d3d9/IDirect3DVertexDeclaration9.h"
#include "platform/gl/GlEntryPoints.h"
#include "platform/gl/GlInfo.h"
#include "platform/shaders/GlslShaderRuntime.h"
#include "platform/window/SdlWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace IDirect3DDevice9TestLocal {

using namespace Ro3;

constexpr int32_t Size = D3d9DeviceTestSupport::kDeviceSize;

struct Rgb {
    // Plain ints, so that two channels can be subtracted without wrapping when a test allows a
    // tolerance.
    int r, g, b;
    bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    // GoogleTest uses this to print both colours when a comparison fails.
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

using Vertex = D3d9DeviceTestSupport::PositionColorVertex;

// The drawing device with pixels read as colours, buffers of quads and a
// clear.
class D3d9Fixture : public D3d9DeviceTestSupport::PositionColorDeviceFixture {
protected:
    // The pixel x from the left, y from the TOP, as Direct3D counts rows.
    Rgb Pixel(int32_t x, int32_t y)
    {
        // Starts at zero and drops alpha: the comparisons are about colour alone.
        uint8_t rgba[4] = {};
        ReadPixel(x, y, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    IDirect3DVertexBuffer9* MakeBuffer(const std::vector<Vertex>& vertices)
    {
        // The caller gets the only reference held outside the device and must release it.
        IDirect3DVertexBuffer9* buffer = nullptr;
        const uint32_t bytes = static_cast<uint32_t>(vertices.size() * sizeof(Vertex));
        EXPECT_EQ(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer), D3D_OK);
        void* data = nullptr;
        // A lock of offset 0 and size 0 covers the whole buffer. The checks are not fatal because
        // the function has to return a value.
        EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, vertices.data(), bytes);
        EXPECT_EQ(buffer->Unlock(), D3D_OK);
        return buffer;
    }

    // Two triangles from (x0, y0) to (x1, y1) in clip space, clockwise on
    // the screen so that the default culling keeps them.
    static std::vector<Vertex> Quad(float x0, float y0, float x1, float y1, float z, D3DCOLOR color)
    {
        // Bottom left, top left, top right, then bottom left, top right, bottom right. Tests that
        // need the opposite winding swap the last two corners of each triangle.
        return {{x0, y0, z, color}, {x0, y1, z, color}, {x1, y1, z, color},
                {x0, y0, z, color}, {x1, y1, z, color}, {x1, y0, z, color}};
    }

    HRESULT DrawQuads(const std::vector<Vertex>& vertices)
    {
        IDirect3DVertexBuffer9* buffer = MakeBuffer(vertices);
        EXPECT_EQ(device->SetStreamSource(0, buffer, 0, sizeof(Vertex)), D3D_OK);
        // Any triangle list will do, not only quads: 12 vertices make 4 triangles, 3 make one. The
        // result is returned rather than checked, so that the calling test can decide what to
        // expect.
        const HRESULT result =
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<uint32_t>(vertices.size() / 3));
        // Unbinding first lets the Release below free the buffer, and leaves stream 0 empty for
        // whatever the test does next.
        device->SetStreamSource(0, nullptr, 0, 0);
        buffer->Release();
        return result;
    }

    void ClearTo(D3DCOLOR color)
    {
        // Depth goes back to the far end together with the colour; otherwise a nearer quad from an
        // earlier draw could hide the next one. The stencil is not touched, so a test that uses it
        // clears it itself.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0), D3D_OK);
    }

};

const Rgb Black{0, 0, 0};
const Rgb Red{255, 0, 0};
const Rgb Green{0, 255, 0};
const Rgb Blue{0, 0, 255};

TEST_F(D3d9Fixture, ClearFillsTheViewportOrTheRectanglesCountedFromTheTop)
{
    ClearTo(D3DCOLOR_ARGB(255, 255, 0, 0));
    // Two opposite corners, so a clear that stopped short on either side would be seen.
    EXPECT_EQ(Pixel(0, 0), Red);
    EXPECT_EQ(Pixel(Size - 1, Size - 1), Red);

    // Left, top, right, bottom, with the last two exclusive: rows 0 to 7 are cleared and row 8
    // keeps its red. OpenGL counts rows from the bottom, so a rectangle passed on unchanged would
    // have cleared the other end.
    const D3DRECT top{0, 0, Size, 8};
    ASSERT_EQ(device->Clear(1, &top, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 0, 0, 255), 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel(5, 2), Blue);
    EXPECT_EQ(Pixel(5, 7), Blue);
    EXPECT_EQ(Pixel(5, 8), Red);
    EXPECT_EQ(Pixel(5, Size - 1), Red);

    // A viewport over the right half limits a whole clear to it.
    D3DVIEWPORT9 right;
    right.X = Size / 2;
    right.Width = Size / 2;
    right.Height = Size;
    ASSERT_EQ(device->SetViewport(right), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 0, 255, 0), 1.0f, 0), D3D_OK);
    // The pixels on either side of the edge: the last one left of the viewport and the first one
    // inside it.
    EXPECT_EQ(Pixel(Size / 2 - 1, 20), Red);
    EXPECT_EQ(Pixel(Size / 2, 20), Green);
}

TEST_F(D3d9Fixture, ClearRefusesBuffersTheDeviceLacks)
{
    // One rectangle is announced but none is given; the next call names no buffer to clear.
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Clear(0, nullptr, 0, 0, 1.0f, 0), D3DERR_INVALIDCALL);

    // A 16-bit depth buffer has no stencil to clear.
    parameters.AutoDepthStencilFormat = D3DFMT_D16;
    // The reset makes the depth buffer anew in the format just set.
    ASSERT_EQ(device->Reset(parameters), D3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // Depth alone still clears, so the refusal above was about the missing stencil and not about
    // the new buffer.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
}

TEST_F(D3d9Fixture, PackedColoursReachTheScreenInTheirChannels)
{
    // Red and blue are the two channels that trade places when a packed colour's bytes are read in
    // OpenGL's order, red first, instead of Direct3D's, blue first. With one half of each, such a
    // swap would exchange the halves.
    ClearTo(D3DCOLOR_ARGB(255, 0, 0, 0));
    std::vector<Vertex> vertices = Quad(-1.0f, -1.0f, 0.0f, 1.0f, 0.5f, D3DCOLOR_ARGB(255, 255, 0, 0));
    const std::vector<Vertex> blue = Quad(0.0f, -1.0f, 1.0f, 1.0f, 0.5f, D3DCOLOR_ARGB(255, 0, 0, 255));
    vertices.insert(vertices.end(), blue.begin(), blue.end());
    // Both quads go in one call: 12 vertices, 4 triangles.
    ASSERT_EQ(DrawQuads(vertices), D3D_OK);
    EXPECT_EQ(Pixel(4, 16), Red);
    EXPECT_EQ(Pixel(Size - 4, 16), Blue);
}

TEST_F(D3d9Fixture, DefaultCullingDropsCounterClockwiseTriangles)
{
    ClearTo(0);
    // Counter-clockwise on the screen: bottom left, bottom right, top left.
    const std::vector<Vertex> ccw = {{-1.0f, -1.0f, 0.5f, 0xFFFFFFFF}, {1.0f, -1.0f, 0.5f, 0xFFFFFFFF},
                                     {-1.0f, 1.0f, 0.5f, 0xFFFFFFFF}};
    ASSERT_EQ(DrawQuads(ccw), D3D_OK);
    // Near the bottom left corner, well inside the triangle, so black means that the whole
    // triangle was dropped.
    EXPECT_EQ(Pixel(4, Size - 4), Black);

    // The state names the winding to drop, so dropping clockwise triangles keeps this one.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    ASSERT_EQ(DrawQuads(ccw), D3D_OK);
    EXPECT_EQ(Pixel(4, Size - 4), (Rgb{255, 255, 255}));

    // The white of the draw before is wiped, or it would pass for the result of this one.
    ClearTo(0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(DrawQuads(ccw), D3D_OK);
    EXPECT_EQ(Pixel(4, Size - 4), (Rgb{255, 255, 255}));
}

TEST_F(D3d9Fixture, DepthRunsFromZeroToOneAndTheTestKeepsTheNearer)
{
    ClearTo(0);
    // Behind the near plane of a Direct3D projection: clipped away.
    ASSERT_EQ(DrawQuads(Quad(-1.0f, -1.0f, 1.0f, 1.0f, -0.5f, D3DCOLOR_ARGB(255, 255, 0, 0))), D3D_OK);
    // OpenGL's own clip volume starts at z = -1, which would let a quad at -0.5 through. Black
    // shows that the device cuts at 0.
    EXPECT_EQ(Pixel(16, 16), Black);

    // Green at 0.2 is drawn first and blue at 0.8 after it, so green can remain only if the later,
    // farther quad fails the depth test.
    ASSERT_EQ(DrawQuads(Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.2f, D3DCOLOR_ARGB(255, 0, 255, 0))), D3D_OK);
    ASSERT_EQ(DrawQuads(Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.8f, D3DCOLOR_ARGB(255, 0, 0, 255))), D3D_OK);
    EXPECT_EQ(Pixel(16, 16), Green);

    // Without the depth test the order of drawing decides, and the same far quad now covers the
    // near one.
    device->SetRenderState(D3DRS_ZENABLE, 0);
    ASSERT_EQ(DrawQuads(Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.8f, D3DCOLOR_ARGB(255, 0, 0, 255))), D3D_OK);
    EXPECT_EQ(Pixel(16, 16), Blue);
}

TEST_F(D3d9Fixture, ViewportRowsCountFromTheTop)
{
    ClearTo(0);
    D3DVIEWPORT9 top;
    // X and Y stay at 0, so the viewport is the top quarter of the screen.
    top.Width = Size;
    top.Height = Size / 4;
    ASSERT_EQ(device->SetViewport(top), D3D_OK);
    ASSERT_EQ(DrawQuads(Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.5f, D3DCOLOR_ARGB(255, 0, 255, 0))), D3D_OK);
    // The quad fills clip space and so exactly the viewport. Had the rows been counted from the
    // bottom, the green would be at the pixel checked last.
    EXPECT_EQ(Pixel(16, 2), Green);
    EXPECT_EQ(Pixel(16, Size / 4 + 2), Black);
    EXPECT_EQ(Pixel(16, Size - 2), Black);

    D3DVIEWPORT9 outside = top;
    // Starting two rows above the bottom, a height of a quarter of the screen runs off the end.
    outside.Y = Size - 2;
    EXPECT_EQ(device->SetViewport(outside), D3DERR_INVALIDCALL);
    D3DVIEWPORT9 kept;
    // A refused viewport must leave the one before it in force.
    device->GetViewport(kept);
    EXPECT_EQ(kept.Y, 0u);
    EXPECT_EQ(kept.Height, static_cast<uint32_t>(Size / 4));
}

TEST_F(D3d9Fixture, WorldViewAndProjectionApplyInRowVectorOrder)
{
    ClearTo(0);
    // World halves, view moves right by 0.5: a vertex at x 1 lands at 1.0
    // (0.5 + 0.5); taken the other way round it would land at 0.75.
    D3DMATRIX world;
    world.m[0][0] = 0.5f;
    world.m[1][1] = 0.5f;
    world.m[2][2] = 1.0f;
    world.m[3][3] = 1.0f;
    D3DMATRIX view;
    for (int i = 0; i < 4; ++i)
        view.m[i][i] = 1.0f;
    // With row vectors the translation sits in the last row, here 0.5 to the right.
    view.m[3][0] = 0.5f;
    ASSERT_EQ(device->SetTransform(D3DTS_WORLD, world), D3D_OK);
    ASSERT_EQ(device->SetTransform(D3DTS_VIEW, view), D3D_OK);
    // The right half of clip space: x from 0 to 1 before the transforms.
    ASSERT_EQ(DrawQuads(Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.5f, D3DCOLOR_ARGB(255, 255, 0, 0))), D3D_OK);
    // The quad's x from -1 to 1 becomes -0.5 to 0.5 in the world and 0 to 1 in the view, the right
    // half of the screen. In the other order it would start at (-1 + 0.5) * 0.5 = -0.25 and colour
    // the pixel just left of the middle, which is checked for black.
    EXPECT_EQ(Pixel(Size / 2 + 2, 16), Red);
    EXPECT_EQ(Pixel(Size - 2, 16), Red);
    EXPECT_EQ(Pixel(Size / 2 - 2, 16), Black);
    EXPECT_EQ(Pixel(Size / 2 + 2, 4), Black); // y halved: the top quarter stays clear

    D3DMATRIX read;
    ASSERT_EQ(device->GetTransform(D3DTS_VIEW, read), D3D_OK);
    EXPECT_EQ(read.m[3][0], 0.5f);
    EXPECT_EQ(device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(7), world), D3DERR_INVALIDCALL);
}

TEST_F(D3d9Fixture, TheScreenTransformationSpansZeroToOneAcrossTheViewport)
{
    ClearTo(0);
    D3DMATRIX view;
    D3DMATRIX projection;
    const D3DXVECTOR3 eye{0.0f, 0.0f, 1.0f};
    const D3DXVECTOR3 at{0.0f, 0.0f, 0.0f};
    const D3DXVECTOR3 up{0.0f, 1.0f, 0.0f};
    // The look-at function returns the matrix it fills, so the result can be passed on directly.
    device->SetTransform(D3DTS_VIEW, *D3DXMatrixLookAtRH(&view, &eye, &at, &up));
    // Coordinates from 0 to 1 now span the screen. The quad at z 0.5 is 0.5 ahead of the eye at z
    // 1, so it lies between the near plane at 0 and the far plane at 1.
    D3DXMatrixOrthoOffCenterRH(&projection, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    device->SetTransform(D3DTS_PROJECTION, projection);
    // The lower left quarter of the screen.
    ASSERT_EQ(DrawQuads(Quad(0.0f, 0.0f, 0.5f, 0.5f, 0.5f, D3DCOLOR_ARGB(255, 255, 0, 0))), D3D_OK);
    // One pixel in each quarter of the screen: the lower left is red at both its far ends and the
    // quarters beside it stay black.
    EXPECT_EQ(Pixel(2, Size - 2), Red);
    EXPECT_EQ(Pixel(Size / 2 - 2, Size / 2 + 2), Red);
    EXPECT_EQ(Pixel(Size / 2 + 2, Size - 2), Black);
    EXPECT_EQ(Pixel(2, Size / 2 - 2), Black);
}

TEST_F(D3d9Fixture, IndexedDrawsUseTheBaseVertexAndRefuseIndicesOutsideTheRange)
{
    ClearTo(0);
    // Four unused vertices, then a quad over the left half.
    std::vector<Vertex> vertices(4, Vertex{0.0f, 0.0f, 0.5f, D3DCOLOR_ARGB(255, 0, 0, 255)});
    const D3DCOLOR green = D3DCOLOR_ARGB(255, 0, 255, 0);
    // These become vertices 4 to 7: bottom left, top left, top right, bottom right.
    vertices.push_back({-1.0f, -1.0f, 0.5f, green});
    vertices.push_back({-1.0f, 1.0f, 0.5f, green});
    vertices.push_back({0.0f, 1.0f, 0.5f, green});
    vertices.push_back({0.0f, -1.0f, 0.5f, green});
    IDirect3DVertexBuffer9* buffer = MakeBuffer(vertices);
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices),
              D3D_OK);
    // Two clockwise triangles that share the diagonal from corner 0 to corner 2, counted from the
    // base vertex and not from the start of the buffer.
    const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
    void* data = nullptr;
    ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, order, sizeof(order));
    indices->Unlock();
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    device->SetIndices(indices);

    // The base vertex 4 is added to each index, so index 3 reads vertex 7, the last one. Without
    // the base the draw would read the unused vertices, and nothing would appear.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(4, 16), Green);
    EXPECT_EQ(Pixel(Size - 4, 16), Black);

    // Base 5 would read vertex 8, past the buffer; a range of 3 leaves
    // index 3 out; 3 triangles read past the index buffer.
    ClearTo(0);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 5, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 3, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 3), D3DERR_INVALIDCALL);
    // A refused draw must leave the screen as it was, not draw the part that would have fitted.
    EXPECT_EQ(Pixel(4, 16), Black);

    device->SetIndices(nullptr);
    // The same arguments that worked before fail once no index buffer is set.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    device->SetStreamSource(0, nullptr, 0, 0);
    indices->Release();
    buffer->Release();
}

TEST_F(D3d9Fixture, DrawsRefuseStreamsTooShortOrMissing)
{
    ClearTo(0);
    IDirect3DVertexBuffer9* buffer = MakeBuffer(Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.5f, 0xFFFFFFFF));
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    // The buffer holds 6 vertices. Two triangles from vertex 1 would need vertices 1 to 6, one too
    // many, and three triangles from 0 would need 9.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 3), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(99), 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(Pixel(16, 16), Black);
    // The largest draw that fits is accepted, so the limit is exact.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(16, 16), (Rgb{255, 255, 255}));

    device->SetStreamSource(0, nullptr, 0, 0);
    // With no buffer on the stream, there is nothing to read the declared elements from.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);
    buffer->Release();
}

TEST_F(D3d9Fixture, RenderStatesStartAtTheirDefaultsAndReadBack)
{
    struct Case {
        D3DRENDERSTATETYPE state;
        uint32_t initial;
    };
    const Case cases[] = {
        {D3DRS_ZENABLE, 1},          {D3DRS_ZWRITEENABLE, 1},  {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_COLORWRITEENABLE, 0xF}, {D3DRS_ALPHABLENDENABLE, 0}, {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        // A value that is none of the defaults, so a call that returns success without writing
        // would be caught.
        uint32_t value = 12345;
        ASSERT_EQ(device->GetRenderState(c.state, value), D3D_OK);
        EXPECT_EQ(value, c.initial) << c.state;
    }
    uint32_t lighting = 7;
    device->GetRenderState(D3DRS_LIGHTING, lighting);
    EXPECT_EQ(lighting, 0u); // the fixture turned it off

    // Differs from the default, so reading it back proves that the value was stored.
    ASSERT_EQ(device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER), D3D_OK);
    uint32_t value = 0;
    device->GetRenderState(D3DRS_ZFUNC, value);
    EXPECT_EQ(value, static_cast<uint32_t>(D3DCMP_GREATER));
    // The count stands just past the last state, so it is the first number refused.
    EXPECT_EQ(device->SetRenderState(D3DRS_COUNT_, 1), D3DERR_INVALIDCALL);
}

TEST_F(D3d9Fixture, TheStencilMarksWhereLaterDrawsMayGo)
{
    // Written out instead of using ClearTo, because the stencil must start at 0 as well.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0), D3D_OK);
    device->SetRenderState(D3DRS_STENCILENABLE, 1);
    // Mark the left half with 2 without showing it.
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    // With the comparison always passing, each pixel drawn has its stencil value replaced by this
    // reference.
    device->SetRenderState(D3DRS_STENCILREF, 2);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    // Colour writes are off, yet the stencil is still written: the quad leaves its mark and the
    // screen stays black.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    ASSERT_EQ(DrawQuads(Quad(-1.0f, -1.0f, 0.0f, 1.0f, 0.5f, 0xFFFFFFFF)), D3D_OK);
    EXPECT_EQ(Pixel(4, 16), Black);

    // Draw everywhere the mark equals 2.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // The mark must survive the next draws, so passing pixels no longer change it.
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    // The quad lies at the same depth as the one that made the mark; this takes the depth test out
    // of the result, so the stencil alone decides.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    ASSERT_EQ(DrawQuads(Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.5f, D3DCOLOR_ARGB(255, 0, 255, 0))), D3D_OK);
    EXPECT_EQ(Pixel(4, 16), Green);
    EXPECT_EQ(Pixel(Size - 4, 16), Black);

    // The read mask hides bit 1: 2 & 1 = 0, which the cleared half also has.
    device->SetRenderState(D3DRS_STENCILMASK, 1);
    // The mask applies to both sides of the comparison: 0 & 1 equals 2 & 1 on the left and 0 & 1
    // on the right, so the red covers both halves.
    device->SetRenderState(D3DRS_STENCILREF, 0);
    ASSERT_EQ(DrawQuads(Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.5f, D3DCOLOR_ARGB(255, 255, 0, 0))), D3D_OK);
    EXPECT_EQ(Pixel(4, 16), Red);
    EXPECT_EQ(Pixel(Size - 4, 16), Red);
}

TEST_F(D3d9Fixture, DepthBiasTakesTheFloatsBitsAndPullsCoplanarDrawsForward)
{
    // Render states are 32-bit words, and a float state carries the float's bit pattern, not its
    // value converted to an integer. The copy is the well-defined way to get those bits.
    auto bits = [](float value) {
        uint32_t word = 0;
        std::memcpy(&word, &value, 4);
        return word;
    };
    // Strictly less, so that two quads at the same depth do not replace each other unless a bias
    // moves one.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    const std::vector<Vertex> under = Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.5f, D3DCOLOR_ARGB(255, 255, 0, 0));
    const std::vector<Vertex> over = Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.5f, D3DCOLOR_ARGB(255, 0, 255, 0));
    ClearTo(0);
    ASSERT_EQ(DrawQuads(under), D3D_OK);
    ASSERT_EQ(DrawQuads(over), D3D_OK);
    EXPECT_EQ(Pixel(16, 16), Red); // equal depth fails "less"

    ClearTo(0);
    ASSERT_EQ(DrawQuads(under), D3D_OK);
    // Green is tested at about 0.499 against the stored 0.5 and now passes.
    device->SetRenderState(D3DRS_DEPTHBIAS, bits(-0.001f));
    ASSERT_EQ(DrawQuads(over), D3D_OK);
    EXPECT_EQ(Pixel(16, 16), Green);
    uint32_t read = 0;
    device->GetRenderState(D3DRS_DEPTHBIAS, read);
    EXPECT_EQ(read, bits(-0.001f));

    // The bias is a depth difference: 0.01 pulls a quad 0.005 behind
    // forward, 0.001 does not.
    const std::vector<Vertex> behind = Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.505f, D3DCOLOR_ARGB(255, 0, 255, 0));
    ClearTo(0);
    // Back to no bias for the red quad, or it would be stored with the shift too and the
    // difference between the quads would be lost.
    device->SetRenderState(D3DRS_DEPTHBIAS, 0);
    ASSERT_EQ(DrawQuads(under), D3D_OK);
    device->SetRenderState(D3DRS_DEPTHBIAS, bits(-0.001f));
    // 0.505 - 0.001 = 0.504 is still behind 0.5, so red stays. The failed draw leaves the stored
    // depth alone, so the next attempt needs no new clear.
    ASSERT_EQ(DrawQuads(behind), D3D_OK);
    EXPECT_EQ(Pixel(16, 16), Red);
    // 0.505 - 0.01 = 0.495 is in front of 0.5.
    device->SetRenderState(D3DRS_DEPTHBIAS, bits(-0.01f));
    ASSERT_EQ(DrawQuads(behind), D3D_OK);
    EXPECT_EQ(Pixel(16, 16), Green);

    // A bias away from the viewer keeps the first draw.
    ClearTo(0);
    device->SetRenderState(D3DRS_DEPTHBIAS, 0);
    ASSERT_EQ(DrawQuads(under), D3D_OK);
    // A positive bias puts green at about 0.501, behind the red.
    device->SetRenderState(D3DRS_DEPTHBIAS, bits(0.001f));
    ASSERT_EQ(DrawQuads(over), D3D_OK);
    EXPECT_EQ(Pixel(16, 16), Red);
}

TEST_F(D3d9Fixture, BlendingMixesWithTheBackBuffer)
{
    ClearTo(D3DCOLOR_ARGB(255, 0, 0, 255));
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    // Both factors are one, so the colours are added: red over blue gives 255, 0, 255. A blend
    // that stayed off would leave plain red.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    ASSERT_EQ(DrawQuads(Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.5f, D3DCOLOR_ARGB(255, 255, 0, 0))), D3D_OK);
    EXPECT_EQ(Pixel(16, 16), (Rgb{255, 0, 255}));
}

uint32_t FloatBits(float value)
{
    // Packs a float for a render state, which takes its bits and not its rounded value.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

TEST_F(D3d9Fixture, FogMixesTheFogColourByTheTableOrElseTheVertexMode)
{
    // A white quad 0.5 in front of the eye (identity world and view), red fog.
    struct Case {
        const char* name;
        // The fog switch, then the table mode and the vertex mode; the table mode is used when
        // both are set.
        uint32_t enable, table, vertex;
        float start, end, density;
        int greenBlue; // the white's remaining green and blue
    };
    // The share of white left at a distance of 0.5: linear from 0 to 1 gives 0.5, so 128;
    // exponential with density 2 gives e^-1, about 0.37, so 94; squared with density 4 gives e^-4,
    // about 0.018, so 5. Past the end of 0.25 nothing is left. The last case could give 128 or 5,
    // and 128 shows that the table mode was used.
    const Case cases[] = {
        {"off", 0, D3DFOG_LINEAR, D3DFOG_NONE, 0.0f, 1.0f, 1.0f, 255},
        {"on without a mode", 1, D3DFOG_NONE, D3DFOG_NONE, 0.0f, 1.0f, 1.0f, 255},
        {"linear table halfway", 1, D3DFOG_LINEAR, D3DFOG_NONE, 0.0f, 1.0f, 1.0f, 128},
        {"linear vertex past the end", 1, D3DFOG_NONE, D3DFOG_LINEAR, 0.0f, 0.25f, 1.0f, 0},
        {"exponential table", 1, D3DFOG_EXP, D3DFOG_NONE, 0.0f, 1.0f, 2.0f, 94},
        {"squared exponential vertex", 1, D3DFOG_NONE, D3DFOG_EXP2, 0.0f, 1.0f, 4.0f, 5},
        {"the table wins over the vertex", 1, D3DFOG_LINEAR, D3DFOG_EXP2, 0.0f, 1.0f, 4.0f, 128},
    };
    for (const Case& c : cases) {
        ClearTo(0);
        device->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_ARGB(255, 255, 0, 0));
        // Each case sets the modes, the range, the density and the switch, so nothing is inherited
        // from the case before.
        device->SetRenderState(D3DRS_FOGTABLEMODE, c.table);
        device->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertex);
        device->SetRenderState(D3DRS_FOGSTART, FloatBits(c.start));
        device->SetRenderState(D3DRS_FOGEND, FloatBits(c.end));
        device->SetRenderState(D3DRS_FOGDENSITY, FloatBits(c.density));
        device->SetRenderState(D3DRS_FOGENABLE, c.enable);
        ASSERT_EQ(DrawQuads(Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.5f, 0xFFFFFFFFu)), D3D_OK);
        const Rgb seen = Pixel(16, 16);
        // White and the fog colour both have full red, so red stays at 255 however they are mixed;
        // the amount of fog shows in green and blue.
        EXPECT_EQ(seen.r, 255) << c.name;
        // The tolerance covers rounding in the fog computation, and is small enough to keep 94,
        // 128 and 5 apart.
        EXPECT_NEAR(seen.g, c.greenBlue, 3) << c.name;
        EXPECT_NEAR(seen.b, c.greenBlue, 3) << c.name;
    }
    uint32_t value = 0;
    device->GetRenderState(D3DRS_FOGDENSITY, value);
    // The density of the last case, read back bit for bit.
    EXPECT_EQ(value, FloatBits(4.0f));
}

TEST_F(D3d9Fixture, FogAndMaterialStatesStartAtTheirDefaults)
{
    struct Case {
        D3DRENDERSTATETYPE state;
        uint32_t initial;
    };
    // The float states are compared as bit patterns: 1.0 is stored as its bits and not as the
    // integer 1.
    const Case cases[] = {
        {D3DRS_FOGENABLE, 0},
        {D3DRS_FOGCOLOR, 0},
        {D3DRS_FOGSTART, FloatBits(0.0f)},
        {D3DRS_FOGEND, FloatBits(1.0f)},
        {D3DRS_FOGDENSITY, FloatBits(1.0f)},
        {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
        {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
        {D3DRS_DITHERENABLE, 0},
        {D3DRS_AMBIENT, 0},
        {D3DRS_COLORVERTEX, 1},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
        {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    };
    for (const Case& c : cases) {
        // Differs from each default in the table, so an output that was never written cannot pass.
        uint32_t value = 12345;
        ASSERT_EQ(device->GetRenderState(c.state, value), D3D_OK);
        EXPECT_EQ(value, c.initial) << c.state;
    }
}

TEST_F(D3d9Fixture, LightingWithoutLightsIsBlackUnderTheBlackDefaultAmbient)
{
    // OpenGL's own global ambient (0.2 grey) would leave a dim grey here.
    ClearTo(D3DCOLOR_ARGB(255, 0, 0, 255));
    device->SetRenderState(D3DRS_LIGHTING, 1);
    ASSERT_EQ(DrawQuads(Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.5f, 0xFFFFFFFFu)), D3D_OK);
    // The screen was cleared to blue, so black means that the quad was drawn and came out unlit,
    // not that it is missing.
    EXPECT_EQ(Pixel(16, 16), Black);
}

// A position, a normal and a packed colour, as lit meshes are.
struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR color;
};

// The offsets must match LitVertex: three floats are 12 bytes, so the normal starts at 12 and the
// colour at 24. A change to the struct needs the same change here.
const D3DVERTEXELEMENT9 PositionNormalColor[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    D3DDECL_END(),
};

TEST_F(D3d9Fixture, LightsAndTheMaterialLightAQuadFacingTheEye)
{
    // The screen-filling quad lies at z 0.5 with its normal towards the
    // eye (-z), its vertices blue; the material is red, ambient green.
    IDirect3DVertexDeclaration9* lit = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(PositionNormalColor, &lit), D3D_OK);
    const D3DCOLOR blue = D3DCOLOR_ARGB(255, 0, 0, 255);
    // The six corners are in the clockwise order of Quad, so the default culling keeps them; the
    // normals play no part in culling.
    const LitVertex corners[6] = {
        {-1, -1, 0.5f, 0, 0, -1, blue}, {-1, 1, 0.5f, 0, 0, -1, blue}, {1, 1, 0.5f, 0, 0, -1, blue},
        {-1, -1, 0.5f, 0, 0, -1, blue}, {1, 1, 0.5f, 0, 0, -1, blue},  {1, -1, 0.5f, 0, 0, -1, blue},
    };
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof(corners), 0, 0, D3DPOOL_MANAGED, &buffer), D3D_OK);
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, corners, sizeof(corners));
    buffer->Unlock();

    D3DMATERIAL9 material;
    // Diffuse is pure red and ambient pure green, so the channel that lights up tells which of the
    // two a case has used.
    material.Diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    material.Ambient = {0.0f, 1.0f, 0.0f, 1.0f};
    D3DLIGHT9 towards;
    towards.Type = D3DLIGHT_DIRECTIONAL;
    towards.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    // The direction is the way the light travels, +z, so it meets a face whose normal points to -z
    // head on.
    towards.Direction = {0.0f, 0.0f, 1.0f};
    D3DLIGHT9 away = towards;
    away.Direction = {0.0f, 0.0f, -1.0f};
    D3DLIGHT9 point;
    point.Type = D3DLIGHT_POINT;
    point.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    point.Position = {0.0f, 0.0f, -1.0f};
    // The constant term alone divides the light by 2 at any distance within the range.
    point.Attenuation0 = 2.0f;
    point.Range = 100.0f;
    struct Case {
        const char* name;
        const D3DLIGHT9* light; // null: no light enabled
        uint32_t ambient;
        // Whether the vertex colour may replace the material's; at 0 the blue in the vertices is
        // ignored.
        uint32_t colorVertex;
        Rgb expected;
    };
    // The grey ambient of 64 times the material's full green gives 64. For the point light 1.5 /
    // sqrt(4.25) is about 0.73, and half of that times 255 is 93. The light is evaluated at the
    // vertices, so the middle of the quad shows the corners' value and not the stronger one right
    // under the light.
    const Case cases[] = {
        {"no light, black ambient", nullptr, 0, 0, Black},
        {"a light towards the face", &towards, 0, 0, Red},
        {"a light from behind", &away, 0, 0, Black},
        {"grey ambient on the material's ambient", nullptr, D3DCOLOR_ARGB(255, 64, 64, 64), 0, Rgb{0, 64, 0}},
        {"the vertex colour as diffuse", &towards, 0, 1, Blue},
        // Lit at the corners, each 1.5 deep and sqrt(2) off the axis from
        // the light: half of 1.5 / sqrt(4.25) of the red.
        {"a point light at half strength", &point, 0, 0, Rgb{93, 0, 0}},
    };
    device->SetVertexDeclaration(lit);
    device->SetRenderState(D3DRS_LIGHTING, 1);
    ASSERT_EQ(device->SetMaterial(material), D3D_OK);
    for (const Case& c : cases) {
        // White is not among the expected colours, so a quad that failed to appear cannot pass for
        // one that came out black.
        ClearTo(D3DCOLOR_ARGB(255, 255, 255, 255));
        device->SetRenderState(D3DRS_AMBIENT, c.ambient);
        device->SetRenderState(D3DRS_COLORVERTEX, c.colorVertex);
        if (c.light != nullptr) {
            // Set only when the case has a light; otherwise index 3 keeps its old one and is
            // merely switched off below.
            ASSERT_EQ(device->SetLight(3, *c.light), D3D_OK);
        }
        ASSERT_EQ(device->LightEnable(3, c.light != nullptr), D3D_OK);
        device->SetStreamSource(0, buffer, 0, sizeof(LitVertex));
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        const Rgb seen = Pixel(16, 16);
        // Two steps of tolerance for rounding in the lighting.
        EXPECT_NEAR(seen.r, c.expected.r, 2) << c.name;
        EXPECT_NEAR(seen.g, c.expected.g, 2) << c.name;
        EXPECT_NEAR(seen.b, c.expected.b, 2) << c.name;
    }
    device->SetStreamSource(0, nullptr, 0, 0);
    // The fixture's own declaration goes back, so the device no longer holds the one released
    // below.
    device->SetVertexDeclaration(declaration);
    buffer->Release();
    lit->Release();

    D3DLIGHT9 kept;
    // Index 3 still holds the point light of the last case, with its attenuation, as it was set.
    ASSERT_EQ(device->GetLight(3, kept), D3D_OK);
    EXPECT_EQ(kept.Type, D3DLIGHT_POINT);
    EXPECT_FLOAT_EQ(kept.Attenuation0, 2.0f);
    D3DMATERIAL9 read;
    device->GetMaterial(read);
    EXPECT_FLOAT_EQ(read.Diffuse.r, 1.0f);
    // Lights are numbered from 0, so the count itself is the first index refused, for setting and
    // for enabling.
    EXPECT_EQ(device->SetLight(IDirect3DDevice9::LightCount, towards), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->LightEnable(IDirect3DDevice9::LightCount, true), D3DERR_INVALIDCALL);
    D3DLIGHT9 unknown = towards;
    unknown.Type = static_cast<D3DLIGHTTYPE>(0);
    EXPECT_EQ(device->SetLight(0, unknown), D3DERR_INVALIDCALL);
}

// Lights are given through the view: a new view must move them even when
// the lights themselves did not change. Turning both the world and the view
// half round about y leaves the quad where it was on the screen, but turns
// its face away from the light in the world.
TEST_F(D3d9Fixture, ANewViewMovesTheLightsItWasGivenThrough)
{
    IDirect3DVertexDeclaration9* lit = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(PositionNormalColor, &lit), D3D_OK);
    const D3DCOLOR blue = D3DCOLOR_ARGB(255, 0, 0, 255);
    const LitVertex corners[6] = {
        {-1, -1, 0.5f, 0, 0, -1, blue}, {-1, 1, 0.5f, 0, 0, -1, blue}, {1, 1, 0.5f, 0, 0, -1, blue},
        {-1, -1, 0.5f, 0, 0, -1, blue}, {1, 1, 0.5f, 0, 0, -1, blue},  {1, -1, 0.5f, 0, 0, -1, blue},
    };
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof(corners), 0, 0, D3DPOOL_MANAGED, &buffer), D3D_OK);
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, corners, sizeof(corners));
    buffer->Unlock();
    D3DMATERIAL9 material;
    material.Diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    D3DLIGHT9 towards;
    towards.Type = D3DLIGHT_DIRECTIONAL;
    towards.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    towards.Direction = {0.0f, 0.0f, 1.0f};
    device->SetVertexDeclaration(lit);
    device->SetRenderState(D3DRS_LIGHTING, 1);
    // The material's red counts and the blue in the vertices does not.
    device->SetRenderState(D3DRS_COLORVERTEX, 0);
    ASSERT_EQ(device->SetMaterial(material), D3D_OK);
    ASSERT_EQ(device->SetLight(0, towards), D3D_OK);
    ASSERT_EQ(device->LightEnable(0, true), D3D_OK);
    device->SetStreamSource(0, buffer, 0, sizeof(LitVertex));

    // Changes nothing but the screen, so a difference between two calls comes from the transform
    // or the light set in between. The result is returned, which is why the draw is checked with
    // the form that is not fatal.
    const auto draw = [&] {
        ClearTo(D3DCOLOR_ARGB(255, 255, 255, 255));
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        return Pixel(16, 16);
    };
    EXPECT_EQ(draw(), Red);
    // Negates x and z and keeps y. Applied twice it is the identity, so the view undoes what the
    // world does to the positions.
    D3DMATRIX halfTurn{};
    halfTurn.m[0][0] = -1.0f;
    halfTurn.m[1][1] = 1.0f;
    halfTurn.m[2][2] = -1.0f;
    halfTurn.m[3][3] = 1.0f;
    device->SetTransform(D3DTS_WORLD, halfTurn);
    device->SetTransform(D3DTS_VIEW, halfTurn);
    // In the world the normal now points to +z, the way the light travels, so the light comes from
    // behind. If the light had stayed where the old view put it, the quad would still look red.
    EXPECT_EQ(draw(), Black);
    // The light turned with the world brings the face back into it.
    towards.Direction = {0.0f, 0.0f, -1.0f};
    // Travelling towards -z, the light meets the turned normal head on again.
    ASSERT_EQ(device->SetLight(0, towards), D3D_OK);
    EXPECT_EQ(draw(), Red);

    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetVertexDeclaration(declaration);
    buffer->Release();
    lit->Release();
}

TEST_F(D3d9Fixture, TheSecondColourIsAddedUnlitAndStandsForTheMaterialColoursThatNameIt)
{
    // The layout has to agree with the elements below: position at 0, normal at 12, the colours at
    // 24 and 28. The second colour is told from the first by the usage index 1 in its element.
    struct TwoColourVertex {
        float x, y, z;
        float nx, ny, nz;
        D3DCOLOR first;
        D3DCOLOR second;
    };
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 28, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 1},
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* twoColours = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &twoColours), D3D_OK);
    // The first colour blue, the second green, facing the eye.
    const D3DCOLOR blue = D3DCOLOR_ARGB(255, 0, 0, 255);
    const D3DCOLOR green = D3DCOLOR_ARGB(255, 0, 255, 0);
    TwoColourVertex corners[6];
    // The corners in the clockwise order that the default culling keeps.
    const float xy[6][2] = {{-1, -1}, {-1, 1}, {1, 1}, {-1, -1}, {1, 1}, {1, -1}};
    for (int i = 0; i < 6; ++i)
        corners[i] = {xy[i][0], xy[i][1], 0.5f, 0, 0, -1, blue, green};
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof(corners), 0, 0, D3DPOOL_MANAGED, &buffer), D3D_OK);
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, corners, sizeof(corners));
    buffer->Unlock();

    D3DMATERIAL9 material;
    // Red for the material, blue for the first colour and green for the second: the pixel names
    // the source it came from.
    material.Diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    D3DLIGHT9 towards;
    towards.Type = D3DLIGHT_DIRECTIONAL;
    towards.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    towards.Direction = {0.0f, 0.0f, 1.0f};
    ASSERT_EQ(device->SetLight(0, towards), D3D_OK);
    ASSERT_EQ(device->SetMaterial(material), D3D_OK);
    struct Case {
        const char* name;
        bool lit;
        bool specular;
        bool light;
        // Where the lit colour is taken from: the material, or one of the two vertex colours.
        uint32_t diffuseSource;
        uint32_t emissiveSource;
        Rgb expected;
    };
    // Unlit with specular on, the second colour is added to the first: blue plus green gives 0,
    // 255, 255. In the last case no light is on and the ambient is 0, so the emissive colour is
    // the only term left, and it follows the green.
    const Case cases[] = {
        {"unlit: the first colour", false, false, false, D3DMCS_COLOR1, D3DMCS_MATERIAL, Blue},
        {"unlit with specular: the second added", false, true, false, D3DMCS_COLOR1, D3DMCS_MATERIAL, Rgb{0, 255, 255}},
        {"lit, diffuse from the first", true, false, true, D3DMCS_COLOR1, D3DMCS_MATERIAL, Blue},
        {"lit, diffuse from the second", true, false, true, D3DMCS_COLOR2, D3DMCS_MATERIAL, Green},
        {"lit, diffuse from the material", true, false, true, D3DMCS_MATERIAL, D3DMCS_MATERIAL, Red},
        {"lit without lights, emissive from the second", true, false, false, D3DMCS_MATERIAL, D3DMCS_COLOR2, Green},
    };
    device->SetVertexDeclaration(twoColours);
    device->SetRenderState(D3DRS_AMBIENT, 0);
    for (const Case& c : cases) {
        ClearTo(D3DCOLOR_ARGB(255, 255, 255, 255));
        // The lighting, the sources and the light are set for each case, since the case before may
        // have left any of them different.
        device->SetRenderState(D3DRS_LIGHTING, c.lit ? 1 : 0);
        device->SetRenderState(D3DRS_SPECULARENABLE, c.specular ? 1 : 0);
        device->SetRenderState(D3DRS_COLORVERTEX, 1);
        device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, c.diffuseSource);
        device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, c.emissiveSource);
        // The default source for specular is the second colour. Naming the material keeps green
        // from coming in by that way and blurring which source a case is testing.
        device->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
        device->LightEnable(0, c.light);
        device->SetStreamSource(0, buffer, 0, sizeof(TwoColourVertex));
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        const Rgb seen = Pixel(16, 16);
        EXPECT_NEAR(seen.r, c.expected.r, 2) << c.name;
        EXPECT_NEAR(seen.g, c.expected.g, 2) << c.name;
        EXPECT_NEAR(seen.b, c.expected.b, 2) << c.name;
    }
    // The sum ends with the draw: a one-colour draw after it is its colour.
    device->SetRenderState(D3DRS_LIGHTING, 0);
    // Specular is left on for a draw whose vertices have no second colour: if the addition or the
    // last green were still in force, the red would gain green.
    device->SetRenderState(D3DRS_SPECULARENABLE, 1);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetVertexDeclaration(declaration);
    ClearTo(D3DCOLOR_ARGB(255, 0, 0, 0));
    ASSERT_EQ(DrawQuads(Quad(-1, -1, 1, 1, 0.5f, D3DCOLOR_ARGB(255, 255, 0, 0))), D3D_OK);
    // Compared exactly, since an unlit red has nothing to round.
    const Rgb after = Pixel(16, 16);
    EXPECT_EQ(after.r, 255);
    EXPECT_EQ(after.g, 0);
    EXPECT_EQ(after.b, 0);
    device->LightEnable(0, false);
    buffer->Release();
    twoColours->Release();
}

TEST_F(D3d9Fixture, MaterialColoursFollowingBothVertexColoursLightAsIfTheSecondWereTheMaterial)
{
    // A quad of 4 x 4 cells whose corners carry first colours of their own
    // and normals leaning outwards, so each vertex is lit differently.
    struct TwoColourVertex {
        float x, y, z;
        float nx, ny, nz;
        D3DCOLOR first;
        D3DCOLOR second;
    };
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 28, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 1},
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* twoColours = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &twoColours), D3D_OK);
    // The colour the second colour carries, and the material colour the
    // reference draw puts in its place (the same, as OpenGL reads bytes).
    const D3DCOLOR carried = D3DCOLOR_ARGB(255, 64, 160, 96);
    // Divided by 255 so that the material holds the same values as the bytes in the vertices; the
    // two draws could not match otherwise.
    const D3DCOLORVALUE asMaterial = {64 / 255.0f, 160 / 255.0f, 96 / 255.0f, 1.0f};
    // Builds the grid with one second colour shared by its vertices: 4 x 4 cells of 6 vertices are
    // 96, or 32 triangles, the number drawn below. The caller owns the buffer.
    const auto quad = [&](D3DCOLOR second) {
        std::vector<TwoColourVertex> vertices;
        const auto corner = [&](int i, int j) {
            // i and j run from 0 to 4, so the corners go from -1 to 1 in steps of 0.5.
            const float x = -1.0f + i * 0.5f;
            const float y = -1.0f + j * 0.5f;
            // The remainder is taken before 40 is added: for i + j = 7, 210 % 200 = 10 gives 50.
            // Each channel stays within a byte: red reaches 240, green falls to 55 and blue
            // reaches at most 220. The varied colours make a vertex read from the wrong place
            // visible.
            const D3DCOLOR first = D3DCOLOR_ARGB(255, 60 * i, 255 - 50 * j, 40 + 30 * (i + j) % 200);
            return TwoColourVertex{x, y, 0.5f, 0.4f * x, 0.3f * y, 1.0f, first, second};
        };
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                // Bottom left, top left, top right and bottom right of the cell, joined into two
                // triangles along the diagonal from a to c.
                const TwoColourVertex a = corner(i, j), b = corner(i, j + 1), c = corner(i + 1, j + 1),
                                      d = corner(i + 1, j);
                vertices.insert(vertices.end(), {a, b, c, a, c, d});
            }
        IDirect3DVertexBuffer9* buffer = nullptr;
        const uint32_t bytes = static_cast<uint32_t>(vertices.size() * sizeof(TwoColourVertex));
        EXPECT_EQ(device->CreateVertexBuffer(bytes, 0, 0, D3DPOOL_MANAGED, &buffer), D3D_OK);
        void* data = nullptr;
        buffer->Lock(0, 0, &data, 0);
        std::memcpy(data, vertices.data(), bytes);
        buffer->Unlock();
        return buffer;
    };
    D3DLIGHT9 directional;
    directional.Type = D3DLIGHT_DIRECTIONAL;
    directional.Diffuse = {0.6f, 0.6f, 0.6f, 1.0f};
    directional.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    directional.Ambient = {0.2f, 0.2f, 0.2f, 1.0f};
    // The light travels towards -z and the normals point to +z, so the quad is lit. The slant
    // makes its corners differ.
    directional.Direction = {0.2f, -0.1f, -1.0f};
    D3DLIGHT9 point = directional;
    point.Type = D3DLIGHT_POINT;
    // The quad lies at z 0.5, so the light is on the side its normals point to.
    point.Position = {0.3f, 0.2f, 1.5f};
    point.Attenuation0 = 0.5f;
    point.Attenuation1 = 0.3f;
    point.Attenuation2 = 0.1f;
    point.Range = 100.0f;
    D3DLIGHT9 spot = point;
    // The copy keeps the colours, the attenuation and the range of the point light; the position,
    // the direction and the cone are its own.
    spot.Type = D3DLIGHT_SPOT;
    spot.Position = {-0.2f, 0.1f, 2.0f};
    spot.Direction = {0.1f, 0.0f, -1.0f};
    spot.Phi = 0.9f;
    spot.Falloff = 2.0f;
    struct Case {
        const char* name;
        D3DRENDERSTATETYPE source;
        const D3DLIGHT9* light;
        // The normals are longer than 1 away from the middle, about 1.12 at the corners of the
        // quad, so lighting comes out differently with this on and off. Both ways must match the
        // reference.
        bool normalize;
    };
    const Case cases[] = {
        {"specular, directional", D3DRS_SPECULARMATERIALSOURCE, &directional, true},
        {"specular, point", D3DRS_SPECULARMATERIALSOURCE, &point, false},
        {"specular, spot", D3DRS_SPECULARMATERIALSOURCE, &spot, true},
        {"ambient, point", D3DRS_AMBIENTMATERIALSOURCE, &point, true},
        {"emissive, directional", D3DRS_EMISSIVEMATERIALSOURCE, &directional, false},
    };
    IDirect3DVertexBuffer9* buffer = quad(carried);
    device->SetVertexDeclaration(twoColours);
    device->SetStreamSource(0, buffer, 0, sizeof(TwoColourVertex));
    device->SetRenderState(D3DRS_LIGHTING, 1);
    device->SetRenderState(D3DRS_COLORVERTEX, 1);
    device->SetRenderState(D3DRS_SPECULARENABLE, 1);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_ARGB(255, 40, 40, 40));
    // Diffuse follows the first colour in both draws, so once a case's source names the second
    // colour, the draw depends on both at once.
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    // Samples every third pixel in both directions: enough to catch a vertex lit wrongly without
    // reading the whole screen pixel by pixel.
    const auto frame = [&]() {
        std::vector<Rgb> pixels;
        for (int32_t y = 1; y < Size; y += 3)
            for (int32_t x = 1; x < Size; x += 3)
                pixels.push_back(Pixel(x, y));
        return pixels;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(device->SetLight(0, *c.light), D3D_OK);
        device->LightEnable(0, true);
        device->SetRenderState(D3DRS_NORMALIZENORMALS, c.normalize ? 1 : 0);
        // The three sources go back to the material first, because the case before left one of
        // them on the second colour and the reference must not use it.
        for (D3DRENDERSTATETYPE state :
             {D3DRS_SPECULARMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE, D3DRS_EMISSIVEMATERIALSOURCE})
            device->SetRenderState(state, D3DMCS_MATERIAL);
        D3DMATERIAL9 material;
        material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        material.Ambient = {0.3f, 0.3f, 0.3f, 1.0f};
        material.Specular = {0.5f, 0.5f, 0.5f, 1.0f};
        material.Power = 12.0f;
        // Refers to a member of the material, so assigning to it changes the material itself. The
        // device has to be given the material again after each assignment. Emissive is what
        // remains when the case names neither specular nor ambient.
        D3DCOLORVALUE& replaced = c.source == D3DRS_SPECULARMATERIALSOURCE ? material.Specular
                                  : c.source == D3DRS_AMBIENTMATERIALSOURCE ? material.Ambient
                                                                            : material.Emissive;
        // The reference: OpenGL lights it, the colour in the material.
        replaced = asMaterial;
        ASSERT_EQ(device->SetMaterial(material), D3D_OK);
        ClearTo(D3DCOLOR_ARGB(255, 0, 0, 0));
        // 32 triangles, the whole grid of 96 vertices.
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 32), D3D_OK);
        const std::vector<Rgb> reference = frame();
        // Both vertex colours followed: the material's own colour no longer counts.
        replaced = {0.9f, 0.05f, 0.7f, 1.0f};
        // The member now holds a colour far from the one carried by the vertices, so a device that
        // still used it would differ visibly from the reference.
        ASSERT_EQ(device->SetMaterial(material), D3D_OK);
        device->SetRenderState(c.source, D3DMCS_COLOR2);
        ClearTo(D3DCOLOR_ARGB(255, 0, 0, 0));
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 32), D3D_OK);
        const std::vector<Rgb> followed = frame();
        int differing = 0;
        int lit = 0;
        for (size_t i = 0; i < reference.size(); ++i) {
            const Rgb& a = reference[i];
            const Rgb& b = followed[i];
            // Counts the pixels that are clearly not black. Two black frames would agree without
            // proving anything.
            lit += a.r + a.g + a.b > 30 ? 1 : 0;
            if (std::abs(a.r - b.r) > 2 || std::abs(a.g - b.g) > 2 || std::abs(a.b - b.b) > 2)
                ++differing;
        }
        // More than half of the samples must be lit for the comparison to mean something.
        EXPECT_GT(lit, static_cast<int>(reference.size()) / 2);
        // No sample may differ by more than 2 in any channel, so the second way of lighting has to
        // agree with OpenGL over the whole grid and not just at one point.
        EXPECT_EQ(differing, 0);
    }
    // A draw after it is lit by OpenGL again: without lights and ambient
    // only the material's emissive colour shows, not the vertex colours.
    device->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    device->LightEnable(0, false);
    device->SetRenderState(D3DRS_AMBIENT, 0);
    // Emissive is the colour looked for; with the light off and the ambient at 0, the other terms
    // have nothing to multiply.
    D3DMATERIAL9 glowing;
    glowing.Emissive = {0.2f, 0.4f, 0.6f, 1.0f};
    ASSERT_EQ(device->SetMaterial(glowing), D3D_OK);
    ClearTo(D3DCOLOR_ARGB(255, 255, 255, 255));
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 32), D3D_OK);
    const Rgb after = Pixel(16, 16);
    // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153. The white clear lies far from them, so a
    // missing draw would show.
    EXPECT_NEAR(after.r, 0.2f * 255, 2);
    EXPECT_NEAR(after.g, 0.4f * 255, 2);
    EXPECT_NEAR(after.b, 0.6f * 255, 2);
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    // The stream and the declaration are unset before the buffer and the declaration are released.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetVertexDeclaration(declaration);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    buffer->Release();
    twoColours->Release();
}

TEST_F(D3d9Fixture, TheLostCycleRunsLostThenNotResetThenReady)
{
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // Changed from its default so that the end of the test can tell whether the reset restored it.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->ForceLostForTesting(true);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(), D3DERR_DEVICELOST);
    // While the device is still lost, even a reset is refused.
    EXPECT_EQ(device->Reset(parameters), D3DERR_DEVICELOST);
    device->ForceLostForTesting(false);
    // The device can be had again but is not usable yet: until a reset succeeds, presenting fails
    // with the same code.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Present(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(device->Reset(parameters), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(), D3D_OK);
    uint32_t value = 0;
    device->GetRenderState(D3DRS_ZFUNC, value);
    // The reset brought the render states back to their defaults, so a caller has to set its own
    // again afterwards.
    EXPECT_EQ(value, static_cast<uint32_t>(D3DCMP_LESSEQUAL));
}

TEST_F(D3d9Fixture, ShadersStaySetUntilUnsetOrResetAndNeedTheirVersion)
{
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    ASSERT_EQ(device->CreateVertexShader(0, &vertexShader), D3D_OK);
    // No program numbered 7 was made in this test, so creating the shader object only has to keep
    // the handle.
    ASSERT_EQ(device->CreatePixelShader(7, &pixelShader), D3D_OK);
    EXPECT_EQ(pixelShader->GetProgram(), 7u);
    EXPECT_EQ(device->SetVertexShader(vertexShader), D3D_OK);
    EXPECT_EQ(device->SetPixelShader(pixelShader), D3D_OK);
    // The device holds its own reference: ours and its own, then the getter's.
    IDirect3DVertexShader9* setVertex = nullptr;
    IDirect3DPixelShader9* setPixel = nullptr;
    ASSERT_EQ(device->GetVertexShader(&setVertex), D3D_OK);
    ASSERT_EQ(device->GetPixelShader(&setPixel), D3D_OK);
    EXPECT_EQ(setVertex, vertexShader);
    EXPECT_EQ(setPixel, pixelShader);
    // Three references were held: the test's, the device's and the one the getter added. The value
    // returned is what is left.
    EXPECT_EQ(setVertex->Release(), 2u);
    EXPECT_EQ(setPixel->Release(), 2u);
    // Unset by hand, and by a reset.
    device->SetVertexShader(nullptr);
    // With nothing set the getter writes null over the old pointer.
    device->GetVertexShader(&setVertex);
    EXPECT_EQ(setVertex, nullptr);
    // Lost and found again, which leaves the device waiting for a reset.
    device->ForceLostForTesting(true);
    device->ForceLostForTesting(false);
    ASSERT_EQ(device->Reset(parameters), D3D_OK);
    device->GetPixelShader(&setPixel);
    EXPECT_EQ(setPixel, nullptr);
    // Zero means the test's reference was the last: the device gave up its own when the shader was
    // unset here, and during the reset for the pixel shader.
    EXPECT_EQ(vertexShader->Release(), 0u);
    EXPECT_EQ(pixelShader->Release(), 0u);

    // A device whose caps name no shader versions makes none.
    FakeD3d9CapsSource plain;
    plain.adapters[0].caps.VertexShaderVersion = 0;
    plain.adapters[0].caps.PixelShaderVersion = 0;
    IDirect3D9* other = Direct3DCreate9(D3D_SDK_VERSION, &plain);
    ASSERT_NE(other, nullptr);
    IDirect3DDevice9* fixedOnly = nullptr;
    ASSERT_EQ(other->CreateDevice(0, D3DDEVTYPE_HAL, &window, 0x46, parameters, &fixedOnly), D3D_OK);
    // Any pointer that is not null will do. It is not used as a shader; the failed call must
    // replace it with null.
    vertexShader = reinterpret_cast<IDirect3DVertexShader9*>(this);
    EXPECT_EQ(fixedOnly->CreateVertexShader(0, &vertexShader), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(vertexShader, nullptr);
    EXPECT_EQ(fixedOnly->CreatePixelShader(0, &pixelShader), D3DERR_NOTAVAILABLE);
    // A missing output pointer is reported before the missing shader version, which would have
    // given the other code.
    EXPECT_EQ(fixedOnly->CreatePixelShader(0, nullptr), D3DERR_INVALIDCALL);
    fixedOnly->Release();
    other->Release();
}

TEST_F(D3d9Fixture, ResetWaitsForTheDefaultPoolToBeReleased)
{
    IDirect3DVertexBuffer9* dynamic = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexBuffer9* managed = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &dynamic), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(64, D3DUSAGE_DYNAMIC, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &managed), D3D_OK);
    // The two default-pool buffers count, and the managed one does not.
    EXPECT_EQ(device->GetDefaultPoolCount(), 2);
    device->ForceLostForTesting(true);
    device->ForceLostForTesting(false);

    // Refused although the device is ready to be reset, because two resources of the default pool
    // are alive.
    EXPECT_EQ(device->Reset(parameters), D3DERR_INVALIDCALL);
    // Bound to a stream, a buffer lives on until the stream lets it go.
    device->SetStreamSource(0, dynamic, 0, 16);
    dynamic->Release();
    indices->Release();
    // The index buffer is gone, but the vertex buffer lives on through the stream although the
    // test has released it. One is enough to block the reset.
    EXPECT_EQ(device->GetDefaultPoolCount(), 1);
    EXPECT_EQ(device->Reset(parameters), D3DERR_INVALIDCALL);
    device->SetStreamSource(0, nullptr, 0, 0);
    // Taking the buffer off the stream dropped its last reference.
    EXPECT_EQ(device->GetDefaultPoolCount(), 0);
    EXPECT_EQ(device->Reset(parameters), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // The managed buffer lived through the reset without being released first.
    managed->Release();
}

TEST_F(D3d9Fixture, RenderTargetDataCopiesTheBackBufferTopRowFirst)
{
    ClearTo(D3DCOLOR_ARGB(255, 255, 0, 0));
    // One blue row at the top and one green pixel at the bottom right, on red: a copy turned
    // upside down or mirrored would put one of them in the wrong place.
    const D3DRECT top{0, 0, Size, 1};
    ASSERT_EQ(device->Clear(1, &top, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 0, 0, 255), 1.0f, 0), D3D_OK);
    const D3DRECT corner{Size - 1, Size - 1, Size, Size};
    ASSERT_EQ(device->Clear(1, &corner, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 0, 255, 0), 1.0f, 0), D3D_OK);

    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &backBuffer), D3D_OK);
    IDirect3DSurface9* again = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &again), D3D_OK);
    // Asking twice gives the same surface with one more reference, which is released at once.
    EXPECT_EQ(again, backBuffer);
    again->Release();
    IDirect3DSurface9* grab = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(Size, Size, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &grab), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(backBuffer, grab), D3D_OK);

    D3DLOCKED_RECT locked;
    ASSERT_EQ(grab->LockRect(&locked, nullptr, 0), D3D_OK);
    // Four bytes per pixel and no padding between rows.
    ASSERT_EQ(locked.Pitch, Size * 4);
    auto at = [&](int32_t x, int32_t y) {
        uint32_t value = 0;
        std::memcpy(&value, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        // The top byte is masked off, so the checks compare red, green and blue and do not depend
        // on the alpha stored.
        return value & 0xFFFFFFu;
    };
    EXPECT_EQ(at(0, 0), 0x0000FFu);
    EXPECT_EQ(at(Size - 1, 0), 0x0000FFu);
    // The row just under the blue one is red, so the copy is not shifted by a row.
    EXPECT_EQ(at(0, 1), 0xFF0000u);
    EXPECT_EQ(at(Size - 1, Size - 1), 0x00FF00u);
    EXPECT_EQ(at(Size - 2, Size - 1), 0xFF0000u);
    grab->UnlockRect();

    // Only a system-memory surface of the back buffer's size and a 32-bit
    // format takes the copy.
    IDirect3DSurface9* small = nullptr;
    // One row short of the back buffer: the size has to match exactly.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(Size, Size - 1, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &small),
              D3D_OK);
    EXPECT_EQ(device->GetRenderTargetData(backBuffer, small), D3DERR_INVALIDCALL);
    small->Release();
    IDirect3DSurface9* narrow = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(Size, Size, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &narrow), D3D_OK);
    EXPECT_EQ(device->GetRenderTargetData(backBuffer, narrow), D3DERR_INVALIDCALL);
    narrow->Release();
    // The source must be a render target, and a system-memory surface is not one.
    EXPECT_EQ(device->GetRenderTargetData(grab, grab), D3DERR_INVALIDCALL);
    // The back buffer cannot be locked directly, so its pixels are reached through the copy.
    EXPECT_EQ(backBuffer->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);

    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    D3DSURFACE_DESC description;
    depth->GetDesc(description);
    EXPECT_EQ(description.Format, D3DFMT_D24S8);
    EXPECT_EQ(description.Width, static_cast<uint32_t>(Size));
    depth->Release();
    grab->Release();
    backBuffer->Release();
}

TEST_F(D3d9Fixture, SeveralTargetsAreClearedTogetherAndWrittenByAPixelProgram)
{
    // The runtime calls OpenGL through this shared table, so the table has to be loaded while the
    // device's context is current.
    ASSERT_TRUE(GlEntryPoints::Shared().IsPresent() || GlEntryPoints::Shared().LoadFromCurrentContext());
    GlslShaderRuntime runtime(&GlEntryPoints::Shared());
    ASSERT_TRUE(runtime.IsAvailable());
    // Passes positions straight through, so the quad's clip coordinates need no matrices.
    const ShaderRuntime::Handle vertex =
        runtime.CreateProgram(ShaderRuntime::FORMAT_SOURCE, ShaderStage::Vertex,
                              "#version 110\nvoid main() { gl_Position = gl_Vertex; }\n", "main");
    const ShaderRuntime::Handle fragment = runtime.CreateProgram(
        ShaderRuntime::FORMAT_SOURCE, ShaderStage::Fragment,
        "#version 110\nvoid main() { gl_FragData[0] = vec4(1.0, 0.0, 0.0, 1.0); "
        "gl_FragData[1] = vec4(0.0, 1.0, 0.0, 1.0); }\n",
        "main");
    // Zero is the handle of a program that could not be made.
    ASSERT_NE(vertex, 0u);
    ASSERT_NE(fragment, 0u);

    constexpr uint32_t Edge = 8;
    IDirect3DTexture9* textures[2] = {};
    IDirect3DSurface9* targets[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(device->CreateTexture(Edge, Edge, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                        &textures[i]),
                  D3D_OK);
        ASSERT_EQ(textures[i]->GetSurfaceLevel(0, &targets[i]), D3D_OK);
    }
    // Kept so that the window can be made the target again at the end. Inside this test the name
    // hides the fixture's window.
    IDirect3DSurface9* window = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &window), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, targets[0]), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(1, targets[1]), D3D_OK);
    // With no depth surface set, the clear below names the colour target alone and does not go
    // through ClearTo, which asks for depth as well.
    ASSERT_EQ(device->SetDepthStencilSurface(nullptr), D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(Edge, Edge, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy), D3D_OK);
    // Reads the middle pixel of one target through the system-memory copy: row 4 and column 4 of
    // 8. Each call overwrites the copy, so one surface serves both targets.
    const auto centreOf = [&](int index) {
        EXPECT_EQ(device->GetRenderTargetData(targets[index], copy), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(copy->LockRect(&locked, nullptr, 0), D3D_OK);
        uint32_t value = 0;
        std::memcpy(&value, static_cast<uint8_t*>(locked.pBits) + (Edge / 2) * locked.Pitch + (Edge / 2) * 4, 4);
        copy->UnlockRect();
        return value & 0xFFFFFFu;
    };

    // A clear covers both.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 0, 0, 255), 1.0f, 0), D3D_OK);
    EXPECT_EQ(centreOf(0), 0x0000FFu);
    EXPECT_EQ(centreOf(1), 0x0000FFu);
    // The fixed-function pipeline writes the first target only.
    ASSERT_EQ(DrawQuads(Quad(-1, -1, 1, 1, 0.5f, D3DCOLOR_ARGB(255, 255, 255, 0))), D3D_OK);
    EXPECT_EQ(centreOf(0), 0xFFFF00u);
    // The second target keeps the blue of the clear, which shows that the fixed pipeline left it
    // alone.
    EXPECT_EQ(centreOf(1), 0x0000FFu);
    // A pixel program writes each target its own colour. (Its positions are
    // not turned over for the target as the fixed pipeline's are, so the
    // quad's winding is not either.)
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vertex, &vertexShader), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(fragment, &pixelShader), D3D_OK);
    // The programs are enabled and bound through the runtime, and the device is given shader
    // objects made from the same handles. Both are undone after the draw, so that later draws use
    // the fixed pipeline again.
    runtime.EnableStage(ShaderStage::Vertex);
    runtime.EnableStage(ShaderStage::Fragment);
    runtime.BindProgram(vertex);
    runtime.BindProgram(fragment);
    device->SetVertexShader(vertexShader);
    device->SetPixelShader(pixelShader);
    ASSERT_EQ(DrawQuads(Quad(-1, -1, 1, 1, 0.5f, D3DCOLOR_ARGB(255, 255, 255, 255))), D3D_OK);
    runtime.DisableStage(ShaderStage::Vertex);
    runtime.DisableStage(ShaderStage::Fragment);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    // Red and green come from the program's two outputs; the quad's own white does not appear in
    // either.
    EXPECT_EQ(centreOf(0), 0xFF0000u);
    EXPECT_EQ(centreOf(1), 0x00FF00u);
    std::string error, listing;
    // Errors are collected by the runtime, so this catches one that did not show in the pixels.
    EXPECT_FALSE(runtime.TakeError(error, listing)) << error << listing;

    // The second target is taken off and the window put back before the releases, so the device
    // holds no reference to the textures.
    ASSERT_EQ(device->SetRenderTarget(1, nullptr), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, window), D3D_OK);
    vertexShader->Release();
    pixelShader->Release();
    copy->Release();
    window->Release();
    for (int i = 0; i < 2; ++i) {
        targets[i]->Release();
        textures[i]->Release();
    }
}

TEST_F(D3d9Fixture, TexturesDrawnIntoKeepTheirRowsFromTheTop)
{
    ClearTo(D3DCOLOR_ARGB(255, 0, 0, 0));
    constexpr uint32_t Width = 16;
    constexpr uint32_t Height = 8;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(Width, Height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    &texture),
              D3D_OK);
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &target), D3D_OK);
    IDirect3DSurface9* depth = nullptr;
    // The same size as the texture, for use together with it.
    ASSERT_EQ(device->CreateDepthStencilSurface(Width, Height, D3DFMT_D24S8, 0, 0, false, &depth), D3D_OK);
    IDirect3DSurface9* window = nullptr;
    // The window's target and depth surface are kept so that both can be set again later.
    ASSERT_EQ(device->GetRenderTarget(0, &window), D3D_OK);
    IDirect3DSurface9* windowDepth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&windowDepth), D3D_OK);

    ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(depth), D3D_OK);
    IDirect3DSurface9* current = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &current), D3D_OK);
    EXPECT_EQ(current, target);
    // The getter added a reference, and it has to be given back for the pool count at the end to
    // reach zero.
    current->Release();
    // The viewport now spans the texture.
    D3DVIEWPORT9 viewport;
    device->GetViewport(viewport);
    EXPECT_EQ(viewport.Width, Width);
    EXPECT_EQ(viewport.Height, Height);

    ClearTo(D3DCOLOR_ARGB(255, 255, 0, 0));
    // Nearer blue on the left, then farther green over the top half: the
    // depth buffer keeps the blue where they meet.
    ASSERT_EQ(DrawQuads(Quad(-1, -1, -0.5f, 1, 0.2f, D3DCOLOR_ARGB(255, 0, 0, 255))), D3D_OK);
    ASSERT_EQ(DrawQuads(Quad(-1, 0, 1, 1, 0.5f, D3DCOLOR_ARGB(255, 0, 255, 0))), D3D_OK);
    // Counter-clockwise on the target: culled as on the screen.
    std::vector<Vertex> turned = Quad(0.5f, -1, 1, 0, 0.1f, D3DCOLOR_ARGB(255, 255, 255, 255));
    // Exchanging the second and third corner of each triangle reverses its winding and leaves the
    // area it covers unchanged.
    std::swap(turned[1], turned[2]);
    std::swap(turned[4], turned[5]);
    ASSERT_EQ(DrawQuads(turned), D3D_OK);
    // The bottom-left pixel, counted from the top.
    const D3DRECT corner{0, Height - 1, 1, Height};
    // A rectangle in a texture counts its rows from the top as on the screen, so the last row is
    // Height - 1.
    ASSERT_EQ(device->Clear(1, &corner, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 255, 255, 0), 1.0f, 0), D3D_OK);
    // The window saw none of it.
    EXPECT_EQ(Pixel(Size / 2, 2), Black);

    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(Width, Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(target, copy), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(copy->LockRect(&locked, nullptr, 0), D3D_OK);
    auto at = [&](uint32_t x, uint32_t y) {
        uint32_t value = 0;
        std::memcpy(&value, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        return value & 0xFFFFFFu;
    };
    // The texture is 16 x 8. The blue strip covers columns 0 to 3 and the green the top four rows.
    // In the corner (0, 0) they meet, and blue at 0.2 stays in front of green at 0.5. The pixel
    // (15, 6) would be white if the turned quad had not been culled. At the bottom left yellow
    // covers exactly one pixel, and its neighbour is still blue.
    EXPECT_EQ(at(Width - 1, 0), 0x00FF00u) << "the top row first";
    EXPECT_EQ(at(0, 0), 0x0000FFu) << "the nearer draw stays";
    EXPECT_EQ(at(Width / 2, Height - 2), 0xFF0000u);
    EXPECT_EQ(at(Width - 1, Height - 2), 0xFF0000u) << "culled";
    EXPECT_EQ(at(0, Height - 1), 0xFFFF00u) << "the cleared corner";
    EXPECT_EQ(at(1, Height - 1), 0x0000FFu);
    copy->UnlockRect();
    copy->Release();

    // Back to the window, which draws and reads as before.
    ASSERT_EQ(device->SetRenderTarget(0, window), D3D_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(windowDepth), D3D_OK);
    // Setting the window as the target again also gives the viewport its full size back.
    device->GetViewport(viewport);
    EXPECT_EQ(viewport.Width, static_cast<uint32_t>(Size));
    ASSERT_EQ(DrawQuads(Quad(-1, 0, 1, 1, 0.5f, D3DCOLOR_ARGB(255, 0, 255, 0))), D3D_OK);
    // The top half is green and the bottom half still black from the clear at the start, so rows
    // on the window are not turned over after drawing to a texture.
    EXPECT_EQ(Pixel(Size / 2, 2), Green);
    EXPECT_EQ(Pixel(Size / 2, Size - 2), Black);

    // Refused: no first target, a plain surface, a texture not made to be
    // drawn into, a target past the device's count.
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    IDirect3DSurface9* plain = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(Width, Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain), D3D_OK);
    EXPECT_EQ(device->SetRenderTarget(0, plain), D3DERR_INVALIDCALL);
    plain->Release();
    IDirect3DTexture9* sampled = nullptr;
    ASSERT_EQ(device->CreateTexture(Width, Height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &sampled), D3D_OK);
    IDirect3DSurface9* sampledLevel = nullptr;
    ASSERT_EQ(sampled->GetSurfaceLevel(0, &sampledLevel), D3D_OK);
    EXPECT_EQ(device->SetRenderTarget(0, sampledLevel), D3DERR_INVALIDCALL);
    // Each refused surface is released at once, so it cannot disturb the count at the end.
    sampledLevel->Release();
    sampled->Release();
    // Targets are numbered from 0, so the count in the caps is the first index refused.
    EXPECT_EQ(device->SetRenderTarget(caps.adapters[0].caps.NumSimultaneousRTs, target), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateDepthStencilSurface(Width, Height, D3DFMT_A8R8G8B8, 0, 0, false, &plain),
              D3DERR_INVALIDCALL);

    // The depth surface is of the default pool: no reset while it lives.
    EXPECT_GE(device->GetDefaultPoolCount(), 2);
    // With the window set again, the test holds the last references to the texture, its level and
    // the depth surface, and the count must fall to zero.
    target->Release();
    texture->Release();
    depth->Release();
    windowDepth->Release();
    window->Release();
    EXPECT_EQ(device->GetDefaultPoolCount(), 0);
}

TEST_F(D3d9Fixture, OcclusionQueriesCountTheSamplesDrawn)
{
    // A null output only asks whether the type is supported; nothing is made.
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, nullptr), D3D_OK);
    EXPECT_EQ(device->CreateQuery(static_cast<D3DQUERYTYPE>(1), nullptr), D3DERR_NOTAVAILABLE);
    IDirect3DQuery9* query = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query), D3D_OK);
    uint32_t samples = 12345;
    // There is no result before the query has been run, and a query cannot end before it begins.
    EXPECT_EQ(query->GetData(&samples, 4, D3DGETDATA_FLUSH), D3DERR_INVALIDCALL);
    EXPECT_EQ(query->Issue(D3DISSUE_END), D3DERR_INVALIDCALL);

    auto count = [&](const std::vector<Vertex>& vertices) {
        ClearTo(0);
        EXPECT_EQ(query->Issue(D3DISSUE_BEGIN), D3D_OK);
        // A second begin is refused, but the count already running goes on and still gives the
        // right number.
        EXPECT_EQ(query->Issue(D3DISSUE_BEGIN), D3DERR_INVALIDCALL);
        EXPECT_EQ(DrawQuads(vertices), D3D_OK);
        EXPECT_EQ(query->Issue(D3DISSUE_END), D3D_OK);
        uint32_t found = 0xFFFFFFFFu;
        HRESULT result = S_FALSE;
        // The result may arrive after the call that asks for it, and S_FALSE means not yet. The
        // limit on attempts keeps a result that never comes from hanging the test.
        for (int attempt = 0; attempt < 1000 && result == S_FALSE; ++attempt)
            result = query->GetData(&found, 4, D3DGETDATA_FLUSH);
        EXPECT_EQ(result, D3D_OK);
        return found;
    };
    // One sample per pixel: half of the screen, then a quarter. The clear in count resets the
    // depth, so the quad before hides nothing.
    EXPECT_EQ(count(Quad(-1.0f, -1.0f, 0.0f, 1.0f, 0.5f, 0xFFFFFFFF)), static_cast<uint32_t>(Size * Size / 2));
    EXPECT_EQ(count(Quad(-1.0f, -1.0f, 0.0f, 0.0f, 0.5f, 0xFFFFFFFF)), static_cast<uint32_t>(Size * Size / 4));
    // Behind the near plane nothing passes.
    EXPECT_EQ(count(Quad(-1.0f, -1.0f, 1.0f, 1.0f, -0.5f, 0xFFFFFFFF)), 0u);
    uint16_t tooSmall = 0;
    // Two bytes cannot hold the 32-bit count.
    EXPECT_EQ(query->GetData(&tooSmall, 2, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(query->Release(), 0u);
}

TEST_F(D3d9Fixture, TheDisplayModeIsTheDesktops)
{
    SDL_DisplayMode desktop;
    // SDL returns 0 on success.
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(device->GetDisplayMode(0, mode), D3D_OK);
    EXPECT_EQ(mode.Width, static_cast<uint32_t>(desktop.w));
    EXPECT_EQ(mode.Height, static_cast<uint32_t>(desktop.h));
    // A 16-bit desktop is reported as R5G6B5 and any other depth as X8R8G8B8.
    EXPECT_EQ(mode.Format, SDL_BITSPERPIXEL(desktop.format) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8);
    EXPECT_EQ(device->GetDisplayMode(1, mode), D3DERR_INVALIDCALL);
}

TEST_F(D3d9Fixture, ScenesDoNotNest)
{
    // An end needs a begin before it, at the start and again after the scene has closed.
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    // The refused second begin did not disturb the open scene, so a single end closes it.
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
}

TEST_F(D3d9Fixture, DeclarationsEndAtTheMarkerAndRefuseUnknownTypes)
{
    IDirect3DVertexDeclaration9* made = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(D3d9DeviceTestSupport::kPositionColor, &made), D3D_OK);
    // The closing marker is not kept among the elements.
    ASSERT_EQ(made->GetElements().size(), 2u);
    // The colour follows three floats of 4 bytes.
    EXPECT_EQ(made->GetElements()[1].Offset, 12);
    made->Release();

    const D3DVERTEXELEMENT9 unused[] = {{0, 0, D3DDECLTYPE_UNUSED, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    EXPECT_EQ(device->CreateVertexDeclaration(unused, &made), D3DERR_INVALIDCALL);
    // The pointer still held the declaration released above; a refusal must clear it.
    EXPECT_EQ(made, nullptr);
    const D3DVERTEXELEMENT9 badStream[] = {{16, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    EXPECT_EQ(device->CreateVertexDeclaration(badStream, &made), D3DERR_INVALIDCALL);
    // No end marker within the limit.
    std::vector<D3DVERTEXELEMENT9> endless(80, D3DVERTEXELEMENT9{0, 0, D3DDECLTYPE_FLOAT1, 0, 0, 0});
    // The search for the marker has to give up within the 80 elements, or it would read past the
    // end of the vector.
    EXPECT_EQ(device->CreateVertexDeclaration(endless.data(), &made), D3DERR_INVALIDCALL);
}

TEST(IDirect3DDevice9, VerticesOfPrimitives)
{
    struct Case {
        D3DPRIMITIVETYPE type;
        uint32_t primitives;
        uint64_t vertices;
    };
    // A list needs a fixed number of vertices per primitive, a line strip one more than its lines,
    // and a triangle strip or fan two more than its triangles. 0xFFFFFFFF triangles need
    // 0x2FFFFFFFD vertices, which does not fit in 32 bits; a product cut short would look like a
    // small draw. An unknown type gives 0.
    const Case cases[] = {
        {D3DPT_POINTLIST, 10, 10},    {D3DPT_LINELIST, 5, 10},       {D3DPT_LINESTRIP, 9, 10},
        {D3DPT_TRIANGLELIST, 2, 6},   {D3DPT_TRIANGLESTRIP, 2, 4},   {D3DPT_TRIANGLEFAN, 3, 5},
        {D3DPT_TRIANGLELIST, 0xFFFFFFFFu, 0x2FFFFFFFDull},            {static_cast<D3DPRIMITIVETYPE>(0), 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IDirect3DDevice9::VerticesOf(c.type, c.primitives), c.vertices) << c.type << " " << c.primitives;
}

} // namespace IDirect3DDevice9TestLocal
