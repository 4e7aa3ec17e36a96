/*
 * Asks for a race's ranking again and again until a run by another player appears in it. Start
 * decides whether to wait, Update hands out a batch when the countdown ends, and HandleAnswer
 * takes the rows and ends the wait or lets it go on. The caller has to send each batch and pass
 * its answer back, failed ones too: until then mAsking holds back the next ask.
 */
#include "game/live/LiveRankingWait.h"

#include "core/system/Log.h"
#include "net/commands/RaceCommands.h"
#include "net/commands/TournamentCommands.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/ProtocolCommand.h"

namespace Ro3 {

bool LiveRankingWait::LacksOthers(const Array<Ptr<GhostRankInfo>>& rows, const std::wstring& nick)
{
    // Null rows are skipped, so an empty list or one of nulls alone lacks others too. Players are
    // told apart by name only.
    for (int32_t i = 0; i < rows.GetQuantity(); ++i) {
        if (rows[i] && rows[i]->GetPlayerName() != nick)
            return false;
    }
    return true;
}

void LiveRankingWait::Start(int32_t raceType, int32_t raceId, const Array<Ptr<GhostRankInfo>>& shown,
                            const std::wstring& nick)
{
    mRaceType = raceType;
    mRaceId = raceId;
    mNick = nick;
    // Forgetting an earlier ask means that its late answer is turned away until this wait has sent
    // an ask of its own.
    mAsking = false;
    mHasRows = false;
    mRows.SetQuantity(0);
    mNeighbours.SetQuantity(0);
    mCountdown = kPollSeconds;
    mWaiting = (raceType == 1 || raceType == 8) && LacksOthers(shown, nick);
}

std::unique_ptr<CommandBatch> LiveRankingWait::Update(double frameTime, StateMachineState* owner)
{
    if (!mWaiting || mAsking)
        return nullptr;
    // A negative or NaN frame time is ignored, so it can neither lengthen nor spoil the countdown.
    // With frames of 0.5 s the fourth one brings 2.0 down to 0 and returns the batch.
    if (frameTime > 0.0)
        mCountdown -= frameTime;
    if (mCountdown > 0.0)
        return nullptr;
    mCountdown = kPollSeconds;
    mAsking = true;
    auto batch = std::make_unique<CommandBatch>();
    if (mRaceType == 8)
        batch->Add(new CommandGetPrivateTournament(owner, mRaceId));
    else
        batch->Add(new CommandGetGhostRanking(owner, mRaceId, kRankingRows));
    return batch;
}

bool LiveRankingWait::HandleAnswer(CommandBatch* batch, int32_t errorCode)
{
    if (batch == nullptr || !mAsking)
        return false;
    CommandGetGhostRanking* ranking = nullptr;
    CommandGetPrivateTournament* tournament = nullptr;
    for (int32_t i = 0; i < batch->GetCount(); ++i) {
        ProtocolCommand* command = batch->GetCommand(i);
        if (ranking == nullptr)
            ranking = dynamic_cast<CommandGetGhostRanking*>(command);
        if (tournament == nullptr)
            tournament = dynamic_cast<CommandGetPrivateTournament*>(command);
    }
    // A batch with neither command is not this wait's, so mAsking stays set for the answer still
    // to come.
    if (ranking == nullptr && tournament == nullptr)
        return false;
    // Only this wait's own ask ends it; a lost one is asked again later.
    mAsking = false;
    mCountdown = kPollSeconds;
    // The session reads only its own commands' answers: the wait reads its own.
    ProtocolCommand* asked = tournament != nullptr ? static_cast<ProtocolCommand*>(tournament) : ranking;
    // On a failure the rows of an earlier answer stay as they are and the wait goes on. The
    // response is parsed only once the batch counts as answered.
    if (errorCode != 0 || batch->GetStatus() != CommandBatch::Answered || !asked->ParseResponse())
        return false;
    if (tournament != nullptr) {
        mRows = tournament->GetTournament().entries;
        // A private tournament brings a single list, so it serves as both rankings.
        mNeighbours = mRows;
    } else {
        mRows = ranking->GetFirstRanking();
        mNeighbours = ranking->GetSecondRanking();
    }
    mHasRows = true;
    if (!LacksOthers(mRows, mNick)) {
        mWaiting = false;
        LogInfo("StateRaceLiveFinished: the ranking of race %d holds the other runs", mRaceId);
    }
    return true;
}

} // namespace Ro3
