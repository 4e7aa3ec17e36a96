/*
 * Keeps the process's script interfaces in one list and forwards the platform system's lifecycle
 * calls to them. A bridge enters the list when it is created, which also installs the host object
 * whose four methods call the free functions here. Starting the list drops the bridges that fail,
 * so locking, unlocking and deleting afterwards reach just those still listed.
 */
#include "app/java/ScriptInterfaces.h"

#include "app/application/Application.h"
#include "app/java/JavaInterface.h"
#include "app/system/ScriptInterfaceHost.h"
#include "core/containers/Array.h"

namespace Ro3 {

namespace {

Array<FerixInterface*>& Interfaces()
{
    static Array<FerixInterface*> interfaces(0, 1);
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

} // namespace

FerixInterface* CreateScriptInterface(const String& classPath)
{
    // The id is the list's length before the append, so the first bridge gets 0.
    JavaInterface* bridge = new JavaInterface(Interfaces().GetQuantity(), classPath);
    Interfaces().Append(bridge);
    SetScriptInterfaceHost(&gHost);
    return bridge;
}

void InitializeScriptInterfaces()
{
    Array<FerixInterface*>& interfaces = Interfaces();
    // The index moves on only after a success; after a removal the same slot must be looked at
    // again, or a bridge could be skipped.
    for (int32_t i = 0; i < interfaces.GetQuantity();) {
        FerixInterface* bridge = *interfaces.At(i);
        // The debugger agent and the VM's JNI traces follow the run's mode.
        if (JavaInterface* java = dynamic_cast<JavaInterface*>(bridge))
            java->SetDeveloperMode(Application::IsDeveloperMode());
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
    Array<FerixInterface*>& interfaces = Interfaces();
    for (int32_t i = 0; i < interfaces.GetQuantity(); ++i)
        delete *interfaces.At(i);
    interfaces.SetQuantity(0);
    // The host is cleared only while it is still this one, so a host installed by other code
    // stays.
    if (GetScriptInterfaceHost() == &gHost)
        SetScriptInterfaceHost(nullptr);
}

int32_t GetScriptInterfaceQuantity() { return Interfaces().GetQuantity(); }

} // namespace Ro3
