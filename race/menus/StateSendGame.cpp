/*
 * Builds the batch of network commands that follows a finished run and sorts the answers into this
 * state's fields and the race mode. Send picks the commands by race type and appends them in a
 * fixed order; ResponseOkay takes one command at a time and tells it by its class. When something
 * fails, HandleEvent works out a retry message before the base class sees the event, and
 * ShowNetworkError uses it to choose between the retry box and the base's error box. A retry
 * activates the state anew, so OnActivation must clear everything an earlier batch left.
 */
#include "race/menus/StateSendGame.h"

#include "app/application/Application.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "gui/elements/GuiElement.h"
#include "net/commands/AchievementCommands.h"
#include "net/commands/RaceCommands.h"
#include "net/commands/TournamentCommands.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "profile/achievements/AchievementManager.h"
#include "profile/store/Profile.h"
#include "race/base/RaceModeBase.h"
#include "race/menus/RaceMenuSupport.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateSendGame, "Ro3::Race.StateSendGame", ModeStateNetwork);

// -1 means that no private tournament has given its time.
StateSendGame::StateSendGame() : mTimeLeft(-1) {}

RaceModeBase* StateSendGame::GetMode() const { return RaceMenuMode(this); }

void StateSendGame::OnActivation(StateMachineState* previous)
{
    RaceModeBase* mode = GetMode();
    // ResponseOkay puts the ghost's record here. With ghost mode 0 no command of the new batch
    // would replace it, so the old one has to go now.
    if (mode != nullptr)
        mode->SetOwnRaceData(nullptr);
    // The answers of an earlier run must not reach this run's result, and
    // the batch may be answered before activation returns.
    mRankingRows.SetQuantity(0);
    mRankingNeighbours.SetQuantity(0);
    mMessages.clear();
    mTimeLeft = -1;
    mBonusCode.clear();
    // Set before the base activation, because an answer that arrives during it may already lead on
    // to the next state.
    if (mode != nullptr)
        SetNextStates(mode->GetStateFinished(), mode->GetStateStartMenu());
    ModeStateNetwork::OnActivation(previous);
}

// Asked for when a full private tournament list lacks the player; the value becomes the time in
// the player's own row.
int32_t StateSendGame::GetMyPrivateTournamentTime()
{
    LogError("Ro3StateSendGame: overwrite 'GetMyPrivateTournamentTime'!");
    return 0;
}

ProtocolCommand* StateSendGame::CreateCommandSendGame()
{
    LogError("Ro3StateSendGame: overwrite 'CreateCommandSendGame'!");
    return nullptr;
}

// Gives null without a log line, unlike CreateCommandSendGame; Send passes either result straight
// on to AddCommand.
ProtocolCommand* StateSendGame::CreateCommandSendPrivateGame() { return nullptr; }

// A subclass may supply another command, but ResponseOkay takes the rows only from a
// CommandGetGhostRanking or a class derived from it.
ProtocolCommand* StateSendGame::CreateCommandGetRanking(int32_t trackId, int32_t weatherId, int32_t count)
{
    return new CommandGetGhostRanking(this, trackId, weatherId, count);
}

// Uses the same command class as the ranking by track and weather, so both kinds of ranking end in
// one branch of ResponseOkay.
ProtocolCommand* StateSendGame::CreateCommandGetRankingTournament(int32_t tournamentId, int32_t count)
{
    return new CommandGetGhostRanking(this, tournamentId, count);
}

ProtocolCommand* StateSendGame::CreateCommandGetGhostTournament(int32_t ghostMode, const std::wstring& parameter,
                                                                int32_t tournamentId, bool privateTournament)
{
    return new CommandGetGhost(this, ghostMode, parameter, tournamentId, privateTournament);
}

ProtocolCommand* StateSendGame::CreateCommandGetGhost(int32_t ghostMode, const std::wstring& parameter,
                                                      int32_t trackId, int32_t weatherId)
{
    return new CommandGetGhost(this, ghostMode, parameter, trackId, weatherId);
}

