/*
 * Holds one process-wide host pointer, null until set; replacing it deletes nothing.
 */
#include "app/system/ScriptInterfaceHost.h"

namespace Ro3 {

namespace {

ScriptInterfaceHost* gHost = nullptr;

} // namespace

void SetScriptInterfaceHost(ScriptInterfaceHost* host)
{
    gHost = host;
}

ScriptInterfaceHost* GetScriptInterfaceHost()
{
    return gHost;
}

} // namespace Ro3
