#pragma once
// Watches the inputs the fuzz driver runs: a processor-time limit per input, a ceiling on
// resident memory and on any one allocation, and crashes. Whichever trips saves
// the input being run to an artifact file, names the file on standard error and
// ends the process with a failure.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Ro3Fuzz {

class FuzzGuard {
public:
    // Exit codes of a failed run; a crash ends the process by its own signal
    // (or with the sanitizer's exit code, when a sanitizer reported it).
    static constexpr int kTimeoutExitCode = 70;
    static constexpr int kMemoryExitCode = 71;

    // An input may use inputSeconds of processor time on the driver's thread,
    // however long a busy machine takes to give it that; one that waits
    // (blocked, asleep) fails once it has run kWallClockFactor times as long
    // by the clock on the wall.
    static constexpr double kWallClockFactor = 10.0;

    struct Limits {
        double inputSeconds = 5.0;
        size_t maxMemoryMb = 2048;
    };

    // Installs the crash handlers and starts the watchdog thread; the inputs
    // must then run on the calling thread, whose processor time is measured.
    // Artifacts are
    // written as <artifactFolder>/fuzz-<targetName>-<kind>-<input index>.
    // Call once, before the first input; false (with a line on standard error)
    // when the guard cannot run.
    static bool Start(const std::string& artifactFolder, const std::string& targetName, const Limits& limits);
    // Stops the watchdog thread; the crash handlers stay.
    static void Stop();

    // Brackets one input, which started at `start` (steady clock). The bytes
    // must stay alive and unchanged until End.
    static void Begin(const uint8_t* data, size_t size, long index, std::chrono::steady_clock::time_point start);
    static void End();

    // The highest resident memory of the process so far, in megabytes.
    static size_t GetPeakResidentMb();
};

} // namespace Ro3Fuzz
