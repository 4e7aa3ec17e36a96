#pragma once
// Which command line a program obeys. Its own command line when it carries the
// developer switch with the right check value (the switch itself taken out, so
// that the check value never reaches the log); only the program's path when the
// value is wrong; otherwise, under a host (services that are not standalone),
// the program's path followed by the parameters the host hands over; a
// standalone program keeps its own command line.
#include "app/startup/DeveloperSwitch.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class Watchdog;

class CommandLineChoice {
public:
    using KeySource = uint32_t (*)();

    // processLine: the process's own command line, the program's path first.
    // The developer key is read only when the line carries the switch.
    static String Choose(const String& processLine, Watchdog& services,
                         KeySource readKey = &DeveloperSwitch::ReadKey);
};

} // namespace Ro3
