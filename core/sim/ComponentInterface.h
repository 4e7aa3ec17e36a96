#pragma once
// A component of a SimManager: it belongs to the manager through its owner
// reference, keeps a list of the objects attached to it, and has six hooks the
// manager runs (the first, the second, and four that run only while their flag is
// set), all empty here and meant for subclasses.
#include "core/containers/Array.h"
#include "core/containers/HashTable.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"

#include <cstdint>

namespace Ro3 {

class ComponentInterface : public Object {
    RO3_DECLARE_RTTI
public:
    static const int32_t FLAGGED_HOOK_QUANTITY = 4;

    ComponentInterface();
    ~ComponentInterface() override;

    // Attaches the object (counted) at the end of the list; false for null or an
    // object already attached.
    virtual bool AddObject(Object* object);
    // Releases the object's slot, which stays in the list as null so that the
    // positions of the others hold.
    virtual void RemoveObject(Object* object);
    // The owner operations of SimObject, with the same behaviour.
    virtual bool SetOwner(Object* owner);
    virtual void ClearOwner();
    virtual void FirstHook();
    virtual void SecondHook();
    virtual void FlaggedHook1();
    virtual void FlaggedHook2();
    virtual void FlaggedHook3();
    virtual void FlaggedHook4();

    // Runs flagged hook k (1 to 4) whatever its flag; other values run nothing.
    void RunFlaggedHook(int32_t k);
    // Flag k (1 to 4); false for other values.
    bool GetHookFlag(int32_t k) const;
    void SetHookFlag(int32_t k, bool on);

    Object* GetOwner() const { return mOwner.Get(); }
    int32_t GetObjectQuantity() const { return mObjects.GetQuantity(); }
    // The slot's object (null for a removed one); null outside the list.
    Object* GetObject(int32_t index) const;
    // The object's slot, or -1 when it is not attached.
    int32_t GetObjectPosition(Object* object) const;

private:
    Ptr<Object> mOwner;
    Array<Ptr<Object>> mObjects;
    mutable HashTable<Object*, int32_t> mPositions;
    bool mHookFlags[FLAGGED_HOOK_QUANTITY];
};

} // namespace Ro3
