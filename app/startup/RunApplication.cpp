/*
 * Holds the renderer choice and chat port as process-wide atomics and runs the application on the
 * system picked from the options and that choice. The choice must therefore be set before
 * RunApplication is called. Given an application, RunApplication deletes it on every path, so the
 * caller must not use it afterwards.
 */
#include "app/startup/RunApplication.h"

#include "app/application/Application.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/Dx9System.h"
#include "app/system/NullSystem.h"
#include "app/system/WglSystem.h"
#include "app/text/StringTable.h"
#include "core/system/Log.h"

#include <atomic>

namespace Ro3 {

namespace {
std::atomic<int32_t> gRendererChoice{0};
std::atomic<int32_t> gChatPort{34556};
} // namespace

int32_t GetRendererChoice()
{
    return gRendererChoice.load();
}

void SetRendererChoice(int32_t choice)
{
    gRendererChoice = choice;
}

int32_t GetChatPort()
{
    return gChatPort.load();
}

void SetChatPort(int32_t port)
{
    gChatPort = port;
}

int32_t RunApplication(Application* application, CommandLineOptions* options, FileIO* fileAccess,
                       StringTable* stringTable, void* instance, Watchdog* services)
{
    if (application == nullptr) {
        LogError("Error: Could not create application");
        return -1;
    }
    WinSystem* system = nullptr;
    // The option "null" wins over whatever renderer is chosen.
    if (options != nullptr && options->IsSet("null")) {
        system = new NullSystem();
    } else if (GetRendererChoice() == 1) {
        system = new Dx9System();
    } else if (GetRendererChoice() == 0) {
        system = new WglSystem();
    } else {
        LogError("WinSystem::RunApplication: no system specified (ms_iRenderer=%d)", GetRendererChoice());
        // No system takes them over, and the caller leaves both to this function.
        delete application;
        delete stringTable;
        return 1;
    }
    // Stays -1 when Initialize fails; both objects are still deleted below.
    int32_t exitCode = -1;
    if (!system->Initialize(fileAccess, options, stringTable, services, application, instance)) {
        LogError("Error: Could not initialize System");
    } else {
        LogDebug("entering pSystem->Run()");
        // The qualified name calls AppSystem's Run directly, without virtual dispatch.
        exitCode = system->AppSystem::Run(application, options);
        LogDebug("leaving pSystem->Run()");
    }
    // The application goes first, so the system still exists while its destructor runs.
    delete application;
    delete system;
    return exitCode;
}

} // namespace Ro3
