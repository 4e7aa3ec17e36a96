/*
 * Starts a program either directly or through the watchdog server. For a direct start,
 * startProgramm splits the argument text with ProgramArguments and passes the list to the spawner
 * set by SetProgramSpawner, or to posix_spawn when none is set. Its result is 0 when the start was
 * handed on, 1 when it failed and 3 without a program.
 */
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

// Passed to posix_spawn so that the child gets this process's environment.
extern char** environ;

namespace Ro3 {

namespace {

ProgramSpawner& GameStartSpawner()
{
    static ProgramSpawner spawner;
    return spawner;
}

// posix_spawn sets errno for the failure report; the child is not waited for
// (the updater ends right after).
bool GameStartSpawn(const std::vector<std::string>& arguments)
{
    // argv needs writable characters, so the arguments are copied. The pointers refer into owned,
    // which must not change until posix_spawn returns.
    std::vector<std::string> owned = arguments;
    std::vector<char*> argv;
    for (std::string& argument : owned)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // The first element is used as a path and not searched for in PATH. The error comes as the
    // return value, hence the copy to errno.
    const int error = posix_spawn(&child, owned[0].c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0)
        errno = error;
    return error == 0;
}

} // namespace

std::vector<std::string> ProgramArguments(const String& program, const String& arguments)
{
    const CommandLineOptions tokens(arguments.GetText());
    std::vector<std::string> result{program.GetText()};
    // Token 0 is left out and the program takes its place: three tokens give the program and
    // tokens 1 and 2.
    for (int32_t i = 1; i < tokens.GetCount(); ++i)
        result.emplace_back(tokens.GetToken(i).GetText());
    return result;
}

void SetProgramSpawner(ProgramSpawner spawner) { GameStartSpawner() = std::move(spawner); }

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
        // No result is checked here, so 0 does not prove that the game runs.
        services->Execute("game", program, arguments, "game.log");
        return 0;
    }

    const std::vector<std::string> argumentVector = ProgramArguments(program, arguments);
    const ProgramSpawner& spawner = GameStartSpawner();
    const bool started = spawner ? spawner(argumentVector) : GameStartSpawn(argumentVector);
    if (!started) {
        // Only the part before the first blank is shown: "game -x" becomes "game".
        const int32_t blank = program.Find(' ');
        const String shown = blank >= 0 ? String(blank, program.GetText()) : program;
        ShowUpdaterLastError(ToWide(shown.GetText()));
        return 1;
    }
    return 0;
}

} // namespace Ro3
