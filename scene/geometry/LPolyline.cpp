/*
 * Turns a list of points into vertex and index buffers that can be drawn as lines. The constructor
 * sizes both to the number of points, fills them through write accesses, takes the primitive type
 * from the two flags and fits the model bound. Saving adds the point count and the flags to the
 * base record, and loading derives the primitive type from the flags again.
 */
#include "scene/geometry/LPolyline.h"

#include "core/objects/Stream.h"
#include "scene/geometry/IndexValues.h"
#include "scene/geometry/Polyline.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(LPolyline, "Ro3.LPolyline", LockableGeometry);
RO3_REGISTER_FACTORY(LPolyline);

namespace {

// The local Ptr keeps the declaration alive until the interface has been built from it.
VertexInterface* MakePositions(int32_t count)
{
    Ptr<VertexDeclaration> declaration(new VertexDeclaration());
    declaration->AddElement(VertexDeclaration::USAGE_POSITION, VertexDeclaration::TYPE_FLOAT3, 0,
                            VertexDeclaration::HINT_DYNAMIC_READ_WRITE);
    return new VertexInterface(declaration.Get(), count);
}

} // namespace

LPolyline::LPolyline() : mStoredCount(0), mClosed(false), mContiguous(false) { SetPrimitiveType(PRIMITIVE_LINES); }

LPolyline::LPolyline(Array<Vector3f> points, bool closed, bool contiguous)
    : LockableGeometry(new IndexInterface(IndexBuffer::HINT_DYNAMIC_READ_WRITE, points.GetQuantity()),
                       MakePositions(points.GetQuantity())),
      mStoredCount(points.GetQuantity()), mClosed(closed), mContiguous(contiguous)
{
    const int32_t count = points.GetQuantity();
    if (VertexAccess* positions =
            GetVertices()->GetVertexAccess(VertexInterface::WRITE, VertexDeclaration::USAGE_POSITION, 0, false)) {
        // The second limit keeps the writes inside the locked range if it is shorter than the
        // list.
        for (int32_t i = 0; i < count && i < positions->GetQuantity(); ++i) {
            float* values = positions->Get<float>(i);
            values[0] = points[i].x;
            values[1] = points[i].y;
            values[2] = points[i].z;
        }
        GetVertices()->ReleaseVertexAccess(positions);
    }
    if (VertexAccess* indices = GetIndices()->GetIndexAccess(IndexInterface::WRITE, false)) {
        for (int32_t i = 0; i < count && i < indices->GetQuantity(); ++i)
            WriteIndexValue(*indices, i, static_cast<uint32_t>(i));
        GetIndices()->ReleaseIndexAccess(indices);
    }
    SetPrimitiveType(Polyline::PrimitiveTypeFor(closed, contiguous));
    // Comes after the positions are written and released, since the bound is fitted to them.
    UpdateModelBound();
}

LPolyline::~LPolyline() = default;

void LPolyline::Load(Stream& stream, StreamLink& link)
{
    LockableGeometry::Load(stream, link);
    // If the base part could not be read, the count and flags keep the values the constructor gave
    // them.
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(mStoredCount);
    stream.ReadBool(mClosed);
    stream.ReadBool(mContiguous);
    SetPrimitiveType(Polyline::PrimitiveTypeFor(mClosed, mContiguous));
}

void LPolyline::Save(Stream& stream)
{
    LockableGeometry::Save(stream);
    stream.Write4(mStoredCount);
    stream.WriteBool(mClosed);
    stream.WriteBool(mContiguous);
}

int32_t LPolyline::GetMemoryUsed() const
{
    return LockableGeometry::GetMemoryUsed() + static_cast<int32_t>(sizeof(LPolyline) - sizeof(LockableGeometry));
}

// The 6 bytes are 4 for the count and 1 for each flag.
int32_t LPolyline::GetDiskUsed(const Stream& stream) const { return LockableGeometry::GetDiskUsed(stream) + 6; }

} // namespace Ro3
