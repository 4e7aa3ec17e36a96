/*
 * Runs the online race itself: Update checks the deadline taken over from the start house, sends
 * the broadcast's next block when one is due and polls the controls. At most one block is under
 * way, as mAnswerPending holds back the next until HandleEvent has read the answer. A refused or
 * lost block ends the run as disqualified through FailBroadcast. When the focus avatar finishes,
 * OnFinishedEvent books statistics and achievements, compares the run with mOpponent and the best
 * so far, and leaves for the finish or for sending the game.
 */
#include "game/live/StateRaceLiveRacing.h"

#include "app/application/Application.h"
#include "app/application/SessionErrors.h"
#include "app/modes/StateManager.h"
#include "net/commands/GameCommands.h"
#include "net/records/GhostRankInfo.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/Session.h"
#include "profile/achievements/AchievementManagerQV.h"
#include "profile/config/EditionReaders.h"
#include "profile/config/GameAppConfig.h"
#include "profile/store/Profile.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "game/RaceLiveMode.h"
#include "game/live/LiveSessionRequest.h"
#include "game/live/StateRaceLiveStarting.h"
#include "gui/stack/GuiStack.h"
#include "race/events/RaceEvents.h"
#include "race/records/RaceData.h"
#include "skier/avatar/Avatar.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceLiveRacing, "StateRaceLiveRacing", StateRaceRacing);

RaceLiveMode* StateRaceLiveRacing::GetMode() const { return dynamic_cast<RaceLiveMode*>(GetRaceMode()); }

void StateRaceLiveRacing::OnActivation(StateMachineState* previous)
{
    StateRaceRacing::OnActivation(previous);
    RaceLiveMode* mode = GetMode();
    // Only the start house brings a deadline and the camera glide. Coming back from the pause
    // keeps the earlier deadline, so pausing gains no time.
    if (auto* starting = dynamic_cast<StateRaceLiveStarting*>(previous)) {
        mDeadline = starting->GetDeadline();
        // From the start house the view glides to the camera behind the skier.
        if (RaceLiveMode* live = GetMode())
            live->StartTransitionCamera();
    }
    mStoppedCount = 0;
    mOpponent = nullptr;
    if (mode == nullptr)
        return;
    // Avatar 1 is the opponent when at least two race; with fewer, mOpponent stays null, which
    // OnFinishedEvent tests before it asks for the opponent's times.
    if (mode->GetAvatarQuantity() >= 2)
        mOpponent = mode->GetAvatar(1);
    // The run's frame and physics timings start with the run.
    mode->ClearTimings();
    Application* application = GetSystemApplication();
    // Counting from now makes the first block due kBroadcastSeconds after the activation, not in
    // its first frame.
    mLastSendTime = application != nullptr ? application->GetTime() : 0.0;
    mAnswerPending = false;
}

void StateRaceLiveRacing::OnDeactivation(StateMachineState* next)
{
    if (System* system = GetSystem())
        system->ShowCursor(true);
    StateRaceRacing::OnDeactivation(next);
}

void StateRaceLiveRacing::Update(double frameTime)
{
    StateRaceRacing::Update(frameTime);
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr)
        return;
    if (!mode->IsTrainingRace()) {
        Application* application = GetSystemApplication();
        const double now = application != nullptr ? application->GetTime() : 0.0;
        // The signed 64-bit casts let the difference go below zero. The deadline's own second
        // still counts: with mDeadline 100, second 100 gives 0 and the race goes on, second 101
        // gives -1 and it ends.
        if (static_cast<int64_t>(mDeadline) - static_cast<int64_t>(RaceModeBase::ToWholeSeconds(now)) < 0) {
            if (mode->IsRaceType8()) {
                mode->Pause();
                mode->ChangeToFinishPt();
            } else {
                // The alias swaps the disqualified title for the timeout text; it is set before
                // the state change, so that it is in place when that screen opens.
                if (GuiStack* stack = GetDialogStack())
                    stack->SetTokenAlias(String("race_disqualified_title"), String("message_passed_timeout"));
                mode->ChangeToDisqualified();
            }
            return;
        }
        const bool broadcast = application != nullptr && application->IsBroadcastClient() && mode->IsRaceType2();
        // A block waits for both the interval and the last answer. When the server answers late,
        // the next block goes out in the first update after the answer, and blocks do not pile up.
        if (broadcast && !mAnswerPending && now >= mLastSendTime + kBroadcastSeconds) {
            SendBroadcastBlock();
            mLastSendTime = now;
        }
    }
    mode->PollControls();
}

