/*
 * Plays recorded runs back under a control bar, with optional video recording. Activation gathers
 * the records, lists their racers, opens the bar and calls Restart, which rebuilds the ghost
 * avatars; deactivation undoes this. Keys and buttons lead to the same methods, and Update runs
 * four countdowns: bar, camera name and two that end the replay one after the other. While a video
 * records the bar is closed and mReplayer is null, so the code tests it before use. Leaving or
 * resuming after a recording waits in mPendingAction until the message box is confirmed.
 */
#include "race/states/StateReplay.h"

#include "app/application/KeyEventFields.h"
#include "app/application/ServiceFactories.h"
#include "app/modes/Event.h"
#include "app/system/System.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiImage.h"
#include "app/application/Application.h"
#include "app/modes/StateManager.h"
#include "app/system/SystemApplication.h"
#include "net/records/PlayerInfo.h"
#include "profile/store/Profile.h"
#include "race/base/RaceModeBase.h"
#include "race/records/RaceDataBase.h"
#include "race/states/RaceStateRules.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateReplay, "Ro3::Race.StateReplay", StateRacing);

namespace {

void ReplayerText(GuiDialog* dialog, const char* id, const std::wstring& text)
{
    SetPlainElementText(dialog, String(id), text);
}

Profile* ReplayProfile()
{
    // Null without an application or when the active profile is of another type; callers then skip
    // what depends on the profile.
    Application* application = GetSystemApplication();
    return application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr;
}

bool ReplayPreviousIs(StateMachineState* previous, const char* typeName)
{
    // Looks the state up by its registered name, so its class need not be included here. A name
    // that is not registered counts as no match.
    const Rtti* type = Rtti::Find(typeName);
    return previous != nullptr && type != nullptr && previous->IsDerived(*type);
}

} // namespace

// ---- Activation

void StateReplay::OnActivation(StateMachineState* previous)
{
    StateRacing::OnActivation(previous);
    RaceModeBase* mode = GetRaceMode();
    if (mode == nullptr)
        return;
    mode->SetReplay(true);
    mFromVideoMenu = false;
    const Rtti* startMenu = Rtti::Find("Ro3::Race.StateStartMenu");
    const Rtti* videoMenu = Rtti::Find("Ro3::Race.StateVideoMenu");
    if (previous != nullptr && videoMenu != nullptr && previous->IsDerived(*videoMenu)) {
        // From the video menu or the start menu the mode's records are replayed as they stand.
        // From any other state, or none, the list is rebuilt from the race just run.
        mFromVideoMenu = true;
    } else if (previous == nullptr || startMenu == nullptr || !previous->IsDerived(*startMenu)) {
        RaceDataBase* live = mode->GetLiveRaceData();
        if (live == nullptr) {
            LogError("Ro3StateReplay::Init(): no live race data");
        } else {
            // Holds the live record while the list is cleared and refilled. It then goes to the
            // front: avatars giving A and B make the list live, A, B; with none it is the live
            // record alone.
            Ptr<RaceDataBase> kept(live);
            mode->ClearRaceData();
            mode->FillRaceDataFromAvatars(true);
            if (mode->GetRaceDataCount() == 0)
                mode->AddRaceData(kept.Get());
            else
                mode->InsertRaceData(0, kept.Get());
        }
    }
    // Needs the finished record list, and must come before Restart, whose override in the game's
    // replay layer reads the racer list.
    BuildRacerList();
    // Cleared first, because OpenReplayer would take a pointer left from an earlier replay for an
    // open bar.
    mReplayer = nullptr;
    mResultDialog = nullptr;
    mFollowedRacer = 0;
    OpenReplayer();
    Restart();
    // The racing activation above held the input; a replay needs it released for its buttons.
    SetRaceInputHeld(false);
    if (Profile* profile = ReplayProfile()) {
        // Ghosts are shown for the length of the replay. The player's own setting is kept here and
        // put back on deactivation.
        mSavedShowGhost = profile->GetShowGhost();
        profile->SetShowGhost(true);
    }
}

