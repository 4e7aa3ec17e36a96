/*
 * ODE is started in two stages: once for the process, then once for each calling thread. A failed
 * process start is final, while a thread whose data was refused tries again on its next call but
 * logs only the first refusal.
 */
#include "physics/streamed/OdeLibrary.h"

#include "core/system/Log.h"

#include <ode/ode.h>

#include <mutex>

namespace Ro3 {

bool OdeLibrary::Prepare()
{
    static std::once_flag initialised;
    static bool processReady = false;
    // Other threads wait here until the first has finished, so processReady can be read afterwards
    // without a lock.
    std::call_once(initialised, [] {
        processReady = dInitODE2(0) != 0;
        if (!processReady)
            LogError("OdeLibrary::Prepare: ODE could not be initialised");
    });
    if (!processReady)
        return false;
    thread_local bool threadReady = false;
    thread_local bool threadReported = false;
    if (!threadReady) {
        threadReady = dAllocateODEDataForThread(dAllocateMaskAll) != 0;
        if (!threadReady && !threadReported) {
            threadReported = true;
            LogError("OdeLibrary::Prepare: ODE refused the data of this thread");
        }
    }
    return threadReady;
}

} // namespace Ro3