void StateRaceLiveRacing::SkipBackByKey()
{
    // Only a training run that goes on skips back.
    RaceLiveMode* mode = GetMode();
    // mStoppedCount counts every racer's stop or finish since the activation, so an opponent that
    // is done ends skipping back too.
    if (mode != nullptr && mStoppedCount == 0 && mode->GetRaceType() == 0)
        mode->SkipBack();
}

void StateRaceLiveRacing::SendBroadcastBlock()
{
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr)
        return;
    String text;
    int32_t first = 0;
    int32_t count = 0;
    if (!mode->GetNextBroadcastData(text, first, count))
        LogError("StateRaceLiveRacing::Update() GetNextBroadcastData had problems");
    Application* application = GetSystemApplication();
    auto* profile = dynamic_cast<Profile*>(application != nullptr ? application->GetActiveProfile() : nullptr);
    const std::wstring nick = profile != nullptr ? profile->GetNickname() : std::wstring();
    auto* batch = new CommandBatch();
    batch->Add(new CommandBroadcastSendData(this, mode->GetBroadcastId(), nick, first, count, text));
    // Stays false when the batch could not go out; Update sets mLastSendTime either way, so the
    // next block is due after another kBroadcastSeconds.
    mAnswerPending = SendBatch(batch);
}

bool StateRaceLiveRacing::SendBatch(CommandBatch* batch)
{
    return SendLiveSessionRequest(batch, this, "StateRaceLiveRacing");
}

void StateRaceLiveRacing::FailBroadcast(const String& box, const String& message)
{
    // An empty box skips the dialog: the CommandFailed case has already opened its own and needs
    // only the title and the disqualification.
    if (!box.IsEmpty()) {
        SetTextKey(box + "_message", message);
        OpenMainDialog(box, -1, -1, false);
    }
    if (GuiStack* stack = GetDialogStack())
        stack->SetTokenAlias(String("race_disqualified_title"), String("message_network_error"));
    if (RaceLiveMode* mode = GetMode())
        mode->ChangeToDisqualified();
}

bool StateRaceLiveRacing::HandleEvent(Event* event)
{
    auto* answer = dynamic_cast<SessionEvent*>(event);
    if (answer == nullptr || answer->GetUserData() != this || !mAnswerPending)
        return StateRaceRacing::HandleEvent(event);
    mAnswerPending = false;
    if (answer->GetErrorCode() != 0) {
        String box;
        // "messagebox" is the fallback both for an error that is not handled and for one that is
        // handled without naming a box.
        if (!HandleSessionError(GetDialogStack(), answer->GetErrorCode(), box, answer->GetErrorMessage()) ||
            box.IsEmpty())
            box = String("messagebox");
        OpenMainDialog(box, -1, -1, false);
        return true;
    }
    CommandBatch* batch = answer->GetBatch();
    // An answer without a batch counts as Malformed and so ends in the default case, with the
    // network box and the disqualification.
    int32_t status = batch != nullptr ? batch->GetStatus() : CommandBatch::Malformed;
    if (status == CommandBatch::Answered) {
        // A batch can be Answered although its block was refused. A failed "tvconnectiondata"
        // therefore turns the status to Malformed, which leads to the network error below instead
        // of passing as success.
        for (int32_t i = 0; batch != nullptr && i < batch->GetCount(); ++i) {
            ProtocolCommand* command = batch->GetCommand(i);
            if (command != nullptr && command->GetName() == "tvconnectiondata" && command->IsFailed())
                status = CommandBatch::Malformed;
        }
        if (status == CommandBatch::Answered)
            return true;
    }
    switch (status) {
    case CommandBatch::GaveUp:
        FailBroadcast(String("networkbox_retry"), String("message_network_retry"));
        break;
    case CommandBatch::CommandFailed: {
        // The server's code and message, from the command it refused.
        int32_t code = 0;
        std::wstring message = answer->GetErrorMessage();
        if (ProtocolCommand* failed = batch != nullptr ? batch->GetFailedCommand() : nullptr) {
            code = failed->GetErrorCode();
            message = failed->GetErrorMessage();
        }
        String box;
        if (!HandleSessionError(GetDialogStack(), code, box, message) || box.IsEmpty())
            box = String("messagebox");
        OpenMainDialog(box, -1, -1, false);
        FailBroadcast(String(), String());
        break;
    }
    case CommandBatch::Ignored:
        break;
    default:
        FailBroadcast(String("networkbox"), String("message_network_error"));
        break;
    }
    return true;
}

