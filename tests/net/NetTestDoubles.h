#pragma once
// Stand-ins for what the network layer gets from the application: a host that
// records the events it is handed and appends statistics on request, a profile,
// an ad manager, and a mode with a network state that records what the
// protocol shows on it.
#include "app/modes/Mode.h"
#include "app/modes/ModeState.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/Network.h"
#include "net/protocol/NetworkAdManager.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/NetworkProfile.h"
#include "net/protocol/NetworkStateLink.h"
#include "net/protocol/Protocol.h"
#include "net/protocol/Session.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ro3Test {

class FakeProfile : public Ro3::NetworkProfile {
public:
    std::wstring GetNickname() override { return nickname; }
    bool SetNickname(const std::wstring& value) override
    {
        nickname = value;
        return true;
    }
    std::wstring GetUsername() override { return username; }
    bool SetUsername(const std::wstring& value) override
    {
        username = value;
        return true;
    }
    Ro3::String GetPassword() override { return password; }
    bool SetLoginOk(bool flag) override
    {
        loginOk = flag;
        return true;
    }
    bool SetShowAgb(bool flag) override
    {
        showAgb = flag;
        return true;
    }
    void ClearPlayerStatistics() override { ++statisticsCleared; }

    std::wstring nickname = L"skier";
    std::wstring username = L"user";
    Ro3::String password = "secret";
    bool loginOk = false;
    bool showAgb = false;
    int statisticsCleared = 0;
};

class FakeAdManager : public Ro3::NetworkAdManager {
public:
    void ClearStatisticsData() override { ++cleared; }
    int cleared = 0;
};

// What one handed-over event carried, copied while it was handled.
struct SeenEvent {
    std::string type;
    Ro3::CommandBatch* batch = nullptr;
    int32_t status = -1;
    int32_t failedIndex = -1;
    int32_t errorCode = 0;
    std::wstring errorMessage;
    std::string unreadableAnswer;
};

class FakeHost : public Ro3::NetworkHost {
public:
    FakeHost();
    ~FakeHost() override;

    bool HandleEvent(Ro3::Event* event) override;
    Ro3::Protocol* GetProtocol() override { return protocol.get(); }
    Ro3::Network* GetNetwork() override { return &network; }
    Ro3::Session* GetSession(int32_t index) override;
    Ro3::String GetOption(const Ro3::String& name) override;
    Ro3::String GetHardwareText() override { return hardware; }
    Ro3::String GetConfigurationText() override { return configuration; }
    Ro3::String GetVersionHashText() override { return versionHash; }
    void ClearVersionHashText() override { versionHash = Ro3::String(); }
    int32_t SendStatistics(Ro3::CommandBatch& batch, bool forced) override;
    void ResetStatisticsTime() override { ++statisticsTimeResets; }
    Ro3::NetworkProfile* GetProfile() override { return &profile; }
    Ro3::NetworkAdManager* GetAdManager() override { return &ads; }
    void SetAdStatisticsData(const Ro3::String& text) override
    {
        adData = text;
        ++adDataStores;
    }

    // Polls the network object until the request in flight has ended (or the time is out).
    bool RunUntilIdle(int timeoutMs = 20000);

    std::unique_ptr<Ro3::Protocol> protocol;
    Ro3::Network network;
    std::vector<std::unique_ptr<Ro3::Session>> sessions;
    std::map<std::string, std::string> options;
    Ro3::String hardware = "PLATFORM=linux";
    Ro3::String configuration = "renderer=0&sound=1";
    Ro3::String versionHash = "abc123";
    bool playerStatisticsPending = false;
    bool adStatisticsPending = false;
    int statisticsTimeResets = 0;
    FakeProfile profile;
    FakeAdManager ads;
    Ro3::String adData = "pending";
    int adDataStores = 0;
    std::vector<SeenEvent> events;
    // Called with each event before it is offered to the sessions.
    std::function<void(Ro3::Event*)> onEvent;
};

// A state of the test mode that records what the protocol shows on it and the
// answered commands it receives.
class RecordingState : public Ro3::ModeState, public Ro3::NetworkStateLink {
    RO3_DECLARE_RTTI
public:
    void EndWait() override { ++waitsEnded; }
    void ShowNetworkError(Ro3::ProtocolCommand* command) override { shownErrors.push_back(command); }
    void SetMessageText(const std::wstring& text) override { messages.push_back(text); }
    bool HandleEvent(Ro3::Event* event) override;

    // Called with each answered command after it is recorded.
    std::function<void(Ro3::ProtocolCommand*)> onAnswer;
    int waitsEnded = 0;
    std::vector<Ro3::ProtocolCommand*> shownErrors;
    std::vector<std::wstring> messages;
    std::vector<Ro3::ProtocolCommand*> answered;
};

class OtherState : public Ro3::ModeState {
    RO3_DECLARE_RTTI
};

class TestMode : public Ro3::Mode {
    RO3_DECLARE_RTTI
};

// A mode with a recording state on top, activated, and its teardown.
struct ModeWithState {
    ModeWithState();
    ~ModeWithState();
    TestMode* mode;
    RecordingState* state;
};

// Builds a packet-carrying command of the word; the host's protocol must exist.
std::unique_ptr<Ro3::ProtocolCommand> MakeCommand(const char* word, Ro3::StateMachineState* owner = nullptr);

} // namespace Ro3Test
