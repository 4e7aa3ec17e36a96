/*
 * Replays an online race and, on a broadcast client, shows other players' runs while their data
 * still arrives. Finish and stop events collect result rows; once the last racer has stopped, the
 * rows go to the race mode, and the result box reads them back from there. Update sends the polls
 * and HandleEvent takes their answers, and leaving the live view uses the same route. A resume
 * moves racers out of the mode into a list owned here, which deactivation hands back, so the list
 * must be filled before the state changes. The count of stopped racers decides when the results
 * are complete and whether a rewind or a resume is allowed.
 */
#include "game/live/StateRaceLiveReplay.h"

#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "game/RaceLiveMode.h"
#include "game/live/LiveSessionRequest.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiStack.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/records/PlayerInfo.h"
#include "profile/settings/GameProfile.h"
#include "profile/store/Profile.h"
#include "race/events/RaceEvents.h"
#include "race/menus/RaceMenuSupport.h"
#include "race/mode/RaceSkier.h"
#include "race/records/RaceData.h"
#include "race/states/RaceStateRules.h"
#include "race/resources/SkierResource.h"
#include "scene/cameras/FreeCamera.h"
#include "scene/generated/DecalLMesh.h"
#include "skier/avatar/Avatar.h"
#include "skier/skier/Skier.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceLiveReplay, "StateRaceLiveReplay", StateRaceReplay);

