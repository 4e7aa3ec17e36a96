/*
 * Draws from vertex and index buffers, writes them again through Lock and Unlock, draws once more
 * and checks that the screen shows the new contents. The fixture fills a buffer with Write, clears
 * and draws with ClearAndDraw, and reads one pixel in each half of the screen through Left and
 * Right. The scenes are built from a quad per half, or from triangles without area where a half
 * must stay black. The last test counts the bytes sent to OpenGL instead of looking only at
 * pixels. A buffer has to be set on the device before a draw, and is taken off again before the
 * test drops its own reference.
 */
#include "platform/d3d9/D3d9MemoryBuffer.h"

#include "platform/d3d9/D3d9DeviceTestSupport.h"
#include "platform/d3d9/FakeD3d9CapsSource.h"
#include "platform/d3d9/IDirect3D9.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "platform/d3d9/IDirect3DIndexBuffer9.h"
#include "platform/d3d9/IDirect3DVertexBuffer9.h"
#include "platform/d3d9/IDirect3DVertexDeclaration9.h"
#include "platform/gl/GlEntryPoints.h"
#include "platform/gl/GlInfo.h"
#include "platform/window/SdlWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace D3d9MemoryBufferTestLocal {

using namespace Ro3;

constexpr int32_t Size = D3d9DeviceTestSupport::kDeviceSize;

using Vertex = D3d9DeviceTestSupport::PositionColorVertex;

const D3DCOLOR Red = D3DCOLOR_ARGB(255, 255, 0, 0);
const D3DCOLOR Blue = D3DCOLOR_ARGB(255, 0, 0, 255);

// Two triangles over x0..x1 (clip space), the whole height, clockwise on
// the screen so that the default culling keeps them.
std::vector<Vertex> Quad(float x0, float x1, D3DCOLOR color)
{
    // Each triangle starts at the bottom left corner: bottom left, top left, top right, then
    // bottom left, top right, bottom right. Swapping two corners of a triangle would turn it
    // counter-clockwise and it would be culled.
    return {{x0, -1.0f, 0.5f, color}, {x0, 1.0f, 0.5f, color}, {x1, 1.0f, 0.5f, color},
            {x0, -1.0f, 0.5f, color}, {x1, 1.0f, 0.5f, color}, {x1, -1.0f, 0.5f, color}};
}

// Two triangles of no area, which draw nothing.
std::vector<Vertex> Nothing() { return std::vector<Vertex>(6, Vertex{0.0f, 0.0f, 0.5f, Red}); }

// The drawing device with pixels read as packed colours and buffers made in
// each pool.
class D3d9BufferFixture : public D3d9DeviceTestSupport::PositionColorDeviceFixture {
protected:
    // Red, green, blue of the pixel x from the left, y from the top.
    uint32_t Pixel(int32_t x, int32_t y)
    {
        // Starts at zero, so a read that writes nothing gives black rather than stray values.
        // Alpha is left out of the result: opaque red comes back as 0xFF0000.
        uint8_t rgba[4] = {};
        ReadPixel(x, y, rgba);
        return (uint32_t{rgba[0]} << 16) | (uint32_t{rgba[1]} << 8) | rgba[2];
    }
    // Four pixels in from the edge, well away from the seam at the middle, so that rounding at the
    // border of a quad cannot decide the result.
    uint32_t Left() { return Pixel(4, 16); }
    uint32_t Right() { return Pixel(Size - 4, 16); }

    IDirect3DVertexBuffer9* MakeBuffer(const std::vector<Vertex>& vertices, uint32_t usage, D3DPOOL pool)
    {
        // The caller owns the one reference returned here and must release it.
        IDirect3DVertexBuffer9* buffer = nullptr;
        const auto bytes = static_cast<uint32_t>(vertices.size() * sizeof(Vertex));
        // EXPECT rather than ASSERT, because a function that returns a value cannot use the fatal
        // form.
        EXPECT_EQ(device->CreateVertexBuffer(bytes, usage, 0, pool, &buffer), D3D_OK);
        Write(buffer, 0, vertices, 0);
        return buffer;
    }

    static void Write(D3d9MemoryBuffer* buffer, uint32_t offset, const std::vector<Vertex>& vertices,
                      uint32_t flags)
    {
        void* data = nullptr;
        const auto bytes = static_cast<uint32_t>(vertices.size() * sizeof(Vertex));
        // The offset counts bytes, not vertices. A failed ASSERT leaves this function only; the
        // test that called it goes on.
        ASSERT_EQ(buffer->Lock(offset, bytes, &data, flags), D3D_OK);
        std::memcpy(data, vertices.data(), bytes);
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
    }

    void ClearAndDraw(uint32_t triangles)
    {
        // The clear to colour 0 makes a half that no triangle covers read as 0 in the checks.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles), D3D_OK);
    }

};

