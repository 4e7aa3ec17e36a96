#pragma once
// Runs the game's benchmark mode as a separate watched process for the
// launcher's frame-rate test, through the services object.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class Watchdog;

class BenchmarkRunner {
public:
    explicit BenchmarkRunner(Watchdog* services);
    virtual ~BenchmarkRunner() = default;

    // Starts the program (the running program's own file when empty) in
    // benchmark mode at the frame rate.
    virtual void Start(int32_t frameRate, const String& program);
    // True when the process finished or cannot be asked about.
    virtual bool IsFinished();
    // True when the process cannot be asked about or ended with a code other than 0.
    virtual bool HasFailed();
    virtual void Stop() {}

private:
    Watchdog* mServices;
};

} // namespace Ro3
