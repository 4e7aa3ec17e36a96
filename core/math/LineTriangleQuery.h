#pragma once
// Line against triangle, used for picking: the line parameter of the hit and its
// barycentric weights. Only hits at or beyond the line's origin count, and a line
// parallel to the triangle's plane (within 0.000001) never hits.
#include "core/math/IntersectionQuery.h"

namespace Ro3 {

class LineTriangleQuery : public IntersectionQuery {
public:
    LineTriangleQuery(const Line3f& line, const Triangle3f& triangle);

    bool Test() override;
    bool Find() override;

    // Results of Find, in the order line parameter, weights b0, b1, b2: the hit is
    // b0·V0 + b1·V1 + b2·V2 = origin + t·direction.
    float GetResult0() const { return mLineParameter; }
    float GetResult1() const { return mWeight0; }
    float GetResult2() const { return mWeight1; }
    float GetResult3() const { return mWeight2; }

private:
    // The shared decision; with `store` the results are kept.
    bool Intersect(bool store);

    const Line3f* mLine;
    const Triangle3f* mTriangle;
    float mLineParameter;
    float mWeight0;
    float mWeight1;
    float mWeight2;
};

} // namespace Ro3