// The order of the commands matters. The run's own command stands before CommandNewGame, and
// RetryMessageFor relies on this when it judges by position whether the batch may be sent again.
void StateSendGame::Send()
{
    RaceModeBase* mode = GetMode();
    if (mode == nullptr)
        return;
    Application* application = GetSystemApplication();
    auto* achievements =
        application != nullptr ? dynamic_cast<AchievementManager*>(application->GetAchievementManager()) : nullptr;
    if (achievements != nullptr) {
        // An empty pointer means that there is nothing to add. release hands the command over to
        // the batch; otherwise the unique_ptr would delete it at the end of this block.
        if (std::unique_ptr<CommandSendAchievements> command = achievements->CreateSendCommand(this))
            AddCommand(command.release());
    }
    Profile* profile = RaceMenuProfile();
    // Without a profile the ghost mode counts as 0, and no ghost is asked for.
    const int32_t ghostMode = profile != nullptr ? profile->GetGhostMode() : 0;
    const std::wstring parameter = profile != nullptr ? profile->GetGhostParameter() : std::wstring();
    const int32_t track = mode->GetTrackId();
    const int32_t weather = mode->GetWeatherId();
    // Outside race type 2 this value serves as the tournament id.
    const int32_t extra = mode->GetRaceExtra();
    if (mode->IsRaceType2()) {
        AddCommand(CreateCommandSendGame());
        AddCommand(new CommandNewGame(this, track, weather));
        AddCommand(new CommandGetFriends(this, track, weather));
        AddCommand(CreateCommandGetRanking(track, weather, GetRankingSize()));
        if (ghostMode != 0)
            AddCommand(CreateCommandGetGhost(ghostMode, parameter, track, weather));
    } else if (mode->IsRaceType8()) {
        AddCommand(CreateCommandSendPrivateGame());
        // This one answer brings both the rows and the time left, so this branch needs no ranking
        // command.
        AddCommand(new CommandGetPrivateTournament(this, extra));
        AddCommand(new CommandNewGame(this, extra, true));
        if (ghostMode != 0)
            AddCommand(CreateCommandGetGhostTournament(ghostMode, parameter, extra, true));
    } else {
        AddCommand(CreateCommandSendGame());
        AddCommand(new CommandNewGame(this, extra, false));
        AddCommand(new CommandGetFriends(this, extra));
        AddCommand(CreateCommandGetRankingTournament(extra, GetRankingSize()));
        if (ghostMode != 0)
            AddCommand(CreateCommandGetGhostTournament(ghostMode, parameter, extra, false));
    }
    ModeStateNetwork::Send();
}

// Ten rows are a full page, and the player may stand below it. If none of the ten bears the
// nickname, the row at index 9 is replaced by one with rank -1 and the player's own time. With
// seven rows the list is left as it came.
void StateSendGame::TakePrivateTournamentRows(const Array<Ptr<GhostRankInfo>>& rows)
{
    mRankingRows = rows;
    if (mRankingRows.GetQuantity() == 10) {
        Profile* profile = RaceMenuProfile();
        const std::wstring nickname = profile != nullptr ? profile->GetNickname() : std::wstring();
        bool listed = false;
        for (int32_t i = 0; i < mRankingRows.GetQuantity(); ++i) {
            if (mRankingRows[i] && mRankingRows[i]->GetPlayerName() == nickname)
                listed = true;
        }
        // A row of its own: the command's record stays as the server sent it.
        if (!listed)
            mRankingRows[9] = Ptr<GhostRankInfo>(new GhostRankInfo(-1, nickname, GetMyPrivateTournamentTime()));
    }
    // A private tournament has a single list, so both getters give the same rows, the player's
    // added row included.
    mRankingNeighbours = mRankingRows;
}

void StateSendGame::ResponseOkay(ProtocolCommand* command)
{
    RaceModeBase* mode = GetMode();
    if (command == nullptr || mode == nullptr)
        return;
    if (auto* sent = dynamic_cast<CommandSendGame*>(command)) {
        mMessages = sent->GetTexts();
        mBonusCode = sent->GetMessage();
        // The player's own run is there to watch now.
        mode->SetServerRuns(mode->GetRaceTypeIndex(mode->GetRaceType()), true);
    } else if (auto* game = dynamic_cast<CommandNewGame*>(command)) {
        // The divisor is a double, so 1500 is passed on as 1.5 and not cut to 1.
        mode->SetServerGame(game->GetGameId(), game->GetTimeToExpiry() / 1000.0);
    } else if (auto* ranking = dynamic_cast<CommandGetGhostRanking*>(command)) {
        mRankingRows = ranking->GetFirstRanking();
        mRankingNeighbours = ranking->GetSecondRanking();
        mTimeLeft = -1;
    } else if (auto* tournament = dynamic_cast<CommandGetPrivateTournament*>(command)) {
        mTimeLeft = tournament->GetTournament().value3;
        TakePrivateTournamentRows(tournament->GetTournament().entries);
    } else if (auto* ghost = dynamic_cast<CommandGetGhost*>(command)) {
        mode->ClearRaceData();
        Ptr<RaceDataBase> record = mode->DeserializeRaceData(ghost->GetRaceText());
        // A text that gives no record passes null on, which has the same effect as the reset in
        // OnActivation.
        mode->SetOwnRaceData(record.Get());
        mode->SetRankingRows(ghost->GetGhostRanks());
    }
}

