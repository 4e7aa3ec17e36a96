#include "updater/GameStart.h"

#include "app/startup/CommandLineOptions.h"
#include "app/watchdog/WinWatchdogServer.h"
#include "core/system/Log.h"
#include "updater/UpdaterUtilities.h"
#include "updater/UpdaterWindow.h"

#include <cerrno>
#include <spawn.h>
#include <string>
#include <vector>

extern char** environ;

namespace Ro3 {

int32_t startProgramm(const String& program, const String& arguments, bool watched, WinWatchdogServer* services)
{
    if (program.IsEmpty())
        return 3;
    LogInfo("startProgramm %s, %s, %i", program.GetText(), arguments.GetText(), watched ? 1 : 0);
    if (watched) {
        LogInfo("executing %s %s", program.GetText(), arguments.GetText());
        if (services == nullptr) {
            LogError("startProgramm: no watchdog server to start '%s'", program.GetText());
            return 1;
        }
        services->Execute("game", program, arguments, "game.log");
        return 0;
    }

    const CommandLineOptions tokens(arguments.GetText());
    std::vector<std::string> owned{program.GetText()};
    for (int32_t i = 1; i < tokens.GetCount(); ++i)
        owned.emplace_back(tokens.GetToken(i).GetText());
    std::vector<char*> argv;
    for (std::string& argument : owned)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int error = posix_spawn(&child, owned[0].c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        errno = error;
        const int32_t blank = program.Find(' ');
        const String shown = blank >= 0 ? String(blank, program.GetText()) : program;
        ShowUpdaterLastError(ToWide(shown.GetText()));
        return 1;
    }
    return 0;
}

} // namespace Ro3