void StateReplay::OnDeactivation(StateMachineState* next)
{
    if (RaceModeBase* mode = GetRaceMode()) {
        mode->SetReplay(false);
        if (Profile* profile = ReplayProfile())
            profile->SetShowGhost(mSavedShowGhost);
        CloseReplayer();
        CloseResultDialog();
        CloseGhostList();
        ClearRacerList();
        mode->SetSpeedIndex(0);
        // Only a replay opened from the video menu keeps its avatars and refills the records from
        // them; otherwise the avatars go.
        if (mFromVideoMenu)
            mode->FillRaceDataFromAvatars(false);
        else
            mode->RemoveAvatars();
    }
    StateRacing::OnDeactivation(next);
}

void StateReplay::Restart()
{
    // Stops countdowns of the previous run, so that an old end timer cannot finish the new one.
    mCameraNameTimer = mHideTimer = mFirstEndTimer = mSecondEndTimer = 0.0;
    // Must be cleared before the bar opens, since its buttons are set from this value.
    mFinished = false;
    RaceModeBase* mode = GetRaceMode();
    if (mode == nullptr)
        return;
    // The order matters: the records are filled from the avatars while these still exist, then the
    // avatars are removed and new ghosts made.
    mode->FillRaceDataFromAvatars(false);
    mode->RemoveAvatars();
    mode->CreateGhostAvatars(false);
    if (mode->IsRaceType5() && mResultFlag) {
        // Used up here, so the racer is taken from the profile once for each time the flag is set.
        // The new avatars must exist by now, as their number limits the choice.
        mResultFlag = false;
        FollowRacerFromProfile();
    }
    CloseResultDialog();
    // With recording allowed, a restart begins a recording and the bar stays closed.
    if (mode->IsRecordingAllowed())
        StartVideoRecording();
    else
        OpenReplayer();
}

// ---- Replayer dialog

void StateReplay::OpenReplayer()
{
    // An open bar is used again, so calling this twice does not stack dialogs; it is shown and its
    // buttons are refreshed.
    if (mReplayer == nullptr) {
        mReplayer = OpenDialog(String("race_replayer"), -1, -1, false, false);
        if (mReplayer == nullptr) {
            LogError("Ro3StateReplay: dialog 'race_replayer' missing");
            return;
        }
    }
    ShowReplayer();
    UpdateReplayerButtons();
}

void StateReplay::CloseReplayer()
{
    if (mReplayer != nullptr)
        CloseDialog(mReplayer, -1);
    // Null is what tells the other methods that there is no bar, and lets OpenReplayer make a new
    // one.
    mReplayer = nullptr;
}

void StateReplay::ShowReplayer()
{
    if (mReplayer != nullptr && mReplayer->IsHidden())
        mReplayer->Unhide();
    // Each call starts the countdown over. HandleEvent calls this on key and mouse events, so the
    // bar hides only after a full spell without input.
    mHideTimer = GetReplayerHideTime();
}

void StateReplay::HideReplayer()
{
    // Hidden, not closed: the dialog and its button states stay for the next ShowReplayer.
    if (mReplayer != nullptr && !mReplayer->IsHidden())
        mReplayer->Hide();
    mHideTimer = 0.0;
}

