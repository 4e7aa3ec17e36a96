/*
 * Looks the application up afresh on each call, so the input code keeps no pointer that could
 * outlive it.
 */
#include "media/input/InputHost.h"

#include "app/application/Application.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"

namespace Ro3 {

double GetApplicationTime()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? application->GetTime() : 0.0;
}

void HandleApplicationEvent(Event* event)
{
    Application* application = GetSystemApplication();
    if (application != nullptr && event != nullptr)
        application->HandleEvent(event);
}

} // namespace Ro3
