// The game program: the run helper around the framework's start function, with
// the log "game.log" and the run-once lock "TobRunOnceMutex". The start
// function finds the application through the function "createApplication"
// that this program exports.
#include "app/startup/RunMain.h"
#include "app/startup/StartSystem.h"
#include "game/Game.h"

extern "C" Ro3::Application* createApplication(Ro3::CommandLineOptions*)
{
    return new Ro3::Game();
}

int main()
{
    const int exitCode = Ro3::RunMain(Ro3::StartSystem, "game.log", L"TobRunOnceMutex", false);
    // The run loop ends with 0 on any quit; a run that had no first mode to
    // open says so through its own code.
    if (exitCode == 0 && Ro3::Game::GetExitCode() != 0)
        return Ro3::Game::GetExitCode();
    return exitCode;
}
