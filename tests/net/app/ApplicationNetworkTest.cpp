/*
 * Runs a real application object on a test system and checks that a command queued by a menu state
 * crosses the application's own network section and comes back. RunningGame wires services,
 * system, network, protocol, properties, session and mode in that order. Send then queues and
 * flushes commands, and RunFrames drives Update until the state has counted another session event.
 * After that the tests read what the state, the profile and the peer's request log hold. The
 * network host is one global pointer, so the start-up test and RunningGame set it back to null
 * when they end.
 */
#include "app/application/Application.h"
#include "app/application/GuiStackAccess.h"
#include "app/application/ProfileAccess.h"
#include "app/application/ServiceFactories.h"
#include "app/application/SessionErrors.h"
#include "app/config/AppConfig.h"
#include "app/console/PropertyContainer.h"
#include "app/modes/ModeState.h"
#include "app/system/HardwareInfo.h"
#include "app/system/SystemTestDouble.h"
#include "core/objects/Ptr.h"
#include "net/NetTestDoubles.h"
#include "support/PeerProcess.h"
#include "net/app/ApplicationNetworkHost.h"
#include "net/app/ApplicationSession.h"
#include "net/app/NetworkServices.h"
#include "net/http/HTTPConnection.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/HttpProtocol.h"
#include "net/protocol/Network.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/NetworkProfile.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/protocol/ProtocolRequest.h"
#include "net/protocol/Session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace ApplicationNetworkTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// The game's profile answers both the application's and the network's questions.
class GameProfile : public ProfileAccess, public NetworkProfile {
public:
    void WritePlayerStatistics(String& out) override { out = playerStatistics.c_str(); }
    double GetMusicVolume() override { return 1.0; }
    void SetSelectedMode(int32_t) override {}
    int32_t GetSelectedRaceType() override { return -1; }
    void SetSelectedRaceType(int32_t) override {}
    String GetSelectedTrack() override { return String(); }
    int32_t GetSelectedWeather() override { return -1; }
    bool IsHelpBoxEnabled(const String&) override { return true; }
    // A fixed answer, not the nickname member: the request carries "skier" whatever SetNickname
    // has stored, so a test can tell the name sent from the name received.
    std::wstring GetNickname() override { return L"skier"; }
    bool SetNickname(const std::wstring& value) override
    {
        nickname = value;
        return true;
    }
    std::wstring GetUsername() override { return L"user"; }
    bool SetUsername(const std::wstring&) override { return true; }
    String GetPassword() override { return "secret"; }
    bool SetLoginOk(bool) override { return true; }
    bool SetShowAgb(bool) override { return true; }
    // Emptying the text is the trace the round-trip test looks for: an empty string there means
    // the server's answer led to this call.
    void ClearPlayerStatistics() override { playerStatistics.clear(); }
    std::string playerStatistics;
    std::wstring nickname;
};

// The game's side of the application: its protocol is the HTTP protocol and
// its profile is the one above.
class GameApplication : public Application {
public:
    bool Startup(CommandLineOptions* options) override { return Application::Startup(options); }
    Mode* CreateLoadingMode() override { return nullptr; }
    AppConfig* CreateAppConfig(TiXmlDocument* document) override { return new AppConfig(document); }
    ProfileConfigAccess* CreateProfileConfig() override { return nullptr; }
    ProtocolAccess* CreateProtocol() override { return new HttpProtocol(); }
    // The method is const but has to return a changeable interface, hence the cast. The profile is
    // a member, so the pointer lives as long as the application.
    ProfileAccess* GetActiveProfile() const override { return const_cast<GameProfile*>(&profile); }
    GameProfile profile;
};

class TestHardwareInfo : public HardwareInfo {
public:
    bool Detect() override { return true; }
};

