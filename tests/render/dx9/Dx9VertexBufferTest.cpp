// The Direct3D 9 renderer's hardware buffers (streams by hint, nested locks,
// streamed locks, 16-bit indices) and its combiner records.
#include "platform/d3d9/FakeD3d9CapsSource.h"
#include "platform/d3d9/IDirect3DDevice9.h"
#include "render/dx9/Dx9IndexBuffer.h"
#include "render/dx9/Dx9Tables.h"
#include "render/dx9/Dx9TestContext.h"
#include "render/dx9/Dx9VertexBuffer.h"
#include "render/textures/BlendParams.h"

#include <gtest/gtest.h>

namespace Dx9VertexBufferTestLocal {

using namespace Ro3;
using namespace Ro3Test;
using VD = VertexDeclaration;

namespace {

// Position (static), texture coordinates (streamed) and colour (written).
Ptr<VD> MixedDeclaration()
{
    Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_STATIC);
    declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, VD::HINT_STREAMING);
    declaration->AddElement(VD::USAGE_COLOR, VD::TYPE_PACKED_COLOR, 0, VD::HINT_DYNAMIC_WRITE);
    return declaration;
}

} // namespace

TEST(Dx9VertexBuffer, ElementsGoIntoOneStreamPerHintInHintOrder)
{
    FakeD3d9CapsSource caps;
    caps.adapters[0].caps.MaxStreams = 4;
    Dx9TestContext dx(16, 16, Renderer::FrameBufferDescription(), &caps);
    ASSERT_TRUE(dx.IsReady());
    Ptr<Dx9VertexBuffer> buffer(new Dx9VertexBuffer(MixedDeclaration().Get(), 10, dx.renderer->GetDevice(), 1000));
    ASSERT_TRUE(buffer->IsValid());
    ASSERT_EQ(buffer->GetStreamCount(), 3);
    EXPECT_EQ(buffer->GetStreamOf(VD::USAGE_COLOR, 0), 0);
    EXPECT_EQ(buffer->GetStreamHint(0), VD::HINT_DYNAMIC_WRITE);
    EXPECT_EQ(buffer->GetStreamOf(VD::USAGE_TEXCOORD, 0), 1);
    EXPECT_EQ(buffer->GetStreamHint(1), VD::HINT_STREAMING);
    EXPECT_EQ(buffer->GetStreamOf(VD::USAGE_POSITION, 0), 2);
    EXPECT_EQ(buffer->GetStreamHint(2), VD::HINT_STATIC);
    EXPECT_EQ(buffer->GetStreamStride(2), 12);
    // The declaration ends with its end marker.
    EXPECT_EQ(buffer->GetElements().back().Stream, 0xFF);
}

TEST(Dx9VertexBuffer, AOneStreamDeviceGetsEveryElementInDeclarationOrder)
{
    FakeD3d9CapsSource caps;
    caps.adapters[0].caps.MaxStreams = 1;
    Dx9TestContext dx(16, 16, Renderer::FrameBufferDescription(), &caps);
    ASSERT_TRUE(dx.IsReady());
    Ptr<Dx9VertexBuffer> buffer(new Dx9VertexBuffer(MixedDeclaration().Get(), 10, dx.renderer->GetDevice(), 1000));
    ASSERT_TRUE(buffer->IsValid());
    ASSERT_EQ(buffer->GetStreamCount(), 1);
    EXPECT_EQ(buffer->GetStreamStride(0), 24);
    EXPECT_EQ(buffer->GetStreamHint(0), VD::HINT_STATIC);
    EXPECT_EQ(buffer->GetOffsetOf(VD::USAGE_POSITION, 0), 0);
    EXPECT_EQ(buffer->GetOffsetOf(VD::USAGE_TEXCOORD, 0), 12);
    EXPECT_EQ(buffer->GetOffsetOf(VD::USAGE_COLOR, 0), 20);
}

