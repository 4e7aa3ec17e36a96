#pragma once
// The program's start function: brings the engine up in a fixed order (start-up
// callbacks, log settings, file access, the Java bridge or its stub generator,
// the application the program exports, its first start-up steps, the system
// configuration, the string table, first-start defaults, the chat program and
// the launcher), runs the platform system, and tears the engine down again.
#include "core/text/String.h"

namespace Ro3 {

class Watchdog;

// The exit code: 0 normal end (also when the launcher says not to play), -1
// general start-up failure, -4 the application's pre-start-up failed, -5 an
// unexpected launcher result, -6 no loadable system configuration, 1 no
// platform system for the selected renderer.
int StartSystem(void* instance, const String& commandLine, Watchdog* services);

} // namespace Ro3