// A stack that keeps the token texts it was given.
class TokenStack : public GuiStackAccess {
public:
    void SetListener(GuiListener*) override {}
    void Register() override {}
    void Destroy() override {}
    void Draw() override {}
    bool HandleInputEvent(Event*) override { return false; }
    // There are no dialog objects here; what would be shown is read from the stored tokens and
    // from the dialog name that HandleSessionError fills in.
    GuiDialogAccess* OpenDialog(const String&) override { return nullptr; }
    void CloseDialog(GuiDialogAccess*) override {}
    void SetTokenText(const String& tokenId, const std::wstring& text) override
    {
        // Appends instead of replacing, so a token set twice leaves two entries. The error test
        // relies on this when it asks for exactly one.
        tokens.emplace_back(tokenId.GetText(), text);
    }
    std::vector<std::pair<std::string, std::wstring>> tokens;
};

// A menu state as the game's network states behave: the session event is
// handed to the protocol, and a session error is shown in its network box.
class NetworkMenuState : public ModeState, public NetworkStateLink {
    RO3_DECLARE_RTTI
public:
    void EndWait() override { ++waitsEnded; }
    void ShowNetworkError(ProtocolCommand*) override { ++errorsShown; }
    void SetMessageText(const std::wstring&) override {}
    bool HandleEvent(Event* event) override
    {
        // Answered commands arrive as events of their own, apart from the session event. Only the
        // name is copied, so the record does not depend on how long the command lives.
        if (event->IsDerived(ProtocolResponseEvent::TYPE)) {
            answered.push_back(static_cast<ProtocolResponseEvent*>(event)->GetCommand()->GetName().GetText());
            return true;
        }
        if (!event->IsDerived(SessionEvent::TYPE))
            return ModeState::HandleEvent(event);
        // Counted for good and failed answers alike: RunFrames waits for this number to move and
        // would run into its time limit if errors were left out.
        ++sessionEvents;
        auto* sessionEvent = static_cast<SessionEvent*>(event);
        // The system hands out the narrower access interface, while OnServerData is called on
        // Protocol. A cast that yields null just skips the hand-over.
        auto* protocol = dynamic_cast<Protocol*>(GetSystem()->GetProtocol());
        if (protocol != nullptr)
            protocol->OnServerData(event, this);
        // Code 0 means no error; then shown stays false and dialog stays empty.
        if (sessionEvent->GetErrorCode() != 0)
            shown = HandleSessionError(&stack, sessionEvent->GetErrorCode(), dialog, sessionEvent->GetErrorMessage());
        return true;
    }
    int sessionEvents = 0;
    int waitsEnded = 0;
    int errorsShown = 0;
    std::vector<std::string> answered;
    TokenStack stack;
    String dialog;
    bool shown = false;
};

RO3_IMPLEMENT_RTTI(NetworkMenuState, "Test.NetworkMenuState", ModeState);

