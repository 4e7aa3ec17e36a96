/*
 * Carries the platform system through one complete run. The two-argument Run creates the task
 * manager, calls Startup to fill the GUI, network and protocol slots and start the application,
 * and then enters the run loop. Afterwards it takes the services down in a fixed order and acts on
 * the exit address, error text and exit process. The exit code is settled before the shut-down
 * begins and is returned unchanged.
 */
#include "app/system/AppSystem.h"

#include "app/application/Application.h"
#include "app/application/ServiceFactories.h"
#include "app/tasks/TaskManager.h"
#include "core/system/Log.h"

namespace Ro3 {

bool AppSystem::Startup(CommandLineOptions* options)
{
    Application* application = GetApplication();
    if (application == nullptr) {
        LogError("AppSystem::Startup() Startup failed");
        return false;
    }
    LogInfo("AppSystem::Startup() init gui");
    // The GUI system is built on the file access held at this moment, so that must be set before
    // Run is called.
    SetGuiSystem(application->InitGuiSystem(GetFileAccess()));
    LogInfo("AppSystem::Startup() init network");
    SetNetwork(GetServiceFactories().CreateNetwork());
    SetProtocol(application->CreateProtocol());
    if (!application->Startup(options)) {
        LogError("AppSystem::Startup() Startup failed");
        return false;
    }
    return true;
}

int32_t AppSystem::Run(Application* application, CommandLineOptions* options)
{
    TaskManager* taskManager = new TaskManager();
    SetTaskManager(taskManager);
    // This early end skips OnShutdown and the wait for threads, as the application has not been
    // started yet. The global system pointer is cleared just when it still names this object.
    if (!taskManager->Start()) {
        LogError("Error: Could not start Taskmanager");
        DeleteTaskManager();
        if (GetSystem() == this)
            SetSystem(nullptr);
        return -1;
    }

    int32_t exitCode;
    if (Startup(options)) {
        LogInfo("AppSystem::Run: creating sound renderer");
        // Comes after Startup has succeeded; without an application the factory is given a null
        // configuration.
        SetSoundRenderer(GetServiceFactories().CreateSoundRenderer(
            application != nullptr ? application->GetSystemConfig() : nullptr));
        LogInfo("AppSystem::Run: runplatformspecific");
        // This is the overload that takes just the options, made visible here by the using
        // declaration in the class.
        exitCode = Run(options);
        // The loop ends with 0 on any quit: a run ended by a failure says so
        // to whoever started the program.
        if (exitCode == 0)
            exitCode = GetShutdownCode();
    } else {
        LogError("Error: Could not startup application");
        exitCode = -1;
    }

    // A failed Startup passes through here too, so OnShutdown must cope with an application that
    // was not fully started.
    DeleteTaskManager();
    if (application != nullptr)
        application->OnShutdown();
    WaitForThreads();
    if (exitCode == 0)
        LogWarning("Application finished, errorcode=%i", exitCode);
    else
        LogError("Application finished, errorcode=%i", exitCode);

    if (AnyErrorsLogged() && Application::IsDeveloperMode())
        MessageBox("Logger Info", "Errors were logged, please fix");
    if (!GetExitUrl().IsEmpty())
        OpenUrl(GetExitUrl(), false);
    if (!GetErrorText().IsEmpty())
        MessageBox("Error", GetErrorText());
    // Handled last, after the wait for threads, so the next program starts when this run's
    // shut-down steps are done.
    if (!GetExitProcess().IsEmpty()) {
        // The process id lets whoever watches this run follow the program that takes over.
        int32_t processId = 0;
        if (StartProcess(GetExitProcess(), &processId))
            LogInfo("AppSystem::Run: started the exit process %s (process %d)", GetExitProcess().GetText(), processId);
    }
    return exitCode;
}

} // namespace Ro3
