#include "race/base/RaceModeBase.h"

#include "app/application/AdManagerAccess.h"
#include "app/application/Application.h"
#include "app/application/CommonModeAccess.h"
#include "app/application/GuiStackAccess.h"
#include "app/application/KeyEventFields.h"
#include "app/application/ServiceFactories.h"
#include "app/modes/Event.h"
#include "app/modes/ModeState.h"
#include "app/modes/StateManager.h"
#include "app/system/KeyNames.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "gui/stack/GuiStack.h"
#include "modestates/HudModeBase.h"
#include "race/capture/Capture.h"
#include "core/system/Log.h"
#include "net/protocol/PushEvents.h"
#include "race/menus/RaceMatchRecord.h"
#include "race/states/RaceStates.h"
#include "scene/Camera.h"

#include <limits>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(RaceModeBase, "Ro3.RaceModeBase", Mode);

namespace {

// The help states are the menu's; until a type of that name exists no state is one.
const char* const kHelpStateType = "Ro3.ModeStateHelp";

} // namespace

RaceModeBase::RaceModeBase()
    : mPaused(false), mReplay(false), mOnlineRace(false), mHudMode(nullptr), mRecorder(nullptr),
      mCaptureStack(nullptr), mRecording(false), mRecordingAllowed(false), mFramesPerStep(1), mSpeedIndex(0),
      mSpeedTable(0, 1), mServerGameId(-1), mServerGameExpiry(0.0), mRaceType(-1), mGhostRaceData(0, 1),
      mRankingRows(0, 1), mPendingEvents(0, 1), mReplayCameras(0, 1), mRaceCameras(0, 1), mActiveCamera(-1),
      mRoleStates{}
{
    if (Application* application = GetSystemApplication()) {
        mCaptureStack = application->CreateGuiStack(String("Capture"), nullptr);
        if (mCaptureStack != nullptr)
            mCaptureStack->Register();
    }
}

RaceModeBase::~RaceModeBase()
{
    if (mRecorder != nullptr) {
        mRecorder->Finish();
        delete mRecorder;
    }
    delete mHudMode;
    if (mCaptureStack != nullptr) {
        mCaptureStack->Destroy();
        delete mCaptureStack;
    }
}

// ---- Mode

void RaceModeBase::Initialize()
{
    Mode::Initialize();
#define RO3_REGISTER_RACE_STATE(Name) RegisterRoleState(ROLE_##Name, CreateState##Name());
    RO3_RACE_STATES(RO3_REGISTER_RACE_STATE)
#undef RO3_REGISTER_RACE_STATE
    InitSpeedTable();
    InitCameras();
}

void RaceModeBase::Draw()
{
    Mode::Draw();
    // The track's ad banners are measured after the frame with the camera
    // the race was drawn with.
    Application* application = GetSystemApplication();
    if (AdManagerAccess* ads = application != nullptr ? application->GetAdManager() : nullptr)
        ads->SetCamera(nullptr, GetActiveCamera());
    if (!mRecording || mRecorder == nullptr)
        return;
    // The HUD's own drawing is suppressed while recording: it is drawn here so
    // that it is part of the recorded picture, and the capture stack (the
    // recording notice) after the frame is taken, so that it is not.
    if (HudModeBase* hud = dynamic_cast<HudModeBase*>(mHudMode))
        hud->DrawAlways();
    mRecorder->CaptureFrame();
    if (mCaptureStack != nullptr)
        mCaptureStack->Draw();
}

bool RaceModeBase::HandleEvent(Event* event)
{
    KeyEventFields key;
    const ServiceFactories& factories = GetServiceFactories();
    if (event != nullptr && factories.keyEventReader && factories.keyEventReader(*event, key) && key.device == 0 &&
        key.state == 0 && Application::IsDeveloperMode()) {
        System* system = GetSystem();
        const bool shift = system != nullptr && system->IsShiftDown();
        const bool control = system != nullptr && system->IsControlDown();
        if (key.key == kKeyFirstFunction && !shift && !control) {
            if (IsPaused())
                Resume();
            else
                Pause();
            return true;
        }
        if (key.value == L'0') {
            SetCamera(-1);
        } else {
            const int32_t count = GetCameraList().GetQuantity();
            for (int32_t i = 0; i < count; ++i) {
                if (static_cast<int32_t>(key.value) - L'0' == i + 1)
                    SetCamera(i);
            }
        }
    }
    if (event != nullptr &&
        (event->IsDerived(PushEventMatchCancelled::TYPE) || event->IsDerived(PushEventMatchFinished::TYPE))) {
        Application* application = GetSystemApplication();
        Mode* menu = application != nullptr ? application->GetMenuMode() : nullptr;
        if (menu != nullptr && application->IsModeOpen(menu))
            return Mode::HandleEvent(event);
        Mode::HandleEvent(event);
        while (GetTopState() != nullptr)
            PopState();
        // The match events carry no result of their own.
        ChangeToFinished();
        return true;
    }
    if (event != nullptr &&
        (event->IsDerived(PushEventPlayerState::TYPE) || event->IsDerived(PushEventStartMatch::TYPE))) {
        // A state that is not active yet (the lobby's) takes it later through
        // DeliverPendingEvents.
        if (!Mode::HandleEvent(event))
            mPendingEvents.Append(Ptr<Event>(static_cast<QelPushEvent*>(event)->Clone()));
        return true;
    }
    return Mode::HandleEvent(event);
}