bool StateRaceLiveRacing::OnEscape()
{
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr)
        return true;
    Application* application = GetSystemApplication();
    const bool broadcast = application != nullptr && application->IsBroadcastClient() && mode->IsRaceType2();
    if (!broadcast)
        mode->Pause();
    mode->ChangeToPaused();
    return true;
}

bool StateRaceLiveRacing::OnCheckpointEvent(Event* event)
{
    auto* checkpoint = dynamic_cast<RaceCheckpointEvent*>(event);
    RaceLiveMode* mode = GetMode();
    // Only the focus avatar's checkpoint sets the counter; another racer's is taken as handled
    // without touching it.
    if (checkpoint != nullptr && mode != nullptr && checkpoint->GetRacer() != nullptr &&
        checkpoint->GetRacer() == mode->GetFocusAvatar())
        SetFirstCounter(checkpoint->GetRacer()->GetFinalTime());
    return true;
}

bool StateRaceLiveRacing::OnStoppedEvent(Event* /*event*/)
{
    ++mStoppedCount;
    return true;
}

bool StateRaceLiveRacing::OnFinishedEvent(Event* event)
{
    // Counted before the focus test below, since another racer's finish also has to end skipping
    // back.
    ++mStoppedCount;
    auto* stopped = dynamic_cast<RaceStoppedEvent*>(event);
    RaceLiveMode* mode = GetMode();
    if (stopped == nullptr || mode == nullptr || stopped->GetRacer() == nullptr ||
        stopped->GetRacer() != mode->GetFocusAvatar())
        return true;
    Avatar* player = stopped->GetRacer();
    RaceData* record = stopped->GetRaceData();
    mode->AddStatistics(record);
    // Stored before IsNewBest reads the stored run back, which is why that comparison accepts an
    // equal time.
    if (mode->IsTrainingRace())
        mode->SaveTrainingRace();
    AchievementManagerQV* achievements = Achievements();
    if (record == nullptr || record->GetFinishState() != RaceData::FINISHED) {
        LogInfo("StateRaceLiveRacing: the player's run ended unfinished (state %d)",
                record != nullptr ? record->GetFinishState() : -1);
        // A fall that ended the run before the first gate, or before the last.
        if (achievements != nullptr && record != nullptr && player->IsFallen()) {
            // In a course of 20 gates 0 stands for the first gate and 19 for the last. With a
            // single gate both tests would match, and the fall counts as one at the first.
            const int32_t gate = record->GetNextFlagPair();
            if (gate == 0)
                achievements->TriggerAchievement(FALL_AT_FIRST_GATE_ACHIEVEMENT);
            else if (gate == mode->GetGateCount() - 1)
                achievements->TriggerAchievement(FALL_AT_LAST_GATE_ACHIEVEMENT);
        }
        mode->ChangeToDisqualified();
        return true;
    }
    // The opponent's time beside the player's: whether the run tied or beat
    // its ghost can be read from the log.
    const bool opponent = mOpponent != nullptr && mOpponent != player;
    LogInfo("StateRaceLiveRacing: the player finished in %d ms, the opponent in %d ms", record->GetFinalTime(),
            opponent ? OpponentFinalTime() : -1);
    mode->SetFocusAvatar(player);
    mode->RestoreCameraChoice();
    const bool newBest = IsNewBest(*mode, record->GetFinalTime());
    // A finished race that counts (not training) may earn a race-count
    // achievement; it is triggered before the send-game batch is made, so
    // the batch carries it, and so are the ones the opponent's run decides.
    if (!mode->IsTrainingRace()) {
        // The test for a time above 0 keeps two times of 0 from passing as a tie.
        if (achievements != nullptr && opponent && record->GetFinalTime() > 0 &&
            record->GetFinalTime() == OpponentFinalTime())
            achievements->TriggerAchievement(PHOTO_FINISH_ACHIEVEMENT);
        if (achievements != nullptr)
            achievements->CountRace();
        if (achievements != nullptr && opponent && WonFromBehind(*player, record->GetFinalTime()))
            achievements->TriggerAchievement(WON_FROM_BEHIND_ACHIEVEMENT);
    }
    Application* application = GetSystemApplication();
    auto* config = dynamic_cast<GameAppConfig*>(application != nullptr ? application->GetAppConfig() : nullptr);
    if (newBest || (config != nullptr && ReadEditionSoundShowAlways(config)))
        mode->ShowFinishLineAd();
    if (mode->IsTrainingRace())
        mode->ChangeToFinished();
    else
        mode->ChangeToSendGame();
    return true;
}

