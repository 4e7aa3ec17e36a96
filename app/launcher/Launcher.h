#pragma once
// The settings window shown before the game starts. Its result says what the
// start function does next: 0 or 3 play, 1 do not play, 2 open the help pages
// and show the launcher again.
#include <cstdint>
#include <functional>

namespace Ro3 {

class Application;
class BenchmarkRunner;
class CommandLineOptions;
class FileIO;
class StringTable;

class Launcher {
public:
    enum Result : int32_t { RESULT_PLAY = 0, RESULT_QUIT = 1, RESULT_HELP = 2, RESULT_PLAY_SAVED = 3 };

    virtual ~Launcher() = default;
    virtual int32_t Run(void* instance, StringTable* stringTable, Application* application, FileIO* fileAccess,
                        BenchmarkRunner* benchmarkRunner, bool requirementsMet) = 0;
};

// Makes the program's launcher for the options; null (or no hook) runs the
// game without one. The program installs it before its start function runs.
using LauncherFactory = std::function<Launcher*(Application* application, CommandLineOptions* options)>;
void SetLauncherFactory(LauncherFactory factory);
Launcher* CreateLauncher(Application* application, CommandLineOptions* options);

} // namespace Ro3
