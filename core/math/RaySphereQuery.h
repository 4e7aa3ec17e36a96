#pragma once
// Ray against sphere. The formulas assume a unit direction; callers pass one.
#include "core/math/IntersectionQuery.h"
#include "core/math/Sphere.h"

namespace Ro3 {

class RaySphereQuery : public IntersectionQuery {
public:
    RaySphereQuery(const Ray3f& ray, const Sphere& sphere);

    bool Test() override;
    bool Find() override;

    int32_t GetQuantity() const { return mQuantity; }
    // Point i and its ray parameter after Find (i < quantity); the largest float
    // (in every component) outside 0 … 1.
    Vector3f GetPoint(int32_t i) const;
    float GetRayParameter(int32_t i) const;

private:
    const Ray3f* mRay;
    const Sphere* mSphere;
    int32_t mQuantity;
    Vector3f mPoint[2];
    float mParameter[2];
};

} // namespace Ro3
