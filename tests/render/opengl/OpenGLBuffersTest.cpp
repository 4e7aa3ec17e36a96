// Hardware index and vertex buffers on the real context: mapping, nesting,
// partial locks, sharing, late binding and occlusion queries.
#include "core/system/LogCategories.h"
#include "render/opengl/GlTestContext.h"
#include "render/opengl/OpenGLIndexBuffer.h"
#include "render/opengl/OpenGLVertexBuffer.h"
#include "render/states/ColorState.h"
#include "scene/geometry/IndexInterface.h"
#include "scene/geometry/VertexInterface.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace OpenGLBuffersTestLocal {

using namespace Ro3;
using namespace Ro3Test;
using VD = VertexDeclaration;

namespace {

// Writes base, base + 1 and so on from index start. The buffer must be locked, or GetPointer gives
// null. A failed ASSERT leaves just this helper, and the calling test goes on.
void WriteIndices(OpenGLIndexBuffer& buffer, int32_t start, int32_t count, uint32_t base)
{
    uint32_t* indices = reinterpret_cast<uint32_t*>(buffer.GetPointer(start));
    ASSERT_NE(indices, nullptr);
    for (int32_t i = 0; i < count; ++i)
        indices[i] = base + static_cast<uint32_t>(i);
}

// The Ptr returned keeps the node alive; as a temporary argument it lasts until the DrawFrame call
// it is passed to has finished.
Ptr<Node> Root(std::initializer_list<Spatial*> children)
{
    Ptr<Node> root(new Node());
    for (Spatial* child : children)
        root->AttachChild(child);
    return root;
}

} // namespace

TEST(OpenGLIndexBuffer, PointerOfIndexTenIsFortyBytesOnAndNestedLocksMapOnce)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    Ptr<OpenGLIndexBuffer> buffer(new OpenGLIndexBuffer(IndexBuffer::HINT_DYNAMIC_WRITE, 32));
    ASSERT_TRUE(buffer->IsValid());
    // There is no pointer before the first lock, nor after the last release below.
    EXPECT_EQ(buffer->GetPointer(0), nullptr);
    ASSERT_TRUE(buffer->Lock());
    uint8_t* first = buffer->GetPointer(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(buffer->GetPointer(10), first + 40);
    // The inner lock names a range but only raises the count: the mapping stays where it is and
    // pointers still count from the start of the buffer.
    ASSERT_TRUE(buffer->Lock(4, 4));
    EXPECT_EQ(buffer->GetPointer(0), first);
    EXPECT_EQ(buffer->GetLockCount(), 2);
    buffer->ReleaseLock();
    // One of two locks is released, so the buffer is still mapped at the same address.
    EXPECT_EQ(buffer->GetPointer(0), first);
    buffer->ReleaseLock();
    EXPECT_EQ(buffer->GetPointer(0), nullptr);
    EXPECT_EQ(buffer->GetIndexSize(), 4);
    EXPECT_EQ(buffer->GetStride(), 4);
    // One release too many: the count stays at 0 and does not go negative, which would upset the
    // next lock.
    buffer->ReleaseLock();
    EXPECT_EQ(buffer->GetLockCount(), 0);
}

