#pragma once
// The script (Java) interfaces as the platform system drives them: made when
// the system is initialised, locked by the main thread except inside the
// pause step (so script threads touch engine objects only while the main
// thread waits there), and deleted with the system. The script bridge
// installs the one host; without it these steps do nothing.
namespace Ro3 {

class ScriptInterfaceHost {
public:
    virtual ~ScriptInterfaceHost() = default;
    virtual void InitializeScriptInterfaces() = 0;
    virtual void LockScriptInterfaces() = 0;
    virtual void UnlockScriptInterfaces() = 0;
    virtual void DestroyScriptInterfaces() = 0;
};

// Not owned; null removes it.
void SetScriptInterfaceHost(ScriptInterfaceHost* host);
ScriptInterfaceHost* GetScriptInterfaceHost();

} // namespace Ro3
