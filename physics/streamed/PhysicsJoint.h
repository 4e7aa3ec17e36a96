#pragma once
// "Physics.Joint": an ODE joint made on demand in a world. The base makes
// none. The joint belongs to the world it was made in: destroying the world
// destroys it, so this object never does.
#include "physics/streamed/PhysicsBaseObject.h"

struct dxJoint;
struct dxWorld;

namespace Ro3 {

class PhysicsJoint : public PhysicsBaseObject {
    RO3_DECLARE_RTTI
public:
    PhysicsJoint();
    ~PhysicsJoint() override;

    // Makes the ODE joint in the world; nothing here.
    virtual bool Create(dxWorld* world);
    dxJoint* GetHandle() const { return mHandle; }

protected:
    dxJoint* mHandle;
};

} // namespace Ro3