namespace {

std::wstring LiveReplayEditorNick()
{
    Profile* profile = RaceMenuProfile();
    return profile != nullptr ? profile->GetNickname() : std::wstring();
}

// The digits and the minus sign are plain ASCII, so widening char by char is enough. The longest
// 32-bit value, -2147483648, takes 11 characters and the terminator, which fits the 16 bytes.
std::wstring LiveReplayNumber(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", static_cast<int>(value));
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

// Tells the answer to a leave batch from the answer to an ordinary poll. A null batch holds no
// command and gives false.
bool LiveReplayHoldsEditorStop(CommandBatch* batch)
{
    for (int32_t i = 0; batch != nullptr && i < batch->GetCount(); ++i) {
        ProtocolCommand* command = batch->GetCommand(i);
        if (command != nullptr && command->GetName() == "tveditorstop")
            return true;
    }
    return false;
}

Skier* LiveReplaySkier(Avatar* avatar)
{
    auto* racer = dynamic_cast<RaceSkier*>(avatar);
    return racer != nullptr ? racer->GetSkier() : nullptr;
}

} // namespace

// Null when the race mode is of another type or not there, which is why the callers test the
// result before using it.
RaceLiveMode* StateRaceLiveReplay::GetMode() const { return dynamic_cast<RaceLiveMode*>(GetRaceMode()); }

// A null record still gives a row, with an empty name, time 0 and data type -1, so a racer without
// a replayed record keeps its place in the result list.
Ptr<GhostRankInfo> StateRaceLiveReplay::MakeResultRow(RaceData* record)
{
    std::wstring nick;
    String edition;
    if (auto* player = record != nullptr ? dynamic_cast<PlayerInfo*>(record->GetPlayerInfo()) : nullptr) {
        nick = player->GetNick();
        edition = player->GetEdition();
    }
    const bool finished = record != nullptr && record->GetFinishState() == RaceData::FINISHED;
    return Ptr<GhostRankInfo>(new GhostRankInfo(0, nick, finished ? record->GetFinalTime() : 0, 0.0f, edition,
                                                record != nullptr ? record->GetDataType() : -1));
}

// The count and both lists belong together: OnRacerStopped compares the count with the number of
// racers to decide that the lists are complete. Clearing one without the others would end the next
// replay too early or show rows of the last one.
void StateRaceLiveReplay::ResetResultLists()
{
    mStoppedCount = 0;
    mFinishedRows.SetQuantity(0);
    mUnfinishedRows.SetQuantity(0);
}

// The two flags are cleared before the base activation, the lists and the poll after it. The
// camera is moved only if the active one is a free camera.
void StateRaceLiveReplay::OnActivation(StateMachineState* previous)
{
    mEnded = false;
    mLeaving = false;
    StateRaceReplay::OnActivation(previous);
    ResetResultLists();
    mPoll.Reset();
    if (RaceLiveMode* mode = GetMode())
        PlaceAtCourseStart(mode->GetActiveCamera(), mode->GetTrackCurve());
}

void StateRaceLiveReplay::PlaceAtCourseStart(Camera* camera, const SegmentedCurvef* course)
{
    auto* free = dynamic_cast<FreeCamera*>(camera);
    if (free == nullptr || course == nullptr)
        return;
    // The eye point is raised by 5 m but the target is not, so the view tilts down. On a level,
    // straight course the direction is (30 forward, 5 down) / 30.4; going 5 m back along it puts
    // the camera about 4.9 m behind the start and 5.8 m above the course.
    const Vector3f start = course->GetPosition(0.0f) + Vector3f(0.0f, 5.0f, 0.0f);
    Vector3f direction = course->GetPosition(30.0f) - start;
    const float length = direction.Length();
    // Guards the division when both points coincide; the direction is then the zero vector.
    direction = length > 1e-6f ? direction / length : Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f side = direction.Cross(Vector3f(0.0f, 1.0f, 0.0f));
    side.Normalize();
    // The world's up axis served only to find the side vector. The up vector is made anew from
    // side and direction so that the three columns stand at right angles even though the view is
    // tilted.
    Vector3f up = side.Cross(direction);
    up.Normalize();
    free->SetFrameMatrix(start - direction * 5.0f, Matrix3f::FromColumns(side, up, direction));
}

// Decides between the two ways of leaving and whether Update polls. It turns false as soon as the
// mode's list of followed broadcasts is empty, even on a broadcast client.
bool StateRaceLiveReplay::IsLiveView()
{
    Application* application = GetSystemApplication();
    RaceLiveMode* mode = GetMode();
    return application != nullptr && application->IsBroadcastClient() && mode != nullptr &&
           !mode->GetFollowedBroadcasts().empty();
}

bool StateRaceLiveReplay::SendBatch(CommandBatch* batch)
{
    return SendLiveSessionRequest(batch, this, "StateRaceLiveReplay");
}

void StateRaceLiveReplay::OpenReplayer()
{
    // The replayer's start-menu button reads as the way back to the game.
    if (GuiStack* stack = GetDialogStack())
        stack->SetTokenAlias(String("race_replayer_startmenu"), String("dialog_game"));
    StateRaceReplay::OpenReplayer();
}

void StateRaceLiveReplay::Restart()
{
    // Cleared before the base restarts, so that the new run's stops are counted from zero.
    ResetResultLists();
    // The replay starts again as the race did: with the start beep.
    if (RaceLiveMode* mode = GetMode()) {
        mode->StartBeep();
        mode->ResetAvatarTrails();
    }
    if (auto* profile = dynamic_cast<GameProfile*>(RaceMenuProfile()))
        profile->SetRacingLine(0);
    StateRaceReplay::Restart();
}

// A finish is counted in the same way as a stop; whether the run finished is read later from the
// record. An event of another type yields a null racer, which OnRacerStopped ignores, and the
// event still counts as handled.
bool StateRaceLiveReplay::OnFinishedEvent(Event* event)
{
    auto* stopped = dynamic_cast<RaceStoppedEvent*>(event);
    OnRacerStopped(stopped != nullptr ? stopped->GetRacer() : nullptr);
    return true;
}

bool StateRaceLiveReplay::OnStoppedEvent(Event* event)
{
    auto* stopped = dynamic_cast<RaceStoppedEvent*>(event);
    OnRacerStopped(stopped != nullptr ? stopped->GetRacer() : nullptr);
    return true;
}

// Sorts the racer's replayed record into the finished or the unfinished rows and, with the last
// racer, joins the two lists. A stop without a racer or a mode changes nothing, not even the
// count.
void StateRaceLiveReplay::OnRacerStopped(Avatar* racer)
{
    RaceLiveMode* mode = GetMode();
    if (racer == nullptr || mode == nullptr)
        return;
    RaceData* replayed = racer->GetRecordedRaceData();
    Application* application = GetSystemApplication();
    // A live opponent's record learns its result from the run it replayed.
    if (application != nullptr && application->IsBroadcastClient() && replayed != nullptr)
        replayed->CopyResultFrom(racer->GetRaceData());
    ++mStoppedCount;
    // One stopped racer is enough to end rewinding and resuming, so the buttons follow the same
    // rule as CanRewind and CanResume.
    if (GuiDialog* replayer = GetReplayer()) {
        replayer->SetButtonDisabled(String("rewind"), true);
        replayer->SetButtonDisabled(String("resume"), true);
    }
    if (replayed != nullptr)
        LogInfo("StateRaceLiveReplay: a racer stopped, finish state %d, time %d ms", replayed->GetFinishState(),
                replayed->GetFinalTime());
    Ptr<GhostRankInfo> row = MakeResultRow(replayed);
    if (replayed != nullptr && replayed->GetFinishState() == RaceData::FINISHED)
        mFinishedRows.Append(row);
    else
        mUnfinishedRows.Append(row);
    // With three racers where A finishes, B falls and C finishes, the lists are A, C and B; the
    // third stop appends B, giving A, C, B. The test is for equality, so it relies on one stop
    // being counted per racer.
    if (mStoppedCount == mode->GetAvatarQuantity()) {
        for (int32_t i = 0; i < mUnfinishedRows.GetQuantity(); ++i)
            mFinishedRows.Append(mUnfinishedRows[i]);
        mUnfinishedRows.SetQuantity(0);
        StartEndTimer();
    }
}

void StateRaceLiveReplay::StartEndTimer()
{
    // The rows must be in the mode before the result box opens, because OpenResultDialog reads
    // them from the mode and not from this state's lists.
    if (RaceLiveMode* mode = GetMode())
        mode->SetRankingRows(mFinishedRows);
    StateRaceReplay::StartEndTimer();
}

void StateRaceLiveReplay::OpenResultDialog()
{
    // Set before the base opens the dialog, so that the title token is already redirected when the
    // box is built.
    if (GuiStack* stack = GetDialogStack())
        stack->SetTokenAlias(String("race_result_replay_title"), String("race_result_train_title"));
    StateRaceReplay::OpenResultDialog();
    RaceLiveMode* mode = GetMode();
    GuiDialog* dialog = FindDialog(String("race_result_replay"));
    if (mode == nullptr || dialog == nullptr)
        return;
    const Array<Ptr<GhostRankInfo>>& rows = mode->GetRankingRows();
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    // Element names count from 0 and the shown rank from 1: row 0 fills "rank0" with "1.". Lines
    // beyond the list are hidden, and rows beyond the fifth are not shown. The hidden flag is
    // written for used lines too, so a line hidden by a shorter list shows again.
    for (int32_t i = 0; i < kResultRows; ++i) {
        const std::string n = std::to_string(i);
        dialog->SetElementHidden(String(("resultline" + n).c_str()), i >= rows.GetQuantity(), GuiElement::TYPE);
        if (i >= rows.GetQuantity() || !rows[i])
            continue;
        GhostRankInfo* row = rows[i].Get();
        RaceMenuSetText(dialog, ("rank" + n).c_str(), LiveReplayNumber(i + 1) + L".");
        RaceMenuSetText(dialog, ("name" + n).c_str(), row->GetPlayerName());
        // Plain milliseconds, as the result box of a replay shows them.
        RaceMenuSetText(dialog, ("time" + n).c_str(), LiveReplayNumber(row->GetTime()));
        String icon;
        String key;
        mode->GetRaceTypeIcon(row->GetExtra(), icon, key);
        const String raceType(("racetype" + n).c_str());
        dialog->SetElementImage(raceType, icon);
        dialog->SetElementTooltip(raceType, key, GuiElement::TYPE);
        String flag;
        // An edition without a known flag leaves the image as it is.
        if (config != nullptr && config->GetEditionFlagSource(row->GetEdition(), flag))
            dialog->SetElementImage(String(("flag" + n).c_str()), flag);
    }
}

void StateRaceLiveReplay::Update(double frameTime)
{
    StateRaceReplay::Update(frameTime);
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr)
        return;
    if (IsLiveView()) {
        // No batch comes back while no poll is due. Once released, the batch is no longer freed
        // here, whether or not the send succeeds.
        std::unique_ptr<CommandBatch> poll =
            mPoll.Update(frameTime, mEnded, this, LiveReplayEditorNick(), mode->GetBroadcastId());
        // A poll that could not go out is tried again 2 s later.
        if (poll && !SendBatch(poll.release()))
            mPoll.Reset();
    }
    Avatar* focus = mode->GetFocusAvatar();
    // The camera button follows the focused racer and is checked again on each update, as that
    // racer can stop or be exchanged at any frame.
    if (GuiDialog* replayer = GetReplayer(); replayer != nullptr && focus != nullptr)
        replayer->SetButtonDisabled(String("camera"), !RaceLiveMode::IsAvatarRunning(focus));
}

