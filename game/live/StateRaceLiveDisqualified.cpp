/*
 * Ends the player's broadcast when a run is disqualified, and handles the restart key and the
 * buttons of the boxes. Activation sends the remaining race data, the finish state and the stop in
 * one batch under a transfer box. HandleEvent then takes the one answer that mEndPending waits
 * for, and LiveBroadcastAnswer sorts it into the disqualified page or a failure box. Outside a
 * broadcast, activation adds nothing to the base state's.
 */
#include "game/live/StateRaceLiveDisqualified.h"

#include "app/application/Application.h"
#include "app/application/KeyEventFields.h"
#include "app/application/ServiceFactories.h"
#include "app/application/SessionErrors.h"
#include "app/modes/StateManager.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "game/Game.h"
#include "game/RaceLiveMode.h"
#include "game/live/LiveBroadcastAnswer.h"
#include "game/live/LiveSessionRequest.h"
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiStack.h"
#include "net/commands/GameCommands.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/Session.h"
#include "profile/store/Profile.h"
#include "race/records/RaceData.h"
#include "skier/avatar/Avatar.h"

#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceLiveDisqualified, "StateRaceLiveDisqualified", StateDisqualified);

RaceLiveMode* StateRaceLiveDisqualified::GetLiveMode() const { return dynamic_cast<RaceLiveMode*>(GetMode()); }

void StateRaceLiveDisqualified::OnActivation(StateMachineState* previous)
{
    StateDisqualified::OnActivation(previous);
    // Reset before the early return, so a later activation without a broadcast does not still wait
    // for an old answer.
    mEndPending = false;
    RaceLiveMode* mode = GetLiveMode();
    Application* application = GetSystemApplication();
    if (mode == nullptr || application == nullptr || !application->IsBroadcastClient())
        return;
    CloseMainDialog();
    auto* profile = dynamic_cast<Profile*>(application->GetActiveProfile());
    const std::wstring nick = profile != nullptr ? profile->GetNickname() : std::wstring();
    String text;
    int32_t first = 0;
    int32_t count = 0;
    // A failure here is only logged: the batch is sent all the same, because the broadcast still
    // has to be stopped.
    if (!mode->GetNextBroadcastData(text, first, count))
        LogError("StateRaceLiveDisqualified::OnActivation() GetNextBroadcastData");
    Avatar* player = mode->GetPlayerAvatar();
    RaceData* own = player != nullptr ? player->GetRaceData() : nullptr;
    // Without an avatar or race data the run is reported as disqualified, the state this page
    // stands for.
    const int32_t state = own != nullptr ? own->GetFinishState() : RaceData::DISQUALIFIED;
    auto* batch = new CommandBatch();
    batch->Add(new CommandBroadcastSendData(this, mode->GetBroadcastId(), nick, first, count, text));
    // The finish state travels as a data command of its own, with first and count both 0 and the
    // number as decimal text. It follows the last race data and comes before the stop.
    batch->Add(new CommandBroadcastSendData(this, mode->GetBroadcastId(), nick, 0, 0,
                                            String(std::to_string(state).c_str())));
    batch->Add(new CommandBroadcastStop(this, mode->GetBroadcastId(), nick));
    SetTextKey(String("networkbox_message"), String("transfer_sendgame"));
    OpenMainDialog(String("networkbox"), -1, -1, false);
    // The batch is given away here even when sending fails, so it must not be touched again. Only
    // a batch that was really sent leaves an answer to wait for.
    mEndPending = SendBatch(batch);
    if (!mEndPending)
        ShowBox(String("networkbox"), String("message_network_error"));
}

bool StateRaceLiveDisqualified::SendBatch(CommandBatch* batch)
{
    return SendLiveSessionRequest(batch, this, "StateRaceLiveDisqualified");
}

void StateRaceLiveDisqualified::ShowBox(const String& box, const String& message)
{
    CloseMainDialog();
    SetTextKey(box + "_message", message);
    OpenMainDialog(box, -1, -1, false);
}

bool StateRaceLiveDisqualified::HandleEvent(Event* event)
{
    RaceLiveMode* mode = GetLiveMode();
    KeyEventFields key;
    const ServiceFactories& factories = GetServiceFactories();
    System* system = GetSystem();
    // The event names the engine's key; the controls hold the platform's.
    if (mode != nullptr && system != nullptr && event != nullptr && factories.keyEventReader &&
        factories.keyEventReader(*event, key) && key.device == 0 &&
        system->KeyToDeviceKey(0, key.key) == mode->GetControlKey(RaceLiveMode::kControlRestart)) {
        Application* application = GetSystemApplication();
        const bool broadcast = application != nullptr && application->IsBroadcastClient();
        // A training race starts again in place, and so does a race that has a server game time
        // and is not broadcast. In the other cases, a broadcast race among them, the key asks for
        // a new game.
        if (!mode->IsTrainingRace() && (!mode->HasServerGameTime() || broadcast))
            mode->ChangeToNewGame();
        else
            mode->ChangeToStarting();
        return true;
    }
    auto* answer = dynamic_cast<SessionEvent*>(event);
    // Answers meant for another receiver, and those that arrive when no end is pending, go to the
    // base state.
    if (answer == nullptr || answer->GetUserData() != this || !mEndPending)
        return StateDisqualified::HandleEvent(event);
    // Cleared before the answer is read, so a second answer is not taken for the end of this
    // broadcast.
    mEndPending = false;
    LiveBroadcastAnswer reader(*this, mode);
    // Since neither command has to be present, an answered batch without them also counts as a
    // success.
    switch (reader.Read(*answer, {String("tvconnectiondata"), String("tvconnectionstop")}, false)) {
    case LiveBroadcastAnswer::SUCCEEDED:
        // The transfer box gives way to the disqualified page only now, when the server has
        // accepted the end.
        CloseMainDialog();
        OpenMainDialog(String("race_disqualified"), -1, -1, false);
        break;
    case LiveBroadcastAnswer::REFUSED:
        // Besides opening the box, this drops the mode's server game when the code says that it is
        // gone.
        reader.ShowRefusal();
        break;
    // A failure that already has its box needs nothing more here.
    default:
        break;
    }
    return true;
}

void StateRaceLiveDisqualified::OnGuiEvent(GuiElement* element)
{
    // A null element gives an empty id, which matches neither button and so reaches the base
    // state.
    const String id = element != nullptr ? element->GetId() : String();
    if (id == "cancel") {
        if (auto* game = dynamic_cast<Game*>(GetSystemApplication()))
            game->RequestMenu();
        // The button is used up here even when the application is not a Game and no menu is
        // requested.
        return;
    }
    if (id == "retry") {
        // A fresh activation sends the broadcast end again.
        if (RaceLiveMode* mode = GetLiveMode())
            mode->ChangeToDisqualified();
        return;
    }
    StateDisqualified::OnGuiEvent(element);
}

} // namespace Ro3
