#include "gui/system/GuiServices.h"

#include "app/application/ServiceFactories.h"
#include "gui/system/GuiResource.h"
#include "gui/system/GuiSystem.h"

namespace Ro3 {

void InstallGuiServices()
{
    ServiceFactories& factories = GetServiceFactories();
    factories.guiSystem = [] { return static_cast<GuiSystemAccess*>(new GuiSystem()); };
    // The resource manager holds the new resource until it has loaded.
    factories.guiResourceEntry = [](const String& entry) {
        Ptr<GuiResource> resource(new GuiResource());
        resource->AddEntry(entry);
    };
}

namespace {

const bool gGuiServicesInstalled = (InstallGuiServices(), true);

} // namespace

} // namespace Ro3
