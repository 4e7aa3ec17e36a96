/*
 * Copies the caller's box into the entry's world box, so the array need not outlive the call.
 */
#include "physics/CollisionTriggerP2.h"

namespace Ro3 {

CollisionTriggerP2::CollisionTriggerP2(const float bounds[6], TriggerHandlerP2* handler)
    : CollisionEntryP2(KIND_TRIGGER), mHandler(handler)
{
    for (int i = 0; i < 6; ++i)
        mBounds[i] = bounds[i];
}

} // namespace Ro3
