#include "core/sim/SimManager.h"

#include "core/sim/SimName.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SimManager, "Ro3.SimManager", Object);
RO3_REGISTER_FACTORY(SimManager);

SimManager::SimManager() : mValue(0), mSimObjects(128), mComponents(0, 1), mComponentPositions(128) {}

SimManager::~SimManager()
{
    mSimObjects.RemoveAll();
    mComponentPositions.RemoveAll();
    mComponents.Reserve(0, false);
    mOwner = nullptr;
}

bool SimManager::RunFirstHooks()
{
    // Hooks may add or remove entries; each call holds its target meanwhile.
    for (int32_t i = 0; i < mComponents.GetQuantity(); ++i) {
        Ptr<ComponentInterface> component(mComponents[i]);
        if (component)
            component->FirstHook();
    }
    for (Ptr<SimObject>* entry = mSimObjects.GetFirst(); entry != nullptr; entry = mSimObjects.GetNext()) {
        Ptr<SimObject> object(*entry);
        if (object)
            object->FirstHook();
    }
    return true;
}

bool SimManager::RunSecondHooks()
{
    for (Ptr<SimObject>* entry = mSimObjects.GetFirst(); entry != nullptr; entry = mSimObjects.GetNext()) {
        Ptr<SimObject> object(*entry);
        if (object)
            object->SecondHook();
    }
    for (int32_t i = 0; i < mComponents.GetQuantity(); ++i) {
        Ptr<ComponentInterface> component(mComponents[i]);
        if (component)
            component->SecondHook();
    }
    return true;
}

bool SimManager::SetOwner(Object* owner)
{
    mOwner = owner;
    mValue = 0;
    return true;
}

bool SimManager::ClearOwner()
{
    mOwner = nullptr;
    mValue = 0;
    return true;
}

void SimManager::RunFlaggedHook(int32_t k)
{
    if (k < 1 || k > ComponentInterface::FLAGGED_HOOK_QUANTITY)
        return;
    for (int32_t i = 0; i < mComponents.GetQuantity(); ++i) {
        Ptr<ComponentInterface> component(mComponents[i]);
        if (component && component->GetHookFlag(k))
            component->RunFlaggedHook(k);
    }
}

void SimManager::RunFlaggedHook1() { RunFlaggedHook(1); }

void SimManager::RunFlaggedHook2() { RunFlaggedHook(2); }

void SimManager::RunFlaggedHook3() { RunFlaggedHook(3); }

void SimManager::RunFlaggedHook4() { RunFlaggedHook(4); }

bool SimManager::CreateSimObject(const String& typeName, const String& name)
{
    // The local reference is the new object's first: whatever is not stored is
    // deleted when it goes.
    Ptr<Object> created(Object::New(typeName));
    if (!created || !created->IsDerived(SimObject::TYPE))
        return false;
    SimObject* object = dynamic_cast<SimObject*>(created.Get());
    return object != nullptr && AddSimObject(object, name);
}

bool SimManager::AddSimObject(SimObject* object, const String& name)
{
    if (object == nullptr)
        return false;
    const uint32_t key = SimNameKey(name);
    if (mSimObjects.Find(key) != nullptr)
        return false;
    object->SetName(name);
    if (!object->SetOwner(this))
        return false;
    mSimObjects.Insert(key, Ptr<SimObject>(object));
    return true;
}

SimObject* SimManager::FindSimObject(const String& name)
{
    Ptr<SimObject>* entry = mSimObjects.Find(SimNameKey(name));
    if (entry != nullptr)
        return entry->Get();
    SimManager* parent = dynamic_cast<SimManager*>(mOwner.Get());
    return parent != nullptr ? parent->FindForChild(name, this) : nullptr;
}

