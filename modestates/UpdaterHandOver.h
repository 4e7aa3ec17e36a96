#pragma once
// The game's hand-over to its updater. The updater is the program of the
// option "updater" (a plain file name; "updater", the build's name, when the
// option names none) in the game program's own folder, as an installation lays
// them out side by side; it is started at the process's exit with the game's
// own arguments. The hand-over is made only when that program can be started,
// so that a game without its updater keeps running and says so instead of
// closing.
#include "core/text/String.h"

#include <string>

namespace Ro3 {

class System;

class UpdaterHandOver {
public:
    static const char* const kDefaultName;
    // The string key of the box that tells the player the updater cannot start.
    static const char* const kFailureTextKey;

    // The updater's file name for the option's value: the value when it is a
    // plain file name (no folder, not "." or ".."), else the default.
    static std::string ChooseName(const std::string& option);
    // The updater's path in the folder; empty when no program file that we
    // may run stands there under that name.
    static std::string Locate(const std::string& folder, const std::string& name);
    // The exit process's command line: the updater's path (in double quotes
    // when it holds a blank) followed by the arguments as they stand.
    static String BuildExitProcess(const std::string& updaterPath, const std::string& arguments);
    // The running game's updater (the system's option "updater", the folder of
    // the running program); empty, with the reason logged, when it cannot start.
    static std::string LocateForSystem(System* system);

    // The folder the updater is looked for in: the running program's own
    // folder (links resolved) unless one is set; an empty text unsets it.
    static void SetProgramFolder(const std::string& folder);
    static std::string GetProgramFolder();
};

} // namespace Ro3
