#pragma once
// What the ad manager asks of the running program: the ids its records carry,
// developer mode and the ad mode, the application time, and the request for
// the emergency log after a severe error. The application supplies the real
// one (ApplicationAdManagerHost); tests supply their own.
#include "core/text/String.h"

#include <chrono>
#include <cstdint>
#include <thread>

namespace Ro3 {

class FileIO;
class GuiAdProvider;
class TaskManager;

class AdManagerHost {
public:
    virtual ~AdManagerHost() = default;
    virtual String GetGameId() = 0;
    virtual String GetEditionId() = 0;
    virtual String GetInstallationId() = 0;
    virtual bool IsDeveloper() = 0;
    // The option omramode.
    virtual int32_t GetOmraMode() = 0;
    // The application's running time in seconds.
    virtual double GetTime() = 0;
    // Asks the hosting updater for the emergency log.
    virtual void RequestEmergencyLog() = 0;
    // Lets the GUI find the GUI ads through the provider (null: no longer).
    virtual void ServeGuiAds(GuiAdProvider* /*provider*/) {}
    // What preparing a scene's banners needs: the file access, the task
    // manager that loads pictures (null: loaded at once), the selected
    // texture quality, and a pause while the pictures load.
    virtual FileIO* GetFileAccess() { return nullptr; }
    virtual TaskManager* GetTaskManager() { return nullptr; }
    virtual int32_t GetTextureQuality() { return 0; }
    virtual void SleepMilliseconds(int32_t milliseconds)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

} // namespace Ro3
