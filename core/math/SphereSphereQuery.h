#pragma once
// Sphere against sphere: overlap, the circle in which two spheres meet, and first
// contact of two spheres moving with constant velocities.
#include "core/math/IntersectionQuery.h"
#include "core/math/Sphere.h"

namespace Ro3 {

class SphereSphereQuery : public IntersectionQuery {
public:
    SphereSphereQuery(const Sphere& sphere0, const Sphere& sphere1);

    bool Test() override;
    // The circle of intersection: centre, radius, unit normal along centre1 − centre0
    // and two unit vectors U, V perpendicular to it and to each other.
    bool Find() override;
    bool TestMoving(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) override;
    // Contact time and contact point of the first touch within [0, tmax]; spheres
    // that already overlap touch at time 0 at the midpoint of their centres.
    bool FindMoving(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) override;

    const Vector3f& GetContactPoint() const { return mContactPoint; }
    const Vector3f& GetCenter() const { return mCenter; }
    const Vector3f& GetUAxis() const { return mUAxis; }
    const Vector3f& GetVAxis() const { return mVAxis; }
    const Vector3f& GetNormal() const { return mNormal; }
    float GetRadius() const { return mRadius; }

private:
    const Sphere* mSphere0;
    const Sphere* mSphere1;
    Vector3f mContactPoint;
    Vector3f mCenter;
    Vector3f mUAxis;
    Vector3f mVAxis;
    Vector3f mNormal;
    float mRadius;
};

} // namespace Ro3
