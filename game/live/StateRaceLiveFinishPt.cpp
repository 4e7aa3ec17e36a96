/*
 * Fetches a tournament's ranking through the network state machinery. Activation empties the
 * stored copy and sets the following states, Send queues the request, and ResponseOkay stores the
 * answer and then patches in the player's row. Other states read the outcome through
 * GetTournament, so the copy has to outlive this state's own activity.
 */
#include "game/live/StateRaceLiveFinishPt.h"

#include "game/RaceLiveMode.h"
#include "gui/stack/GuiStack.h"
#include "net/commands/TournamentCommands.h"
#include "profile/store/Profile.h"
#include "race/menus/RaceMenuSupport.h"
#include "race/records/RaceData.h"
#include "skier/avatar/Avatar.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceLiveFinishPt, "StateRaceLiveFinishPt", ModeStateNetwork);

RaceLiveMode* StateRaceLiveFinishPt::GetMode() const
{
    return dynamic_cast<RaceLiveMode*>(GetOwnerMachine());
}

void StateRaceLiveFinishPt::OnActivation(StateMachineState* previous)
{
    // Clears the ranking of an earlier visit, so a request that fails leaves an empty ranking
    // instead of the old one.
    mTournament.Reset();
    // Set before sending: the answer may come before the activation returns.
    if (RaceLiveMode* mode = GetMode())
        SetNextStates(mode->GetStateFinished(), mode->GetStateDisqualified());
    ModeStateNetwork::OnActivation(previous);
}

void StateRaceLiveFinishPt::Send()
{
    RaceLiveMode* mode = GetMode();
    AddCommand(new CommandGetPrivateTournament(this, mode != nullptr ? mode->GetRaceExtra() : -1));
    ModeStateNetwork::Send();
}

void StateRaceLiveFinishPt::AddPlayerRow(Array<Ptr<GhostRankInfo>>& rows, const std::wstring& nick,
                                         int32_t finalTime)
{
    // A shorter list stays as it is: with nine rows nothing is replaced, with ten the row at index
    // 9 gives way.
    if (rows.GetQuantity() != kRankingRows)
        return;
    for (int32_t i = 0; i < rows.GetQuantity(); ++i) {
        if (rows[i] && rows[i]->GetPlayerName() == nick)
            return;
    }
    // A row of its own: the answer's rows may be shared with the command.
    Ptr<GhostRankInfo> own(new GhostRankInfo(-1, nick, finalTime));
    rows[kRankingRows - 1] = own;
}

void StateRaceLiveFinishPt::ResponseOkay(ProtocolCommand* command)
{
    auto* answer = dynamic_cast<CommandGetPrivateTournament*>(command);
    if (answer == nullptr)
        return;
    // The answer is stored first because AddPlayerRow works on the stored entries. Without a
    // profile the nick is empty, and without a run record the time is 0.
    mTournament = answer->GetTournament();
    RaceLiveMode* mode = GetMode();
    Avatar* player = mode != nullptr ? mode->GetPlayerAvatar() : nullptr;
    RaceData* own = player != nullptr ? player->GetRaceData() : nullptr;
    Profile* profile = RaceMenuProfile();
    AddPlayerRow(mTournament.entries, profile != nullptr ? profile->GetNickname() : std::wstring(),
                 own != nullptr ? own->GetFinalTime() : 0);
}

void StateRaceLiveFinishPt::ShowNetworkError(ProtocolCommand* command)
{
    // The disqualification the error box's cancel leads to names the network error.
    if (command != nullptr && command->IsDerived(CommandGetPrivateTournament::TYPE)) {
        if (GuiStack* stack = GetDialogStack())
            stack->SetTokenAlias(String("race_disqualified_title"), String("message_network_error"));
    }
    ModeStateNetwork::ShowNetworkError(command);
}

} // namespace Ro3