// Session events end here and do not reach the base; all other events go to it.
bool StateRaceLiveReplay::HandleEvent(Event* event)
{
    auto* answer = dynamic_cast<SessionEvent*>(event);
    if (answer == nullptr)
        return StateRaceReplay::HandleEvent(event);
    RaceLiveMode* mode = GetMode();
    // The batch is passed on only when the error code is 0, so a failed answer brings the poll no
    // data, just the code. The lookup finds the record that a broadcast's new blocks belong to and
    // gives null without a mode.
    const bool editorStopped =
        mPoll.HandleAnswer(answer->GetErrorCode() == 0 ? answer->GetBatch() : nullptr, answer->GetErrorCode(),
                           [mode](int32_t userId, int64_t userTimestamp) {
                               return mode != nullptr ? mode->FindRaceDataByBroadcast(userId, userTimestamp) : nullptr;
                           });
    // A leave batch the server did not take still leaves: the followed
    // broadcasts are already let go here, and nothing else would end the wait.
    const bool leaveFailed = mLeaving && !editorStopped && LiveReplayHoldsEditorStop(answer->GetBatch());
    if ((editorStopped || leaveFailed) && mode != nullptr) {
        mode->SetBroadcastId(0);
        // The flag must be cleared before the call, since LeaveReplay returns at once while it is
        // set and the replay would stay open.
        mLeaving = false;
        LeaveReplay();
    }
    return true;
}

