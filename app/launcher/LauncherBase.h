#pragma once
// The settings window shown before the game starts. Its result says what the
// start function does next: 0 or 3 play, 1 do not play, 2 open the help pages
// and show the launcher again, 4 the launcher could not be shown.
#include "app/launcher/DisplayMode.h"

#include <cstdint>
#include <functional>

namespace Ro3 {

class Application;
class BenchmarkRunner;
class CommandLineOptions;
class FileIO;
class StringTable;

class LauncherBase {
public:
    enum Result : int32_t {
        RESULT_PLAY = 0,
        RESULT_QUIT = 1,
        RESULT_HELP = 2,
        RESULT_PLAY_SAVED = 3,
        RESULT_NOT_SHOWN = 4
    };

    virtual ~LauncherBase() = default;
    virtual int32_t Run(void* instance, StringTable* stringTable, Application* application, FileIO* fileAccess,
                        BenchmarkRunner* benchmarkRunner, bool requirementsMet) = 0;
    // Switches the display to the best mode for the size, depth and frequency.
    virtual bool SetFullscreenMode(const DisplayMode& mode) = 0;
};

// Makes the program's launcher for the options; null (or no hook) runs the
// game without one. A program whose application makes no launcher of its own
// installs it before its start function runs.
using LauncherFactory = std::function<LauncherBase*(Application* application, CommandLineOptions* options)>;
void SetLauncherFactory(LauncherFactory factory);
// What the installed factory makes; null without one.
LauncherBase* CreateInstalledLauncher(Application* application, CommandLineOptions* options);
// The application's launcher (Application::CreateLauncher); the installed
// factory's when there is no application.
LauncherBase* CreateLauncher(Application* application, CommandLineOptions* options);

} // namespace Ro3
