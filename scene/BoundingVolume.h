#pragma once
// A volume that bounds a scene element: every element carries one as its world
// bound, geometry also as its model bound. The draw pass tests it against the
// camera's planes, nodes merge their children's volumes, picking tests rays.
// Two kinds exist, spheres (0) and oriented boxes (1). Files hold boxes under
// sphere-bounded nodes, so every operation that takes a second volume checks
// its kind: a box joins a sphere as its bounding sphere, a sphere joins a box
// as a cube of its radius on the box's axes.
// Abstract: no factory is registered under "Ro3.BoundingVolume".
#include "core/math/IntersectionQuery.h"
#include "core/math/MathTypes.h"
#include "core/scene/SceneObject.h"
#include "core/scene/SharedArray.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class Transform;
class VertexAccess;

class BoundingVolume : public SceneObject {
    RO3_DECLARE_RTTI
public:
    enum : int32_t { BV_SPHERE = 0, BV_BOX = 1 };

    ~BoundingVolume() override;

    virtual int32_t GetBVType() const = 0;
    virtual void SetCenter(const Vector3f& center) = 0;
    virtual void SetRadius(float radius) = 0;
    virtual Vector3f GetCenter() const = 0;
    virtual float GetRadius() const = 0;

    // Fits the volume to the first count positions of a vertex access (a
    // count beyond what the access reaches takes what it reaches); fewer than
    // one, or positions that are not three or four floats, leave it as it is.
    virtual void ComputeFromData(const VertexAccess& positions, int32_t count) = 0;
    // Fits the volume to the first count points; fewer than one point, or no
    // points, leave it as it is.
    virtual void ComputeFromData(const Vector3f* points, int32_t count) = 0;
    virtual void ComputeFromData(const Vector3fArray* points) = 0;

    // Writes this volume mapped by the transform into result. A result of the
    // other kind receives the mapped volume by the kind rule above.
    virtual void TransformBy(const Transform& transform, BoundingVolume& result) const = 0;
    // −1 entirely on the negative side of the plane, +1 entirely on the
    // positive side, 0 on both.
    virtual int32_t WhichSide(const Plane3f& plane) const = 0;
    virtual bool TestIntersection(const BoundingVolume& other) const = 0;
    virtual bool TestIntersection(const Ray3f& ray) const = 0;
    // Takes the other volume's place (by the kind rule when the kinds differ).
    using RttiObject::CopyFrom;
    virtual void CopyFrom(const BoundingVolume& other) = 0;
    // Grows to contain the other volume as well.
    virtual void GrowToContain(const BoundingVolume& other) = 0;
    virtual bool Contains(const Vector3f& point) const = 0;

    // The kind without a virtual call, for the passes' inner loops.
    int32_t GetKind() const { return mKind; }

protected:
    explicit BoundingVolume(int32_t kind);

    // The first count positions of the access as points (count cut to what
    // the access reaches); false, leaving points empty, when there are none
    // or they are not three or four floats.
    static bool CopyPositions(const VertexAccess& positions, int32_t count, std::vector<Vector3f>& points);

private:
    int32_t mKind;
};

} // namespace Ro3
