#pragma once
// An object of a game simulation run by a SimManager: it knows its owner (the
// manager, held counted) and has two hooks the manager runs each step, empty here
// and meant for subclasses.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"

#include <cstdint>

namespace Ro3 {

class SimObject : public Object {
    RO3_DECLARE_RTTI
public:
    SimObject();
    ~SimObject() override;

    // Run by SimManager::RunFirstHooks / RunSecondHooks; true here.
    virtual bool FirstHook();
    virtual bool SecondHook();
    // Holds the object as owner (the new owner gains its reference before the old
    // one loses its own; the same owner changes nothing); true.
    virtual bool SetOwner(Object* owner);
    virtual void ClearOwner();

    Object* GetOwner() const { return mOwner.Get(); }
    int32_t GetValue() const { return mValue; }
    void SetValue(int32_t value) { mValue = value; }

private:
    Ptr<Object> mOwner;
    int32_t mValue;
};

} // namespace Ro3
