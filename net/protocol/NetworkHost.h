#pragma once
// What the protocol, the network object and the sessions need of the running
// application and platform system. The application installs one host; the
// protocol and the network object it names are the process-wide ones.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class CommandBatch;
class Event;
class Network;
class NetworkAdManager;
class NetworkProfile;
class Protocol;
class Session;

class NetworkHost {
public:
    virtual ~NetworkHost() = default;

    // The application's event handling (the game offers network events to its
    // sessions first); true when the event was consumed.
    virtual bool HandleEvent(Event* event) = 0;
    // The platform system's protocol and network object; null when there is none.
    virtual Protocol* GetProtocol() = 0;
    virtual Network* GetNetwork() = 0;
    // The application's server sessions; null past the end of the list.
    virtual Session* GetSession(int32_t index) = 0;
    // A command-line option's value ("edition", "language", "installationid").
    virtual String GetOption(const String& name) = 0;
    // The hardware description text sent with the authorization.
    virtual String GetHardwareText() = 0;
    // The system configuration as key=value pairs joined by "&".
    virtual String GetConfigurationText() = 0;
    virtual String GetVersionHashText() = 0;
    virtual void ClearVersionHashText() = 0;
    // The statistics gate: appends at most one player-statistics and one
    // ad-statistics command to the batch (none when it holds one already, none
    // within 3600 s of the last unless forced); answers how many it appended.
    // The batch takes the commands.
    virtual int32_t SendStatistics(CommandBatch& batch, bool forced) = 0;
    virtual void ResetStatisticsTime() = 0;
    // The active player profile, or null.
    virtual NetworkProfile* GetProfile() = 0;
    virtual NetworkAdManager* GetAdManager() = 0;
    // Stores the text as the profile file's ad-statistics data.
    virtual void SetAdStatisticsData(const String& text) = 0;
};

// The host is not owned; null removes it.
void SetNetworkHost(NetworkHost* host);
NetworkHost* GetNetworkHost();

} // namespace Ro3
