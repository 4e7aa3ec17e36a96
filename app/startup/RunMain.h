#pragma once
// The process shell around a program's start function: the floating-point
// mode, the log, the crash filter, the hardware description, the services
// object (the watchdog link), the statistics console commands, the choice of
// the command line the program obeys, the run-once lock, then the start
// function, and everything torn down again in reverse.
#include "core/text/String.h"

namespace Ro3 {

class Watchdog;

// The start function as RunMain calls it: the program's own module handle,
// the command line to obey, and the services object, which stays RunMain's.
// Its result is the process's exit code.
using StartFunction = int (*)(void* instance, const String& commandLine, Watchdog* services);

// host: the program hosts others (a standalone watchdog server as services)
// instead of being watched by a host (a watchdog stub). mutexName: the
// run-once lock's name, or null (or empty) for none; a second process that
// finds the lock taken logs "instance already running" and ends with 0,
// unless the chosen command line sets "multistart". A crash ends the process
// with exit code 128 + the signal number.
int RunMain(StartFunction start, const char* logFileName, const wchar_t* mutexName, bool host);

} // namespace Ro3
