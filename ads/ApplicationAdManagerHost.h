#pragma once
// The ad manager's host over the running application: ids from the
// application's properties and the platform system, developer and ad mode,
// the application time, the watchdog's emergency log and the GUI system.
#include "ads/AdManagerHost.h"

namespace Ro3 {

class ApplicationAdManagerHost : public AdManagerHost {
public:
    String GetGameId() override;
    String GetEditionId() override;
    String GetInstallationId() override;
    bool IsDeveloper() override;
    int32_t GetOmraMode() override;
    double GetTime() override;
    void RequestEmergencyLog() override;
    // Serves the GUI ads only while no other provider does (a splash may).
    void ServeGuiAds(GuiAdProvider* provider) override;
    // The platform system's file access and task manager, the system
    // configuration's texture quality.
    FileIO* GetFileAccess() override;
    TaskManager* GetTaskManager() override;
    int32_t GetTextureQuality() override;

    static ApplicationAdManagerHost& Instance();

private:
    GuiAdProvider* mServed = nullptr;
};

// Installs the ad manager factory: reads the ad definitions from the
// application configuration and creates the manager on them.
void InstallAdServices();

} // namespace Ro3