// A running application on a test system whose network object and protocol
// come from the start-up path, with one session to the game server and a mode
// whose network state is open.
struct RunningGame {
    explicit RunningGame(int port) : mode(new TestMode()), state(new NetworkMenuState())
    {
        // Comes before CreateNetwork below, which goes through the service factories.
        InstallNetworkServices();
        hardware.SetItem(HardwareInfo::Platform, "linux");
        system.SetHardwareInfo(&hardware);
        EXPECT_TRUE(system.Adopt(&app));
        // What the platform system's start-up does.
        system.SetNetwork(GetServiceFactories().CreateNetwork());
        system.SetProtocol(app.CreateProtocol());
        // These three values come back in the authorize command as clientedition=gold, language=en
        // and versionhash=v7, which the round-trip test searches for.
        app.GetProperties()->SetString("edition", "gold");
        app.GetProperties()->SetString("language", "en");
        app.GetProperties()->SetString("versionhash", "v7");
        // Address and timeouts are set before the connection disappears into the session. No
        // pointer to it is kept here, and the destructor releases none.
        auto* connection = new HTTPConnection(false, false);
        connection->SetServer("127.0.0.1", port, "/qv11/server");
        connection->SetTimeouts(2000, 2000);
        app.AddSession(new ApplicationSession(new Session(connection)));
        // The fixture's own reference, taken before the mode gets the state, so that closing and
        // deleting the mode cannot free a state the fixture still points to. The destructor gives
        // it back.
        state->IncrementReferences();
        mode->RegisterState(state);
        app.OpenMode(mode, state);
    }
    ~RunningGame()
    {
        // The application must let go of the open mode before the mode is deleted. The system's
        // pointers and the global host are cleared last, while the system still exists.
        app.CloseAllModes();
        delete mode;
        state->DecrementReferences();
        system.SetProtocol(nullptr);
        system.SetNetwork(nullptr);
        system.SetHardwareInfo(nullptr);
        SetNetworkHost(nullptr);
    }
    // Needs the protocol the constructor has set: the result of the cast is used without a check.
    Protocol& protocol() { return *dynamic_cast<Protocol*>(system.GetProtocol()); }
    // Queues commands of the words on behalf of the state and flushes them.
    void Send(const std::vector<const char*>& words)
    {
        for (const char* word : words)
            protocol().QueueCommand(new ProtocolCommand(state, String(word)));
        protocol().Flush(state);
    }
    // Runs application frames until the state has seen a session event.
    bool RunFrames(int timeoutMs = 20000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Taken at the start, so a second call waits for a further event instead of returning at
        // once on an earlier one.
        const int before = state->sessionEvents;
        while (state->sessionEvents == before) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // The step passed is a fixed 0.001, however long the frame really took; the short
            // sleep leaves the processor to the peer between frames.
            app.Update(0.001);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    // The order of declaration matters: members are destroyed from the bottom up, so the
    // application goes before the system that adopted it, and the hardware info outlives the
    // system pointing at it.
    TestHardwareInfo hardware;
    TestSystem system;
    GameApplication app;
    TestMode* mode;
    NetworkMenuState* state;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

TEST(ApplicationNetwork, StartupGivesTheRealNetworkAndTheHttpProtocol)
{
    TestSystem system;
    GameApplication app;
    InstallNetworkServices();
    ASSERT_TRUE(system.Adopt(&app));
    system.SetNetwork(GetServiceFactories().CreateNetwork());
    system.SetProtocol(app.CreateProtocol());
    EXPECT_NE(nullptr, dynamic_cast<Network*>(system.GetNetwork()));
    ASSERT_TRUE(system.GetProtocol()->IsHttpProtocol());
    // Creating the network object installed the application's host over this system.
    ASSERT_EQ(&GetApplicationNetworkHost(), GetNetworkHost());
    // The host returns the concrete classes and the system their access interfaces, so both sides
    // are brought to the interface type before the addresses are compared.
    EXPECT_EQ(system.GetNetwork(), static_cast<NetworkAccess*>(GetNetworkHost()->GetNetwork()));
    EXPECT_EQ(system.GetProtocol(), static_cast<ProtocolAccess*>(GetNetworkHost()->GetProtocol()));
    EXPECT_EQ(system.GetInstallationId(), GetNetworkHost()->GetOption("installationid"));
    // The comparison above would also hold for two empty texts, so the length is checked on its
    // own.
    EXPECT_TRUE(GetNetworkHost()->GetOption("installationid").GetLength() > 0);

    // The request the platform system hands out is an empty command batch.
    Ptr<Object> request(system.CreateProtocolRequest());
    auto* batch = dynamic_cast<ProtocolRequest*>(request.Get());
    ASSERT_NE(nullptr, batch);
    EXPECT_EQ(0, batch->GetBatch().GetCount());
    system.SetProtocol(nullptr);
    system.SetNetwork(nullptr);
    SetNetworkHost(nullptr);
}

TEST(ApplicationNetwork, StatisticsOfTheApplicationFillTheNetworkBatch)
{
    TestSystem system;
    GameApplication app;
    ASSERT_TRUE(system.Adopt(&app));
    app.GetProperties()->SetString("edition", "gold");
    app.profile.playerStatistics = "runs=3";
    ApplicationNetworkHost host;
    CommandBatch batch;
    // The result is the number of commands added: 1 for the player's text here, 0 in the second
    // call.
    EXPECT_EQ(1, host.SendStatistics(batch, false));
    ASSERT_EQ(1, batch.GetCount());
    EXPECT_STREQ("stats_player", batch.GetCommand(0)->GetName().GetText());
    // A batch that carries statistics gets no second set, forced or not.
    EXPECT_EQ(0, host.SendStatistics(batch, true));
    EXPECT_EQ(1, batch.GetCount());
}

TEST(ApplicationNetwork, RequestTravelsThroughTheApplicationsNetworkSection)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer(R"({"nick": "Racer"})")) << peer.GetError();
    RunningGame game(peer.GetPort());
    // Set before Send, so that the text is in place when the request is put together.
    game.app.profile.playerStatistics = "runs=3";
    game.Send({"getproperty"});
    ASSERT_TRUE(game.RunFrames());