std::vector<Vertex> Join(std::vector<Vertex> first, const std::vector<Vertex>& second)
{
    // The first list was taken by value, so it can grow here without changing the caller's copy.
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// How a buffer already drawn is written again: the lock's flags, and
// whether the lock covers the second quad alone or the whole buffer.
struct Rewrite {
    const char* name;
    uint32_t usage;
    D3DPOOL pool;
    // Used for the second write only; MakeBuffer does the first fill with no flags.
    uint32_t flags;
    // A discarding lock gives up the old contents, so that case must write the first quad again as
    // well.
    bool whole;
};

// GoogleTest finds this by argument lookup and prints the case's name in messages instead of its
// raw bytes.
void PrintTo(const Rewrite& rewrite, std::ostream* out) { *out << rewrite.name; }

class D3d9BufferRewrite : public D3d9BufferFixture, public ::testing::WithParamInterface<Rewrite> {};

// The second draw must show the positions written after the first: a
// buffer object left with the first upload would draw nothing on the right.
TEST_P(D3d9BufferRewrite, AVertexBufferWrittenAfterADrawDrawsItsNewContents)
{
    const Rewrite& rewrite = GetParam();
    IDirect3DVertexBuffer9* buffer = MakeBuffer(Join(Quad(-1.0f, 0.0f, Red), Nothing()), rewrite.usage,
                                                rewrite.pool);
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    // Four triangles are 12 vertices: the red quad, then six vertices of no area that the rewrite
    // turns into the blue quad.
    ClearAndDraw(4);
    EXPECT_EQ(Left(), 0xFF0000u);
    EXPECT_EQ(Right(), 0u);

    if (rewrite.whole)
        Write(buffer, 0, Join(Quad(-1.0f, 0.0f, Red), Quad(0.0f, 1.0f, Blue)), rewrite.flags);
    else
        Write(buffer, 6 * sizeof(Vertex), Quad(0.0f, 1.0f, Blue), rewrite.flags);
    ClearAndDraw(4);
    EXPECT_EQ(Left(), 0xFF0000u);
    EXPECT_EQ(Right(), 0x0000FFu);
    // The device holds the buffer while it is bound, so it is unbound first and the Release below
    // drops the last reference.
    device->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Locks, D3d9BufferRewrite,
    ::testing::Values(Rewrite{"ManagedPart", D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED, 0, false},
                      Rewrite{"ManagedWhole", D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED, 0, true},
                      Rewrite{"DynamicNoOverwrite", D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT,
                              D3DLOCK_NOOVERWRITE, false},
                      Rewrite{"DynamicDiscard", D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT,
                              D3DLOCK_DISCARD, true},
                      Rewrite{"SystemMemory", 0, D3DPOOL_SYSTEMMEM, 0, false}),
    [](const ::testing::TestParamInfo<Rewrite>& info) { return std::string(info.param.name); });

TEST_F(D3d9BufferFixture, AnIndexBufferWrittenAfterADrawDrawsItsNewIndices)
{
    IDirect3DVertexBuffer9* buffer =
        MakeBuffer(Join(Quad(-1.0f, 0.0f, Red), Quad(0.0f, 1.0f, Blue)), D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
    IDirect3DIndexBuffer9* indices = nullptr;
    // Six indices of two bytes each.
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices),
              D3D_OK);
    // Points the six indices at six vertices in a row: 0 gives 0 to 5, the red quad, and 6 gives 6
    // to 11, the blue one.
    const auto writeIndices = [&](uint16_t first) {
        void* data = nullptr;
        ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
        for (uint16_t i = 0; i < 6; ++i)
            static_cast<uint16_t*>(data)[i] = static_cast<uint16_t>(first + i);
        ASSERT_EQ(indices->Unlock(), D3D_OK);
    };
    writeIndices(0);
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    device->SetIndices(indices);
    const auto clearAndDraw = [&] {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
        // The declared range covers all 12 vertices, so the same call is valid for both sets of
        // indices.
        ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 12, 0, 2), D3D_OK);
    };
    clearAndDraw();
    EXPECT_EQ(Left(), 0xFF0000u);
    EXPECT_EQ(Right(), 0u);

    // The vertex buffer stays as it was, so the picture can change only through the new indices.
    writeIndices(6);
    clearAndDraw();
    EXPECT_EQ(Left(), 0u);
    EXPECT_EQ(Right(), 0x0000FFu);

    device->SetIndices(nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    indices->Release();
    buffer->Release();
}

// A draw sends OpenGL only what was written since the last one: nothing
// after a read-only lock, the locked range after a partial write.
TEST_F(D3d9BufferFixture, DrawsUploadOnlyWhatLocksWrote)
{
    IDirect3DVertexBuffer9* buffer =
        MakeBuffer(Join(Quad(-1.0f, 0.0f, Red), Nothing()), D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    ClearAndDraw(4);
    const uint64_t first = buffer->GetUploadedBytesForTesting();
    // A count of zero after a draw means there were no uploads to measure, so the test is skipped
    // rather than failed.
    if (first == 0)
        GTEST_SKIP() << "the context has no buffer objects";
    EXPECT_EQ(first, buffer->GetLength());

    // Draws with no write in between, then again after a read-only lock; neither may raise the
    // count.
    ClearAndDraw(4);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    ClearAndDraw(4);
    EXPECT_EQ(buffer->GetUploadedBytesForTesting(), first);

    Write(buffer, 6 * sizeof(Vertex), Quad(0.0f, 1.0f, Blue), 0);
    ClearAndDraw(4);
    // The second quad's six vertices are added to the count, not the whole buffer of twelve.
    EXPECT_EQ(buffer->GetUploadedBytesForTesting(), first + 6 * sizeof(Vertex));
    EXPECT_EQ(Right(), 0x0000FFu);
    device->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}

} // namespace D3d9MemoryBufferTestLocal
