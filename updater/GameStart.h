#pragma once
// Starting the program the updater hands over to: the game as a watched child
// of the watchdog server, or another program (a renewed updater) on its own.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class WinWatchdogServer;

// 0 started, 1 the start failed, 3 no program. The arguments are option text
// (blanks between tokens, double quotes around a token with blanks); each
// token becomes one argument, no shell is involved.
int32_t startProgramm(const String& program, const String& arguments, bool watched, WinWatchdogServer* services);

} // namespace Ro3
