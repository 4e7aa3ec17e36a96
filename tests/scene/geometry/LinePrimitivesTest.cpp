// Lockable polylines and line batches, the plain polylines and point sets, and
// screen polygons: how they build their primitives and what their records
// hold.
#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"
#include "render/states/ColorState.h"
#include "scene/geometry/IndexValues.h"
#include "scene/geometry/LPolyline.h"
#include "scene/geometry/LineBatch.h"
#include "scene/geometry/Polyline.h"
#include "scene/geometry/Polypoint.h"
#include "scene/geometry/ScreenPolygon.h"
#include "support/LogCapture.h"
#include "support/ObjectFileBytes.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace LinePrimitivesTestLocal {

using namespace Ro3;
using Ro3Test::As;
using Ro3Test::LoadOne;
using Ro3Test::SaveOne;

// Point i is (i, i * i, -1), so no two points are equal and a skipped or swapped one shows in a
// comparison. Points(4) ends at (3, 9, -1).
Array<Vector3f> Points(int32_t count)
{
    Array<Vector3f> points;
    for (int32_t i = 0; i < count; ++i)
        points.Append(Vector3f(static_cast<float>(i), static_cast<float>(i * i), -1.0f));
    return points;
}

// Point i is (i, 2, 3). The buffer is handed to the Vector3fArray and not freed here. The count
// must not be negative: the cast to size_t would turn it into a huge allocation.
Ptr<Vector3fArray> PointArray(int32_t count)
{
    auto* data = new Vector3f[static_cast<size_t>(count)];
    for (int32_t i = 0; i < count; ++i)
        data[i] = Vector3f(static_cast<float>(i), 2.0f, 3.0f);
    Ptr<Vector3fArray> array(new Vector3fArray(count, data, 0));
    array->SetName("points");
    return array;
}

// Copies the positions out under a read lock, so the result stays usable after the access is
// released. The null check is an EXPECT plus an early return because gtest's ASSERT macros only
// work in functions that return void; a null access therefore yields an empty vector and a
// recorded failure.
std::vector<Vector3f> ReadPositions(LockableGeometry& geometry)
{
    std::vector<Vector3f> positions;
    VertexInterface* vertices = geometry.GetVertices();
    VertexAccess* access = vertices->GetVertexAccess(VertexInterface::READ, VertexDeclaration::USAGE_POSITION, 0, true);
    EXPECT_NE(access, nullptr);
    if (access == nullptr)
        return positions;
    for (int32_t i = 0; i < vertices->GetVertexQuantity(); ++i) {
        const float* values = access->Get<float>(i);
        positions.emplace_back(values[0], values[1], values[2]);
    }
    vertices->ReleaseVertexAccess(access);
    return positions;
}

// The counterpart of ReadPositions for the index buffer. Values go through ReadIndexValue instead
// of a fixed-type Get, so the tests compare plain uint32_t numbers and don't depend on how the
// buffer stores an index.
std::vector<uint32_t> ReadIndices(LockableGeometry& geometry)
{
    std::vector<uint32_t> values;
    IndexInterface* indices = geometry.GetIndices();
    VertexAccess* access = indices->GetIndexAccess(IndexInterface::READ, true);
    EXPECT_NE(access, nullptr);
    if (access == nullptr)
        return values;
    for (int32_t i = 0; i < indices->GetIndexQuantity(); ++i)
        values.push_back(ReadIndexValue(*access, i));
    indices->ReleaseIndexAccess(access);
    return values;
}

// Where the record of the first object of a type ends in a saved file: at
// the type name of the record after it (every type name starts "Ro3."), or
// at the end of the file.
size_t RecordEnd(const std::vector<uint8_t>& bytes, const std::string& typeName)
{
    // Built from the byte range, the string keeps embedded zero bytes, so find() searches the
    // whole file and its results are byte offsets.
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find(typeName);
    const size_t next = text.find("Ro3.", at + typeName.size());
    // The four bytes ahead of the next type name already belong to the next record, hence the step
    // back. Callers subtract field sizes from this end to reach the last fields of a record.
    return next == std::string::npos ? bytes.size() : next - 4;
}

TEST(LPolyline, FlagsChooseSegmentsStripOrLoop)
{
    struct Case {
        bool closed;
        bool contiguous;
        int32_t primitive;
    };
    // Primitive 3 needs both flags, 2 is open and contiguous, and 1 is the result whenever the
    // line is not contiguous, whatever the closed flag says.
    const Case cases[] = {{true, true, 3}, {false, true, 2}, {false, false, 1}, {true, false, 1}};
    for (const Case& c : cases) {
        Ptr<LPolyline> line(new LPolyline(Points(4), c.closed, c.contiguous));
        EXPECT_EQ(line->GetPrimitiveType(), c.primitive) << c.closed << c.contiguous;
        EXPECT_EQ(line->IsClosed(), c.closed);
        EXPECT_EQ(line->IsContiguous(), c.contiguous);
        // The static mapping has to agree with what the constructor chose for the same flags.
        EXPECT_EQ(Polyline::PrimitiveTypeFor(c.closed, c.contiguous), c.primitive);
    }
}