    // The answer came back as a session event routed by the application to the
    // mode and its state, which handed it to the protocol.
    EXPECT_EQ(1, game.state->sessionEvents);
    EXPECT_EQ(1, game.state->waitsEnded);
    EXPECT_EQ(0, game.state->errorsShown);
    // The request also carries authorize and stats_player, yet the state is told only of the
    // command it queued itself.
    EXPECT_EQ(std::vector<std::string>{"getproperty"}, game.state->answered);
    EXPECT_EQ(L"Racer", game.app.profile.nickname);
    // The server accepted the statistics the application added.
    EXPECT_TRUE(game.app.profile.playerStatistics.empty());

    const auto requests = PeerProcess::SplitRequestLog(peer.ReadRequestLog());
    ASSERT_FALSE(requests.empty());
    // Only the last entry is searched, so the parts below must all travel in one request.
    const std::string& last = requests.back();
    EXPECT_TRUE(Has(last, "command=authorize&clientedition=gold&language=en&nickname=skier&password=secret"
                          "&versionhash=v7"))
        << last;
    EXPECT_TRUE(Has(last, "hardwareinfo=")) << last;
    // The newline belongs to the search text: the word must end its line, with no parameter behind
    // it.
    EXPECT_TRUE(Has(last, "command=getproperty\n")) << last;
    EXPECT_TRUE(Has(last, "command=stats_player")) << last;
}

TEST(ApplicationNetwork, SessionErrorReachesTheNetworkBox)
{
    struct Case {
        const char* scenario;
        int32_t code;
        std::wstring shown;
        bool result;
        bool versionCleared;
    };
    // With an empty server text the message follows from the code: 3 and 5 give fixed names, 40
    // gives "Error 40" and a false result. A text from the server wins over the code, as "bad
    // password" does for 5.
    const std::vector<Case> cases = {
        {R"({"authorize_error": [3, ""]})", 3, L"ERROR_INVALIDVERSION", true, true},
        {R"({"authorize_error": [5, ""]})", 5, L"ERROR_WRONGPASSWORD", true, false},
        {R"({"authorize_error": [5, "bad password"]})", 5, L"bad password", true, false},
        {R"({"authorize_error": [40, ""]})", 40, L"Error 40", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        // Peer and game are new for each case, so counters start at zero and a version marked
        // invalid does not carry over. The game is destroyed first, while its server still runs.
        PeerProcess peer;
        ASSERT_TRUE(peer.StartGameServer(c.scenario)) << peer.GetError();
        RunningGame game(peer.GetPort());
        game.Send({"a"});
        ASSERT_TRUE(game.RunFrames());
        EXPECT_EQ(1, game.state->sessionEvents);
        EXPECT_TRUE(game.state->answered.empty());
        EXPECT_STREQ("networkbox", game.state->dialog.GetText());
        // A false result does not mean that nothing was written: dialog name and token are checked
        // for code 40 as well.
        EXPECT_EQ(c.result, game.state->shown);
        ASSERT_EQ(1u, game.state->stack.tokens.size());
        EXPECT_EQ("networkbox_message", game.state->stack.tokens[0].first);
        EXPECT_EQ(c.shown, game.state->stack.tokens[0].second);
        // An outdated version forgets the version hash the session sent.
        EXPECT_EQ(c.versionCleared, game.protocol().IsVersionInvalid());
    }
}

} // namespace ApplicationNetworkTestLocal