void StateRaceLiveReplay::OnGuiEvent(GuiElement* element)
{
    if (element != nullptr && element->GetId() == "startmenu")
        mStoppedCount = 0;
    StateRaceReplay::OnGuiEvent(element);
}

// Goes back to the second-newest snapshot, counted in the first racer's history and then restored
// for the whole race. With 5 snapshots the index is 3; with fewer than 2 it would be negative, and
// nothing happens.
void StateRaceLiveReplay::Rewind()
{
    RaceLiveMode* mode = GetMode();
    Skier* first = mode != nullptr ? LiveReplaySkier(mode->GetAvatar(0)) : nullptr;
    if (first == nullptr || first->GetHistoryCount() - 2 < 0)
        return;
    const int32_t index = first->GetHistoryCount() - 2;
    ResetResultLists();
    // The trails laid after the snapshot must not run on from where the racers were.
    mode->ResetAvatarTrails();
    mode->RestoreSnapshot(index);
    for (int32_t i = 0; i < mode->GetAvatarQuantity(); ++i) {
        Avatar* racer = mode->GetAvatar(i);
        Skier* skier = LiveReplaySkier(racer);
        // Checked after the restore, so it is the restored state that decides which racers drop
        // the history beyond the snapshot.
        if (skier != nullptr && RaceLiveMode::IsAvatarRunning(racer))
            skier->TruncateAfterRewind();
    }
    if (mode->IsPaused())
        mode->SetSingleSteps(1);
    mode->RestoreCameraChoice();
    mode->ResetHudForRacing();
}

