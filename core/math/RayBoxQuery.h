#pragma once
// Ray against oriented box: a separating-axis test, and the clipped segment of the
// ray inside the box (the box counts as solid).
#include "core/math/IntersectionQuery.h"
#include "core/math/OrientedBox.h"

namespace Ro3 {

// Liang–Barsky clipping of the parameter interval [t0, t1] of the line origin +
// t·direction against the box. On success `quantity` (1 or 2), the points and the
// type (point or segment) are set; a hollow box accepts only lines that cross its
// surface. Returns whether any part remains.
bool ClipLineToBox(float& t0, float& t1, const Vector3f& origin, const Vector3f& direction, const OrientedBox& box,
                   bool solid, int32_t& quantity, Vector3f points[2], int32_t& intersectionType);

class RayBoxQuery : public IntersectionQuery {
public:
    RayBoxQuery(const Ray3f& ray, const OrientedBox& box);

    bool Test() override;
    bool Find() override;

    int32_t GetQuantity() const { return mQuantity; }
    // Point 0 or 1 after Find; a vector of three largest floats outside that range.
    Vector3f GetPoint(int32_t i) const;

private:
    const Ray3f* mRay;
    const OrientedBox* mBox;
    int32_t mQuantity;
    Vector3f mPoint[2];
};

} // namespace Ro3