// Gives the text key for the retry box, or an empty string when sending again must not be offered.
// Events without a batch give the empty string too.
String StateSendGame::RetryMessageFor(Event* event)
{
    auto* answer = dynamic_cast<NetworkEvent*>(event);
    auto* session = dynamic_cast<SessionEvent*>(event);
    const CommandBatch* batch = answer != nullptr ? answer->GetBatch() : nullptr;
    // A session error is the server's word on the player, not a lost answer.
    if (batch == nullptr || (session != nullptr && session->GetErrorCode() != 0))
        return String();
    switch (batch->GetStatus()) {
    case CommandBatch::GaveUp:
        return "message_network_retry";
    case CommandBatch::Malformed:
        // Nothing of the answer was taken.
        return "message_network_unreadable";
    case CommandBatch::CommandFailed: {
        // A line with an error code is the server refusing; one without
        // could not be read. The batch is sent again only while the run's
        // own answer was not taken: its line is the unreadable one or comes
        // after it.
        const ProtocolCommand* failed = batch->GetCommand(batch->GetFailedIndex());
        if (failed == nullptr || failed->GetErrorCode() != 0)
            return String();
        // With the run at index 0 and the new game at 1, a failure at 0 allows a retry. A failure
        // at 2 meets the run at 0 first, and as 0 is not 2 the result is empty: the new game's
        // answer was already taken.
        for (int32_t i = 0; i <= batch->GetFailedIndex(); ++i) {
            const ProtocolCommand* command = batch->GetCommand(i);
            if (dynamic_cast<const CommandSendGame*>(command) != nullptr ||
                dynamic_cast<const CommandSendPrivateGame*>(command) != nullptr)
                return i == batch->GetFailedIndex() ? "message_network_unreadable" : String();
        }
        // The failure came before the run's own command, for instance at the achievements, so the
        // run's answer was not taken either.
        return "message_network_unreadable";
    }
    default:
        return String();
    }
}

// ShowNetworkError does not get the event, so the message reaches it through mRetryMessage. It is
// cleared afterwards so that a later error of another kind does not offer a retry.
bool StateSendGame::HandleEvent(Event* event)
{
    mRetryMessage = RetryMessageFor(event);
    const bool handled = ModeStateNetwork::HandleEvent(event);
    mRetryMessage = String();
    return handled;
}

void StateSendGame::ShowNetworkError(ProtocolCommand* command)
{
    if (mRetryMessage.IsEmpty()) {
        ModeStateNetwork::ShowNetworkError(command);
        return;
    }
    if (mRetryMessage == "message_network_retry")
        LogWarning("Ro3StateSendGame: the run did not reach the server; the player may send it again");
    else
        LogWarning("Ro3StateSendGame: the server's answer to the run could not be read; the player may send it again");
    SetErrorShown(true);
    const String box = GetRetryBoxName();
    SetTextKey(box + "_message", mRetryMessage);
    // If the retry dialog cannot be opened, the base's box still tells the player of the error.
    if (OpenMainDialog(box, 1, -1, true) == nullptr)
        ModeStateNetwork::ShowNetworkError(command);
}

void StateSendGame::OnGuiEvent(GuiElement* element)
{
    RaceModeBase* mode = GetMode();
    // "cancel" goes to the cancel state, the start menu, through the base.
    if (element != nullptr && mode != nullptr && element->GetId() == "retry") {
        // A fresh activation sends the whole batch again.
        mode->ChangeToSendGame();
    } else {
        ModeStateNetwork::OnGuiEvent(element);
    }
}

} // namespace Ro3