TEST(LPolyline, WritesEveryPointAndIndicesInOrder)
{
    // A closed line gets no extra index back to its start: four points still give the indices 0 to
    // 3, and closing the loop is left to the primitive type.
    Ptr<LPolyline> line(new LPolyline(Points(4), true, true));
    EXPECT_EQ(line->GetStoredCount(), 4);
    ASSERT_EQ(line->GetVertices()->GetVertexQuantity(), 4);
    EXPECT_EQ(ReadIndices(*line), (std::vector<uint32_t>{0, 1, 2, 3}));
    const std::vector<Vector3f> positions = ReadPositions(*line);
    // Has to be an ASSERT, since the loop below indexes positions up to 3.
    ASSERT_EQ(positions.size(), 4u);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(positions[static_cast<size_t>(i)], Points(4)[i]) << i;
    EXPECT_EQ(line->GetVertices()->GetDeclaration()->GetElementHint(0), VertexDeclaration::HINT_DYNAMIC_READ_WRITE);
    // The bound encloses the points (the last lies at (3, 9, -1)).
    EXPECT_GE(line->GetModelBound()->GetRadius(), 4.0f);
}

TEST(LPolyline, OnePointGivesOneVertexAndOneIndex)
{
    // One point makes no segment, yet the buffers still have to be built with one entry each.
    Ptr<LPolyline> line(new LPolyline(Points(1), false, true));
    EXPECT_EQ(line->GetVertices()->GetVertexQuantity(), 1);
    EXPECT_EQ(line->GetIndices()->GetIndexQuantity(), 1);
    EXPECT_EQ(ReadIndices(*line), (std::vector<uint32_t>{0}));
}

TEST(LPolyline, RecordKeepsFlagsAndPoints)
{
    // The two flags differ on purpose: if saving and loading disagreed on their order, the copy
    // would come out closed and not contiguous, and its primitive type would be 1 instead of 2.
    Ptr<LPolyline> line(new LPolyline(Points(3), false, true));
    line->SetName("outline");
    Ptr<Object> loaded = LoadOne(SaveOne(line.Get()));
    auto* copy = As<LPolyline>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetPrimitiveType(), 2);
    EXPECT_FALSE(copy->IsClosed());
    EXPECT_TRUE(copy->IsContiguous());
    EXPECT_EQ(copy->GetStoredCount(), 3);
    EXPECT_EQ(ReadPositions(*copy), ReadPositions(*line));
    EXPECT_EQ(ReadIndices(*copy), (std::vector<uint32_t>{0, 1, 2}));
}

TEST(LineBatch, StartsWithAllIndicesWhiteColourAndSegments)
{
    Ptr<LineBatch> batch(new LineBatch());
    EXPECT_EQ(batch->GetCapacity(), 4096);
    EXPECT_EQ(batch->GetPrimitiveType(), 1);
    EXPECT_EQ(batch->GetVertices()->GetMaxVertexQuantity(), 4096);
    // The indices are filled once for the whole capacity, entry i holding i, so all 4096 can be
    // read before a line has been added.
    const std::vector<uint32_t> indices = ReadIndices(*batch);
    ASSERT_EQ(indices.size(), 4096u);
    // ASSERT stops at the first mismatch instead of reporting up to 4096 of them.
    for (uint32_t i = 0; i < 4096; ++i)
        ASSERT_EQ(indices[i], i);
    auto* colour = static_cast<ColorState*>(batch->GetGlobalState(GlobalState::COLOR));
    // The cast above is unchecked and the state may be absent, so this has to stop the test before
    // Color is read.
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->Color, ColorRGBA(1, 1, 1, 1));
}

