#include "app/java/ScriptInterfaces.h"

#include "app/application/Application.h"
#include "app/java/JavaInterface.h"
#include "app/system/ScriptInterfaceHost.h"
#include "app/system/System.h"
#include "core/containers/Array.h"
#include "core/objects/Object.h"
#include "core/objects/Rtti.h"
#include "core/objects/ScriptMethod.h"
#include "core/objects/StartupPhases.h"

namespace Ro3 {

namespace {

Array<JavaInterface*>& Interfaces()
{
    static Array<JavaInterface*> interfaces(0, 1);
    return interfaces;
}

class ScriptInterfaceList : public ScriptInterfaceHost {
public:
    void InitializeScriptInterfaces() override { Ro3::InitializeScriptInterfaces(); }
    void LockScriptInterfaces() override { Ro3::LockScriptInterfaces(); }
    void UnlockScriptInterfaces() override { Ro3::UnlockScriptInterfaces(); }
    void DestroyScriptInterfaces() override { Ro3::DestroyScriptInterfaces(); }
};

ScriptInterfaceList gHost;

// Java code steps the game frame by frame: it pauses the run loop, then lets
// one frame run at a time while it waits in the pause step.
void NextMessageLoopIteration()
{
    if (System* system = GetSystem())
        system->RequestPause();
}

void SetMessageLoopSync()
{
    if (System* system = GetSystem())
        system->SetPaused(true);
}

// The bridge's records: the bridge is no engine object of its own, but Java
// reaches its script methods through the peer class of this type.
Rtti gFerixInterfaceType("Ro3.FerixInterface", &Object::TYPE);
Rtti gJavaInterfaceType("Ro3.JavaInterface", &gFerixInterfaceType);

void RegisterScriptMethods()
{
    gJavaInterfaceType.RegisterStaticMethod(&NextMessageLoopIteration, "void nextMessageLoopIteration()");
    gJavaInterfaceType.RegisterStaticMethod(&SetMessageLoopSync, "void setMessageLoopSync()");
}
RO3_REGISTER_INITIALIZER(&RegisterScriptMethods, 2);

} // namespace

JavaInterface* CreateScriptInterface(const String& classPath)
{
    JavaInterface* bridge = new JavaInterface(Interfaces().GetQuantity(), classPath);
    Interfaces().Append(bridge);
    SetScriptInterfaceHost(&gHost);
    return bridge;
}

void InitializeScriptInterfaces()
{
    Array<JavaInterface*>& interfaces = Interfaces();
    for (int32_t i = 0; i < interfaces.GetQuantity();) {
        JavaInterface* bridge = *interfaces.At(i);
        bridge->SetDeveloperMode(Application::IsDeveloperMode());
        if (bridge->Initialize())
            ++i;
        else
            interfaces.RemoveAt(i);
    }
}

void UnlockScriptInterfaces()
{
    for (int32_t i = 0; i < Interfaces().GetQuantity(); ++i)
        (*Interfaces().At(i))->Unlock();
}

void LockScriptInterfaces()
{
    for (int32_t i = 0; i < Interfaces().GetQuantity(); ++i)
        (*Interfaces().At(i))->Lock();
}

void DestroyScriptInterfaces()
{
    Array<JavaInterface*>& interfaces = Interfaces();
    for (int32_t i = 0; i < interfaces.GetQuantity(); ++i)
        delete *interfaces.At(i);
    interfaces.SetQuantity(0);
    if (GetScriptInterfaceHost() == &gHost)
        SetScriptInterfaceHost(nullptr);
}

int32_t GetScriptInterfaceQuantity() { return Interfaces().GetQuantity(); }

} // namespace Ro3