void RaceModeBase::OnDeactivation()
{
    if (mHudMode != nullptr)
        CloseHudMode();
    Mode::OnDeactivation();
}

void RaceModeBase::ShowStateHelp(StateMachineState* state)
{
    const Rtti* helpType = Rtti::Find(kHelpStateType);
    if (state == nullptr || helpType == nullptr || !state->IsDerived(*helpType))
        return;
    // The help state's name and text come with the menu's states; nothing
    // below the menu can read them, so no box is shown yet.
}

void RaceModeBase::Start()
{
    ChangeToStartMenu();
}

// ---- Other operations

void RaceModeBase::EmptyHook() {}
void RaceModeBase::Pause() { mPaused = true; }
void RaceModeBase::Resume() { mPaused = false; }
void RaceModeBase::OnLeaveToMenu() {}

void RaceModeBase::OpenMainMenu()
{
    // The states ask from their own handlers, and the menu closes this mode:
    // the application opens it when the frame is done.
    if (Application* application = GetSystemApplication())
        application->RequestMenu();
}

RaceMatchRecord* RaceModeBase::GetMatchRecord() const { return static_cast<RaceMatchRecord*>(mMatchRecord.Get()); }

void RaceModeBase::SetMatchRecord(RaceMatchRecord* record) { mMatchRecord = record; }
bool RaceModeBase::IsPaused() const { return mPaused; }
bool RaceModeBase::IsReplay() const { return mReplay; }

bool RaceModeBase::IsRacingStateOnTop()
{
    StateMachineState* racing = mRoleStates[ROLE_Racing] != nullptr ? mRoleStates[ROLE_Racing]
                                                                    : GetStateManager()->FindState(StateRacing::TYPE);
    StateMachineState* top = GetTopState();
    return racing != nullptr && top != nullptr && top->IsDerived(racing->GetType());
}

bool RaceModeBase::Init(int32_t /*trackId*/, int32_t /*weatherId*/, int32_t raceType, int32_t /*extra*/)
{
    SetRaceType(raceType);
    mServerRuns.fill(-1);
    mServerGameId = 0;
    mServerGameExpiry = std::numeric_limits<double>::lowest();
    return true;
}

int32_t RaceModeBase::GetServerRuns(int32_t ghostType) const
{
    return ghostType >= 1 && ghostType <= 3 ? mServerRuns[ghostType] : -1;
}

void RaceModeBase::SetServerRuns(int32_t ghostType, bool any)
{
    if (ghostType >= 1 && ghostType <= 3)
        mServerRuns[ghostType] = any ? 1 : 0;
}

void RaceModeBase::WatchFirstGhost()
{
    Array<Ptr<GhostRankInfo>> rows(0, 1);
    rows.Append(Ptr<GhostRankInfo>(new GhostRankInfo()));
    std::wstring nickname;
    int32_t finalTime = 0;
    if (RaceDataBase* ghost = GetRaceData(0))
        finalTime = ghost->GetFinalTime();
    rows.Append(Ptr<GhostRankInfo>(new GhostRankInfo(0, nickname, finalTime)));
    SetRankingRows(rows);
    ChangeToReplay(0);
}

void RaceModeBase::ContinueRacing() { ChangeToRacing(); }

void RaceModeBase::RestartRace()
{
    OnRestart();
    OnLeaveRun();
    PrepareRestartGhosts();
    StartRace();
}

void RaceModeBase::OnRestart() {}
void RaceModeBase::OnLeaveRun() {}
bool RaceModeBase::IsOnlineRace() const { return mOnlineRace; }
bool RaceModeBase::IsOfflineRace() const { return !mOnlineRace; }
bool RaceModeBase::IsTrainingRace() { return GetRaceType() == 0; }
bool RaceModeBase::IsRaceType1() { return GetRaceType() == 1; }
bool RaceModeBase::IsRaceType2() { return GetRaceType() == 2; }
bool RaceModeBase::IsRaceType8() { return GetRaceType() == 8; }

bool RaceModeBase::IsRaceType3Or4()
{
    const int32_t raceType = GetRaceType();
    return raceType == 3 || raceType == 4;
}

bool RaceModeBase::IsRaceType5() { return GetRaceType() == 5; }
void RaceModeBase::SetOnlineRace(bool online) { mOnlineRace = online; }

void RaceModeBase::SetReplay(bool replay) { mReplay = replay; }

} // namespace Ro3

