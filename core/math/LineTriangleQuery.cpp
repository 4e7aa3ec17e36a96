/*
 * Solves origin + t·direction = b0·V0 + b1·V1 + b2·V2 with the unknowns scaled by |direction ·
 * normal|, so a miss is found without dividing. Test and Find share this path. Only a successful
 * Find stores results; otherwise the getters keep their earlier values.
 */
#include "core/math/LineTriangleQuery.h"

namespace Ro3 {

LineTriangleQuery::LineTriangleQuery(const Line3f& line, const Triangle3f& triangle)
    : mLine(&line), mTriangle(&triangle), mLineParameter(0.0f), mWeight0(0.0f), mWeight1(0.0f), mWeight2(0.0f)
{
}

bool LineTriangleQuery::Test()
{
    return Intersect(false);
}

bool LineTriangleQuery::Find()
{
    return Intersect(true);
}

bool LineTriangleQuery::Intersect(bool store)
{
    const Vector3f& v0 = mTriangle->vertex[0];
    const Vector3f offset = mLine->origin - v0;
    const Vector3f edge1 = mTriangle->vertex[1] - v0;
    const Vector3f edge2 = mTriangle->vertex[2] - v0;
    const Vector3f normal = edge1.Cross(edge2);
    const Vector3f& direction = mLine->direction;

    float denominator = direction.Dot(normal);
    float sign;
    if (denominator > 0.000001f) {
        sign = 1.0f;
    } else if (denominator < -0.000001f) {
        sign = -1.0f;
        // Folding the sign into the numerators lets one set of comparisons serve both sides of the
        // triangle.
        denominator = -denominator;
    } else {
        return false;
    }

    const float weight1 = sign * direction.Dot(offset.Cross(edge2));
    if (weight1 < 0.0f)
        return false;
    const float weight2 = sign * direction.Dot(edge1.Cross(offset));
    if (weight2 < 0.0f)
        return false;
    // Rejects a negative b0: with denominator 2, weights 0.5 and 1 pass and give b0 = 0.25.
    if (weight1 + weight2 > denominator)
        return false;
    const float along = -sign * offset.Dot(normal);
    if (along < 0.0f)
        return false;

    if (store) {
        const float inverse = 1.0f / denominator;
        mLineParameter = along * inverse;
        mWeight1 = weight1 * inverse;
        mWeight2 = weight2 * inverse;
        mWeight0 = 1.0f - mWeight1 - mWeight2;
    }
    return true;
}

} // namespace Ro3
