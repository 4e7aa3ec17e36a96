/*
 * Implements a bounding volume shaped as an oriented box: it is fitted to points, transformed,
 * tested against planes, rays and other volumes, and streamed. The state is the single member
 * mBox. Operations that take another volume first turn it into a box through AsBox, so the box-box
 * query and the merge need no case for spheres. Copying, growing, loading and the point-array fits
 * store their result through the virtual SetBox, which lets a subclass update whatever it derives
 * from the box.
 */
#include "scene/BoxBV.h"

#include "core/math/BoundingVolumeFit.h"
#include "core/math/BoxBoxQuery.h"
#include "core/math/RayBoxQuery.h"
#include "core/math/StreamElements.h"
#include "core/objects/Stream.h"
#include "scene/SphereBV.h"
#include "scene/Transform.h"

#include <cmath>
#include <vector>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(BoxBV, "Ro3.BoxBV", BoundingVolume);
RO3_REGISTER_FACTORY(BoxBV);

BoxBV::BoxBV() : BoundingVolume(BV_BOX) {}

BoxBV::BoxBV(const OrientedBox& box) : BoundingVolume(BV_BOX), mBox(box) {}

BoxBV::~BoxBV() = default;

void BoxBV::SetRadius(float radius)
{
    mBox.extent[0] = radius;
    mBox.extent[1] = radius;
    mBox.extent[2] = radius;
}

// Not the inverse of SetRadius: after SetRadius(1) the extents are (1, 1, 1) and this returns
// sqrt(3), about 1.73, the distance from the centre to a corner.
float BoxBV::GetRadius() const
{
    const float* e = mBox.extent;
    return std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
}

OrientedBox BoxBV::AsBox(const BoundingVolume& volume) const
{
    if (volume.GetKind() == BV_BOX)
        return static_cast<const BoxBV&>(volume).mBox;
    // Starting from mBox keeps this box's axes, so the cube lines up with it. Its half-length is
    // the radius, so it encloses the sphere and reaches past it at the corners.
    OrientedBox cube = mBox;
    cube.center = volume.GetCenter();
    const float radius = volume.GetRadius();
    cube.extent[0] = cube.extent[1] = cube.extent[2] = radius;
    return cube;
}

void BoxBV::ComputeFromData(const VertexAccess& positions, int32_t count)
{
    std::vector<Vector3f> points;
    // The fit takes a contiguous array, so the positions are copied out first. When the copy
    // reports failure the old box stays.
    if (CopyPositions(positions, count, points))
        mBox = FitOrientedBox(static_cast<int32_t>(points.size()), points.data(), nullptr);
}

void BoxBV::ComputeFromData(const Vector3f* points, int32_t count)
{
    if (points == nullptr || count < 1)
        return;
    SetBox(FitOrientedBox(count, points, nullptr));
}

void BoxBV::ComputeFromData(const Vector3fArray* points)
{
    if (points == nullptr || points->GetQuantity() < 1 || points->GetData() == nullptr)
        return;
    SetBox(FitOrientedBox(points->GetQuantity(), points->GetData(), nullptr));
}

// The mapped box is completed in a local before result is written, so result may be this same box.
void BoxBV::TransformBy(const Transform& transform, BoundingVolume& result) const
{
    const float norm = transform.GetNorm();
    OrientedBox mapped;
    mapped.center = transform.ApplyForward(mBox.center);
    for (int i = 0; i < 3; ++i) {
        mapped.axis[i] = transform.GetMatrix().TimesVector(mBox.axis[i]);
        mapped.extent[i] = norm * mBox.extent[i];
    }
    if (result.GetKind() == BV_BOX) {
        static_cast<BoxBV&>(result).SetBox(mapped);
        return;
    }
    // Another kind receives the mapped box's bounding sphere.
    result.SetCenter(mapped.center);
    // GetRadius still measures the untransformed box, so the norm is applied here as it was to the
    // extents: extents (1, 2, 2) have radius 3, and norm 2 makes it 6.
    result.SetRadius(norm * GetRadius());
}

int32_t BoxBV::WhichSide(const Plane3f& plane) const
{
    const float distance = plane.DistanceTo(mBox.center);
    // Half the box's width measured along the plane normal. With world-aligned axes, extents (1,
    // 2, 3) and normal (0, 1, 0), reach is 2: a centre distance of 5 gives 1, a distance of 1
    // gives 0 and a distance of -2 gives -1.
    const float reach = std::fabs(plane.normal.Dot(mBox.axis[0])) * mBox.extent[0] +
                        std::fabs(plane.normal.Dot(mBox.axis[1])) * mBox.extent[1] +
                        std::fabs(plane.normal.Dot(mBox.axis[2])) * mBox.extent[2];
    if (distance - reach >= 0.0f)
        return 1;
    if (distance + reach <= 0.0f)
        return -1;
    return 0;
}

bool BoxBV::TestIntersection(const BoundingVolume& other) const
{
    // For a sphere the query sees its enclosing cube, so a hit near a cube corner does not prove
    // that the sphere itself is touched.
    const OrientedBox box = AsBox(other);
    BoxBoxQuery query(mBox, box);
    return query.Test();
}

bool BoxBV::TestIntersection(const Ray3f& ray) const
{
    RayBoxQuery query(ray, mBox);
    return query.Test();
}

void BoxBV::CopyFrom(const BoundingVolume& other) { SetBox(AsBox(other)); }

void BoxBV::GrowToContain(const BoundingVolume& other) { SetBox(MergeOrientedBoxes(mBox, AsBox(other))); }

bool BoxBV::Contains(const Vector3f& point) const { return OrientedBox::ContainsPoint(point, mBox); }

BoxBV* BoxBV::Assign(const BoundingVolume& other)
{
    CopyFrom(other);
    return this;
}

void BoxBV::GetCorners(Vector3f corners[8]) const
{
    const Vector3f a0 = mBox.axis[0] * mBox.extent[0];
    const Vector3f a1 = mBox.axis[1] * mBox.extent[1];
    const Vector3f a2 = mBox.axis[2] * mBox.extent[2];
    const Vector3f& c = mBox.center;
    // Indices 0 to 3 go round the face on the -a2 side; adding 4 gives the matching corner on the
    // +a2 side.
    corners[0] = c - a0 - a1 - a2;
    corners[1] = c + a0 - a1 - a2;
    corners[2] = c + a0 + a1 - a2;
    corners[3] = c - a0 + a1 - a2;
    corners[4] = c - a0 - a1 + a2;
    corners[5] = c + a0 - a1 + a2;
    corners[6] = c + a0 + a1 + a2;
    corners[7] = c - a0 + a1 + a2;
}

void BoxBV::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // Filled locally, in the order Save writes, so that SetBox receives centre, axes and extents
    // together.
    OrientedBox box;
    ReadStreamElements(stream, 1, &box.center);
    ReadStreamElements(stream, 3, box.axis);
    stream.Read4Array(3, box.extent);
    SetBox(box);
}

void BoxBV::Save(Stream& stream)
{
    SceneObject::Save(stream);
    WriteVector3f(stream, mBox.center);
    WriteVector3fArray(stream, 3, mBox.axis);
    stream.Write4Array(3, mBox.extent);
}

int32_t BoxBV::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(OrientedBox));
}

// The record is 3 + 9 + 3 = 15 floats of 4 bytes, 60 in all, and must change together with Save
// and Load.
int32_t BoxBV::GetDiskUsed(const Stream& stream) const { return SceneObject::GetDiskUsed(stream) + RECORD_BYTES; }

} // namespace Ro3
