/*
 * Puts the opening of a TV broadcast between the granted new game and the start house.
 * ResponseDone hands over to the base state unless the game is a broadcast client with no error
 * shown; then SendBroadcastStart sends one batch, and mStartPending marks that its answer is
 * awaited. HandleEvent takes that answer once, clears the flag and starts the race, leaves for the
 * private tournament's finish or shows the refusal. "retry" in OnGuiEvent runs the same send
 * again.
 */
#include "game/live/StateRaceLiveNewGame.h"

#include "app/application/Application.h"
#include "app/application/SessionErrors.h"
#include "app/modes/StateManager.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "game/RaceLiveMode.h"
#include "game/live/LiveBroadcastAnswer.h"
#include "game/live/LiveBroadcastLook.h"
#include "game/live/LiveSessionRequest.h"
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiStack.h"
#include "net/commands/GameCommands.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/Session.h"
#include "profile/settings/AppearanceSettings.h"
#include "profile/settings/GameProfile.h"
#include "profile/store/Profile.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceLiveNewGame, "StateRaceLiveNewGame", StateNewGame);

namespace {

bool LiveNewGameBroadcasts()
{
    Application* application = GetSystemApplication();
    return application != nullptr && application->IsBroadcastClient();
}

} // namespace

RaceLiveMode* StateRaceLiveNewGame::GetLiveMode() const { return dynamic_cast<RaceLiveMode*>(GetMode()); }

void StateRaceLiveNewGame::OnActivation(StateMachineState* previous)
{
    // Cleared before the base class activates: until a new start goes out, a late answer from an
    // earlier visit falls through to StateNewGame.
    mStartPending = false;
    StateNewGame::OnActivation(previous);
}

void StateRaceLiveNewGame::ResponseDone()
{
    // A broadcast client goes on once its broadcast is open.
    if (!LiveNewGameBroadcasts() || IsErrorShown()) {
        StateNewGame::ResponseDone();
        return;
    }
    SendBroadcastStart();
}

void StateRaceLiveNewGame::SendBroadcastStart()
{
    RaceLiveMode* mode = GetLiveMode();
    if (mode == nullptr)
        return;
    // A retry takes a new id too, and takes it first, since the start command below reads it back
    // with GetBroadcastId().
    mode->NewBroadcastId();
    Application* application = GetSystemApplication();
    auto* profile = dynamic_cast<Profile*>(application != nullptr ? application->GetActiveProfile() : nullptr);
    // Without a Profile the nick is empty and the look is written from null settings; the start is
    // sent all the same.
    const std::wstring nick = profile != nullptr ? profile->GetNickname() : std::wstring();
    // The look the player races in: a TV game dresses the racer in it and
    // replays his keys on his skis.
    auto* gameProfile = dynamic_cast<GameProfile*>(profile);
    const Ptr<AppearanceSettings> own =
        gameProfile != nullptr ? gameProfile->GetAppearanceSettings() : Ptr<AppearanceSettings>();
    const String look = LiveBroadcastLook::Write(own.Get(), mode->GetTrackName(), mode->GetWeatherId());
    auto* batch = new CommandBatch();
    batch->Add(new CommandBroadcastStart(this, mode->GetBroadcastId(), nick, mode->GetTrackId(), mode->GetWeatherId(),
                                         look, mode->GetServerGameId()));
    // The waiting text is up before the batch goes, so a failed send only has to swap it for the
    // network box.
    SetTextKey(String("monolog_message"), String("transfer_newgame"));
    OpenMainDialog(String("monolog"), -1, -1, false);
    mStartPending = SendBatch(batch);
    if (!mStartPending)
        ShowBox(String("networkbox"), String("message_network_error"));
}

bool StateRaceLiveNewGame::SendBatch(CommandBatch* batch)
{
    return SendLiveSessionRequest(batch, this, "StateRaceLiveNewGame");
}

void StateRaceLiveNewGame::ShowBox(const String& box, const String& message)
{
    CloseMainDialog();
    // The text key follows the dialog's name: "networkbox" takes its text from
    // "networkbox_message".
    SetTextKey(box + "_message", message);
    OpenMainDialog(box, -1, -1, false);
}

bool StateRaceLiveNewGame::HandleEvent(Event* event)
{
    auto* answer = dynamic_cast<SessionEvent*>(event);
    // Only an answer to this state's own batch, and only while one is awaited, is read here; other
    // events belong to the base state.
    if (answer == nullptr || answer->GetUserData() != this || !mStartPending)
        return StateNewGame::HandleEvent(event);
    mStartPending = false;
    RaceLiveMode* mode = GetLiveMode();
    LiveBroadcastAnswer reader(*this, mode);
    switch (reader.Read(*answer, {}, false)) {
    case LiveBroadcastAnswer::SUCCEEDED:
        CloseMainDialog();
        if (mode != nullptr)
            mode->ChangeToStarting();
        break;
    case LiveBroadcastAnswer::REFUSED:
        // A private tournament refused: its ranking shows what is left of it.
        if (mode != nullptr && mode->IsRaceType8())
            mode->ChangeToFinishPt();
        else
            reader.ShowRefusal();
        break;
    default:
        break;
    }
    return true;
}

void StateRaceLiveNewGame::OnGuiEvent(GuiElement* element)
{
    const String id = element != nullptr ? element->GetId() : String();
    // With a server game id the new game is already there, so only the broadcast start is
    // repeated; with id 0, or with an error shown, "retry" is left to the base state.
    if (id == "retry" && LiveNewGameBroadcasts() && GetLiveMode() != nullptr && GetLiveMode()->GetServerGameId() != 0 &&
        !IsErrorShown()) {
        CloseMainDialog();
        SendBroadcastStart();
        return;
    }
    StateNewGame::OnGuiEvent(element);
}

} // namespace Ro3
