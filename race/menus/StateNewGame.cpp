/*
 * Sends one batch of commands for the coming race and stores the answers in the race mode.
 * Activation clears the old race data and sets the following states before the base class takes
 * over; Send picks the commands by race type, and ResponseOkay sorts the answers by command class.
 * The ghost search comes from the player's profile, while the track or tournament comes from the
 * mode.
 */
#include "race/menus/StateNewGame.h"

#include "gui/elements/GuiElement.h"
#include "net/commands/RaceCommands.h"
#include "profile/store/Profile.h"
#include "race/base/RaceModeBase.h"
#include "race/menus/RaceMenuSupport.h"
#include "race/menus/StateGetGhost.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateNewGame, "StateNewGame", ModeStateNetwork);

RaceModeBase* StateNewGame::GetMode() const { return RaceMenuMode(this); }

void StateNewGame::OnActivation(StateMachineState* previous)
{
    RaceModeBase* mode = GetMode();
    if (mode != nullptr) {
        // Old race data must go before the base class is activated, since ResponseOkay adds the
        // new ghost to the same mode.
        mode->RemoveAvatars();
        mode->ClearRaceData();
        // Set before the batch goes out: an answer may come back at once.
        SetNextStates(mode->GetStateStarting(), mode->GetStateStartMenu());
    }
    ModeStateNetwork::OnActivation(previous);
}

ProtocolCommand* StateNewGame::CreateCommandGetGhostTournament(int32_t ghostMode, const std::wstring& parameter,
                                                               int32_t tournamentId, bool privateTournament)
{
    // A subclass may build another command here, but ResponseOkay recognises the answer by casting
    // to CommandGetGhost, so the replacement has to derive from it.
    return new CommandGetGhost(this, ghostMode, parameter, tournamentId, privateTournament);
}

ProtocolCommand* StateNewGame::CreateCommandGetGhost(int32_t ghostMode, const std::wstring& parameter,
                                                     int32_t trackId, int32_t weatherId)
{
    return new CommandGetGhost(this, ghostMode, parameter, trackId, weatherId);
}

void StateNewGame::Send()
{
    RaceModeBase* mode = GetMode();
    if (mode == nullptr)
        return;
    Profile* profile = RaceMenuProfile();
    // Ghost mode 0 means no ghost is requested, which is also the result without a profile.
    const int32_t ghostMode = profile != nullptr ? profile->GetGhostMode() : 0;
    const std::wstring parameter = profile != nullptr ? profile->GetGhostParameter() : std::wstring();
    const int32_t track = mode->GetTrackId();
    const int32_t weather = mode->GetWeatherId();
    const int32_t extra = mode->GetRaceExtra();
    // Type 2 races are identified by track and weather, the others by the race extra. Type 8
    // passes true as the private flag and asks for no friends list.
    if (mode->IsRaceType2()) {
        AddCommand(new CommandNewGame(this, track, weather));
        AddCommand(new CommandGetFriends(this, track, weather));
        if (ghostMode != 0)
            AddCommand(CreateCommandGetGhost(ghostMode, parameter, track, weather));
    } else if (mode->IsRaceType8()) {
        AddCommand(new CommandNewGame(this, extra, true));
        if (ghostMode != 0)
            AddCommand(CreateCommandGetGhostTournament(ghostMode, parameter, extra, true));
    } else {
        AddCommand(new CommandNewGame(this, extra, false));
        AddCommand(new CommandGetFriends(this, extra));
        if (ghostMode != 0)
            AddCommand(CreateCommandGetGhostTournament(ghostMode, parameter, extra, false));
    }
    // The base class sends last, once the batch is filled.
    ModeStateNetwork::Send();
}

void StateNewGame::ResponseOkay(ProtocolCommand* command)
{
    RaceModeBase* mode = GetMode();
    if (command == nullptr || mode == nullptr)
        return;
    if (auto* game = dynamic_cast<CommandNewGame*>(command)) {
        // The expiry arrives in milliseconds and is handed on in seconds: 90000 becomes 90.0.
        mode->SetServerGame(game->GetGameId(), game->GetTimeToExpiry() / 1000.0);
    } else if (auto* ghost = dynamic_cast<CommandGetGhost*>(command)) {
        Ptr<RaceDataBase> record = mode->DeserializeRaceData(ghost->GetRaceText());
        // A text that yields no record adds no ghost, yet the ranking rows below are still taken
        // over.
        if (record)
            mode->AddRaceData(record.Get());
        mode->SetRankingRows(ghost->GetGhostRanks());
        Profile* profile = RaceMenuProfile();
        const int32_t ghostType = mode->GetRaceTypeIndex(mode->GetRaceType());
        // A returned run proves that the server has some. An empty answer proves the opposite only
        // for search modes that come up empty solely when nobody has raced; for other modes what
        // the mode knows stays unchanged.
        if (!ghost->GetRaceText().IsEmpty())
            mode->SetServerRuns(ghostType, true);
        else if (profile != nullptr && StateGetGhost::FindsNoneOnlyWhenNobodyRaced(profile->GetGhostMode()))
            mode->SetServerRuns(ghostType, false);
    }
}

void StateNewGame::OnGuiEvent(GuiElement* element)
{
    RaceModeBase* mode = GetMode();
    // "cancel" goes to the cancel state, the start menu, through the base.
    if (element != nullptr && mode != nullptr && element->GetId() == "retry")
        mode->ChangeToNewGame();
    else
        ModeStateNetwork::OnGuiEvent(element);
}

} // namespace Ro3
