/*
 * Compares squared centre distances with the squared sum of the radii, so plain overlap needs no
 * square root. Test and Find treat the spheres as still; TestMoving and FindMoving reduce two
 * velocities to one relative motion and look at the squared distance as a quadratic in time. The
 * results live in members that a call returning false leaves as they were, so the getters are
 * meaningful only after a successful Find or FindMoving.
 */
#include "core/math/SphereSphereQuery.h"

#include <cmath>

namespace Ro3 {

namespace {
// Sphere 1 as seen from sphere 0: the moving queries solve |difference + velocity t|
// = radiusSum, i.e. a t^2 + 2 b t + c = radiusSum^2 with b = difference . velocity.
struct RelativeMotion {
    RelativeMotion(const Sphere& sphere0, const Sphere& sphere1, const Vector3f& velocity0,
                   const Vector3f& velocity1)
        : velocity(velocity1 - velocity0), difference(sphere1.center - sphere0.center),
          a(velocity.SquaredLength()), c(difference.SquaredLength()), radiusSum(sphere0.radius + sphere1.radius),
          radiusSumSquared(radiusSum * radiusSum)
    {
    }
    // Members are initialised in declaration order: a reads velocity, c reads difference and
    // radiusSumSquared reads radiusSum, so each source must stay declared before its user.
    Vector3f velocity;
    Vector3f difference;
    float a;
    float c;
    float radiusSum;
    float radiusSumSquared;
};
} // namespace

SphereSphereQuery::SphereSphereQuery(const Sphere& sphere0, const Sphere& sphere1)
    : mSphere0(&sphere0), mSphere1(&sphere1), mContactPoint(Vector3f::ZERO), mCenter(Vector3f::ZERO),
      mUAxis(Vector3f::ZERO), mVAxis(Vector3f::ZERO), mNormal(Vector3f::ZERO), mRadius(0.0f)
{
}

bool SphereSphereQuery::Test()
{
    const Vector3f difference = mSphere1->center - mSphere0->center;
    const float radiusSum = mSphere0->radius + mSphere1->radius;
    return difference.SquaredLength() <= radiusSum * radiusSum;
}

bool SphereSphereQuery::Find()
{
    const Vector3f difference = mSphere1->center - mSphere0->center;
    const float squaredLength = difference.SquaredLength();
    const float r0 = mSphere0->radius, r1 = mSphere1->radius;
    const float radiusSum = r0 + r1;
    if (squaredLength > radiusSum * radiusSum)
        return false;
    // Spheres with one centre meet in no circle (equal ones share every point).
    if (squaredLength <= 0.0f)
        return false;

    // The circle's plane lies at centre0 + t·difference.
    const float t = ((r0 * r0 - r1 * r1) / squaredLength + 1.0f) * 0.5f;
    if (t < 0.0f || t > 1.0f)
        return false;
    // Pythagoras in sphere 0: two radii of 5 with centres 8 apart give t = 0.5 and 25 − 64 · 0.25
    // = 9, a circle of radius 3.
    const float squaredRadius = r0 * r0 - squaredLength * t * t;
    if (squaredRadius < 0.0f)
        return false;

    mCenter = mSphere0->center + difference * t;
    mRadius = std::sqrt(squaredRadius);
    mNormal = difference / std::sqrt(squaredLength);
    // The two axes are built from the normal, so it has to be set first.
    Vector3f::OrthonormalBasis(mUAxis, mVAxis, mNormal, true);
    return true;
}

bool SphereSphereQuery::TestMoving(float tmax, const Vector3f& velocity0, const Vector3f& velocity1)
{
    const RelativeMotion motion(*mSphere0, *mSphere1, velocity0, velocity1);
    const Vector3f& velocity = motion.velocity;
    const Vector3f& difference = motion.difference;
    const float a = motion.a;
    const float c = motion.c;
    const float radiusSumSquared = motion.radiusSumSquared;

    if (a > 0.0f) {
        const float b = difference.Dot(velocity);
        // b is half the slope of the squared distance at time 0; when it is not positive the
        // spheres are not moving apart, and the distance is smallest at −b / a.
        if (b <= 0.0f) {
            if (-tmax * a <= b)
                return a * c - b * b <= a * radiusSumSquared; // closest approach within [0, tmax]
            // The closest approach comes after tmax, so the distance at tmax decides. With a = 4,
            // b = −20, c = 100 and tmax = 3 the squared distance is 3 · (12 − 40) + 100 = 16.
            return tmax * (tmax * a + 2.0f * b) + c <= radiusSumSquared;
        }
    }
    // Without relative motion, or when moving apart, the spheres are closest at time 0.
    return c <= radiusSumSquared;
}

bool SphereSphereQuery::FindMoving(float tmax, const Vector3f& velocity0, const Vector3f& velocity1)
{
    const RelativeMotion motion(*mSphere0, *mSphere1, velocity0, velocity1);
    const Vector3f& velocity = motion.velocity;
    const Vector3f& difference = motion.difference;
    const float a = motion.a;
    const float c = motion.c;
    const float radiusSum = motion.radiusSum;
    const float radiusSumSquared = motion.radiusSumSquared;

    if (a > 0.0f) {
        const float b = difference.Dot(velocity);
        if (b <= 0.0f) {
            // A touch in the interval needs the closest approach before tmax, or an overlap
            // already present at tmax.
            if (-tmax * a <= b || tmax * (tmax * a + 2.0f * b) + c <= radiusSumSquared) {
                const float gap = c - radiusSumSquared;
                const float discriminant = b * b - a * gap;
                if (discriminant >= 0.0f) {
                    if (gap <= 0.0f) {
                        mContactTime = 0.0f;
                        mContactPoint = (mSphere0->center + mSphere1->center) * 0.5f;
                    } else {
                        // The smaller root is the first touch: a = 4, b = −20, c = 100 and a
                        // radius sum of 2 give gap 96, discriminant 16 and time 4. The clamp below
                        // absorbs rounding at the ends of the interval.
                        mContactTime = -(b + std::sqrt(discriminant)) / a;
                        if (mContactTime < 0.0f)
                            mContactTime = 0.0f;
                        else if (mContactTime > tmax)
                            mContactTime = tmax;
                        // At contact the centres are radiusSum apart, so the fraction radius0 /
                        // radiusSum of the way from centre 0 lands on the surface of sphere 0.
                        const Vector3f moved = difference + velocity * mContactTime;
                        mContactPoint = mSphere0->center + velocity0 * mContactTime +
                                        moved * (mSphere0->radius / radiusSum);
                    }
                    return true;
                }
            }
            return false;
        }
    }

    if (c > radiusSumSquared)
        return false;
    mContactTime = 0.0f;
    mContactPoint = (mSphere0->center + mSphere1->center) * 0.5f;
    return true;
}

} // namespace Ro3