// A lock of part of the buffer writes those indices and keeps the others; only
// a lock of the whole buffer may drop the old contents.
TEST(OpenGLIndexBuffer, APartialLockKeepsTheIndicesItDoesNotCover)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    Ptr<OpenGLIndexBuffer> buffer(new OpenGLIndexBuffer(IndexBuffer::HINT_DYNAMIC_WRITE, 12));
    ASSERT_TRUE(buffer->IsValid());
    ASSERT_TRUE(buffer->Lock());
    WriteIndices(*buffer, 0, 12, 1000);
    buffer->ReleaseLock();
    // Covers indices 6 to 11, which become 2000 to 2005; indices 0 to 5 must keep 1000 to 1005.
    ASSERT_TRUE(buffer->Lock(6, 6));
    WriteIndices(*buffer, 6, 6, 2000);
    buffer->ReleaseLock();
    // Locked just to read back; the pointer must show both the old and the new half.
    ASSERT_TRUE(buffer->Lock(0, 0));
    const uint32_t* indices = reinterpret_cast<const uint32_t*>(buffer->GetPointer(0));
    ASSERT_NE(indices, nullptr);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(indices[i], 1000u + static_cast<uint32_t>(i)) << i;
    for (int32_t i = 6; i < 12; ++i)
        EXPECT_EQ(indices[i], 2000u + static_cast<uint32_t>(i - 6)) << i;
    buffer->ReleaseLock();
    // The largest index after both writes is 2000 + 5. The first write went up to 1011, so a
    // maximum left over from it would show.
    EXPECT_EQ(buffer->GetMaxIndex(), 2005u);
}

TEST(OpenGLVertexBuffer, OneBufferObjectPerElementAndDefaultHintsAreStored)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    struct Case {
        int32_t hint;
        uint32_t usage;
    };
    // The default hint shares its usage with the static one; the other three have one of their
    // own.
    const Case cases[] = {{VD::HINT_DEFAULT, 0x88E4},
                          {VD::HINT_DYNAMIC_READ_WRITE, 0x88E9},
                          {VD::HINT_DYNAMIC_WRITE, 0x88E8},
                          {VD::HINT_STREAMING, 0x88E0},
                          {VD::HINT_STATIC, 0x88E4}};
    for (const Case& c : cases)
        EXPECT_EQ(OpenGLVertexBuffer::UsageOf(c.hint), c.usage) << c.hint;

    Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_DEFAULT);
    // Usage index 1, not 0, so the calls below must match the index as well as the usage.
    declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 1, VD::HINT_DYNAMIC_WRITE);
    Ptr<OpenGLVertexBuffer> buffer(new OpenGLVertexBuffer(10, declaration.Get()));
    ASSERT_TRUE(buffer->IsValid());
    EXPECT_EQ(buffer->GetElementCount(), 2);
    EXPECT_NE(buffer->GetElementBuffer(0), 0u);
    EXPECT_NE(buffer->GetElementBuffer(1), buffer->GetElementBuffer(0));
    // Two floats make 8 bytes; a normal was never declared, so its stride is -1 and locking it
    // fails.
    EXPECT_EQ(buffer->GetStride(VD::USAGE_TEXCOORD, 1), 8);
    EXPECT_EQ(buffer->GetStride(VD::USAGE_NORMAL, 0), -1);
    EXPECT_FALSE(buffer->Lock(VD::USAGE_NORMAL, 0));
    ASSERT_TRUE(buffer->Lock(VD::USAGE_TEXCOORD, 1));
    // A nested lock from vertex 2 does not move the start: vertex 3 is still 3 * 8 = 24 bytes on.
    ASSERT_TRUE(buffer->Lock(VD::USAGE_TEXCOORD, 1, 2, 3));
    uint8_t* start = buffer->GetPointer(VD::USAGE_TEXCOORD, 1, 0);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(buffer->GetPointer(VD::USAGE_TEXCOORD, 1, 3), start + 24);
    buffer->ReleaseLock(VD::USAGE_TEXCOORD, 1);
    // Locks are counted for the element named, and it takes two releases to undo the two locks.
    EXPECT_EQ(buffer->GetLockCount(VD::USAGE_TEXCOORD, 1), 1);
    buffer->ReleaseLock(VD::USAGE_TEXCOORD, 1);
    EXPECT_EQ(buffer->GetLockCount(VD::USAGE_TEXCOORD, 1), 0);
}

