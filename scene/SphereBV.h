#pragma once
// A bounding sphere: the default world bound of every scene element (centre at
// the origin, radius 0) and the bound the passes use throughout.
#include "core/math/Sphere.h"
#include "scene/BoundingVolume.h"

#include <cmath>

namespace Ro3 {

class SphereBV : public BoundingVolume {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t RECORD_BYTES = 16;

    SphereBV();
    SphereBV(const Vector3f& center, float radius);
    ~SphereBV() override;

    int32_t GetBVType() const override { return BV_SPHERE; }
    void SetCenter(const Vector3f& center) override { mSphere.center = center; }
    void SetRadius(float radius) override { mSphere.radius = radius; }
    Vector3f GetCenter() const override { return mSphere.center; }
    float GetRadius() const override { return mSphere.radius; }
    const Sphere& GetSphere() const { return mSphere; }
    void SetSphere(const Sphere& sphere) { mSphere = sphere; }

    // The engine's sphere fit: centre at the mean, reaching the farthest point.
    void ComputeFromData(const VertexAccess& positions, int32_t count) override;
    void ComputeFromData(const Vector3f* points, int32_t count) override;
    // Nothing for a null or empty array, or one whose first point is not finite.
    void ComputeFromData(const Vector3fArray* points) override;
    // Centre mapped forward, radius times the transform's norm.
    void TransformBy(const Transform& transform, BoundingVolume& result) const override;
    // A sphere of radius 0 lying exactly on the plane counts as outside (−1).
    // Final and inline, so the draw pass's culling calls it directly.
    int32_t WhichSide(const Plane3f& plane) const final
    {
        const float distance = plane.DistanceTo(mSphere.center);
        if (distance <= -mSphere.radius)
            return -1;
        if (distance >= mSphere.radius)
            return 1;
        return 0;
    }
    bool TestIntersection(const BoundingVolume& other) const override;
    bool TestIntersection(const Ray3f& ray) const override;
    void CopyFrom(const BoundingVolume& other) override;
    // The engine's sphere merge; zero radii are merged like any other.
    void GrowToContain(const BoundingVolume& other) override;
    bool Contains(const Vector3f& point) const override;

    // Record after the scene-object part: centre x, y, z and radius as floats.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

    // Another volume as a sphere: itself, or a box's bounding sphere.
    static Sphere AsSphere(const BoundingVolume& volume);

    // The engine's sphere merge (MergeSpheres) in place, inline for the update
    // pass, which merges every child's bound into its node's: the larger
    // sphere when one holds the other, else the smallest sphere around both.
    static void MergeInto(Sphere& into, const Sphere& other)
    {
        const Vector3f difference = other.center - into.center;
        const float squaredLength = difference.SquaredLength();
        const float radiusDifference = other.radius - into.radius;
        if (squaredLength <= radiusDifference * radiusDifference) {
            if (radiusDifference >= 0.0f)
                into = other;
            return;
        }
        const float length = std::sqrt(squaredLength);
        const float radius = (length + into.radius + other.radius) * 0.5f;
        if (length > 0.000001f)
            into.center += difference * ((length + radiusDifference) / (2.0f * length));
        into.radius = radius;
    }

private:
    // TransformBy into a volume of the other kind, kept out of the common path.
    __attribute__((noinline)) void TransformIntoOther(const Transform& transform, BoundingVolume& result) const;

    // Aligned like a four-float block: the update writes it as one.
    alignas(16) Sphere mSphere;
};

} // namespace Ro3
