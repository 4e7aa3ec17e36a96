#pragma once
// A box in a world's static grid that reports the bodies passing through it
// instead of colliding with them (the gates place one around each gate). Added
// with PhysicsWorldP2::AddStaticBody, it then belongs to the world.
#include "physics/CollisionEntryP2.h"

namespace Ro3 {

class TriggerHandlerP2;

class CollisionTriggerP2 : public CollisionEntryP2 {
public:
    // The handler is not owned and may be null (the trigger then reports nothing).
    CollisionTriggerP2(const float bounds[6], TriggerHandlerP2* handler);

    TriggerHandlerP2* GetHandler() const { return mHandler; }
    void SetHandler(TriggerHandlerP2* handler) { mHandler = handler; }

private:
    TriggerHandlerP2* mHandler;
};

} // namespace Ro3
