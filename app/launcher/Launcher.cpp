#include "app/launcher/Launcher.h"

#include <utility>

namespace Ro3 {

namespace {
LauncherFactory& Factory()
{
    static LauncherFactory factory;
    return factory;
}
} // namespace

void SetLauncherFactory(LauncherFactory factory)
{
    Factory() = std::move(factory);
}

Launcher* CreateLauncher(Application* application, CommandLineOptions* options)
{
    return Factory() ? Factory()(application, options) : nullptr;
}

} // namespace Ro3
