#include "gui/system/GuiServices.h"

#include "app/application/Application.h"
#include "app/application/GuiStackAccess.h"
#include "app/application/ServiceFactories.h"
#include "app/modes/ModeHost.h"
#include "app/system/System.h"
#include "gui/system/GuiFunctions.h"
#include "gui/system/GuiResource.h"
#include "gui/system/GuiSystem.h"

namespace Ro3 {

namespace {

// Modes and mode states get their stacks from the running application, on the
// platform system's GUI system; none while either is missing.
class GuiModeHost : public ModeHost {
public:
    ModeGuiStack* CreateGuiStack(const String& name, RttiObject* owner) override
    {
        System* system = GetSystem();
        Application* application = system != nullptr ? system->GetApplication() : nullptr;
        if (application == nullptr || system->GetGuiSystem() == nullptr)
            return nullptr;
        return application->CreateGuiStack(name, owner);
    }
    float GetScreenRatio() override { return Ro3::GetScreenRatio(); }
};

GuiModeHost gModeHost;

} // namespace

void InstallGuiServices()
{
    if (GetModeHost() == nullptr)
        SetModeHost(&gModeHost);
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
