/*
 * Passes a script call on to the bridge, which runs the Java method; with a null method id or
 * object it only logs, naming the missing method first.
 */
#include "app/java/JavaMethodLink.h"

#include "app/java/JavaInterface.h"
#include "core/system/Log.h"

namespace Ro3 {

void* JavaMethodLink::Call(void* javaObject)
{
    if (mMethodId == nullptr || javaObject == nullptr) {
        LogError("JavaMethodLink::Call: %s", mMethodId == nullptr ? "the Java method was not found" : "no Java object");
        return nullptr;
    }
    mBridge.CallVoidJavaMethod(javaObject, mMethodId);
    return nullptr;
}

} // namespace Ro3
