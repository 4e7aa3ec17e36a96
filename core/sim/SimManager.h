#pragma once
// Owns the named objects and components of a game simulation and runs their hooks
// in a fixed order: components in the order they were added, objects in table
// order. Objects and components hold the manager as their owner (counted), so a
// manager lives as long as it holds anything: remove them (or RemoveAll) to let
// both go.
#include "core/containers/Array.h"
#include "core/containers/HashTable.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/sim/ComponentInterface.h"
#include "core/sim/SimObject.h"

#include <cstdint>

namespace Ro3 {

class SimManager : public Object {
    RO3_DECLARE_RTTI
public:
    SimManager();
    ~SimManager() override;

    // First hooks: components in order, then objects; second hooks the other way round.
    virtual bool RunFirstHooks();
    virtual bool RunSecondHooks();
    // Hold or release the owner as SimObject does and reset the value to 0; true.
    virtual bool SetOwner(Object* owner);
    virtual bool ClearOwner();
    // Flagged hook k of every component whose flag k is set, in order.
    virtual void RunFlaggedHook1();
    virtual void RunFlaggedHook2();
    virtual void RunFlaggedHook3();
    virtual void RunFlaggedHook4();
    // Creates an object of the type; only a "Ro3.SimObject" is added, anything
    // else (or a refused one) is deleted again.
    virtual bool CreateSimObject(const String& typeName, const String& name);
    // Stores the object under the name unless the name is taken; the object takes
    // the name and this manager as owner.
    virtual bool AddSimObject(SimObject* object, const String& name);
    // The object of the name, else the owning manager's answer, else null.
    virtual SimObject* FindSimObject(const String& name);
    // Removes the object when it is stored under its current name, clearing its owner.
    virtual bool RemoveSimObject(SimObject* object);
    virtual bool AddComponent(ComponentInterface* component, const String& name);
    // As CreateSimObject, for "Ro3.ComponentInterface" types.
    virtual bool CreateComponent(const String& typeName, const String& name);
    virtual ComponentInterface* FindComponent(const String& name);
    // Removes the component when it is stored under its current name; later
    // components move down by one.
    virtual bool RemoveComponent(ComponentInterface* component);
    // Asked by a child manager that does not hold the name; null here.
    virtual SimObject* FindForChild(const String& name, SimManager* child);

    // Runs RunFlaggedHook1..4 by number; other values run nothing.
    void RunFlaggedHook(int32_t k);
    // Removes every object and component, clearing their owners.
    void RemoveAll();

    Object* GetOwner() const { return mOwner.Get(); }
    int32_t GetValue() const { return mValue; }
    void SetValue(int32_t value) { mValue = value; }
    int32_t GetSimObjectQuantity() const { return mSimObjects.GetCount(); }
    int32_t GetComponentQuantity() const { return mComponents.GetQuantity(); }
    // The component at the position, or null outside the list.
    ComponentInterface* GetComponent(int32_t index) const;
    // The position recorded for the name, or -1.
    int32_t GetComponentPosition(const String& name) const;

private:
    Ptr<Object> mOwner;
    int32_t mValue;
    HashTable<uint32_t, Ptr<SimObject>> mSimObjects;
    Array<Ptr<ComponentInterface>> mComponents;
    mutable HashTable<uint32_t, int32_t> mComponentPositions;
};

} // namespace Ro3
