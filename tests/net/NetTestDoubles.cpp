/*
 * Lets the network code run without the game around it. FakeHost registers itself as the network
 * host, and RunUntilIdle beats the network until its work is done; events that reach HandleEvent
 * go to the test's onEvent hook and then to the sessions. RecordingState collects the commands
 * whose answers came back, and ModeWithState keeps it active in a mode. The destructor of a
 * FakeHost clears the registration, so the lifetimes of two hosts must not overlap.
 */
#include "net/NetTestDoubles.h"

#include "net/commands/CommandStatsOmra.h"
#include "net/commands/CommandStatsPlayer.h"
#include "net/http/HTTPConnection.h"
#include "net/protocol/HttpProtocol.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/ProtocolCommand.h"

#include <chrono>
#include <thread>

namespace Ro3Test {

RO3_IMPLEMENT_RTTI(RecordingState, "Test.RecordingState", Ro3::ModeState);
RO3_IMPLEMENT_RTTI(OtherState, "Test.OtherState", Ro3::ModeState);
RO3_IMPLEMENT_RTTI(TestMode, "Test.NetTestMode", Ro3::Mode);

FakeHost::FakeHost() : protocol(new Ro3::HttpProtocol())
{
    options["edition"] = "gold";
    options["language"] = "en";
    options["installationid"] = "inst-7";
    Ro3::SetNetworkHost(this);
}

FakeHost::~FakeHost()
{
    // Requests are cancelled while the sessions and the registered host still exist; the
    // registration goes last, so the sessions are destroyed with a host in place.
    network.Cancel();
    sessions.clear();
    Ro3::SetNetworkHost(nullptr);
}

bool FakeHost::HandleEvent(Ro3::Event* event)
{
    // The values are copied before onEvent or a session can act on the event, so they show its
    // state on arrival.
    SeenEvent seen;
    seen.type = event->GetType().GetName();
    if (event->IsDerived(Ro3::NetworkEvent::TYPE)) {
        auto* networkEvent = static_cast<Ro3::NetworkEvent*>(event);
        seen.batch = networkEvent->GetBatch();
        if (seen.batch != nullptr) {
            seen.status = seen.batch->GetStatus();
            seen.failedIndex = seen.batch->GetFailedIndex();
            seen.unreadableAnswer = seen.batch->GetUnreadableAnswer();
        }
    }
    if (event->IsDerived(Ro3::SessionEvent::TYPE)) {
        auto* sessionEvent = static_cast<Ro3::SessionEvent*>(event);
        seen.errorCode = sessionEvent->GetErrorCode();
        seen.errorMessage = sessionEvent->GetErrorMessage();
    }
    if (onEvent)
        onEvent(event);
    // The first session to take the event ends the search, and the event is then not recorded:
    // events holds just those that no session claimed.
    for (auto& session : sessions) {
        if (session->OnNetworkEvent(event))
            return true;
    }
    events.push_back(seen);
    return true;
}

Ro3::Session* FakeHost::GetSession(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(sessions.size()))
        return nullptr;
    return sessions[index].get();
}

Ro3::String FakeHost::GetOption(const Ro3::String& name)
{
    auto found = options.find(name.GetText());
    return found == options.end() ? Ro3::String() : Ro3::String(found->second.c_str());
}

int32_t FakeHost::SendStatistics(Ro3::CommandBatch& batch, bool /*forced*/)
{
    // A batch that already carries either kind gets neither again, so a repeated call for the same
    // batch does not double them.
    if (batch.FindCommand("stats_player") != nullptr || batch.FindCommand("stats_omra") != nullptr)
        return 0;
    int32_t appended = 0;
    if (playerStatisticsPending) {
        batch.Add(new Ro3::CommandStatsPlayer("p-data", "inst-7", "gold"));
        ++appended;
    }
    if (adStatisticsPending) {
        batch.Add(new Ro3::CommandStatsOmra("ad-data", "gold"));
        ++appended;
    }
    // Between 0 and 2. The pending flags stay set, so the next batch gets the statistics too until
    // the test clears them.
    return appended;
}

bool FakeHost::RunUntilIdle(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (network.IsBusy()) {
        // Giving up leaves the network busy; a network that is idle from the start answers true
        // without a beat.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        network.HeartBeat();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

bool RecordingState::HandleEvent(Ro3::Event* event)
{
    if (event->IsDerived(Ro3::ProtocolResponseEvent::TYPE)) {
        Ro3::ProtocolCommand* command = static_cast<Ro3::ProtocolResponseEvent*>(event)->GetCommand();
        // Recorded before the hook runs, so onAnswer already finds the command in the list.
        answered.push_back(command);
        if (onAnswer)
            onAnswer(command);
        return true;
    }
    return Ro3::ModeState::HandleEvent(event);
}

ModeWithState::ModeWithState() : mode(new TestMode()), state(new RecordingState())
{
    // This extra reference keeps the state alive when the destructor deletes the mode; it is given
    // back only after that.
    state->IncrementReferences();
    mode->RegisterState(state);
    mode->OnActivation(state);
}

ModeWithState::~ModeWithState()
{
    mode->OnDeactivation();
    delete mode;
    state->DecrementReferences();
}

std::unique_ptr<Ro3::ProtocolCommand> MakeCommand(const char* word, Ro3::StateMachineState* owner)
{
    return std::make_unique<Ro3::ProtocolCommand>(owner, Ro3::String(word));
}

} // namespace Ro3Test
