#pragma once
// The start-up and run layer of the platform system: creates the engine
// services in order, runs the application's start-up steps and the variant's
// run loop, then shuts the services down and acts on the exit texts.
#include "app/system/System.h"

namespace Ro3 {

class AppSystem : public System {
public:
    using System::Run;

    // The GUI system, the network object and the protocol, then the
    // application's Startup; false when that fails.
    bool Startup(CommandLineOptions* options);
    // The whole run: task manager, Startup, sound renderer, the variant's run,
    // then the shut-down; returns the exit code (-1 when the task manager or
    // the application's start-up failed).
    int32_t Run(Application* application, CommandLineOptions* options);
};

} // namespace Ro3