// Sets the whole bar from the present state, so it can be called at any time. ChangeSpeed, Pause
// and Play update just their own part.
void StateReplay::UpdateReplayerButtons()
{
    RaceModeBase* mode = GetRaceMode();
    if (mReplayer == nullptr || mode == nullptr)
        return;
    const bool paused = mode->IsPaused();
    // One button takes the other's place, so exactly one of the two is visible.
    mReplayer->SetElementHidden(String("pause"), paused, GuiElement::TYPE);
    mReplayer->SetElementHidden(String("play"), !paused, GuiElement::TYPE);
    mReplayer->SetButtonDisabled(String("pause"), mFinished);
    mReplayer->SetButtonDisabled(String("play"), false);
    // After the end the pause button is disabled, so the focus goes to restart.
    mReplayer->FocusButtonById(String(mFinished ? "restart" : "pause"));
    mReplayer->SetButtonDisabled(String("record"), mFinished);
    mReplayer->SetButtonDisabled(String("rewind"), !CanRewind());
    // Changing the racer needs at least two of them.
    mReplayer->SetButtonDisabled(String("avatar"), mode->GetAvatarQuantity() < 2);
    ReplayerText(mReplayer, "speed", RaceModeBase::FormatSpeedLabel(mode->GetSpeedIndex(), mode->GetSpeedFactor()));
    mReplayer->SetButtonDisabled(String("fast"), mode->GetSpeedIndex() >= mode->GetMaxSpeedIndex());
    mReplayer->SetButtonDisabled(String("slow"), mode->GetSpeedIndex() <= mode->GetMinSpeedIndex());
    const bool cameraName = mCameraNameTimer > 0.0;
    mReplayer->SetElementHidden(String("cameraback"), !cameraName, GuiElement::TYPE);
    mReplayer->SetElementHidden(String("cameraname"), !cameraName, GuiElement::TYPE);
    // Only a training race shows the resume button, and it stays disabled until a derived state
    // lets CanResume return true.
    if (mode->IsTrainingRace())
        mReplayer->SetButtonDisabled(String("resume"), !CanResume());
    else
        mReplayer->SetElementHidden(String("resume"), true, GuiElement::TYPE);
}

// ---- Speed, play and pause

void StateReplay::ChangeSpeed(int32_t delta)
{
    RaceModeBase* mode = GetRaceMode();
    if (mode == nullptr)
        return;
    mode->SetSpeedIndex(mode->GetSpeedIndex() + delta);
    if (mReplayer == nullptr)
        return;
    // Read back from the mode, not worked out from delta, so that the label and buttons follow the
    // index the mode really took.
    const int32_t level = mode->GetSpeedIndex();
    ReplayerText(mReplayer, "speed", RaceModeBase::FormatSpeedLabel(level, mode->GetSpeedFactor()));
    mReplayer->SetButtonDisabled(String("fast"), level >= mode->GetMaxSpeedIndex());
    mReplayer->SetButtonDisabled(String("slow"), level <= mode->GetMinSpeedIndex());
    // Moves the focus off the button just disabled: at the highest speed "fast" is off and "slow"
    // gets it.
    if (level >= mode->GetMaxSpeedIndex())
        mReplayer->FocusButtonById(String("slow"));
    else if (level <= mode->GetMinSpeedIndex())
        mReplayer->FocusButtonById(String("fast"));
}

void StateReplay::Pause()
{
    RaceModeBase* mode = GetRaceMode();
    if (mode == nullptr || mode->IsPaused())
        return;
    mode->Pause();
    // A pause ends the recording. AbortVideoRecording opens the bar again, so the buttons below
    // have a dialog to work on.
    if (mode->IsRecordingAllowed()) {
        AbortVideoRecording();
        mode->SetRecordingAllowed(false);
    }
    if (mReplayer != nullptr) {
        mReplayer->SetElementHidden(String("pause"), true, GuiElement::TYPE);
        mReplayer->SetElementHidden(String("play"), false, GuiElement::TYPE);
        mReplayer->FocusButtonById(String("play"));
    }
}

void StateReplay::Play()
{
    RaceModeBase* mode = GetRaceMode();
    if (mode == nullptr || !mode->IsPaused())
        return;
    // Playing on never takes up a recording again; only Record allows it.
    mode->SetRecordingAllowed(false);
    mode->Resume();
    if (mReplayer != nullptr) {
        mReplayer->SetElementHidden(String("play"), true, GuiElement::TYPE);
        mReplayer->SetElementHidden(String("pause"), false, GuiElement::TYPE);
        mReplayer->FocusButtonById(String("pause"));
    }
}

