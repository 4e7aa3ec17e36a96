// Copies between buffers, access objects, colour packing into vertices and
// the checks the memory buffers make on their records.
#include "render/buffers/MemoryIndexBuffer.h"
#include "render/buffers/MemoryVertexBuffer.h"
#include "render/RecordingRenderer.h"
#include "render/buffers/VertexAccess.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace VertexBufferTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

using VD = VertexDeclaration;

// Declares a position of three floats (12 bytes a vertex) and, if asked, a packed colour (4
// bytes), both with usage index 0. positionFirst swaps the order in which the two are added and
// nothing else.
Ptr<MemoryVertexBuffer> Buffer(bool positionFirst, int32_t capacity, bool withColor = true)
{
    Ptr<VD> declaration(new VD());
    if (positionFirst)
        declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, 0);
    if (withColor)
        declaration->AddElement(VD::USAGE_COLOR, VD::TYPE_PACKED_COLOR, 0, 0);
    if (!positionFirst)
        declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, 0);
    return Ptr<MemoryVertexBuffer>(new MemoryVertexBuffer(declaration, capacity));
}

// Numbers the floats and colour bytes up to the capacity, whatever the active quantity is. Float k
// of vertex v becomes base + 3v + k: with base 2, the z of vertex 2 is 2 + 8 = 10. The position
// pointer is used unchecked, so the buffer must have a position stream.
void Fill(MemoryVertexBuffer& buffer, float base)
{
    float* positions = reinterpret_cast<float*>(buffer.GetPointer(VD::USAGE_POSITION, 0, 0));
    for (int32_t i = 0; i < 3 * buffer.GetMaxQuantity(); ++i)
        positions[i] = base + static_cast<float>(i);
    if (uint8_t* colors = buffer.GetPointer(VD::USAGE_COLOR, 0, 0))
        for (int32_t i = 0; i < 4 * buffer.GetMaxQuantity(); ++i)
            colors[i] = static_cast<uint8_t>(i + 1);
}

} // namespace

TEST(VertexBuffer, CopiesEveryElementBetweenReorderedDeclarations)
{
    Ptr<MemoryVertexBuffer> source = Buffer(true, 4);
    Ptr<MemoryVertexBuffer> target = Buffer(false, 4);
    Fill(*source, 1.0f);
    ASSERT_TRUE(target->CopyDataFrom(source, false, false));
    // Looked up by usage, since the elements stand in opposite order in the two declarations. Four
    // vertices make 4 x 12 = 48 bytes of positions and 4 x 4 = 16 bytes of colours.
    EXPECT_EQ(0, std::memcmp(target->GetPointer(VD::USAGE_POSITION, 0, 0), source->GetPointer(VD::USAGE_POSITION, 0, 0),
                             48));
    EXPECT_EQ(0, std::memcmp(target->GetPointer(VD::USAGE_COLOR, 0, 0), source->GetPointer(VD::USAGE_COLOR, 0, 0), 16));
}

TEST(VertexBuffer, AnElementTheSourceLacksIsLeftAlone)
{
    Ptr<MemoryVertexBuffer> source = Buffer(true, 4, false);
    Ptr<MemoryVertexBuffer> target = Buffer(true, 4);
    Fill(*source, 5.0f);
    Fill(*target, 0.0f);
    // The third argument is a vertex number, and 4 is one past the last vertex, so the two
    // pointers enclose all 16 colour bytes. They are saved before the copy, which must report
    // success and still leave them as they were.
    std::vector<uint8_t> colors(target->GetPointer(VD::USAGE_COLOR, 0, 0), target->GetPointer(VD::USAGE_COLOR, 0, 4));
    EXPECT_TRUE(target->CopyDataFrom(source, false, false));
    EXPECT_EQ(reinterpret_cast<float*>(target->GetPointer(VD::USAGE_POSITION, 0, 0))[0], 5.0f);
    EXPECT_TRUE(std::equal(colors.begin(), colors.end(), target->GetPointer(VD::USAGE_COLOR, 0, 0)));
}

