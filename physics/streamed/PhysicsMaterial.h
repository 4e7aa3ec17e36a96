#pragma once
// "Physics.Material": the base of the track's physics materials. It stores
// nothing of its own (its record is the object part alone); its queries give
// the values every material starts from, which the track's materials keep.
#include "core/math/MathTypes.h"
#include "core/objects/Object.h"

namespace Ro3 {

class PhysicsMaterial : public Object {
    RO3_DECLARE_RTTI
public:
    PhysicsMaterial();
    ~PhysicsMaterial() override;

    // 0.
    virtual float GetBounce() const;
    // 0.
    virtual float GetSoftness() const;
    // 0.3.
    virtual float GetFriction() const;
    // 0.
    virtual float GetSlip() const;
    // (0, 1, 0).
    virtual Vector3f GetFrictionDirection() const;
};

} // namespace Ro3