// Two meshes on one shared pair of interfaces draw from one hardware buffer each.
TEST(OpenGLBuffers, SharedInterfacesShareTheirHardwareBuffers)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    Ptr<LMesh> first = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
    first->GetVertices()->SetShared(true);
    first->GetIndices()->SetShared(true);
    // A separate mesh on the very same interfaces, whereas third has equal data in interfaces of
    // its own.
    Ptr<LMesh> second(new LMesh(first->GetIndices(), first->GetVertices()));
    Ptr<LMesh> third = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
    // Listens before the first Bind, since the number of creation messages is what tells sharing
    // from copying.
    LogCapture log(gLogRenderer2);
    first->Bind(gl.renderer, nullptr);
    VertexBuffer* vertices = first->GetVertices()->GetHardwareBuffer();
    ASSERT_NE(vertices, nullptr);
    second->Bind(gl.renderer, nullptr);
    EXPECT_EQ(second->GetVertices()->GetHardwareBuffer(), vertices);
    // Still 1 after two meshes are bound: the second found the buffer on the shared interface.
    EXPECT_EQ(log.Count("OpenGLRenderer2: Creating new hardware VBO"), 1);
    third->Bind(gl.renderer, nullptr);
    EXPECT_NE(third->GetVertices()->GetHardwareBuffer(), vertices);
    EXPECT_EQ(log.Count("OpenGLRenderer2: Creating new hardware VBO"), 2);
}

// A geometry that lost its index buffer is reported, bound again and drawn.
TEST(OpenGLBuffers, AHalfBoundGeometryIsReportedBoundAndDrawn)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
    quad->SetName("half");
    quad->SetGlobalState(Ptr<ColorState>(new ColorState(ColorRGBA(1, 0, 0, 1), true)));
    quad->Bind(gl.renderer, nullptr);
    // Bind made both buffers; dropping the index buffer alone leaves the vertex buffer in place,
    // the uneven state that drawing must notice.
    quad->GetIndices()->ReleaseHardwareBuffer();
    ASSERT_EQ(quad->GetIndices()->GetHardwareBuffer(), nullptr);
    LogCapture log(gLogRenderer2);
    gl.DrawFrame(Root({quad}), ColorRGB(0, 0, 1));
    EXPECT_TRUE(log.Contains("OpenGLRenderer2:DrawElements2: WARNING: inconsistent buffers 'half'"));
    EXPECT_TRUE(log.Contains("OpenGLRenderer2::DrawElements2: WARNING: 'half' was not bound, binding now..."));
    // The quad covers the middle half of the frame, so (32, 32) lies inside it. The background has
    // no red, so 255 must come from the quad.
    EXPECT_EQ(gl.Pixel(32, 32).r, 255);
}

TEST(OpenGLBuffers, OcclusionQueryCountsVisibleSamplesOnly)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    // The camera stands at z = 5, so the quad at 0.5 is the nearer one and the smaller quad at 0
    // lies wholly behind it.
    Ptr<LMesh> front = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
    Ptr<LMesh> hidden = GlTestContext::Quad(-0.25f, -0.25f, 0.25f, 0.25f, 0.0f);
    // Bound first, because the results are read from the hardware buffers that Bind creates.
    front->Bind(gl.renderer, nullptr);
    hidden->Bind(gl.renderer, nullptr);
    ASSERT_TRUE(front->GetVertices()->EnableOcclusionQuery(true));
    ASSERT_TRUE(hidden->GetVertices()->EnableOcclusionQuery(true));
    // The nearer quad has to be drawn first: in the other order the hidden one would pass the
    // depth test before being covered, and its samples would count.
    gl.DrawFrame(Root({front, hidden}));
    // Both start at -1, so the 0 expected for the hidden quad must have been written by the query.
    int32_t visible = -1;
    int32_t behind = -1;
    ASSERT_TRUE(front->GetVertices()->GetHardwareBuffer()->OcclusionQueryResult(true, visible));
    ASSERT_TRUE(hidden->GetVertices()->GetHardwareBuffer()->OcclusionQueryResult(true, behind));
    EXPECT_GT(visible, 0);
    EXPECT_EQ(behind, 0);
}

} // namespace OpenGLBuffersTestLocal