TEST(VertexBuffer, DifferentCapacitiesFailSilentlyAndStreamCopiesSayWhy)
{
    Ptr<MemoryVertexBuffer> source = Buffer(true, 4);
    Ptr<MemoryVertexBuffer> target = Buffer(true, 5);
    LogCapture log;
    EXPECT_FALSE(target->CopyDataFrom(source, false, false));
    EXPECT_EQ(log.LineCount(), 0u);
    EXPECT_FALSE(target->CopyStreamFrom(source, VD::USAGE_POSITION, 0, false, false));
    EXPECT_EQ(log.Count("VertexBuffer::CopyStreamFrom: buffer max quantities differ"), 1);
    // A quantity above the capacity is cut to it: 99 becomes 5.
    target->SetQuantity(99);
    EXPECT_EQ(target->GetQuantity(), 5);
}

TEST(VertexBuffer, WriteOnlySourcesAreReadOnlyWhenForced)
{
    Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_STATIC);
    Ptr<FakeHardwareVertexBuffer> hardware(new FakeHardwareVertexBuffer(declaration, 2));
    // Shares declaration and capacity with the hardware buffer, so neither a missing element nor a
    // differing size can make the first copy fail. The last argument, true in the second copy,
    // forces the read.
    Ptr<MemoryVertexBuffer> memory(new MemoryVertexBuffer(declaration, 2));
    LogCapture log;
    EXPECT_FALSE(memory->CopyStreamFrom(hardware, VD::USAGE_POSITION, 0, false, false));
    EXPECT_EQ(log.Count("VertexBuffer::CopyStreamFrom: can not read from write-only or static buffer"), 1);
    EXPECT_TRUE(memory->CopyStreamFrom(hardware, VD::USAGE_POSITION, 0, false, true));
}

TEST(VertexBuffer, MapStreamFromChoosesTheSourceByName)
{
    Ptr<VD> from(new VD());
    from->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 3, 0, "detail");
    Ptr<VD> to(new VD());
    to->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, 0, "detail");
    Ptr<MemoryVertexBuffer> source(new MemoryVertexBuffer(from, 2));
    Ptr<MemoryVertexBuffer> target(new MemoryVertexBuffer(to, 2));
    // Two floats a vertex put index 3 at the second coordinate of vertex 1, the end of the stream.
    // The usage indices are 3 and 0, so what the two elements share is the name.
    reinterpret_cast<float*>(source->GetPointer(VD::USAGE_TEXCOORD, 3, 0))[3] = 0.25f;
    EXPECT_TRUE(target->MapDataFrom(source, false, false));
    EXPECT_EQ(reinterpret_cast<float*>(target->GetPointer(VD::USAGE_TEXCOORD, 0, 0))[3], 0.25f);
}

TEST(VertexAccess, LoadFromOffsetCutsToBothSides)
{
    Ptr<MemoryVertexBuffer> big = Buffer(true, 10, false);
    Ptr<MemoryVertexBuffer> small = Buffer(true, 3, false);
    Fill(*big, 100.0f);
    Fill(*small, 0.0f);
    // A count of 0 sets no limit. The number copied is the smallest of destination - start, the
    // source's capacity and a non-zero count: for {10, 8, 5} that is min(2, 3, 5) = 2, for {3, 2,
    // 0} it is min(1, 10) = 1.
    struct Case {
        int32_t destination, start, count;
        int32_t copied;
    };
    // Into 10 from start 8: at most 2; from a source of 3 at most 3.
    const Case cases[] = {{10, 8, 0, 2}, {10, 8, 5, 2}, {10, 0, 0, 3}, {10, 0, 9, 3}, {3, 0, 0, 3}, {3, 2, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.destination << " " << c.start << " " << c.count);
        Ptr<MemoryVertexBuffer> destination = Buffer(true, c.destination, false);
        MemoryVertexBuffer& source = c.destination == 10 ? *small : *big;
        VertexAccess* to = VertexAccess::Obtain(destination->GetPointer(VD::USAGE_POSITION, 0, 0), 12, c.destination, 0,
                                                VD::TYPE_FLOAT3, true);
        VertexAccess* from = VertexAccess::Obtain(source.GetPointer(VD::USAGE_POSITION, 0, 0), 12,
                                                  source.GetMaxQuantity(), 0, VD::TYPE_FLOAT3, true);
        to->LoadFromOffset(*from, c.start, c.count);
        int32_t written = 0;
        // A non-zero float is the sign of a write, so untouched vertices have to be zero. The
        // small source begins with (0, 1, 2), whose x shows nothing, so at c.start the y is asked
        // too. With start 8, vertex 8 gets (0, 1, 2) and vertex 9 gets (3, 4, 5), which makes 2.
        // The conditional operator binds last and covers the whole || expression.
        for (int32_t i = 0; i < c.destination; ++i)
            written += to->Get<float>(i)[0] != 0.0f || (i == c.start && to->Get<float>(i)[1] != 0.0f) ? 1 : 0;
        EXPECT_EQ(written, c.copied);
        EXPECT_EQ(to->Get<float>(c.start)[1], from->Get<float>(0)[1]);
        VertexAccess::ReleaseVertexAccess(to);
        VertexAccess::ReleaseVertexAccess(from);
    }
}

