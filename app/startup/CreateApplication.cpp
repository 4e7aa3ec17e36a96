/*
 * Finds the program's exported creation function and calls it with the options. Both lookup
 * failures are logged and give null, the same result as a function that returns none, so one null
 * test covers them.
 */
#include "app/startup/CreateApplication.h"

#include "core/system/Log.h"
#include "platform/process/ProgramModule.h"

#include <cerrno>

namespace Ro3 {

Application* CreateApplication(const std::wstring& executableName, CommandLineOptions* options)
{
    LogDebugW(L"creating application, exeFileName=%ls", executableName.c_str());
    Application* application = nullptr;
    if (ProgramModule::GetHandle() == nullptr) {
        LogErrorW(L"Error: Could not obtain handle to exe '%ls'; error was %d", executableName.c_str(), errno);
    } else {
        // Looked up by this exact text, so the program must export the function under the
        // unmangled name.
        void* symbol = ProgramModule::FindSymbol("createApplication");
        if (symbol == nullptr) {
            LogErrorW(L"Error: Could not obtain create function, library '%ls'", executableName.c_str());
        } else {
            auto create = reinterpret_cast<CreateApplicationFunction>(symbol);
            application = create(options);
        }
    }
    LogDebug("application created, pApp=%p", static_cast<void*>(application));
    return application;
}

} // namespace Ro3
