#pragma once
// Start-up work registered by static initialisers: callbacks collected in numbered
// phases and run once, phase by phase, when the start function begins; and
// termination callbacks run at the end of shut-down. A callback registered twice
// keeps the phase and place of its first registration.
#include "core/containers/Array.h"
#include "core/containers/HashSet.h"

#include <cstdint>

namespace Ro3 {

using StartupCallback = void (*)();

// One set of phase lists and one termination list. The program uses a single
// global instance through the free functions below.
class StartupPhases {
public:
    // Constant-initialised, so static initialisers of any source file may register.
    constexpr StartupPhases() : mPhases(nullptr), mInitSet(nullptr), mTerminators(nullptr), mTerminateSet(nullptr) {}
    StartupPhases(const StartupPhases&) = delete;
    StartupPhases& operator=(const StartupPhases&) = delete;
    ~StartupPhases();

    void RegisterInitialize(StartupCallback callback, int32_t phase);
    void RegisterTerminate(StartupCallback callback);

    int32_t GetPhaseQuantity() const;
    int32_t GetInitializerQuantity(int32_t phase) const;
    int32_t GetTerminatorQuantity() const;

    // Runs every phase in order, then discards the lists; callbacks registered by
    // a running callback into the running or a later phase run in the same pass.
    void RunInitializers();
    // Runs the termination callbacks in registration order, then discards them.
    void RunTerminators();

private:
    void DiscardInitializers();
    void DiscardTerminators();

    Array<Array<StartupCallback>>* mPhases;
    HashSet<StartupCallback>* mInitSet;
    Array<StartupCallback>* mTerminators;
    HashSet<StartupCallback>* mTerminateSet;
};

// The program's registration (phase 0 or greater).
void RegisterInitialize(StartupCallback callback, int32_t phase);
void RegisterTerminate(StartupCallback callback);

// The start function's first step: reports objects built too early to
// "AppLog.txt", runs every phase and records the number of live objects.
void RunPreMainInitializers();
// The end of shut-down: runs the termination callbacks, reports objects left over
// (or deleted too late) to "AppLog.txt" and deletes the live-object set.
void RunPostMainTerminators();

} // namespace Ro3

#define RO3_CONCAT_INNER(a, b) a##b
#define RO3_CONCAT(a, b) RO3_CONCAT_INNER(a, b)

// Registers a start-up callback from a static initialiser of the source file.
#define RO3_REGISTER_INITIALIZER(callback, phase)                                                          \
    [[maybe_unused]] static const bool RO3_CONCAT(gStartupRegistered, __COUNTER__) =                       \
        (::Ro3::RegisterInitialize(callback, phase), true)

// Registers a termination callback from a static initialiser of the source file.
#define RO3_REGISTER_TERMINATOR(callback)                                                                  \
    [[maybe_unused]] static const bool RO3_CONCAT(gTerminateRegistered, __COUNTER__) =                     \
        (::Ro3::RegisterTerminate(callback), true)