TEST(VertexAccess, LoadFromRefusesAnotherTypeAndClearZeroes)
{
    Ptr<MemoryVertexBuffer> buffer = Buffer(true, 4);
    Fill(*buffer, 1.0f);
    VertexAccess* positions = VertexAccess::Obtain(buffer->GetPointer(VD::USAGE_POSITION, 0, 0), 12, 4, 0,
                                                   VD::TYPE_FLOAT3, true);
    VertexAccess* colors = VertexAccess::Obtain(buffer->GetPointer(VD::USAGE_COLOR, 0, 0), 4, 4, 0,
                                                VD::TYPE_PACKED_COLOR, true);
    LogCapture log;
    positions->LoadFrom(*colors, 0);
    EXPECT_EQ(log.Count("VertexAccess::LoadFrom: source and destination type does not match"), 1);
    EXPECT_EQ(positions->Get<float>(0)[0], 1.0f);
    positions->Clear();
    // Float 2 of vertex 3 was 1 + 11 = 12, so a zero here shows that clearing reaches the end of
    // the range.
    EXPECT_EQ(positions->Get<float>(3)[2], 0.0f);
    EXPECT_EQ(positions->GetLastElement(), positions->GetElement(3));
    VertexAccess::ReleaseVertexAccess(positions);
    VertexAccess::ReleaseVertexAccess(colors);
}

TEST(VertexAccess, SetColorPacksMemoryColoursLowByteFirstAndClamps)
{
    Ptr<MemoryVertexBuffer> buffer = Buffer(true, 2);
    VertexAccess* colors = VertexAccess::Obtain(buffer->GetPointer(VD::USAGE_COLOR, 0, 0), 4, 2, 0,
                                                VD::TYPE_PACKED_COLOR, true);
    struct Case {
        ColorRGBA color;
        uint8_t bytes[4];
    };
    // Channels are clamped to 0..1, scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so
    // 127, 0.25 gives 63.75 and so 63. The bytes stand in the order red, green, blue, alpha.
    const Case cases[] = {{ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f), {255, 127, 0, 255}},
                          {ColorRGBA(1.5f, -0.5f, 2.0f, 0.25f), {255, 0, 255, 63}}};
    for (const Case& c : cases) {
        colors->SetColor(1, c.color);
        EXPECT_EQ(0, std::memcmp(colors->GetElement(1), c.bytes, 4));
    }
    VertexAccess::ReleaseVertexAccess(colors);
}

