#include "media/input/InputHost.h"

#include "app/application/Application.h"
#include "app/system/System.h"

namespace Ro3 {

namespace {
Application* CurrentApplication()
{
    System* system = GetSystem();
    return system != nullptr ? system->GetApplication() : nullptr;
}
} // namespace

double GetApplicationTime()
{
    Application* application = CurrentApplication();
    return application != nullptr ? application->GetTime() : 0.0;
}

void HandleApplicationEvent(Event* event)
{
    Application* application = CurrentApplication();
    if (application != nullptr && event != nullptr)
        application->HandleEvent(event);
}

} // namespace Ro3
