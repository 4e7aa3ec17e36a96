/*
 * Streams a triangle mesh as five sequences, each a count followed by its elements. Load checks
 * each count against the bytes left before it sizes an array, fills local arrays and copies them
 * to the members at its very end, so a load that fails part-way changes none of them. Save writes
 * the sequences in the order Load reads them and GetDiskUsed adds up the same layout, so a change
 * to the record has to be made in all three.
 */
#include "core/scene/PolySoup.h"

#include "core/math/StreamElements.h"
#include "core/objects/Stream.h"
#include "core/system/Log.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(PolySoup, "Collision.PolySoup", Object);
RO3_REGISTER_FACTORY(PolySoup);

namespace {

// Load uses these sizes to check counts and GetDiskUsed to add up the record, so they must match
// what Save writes per element.
const int32_t kVertexBytes = 12;
const int32_t kTriangleBytes = 12;
const int32_t kTriangleMaterialBytes = 4;
const int32_t kExtraRecordBytes = 24;
// A material name is at least its 4-byte length.
const int32_t kMinimumNameBytes = 4;

// Reads a sequence's count; a negative count, or one whose elements of at least
// minimumBytes each cannot fit into what remains, fails the load.
bool ReadSequenceCount(Stream& stream, int32_t minimumBytes, const char* what, int32_t& count)
{
    count = 0;
    stream.Read4(count);
    if (stream.HasLoadFailed())
        return false;
    // The product is taken in 64 bits: 400000000 elements of 12 bytes need 4800000000, which does
    // not fit into an int32 and could wrap to a number that passes.
    if (count < 0 || static_cast<int64_t>(count) * minimumBytes > stream.GetRemaining()) {
        LogError("PolySoup::Load: %s count %d does not fit into the %d bytes left", what, count,
                 stream.GetRemaining());
        stream.FailLoad();
        count = 0;
        return false;
    }
    return true;
}

} // namespace

PolySoup::PolySoup()
    : mVertices(0, 1), mTriangles(0, 1), mMaterialNames(0, 1), mTriangleMaterials(0, 1), mExtraRecords(0, 1)
{
}

PolySoup::~PolySoup() = default;

int32_t PolySoup::GetMaterialIndex(const String& name) const
{
    for (int32_t i = 0; i < mMaterialNames.GetQuantity(); ++i)
        if (mMaterialNames[i] == name)
            return i;
    return -1;
}

void PolySoup::Load(Stream& stream, StreamLink& link)
{
    Object::Load(stream, link);
    // With an end of 0 the members stay as they are and the load is not marked as failed.
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // The sequences are read aside and taken over only when all five are whole.
    Array<Vector3f> vertices(0, 1);
    Array<PolySoupTriangle> triangles(0, 1);
    Array<String> materialNames(0, 1);
    Array<int32_t> triangleMaterials(0, 1);
    Array<PolySoupExtraRecord> extraRecords(0, 1);
    int32_t count = 0;

    if (!ReadSequenceCount(stream, kVertexBytes, "vertex", count))
        return;
    vertices.SetQuantity(count);
    ReadVector3fArray(stream, count, vertices.GetElements());

    if (!ReadSequenceCount(stream, kTriangleBytes, "triangle", count))
        return;
    triangles.SetQuantity(count);
    for (int32_t i = 0; i < count; ++i)
        stream.Read4Array(3, triangles[i].vertex);

    if (!ReadSequenceCount(stream, kMinimumNameBytes, "material name", count))
        return;
    materialNames.SetQuantity(count);
    // The count check bounds only the lengths, not the texts: three names pass with 12 bytes left,
    // yet run out if one has text. So the loop tests for failure before each name.
    for (int32_t i = 0; i < count && !stream.HasLoadFailed(); ++i)
        stream.ReadString(materialNames[i]);

    if (!ReadSequenceCount(stream, kTriangleMaterialBytes, "triangle material", count))
        return;
    triangleMaterials.SetQuantity(count);
    stream.Read4Array(count, triangleMaterials.GetElements());

    if (!ReadSequenceCount(stream, kExtraRecordBytes, "extra record", count))
        return;
    extraRecords.SetQuantity(count);
    for (int32_t i = 0; i < count; ++i)
        stream.Read4Array(6, extraRecords[i].value);

    // A failed element read is noticed by the next ReadSequenceCount; the extra records have none
    // after them, so this test covers theirs.
    if (stream.HasLoadFailed())
        return;
    mVertices = vertices;
    mTriangles = triangles;
    mMaterialNames = materialNames;
    mTriangleMaterials = triangleMaterials;
    mExtraRecords = extraRecords;
}

void PolySoup::Save(Stream& stream)
{
    Object::Save(stream);
    stream.Write4(mVertices.GetQuantity());
    WriteVector3fArray(stream, mVertices.GetQuantity(), mVertices.GetElements());
    stream.Write4(mTriangles.GetQuantity());
    for (const PolySoupTriangle& triangle : mTriangles)
        stream.Write4Array(3, triangle.vertex);
    stream.Write4(mMaterialNames.GetQuantity());
    for (const String& name : mMaterialNames)
        stream.WriteString(name);
    stream.Write4(mTriangleMaterials.GetQuantity());
    stream.Write4Array(mTriangleMaterials.GetQuantity(), mTriangleMaterials.GetElements());
    stream.Write4(mExtraRecords.GetQuantity());
    for (const PolySoupExtraRecord& record : mExtraRecords)
        stream.Write4Array(6, record.value);
}

int32_t PolySoup::GetDiskUsed(const Stream& stream) const
{
    // The 20 bytes are the five 4-byte counts, which are written for empty sequences too.
    int32_t bytes = Object::GetDiskUsed(stream) + 20;
    bytes += kVertexBytes * mVertices.GetQuantity();
    bytes += kTriangleBytes * mTriangles.GetQuantity();
    // A name of length 5 takes 9 bytes, its 4-byte length included.
    for (const String& name : mMaterialNames)
        bytes += name.GetLength() + 4;
    bytes += kTriangleMaterialBytes * mTriangleMaterials.GetQuantity();
    bytes += kExtraRecordBytes * mExtraRecords.GetQuantity();
    return bytes;
}

} // namespace Ro3