TEST(VertexAccess, HardwareColoursUseTheRenderersPacking)
{
    // One vertex of packed colour, preset so that a skipped write can be told from a written one.
    // The false given to Obtain selects the renderer's packing instead of the memory layout.
    uint32_t packed = 0xDEADBEEF;
    VertexAccess* access = VertexAccess::Obtain(reinterpret_cast<uint8_t*>(&packed), 4, 1, 0, VD::TYPE_PACKED_COLOR,
                                                false);
    // No renderer has been made yet to pack the colour, so the vertex must stay as it is; in the
    // block below the RecordingRenderer supplies the packing.
    access->SetColor(0, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(packed, 0xDEADBEEFu);
    {
        RecordingRenderer renderer;
        access->SetColor(0, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
        EXPECT_EQ(packed, 0xFF0000FFu);
    }
    VertexAccess::ReleaseVertexAccess(access);
}

TEST(IndexBuffer, CopyInto16BitKeepsTheLowHalf)
{
    Ptr<MemoryIndexBuffer> memory(new MemoryIndexBuffer(IndexBuffer::HINT_STATIC, 3));
    EXPECT_EQ(memory->GetIndexSize(), 4);
    memory->GetIndices()->GetData()[0] = 0x12345;
    memory->GetIndices()->GetData()[2] = 0x7;
    FakeHardwareIndexBuffer hardware(IndexBuffer::HINT_STATIC, 3);
    // The object lives on the stack. A reference of its own keeps the count from falling to zero,
    // and the object from being deleted, if a Ptr to it is dropped during the copy.
    hardware.IncrementReferences();
    EXPECT_TRUE(hardware.CopyDataFrom(memory, false));
    EXPECT_EQ(hardware.indices[0], 0x2345);
    EXPECT_EQ(hardware.indices[2], 7);
    // A larger destination reads no further than the source holds.
    Ptr<MemoryIndexBuffer> larger(new MemoryIndexBuffer(5));
    EXPECT_TRUE(larger->CopyDataFrom(memory, false));
    EXPECT_EQ(larger->GetIndices()->GetData()[0], 0x12345);
    EXPECT_EQ(larger->GetIndices()->GetData()[4], 0);
}

TEST(MemoryVertexBuffer, RoundTripsAndRefusesStreamsThatDoNotFit)
{
    Ptr<MemoryVertexBuffer> buffer = Buffer(true, 3);
    Fill(*buffer, 2.0f);
    buffer->SetQuantity(2);
    Ptr<Object> loaded = LoadOne(SaveOne(buffer));
    MemoryVertexBuffer* copy = As<MemoryVertexBuffer>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsValid());
    EXPECT_EQ(copy->GetQuantity(), 2);
    // Float 8 is the z of vertex 2, which lies past the active quantity of 2: the whole capacity
    // is saved, not just the active vertices.
    EXPECT_EQ(reinterpret_cast<float*>(copy->GetPointer(VD::USAGE_POSITION, 0, 0))[8], 10.0f);

    // A position stream one vertex short: the buffer is kept empty and invalid.
    std::vector<uint8_t> bytes = SaveOne(buffer);
    const uint8_t count36[] = {36, 0, 0, 0};
    auto at = std::search(bytes.begin(), bytes.end(), count36, count36 + 4);
    ASSERT_NE(at, bytes.end());
    // The length in front of the position data is 3 x 12 = 36 bytes. Length and data are shortened
    // together to 24, so the rest of the record still reads in step and the stream disagrees just
    // with the three vertices of the capacity.
    at[0] = 24;
    bytes.erase(at + 4 + 24, at + 4 + 36);
    LogCapture log;
    Ptr<Object> damaged = LoadOne(bytes);
    MemoryVertexBuffer* invalid = As<MemoryVertexBuffer>(damaged);
    ASSERT_NE(invalid, nullptr);
    EXPECT_FALSE(invalid->IsValid());
    EXPECT_EQ(invalid->GetPointer(VD::USAGE_POSITION, 0, 0), nullptr);
    EXPECT_FALSE(invalid->Lock(VD::USAGE_POSITION, 0));
    EXPECT_EQ(log.Count("does not match its declaration"), 1);
}

TEST(MemoryVertexBuffer, RefusesALockOutsideItsRangeByItself)
{
    // Asked directly, without an interface's checks in front of it.
    Ptr<MemoryVertexBuffer> buffer = Buffer(true, 4);
    struct Case {
        int32_t usage;
        int32_t start;
        int32_t count;
        bool locked;
    };
    // A range fits if start and count are not negative and count is at most 4 - start; the empty
    // range at 4 still fits. Adding 2 and 0x7fffffff would overflow a 32-bit integer, so such a
    // count has to be refused without relying on the sum. The normal has no stream in this buffer.
    const Case cases[] = {
        {VD::USAGE_POSITION, 0, 4, true},       {VD::USAGE_POSITION, 3, 1, true},
        {VD::USAGE_POSITION, 4, 0, true},       {VD::USAGE_POSITION, 0, 5, false},
        {VD::USAGE_POSITION, 4, 1, false},      {VD::USAGE_POSITION, -1, 1, false},
        {VD::USAGE_POSITION, 0, -1, false},     {VD::USAGE_POSITION, 2, 0x7fffffff, false},
        {VD::USAGE_POSITION, 0x7fffffff, 1, false}, {VD::USAGE_NORMAL, 0, 1, false},
        {VD::USAGE_COLOR, 1, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.usage) + " from " + std::to_string(c.start) + " count " + std::to_string(c.count));
        EXPECT_EQ(buffer->Lock(c.usage, 0, c.start, c.count), c.locked);
        if (c.locked)
            buffer->ReleaseLock(c.usage, 0);
    }
}