// Defaults for derived states. With these the rewind button stays disabled, ResumeRace does
// nothing and NextRacer reports its key as not handled.
void StateReplay::Rewind() {}
bool StateReplay::NextRacer() { return false; }
bool StateReplay::CanRewind() { return false; }
bool StateReplay::CanResume() { return false; }
int32_t StateReplay::GetCameraKey() { return -1; }
int32_t StateReplay::GetRacerKey() { return -1; }

bool StateReplay::SetFollowedRacer(int32_t number, int32_t /*previous*/)
{
    // Only the number is kept here; moving the view to that racer is left to overrides.
    mFollowedRacer = number;
    return true;
}

// ---- Recording

void StateReplay::Record()
{
    RaceModeBase* mode = GetRaceMode();
    if (mode == nullptr)
        return;
    mode->SetRecordingAllowed(true);
    // Resumes the mode directly: Play would take back the permission set just above.
    if (mode->IsPaused())
        mode->Resume();
    StartVideoRecording();
}

void StateReplay::StartVideoRecording()
{
    // Closed and not merely hidden: ShowReplayer cannot bring it back on a key or mouse move while
    // the video records.
    CloseReplayer();
    if (RaceModeBase* mode = GetRaceMode())
        mode->StartRecording();
}

void StateReplay::AbortVideoRecording()
{
    if (RaceModeBase* mode = GetRaceMode())
        mode->SuspendRecording();
    OpenReplayer();
}

bool StateReplay::IsMessageBoxOpen() const { return FindDialog(String("messagebox")) != nullptr; }

// Ends a recording and, if there was one, announces it in a message box. The action waits there
// until "okay" runs it; an empty one keeps the replay open. Callers test IsMessageBoxOpen
// afterwards and act at once only when no box is up.
void StateReplay::FinishVideoRecording(const String& action)
{
    RaceModeBase* mode = GetRaceMode();
    if (mode == nullptr)
        return;
    // Asked before StopRecording, since afterwards the answer may no longer tell whether there was
    // a recording.
    const bool hadRecorder = mode->HasRecorder();
    const bool saved = mode->StopRecording();
    mode->SetRecordingAllowed(false);
    if (hadRecorder && !IsMessageBoxOpen()) {
        mPendingAction = action;
        // A video that could not be written is not announced as waiting.
        SetTextKey(String("messagebox_message"), String(saved ? "message_videofinished" : "message_videofailed"));
        OpenDialog(String("messagebox"), -1, -1, false, false);
    }
}

// ---- Cameras, end and leaving

void StateReplay::ShowNextCamera()
{
    RaceModeBase* mode = GetRaceMode();
    if (mode == nullptr)
        return;
    // The camera changes even without a bar; only showing its name needs one.
    mode->NextCamera();
    if (mReplayer == nullptr)
        return;
    const std::wstring name = mode->GetCameraDialogText();
    if (name.empty())
        return;
    mCameraNameTimer = GetCameraNameTime();
    ReplayerText(mReplayer, "cameraname", name);
    mReplayer->SetElementHidden(String("cameraback"), false, GuiElement::TYPE);
    mReplayer->SetElementHidden(String("cameraname"), false, GuiElement::TYPE);
}

// The replay ends in two steps: this countdown leads to OnFirstEndTimer, which starts the second,
// and that one leads to OnReplayEnded. A time of zero would leave the timer idle and the chain
// would not start.
void StateReplay::StartEndTimer() { mFirstEndTimer = GetFirstEndTime(); }

void StateReplay::OnFirstEndTimer()
{
    mSecondEndTimer = GetSecondEndTime();
    RaceModeBase* mode = GetRaceMode();
    // For this race type the results are on screen during the second countdown.
    if (mode != nullptr && mode->IsRaceType5())
        OpenResultDialog();
}

