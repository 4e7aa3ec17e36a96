/*
 * Collects function callbacks into one global set while static initialisers run, and calls them in
 * two later passes. Registration appends to per-phase arrays or to the terminator array, with a
 * hash set beside each to drop repeats. RunPreMainInitializers runs the phases and then records
 * how many objects are live; RunPostMainTerminators needs that number to judge the live count
 * around its own pass, so it has to come second. Each pass throws its lists away when it is done.
 */
#include "core/objects/StartupPhases.h"

#include "core/objects/Object.h"
#include "core/system/HeapPolicy.h"
#include "core/system/Log.h"

namespace Ro3 {

namespace {
constinit StartupPhases gStartupPhases;
// Taken after the initializers have run, so the objects they create are part of the expected
// count.
int32_t gLiveCountAfterStartup = 0;

const char* const kAppLogFileName = "AppLog.txt";
} // namespace

StartupPhases::~StartupPhases()
{
    DiscardInitializers();
    DiscardTerminators();
}

void StartupPhases::RegisterInitialize(StartupCallback callback, int32_t phase)
{
    if (callback == nullptr)
        return;
    if (phase < 0) {
        LogError("RegisterInitialize: phase %d is negative", phase);
        return;
    }
    if (mPhases == nullptr) {
        mPhases = new Array<Array<StartupCallback>>(256, 256);
        mInitSet = new HashSet<StartupCallback>(128);
    }
    if (mInitSet->Contains(callback))
        return;
    mInitSet->Insert(callback);
    // Phases may come in any order, and one past the end grows the array: with 10 phases, phase 12
    // makes 13 and leaves 10 and 11 empty.
    if (phase >= mPhases->GetQuantity())
        mPhases->SetQuantity(phase + 1);
    (*mPhases)[phase].Append(callback);
}

void StartupPhases::RegisterTerminate(StartupCallback callback)
{
    if (callback == nullptr)
        return;
    if (mTerminators == nullptr) {
        mTerminators = new Array<StartupCallback>(256, 256);
        mTerminateSet = new HashSet<StartupCallback>(128);
    }
    if (mTerminateSet->Contains(callback))
        return;
    mTerminateSet->Insert(callback);
    mTerminators->Append(callback);
}

int32_t StartupPhases::GetPhaseQuantity() const { return mPhases != nullptr ? mPhases->GetQuantity() : 0; }

int32_t StartupPhases::GetInitializerQuantity(int32_t phase) const
{
    if (mPhases == nullptr || phase < 0 || phase >= mPhases->GetQuantity())
        return 0;
    return (*mPhases)[phase].GetQuantity();
}

int32_t StartupPhases::GetTerminatorQuantity() const
{
    return mTerminators != nullptr ? mTerminators->GetQuantity() : 0;
}

void StartupPhases::RunInitializers()
{
    // Counts are read again before every call: a callback may register more into
    // the running or a later phase (and the phase array may grow meanwhile).
    for (int32_t phase = 0; mPhases != nullptr && phase < mPhases->GetQuantity(); ++phase) {
        for (int32_t i = 0; i < (*mPhases)[phase].GetQuantity(); ++i) {
            // The pointer is copied out first because the callback may register more and so move
            // the array it came from.
            StartupCallback callback = (*mPhases)[phase][i];
            callback();
        }
    }
    // A callback registered during the pass into a phase already finished is dropped here without
    // being called.
    DiscardInitializers();
}

void StartupPhases::RunTerminators()
{
    for (int32_t i = 0; mTerminators != nullptr && i < mTerminators->GetQuantity(); ++i) {
        StartupCallback callback = (*mTerminators)[i];
        callback();
    }
    DiscardTerminators();
}

void StartupPhases::DiscardInitializers()
{
    delete mPhases;
    // Null means no lists: the destructor can discard again without harm, and a later registration
    // starts a fresh set that no longer knows the callbacks already run.
    mPhases = nullptr;
    delete mInitSet;
    mInitSet = nullptr;
}

void StartupPhases::DiscardTerminators()
{
    delete mTerminators;
    mTerminators = nullptr;
    delete mTerminateSet;
    mTerminateSet = nullptr;
}

void RegisterInitialize(StartupCallback callback, int32_t phase) { gStartupPhases.RegisterInitialize(callback, phase); }

void RegisterTerminate(StartupCallback callback) { gStartupPhases.RegisterTerminate(callback); }

void RunPreMainInitializers()
{
    // Before anything is loaded: the heap keeps what loads free for the next.
    HeapPolicy::Apply();
    if (Object::HasLiveObjectSet())
        Object::PrintInUse(kAppLogFileName, "Objects were created before pre-main initialization");
    gStartupPhases.RunInitializers();
    gLiveCountAfterStartup = Object::GetLiveObjectCount();
}

void RunPostMainTerminators()
{
    const int32_t liveBefore = Object::GetLiveObjectCount();
    gStartupPhases.RunTerminators();
    // Equal counts mean that as many objects were deleted as were made between the two passes;
    // only then does the second test look at what the terminators left alive.
    if (liveBefore != gLiveCountAfterStartup) {
        Object::PrintInUse(kAppLogFileName, "Not all objects were deleted before post-main termination");
    } else if (Object::GetLiveObjectCount() > 0) {
        Object::PrintInUse(kAppLogFileName, "Objects were deleted after post-main termination");
    }
    Object::DeleteLiveObjectSet();
}

} // namespace Ro3
