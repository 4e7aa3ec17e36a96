#pragma once
// Starting the program the updater hands over to: the game as a watched child
// of the watchdog server, or another program (a renewed updater) on its own.
#include "core/text/String.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Ro3 {

class WinWatchdogServer;

// 0 started, 1 the start failed, 3 no program. The arguments are option text
// (blanks between tokens, double quotes around a token with blanks); each
// token becomes one argument, no shell is involved.
// The argument vector of a plain start: the program, then each token of the
// argument text.
std::vector<std::string> ProgramArguments(const String& program, const String& arguments);

// Starts a program on its own from its argument vector (element 0 is the
// program's path); true when it started. Tests put a recorder in its place;
// an empty function restores the real start.
using ProgramSpawner = std::function<bool(const std::vector<std::string>& arguments)>;
void SetProgramSpawner(ProgramSpawner spawner);

int32_t startProgramm(const String& program, const String& arguments, bool watched, WinWatchdogServer* services);

} // namespace Ro3
