/*
 * Drives the manager through its states with links that do no networking: the test sets a link's
 * state, and the manager acts on it at its next Update. TCP is tried first, HTTP takes over when
 * TCP goes bad, and a failure of both leaves the manager without a connection. The later tests
 * check how the protocol is built from a developer's address and which services are installed by
 * default. Flags shared by the scripted links record whether one was destroyed while its own
 * Update was still running.
 */
#include "app/application/ServiceFactories.h"
#include "net/mux/LocalTcpListener.h"
#include "net/mux/MuxConnection.h"
#include "net/mux/MuxManager.h"
#include "net/mux/MuxServices.h"
#include "net/mux/MuxTestPeer.h"
#include "net/mux/QelProtocol.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace MuxManagerTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// Kept outside the link because they are read after the link is gone. The first is true while a
// scripted Update runs; the destructor looks at it to set the second.
bool gInUpdate = false;
bool gDestroyedInUpdate = false;

// A link whose state the test sets; its Update runs a hook in the middle, as
// a real link reports to its listener from inside its update.
class ScriptedLink : public MuxConnection {
public:
    explicit ScriptedLink(std::string kindName) : kind(std::move(kindName)) {}
    ~ScriptedLink() override
    {
        if (gInUpdate)
            gDestroyedInUpdate = true;
    }
    void SendData(const std::vector<uint8_t>& /*data*/) override {}
    void Retry() override {}
    void Update(double /*time*/) override
    {
        gInUpdate = true;
        // The hook may call back into the manager. The lines after it still write to this object,
        // so the link has to survive whatever the hook does.
        if (duringUpdate)
            duringUpdate(*this);
        ++updates;
        gInUpdate = false;
    }
    using MuxConnection::SetServer;
    // Records the address as one text, such as "mux.local:4000/3". The using line above keeps the
    // base class's other overloads visible, which this override would otherwise hide.
    void SetServer(const String& host, int32_t port, const String& index) override
    {
        server = std::string(host.GetText()) + ":" + std::to_string(port) + "/" + index.GetText();
    }
    // Stays at opening until the test sets another state, so a test decides when and how the
    // attempt ends.
    void Open(bool encrypted) override
    {
        mEncrypted = encrypted;
        mState = LinkOpening;
    }
    // Close only begins the closing and the test has to finish it, while Destroy is closed at
    // once.
    void Close() override { mState = LinkClosing; }
    void Destroy() override { mState = LinkClosed; }
    void SetState(int32_t state) { mState = state; }

    std::string kind;
    std::string server;
    int updates = 0;
    std::function<void(ScriptedLink&)> duringUpdate;
};

struct ManagerSetup {
    ManagerSetup()
    {
        // The manager owns the links, and tcp and http only point at the last one made, so they
        // must not be used once the manager has dropped it. The factories hold this object's
        // address, so a setup must stay where it was built.
        manager.SetLinkFactories(
            [this] {
                auto link = std::make_unique<ScriptedLink>("tcp");
                tcp = link.get();
                return link;
            },
            [this] {
                auto link = std::make_unique<ScriptedLink>("http");
                http = link.get();
                return link;
            });
        manager.SetListener(&listener);
        manager.SetServerName("mux.local");
        manager.SetTcpPort(4000);
        manager.SetHttpPort(80);
        manager.SetServerIndex("3");
    }
    MuxManager manager;
    RecordingMuxListener listener;
    ScriptedLink* tcp = nullptr;
    ScriptedLink* http = nullptr;
};

TEST(MuxManager, OpensTcpFirstAndKeepsItWhenItOpens)
{
    ManagerSetup setup;
    setup.manager.OpenConnection();
    ASSERT_NE(nullptr, setup.tcp);
    EXPECT_EQ("mux.local:4000/3", setup.tcp->server);
    EXPECT_TRUE(setup.tcp->IsEncrypted());
    EXPECT_EQ(MuxManager::TcpOpening, setup.manager.GetState());
    // The manager does not hear of the change until its next Update.
    setup.tcp->SetState(MuxConnection::LinkOpen);
    setup.manager.Update(1.0);
    EXPECT_EQ(MuxManager::TcpOpen, setup.manager.GetState());
    // Still null because the HTTP factory has not been called: that link is made only when it is
    // needed.
    EXPECT_EQ(nullptr, setup.http);
    // A second open while one is under way changes nothing.
    ScriptedLink* first = setup.tcp;
    setup.manager.OpenConnection();
    EXPECT_EQ(first, setup.tcp);
}

TEST(MuxManager, FallsBackToHttpAndGivesUpWhenThatFailsToo)
{
    ManagerSetup setup;
    setup.manager.OpenConnection();
    setup.tcp->SetState(MuxConnection::LinkBad);
    LogCapture log;
    // One update both notices the bad TCP link and starts the HTTP one.
    setup.manager.Update(1.0);
    EXPECT_TRUE(log.Contains("Muxmanager: ERROR, TCP, bad connection"));
    ASSERT_NE(nullptr, setup.http);
    EXPECT_EQ("mux.local:80/3", setup.http->server);
    EXPECT_EQ(MuxManager::HttpOpening, setup.manager.GetState());
    // A link that closes while it is still opening counts as a failed attempt, just as a bad one
    // does.
    setup.http->SetState(MuxConnection::LinkClosed);
    setup.manager.Update(2.0);
    EXPECT_EQ(MuxManager::HttpFailed, setup.manager.GetState());
    EXPECT_EQ(nullptr, setup.manager.GetConnection());
    // From there a new open starts over with TCP.
    setup.tcp = nullptr;
    // The pointer was cleared first, so a value in it now can only come from a new call of the TCP
    // factory.
    setup.manager.OpenConnection();
    EXPECT_NE(nullptr, setup.tcp);
}

