/*
 * Stores counted components in a table under the key of their name and ties them to this object.
 * Adding goes through the component's Attach before the insert, and the removal methods all end in
 * DetachAndRemove, which calls the component's Detach before dropping the entry. The hook loops
 * walk the same table and hold each component during its call.
 */
#include "core/sim/SimGameObject.h"

#include "core/sim/SimName.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SimGameObject, "Ro3.SimGameObject", SimObject);
RO3_REGISTER_FACTORY(SimGameObject);

SimGameObject::SimGameObject() : mComponents(128) {}

SimGameObject::~SimGameObject() { RemoveAllComponents(); }

void SimGameObject::Detach()
{
    RemoveAllComponents();
    // The base version is named explicitly because ClearOwner is overridden here to call Detach; a
    // virtual call would recurse without end.
    SimObject::ClearOwner();
}

void SimGameObject::RemoveAllComponents()
{
    uint32_t key = 0;
    // Starts again from the first entry each round instead of stepping on, since the removal, and
    // possibly the component's own Detach, changes the table.
    while (mComponents.GetFirst(&key) != nullptr)
        DetachAndRemove(key);
}

bool SimGameObject::AddComponent(Component* component, const String& name)
{
    if (component == nullptr)
        return false;
    const uint32_t key = SimNameKey(name);
    if (mComponents.Find(key) != nullptr)
        return false;
    // Attach comes before the name and the table are touched, so a refusal leaves both as they
    // were.
    if (!component->Attach(this))
        return false;
    component->SetName(name);
    mComponents.Insert(key, Ptr<Component>(component));
    return true;
}

bool SimGameObject::CreateComponent(const String& typeName, const String& name)
{
    // The local reference owns the new object: a wrong type or a refused add releases it on
    // return, while a stored component lives on through the table's reference.
    Ptr<Object> created(Object::New(typeName));
    if (!created || !created->IsDerived(Component::TYPE))
        return false;
    Component* component = dynamic_cast<Component*>(created.Get());
    return component != nullptr && AddComponent(component, name);
}

Component* SimGameObject::FindComponent(const String& name)
{
    Ptr<Component>* entry = mComponents.Find(SimNameKey(name));
    return entry != nullptr ? entry->Get() : nullptr;
}

bool SimGameObject::RemoveComponentByName(const String& name)
{
    const uint32_t key = SimNameKey(name);
    if (mComponents.Find(key) == nullptr)
        return false;
    DetachAndRemove(key);
    return true;
}

bool SimGameObject::RemoveComponent(Component* component)
{
    if (component == nullptr)
        return false;
    const uint32_t key = SimNameKey(component->GetName());
    Ptr<Component>* entry = mComponents.Find(key);
    // A component renamed since it was added is looked up under its new name, which may find
    // nothing or a different component; comparing addresses keeps that other one in place.
    if (entry == nullptr || entry->Get() != component)
        return false;
    DetachAndRemove(key);
    return true;
}

void SimGameObject::DetachAndRemove(uint32_t key)
{
    Ptr<Component>* entry = mComponents.Find(key);
    if (entry == nullptr)
        return;
    // The local reference keeps the component alive through its detach, which
    // may itself remove the entry; only an entry still holding it is removed.
    Ptr<Component> component(*entry);
    if (component)
        component->Detach();
    entry = mComponents.Find(key);
    if (entry != nullptr && entry->Get() == component.Get())
        mComponents.Remove(key);
}

bool SimGameObject::ForEachComponentFirst()
{
    for (Ptr<Component>* entry = mComponents.GetFirst(); entry != nullptr; entry = mComponents.GetNext()) {
        Ptr<Component> component(*entry);
        if (component)
            component->FirstHook();
    }
    return true;
}

bool SimGameObject::ForEachComponentSecond()
{
    for (Ptr<Component>* entry = mComponents.GetFirst(); entry != nullptr; entry = mComponents.GetNext()) {
        Ptr<Component> component(*entry);
        if (component)
            component->SecondHook();
    }
    return true;
}

} // namespace Ro3
