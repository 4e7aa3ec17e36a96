/*
 * Lets a type record obtain Java peers through the bridge's Create.
 */
#include "app/java/JavaPeerFactory.h"

#include "app/java/JavaInterface.h"
#include "core/objects/Object.h"

namespace Ro3 {

void* JavaPeerFactory::Call(void* object)
{
    // The void pointer must have been made from an Object*, because this cast cannot adjust a
    // pointer to another class.
    return mBridge.Create(static_cast<Object*>(object));
}

} // namespace Ro3