// ---- Racer list, result dialog and ghost list

bool StateReplay::CameFromRaceEnd()
{
    StateMachineState* previous = GetPreviousState();
    return ReplayPreviousIs(previous, "Ro3::Race.StateFinished") || ReplayPreviousIs(previous, "Ro3::Race.StatePaused") ||
           ReplayPreviousIs(previous, "Ro3::Race.StateDisqualified");
}

void StateReplay::BuildRacerList()
{
    mRacers.clear();
    RaceModeBase* mode = GetRaceMode();
    if (mode == nullptr)
        return;
    std::wstring ownName;
    if (Profile* profile = ReplayProfile()) {
        ownName = profile->GetNickname();
        if (ownName.empty()) {
            const String id = profile->GetId();
            // Without a nickname the profile id stands in, widened byte by byte. The cast through
            // unsigned char keeps bytes above 127 positive: 0xE9 becomes 233, where a signed char
            // would give -23.
            for (const char* c = id.GetText(); c != nullptr && *c != 0; ++c)
                ownName.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
        }
    }
    const bool markOwn = CameFromRaceEnd();
    bool marked = false;
    for (int32_t i = 0; i < mode->GetRaceDataCount(); ++i) {
        RaceDataBase* record = mode->GetRaceData(i);
        // Skipped records leave no gap, so a position in mRacers can differ from the record's
        // index in the mode.
        if (record == nullptr)
            continue;
        RacerEntry entry;
        if (auto* player = dynamic_cast<PlayerInfo*>(record->GetPlayerInfo()))
            entry.playerName = player->GetNick();
        entry.dataType = record->GetDataType();
        entry.finalTime = record->GetFinalTime();
        // Only the first record with the player's name is marked, and only after a finished,
        // paused or disqualified race. The live record was put at the front, so it comes before
        // older ghosts of the same player.
        if (markOwn && !marked && !ownName.empty() && entry.playerName == ownName) {
            entry.ownRun = true;
            marked = true;
        }
        mRacers.push_back(entry);
    }
}

void StateReplay::ClearRacerList() { mRacers.clear(); }

bool StateReplay::FindRacerEntry(const std::wstring& playerName, int32_t dataType, int32_t finalTime, bool* ownRun)
{
    for (const RacerEntry& entry : mRacers) {
        // Name, type and time must all agree, which tells several runs of one player apart.
        // Without a match ownRun is left untouched.
        if (entry.playerName == playerName && entry.dataType == dataType && entry.finalTime == finalTime) {
            if (ownRun != nullptr)
                *ownRun = entry.ownRun;
            return true;
        }
    }
    return false;
}

void StateReplay::FollowRacerFromProfile()
{
    Profile* profile = ReplayProfile();
    RaceModeBase* mode = GetRaceMode();
    if (profile == nullptr || mode == nullptr)
        return;
    mFollowedRacer = profile->GetVideoFocus();
    // With 3 avatars the valid numbers are 0 to 2, so a stored 3 falls back to 0, and the profile
    // is corrected as well.
    if (mFollowedRacer < 0 || mFollowedRacer >= mode->GetAvatarQuantity()) {
        mFollowedRacer = 0;
        profile->SetVideoFocus(0);
    }
}

void StateReplay::OpenResultDialog()
{
    if (mResultDialog == nullptr)
        mResultDialog = OpenDialog(String("race_result_replay"), -1, -1, false, false);
}

void StateReplay::CloseResultDialog()
{
    if (mResultDialog != nullptr)
        CloseDialog(mResultDialog, -1);
    mResultDialog = nullptr;
}

bool StateReplay::IsGhostListOnTop()
{
    RaceModeBase* mode = GetRaceMode();
    if (mode == nullptr)
        return false;
    StateMachineState* ghostList = mode->GetStateGhostReplay();
    // True only for the top state: a ghost list covered by another state does not count, so
    // CloseGhostList cannot pop the wrong one.
    return ghostList != nullptr && mode->GetTopState() == ghostList;
}

