#pragma once
// A simulation object built from named components (classes derived from
// "Ro3.Component"). Its hooks run the components' hooks, and clearing its owner
// detaches every component as well.
#include "core/containers/HashTable.h"
#include "core/objects/Ptr.h"
#include "core/sim/Component.h"
#include "core/sim/SimObject.h"

#include <cstdint>

namespace Ro3 {

class SimGameObject : public SimObject {
    RO3_DECLARE_RTTI
public:
    SimGameObject();
    // Detaches the components before releasing them, so that none keeps the
    // address of a deleted object.
    ~SimGameObject() override;

    // The hooks run the components' hooks; clearing the owner is Detach.
    bool FirstHook() override { return ForEachComponentFirst(); }
    bool SecondHook() override { return ForEachComponentSecond(); }
    void ClearOwner() override { Detach(); }

    // RemoveAllComponents, then SimObject::ClearOwner.
    virtual void Detach();
    virtual void RemoveAllComponents();
    // Stores the component under the name unless the name is taken or the
    // component refuses to attach; the component takes the name.
    virtual bool AddComponent(Component* component, const String& name);
    // Creates an object of the type; only a "Ro3.Component" is added.
    virtual bool CreateComponent(const String& typeName, const String& name);
    virtual Component* FindComponent(const String& name);
    virtual bool RemoveComponentByName(const String& name);
    // Removes the component when it is stored under its current name.
    virtual bool RemoveComponent(Component* component);

    // The components' first / second hooks in table order; true.
    bool ForEachComponentFirst();
    bool ForEachComponentSecond();

    int32_t GetComponentQuantity() const { return mComponents.GetCount(); }

private:
    // Detaches the component stored under the key and removes the entry.
    void DetachAndRemove(uint32_t key);

    HashTable<uint32_t, Ptr<Component>> mComponents;
};

} // namespace Ro3
