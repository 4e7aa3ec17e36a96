/*
 * Shows the lobby dialog of a match and keeps the mode's shared match record in step with the
 * server's pushes. Activation takes the record, opens the dialog, has pending pushes delivered and
 * then fills in the statistics, so the figures are drawn after those pushes. From then on Update
 * runs the countdown down to zero, HandleEvent writes player states and start data into the
 * record, and OnGuiEvent passes the player's answer to the mode.
 */
#include "race/menus/StateLobby.h"

#include "core/math/MathTypes.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiStack.h"
#include "gui/text/GuiText.h"
#include "net/protocol/PushEvents.h"
#include "race/base/RaceModeBase.h"
#include "race/menus/RaceMatchRecord.h"
#include "race/menus/RaceMenuSupport.h"

#include <cstdio>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateLobby, "Ro3::Race.StateLobby", ModeStateBase);

StateLobby::StateLobby() : mTimeout(0.0) {}

RaceModeBase* StateLobby::GetMode() const { return RaceMenuMode(this); }

// The unchecked cast holds because mMatch is assigned in one place, from the mode's
// GetMatchRecord. Without a record the result is null, which callers test for.
RaceMatchRecord* StateLobby::GetMatchRecord() const { return static_cast<RaceMatchRecord*>(mMatch.Get()); }

std::wstring StateLobby::FormatTimeout(double seconds)
{
    // Fractions are cut off and negative times count as zero: 125.9 becomes 125 and gives "02:05".
    const int32_t whole = seconds > 0.0 ? static_cast<int32_t>(seconds) : 0;
    wchar_t text[32];
    std::swprintf(text, 32, L"%02d:%02d", whole / 60, whole % 60);
    return text;
}

void StateLobby::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    // OpenLobbyDialog returns early when there is no record, so a countdown from an earlier visit
    // has to be cleared here.
    mTimeout = 0.0;
    RaceModeBase* mode = GetMode();
    mMatch = mode != nullptr ? mode->GetMatchRecord() : nullptr;
    if (mode == nullptr || !OpenLobbyDialog())
        return;
    // HandleEvent takes these two event types only while mMatch is set, so the record is fetched
    // first. Player states go before the start event, which can remove players from the record.
    mode->DeliverPendingEvents(this, PushEventPlayerState::TYPE);
    mode->DeliverPendingEvents(this, PushEventStartMatch::TYPE);
    ShowStatistics();
    OnLobbyShown();
}

bool StateLobby::OpenLobbyDialog()
{
    GuiDialog* dialog = OpenMainDialog("race_lobby", -1, -1, true);
    if (dialog == nullptr) {
        LogInfo("Ro3StateLobby: dialog 'lobby' missing");
        return false;
    }
    RaceModeBase* mode = GetMode();
    RaceMatchRecord* match = GetMatchRecord();
    // A missing record is a failure in an online race; otherwise the dialog stays open without
    // countdown or statistics.
    if (match == nullptr) {
        if (mode != nullptr && mode->IsOnlineRace()) {
            LogInfo("Ro3StateLobby: match info is empty for multiplayer!");
            return false;
        }
        return true;
    }
    // Time already spent since the record arrived is taken off: 30000 ms that arrived 4 seconds
    // ago leave 26.0 seconds.
    mTimeout = match->timeoutMilliseconds / 1000.0 - (RaceMenuAppTime() - match->arrivalTime);
    if (mTimeout <= 0.0) {
        RaceMenuSetHidden(dialog, "connection_state", true);
        RaceMenuSetHidden(dialog, "timeout", true);
    }
    RaceMenuSetText(dialog, "message", RaceMenuText("message_lobby_refuse"));
    return true;
}

void StateLobby::ShowStatistics()
{
    RaceMatchRecord* match = GetMatchRecord();
    GuiDialog* dialog = GetMainDialog();
    GuiStack* stack = GetDialogStack();
    if (match == nullptr || dialog == nullptr)
        return;
    ColorRGBA win;
    ColorRGBA equal;
    ColorRGBA loss;
    if (stack != nullptr) {
        stack->GetColor(win, "win");
        stack->GetColor(equal, "equal");
        stack->GetColor(loss, "loss");
    }
    const struct {
        const char* id;
        int32_t value;
    } values[] = {{"win_value", match->wins},
                  {"loss_value", match->losses},
                  {"draw_value", match->draws},
                  {"refuse_value", match->refusals}};
    for (const auto& entry : values) {
        // The cast gives null both for an absent element and for one that is not a text, so a
        // dialog may leave out some of these fields.
        auto* text = dynamic_cast<GuiText*>(dialog->FindElementById(entry.id, false));
        if (text == nullptr)
            continue;
        // Only positive numbers need a sign added: 3 shows as "+3", 0 as "0" and -2 as "-2". The
        // colour follows the same sign test.
        const std::wstring shown = (entry.value > 0 ? L"+" : L"") + std::to_wstring(entry.value);
        const ColorRGBA& colour = entry.value > 0 ? win : (entry.value == 0 ? equal : loss);
        text->SetText(shown, colour, false);
    }
}