bool StateRaceLiveReplay::CanRewind() { return mStoppedCount == 0; }

namespace {

// The record a replayed racer shows: the one it replays, else its own.
RaceData* LiveReplayShownRecord(Avatar* racer)
{
    if (racer == nullptr)
        return nullptr;
    RaceData* replayed = racer->GetRecordedRaceData();
    return replayed != nullptr ? replayed : racer->GetRaceData();
}

std::wstring LiveReplayRecordName(RaceData* record)
{
    auto* player = record != nullptr ? dynamic_cast<PlayerInfo*>(record->GetPlayerInfo()) : nullptr;
    return player != nullptr ? player->GetNick() : std::wstring();
}

} // namespace

// Frees racers that a resume took out and that no deactivation handed back. OnDeactivation empties
// the list first, so no racer is deleted twice.
StateRaceLiveReplay::~StateRaceLiveReplay()
{
    for (Avatar* racer : mSavedRacers)
        delete racer;
}

bool StateRaceLiveReplay::CanResume()
{
    RaceLiveMode* mode = GetMode();
    // Only the run the player drove goes on, from where the replay stands,
    // and only while every racer still runs beside it.
    if (mode == nullptr || !mode->IsTrainingRace() || mStoppedCount > 0 || GetFollowedRacer() != 0)
        return false;
    Avatar* racer = mode->GetAvatar(0);
    RaceData* own = racer != nullptr ? racer->GetRaceData() : nullptr;
    RaceData* shown = LiveReplayShownRecord(racer);
    // Two records are checked: the racer's own must still be racing in this replay, and the shown
    // one must be a training run.
    if (own == nullptr || own->GetFinishState() != RaceData::RACING || shown == nullptr ||
        shown->GetDataType() != RaceData::TRAINING)
        return false;
    Profile* profile = RaceMenuProfile();
    if (profile == nullptr)
        return false;
    // A profile without a nickname is compared by its id text instead.
    std::wstring player = profile->GetNickname();
    if (player.empty())
        player = WideFromUtf8(profile->GetId().GetText());
    return LiveReplayRecordName(shown) == player;
}

// Moves the racers out of the mode, keeps those found in the racer list and deletes the others,
// then changes state. CanResume is asked again here, so a call at the wrong moment does nothing.
void StateRaceLiveReplay::ResumeRace()
{
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr || !CanResume())
        return;
    StateRaceReplay::ResumeRace();
    Pause();
    // The run goes on from where the replay stands, so the tracks the
    // replayed runs laid beyond that point must not lie ahead of it. The
    // racers' open trails end as well: their pieces left the meshes, and a
    // trail carried on would stay undrawn until it started its next piece.
    mode->ResetAvatarTrails();
    if (SkierResource* skier = mode->GetSkierResource()) {
        if (DecalLMesh* lines = skier->GetRacingLinesMesh())
            lines->RemoveAllDecals();
        if (DecalLMesh* tracks = skier->GetSkiTracksMesh())
            tracks->RemoveAllDecals();
    }
    for (Avatar* racer : mSavedRacers)
        delete racer;
    mSavedRacers.clear();
    // Takes the first racer until none is left, so the kept ones stay in their order.
    // OnDeactivation depends on that: it compares a racer's place in the saved list with the
    // followed number, which CanResume has required to be 0.
    while (mode->GetAvatarQuantity() > 0) {
        Avatar* racer = mode->TakeAvatar(0);
        // The mode's player pointer is cleared before the racer may be deleted below; otherwise it
        // would point to freed memory.
        if (mode->GetPlayerAvatar() == racer)
            mode->SetPlayerAvatar(nullptr);
        RaceData* shown = LiveReplayShownRecord(racer);
        if (shown != nullptr &&
            FindRacerEntry(LiveReplayRecordName(shown), shown->GetDataType(), shown->GetFinalTime()))
            mSavedRacers.push_back(racer);
        else
            delete racer;
    }
    // Comes last, because leaving this state makes OnDeactivation hand out the saved racers.
    mode->ChangeToResume();
}

