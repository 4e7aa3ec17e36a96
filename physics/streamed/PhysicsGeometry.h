#pragma once
// "Physics.Geometry": an ODE geometry made on demand in a space. The base
// makes none; "Physics.GeomRay" is a type record only (files may name it, no
// class stands behind it). The geometry belongs to the space it was made in:
// destroying the space destroys it, so this object never does.
#include "physics/streamed/PhysicsBaseObject.h"

struct dxGeom;
struct dxSpace;

namespace Ro3 {

class PhysicsGeometry : public PhysicsBaseObject {
    RO3_DECLARE_RTTI
public:
    // The record of "Physics.GeomRay", a kind of geometry without a class.
    static Rtti GEOM_RAY_TYPE;

    PhysicsGeometry();
    ~PhysicsGeometry() override;

    // Makes the ODE geometry in the space; nothing here.
    virtual bool Create(dxSpace* space);
    dxGeom* GetHandle() const { return mHandle; }

protected:
    dxGeom* mHandle;
    void* mUserData;
};

} // namespace Ro3
