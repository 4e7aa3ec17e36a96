/*
 * Keeps one process-wide launcher hook and falls back on it when no application can make a
 * launcher.
 */
#include "app/launcher/LauncherBase.h"

#include "app/application/Application.h"

#include <utility>

namespace Ro3 {

namespace {
// The function-local static is built on first use, so a factory can be installed even during
// static initialization.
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

LauncherBase* CreateInstalledLauncher(Application* application, CommandLineOptions* options)
{
    return Factory() ? Factory()(application, options) : nullptr;
}

LauncherBase* CreateLauncher(Application* application, CommandLineOptions* options)
{
    if (application != nullptr)
        return application->CreateLauncher(options);
    return CreateInstalledLauncher(nullptr, options);
}

} // namespace Ro3