bool SimManager::RemoveSimObject(SimObject* object)
{
    if (object == nullptr)
        return false;
    const uint32_t key = SimNameKey(object->GetName());
    Ptr<SimObject>* entry = mSimObjects.Find(key);
    if (entry == nullptr || entry->Get() != object)
        return false;
    // The entry goes before the owner is cleared: the owner reference may be the
    // last one that keeps this manager alive, so nothing of it is touched after.
    Ptr<SimObject> held(*entry);
    mSimObjects.Remove(key);
    held->ClearOwner();
    return true;
}

bool SimManager::AddComponent(ComponentInterface* component, const String& name)
{
    if (component == nullptr || FindComponent(name) != nullptr)
        return false;
    component->SetName(name);
    if (!component->SetOwner(this))
        return false;
    mComponents.Append(Ptr<ComponentInterface>(component));
    mComponentPositions.Insert(SimNameKey(name), mComponents.GetQuantity() - 1);
    return true;
}

bool SimManager::CreateComponent(const String& typeName, const String& name)
{
    Ptr<Object> created(Object::New(typeName));
    if (!created || !created->IsDerived(ComponentInterface::TYPE))
        return false;
    ComponentInterface* component = dynamic_cast<ComponentInterface*>(created.Get());
    return component != nullptr && AddComponent(component, name);
}

ComponentInterface* SimManager::FindComponent(const String& name)
{
    const int32_t* position = mComponentPositions.Find(SimNameKey(name));
    if (position == nullptr)
        return nullptr;
    Ptr<ComponentInterface>* entry = mComponents.At(*position);
    return entry != nullptr ? entry->Get() : nullptr;
}

bool SimManager::RemoveComponent(ComponentInterface* component)
{
    if (component == nullptr)
        return false;
    const uint32_t key = SimNameKey(component->GetName());
    const int32_t* recorded = mComponentPositions.Find(key);
    if (recorded == nullptr)
        return false;
    const int32_t position = *recorded;
    // Only the component itself is removed: another one that took its name (the
    // argument was renamed, or is not held at all) stays.
    if (position < 0 || position >= mComponents.GetQuantity() || mComponents[position].Get() != component)
        return false;
    Ptr<ComponentInterface> held(mComponents[position]);
    mComponents.RemoveAt(position);
    mComponentPositions.Remove(key);
    for (int32_t* other = mComponentPositions.GetFirst(); other != nullptr; other = mComponentPositions.GetNext())
        if (*other > position)
            --*other;
    // As in RemoveSimObject, the owner is cleared once the manager is done.
    held->ClearOwner();
    return true;
}

SimObject* SimManager::FindForChild(const String& /*name*/, SimManager* /*child*/) { return nullptr; }

void SimManager::RemoveAll()
{
    // Only owners that are this manager are cleared (an object added elsewhere
    // since belongs there now), and only once the manager's own state is empty:
    // the last owner reference may be the one that keeps it alive.
    Array<Ptr<SimObject>> objects(0, 16);
    for (Ptr<SimObject>* entry = mSimObjects.GetFirst(); entry != nullptr; entry = mSimObjects.GetNext())
        if (*entry && (*entry)->GetOwner() == this)
            objects.Append(*entry);
    Array<Ptr<ComponentInterface>> components(0, 16);
    for (Ptr<ComponentInterface>& component : mComponents)
        if (component && component->GetOwner() == this)
            components.Append(component);
    // The tables' references go now; the local lists keep the objects alive.
    mSimObjects.RemoveAll();
    mComponentPositions.RemoveAll();
    mComponents.Reserve(0, false);
    for (Ptr<SimObject>& object : objects)
        object->ClearOwner();
    for (Ptr<ComponentInterface>& component : components)
        component->ClearOwner();
}

ComponentInterface* SimManager::GetComponent(int32_t index) const
{
    if (index < 0 || index >= mComponents.GetQuantity())
        return nullptr;
    return mComponents[index].Get();
}

int32_t SimManager::GetComponentPosition(const String& name) const
{
    const int32_t* position = mComponentPositions.Find(SimNameKey(name));
    return position != nullptr ? *position : -1;
}

} // namespace Ro3
