#pragma once
// Hung on the type record of an engine type with Java-implemented methods:
// gives the Java peer of an instance, on which those methods are called.
#include "app/java/ScriptCallback.h"

namespace Ro3 {

class JavaInterface;

class JavaPeerFactory : public ScriptCallback {
public:
    explicit JavaPeerFactory(JavaInterface& bridge) : mBridge(bridge) {}

    // The argument is the engine object; the result its Java peer (a global
    // reference kept by the object), null when none can be made.
    void* Call(void* object) override;

private:
    JavaInterface& mBridge;
};

} // namespace Ro3