TEST(LineBatch, LoadedModeSetsThePrimitiveType)
{
    // The record's last word is the mode: patch it in a saved batch.
    struct Case {
        int32_t mode;
        int32_t primitive;
    };
    // Modes 0, 1 and 2 map to primitives 1, 2 and 3. Mode 7 stands for an unknown value: it loads,
    // GetLineMode() still returns 7, and the batch is drawn as segments.
    const Case cases[] = {{0, 1}, {1, 2}, {2, 3}, {7, 1}};
    Ptr<LineBatch> batch(new LineBatch());
    batch->SetName("lines");
    for (const Case& c : cases) {
        // Saved afresh for each case, so one patched mode does not carry over into the next.
        std::vector<uint8_t> bytes = SaveOne(batch.Get());
        // The record ends with the used count and the mode, then the empty
        // instance-attribute count.
        const size_t modeAt = RecordEnd(bytes, "Ro3.LineBatch") - 8;
        // The 8 subtracted above covers the mode and the attribute count after it, four bytes
        // each. memcpy is used because the offset need not be aligned for an int32_t.
        std::memcpy(bytes.data() + modeAt, &c.mode, 4);
        Ptr<Object> loaded = LoadOne(bytes);
        auto* copy = As<LineBatch>(loaded);
        ASSERT_NE(copy, nullptr) << c.mode;
        EXPECT_EQ(copy->GetLineMode(), c.mode);
        EXPECT_EQ(copy->GetPrimitiveType(), c.primitive) << c.mode;
    }
}

TEST(Polyline, BuildsIndicesAndKeepsItsFlagsInTheRecord)
{
    // The temporary Ptr from PointArray is gone at the end of this statement, so the polyline has
    // to hold its own reference to the array for the checks and the save below.
    Ptr<Polyline> line(new Polyline(PointArray(5).Get(), true, true));
    line->SetName("poly");
    EXPECT_EQ(line->GetActiveQuantity(), 5);
    EXPECT_EQ(line->GetPrimitiveType(), 3);
    ASSERT_NE(line->GetIndices(), nullptr);
    EXPECT_EQ(line->GetIndices()->GetExternal(), 1);
    ASSERT_EQ(line->GetIndices()->GetQuantity(), 5);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(line->GetIndices()->GetData()[i], i);

    // Capturing starts before the load so that a message from the link step would be seen too.
    // Five points in use against five positions must give none.
    LogCapture log;
    Ptr<Object> loaded = LoadOne(SaveOne(line.Get()));
    auto* copy = As<Polyline>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetActiveQuantity(), 5);
    EXPECT_TRUE(copy->IsClosed());
    EXPECT_TRUE(copy->IsContiguous());
    EXPECT_EQ(copy->GetPrimitiveType(), 3);
    ASSERT_NE(copy->GetVertices(), nullptr);
    EXPECT_EQ(copy->GetVertices()->GetQuantity(), 5);
    EXPECT_FALSE(log.Contains("points in use"));

    // Without an array the line has no points in use, and with both flags off it falls back to
    // separate segments.
    Ptr<Polyline> empty(new Polyline());
    EXPECT_EQ(empty->GetPrimitiveType(), 1);
    EXPECT_EQ(empty->GetActiveQuantity(), 0);
}

TEST(Polyline, CountsBeyondThePositionsAreCutAndNegativeOnesRefused)
{
    Ptr<Polyline> line(new Polyline(PointArray(3).Get(), false, false));
    line->SetName("poly");
    std::vector<uint8_t> bytes = SaveOne(line.Get());
    // The record ends with ActiveQuantity, two flags and the attribute count.
    const size_t countAt = RecordEnd(bytes, "Ro3.Polyline") - 4 - 2 - 4;
    // Reading the count back first proves the offset: if the record layout changes, the test stops
    // here instead of patching some other field.
    int32_t stored = 0;
    std::memcpy(&stored, bytes.data() + countAt, 4);
    ASSERT_EQ(stored, 3);

    // More points than positions is repaired, not refused. The cut happens in Link, where the
    // array can be compared with the count: 9 becomes 3, with a message.
    int32_t tooMany = 9;
    std::memcpy(bytes.data() + countAt, &tooMany, 4);
    {
        LogCapture log;
        Ptr<Object> loaded = LoadOne(bytes);
        auto* copy = As<Polyline>(loaded);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetActiveQuantity(), 3);
        EXPECT_TRUE(log.Contains("Polyline::Link: 'poly' has 9 points in use but 3 positions"));
    }
    // A negative count is refused while the record is read, so LoadOne gives no object at all,
    // unlike the case above.
    int32_t negative = -2;
    std::memcpy(bytes.data() + countAt, &negative, 4);
    // The first capture ended with its block, so this one holds messages from the second load
    // only.
    LogCapture log;
    EXPECT_FALSE(LoadOne(bytes));
    EXPECT_TRUE(log.Contains("Polyline::Load: 'poly' has -2 points in use"));
}

