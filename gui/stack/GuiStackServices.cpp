#include "gui/stack/GuiStackServices.h"

// The element header uses its node pointers inline.
#include "scene/Node.h"

#include "app/application/ServiceFactories.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiSystem.h"

namespace Ro3 {

void InstallGuiStackServices()
{
    GetServiceFactories().guiStack = [](GuiSystemAccess* guiSystem, const String& name) -> GuiStackAccess* {
        return new GuiStack(dynamic_cast<GuiSystem*>(guiSystem), name);
    };
}

namespace {

// Every program links the GUI library whole, so this runs in each of them.
const bool gGuiStackServicesInstalled = (InstallGuiStackServices(), true);

} // namespace

} // namespace Ro3
