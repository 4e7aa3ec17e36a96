/*
 * Intersects rays and stretches of a line with oriented boxes. ClipLineToBox expresses the line in
 * box coordinates and narrows the interval t0 to t1 against the six faces. Find runs it from t = 0
 * onwards and stores the resulting points, while Test only answers yes or no, by looking for a
 * separating axis, and leaves stored results untouched.
 */
#include "core/math/RayBoxQuery.h"

#include <cmath>

namespace Ro3 {

namespace {

// One Liang–Barsky step against the half-space denominator·t >= numerator.
bool Clip(float denominator, float numerator, float& t0, float& t1)
{
    // A positive denominator bounds t from below, a negative one from above. Comparing products
    // puts off the division until a bound really moves; with a zero denominator t has no influence
    // and the numerator alone decides.
    if (denominator > 0.0f) {
        if (numerator > denominator * t1)
            return false;
        if (numerator > denominator * t0)
            t0 = numerator / denominator;
        return true;
    }
    if (denominator < 0.0f) {
        if (numerator > denominator * t0)
            return false;
        if (numerator > denominator * t1)
            t1 = numerator / denominator;
        return true;
    }
    return numerator <= 0.0f;
}

} // namespace

bool ClipLineToBox(float& t0, float& t1, const Vector3f& origin, const Vector3f& direction, const OrientedBox& box,
                   bool solid, int32_t& quantity, Vector3f points[2], int32_t& intersectionType)
{
    const Vector3f offset = origin - box.center;
    const float o[3] = {offset.Dot(box.axis[0]), offset.Dot(box.axis[1]), offset.Dot(box.axis[2])};
    const float w[3] = {direction.Dot(box.axis[0]), direction.Dot(box.axis[1]), direction.Dot(box.axis[2])};
    const float e[3] = {box.extent[0], box.extent[1], box.extent[2]};

    const float start = t0, end = t1;
    // Each pair of calls is one slab, -e <= o + w * t <= e. With o = -5, w = 1 and e = 1 the first
    // call raises t0 to 4 and the second lowers t1 to 6. A failed call ends the chain and can
    // leave t0 and t1 partly clipped.
    const bool accepted = Clip(w[0], -o[0] - e[0], t0, t1) && Clip(-w[0], o[0] - e[0], t0, t1) &&
                          Clip(w[1], -o[1] - e[1], t0, t1) && Clip(-w[1], o[1] - e[1], t0, t1) &&
                          Clip(w[2], -o[2] - e[2], t0, t1) && Clip(-w[2], o[2] - e[2], t0, t1);

    // Without solid, an interval that no face shortened, such as one wholly inside the box, counts
    // as empty.
    if (accepted && (solid || t0 != start || t1 != end)) {
        if (t1 > t0) {
            intersectionType = IntersectionQuery::TYPE_SEGMENT;
            quantity = 2;
            points[0] = origin + direction * t0;
            points[1] = origin + direction * t1;
        } else {
            intersectionType = IntersectionQuery::TYPE_POINT;
            quantity = 1;
            points[0] = origin + direction * t0;
        }
    } else {
        quantity = 0;
        intersectionType = IntersectionQuery::TYPE_EMPTY;
    }
    return intersectionType != IntersectionQuery::TYPE_EMPTY;
}

// Only the addresses are kept, so the ray and the box must outlive the query.
RayBoxQuery::RayBoxQuery(const Ray3f& ray, const OrientedBox& box)
    : mRay(&ray), mBox(&box), mQuantity(0), mPoint{Vector3f::ZERO, Vector3f::ZERO}
{
}

Vector3f RayBoxQuery::GetPoint(int32_t i) const
{
    // The range check ignores mQuantity, so index 1 holds a point of the latest Find only when
    // that found a segment.
    if (i < 0 || i > 1)
        return Vector3f(Mathf::MAX_REAL, Mathf::MAX_REAL, Mathf::MAX_REAL);
    return mPoint[i];
}

bool RayBoxQuery::Test()
{
    const Vector3f& direction = mRay->direction;
    const Vector3f offset = mRay->origin - mBox->center;
    const float* e = mBox->extent;
    float w[3], absW[3];
    for (int i = 0; i < 3; ++i) {
        w[i] = direction.Dot(mBox->axis[i]);
        absW[i] = std::fabs(w[i]);
        const float d = offset.Dot(mBox->axis[i]);
        // Outside this slab and pointing away from it, or along it.
        if (std::fabs(d) > e[i] && d * w[i] >= 0.0f)
            return false;
    }

    // The remaining candidate axes are the cross products of the ray direction with each box axis.
    // Each test compares the offset along such an axis with the box's half-width there, and both
    // scale alike, so nothing needs normalising.
    const Vector3f cross = direction.Cross(offset);
    if (std::fabs(cross.Dot(mBox->axis[0])) > e[1] * absW[2] + e[2] * absW[1])
        return false;
    if (std::fabs(cross.Dot(mBox->axis[1])) > e[0] * absW[2] + e[2] * absW[0])
        return false;
    if (std::fabs(cross.Dot(mBox->axis[2])) > e[0] * absW[1] + e[1] * absW[0])
        return false;
    return true;
}

bool RayBoxQuery::Find()
{
    float t0 = 0.0f, t1 = Mathf::MAX_REAL;
    return ClipLineToBox(t0, t1, mRay->origin, mRay->direction, *mBox, true, mQuantity, mPoint, mIntersectionType);
}

} // namespace Ro3
