#pragma once
// "Physics.BaseObject": the root of the streamed ODE geometries and joints.
// Its record is the object part alone; the pointer it holds is not stored and
// starts null.
#include "core/objects/Object.h"

namespace Ro3 {

class PhysicsBaseObject : public Object {
    RO3_DECLARE_RTTI
public:
    PhysicsBaseObject();
    ~PhysicsBaseObject() override;

    // Both true: nothing of the family is ever switched off.
    virtual bool IsEnabled() const;
    virtual bool IsValid() const;
    // Keeps nothing: no owner of the family hands anything over.
    virtual void SetOwner(void* owner);

protected:
    void* mOwner;
};

} // namespace Ro3
