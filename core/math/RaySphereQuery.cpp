/*
 * Puts origin + s·direction into the sphere equation and solves s² + 2·a1·s + a0 = 0, whose
 * leading 1 needs a unit direction. Test decides from signs and squares, while Find also stores up
 * to two points in rising parameter order. The query keeps pointers, so ray and sphere must
 * outlive it.
 */
#include "core/math/RaySphereQuery.h"

#include <cmath>

namespace Ro3 {

RaySphereQuery::RaySphereQuery(const Ray3f& ray, const Sphere& sphere)
    : mRay(&ray), mSphere(&sphere), mQuantity(0), mPoint{Vector3f::ZERO, Vector3f::ZERO}, mParameter{0.0f, 0.0f}
{
}

Vector3f RaySphereQuery::GetPoint(int32_t i) const
{
    if (i < 0 || i > 1)
        return Vector3f(Mathf::MAX_REAL, Mathf::MAX_REAL, Mathf::MAX_REAL);
    return mPoint[i];
}

float RaySphereQuery::GetRayParameter(int32_t i) const
{
    if (i < 0 || i > 1)
        return Mathf::MAX_REAL;
    return mParameter[i];
}

bool RaySphereQuery::Test()
{
    const Vector3f offset = mRay->origin - mSphere->center;
    const float a0 = offset.Dot(offset) - mSphere->radius * mSphere->radius;
    if (a0 <= 0.0f)
        return true; // the origin lies inside or on the sphere
    const float a1 = mRay->direction.Dot(offset);
    if (a1 >= 0.0f)
        return false; // outside and pointing away
    // a1 is negative here, so the ray hits when the discriminant a1² − a0 is not negative.
    return a1 * a1 >= a0;
}

bool RaySphereQuery::Find()
{
    const Vector3f offset = mRay->origin - mSphere->center;
    const float a0 = offset.Dot(offset) - mSphere->radius * mSphere->radius;
    const float a1 = mRay->direction.Dot(offset);
    if (a0 <= 0.0f) {
        // Inside: only the exit point lies on the ray.
        mQuantity = 1;
        // With a0 <= 0 the root is at least |a1|, so the parameter is not negative: a0 = −4 and a1
        // = 0 give 2.
        mParameter[0] = std::sqrt(a1 * a1 - a0) - a1;
    } else if (a1 >= 0.0f) {
        mQuantity = 0;
        return false;
    } else {
        const float discriminant = a1 * a1 - a0;
        if (discriminant < 0.0f) {
            mQuantity = 0;
            return false;
        }
        // Below this threshold the two roots nearly coincide, and their midpoint −a1 stands for
        // both.
        if (discriminant >= 0.000001f) {
            const float root = std::sqrt(discriminant);
            mQuantity = 2;
            mParameter[0] = -a1 - root;
            mParameter[1] = -a1 + root;
        } else {
            mQuantity = 1;
            mParameter[0] = -a1;
        }
    }
    for (int32_t i = 0; i < mQuantity; ++i)
        mPoint[i] = mRay->origin + mRay->direction * mParameter[i];
    return true;
}

} // namespace Ro3
