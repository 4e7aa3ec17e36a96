#pragma once
// The process's script interfaces (Java bridges) as the platform system drives
// them: made by the start function, started when the system initialises, their
// sync locks given up only inside the run loop's pause step, and deleted at
// the system's shut-down. Creating the first one installs the list as the
// system's script-interface host.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class FerixInterface;

// A new Java bridge with the next interface id and the class path, appended to
// the list.
FerixInterface* CreateScriptInterface(const String& classPath);
// Starts each; one that fails leaves the list (it is not deleted).
void InitializeScriptInterfaces();
void UnlockScriptInterfaces();
void LockScriptInterfaces();
// Deletes every bridge of the list and empties it.
void DestroyScriptInterfaces();
int32_t GetScriptInterfaceQuantity();

} // namespace Ro3
