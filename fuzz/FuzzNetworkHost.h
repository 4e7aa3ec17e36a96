#pragma once
// The network host the server-answer fuzz targets install: it holds the
// protocol the commands and push events ask for (their packets come from it)
// and answers every other question with nothing.
#include "net/protocol/NetworkHost.h"

#include <cstdint>

namespace Ro3Fuzz {

template <class ProtocolType> class FuzzNetworkHost : public Ro3::NetworkHost {
public:
    bool HandleEvent(Ro3::Event*) override { return false; }
    Ro3::Protocol* GetProtocol() override { return &protocol; }
    Ro3::Network* GetNetwork() override { return nullptr; }
    Ro3::Session* GetSession(int32_t) override { return nullptr; }
    Ro3::String GetOption(const Ro3::String&) override { return Ro3::String(); }
    Ro3::String GetHardwareText() override { return Ro3::String(); }
    Ro3::String GetConfigurationText() override { return Ro3::String(); }
    Ro3::String GetVersionHashText() override { return Ro3::String(); }
    void ClearVersionHashText() override {}
    int32_t SendStatistics(Ro3::CommandBatch&, bool) override { return 0; }
    void ResetStatisticsTime() override {}
    Ro3::NetworkProfile* GetProfile() override { return nullptr; }
    Ro3::NetworkAdManager* GetAdManager() override { return nullptr; }
    void SetAdStatisticsData(const Ro3::String&) override {}

    ProtocolType protocol;
};

} // namespace Ro3Fuzz