TEST(Polypoint, IsAPointSetWithItsActiveCountInTheRecord)
{
    Ptr<Polypoint> points(new Polypoint(PointArray(4).Get()));
    points->SetName("sparks");
    EXPECT_EQ(points->GetPrimitiveType(), 0);
    EXPECT_EQ(points->GetActiveQuantity(), 4);
    // SetActiveQuantity clamps to the range from 0 to the vertex count of 4: 2 is kept, 10 becomes
    // 4 and -1 becomes 0.
    points->SetActiveQuantity(2);
    EXPECT_EQ(points->GetActiveQuantity(), 2);
    points->SetActiveQuantity(10);
    EXPECT_EQ(points->GetActiveQuantity(), 4);
    points->SetActiveQuantity(-1);
    EXPECT_EQ(points->GetActiveQuantity(), 0);
    // Left at 3, one below the vertex count, so the loaded value can only come from the record and
    // not from the array's size.
    points->SetActiveQuantity(3);

    Ptr<Object> loaded = LoadOne(SaveOne(points.Get()));
    auto* copy = As<Polypoint>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetActiveQuantity(), 3);
    EXPECT_EQ(copy->GetPrimitiveType(), 0);
    ASSERT_NE(copy->GetVertices(), nullptr);
    // Vertex 3 lies beyond the three active points, which shows that the whole array is saved and
    // not just the part in use.
    EXPECT_EQ(copy->GetVertices()->GetData()[3], Vector3f(3.0f, 2.0f, 3.0f));
    Stream stream;
    // The record adds a single four-byte field, the active count, to what Geometry stores.
    EXPECT_EQ(copy->GetDiskUsed(stream), copy->Geometry::GetDiskUsed(stream) + 4);
}

// The whole file of one screen polygon, written by hand: header, no
// externals, no class definitions, then the record with only the scene-object
// part (name, no controllers) before the polygon's own fields.
std::vector<uint8_t> ScreenPolygonFile(const std::vector<float>& pairs, int32_t storedCount, bool flag)
{
    Ro3Test::ObjectFileBytes file;
    file.Header(1, 10);
    file.I32(0); // size flag
    file.I32(0); // externals
    file.I32(0); // class definitions
    file.Str("Top Level");
    // Taken before the type name is written, because the record id is computed over the range that
    // starts here.
    const size_t start = file.Position();
    file.Str("Ro3.ScreenPolygon");
    // Reserves the id's place and remembers its offset. The id depends on where the record ends,
    // so it is patched in last.
    const size_t idAt = file.Pointer();
    file.Str("overlay");
    file.I32(0); // controllers
    // Written as given instead of being derived from pairs, so a caller can claim more or fewer
    // vertices than the floats that follow. Each vertex takes two of them.
    file.I32(storedCount);
    for (float value : pairs)
        file.F32(value);
    file.U8(flag ? 1 : 0);
    file.I32(0); // instance attributes
    file.Patch(idAt, file.RecordId(start, file.Position()));
    return file.data;
}

TEST(ScreenPolygon, RecordRoundTripsByteForByte)
{
    const std::vector<float> pairs = {0.0f, 0.5f, 1.0f, 0.25f, 0.75f, 1.0f};
    // Three pairs and a count of 3 agree, so this is a well-formed file.
    const std::vector<uint8_t> fixture = ScreenPolygonFile(pairs, 3, true);
    Ptr<Object> loaded = LoadOne(fixture);
    auto* polygon = As<ScreenPolygon>(loaded);
    ASSERT_NE(polygon, nullptr);
    ASSERT_EQ(polygon->GetScreenVertices().size(), 3u);
    EXPECT_EQ(polygon->GetScreenVertices()[1], Vector2f(1.0f, 0.25f));
    EXPECT_TRUE(polygon->GetFlag());
    // Only the scene-object part was read: no arrays of the bases.
    EXPECT_EQ(polygon->GetVertices(), nullptr);
    // Saving has to reproduce the handwritten bytes exactly, id included, which ties the writer to
    // the layout in ScreenPolygonFile and not merely to its own reader.
    EXPECT_EQ(SaveOne(polygon), fixture);
}

TEST(ScreenPolygon, CountsBeyondTheBytesFailTheLoad)
{
    const std::vector<float> pairs = {0.0f, 0.5f};
    // One pair is one vertex. A count of 2 needs 16 bytes of floats, but only 13 are left: 8 for
    // the pair, 1 for the flag and 4 for the attribute count. The last value, at 8 bytes a vertex,
    // comes to 0x80000000 bytes, which no longer fits an int32_t.
    for (int32_t count : {2, -1, 0x10000000}) {
        LogCapture log;
        EXPECT_FALSE(LoadOne(ScreenPolygonFile(pairs, count, false))) << count;
    }
    // The same bytes with the true count do load, so the failures above come from the count alone.
    EXPECT_TRUE(LoadOne(ScreenPolygonFile(pairs, 1, false)));
}

} // namespace LinePrimitivesTestLocal