void StateReplay::OpenGhostList()
{
    if (RaceModeBase* mode = GetRaceMode())
        mode->PushGhostReplay();
}

bool StateReplay::CloseGhostList()
{
    if (!IsGhostListOnTop())
        return false;
    // The mode needs no check here, as IsGhostListOnTop is true only when there is one.
    GetRaceMode()->PopState();
    return true;
}

String StateReplay::GetCurrentRaceData()
{
    // Derived states that can save a race override this; the empty text makes the "saverace"
    // button do nothing.
    LogError("StateReplay::GetCurrentRaceData(): overwrite this method");
    return String();
}

void StateReplay::ToggleRacingLines() {}

void StateReplay::OnReplayEnded()
{
    // Set first, because both ways of refreshing the bar below read it.
    mFinished = true;
    // No action is passed on, so confirming the box returns to the replay.
    FinishVideoRecording(String());
    SetRaceInputHeld(false);
    // After a recording the bar is closed and has to be opened; OpenReplayer then sets the buttons
    // too.
    if (mReplayer != nullptr)
        UpdateReplayerButtons();
    else
        OpenReplayer();
}

void StateReplay::LeaveReplay()
{
    RaceModeBase* mode = GetRaceMode();
    // Play also clears the recording permission, so neither a pause nor a recording is carried out
    // of the replay.
    if (mode != nullptr && mode->IsPaused())
        Play();
    CloseGhostList();
}

void StateReplay::ResumeRace()
{
    if (CanResume())
        CloseGhostList();
}

void StateReplay::Update(double frameTime)
{
    StateRacing::Update(frameTime);
    // Returns true just once, in the frame the time runs out; zero means idle. With 0.05 left and
    // frames of 0.02 the timer goes to 0.03 and 0.01, and the third frame sets it to 0 and reports
    // it.
    auto runDown = [frameTime](double& timer) {
        if (timer <= 0.0)
            return false;
        timer -= frameTime;
        if (timer > 0.0)
            return false;
        timer = 0.0;
        return true;
    };
    if (runDown(mHideTimer))
        HideReplayer();
    if (runDown(mCameraNameTimer) && mReplayer != nullptr) {
        mReplayer->SetElementHidden(String("cameraback"), true, GuiElement::TYPE);
        mReplayer->SetElementHidden(String("cameraname"), true, GuiElement::TYPE);
    }
    if (runDown(mFirstEndTimer))
        OnFirstEndTimer();
    // Checked after the first timer, so a second countdown started above already loses this
    // frame's time.
    if (runDown(mSecondEndTimer))
        OnReplayEnded();
}

// ---- Input

