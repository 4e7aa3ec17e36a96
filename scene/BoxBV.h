#pragma once
// An oriented bounding box, loaded from scene files where a tighter bound was
// wanted: centre, three unit axes perpendicular to each other and the
// half-lengths along them.
#include "core/math/OrientedBox.h"
#include "scene/BoundingVolume.h"

namespace Ro3 {

class BoxBV : public BoundingVolume {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t RECORD_BYTES = 60;

    // Centre at the origin, the unit axes, extents 1.
    BoxBV();
    explicit BoxBV(const OrientedBox& box);
    ~BoxBV() override;

    int32_t GetBVType() const override { return BV_BOX; }
    void SetCenter(const Vector3f& center) override { mBox.center = center; }
    // All three extents become the radius.
    void SetRadius(float radius) override;
    Vector3f GetCenter() const override { return mBox.center; }
    // The length of the extent vector: the radius of the box's bounding sphere.
    float GetRadius() const override;
    const OrientedBox& GetBox() const { return mBox; }
    // Replaces the whole box (a subclass keeps what it derives from it in step).
    virtual void SetBox(const OrientedBox& box) { mBox = box; }

    // The engine's oriented-box fit; fewer than one point leave the box as it is.
    // The vertex-access fit replaces the box without SetBox, so a subclass's
    // derived data stays as it was (a drawable box keeps its mesh).
    void ComputeFromData(const VertexAccess& positions, int32_t count) override;
    void ComputeFromData(const Vector3f* points, int32_t count) override;
    void ComputeFromData(const Vector3fArray* points) override;
    // Centre mapped forward, each axis by the transform's matrix (the scale is
    // not applied to the axes), each extent times the transform's norm.
    void TransformBy(const Transform& transform, BoundingVolume& result) const override;
    // A flat box lying exactly on the plane counts as inside (+1).
    int32_t WhichSide(const Plane3f& plane) const override;
    bool TestIntersection(const BoundingVolume& other) const override;
    bool TestIntersection(const Ray3f& ray) const override;
    void CopyFrom(const BoundingVolume& other) override;
    // The engine's oriented-box merge.
    void GrowToContain(const BoundingVolume& other) override;
    bool Contains(const Vector3f& point) const override;

    // Copies the other volume (by the kind rule) and answers this volume.
    virtual BoxBV* Assign(const BoundingVolume& other);

    // The corners C ∓ e0·A0 ∓ e1·A1 ∓ e2·A2 in the order (−,−,−), (+,−,−),
    // (+,+,−), (−,+,−), then the same four with +e2·A2.
    void GetCorners(Vector3f corners[8]) const;

    // Record after the scene-object part: centre, the three axes and the three
    // extents as floats.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    // Another volume as a box on this box's axes: itself, or a sphere's cube.
    OrientedBox AsBox(const BoundingVolume& volume) const;

    OrientedBox mBox;
};

} // namespace Ro3
