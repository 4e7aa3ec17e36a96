#pragma once
// The network layer's host over the running application and its platform
// system: every answer is read from the process-wide system at the time of the
// call, so the host may stay installed while systems come and go.
#include "net/protocol/NetworkHost.h"

namespace Ro3 {

class ApplicationNetworkHost : public NetworkHost {
public:
    // Offers the event to the application's sessions first, then hands it to
    // the application's event routing.
    bool HandleEvent(Event* event) override;
    Protocol* GetProtocol() override;
    Network* GetNetwork() override;
    Session* GetSession(int32_t index) override;
    // "installationid" is the platform system's; other names are the
    // application's properties, else the command line's options.
    String GetOption(const String& name) override;
    String GetHardwareText() override;
    String GetConfigurationText() override;
    String GetVersionHashText() override;
    void ClearVersionHashText() override;
    int32_t SendStatistics(CommandBatch& batch, bool forced) override;
    void ResetStatisticsTime() override;
    NetworkProfile* GetProfile() override;
    NetworkAdManager* GetAdManager() override;
    void SetAdStatisticsData(const String& text) override;
};

// The one host the network services install.
ApplicationNetworkHost& GetApplicationNetworkHost();

} // namespace Ro3
