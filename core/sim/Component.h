#pragma once
// A component that a SimGameObject holds by name. The record "Ro3.Component" is
// the root that SimGameObject::CreateComponent accepts; no factory is registered
// under it, so only game classes derived from it can be created by name.
#include "core/objects/Object.h"

namespace Ro3 {

class SimGameObject;

class Component : public Object {
    RO3_DECLARE_RTTI
public:
    Component();
    ~Component() override;

    // Called when a sim game object is about to store the component; false refuses.
    // The component knows its object without holding a reference (the object holds
    // the component), and belongs to one object at a time: attaching while already
    // attached is refused.
    virtual bool Attach(SimGameObject* object);
    // Called when the object lets go of the component.
    virtual void Detach();
    // Run by SimGameObject::ForEachComponentFirst / ForEachComponentSecond; empty here.
    virtual void FirstHook();
    virtual void SecondHook();

    SimGameObject* GetAttachedObject() const { return mAttachedObject; }

private:
    SimGameObject* mAttachedObject;
};

} // namespace Ro3