TEST(Dx9VertexBuffer, LocksNestAndStreamedLocksDiscardOncePerDraw)
{
    Dx9TestContext dx(16, 16);
    ASSERT_TRUE(dx.IsReady());
    Ptr<Dx9VertexBuffer> buffer(new Dx9VertexBuffer(MixedDeclaration().Get(), 10, dx.renderer->GetDevice(), 1000));
    ASSERT_TRUE(buffer->IsValid());
    const int32_t streamed = buffer->GetStreamOf(VD::USAGE_TEXCOORD, 0);
    ASSERT_TRUE(buffer->Lock(VD::USAGE_TEXCOORD, 0));
    EXPECT_EQ(buffer->GetLastLockFlags(streamed), D3DLOCK_DISCARD);
    ASSERT_TRUE(buffer->Lock(VD::USAGE_TEXCOORD, 0));
    EXPECT_EQ(buffer->GetLockCount(streamed), 2);
    uint8_t* first = buffer->GetPointer(VD::USAGE_TEXCOORD, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(buffer->GetPointer(VD::USAGE_TEXCOORD, 0, 3), first + 3 * buffer->GetStreamStride(streamed));
    buffer->ReleaseLock(VD::USAGE_TEXCOORD, 0);
    EXPECT_NE(buffer->GetPointer(VD::USAGE_TEXCOORD, 0, 0), nullptr);
    buffer->ReleaseLock(VD::USAGE_TEXCOORD, 0);
    EXPECT_EQ(buffer->GetPointer(VD::USAGE_TEXCOORD, 0, 0), nullptr);
    // Within the same draw the stream is written without overwriting.
    ASSERT_TRUE(buffer->Lock(VD::USAGE_TEXCOORD, 0));
    EXPECT_EQ(buffer->GetLastLockFlags(streamed), D3DLOCK_NOOVERWRITE);
    buffer->ReleaseLock(VD::USAGE_TEXCOORD, 0);
    buffer->ClearDiscards();
    ASSERT_TRUE(buffer->Lock(VD::USAGE_TEXCOORD, 0));
    EXPECT_EQ(buffer->GetLastLockFlags(streamed), D3DLOCK_DISCARD);
    buffer->ReleaseLock(VD::USAGE_TEXCOORD, 0);
    // Outside the capacity nothing is locked.
    EXPECT_FALSE(buffer->Lock(VD::USAGE_POSITION, 0, 5, 6));
    EXPECT_FALSE(buffer->Lock(VD::USAGE_NORMAL, 0));
}

TEST(Dx9VertexBuffer, ACapacityAboveTheDeviceLimitIsRefused)
{
    Dx9TestContext dx(16, 16);
    ASSERT_TRUE(dx.IsReady());
    Ptr<Dx9VertexBuffer> buffer(new Dx9VertexBuffer(MixedDeclaration().Get(), 11, dx.renderer->GetDevice(), 10));
    EXPECT_FALSE(buffer->IsValid());
}

TEST(Dx9IndexBuffer, IndicesAreShortUnlessTheDeviceIndexesFurther)
{
    FakeD3d9CapsSource caps;
    caps.adapters[0].caps.MaxVertexIndex = 0xFFFF;
    {
        Dx9TestContext dx(16, 16, Renderer::FrameBufferDescription(), &caps);
        ASSERT_TRUE(dx.IsReady());
        Ptr<Dx9IndexBuffer> buffer(new Dx9IndexBuffer(IndexBuffer::HINT_STATIC, 30, dx.renderer->GetDevice()));
        ASSERT_TRUE(buffer->IsValid());
        EXPECT_EQ(buffer->GetIndexSize(), 2);
        ASSERT_TRUE(buffer->Lock(0, 30));
        EXPECT_EQ(buffer->GetPointer(10), buffer->GetPointer(0) + 20);
        EXPECT_FALSE(buffer->Lock(20, 11));
        buffer->ReleaseLock();
    }
    caps.adapters[0].caps.MaxVertexIndex = 0x10001;
    Dx9TestContext dx(16, 16, Renderer::FrameBufferDescription(), &caps);
    ASSERT_TRUE(dx.IsReady());
    Ptr<Dx9IndexBuffer> buffer(new Dx9IndexBuffer(IndexBuffer::HINT_STATIC, 30, dx.renderer->GetDevice()));
    EXPECT_EQ(buffer->GetIndexSize(), 4);
}

TEST(Dx9Tables, CombineWordsBecomeCombinerRecords)
{
    struct Case {
        const char* name;
        int32_t colorFunction, colorScale, alphaFunction, alphaScale;
        uint32_t colorOperation, alphaOperation;
    };
    const Case cases[] = {
        {"modulate twice", 1, 1, 1, 0, D3DTOP_MODULATE2X, D3DTOP_MODULATE},
        {"modulate four times", 1, 2, 2, 0, D3DTOP_MODULATE4X, D3DTOP_ADD},
        {"add signed twice", 3, 1, 4, 0, D3DTOP_ADDSIGNED2X, D3DTOP_SUBTRACT},
        {"interpolate and dot", 5, 0, 6, 0, D3DTOP_LERP, D3DTOP_DOTPRODUCT3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t words[16] = {};
        words[0] = c.colorFunction;
        words[1] = c.alphaFunction;
        words[14] = c.colorScale;
        words[15] = c.alphaScale;
        words[2] = BlendParams::CS_TEXTURE;
        words[3] = BlendParams::CS_PREVIOUS;
        words[8] = 1; // one minus the texture's colour
        Dx9Tables::StageRecord color, alpha;
        Dx9Tables::StageRecords(BlendParams::AM_COMBINE, words, color, alpha);
        EXPECT_EQ(color.operation, c.colorOperation);
        EXPECT_EQ(alpha.operation, c.alphaOperation);
        EXPECT_EQ(color.argument1, D3DTA_TEXTURE | D3DTA_COMPLEMENT);
        EXPECT_EQ(color.argument2, D3DTA_CURRENT);
    }
    // Add at twice the scale cannot be done: with the other half made, that
    // half falls back to the default and the failed one selects the diffuse.
    int32_t words[16] = {};
    words[0] = 2;
    words[14] = 1;
    words[1] = 1;
    Dx9Tables::StageRecord color, alpha;
    Dx9Tables::StageRecords(BlendParams::AM_COMBINE, words, color, alpha);
    EXPECT_EQ(color.operation, static_cast<uint32_t>(D3DTOP_SELECTARG1));
    EXPECT_EQ(color.argument1, D3DTA_DIFFUSE);
    EXPECT_TRUE(alpha == Dx9Tables::DefaultRecord());
    // The blend mode interpolates the texture factor and the colour by the texture.
    Dx9Tables::StageRecords(BlendParams::AM_BLEND, nullptr, color, alpha);
    EXPECT_EQ(color.operation, static_cast<uint32_t>(D3DTOP_LERP));
    EXPECT_EQ(color.argument0, D3DTA_TEXTURE);
    EXPECT_EQ(color.argument1, D3DTA_TFACTOR);
    EXPECT_EQ(color.argument2, D3DTA_CURRENT);
}

TEST(Dx9Tables, CullingDropsTheFacesTheOpenGlRendererDrops)
{
    // Counter-clockwise fronts with back faces culled: the clockwise ones go.
    EXPECT_EQ(Dx9Tables::Cull(0, 1), static_cast<uint32_t>(D3DCULL_CW));
    EXPECT_EQ(Dx9Tables::Cull(0, 0), static_cast<uint32_t>(D3DCULL_CCW));
    EXPECT_EQ(Dx9Tables::Cull(1, 1), static_cast<uint32_t>(D3DCULL_CCW));
    EXPECT_EQ(Dx9Tables::Cull(1, 0), static_cast<uint32_t>(D3DCULL_CW));
    EXPECT_EQ(Dx9Tables::Wrap(3), static_cast<uint32_t>(D3DTADDRESS_CLAMP));
    EXPECT_EQ(Dx9Tables::Compare(8), static_cast<uint32_t>(D3DCMP_ALWAYS));
    EXPECT_EQ(Dx9Tables::PackTruncated(ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f)), 0xFFFF7F00u);
}

} // namespace Dx9VertexBufferTestLocal