AchievementManagerQV* StateRaceLiveRacing::Achievements() const
{
    Application* application = GetSystemApplication();
    return dynamic_cast<AchievementManagerQV*>(application != nullptr ? application->GetAchievementManager() : nullptr);
}

bool StateRaceLiveRacing::IsNewBest(RaceLiveMode& mode, int32_t finalTime) const
{
    if (mode.IsTrainingRace()) {
        // The stored training run is the best so far (this one, when it was
        // just stored as better).
        Ptr<RaceDataBase> stored;
        String text;
        if (mode.ReadTrainingRaceText(mode.GetTrackName(), mode.GetWeatherId(), text))
            stored = mode.DeserializeRaceData(text);
        auto* run = dynamic_cast<RaceData*>(stored.Get());
        // The >= covers the run that was just stored: a finish in 61000 ms is a best with 61000
        // stored, but not with 60000. With no stored run, or an unfinished one, any finish is the
        // best.
        return run == nullptr || run->GetFinishState() != RaceData::FINISHED || run->GetFinalTime() >= finalTime;
    }
    // Ahead of the ranking's first row; a race nobody has a rank in yet is
    // won by the first finished run.
    GhostRankInfo* first = mode.GetRankInfo(0);
    // Strictly faster, unlike the training case: equalling the first row's time is no new best.
    return first == nullptr || finalTime < first->GetTime();
}

// The opponent replays its recorded run: that run's times are its times at
// every checkpoint and at the finish, also where it has not got there yet.
int32_t StateRaceLiveRacing::OpponentFinalTime() const
{
    // mOpponent must be set. The avatar's own time serves only when it has no recorded run.
    RaceData* recorded = mOpponent->GetRecordedRaceData();
    return recorded != nullptr ? recorded->GetFinalTime() : mOpponent->GetFinalTime();
}

int32_t StateRaceLiveRacing::OpponentCheckpointTime(int32_t index) const
{
    RaceData* recorded = mOpponent->GetRecordedRaceData();
    return recorded != nullptr ? recorded->GetCheckpointTime(index) : mOpponent->GetCheckpointTime(index);
}

bool StateRaceLiveRacing::WonFromBehind(Avatar& player, int32_t finalTime) const
{
    // Behind at every split before the finish, and at least one split to be
    // behind at: a course without splits has nobody coming from behind.
    const int32_t splits = player.GetCheckpointCount() - 1;
    // The last checkpoint is the finish, so 3 checkpoints leave the splits 0 and 1. A tie at the
    // finish is no win.
    if (splits < 1 || finalTime >= OpponentFinalTime())
        return false;
    // Being level at one split is enough to fail. Splits of 20500 and 41000 against 20100 and
    // 40800, with a finish of 60000 against 60200, give true; with a first split of 20100 the
    // result is false.
    for (int32_t i = 0; i < splits; ++i)
        if (player.GetCheckpointTime(i) <= OpponentCheckpointTime(i))
            return false;
    return true;
}

} // namespace Ro3