TEST(MemoryVertexBuffer, UsagesOf16AndMoreMakeNoStreams)
{
    Ptr<VD> declaration(new VD());
    declaration->AddElement(16, VD::TYPE_FLOAT3, 0, 0);
    MemoryVertexBuffer buffer(declaration, 4);
    buffer.IncrementReferences();
    EXPECT_FALSE(buffer.IsValid());
    EXPECT_EQ(buffer.GetStreamCount(), 0);
    EXPECT_EQ(buffer.GetStride(16, 0), -1);
}

TEST(MemoryVertexBuffer, CountsOutsideTheCapacityFailTheLoad)
{
    Ptr<MemoryVertexBuffer> buffer = Buffer(true, 3);
    std::vector<uint8_t> bytes = SaveOne(buffer);
    // Capacity and active quantity, stored next to each other; a new buffer has all its vertices
    // active, so both are 3. Raising the second to 4 makes the load give no object at all, whereas
    // a stream of the wrong length gives an invalid one.
    const uint8_t counts[] = {3, 0, 0, 0, 3, 0, 0, 0};
    auto at = std::search(bytes.begin(), bytes.end(), counts, counts + 8);
    ASSERT_NE(at, bytes.end());
    at[4] = 4;
    LogCapture log;
    EXPECT_EQ(LoadOne(bytes), nullptr);
    EXPECT_EQ(log.Count("VertexBuffer::Load: 4 active vertices of 3"), 1);
}

TEST(MemoryIndexBuffer, AnArrayShorterThanTheCapacityLeavesItEmpty)
{
    Ptr<MemoryIndexBuffer> buffer(new MemoryIndexBuffer(IndexBuffer::HINT_STATIC, 4));
    buffer->GetIndices()->GetData()[3] = 9;
    Ptr<Object> loaded = LoadOne(SaveOne(buffer));
    MemoryIndexBuffer* copy = As<MemoryIndexBuffer>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetIndices()->GetData()[3], 9);
    EXPECT_EQ(copy->GetHint(), IndexBuffer::HINT_STATIC);

    std::vector<uint8_t> bytes = SaveOne(buffer);
    // Twelve bytes are searched for to single out the place in the record. Raising the first
    // number to 5 leaves the array with its four indices, one short of the capacity, and the
    // loaded buffer then reports a capacity of 0 and refuses locks.
    const uint8_t capacity[] = {4, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0};
    auto at = std::search(bytes.begin(), bytes.end(), capacity, capacity + 12);
    ASSERT_NE(at, bytes.end());
    at[0] = 5;
    LogCapture log;
    Ptr<Object> damaged = LoadOne(bytes);
    MemoryIndexBuffer* invalid = As<MemoryIndexBuffer>(damaged);
    ASSERT_NE(invalid, nullptr);
    EXPECT_FALSE(invalid->IsValid());
    EXPECT_EQ(invalid->GetMaxQuantity(), 0);
    EXPECT_FALSE(invalid->Lock(0, 1));
}

} // namespace VertexBufferTestLocal