// Without a resume the saved list is empty and only the base part has an effect. Otherwise
// ownership goes back to the mode, or the racers are deleted if there is no mode to take them.
void StateRaceLiveReplay::OnDeactivation(StateMachineState* next)
{
    StateRaceReplay::OnDeactivation(next);
    RaceLiveMode* mode = GetMode();
    std::vector<Avatar*> saved;
    // The member is emptied before the racers are handed on, so the destructor cannot delete one
    // that now belongs to the mode.
    saved.swap(mSavedRacers);
    for (size_t j = 0; j < saved.size(); ++j) {
        Avatar* racer = saved[j];
        if (mode == nullptr) {
            delete racer;
            continue;
        }
        const bool followed = static_cast<int32_t>(j) == GetFollowedRacer();
        RaceData* own = racer->GetRaceData();
        RaceData* replayed = racer->GetRecordedRaceData();
        // The replayed record takes over the gate and the state reached in the replay, so that the
        // run goes on from there and not from the recorded end.
        if (followed && own != nullptr && replayed != nullptr) {
            replayed->SetNextFlagPair(own->GetNextFlagPair());
            replayed->SetFinishState(own->GetFinishState());
        }
        auto* skier = dynamic_cast<Skier*>(racer);
        if (skier != nullptr) {
            // The player's racer takes the player's keys; the others go on replaying.
            skier->SetReplay(!followed);
            if (RaceLiveMode::IsAvatarRunning(racer))
                skier->TruncateAfterRewind();
        }
        if (followed) {
            // The time so far is rounded up to whole milliseconds: 12.3451 s becomes 12346 ms.
            if (own != nullptr && skier != nullptr)
                own->SetFinalTime(static_cast<int32_t>(std::ceil(skier->GetRaceTime() * 1000.0)));
            mode->SetPlayerAvatar(racer);
            mode->SetFocusAvatar(racer);
            mode->RestoreCameraChoice();
        } else {
            // The other racers run on beside the player, so their own records are set back to
            // racing.
            if (own != nullptr)
                own->SetFinishState(RaceData::RACING);
            mode->AddAvatar(racer);
        }
    }
}

// Walks round the racers from the followed one and stops at the first still running. With three
// racers, number 2 followed and 0 stopped, it tries 0 and takes 1. If no other racer runs, the
// walk ends where it began and the choice stays, which counts as success.
bool StateRaceLiveReplay::NextRacer()
{
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr)
        return false;
    const int32_t count = mode->GetAvatarQuantity();
    const int32_t previous = GetFollowedRacer();
    int32_t number = previous;
    for (int32_t step = 0; step < count; ++step) {
        number = number + 1 < count ? number + 1 : 0;
        if (RaceLiveMode::IsAvatarRunning(mode->GetAvatar(number)))
            break;
    }
    if (number == previous)
        return true;
    return SetFollowedRacer(number, previous);
}

// A racer that is missing or has stopped is refused: the base is given the previous number again,
// so its choice stays on that racer, and the answer is false. The focus and the camera move only
// after the base has accepted the new number.
bool StateRaceLiveReplay::SetFollowedRacer(int32_t number, int32_t previous)
{
    RaceLiveMode* mode = GetMode();
    Avatar* racer = mode != nullptr ? mode->GetAvatar(number) : nullptr;
    if (racer == nullptr || !RaceLiveMode::IsAvatarRunning(racer)) {
        StateRaceReplay::SetFollowedRacer(previous, previous);
        return false;
    }
    const bool answer = StateRaceReplay::SetFollowedRacer(number, previous);
    mode->SetFocusAvatar(racer);
    mode->RestoreCameraChoice();
    return answer;
}

