#pragma once
// The link of a script method whose body is a Java method: calling it runs
// that void, argument-less Java method on the Java object given (the peer of
// the engine object, usually of a Java subclass that implements it).
#include "app/java/ScriptCallback.h"

namespace Ro3 {

class JavaInterface;

class JavaMethodLink : public ScriptCallback {
public:
    // A null method id (the Java method was not found) makes a link that
    // only logs when called.
    JavaMethodLink(JavaInterface& bridge, void* methodId) : mBridge(bridge), mMethodId(methodId) {}

    // The argument is the Java object; the result is always null.
    void* Call(void* javaObject) override;
    void* GetMethodId() const { return mMethodId; }

private:
    JavaInterface& mBridge;
    void* mMethodId;
};

} // namespace Ro3
