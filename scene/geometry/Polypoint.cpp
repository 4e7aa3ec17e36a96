/*
 * Keeps a point set on top of the plain geometry arrays, with a number of leading points in use.
 * That number is held between 0 and the number of positions in stages: the setter clamps it at
 * once, while reading checks the sign in Load and the upper limit in Link, once the positions are
 * resolved.
 */
#include "scene/geometry/Polypoint.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Polypoint, "Ro3.Polypoint", Geometry);
RO3_REGISTER_FACTORY(Polypoint);

Polypoint::Polypoint() : mActiveQuantity(0) { SetPrimitiveType(PRIMITIVE_POINTS); }

Polypoint::Polypoint(Vector3fArray* vertices)
    : Geometry(vertices), mActiveQuantity(vertices != nullptr ? vertices->GetQuantity() : 0)
{
    SetPrimitiveType(PRIMITIVE_POINTS);
}

Polypoint::~Polypoint() = default;

void Polypoint::SetActiveQuantity(int32_t quantity)
{
    const int32_t count = GetVertices() != nullptr ? GetVertices()->GetQuantity() : 0;
    // With 3 positions, 7 becomes 3 and -1 becomes 0.
    mActiveQuantity = std::clamp(quantity, 0, count);
}

void Polypoint::Load(Stream& stream, StreamLink& link)
{
    Geometry::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(mActiveQuantity);
    // The read is checked first, so a failed one is not reported a second time as a bad number.
    if (!stream.HasLoadFailed() && mActiveQuantity < 0) {
        LogError("Polypoint::Load: '%s' has %d points in use", GetName().GetText(), mActiveQuantity);
        stream.FailLoad();
    }
}

void Polypoint::Link(Stream& stream, StreamLink& link)
{
    Geometry::Link(stream, link);
    const int32_t count = GetVertices() != nullptr ? GetVertices()->GetQuantity() : 0;
    if (mActiveQuantity > count) {
        LogError("Polypoint::Link: '%s' has %d points in use but %d positions", GetName().GetText(), mActiveQuantity,
                 count);
        // Too large a number is cut and the load goes on, unlike a negative one, which fails it.
        mActiveQuantity = count;
    }
}

void Polypoint::Save(Stream& stream)
{
    Geometry::Save(stream);
    stream.Write4(mActiveQuantity);
}

int32_t Polypoint::GetMemoryUsed() const
{
    return Geometry::GetMemoryUsed() + static_cast<int32_t>(sizeof(Polypoint) - sizeof(Geometry));
}

// Four bytes for the quantity, the one field Save adds.
int32_t Polypoint::GetDiskUsed(const Stream& stream) const { return Geometry::GetDiskUsed(stream) + 4; }

} // namespace Ro3