int32_t StateRaceLiveReplay::GetCameraKey()
{
    RaceLiveMode* mode = GetMode();
    return mode != nullptr ? KeyEventCodeOfBinding(mode->GetControlKey(RaceLiveMode::kControlCamera), GetSystem()) : -1;
}

int32_t StateRaceLiveReplay::GetRacerKey()
{
    RaceLiveMode* mode = GetMode();
    // The skip-back control's key serves as the racer key during a replay. Without a mode the
    // answer is -1.
    return mode != nullptr ? KeyEventCodeOfBinding(mode->GetControlKey(RaceLiveMode::kControlSkipBack), GetSystem())
                           : -1;
}

bool StateRaceLiveReplay::IsUnattendedEditor() { return Application::IsTvMode(); }

void StateRaceLiveReplay::OnReplayEnded()
{
    // Update passes this flag to the poll, so it is set before anything else reacts to the end.
    mEnded = true;
    StateRaceReplay::OnReplayEnded();
    if (IsUnattendedEditor() && IsLiveView())
        LeaveReplay();
}

void StateRaceLiveReplay::ToggleRacingLines()
{
    RaceLiveMode* mode = GetMode();
    SkierResource* skier = mode != nullptr ? mode->GetSkierResource() : nullptr;
    if (DecalLMesh* lines = skier != nullptr ? skier->GetRacingLinesMesh() : nullptr)
        lines->SetForceCull(!lines->GetForceCull());
}

// Leaves at once for a menu, or in the live view first sends the leave batch and waits for
// HandleEvent to call again after the answer. While that answer is pending, further calls do
// nothing, so the batch goes out once.
void StateRaceLiveReplay::LeaveReplay()
{
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr || mLeaving)
        return;
    mode->SetFocusAvatar(nullptr);
    if (!IsLiveView()) {
        StateRaceReplay::LeaveReplay();
        if (mode->IsRaceType5())
            mode->ChangeToVideoMenu();
        else
            mode->ChangeToStartMenu();
        return;
    }
    // The followed broadcasts are let go first; the editor's stop answered,
    // the replay is left for good.
    std::unique_ptr<CommandBatch> batch = LiveBroadcastPoll::CreateLeaveBatch(
        mode->GetFollowedBroadcasts(), this, LiveReplayEditorNick(), mode->GetBroadcastId());
    mLeaving = SendBatch(batch.release());
    // With nothing sent, no answer would come to finish the leaving. The second call passes the
    // guard because the flag is false, and it relies on the followed broadcasts being let go by
    // now, so that it takes the way to the menu.
    if (!mLeaving)
        LeaveReplay();
}

// Steps forward only: a racer already at or past the frame does not move, so a jump back needs
// racers that were made anew.
void StateRaceLiveReplay::JumpToFrame(int32_t frame, bool keepPaused)
{
    RaceLiveMode* mode = GetMode();
    if (mode == nullptr)
        return;
    mode->Pause();
    for (int32_t i = 0; i < mode->GetAvatarQuantity(); ++i) {
        Avatar* racer = mode->GetAvatar(i);
        if (racer == nullptr)
            continue;
        // A racer that no longer steps (its run or its data ended) stays where it is.
        for (int32_t taken = racer->GetFrame(); taken < frame;) {
            racer->DoStep();
            // A step that does not advance the frame count ends the loop, which would otherwise
            // run forever for a racer that cannot reach the frame.
            const int32_t now = racer->GetFrame();
            if (now <= taken)
                break;
            taken = now;
        }
    }
    // The clock is computed from the wanted frame, not from the racers, so it is right even if one
    // of them stopped short.
    mode->SetRaceClock(frame * RaceMode::SINGLE_STEP_SECONDS);
    if (!keepPaused)
        Play();
}

} // namespace Ro3
