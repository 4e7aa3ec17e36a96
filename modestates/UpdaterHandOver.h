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
    // The string keys of the boxes that tell the player the updater cannot
    // start: no updater program, or no installation for it to work on.
    static const char* const kFailureTextKey;
    static const char* const kNoInstallationTextKey;

    // The updater's file name for the option's value: the value when it is a
    // plain file name (no folder, not "." or ".."), else the default.
    static std::string ChooseName(const std::string& option);
    // The updater's path in the folder; empty when no program file that we
    // may run stands there under that name.
    static std::string Locate(const std::string& folder, const std::string& name);
    // The exit process's command line: the updater's path (in double quotes
    // when it holds a blank) followed by the arguments as they stand.
    static String BuildExitProcess(const std::string& updaterPath, const std::string& arguments);
    // Whether the folder holds an installation's configuration, which the
    // updater reads in the folder it starts in ("gameconfig.bin", or the older
    // "config.bin").
    static bool HasInstallation(const std::string& folder);
    // The running game's updater (the system's option "updater", the folder of
    // the running program), started in the game's working folder; empty, with
    // the reason logged and its string key in failureKey, when it cannot start
    // or would find no installation there (it could then only end at once,
    // after the game had closed).
    static std::string LocateForSystem(System* system, const char** failureKey = nullptr);

    // The folder the updater is looked for in: the running program's own
    // folder (links resolved) unless one is set; an empty text unsets it.
    static void SetProgramFolder(const std::string& folder);
    static std::string GetProgramFolder();
    // The folder the updater starts in: the working folder unless one is set.
    static void SetWorkingFolder(const std::string& folder);
    static std::string GetWorkingFolder();
};

} // namespace Ro3
