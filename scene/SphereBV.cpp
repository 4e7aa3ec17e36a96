/*
 * Keeps one centre and radius and fits, transforms, tests, merges and streams them. Where another
 * bounding volume comes in, its kind decides the route: a sphere is reached by a cast to its
 * stored data, another kind through the virtual centre and radius accessors. Input that a fit
 * rejects leaves the stored sphere as it was.
 */
#include "scene/SphereBV.h"

#include "core/math/BoundingVolumeFit.h"
#include "core/math/RaySphereQuery.h"
#include "core/math/SphereSphereQuery.h"
#include "core/objects/Stream.h"
#include "scene/Transform.h"

#include <cmath>
#include <vector>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SphereBV, "Ro3.SphereBV", BoundingVolume);
RO3_REGISTER_FACTORY(SphereBV);

SphereBV::SphereBV() : BoundingVolume(BV_SPHERE) {}

SphereBV::SphereBV(const Vector3f& center, float radius) : BoundingVolume(BV_SPHERE), mSphere(center, radius) {}

SphereBV::~SphereBV() = default;

Sphere SphereBV::AsSphere(const BoundingVolume& volume)
{
    if (volume.GetKind() == BV_SPHERE)
        return static_cast<const SphereBV&>(volume).mSphere;
    return Sphere(volume.GetCenter(), volume.GetRadius());
}

void SphereBV::ComputeFromData(const VertexAccess& positions, int32_t count)
{
    std::vector<Vector3f> points;
    // The fit needs contiguous points, so the positions are gathered first; if the copy fails, the
    // old sphere stays.
    if (CopyPositions(positions, count, points))
        ComputeFromData(points.data(), static_cast<int32_t>(points.size()));
}

void SphereBV::ComputeFromData(const Vector3f* points, int32_t count)
{
    if (points == nullptr || count < 1)
        return;
    mSphere = FitSphere(count, points, nullptr);
}

void SphereBV::ComputeFromData(const Vector3fArray* points)
{
    if (points == nullptr || points->GetQuantity() < 1 || points->GetData() == nullptr)
        return;
    const Vector3f& first = points->GetData()[0];
    if (!std::isfinite(first.x) || !std::isfinite(first.y) || !std::isfinite(first.z))
        return;
    mSphere = FitSphere(points->GetQuantity(), points->GetData(), nullptr);
}

void SphereBV::TransformBy(const Transform& transform, BoundingVolume& result) const
{
    if (result.GetKind() == BV_SPHERE)
        transform.ApplyToSphere(mSphere, static_cast<SphereBV&>(result).mSphere);
    else
        TransformIntoOther(transform, result);
}

void SphereBV::TransformIntoOther(const Transform& transform, BoundingVolume& result) const
{
    const Vector3f center = transform.ApplyForward(mSphere.center);
    // The norm is one factor for all directions: with a rotation and scale (1, -3, 2) it is 3, so
    // radius 2 becomes 6.
    const float radius = transform.GetNorm() * mSphere.radius;
    result.SetCenter(center);
    result.SetRadius(radius);
}

bool SphereBV::TestIntersection(const BoundingVolume& other) const
{
    const Sphere sphere = AsSphere(other);
    SphereSphereQuery query(mSphere, sphere);
    return query.Test();
}

bool SphereBV::TestIntersection(const Ray3f& ray) const
{
    RaySphereQuery query(ray, mSphere);
    return query.Test();
}

void SphereBV::CopyFrom(const BoundingVolume& other) { mSphere = AsSphere(other); }

void SphereBV::GrowToContain(const BoundingVolume& other)
{
    // Merging centre x = 0, radius 1 with centre x = 4, radius 1 gives radius (4 + 1 + 1) / 2 = 3
    // and centre x = 2.
    if (other.GetKind() == BV_SPHERE)
        MergeInto(mSphere, static_cast<const SphereBV&>(other).mSphere);
    else
        MergeInto(mSphere, AsSphere(other));
}

// The boundary counts as inside, so a sphere of radius 0 still contains its own centre.
bool SphereBV::Contains(const Vector3f& point) const { return (point - mSphere.center).Length() <= mSphere.radius; }

void SphereBV::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    // On this early return the sphere keeps its values; the reads below must follow the order of
    // the writes in Save.
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(mSphere.center.x);
    stream.Read4(mSphere.center.y);
    stream.Read4(mSphere.center.z);
    stream.Read4(mSphere.radius);
}

void SphereBV::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.Write4(mSphere.center.x);
    stream.Write4(mSphere.center.y);
    stream.Write4(mSphere.center.z);
    stream.Write4(mSphere.radius);
}

int32_t SphereBV::GetMemoryUsed() const { return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(Sphere)); }

// RECORD_BYTES covers the four floats Save writes, 4 * 4 = 16, and has to change with them.
int32_t SphereBV::GetDiskUsed(const Stream& stream) const { return SceneObject::GetDiskUsed(stream) + RECORD_BYTES; }

} // namespace Ro3