bool StateReplay::HandleEvent(Event* event)
{
    KeyEventFields key;
    const ServiceFactories& factories = GetServiceFactories();
    const bool isKey = event != nullptr && factories.keyEventReader && factories.keyEventReader(*event, key);
    // Done before any sorting, so even a key with no function here brings the bar back.
    if (isKey || (event != nullptr && std::string(event->GetType().GetName()) == "Ro3.MouseEvent"))
        ShowReplayer();
    if (!isKey || key.device != 0)
        return StateRacing::HandleEvent(event);
    // Keys act on release. The press of these two is used up here so that the base does not react
    // to it; other presses go on to the base.
    if (key.state != 0)
        return (key.value == L' ' || key.key == 39) ? true : StateRacing::HandleEvent(event);
    RaceModeBase* mode = GetRaceMode();
    System* system = GetSystem();
    const bool shift = system != nullptr && system->IsShiftDown();
    switch (ClassifyReplayKey(key, shift, GetCameraKey(), GetRacerKey())) {
    case ReplayKey::NextCamera:
        ShowNextCamera();
        return true;
    case ReplayKey::Rewind:
        if (!mFinished && CanRewind())
            Rewind();
        return true;
    case ReplayKey::Escape:
        // While recording, Escape only pauses, which ends the recording. The next Escape finds the
        // permission gone, finishes the video and leaves, or waits for the message box if a video
        // was made.
        if (mode != nullptr && mode->IsRecordingAllowed()) {
            Pause();
        } else {
            FinishVideoRecording(String("menu"));
            if (!IsMessageBoxOpen())
                LeaveReplay();
        }
        return true;
    case ReplayKey::PlayPause:
        // Nothing is left to play after the end, so the key is reported as not handled.
        if (mFinished)
            return false;
        if (mode != nullptr && mode->IsPaused())
            Play();
        else
            Pause();
        return true;
    case ReplayKey::Faster:
        ChangeSpeed(1);
        return true;
    case ReplayKey::Slower:
        ChangeSpeed(-1);
        return true;
    case ReplayKey::Record:
        if (mFinished)
            return false;
        if (mode != nullptr && mode->IsRecordingAllowed())
            Pause();
        else
            Record();
        return true;
    case ReplayKey::NextRacer: {
        GuiElement* avatar = mReplayer != nullptr ? mReplayer->FindElementById(String("avatar"), false) : nullptr;
        // Without a bar, or with one that has no such button, the racer cannot be changed by key
        // either.
        if (avatar == nullptr)
            return false;
        return NextRacer();
    }
    case ReplayKey::Restart:
        Restart();
        return true;
    case ReplayKey::FollowRacer:
        // The digit's character gives the number: L'3' - L'0' is 3.
        return SetFollowedRacer(static_cast<int32_t>(key.value - L'0'), mFollowedRacer);
    case ReplayKey::None:
        break;
    }
    return StateRacing::HandleEvent(event);
}

void StateReplay::OnGuiEvent(GuiElement* element)
{
    // A null element gives an empty id, matches no button and ends up in the base.
    const String id = element != nullptr ? element->GetId() : String();
    RaceModeBase* mode = GetRaceMode();
    if (id == "restart") {
        Restart();
    } else if (id == "play") {
        Play();
    } else if (id == "pause") {
        Pause();
    } else if (id == "fast") {
        ChangeSpeed(1);
    } else if (id == "slow") {
        ChangeSpeed(-1);
    } else if (id == "record") {
        Record();
    } else if (id == "rewind") {
        Rewind();
    } else if (id == "avatar") {
        NextRacer();
    } else if (id == "camera") {
        ShowNextCamera();
    } else if (id == "ghosts") {
        // Works as a switch: closes the list if it was on top, otherwise opens it.
        if (!CloseGhostList())
            OpenGhostList();
    } else if (id == "racinglines") {
        ToggleRacingLines();
    } else if (id == "resume") {
        // Pauses first, which also suspends a running recording before it is finished.
        Pause();
        FinishVideoRecording(String("resume"));
        if (!IsMessageBoxOpen())
            ResumeRace();
    } else if (id == "menu" || id == "startmenu") {
        FinishVideoRecording(String("menu"));
        if (!IsMessageBoxOpen())
            LeaveReplay();
    } else if (id == "okay") {
        CloseDialogByName(String("messagebox"), -1);
        // Copied and cleared before it runs, so that a later "okay" cannot repeat it.
        const String action = mPendingAction;
        mPendingAction = String();
        if (action == "menu") {
            LeaveReplay();
        } else if (action == "resume") {
            ResumeRace();
        } else {
            // The replay stays: its bar, hidden while the box was read, comes back.
            if (mReplayer == nullptr)
                OpenReplayer();
            ShowReplayer();
        }
    } else if (id == "saverace" && mode != nullptr) {
        // The engine's replay has no record of its own to save.
        const String text = GetCurrentRaceData();
        if (!text.IsEmpty())
            mode->PushSaveRace(text);
    } else {
        StateRacing::OnGuiEvent(element);
    }
}

} // namespace Ro3