TEST(MuxManager, ALinkDroppedFromInsideItsOwnUpdateLivesUntilTheUpdateEnds)
{
    ManagerSetup setup;
    setup.manager.OpenConnection();
    setup.tcp->SetState(MuxConnection::LinkOpen);
    setup.manager.Update(1.0);
    // Shared with the other tests, so it is cleared right before the update that matters.
    gDestroyedInUpdate = false;
    setup.tcp->duringUpdate = [&](ScriptedLink& link) {
        link.SetState(MuxConnection::LinkBad);
        // The listener's answer to a bad link: close the protocol.
        setup.manager.CloseConnection();
    };
    // The manager's update calls the link's, whose hook turns the link bad and closes the manager
    // while both calls are still on the stack. The manager has to let go of the link at once yet
    // free it only after the link's update has returned. As the link is already bad there is no
    // closing to wait for, so the state goes straight to Closed and the listener hears of it once.
    setup.manager.Update(2.0);
    EXPECT_FALSE(gDestroyedInUpdate);
    EXPECT_EQ(MuxManager::Closed, setup.manager.GetState());
    EXPECT_EQ(1, setup.listener.closed);
    EXPECT_EQ(nullptr, setup.manager.GetConnection());
}

TEST(MuxManager, ACloseWaitsForTheLinkToClose)
{
    ManagerSetup setup;
    setup.manager.OpenConnection();
    setup.tcp->SetState(MuxConnection::LinkOpen);
    setup.manager.Update(1.0);
    setup.manager.CloseConnection();
    EXPECT_EQ(MuxManager::Closing, setup.manager.GetState());
    EXPECT_EQ(MuxConnection::LinkClosing, setup.tcp->GetState());
    // An update while the link is still closing must leave the manager waiting.
    setup.manager.Update(2.0);
    EXPECT_EQ(MuxManager::Closing, setup.manager.GetState());
    setup.tcp->SetState(MuxConnection::LinkClosed);
    setup.manager.Update(3.0);
    EXPECT_EQ(MuxManager::Closed, setup.manager.GetState());
}

TEST(MuxManager, MissingSettingsAreLoggedAndTheOpenGoesOn)
{
    MuxManager manager;
    // No HTTP factory is needed, as the test ends while TCP is still opening.
    manager.SetLinkFactories([] { return std::make_unique<ScriptedLink>("tcp"); }, nullptr);
    LogCapture log(gLogNetwork);
    manager.OpenConnection();
    for (const char* line : {"MuxManager::OpenConnection: Warning, no callback listener set!",
                             "MuxManager::OpenConnection: Error, no server tcp port set",
                             "MuxManager::OpenConnection: Error, no server http port set",
                             "MuxManager::OpenConnection: Error, no server index set",
                             "MuxManager::OpenConnection: Error, no server name set"})
        EXPECT_TRUE(log.Contains(line)) << line;
    EXPECT_EQ(MuxManager::TcpOpening, manager.GetState());
}

TEST(MuxServices, TheDevelopersProtocolNeedsDeveloperModeAndAnAddress)
{
    MuxTestPeer peer;
    const std::string address = "127.0.0.1:" + std::to_string(peer.GetPort());
    EXPECT_EQ(nullptr, CreateDeveloperMuxProtocol(false, address.c_str()));
    EXPECT_EQ(nullptr, CreateDeveloperMuxProtocol(true, ""));
    // In order: no colon, no port after it, no host before it, port 0, a port above 65535, and a
    // port followed by a letter, which must not be read as 8.
    for (const char* bad : {"127.0.0.1", "127.0.0.1:", ":80", "host:0", "host:65536", "host:8x"}) {
        LogCapture log;
        EXPECT_EQ(nullptr, CreateDeveloperMuxProtocol(true, bad)) << bad;
        EXPECT_TRUE(log.Contains("muxserver:")) << bad;
    }
    std::unique_ptr<QelProtocol> protocol(CreateDeveloperMuxProtocol(true, address.c_str()));
    ASSERT_NE(nullptr, protocol);
    MuxManager& manager = protocol->GetManager();
    // The address names one port, and both kinds of link use it.
    EXPECT_EQ(peer.GetPort(), manager.GetTcpPort());
    EXPECT_EQ(peer.GetPort(), manager.GetHttpPort());
    EXPECT_TRUE(manager.IsEncrypted());
    EXPECT_TRUE(protocol->IsOpening());
    // The connection is already on its way, so creating the protocol also opens it.
    EXPECT_TRUE(peer.Accept());
    // The application's own choice of server does not replace the option's.
    protocol->SetServer("cash.example", 80, 199);
    EXPECT_STREQ("127.0.0.1", manager.GetServerName().GetText());
}

TEST(MuxServices, ApplicationsWithoutAProtocolOfTheirOwnGetTheMultiplexedOne)
{
    // The factories are shared by the whole process. They are copied, cleared so that only the
    // installed ones can answer, and put back at the end for the tests that follow.
    const ServiceFactories saved = GetServiceFactories();
    GetServiceFactories().Clear();
    InstallMuxServices();
    std::unique_ptr<ProtocolAccess> protocol(GetServiceFactories().defaultProtocol());
    EXPECT_NE(nullptr, dynamic_cast<QelProtocol*>(protocol.get()));
    std::unique_ptr<LocalListenerAccess> listener(GetServiceFactories().localListener());
    auto* local = dynamic_cast<LocalTcpListener*>(listener.get());
    ASSERT_NE(nullptr, local);
    EXPECT_EQ(12345, local->GetPort());
    // Creating the listener does not open its port yet.
    EXPECT_FALSE(local->IsOpen());
    GetServiceFactories() = saved;
}

} // namespace MuxManagerTestLocal
