/*
 * Keeps a line set on top of the plain geometry arrays: a number of points in use and two flags
 * that decide the primitive type. The filling constructor and Load both get the type from
 * PrimitiveTypeFor, so flags and type agree. Load can reject only a negative number, since the
 * positions are not there until Link, which applies the upper limit.
 */
#include "scene/geometry/Polyline.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Polyline, "Ro3.Polyline", Geometry);
RO3_REGISTER_FACTORY(Polyline);

int32_t Polyline::PrimitiveTypeFor(bool closed, bool contiguous)
{
    // Tested first because closed matters only for contiguous points; closed but not contiguous
    // still means separate segments.
    if (!contiguous)
        return PRIMITIVE_LINES;
    return closed ? PRIMITIVE_LINE_LOOP : PRIMITIVE_LINE_STRIP;
}

Polyline::Polyline() : mActiveQuantity(0), mClosed(false), mContiguous(false) { SetPrimitiveType(PRIMITIVE_LINES); }

Polyline::Polyline(Vector3fArray* vertices, bool closed, bool contiguous)
    : Geometry(vertices), mActiveQuantity(vertices != nullptr ? vertices->GetQuantity() : 0), mClosed(closed),
      mContiguous(contiguous)
{
    // Null vertices give a quantity of 0 and so an empty index array.
    auto* indices = new int32_t[static_cast<size_t>(mActiveQuantity)];
    for (int32_t i = 0; i < mActiveQuantity; ++i)
        indices[i] = i;
    SetIndices(new IntArray(mActiveQuantity, indices, 1));
    SetPrimitiveType(PrimitiveTypeFor(closed, contiguous));
}

Polyline::~Polyline() = default;

void Polyline::SetActiveQuantity(int32_t quantity)
{
    const int32_t count = GetVertices() != nullptr ? GetVertices()->GetQuantity() : 0;
    // With 5 positions, 9 becomes 5 and -2 becomes 0; without positions the result is 0.
    mActiveQuantity = std::clamp(quantity, 0, count);
}

void Polyline::Load(Stream& stream, StreamLink& link)
{
    Geometry::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(mActiveQuantity);
    stream.ReadBool(mClosed);
    stream.ReadBool(mContiguous);
    if (stream.HasLoadFailed())
        return;
    if (mActiveQuantity < 0) {
        LogError("Polyline::Load: '%s' has %d points in use", GetName().GetText(), mActiveQuantity);
        stream.FailLoad();
        return;
    }
    // Set only after the reads succeeded, so a failed load does not choose a type from unread
    // flags.
    SetPrimitiveType(PrimitiveTypeFor(mClosed, mContiguous));
}

void Polyline::Link(Stream& stream, StreamLink& link)
{
    Geometry::Link(stream, link);
    const int32_t count = GetVertices() != nullptr ? GetVertices()->GetQuantity() : 0;
    if (mActiveQuantity > count) {
        LogError("Polyline::Link: '%s' has %d points in use but %d positions", GetName().GetText(), mActiveQuantity,
                 count);
        mActiveQuantity = count;
    }
}

void Polyline::Save(Stream& stream)
{
    Geometry::Save(stream);
    stream.Write4(mActiveQuantity);
    stream.WriteBool(mClosed);
    stream.WriteBool(mContiguous);
}

int32_t Polyline::GetMemoryUsed() const
{
    return Geometry::GetMemoryUsed() + static_cast<int32_t>(sizeof(Polyline) - sizeof(Geometry));
}

// Four bytes for the quantity and one for each of the two flags.
int32_t Polyline::GetDiskUsed(const Stream& stream) const { return Geometry::GetDiskUsed(stream) + 6; }

} // namespace Ro3
