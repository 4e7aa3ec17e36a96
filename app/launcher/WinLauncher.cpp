/*
 * Runs the inherited launcher on an SDL control surface that the constructor creates and hands to
 * the base. Run first makes sure that surface is prepared and only then lets the base show its
 * pages.
 */
#include "app/launcher/WinLauncher.h"

#include "core/system/Log.h"
#include "platform/launcher/SdlControlSurface.h"

#include <memory>

namespace Ro3 {

WinLauncher::WinLauncher(CommandLineOptions* options, DisplayModeSource* modeSource)
    : Launcher(options, std::make_unique<SdlControlSurface>(), modeSource)
{
}

WinLauncher::~WinLauncher() = default;

SdlControlSurface& WinLauncher::GetSurface()
{
    // The cast holds because the constructor always gives the base an SdlControlSurface.
    return *static_cast<SdlControlSurface*>(GetControls());
}

bool WinLauncher::RegisterWindowClass(void* instance)
{
    if (mRegistered)
        return true;
    mInstance = instance;
    LogDebug("Registering Class");
    // A failure leaves mRegistered false, so the next Run tries again.
    if (!GetSurface().Prepare()) {
        LogWarning("Could not register Settings Window");
        return false;
    }
    mRegistered = true;
    return true;
}

int32_t WinLauncher::Run(void* instance, StringTable* stringTable, Application* application, FileIO* fileAccess,
                         BenchmarkRunner* benchmarkRunner, bool requirementsMet)
{
    if (!RegisterWindowClass(instance)) {
        SetFailureReason(3);
        return RESULT_NOT_SHOWN;
    }
    return Launcher::Run(instance, stringTable, application, fileAccess, benchmarkRunner, requirementsMet);
}

} // namespace Ro3