void StateLobby::Update(double frameTime)
{
    ModeStateBase::Update(frameTime);
    if (mTimeout <= 0.0)
        return;
    mTimeout -= frameTime;
    // Clamping lets the last step still write "00:00": 0.01 left minus a frame of 0.016 becomes 0.
    // Later frames return early above.
    if (mTimeout <= 0.0)
        mTimeout = 0.0;
    if (GuiDialog* dialog = GetMainDialog())
        RaceMenuSetText(dialog, "timeout", FormatTimeout(mTimeout));
}

void StateLobby::OnGuiEvent(GuiElement* element)
{
    RaceModeBase* mode = GetMode();
    if (element == nullptr || mode == nullptr) {
        ModeStateBase::OnGuiEvent(element);
        return;
    }
    const String& id = element->GetId();
    if (id == "ready") {
        GuiDialog* info = OpenMainDialog("race_lobby_info", -1, -1, true);
        RaceMenuSetText(info, "message", RaceMenuText("message_lobby_waiting"));
        mode->PushReadyMatch();
    } else if (id == "refuse") {
        CloseMainDialog();
        mode->PushRefuseMatch();
    } else {
        ModeStateBase::OnGuiEvent(element);
    }
}

bool StateLobby::HandleEvent(Event* event)
{
    RaceModeBase* mode = GetMode();
    RaceMatchRecord* match = GetMatchRecord();
    // Without a record, player state and start events fall through to the base class. With one
    // they count as handled, even when the player is unknown.
    if (event != nullptr && match != nullptr && event->IsDerived(PushEventPlayerState::TYPE)) {
        auto* state = static_cast<PushEventPlayerState*>(event);
        if (RaceMatchRecord::Player* player = match->FindPlayer(state->GetId())) {
            player->position = state->GetPosition();
            player->state = state->GetState();
        } else {
            LogInfo("StateLobby::HandleEvent: clientId from PushEventPlayerState is not valid!");
        }
        return true;
    }
    if (event != nullptr && match != nullptr && event->IsDerived(PushEventStartMatch::TYPE)) {
        auto* start = static_cast<PushEventStartMatch*>(event);
        match->facilitatorAddress = start->GetFacilitatorAddress();
        match->facilitatorPort = start->GetFacilitatorPort();
        match->relayAddress = start->GetRelayAddress();
        match->relayPort = start->GetRelayPort();
        match->timeoutMilliseconds = start->GetTimeout();
        match->arrivalTime = start->GetArrivalTime();
        // The loop index is the client id, and a negative position removes that player. Positions
        // 0, -1, 1 with master id 2 remove player 1, while players 0 and 2 get positions 0 and 1
        // and player 2 becomes master.
        for (int32_t i = 0; i < start->GetClientPositionQuantity(); ++i) {
            RaceMatchRecord::Player* player = match->FindPlayer(i);
            if (player == nullptr) {
                LogInfo("StateLobby::HandleEvent: clientId from PushEventStartMatch not found!");
                continue;
            }
            // Writing the flag for every player found also clears it on a former master.
            player->master = i == start->GetMasterId();
            const int32_t position = start->GetClientPosition(i);
            if (position < 0)
                match->RemovePlayer(i);
            else
                player->position = position;
        }
        return true;
    }
    // A cancelled match needs no record, so this also works when the lobby opened without one.
    if (event != nullptr && event->IsDerived(PushEventMatchCancelled::TYPE)) {
        if (mode != nullptr)
            mode->OnLeaveToMenu();
        return true;
    }
    KeyEventFields key;
    // RaceMenuReadKey has to come first because it fills the fields tested after it. Reopening
    // works the time-out out again from the arrival time, so the countdown goes on instead of
    // starting over.
    if (RaceMenuReadKey(event, key) && key.device == 0 && key.state == 0 && key.key == 4 && RaceMenuIsDeveloper()) {
        CloseMainDialog();
        OpenLobbyDialog();
        ShowStatistics();
        OnLobbyShown();
        return true;
    }
    return ModeStateBase::HandleEvent(event);
}

} // namespace Ro3
