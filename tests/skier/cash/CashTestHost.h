/*
 * Building a CashTestHost makes it the network host that the code under test finds, and destroying
 * it puts back the host it replaced. In between, lookups yield the counting protocol or else null
 * pointers, empty text and zeros, and HandleEvent reports every event as handled. Several hosts
 * alive at once must go in reverse order of their making, or an outdated one is put back.
 */
#pragma once
// The network host of the cash tests: a game protocol that counts its
// closes, and the events handed to the application kept by type name.
#include "net/protocol/GameProtocol.h"
#include "net/protocol/NetworkHost.h"
#include "app/modes/Event.h"

#include <functional>
#include <string>
#include <vector>

namespace Ro3Test {

class ClosingGameProtocol : public Ro3::GameProtocol {
public:
    void Close() override { ++closes; }
    int closes = 0;
};

class CashTestHost : public Ro3::NetworkHost {
public:
    // previous has to be read first, since SetNetworkHost changes what GetNetworkHost returns.
    CashTestHost() { previous = Ro3::GetNetworkHost(); Ro3::SetNetworkHost(this); }
    ~CashTestHost() override { Ro3::SetNetworkHost(previous); }
    bool HandleEvent(Ro3::Event* event) override
    {
        // Noted before onEvent runs, so the callback finds its own event as the last entry.
        events.push_back(event->GetType().GetName());
        if (onEvent)
            onEvent(event);
        return true;
    }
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

    ClosingGameProtocol protocol;
    std::vector<std::string> events;
    std::function<void(Ro3::Event*)> onEvent;
    Ro3::NetworkHost* previous = nullptr;
};

} // namespace Ro3Test
