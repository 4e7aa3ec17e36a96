#include "race/base/RaceModeBase.h"

#include "app/application/AdManagerAccess.h"
#include "app/application/Application.h"
#include "app/application/CommonModeAccess.h"
#include "app/application/GuiStackAccess.h"
#include "app/application/KeyEventFields.h"
#include "app/application/ProfileAccess.h"
#include "app/application/ServiceFactories.h"
#include "app/config/AppConfig.h"
#include "app/modes/Event.h"
#include "app/modes/ModeState.h"
#include "app/modes/StateManager.h"
#include "profile/config/WeatherNames.h"
#include "app/system/KeyNames.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "app/text/StringTable.h"
#include "gui/stack/GuiStack.h"
#include "modestates/HudModeBase.h"
#include "profile/store/Profile.h"
#include "race/capture/Capture.h"
#include "render/Renderer.h"
#include "core/system/Log.h"
#include "net/protocol/PushEvents.h"
#include "net/records/PlayerInfo.h"
#include "race/records/RaceRecordText.h"
#include "race/menus/RaceMatchRecord.h"
#include "race/states/RaceStates.h"
#include "scene/Camera.h"
#include "scene/cameras/FreeCamera.h"
#include "scene/cameras/SplineCamera.h"

#include <climits>
#include <cstdio>
#include <cwchar>
#include <limits>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(RaceModeBase, "Ro3.RaceModeBase", Mode);

namespace {

ProfileAccess* ActiveProfile()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? application->GetActiveProfile() : nullptr;
}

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

// ---- Race types

bool RaceModeBase::HasCompatibleRaceType(RaceDataBase* raceData)
{
    if (raceData == nullptr)
        return false;
    const int32_t raceType = GetRaceType();
    const int32_t dataType = raceData->GetDataType();
    switch (raceType) {
    case 0:
        return dataType == 0;
    case 2:
    case 8:
        return dataType == 1;
    case 3:
        return dataType == 2;
    case 4:
        return dataType == 3;
    case 5:
        return dataType >= 0 && dataType <= 4;
    case 6:
        return dataType == 5;
    case 7:
        return dataType == 1 || dataType == 2;
    default:
        LogError("RaceModeBase::HasCompatibleRaceType() unknown RaceType %d", raceType);
        return false;
    }
}

int32_t RaceModeBase::ConvertToDataType(int32_t raceType)
{
    switch (raceType) {
    case 0:
        return 0;
    case 1:
        return 3;
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 3;
    case 6:
        return 5;
    case 8:
        return 1;
    default:
        LogError("RaceModeBase::ConvertToDataType(): RaceType '%d' not supported", raceType);
        return -1;
    }
}

// ---- States

#define RO3_DEFINE_STATE_FACTORY(Name)                                                                     \
    StateMachineState* RaceModeBase::CreateState##Name() { return new State##Name(); }
RO3_RACE_STATES(RO3_DEFINE_STATE_FACTORY)
#undef RO3_DEFINE_STATE_FACTORY

#define RO3_DEFINE_STATE_ACCESSOR(Name)                                                                    \
    ModeState* RaceModeBase::GetState##Name() { return GetRoleState(ROLE_##Name, State##Name::TYPE); }
RO3_RACE_STATES(RO3_DEFINE_STATE_ACCESSOR)
#undef RO3_DEFINE_STATE_ACCESSOR

void RaceModeBase::RegisterRoleState(StateRole role, StateMachineState* state)
{
    if (state == nullptr)
        return;
    // Held across the registration: a refused state is released there.
    Ptr<StateMachineState> held = state;
    const Rtti& type = state->GetType();
    RegisterState(state);
    mRoleStates[role] = GetStateManager()->FindState(type);
}

ModeState* RaceModeBase::GetRoleState(StateRole role, const Rtti& fallbackType)
{
    if (StateMachineState* state = mRoleStates[role])
        return dynamic_cast<ModeState*>(state);
    return GetModeState(fallbackType);
}

template <class T> T* RaceModeBase::StateAs(ModeState* state, const char* operation)
{
    if (state == nullptr || !state->IsDerived(T::TYPE)) {
        LogError("RaceModeBase::%s: no state of type %s is registered", operation, T::TYPE.GetName());
        return nullptr;
    }
    return static_cast<T*>(state);
}

void RaceModeBase::ChangeToStartMenu() { ChangeState(GetStateStartMenu()); }
void RaceModeBase::ChangeToVideoMenu() { ChangeState(GetStateVideoMenu()); }
void RaceModeBase::ChangeToReady() { ChangeState(GetStateReady()); }
void RaceModeBase::ChangeToStarting() { ChangeState(GetStateStarting()); }
void RaceModeBase::ChangeToRacing() { ChangeState(GetStateRacing()); }
void RaceModeBase::ChangeToPaused() { ChangeState(GetStatePaused()); }
void RaceModeBase::ChangeToResume() { ChangeState(GetStateResume()); }

void RaceModeBase::ChangeToFinished(Object* result)
{
    StateFinished* state = StateAs<StateFinished>(GetStateFinished(), "ChangeToFinished");
    if (state == nullptr)
        return;
    state->SetResult(result);
    ChangeState(state);
}

void RaceModeBase::ChangeToFinished() { ChangeState(GetStateFinished()); }

void RaceModeBase::ChangeToReplay(int32_t replayIndex)
{
    StateReplay* state = StateAs<StateReplay>(GetStateReplay(), "ChangeToReplay");
    if (state == nullptr)
        return;
    state->SetReplayIndex(replayIndex);
    ChangeState(state);
}

void RaceModeBase::ChangeToGetGhost(StateMachineState* next, StateMachineState* cancel, int32_t ghostType)
{
    StateGetGhost* state = StateAs<StateGetGhost>(GetStateGetGhost(), "ChangeToGetGhost");
    if (state == nullptr)
        return;
    state->SetNextStates(next, cancel);
    state->SetGhostType(ghostType);
    ChangeState(state);
}

void RaceModeBase::ChangeToSendGame() { ChangeState(GetStateSendGame()); }
void RaceModeBase::ChangeToSendMatch() { ChangeState(GetStateSendMatch()); }
void RaceModeBase::ChangeToNewGame() { ChangeState(GetStateNewGame()); }
void RaceModeBase::ChangeToDisqualified() { ChangeState(GetStateDisqualified()); }
void RaceModeBase::ChangeToLobby() { ChangeState(GetStateLobby()); }

void RaceModeBase::ChangeToBadConnection(const String& messageKey, StateMachineState* next)
{
    StateBadConnection* state = StateAs<StateBadConnection>(GetStateBadConnection(), "ChangeToBadConnection");
    if (state == nullptr)
        return;
    state->SetMessage(messageKey);
    state->SetNextState(next);
    ChangeState(state);
}

void RaceModeBase::PushGetGhost(Object* commands)
{
    StateGetGhost* state = StateAs<StateGetGhost>(GetStateGetGhost(), "PushGetGhost");
    if (state == nullptr)
        return;
    // Pushed, it pops itself: no next or cancel state of an earlier change.
    state->SetNextStates(nullptr, nullptr);
    state->SetCommands(commands);
    PushState(state);
}

void RaceModeBase::PushGetGhost(int32_t ghostType)
{
    StateGetGhost* state = StateAs<StateGetGhost>(GetStateGetGhost(), "PushGetGhost");
    if (state == nullptr)
        return;
    state->SetNextStates(nullptr, nullptr);
    state->SetCommands(nullptr);
    state->SetGhostType(ghostType);
    PushState(state);
}

void RaceModeBase::PushReadyMatch() { PushState(GetStateReadyMatch()); }
void RaceModeBase::PushRefuseMatch() { PushState(GetStateRefuseMatch()); }
void RaceModeBase::PushSurrenderMatch() { PushState(GetStateSurrenderMatch()); }
void RaceModeBase::PushLeaveMatch() { PushState(GetStateLeaveMatch()); }
void RaceModeBase::PushGhostStartMenu() { PushState(GetStateGhostStartMenu()); }
void RaceModeBase::PushGhostVideoMenu() { PushState(GetStateGhostVideoMenu()); }
void RaceModeBase::PushGhostReplay() { PushState(GetStateGhostReplay()); }

void RaceModeBase::PushSaveRace(const String& raceText)
{
    StateSaveRace* state = StateAs<StateSaveRace>(GetStateSaveRace(), "PushSaveRace");
    if (state == nullptr)
        return;
    state->SetRaceText(raceText);
    PushState(state);
}

void RaceModeBase::PushSetProperty(const String& name, const String& value)
{
    StateSetProperty* state = StateAs<StateSetProperty>(GetStateSetProperty(), "PushSetProperty");
    if (state == nullptr)
        return;
    state->SetStep(0);
    state->SetName(name);
    state->SetValue(value);
    PushState(state);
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
    mServerGameId = 0;
    mServerGameExpiry = std::numeric_limits<double>::lowest();
    return true;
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

String RaceModeBase::GetTrackName()
{
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    return config != nullptr ? config->GetTrackName(GetTrackId()) : String();
}

int32_t RaceModeBase::GetTrackId()
{
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    ProfileAccess* profile = ActiveProfile();
    if (config == nullptr || profile == nullptr)
        return -1;
    return config->GetTrackId(profile->GetSelectedTrack());
}

int32_t RaceModeBase::GetWeatherId()
{
    ProfileAccess* profile = ActiveProfile();
    return profile != nullptr ? profile->GetSelectedWeather() : -1;
}

int32_t RaceModeBase::GetRaceType()
{
    if (mRaceType < 0) {
        if (ProfileAccess* profile = ActiveProfile())
            mRaceType = profile->GetSelectedRaceType();
    }
    return mRaceType;
}

int32_t RaceModeBase::GetRaceExtra() { return 0; }

void RaceModeBase::SetRaceType(int32_t raceType)
{
    if (ProfileAccess* profile = ActiveProfile())
        profile->SetSelectedRaceType(raceType);
    mRaceType = raceType;
}

void RaceModeBase::SetReplay(bool replay) { mReplay = replay; }
Mode* RaceModeBase::CreateHudMode() { return nullptr; }

void RaceModeBase::ShowHud()
{
    if (mHudMode == nullptr) {
        mHudMode = CreateHudMode();
        if (mHudMode == nullptr)
            return;
        mHudMode->Initialize();
    }
    OpenHudMode();
}

void RaceModeBase::ReleaseHud()
{
    if (mHudMode != nullptr && mHudMode->GetBottomState() != nullptr)
        mHudMode->ChangeState(mHudMode->GetBottomState());
}

Mode* RaceModeBase::GetHudMode() const { return mHudMode; }

void RaceModeBase::OpenHudMode()
{
    Application* application = GetSystemApplication();
    if (mHudMode != nullptr && application != nullptr && !application->IsModeOpen(mHudMode))
        application->OpenMode(mHudMode, nullptr);
}

void RaceModeBase::CloseHudMode()
{
    Application* application = GetSystemApplication();
    if (mHudMode != nullptr && application != nullptr && application->IsModeOpen(mHudMode))
        application->CloseMode(mHudMode);
}

Ptr<RaceDataBase> RaceModeBase::DeserializeRaceData(const String& text)
{
    return RaceRecordText::Deserialize(text, GetRaceDataVersion());
}

bool RaceModeBase::SerializeRaceData(Ptr<RaceDataBase> raceData, String& text)
{
    return RaceRecordText::Serialize(raceData.Get(), GetRaceDataVersion(), text);
}

int32_t RaceModeBase::GetRaceDataVersion()
{
    LogError("Ro3::RaceModeBase::GetRaceDataVersion(): overwrite this function!");
    return -1;
}

// ---- Ghost race records

bool RaceModeBase::AddRaceData(RaceDataBase* raceData)
{
    if (raceData == nullptr)
        return false;
    bool valid = IsRaceDataValid(Ptr<RaceDataBase>(raceData));
    if (!IsRaceType5() && !IsReplay())
        valid = valid && HasCompatibleRaceType(raceData);
    if (!valid) {
        LogInfo("Ro3RaceModeBase::AddRaceData(): incompatible ghost");
        return false;
    }
    mGhostRaceData.Append(Ptr<RaceDataBase>(raceData));
    return true;
}

bool RaceModeBase::InsertRaceData(int32_t index, RaceDataBase* raceData)
{
    const int32_t count = mGhostRaceData.GetQuantity();
    if (index < 0 || index > count)
        return false;
    if (index == count)
        return AddRaceData(raceData);
    if (!AddRaceData(raceData))
        return false;
    // Appended by the checks above; move it to its place.
    Ptr<RaceDataBase> inserted = mGhostRaceData[count];
    for (int32_t i = count; i > index; --i)
        mGhostRaceData[i] = mGhostRaceData[i - 1];
    mGhostRaceData[index] = inserted;
    return true;
}

bool RaceModeBase::RemoveRaceDataAt(int32_t index)
{
    const int32_t count = mGhostRaceData.GetQuantity();
    if (index < 0 || index >= count)
        return false;
    for (int32_t i = index; i + 1 < count; ++i)
        mGhostRaceData[i] = mGhostRaceData[i + 1];
    mGhostRaceData[count - 1] = nullptr;
    mGhostRaceData.SetQuantity(count - 1);
    return true;
}

bool RaceModeBase::RemoveRaceData(RaceDataBase* raceData)
{
    for (int32_t i = 0; i < mGhostRaceData.GetQuantity(); ++i) {
        if (mGhostRaceData[i].Get() == raceData)
            return RemoveRaceDataAt(i);
    }
    return false;
}

bool RaceModeBase::ClearRaceData()
{
    for (int32_t i = 0; i < mGhostRaceData.GetQuantity(); ++i)
        mGhostRaceData[i] = nullptr;
    mGhostRaceData.SetQuantity(0);
    return true;
}

void RaceModeBase::FillRaceDataFromAvatars(bool skipCameraAvatar)
{
    if (mGhostRaceData.GetQuantity() != 0)
        return;
    const int32_t avatars = GetAvatarQuantity();
    for (int32_t i = 0; i < avatars; ++i) {
        if (skipCameraAvatar && IsCameraAvatar(i))
            continue;
        mGhostRaceData.Append(Ptr<RaceDataBase>(GetAvatarReplayRaceData(i)));
    }
}

int32_t RaceModeBase::GetRaceDataCount() const { return mGhostRaceData.GetQuantity(); }

RaceDataBase* RaceModeBase::GetRaceData(int32_t index) const
{
    if (index < 0 || index >= mGhostRaceData.GetQuantity())
        return nullptr;
    return mGhostRaceData[index].Get();
}

RaceDataBase* RaceModeBase::GetOwnRaceData() const { return mOwnRaceData.Get(); }

bool RaceModeBase::SetOwnRaceData(RaceDataBase* raceData)
{
    if (raceData != nullptr && IsRaceDataValid(Ptr<RaceDataBase>(raceData)) && HasCompatibleRaceType(raceData)) {
        mOwnRaceData = raceData;
        return true;
    }
    mOwnRaceData = nullptr;
    return false;
}

void RaceModeBase::PrepareRestartGhosts()
{
    if (IsTrainingRace()) {
        // The stored training run (the player's best, a chosen local
        // player's, or the trainer's) races beside the new run; the ranking
        // rows compare it with the player's stored time.
        const bool loaded = LoadTrainingRace();
        Array<Ptr<GhostRankInfo>> rows(0, 1);
        RaceDataBase* ghost = loaded ? GetRaceData(0) : nullptr;
        if (ghost != nullptr) {
            auto* info = dynamic_cast<PlayerInfo*>(ghost->GetPlayerInfo());
            rows.Append(Ptr<GhostRankInfo>(
                new GhostRankInfo(0, info != nullptr ? info->GetNick() : std::wstring(), ghost->GetFinalTime())));
        } else {
            rows.Append(Ptr<GhostRankInfo>(new GhostRankInfo()));
        }
        auto* profile = dynamic_cast<Profile*>(ActiveProfile());
        std::wstring nickname = profile != nullptr ? profile->GetNickname() : std::wstring();
        if (nickname.empty()) {
            if (Application* application = GetSystemApplication())
                nickname = application->GetNickname();
        }
        int32_t ownTime = 0;
        String text;
        if (ReadTrainingRaceText(GetTrackName(), GetWeatherId(), text)) {
            if (Ptr<RaceDataBase> own = DeserializeRaceData(text))
                ownTime = own->GetFinalTime();
        }
        rows.Append(Ptr<GhostRankInfo>(new GhostRankInfo(0, nickname, ownTime)));
        SetRankingRows(rows);
        return;
    }
    // After a run, the player's last run is the only ghost of the next one.
    StateMachineState* top = GetTopState();
    if (top == nullptr || !top->IsDerived(StateFinished::TYPE))
        return;
    ClearRaceData();
    RemoveAvatars();
    if (Ptr<RaceDataBase> own = mOwnRaceData) {
        AddRaceData(own.Get());
        SetOwnRaceData(nullptr);
    }
}

bool RaceModeBase::CreateGhostAvatars(bool hide)
{
    bool created = true;
    for (int32_t i = 0; i < mGhostRaceData.GetQuantity(); ++i) {
        Ptr<RaceDataBase> record = mGhostRaceData[i];
        if (!record) {
            LogError("RaceModeBase::CreateGhostAvatars(): NULL RaceData for ghost %d", i);
            continue;
        }
        bool hidden = hide;
        if (!IsRaceType5() && !IsReplay() && i >= 1 && !IsGhostShown())
            hidden = true;
        created = CreateGhostAvatar(record, hidden) && created;
    }
    ClearRaceData();
    return created;
}

bool RaceModeBase::IsGhostShown() { return true; }

// ---- Hooks

void RaceModeBase::RemoveAvatars() { LogError("Ro3RaceModeBase: overwrite RemoveAvatars()!"); }

bool RaceModeBase::IsCameraAvatar(int32_t /*index*/)
{
    LogError("Ro3RaceModeBase: overwrite IsCameraAvatar()!");
    return false;
}

bool RaceModeBase::IsRaceDataValid(Ptr<RaceDataBase> /*raceData*/)
{
    LogError("Ro3RaceModeBase: overwrite IsRaceDataValid()!");
    return true;
}

RaceDataBase* RaceModeBase::GetLiveRaceData()
{
    LogError("Ro3RaceModeBase: overwrite GetLiveRaceData()!");
    return nullptr;
}

RaceDataBase* RaceModeBase::GetAvatarReplayRaceData(int32_t /*index*/)
{
    LogError("Ro3RaceModeBase: overwrite GetAvatarReplayRaceData()!");
    return nullptr;
}

int32_t RaceModeBase::GetAvatarQuantity()
{
    LogError("Ro3RaceModeBase: overwrite GetAvatarQuantity()!");
    return 0;
}

bool RaceModeBase::IsPlayerAvatarData(Ptr<RaceDataBase> /*raceData*/)
{
    LogError("Ro3RaceModeBase: overwrite IsPlayerAvatarData()!");
    return false;
}

bool RaceModeBase::CreateGhostAvatar(Ptr<RaceDataBase> /*raceData*/, bool /*flag*/)
{
    LogError("Ro3RaceModeBase: overwrite CreateGhostAvatar()!");
    return false;
}

// ---- Recording and replay speed

void RaceModeBase::SetRecordingAllowed(bool allowed) { mRecordingAllowed = allowed; }
bool RaceModeBase::IsRecordingAllowed() const { return mRecordingAllowed; }
bool RaceModeBase::IsRecording() const { return mRecording; }

bool RaceModeBase::StartRecording()
{
    if (!mRecordingAllowed || mRecording)
        return false;
    GuiStack* capture = dynamic_cast<GuiStack*>(mCaptureStack);
    if (capture != nullptr && capture->FindDialog(String("race_record")) == nullptr) {
        capture->SetTokenAlias(String("message"), String("message_record"));
        capture->OpenDialog(String("race_record"));
    }
    if (HudModeBase* hud = dynamic_cast<HudModeBase*>(mHudMode))
        hud->SetDrawSuppressed(true);
    mRecording = true;
    if (mRecorder != nullptr)
        return true;
    mFramesPerStep = 4;
    mRecorder = Capture::Create(GetRecordingSettings());
    if (mRecorder == nullptr) {
        LogError("RaceModeBase::StartRecording(): failed to initialize the recording");
        return false;
    }
    mRecorder->SetSubFrames(mFramesPerStep);
    if (!mRecorder->Initialize()) {
        LogError("RaceModeBase::StartRecording(): failed to initialize the recording");
        return false;
    }
    return true;
}

Capture::Settings RaceModeBase::GetRecordingSettings()
{
    Capture::Settings settings;
    Application* application = GetSystemApplication();
    Renderer* renderer = application != nullptr ? application->GetRenderer() : nullptr;
    if (application != nullptr && application->IsHqVideo() && renderer != nullptr) {
        settings.width = renderer->GetWidth();
        settings.height = renderer->GetHeight();
        settings.bitRate = 6000;
        settings.highQuality = true;
        return settings;
    }
    System* system = GetSystem();
    const int32_t screenWidth = system != nullptr ? system->GetWidth() : 0;
    const int32_t screenHeight = system != nullptr ? system->GetHeight() : 0;
    Profile* profile = dynamic_cast<Profile*>(ActiveProfile());
    if (profile == nullptr) {
        settings.width = screenWidth;
        settings.height = screenHeight;
        settings.bitRate = 6000;
        return settings;
    }
    settings.width = profile->GetVideoResolutionX();
    settings.height = profile->GetVideoResolutionY();
    settings.bitRate = profile->GetVideoBitrate();
    if (settings.width < 1 || settings.width > screenWidth) {
        settings.width = screenWidth;
        settings.height = screenHeight;
        settings.bitRate = 6000;
        profile->SetVideoResolution(settings.width, settings.height);
        profile->SetVideoBitrate(settings.bitRate);
    }
    return settings;
}

bool RaceModeBase::StopRecording()
{
    mRecording = false;
    if (HudModeBase* hud = dynamic_cast<HudModeBase*>(mHudMode))
        hud->SetDrawSuppressed(false);
    bool saved = false;
    if (mRecorder != nullptr) {
        saved = mRecorder->Finish();
        delete mRecorder;
        mRecorder = nullptr;
    }
    mFramesPerStep = 1;
    return saved;
}

void RaceModeBase::SuspendRecording()
{
    mRecording = false;
    if (GuiStack* capture = dynamic_cast<GuiStack*>(mCaptureStack))
        capture->CloseAll();
}

bool RaceModeBase::HasRecorder() const { return mRecorder != nullptr; }

std::wstring RaceModeBase::FormatSpeedLabel(int32_t index, float factor)
{
    wchar_t label[16];
    if (index >= 0)
        std::swprintf(label, 16, L"%dx", static_cast<int32_t>(factor));
    else
        std::swprintf(label, 16, L"%lcx", static_cast<wint_t>(factor == 0.5f ? 0xBD : 0xBC));
    return label;
}

const char* RaceModeBase::GetHelpSuffix(int32_t raceType)
{
    switch (raceType) {
    case 0:
        return "_Training";
    case 2:
        return "_Qualifying";
    case 3:
        return "_Tournament";
    case 8:
        return "_PrivateTournament";
    default:
        return nullptr;
    }
}

void RaceModeBase::InitSpeedTable()
{
    mSpeedTable.SetQuantity(0);
    for (const float speed : {1.0f, 0.5f, 0.25f, 0.125f})
        mSpeedTable.Append(speed);
    mSpeedIndex = 0;
}

void RaceModeBase::SetSpeedIndex(int32_t index)
{
    if (index < GetMinSpeedIndex() || index > GetMaxSpeedIndex())
        return;
    mSpeedIndex = index;
}

int32_t RaceModeBase::GetSpeedIndex() const { return mSpeedIndex; }

// Below 0 the replay runs slower (the table's entries), from 0 on faster (their
// inverses); an index past the table takes its last entry.
float RaceModeBase::GetSpeedFactor() const
{
    const int32_t count = mSpeedTable.GetQuantity();
    if (count == 0)
        return 1.0f;
    int32_t entry = mSpeedIndex < 0 ? -mSpeedIndex : mSpeedIndex;
    if (entry >= count)
        entry = count - 1;
    return mSpeedIndex < 0 ? mSpeedTable[entry] : 1.0f / mSpeedTable[entry];
}

int32_t RaceModeBase::GetMaxSpeedIndex() const { return 3; }
int32_t RaceModeBase::GetMinSpeedIndex() const { return -2; }

// ---- Server game

void RaceModeBase::SetServerGame(int32_t gameId, double seconds)
{
    Application* application = GetSystemApplication();
    mServerGameId = gameId;
    mServerGameExpiry = (application != nullptr ? application->GetTime() : 0.0) + seconds;
}

int32_t RaceModeBase::GetServerGameId() const { return mServerGameId; }

double RaceModeBase::GetServerGameTimeLeft() const
{
    Application* application = GetSystemApplication();
    return mServerGameExpiry - (application != nullptr ? application->GetTime() : 0.0);
}

double RaceModeBase::GetServerGameExpiry() const { return mServerGameExpiry; }
bool RaceModeBase::HasServerGameTime() const { return GetServerGameTimeLeft() > GetMinServerGameTime(); }
int32_t RaceModeBase::GetMinServerGameTime() const { return MIN_SERVER_GAME_SECONDS; }

int32_t RaceModeBase::ToWholeSeconds(double seconds)
{
    if (!(seconds > static_cast<double>(INT32_MIN)))
        return INT32_MIN;
    if (seconds >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(seconds);
}

int32_t RaceModeBase::GetServerGameDeadline() const
{
    Application* application = GetSystemApplication();
    const int32_t expiry = ToWholeSeconds(mServerGameExpiry);
    const int64_t soonest = static_cast<int64_t>(ToWholeSeconds(application != nullptr ? application->GetTime() : 0.0)) +
                            GetMinServerGameTime();
    if (soonest < expiry)
        return static_cast<int32_t>(soonest);
    return expiry;
}

// ---- Training races: the profile's stored runs are the game's.

bool RaceModeBase::LoadTrainingRace()
{
    if (!IsTrainingRace())
        return false;
    ClearRaceData();
    String text;
    if (!ReadTrainingRaceText(GetTrackName(), GetWeatherId(), text))
        return false;
    Ptr<RaceDataBase> record = DeserializeRaceData(text);
    if (!record) {
        LogError("Ro3RaceModeBase::LoadTrainingRace(): invalid training racedata, track=%s, weather=%d",
                 GetTrackName().GetText(), GetWeatherId());
        return false;
    }
    return AddRaceData(record.Get());
}

bool RaceModeBase::SaveTrainingRace()
{
    if (!IsTrainingRace())
        return false;
    RaceDataBase* run = GetLiveRaceData();
    if (run == nullptr)
        return false;
    const String trackName = GetTrackName();
    const int32_t weatherId = GetWeatherId();
    String storedText;
    Ptr<RaceDataBase> stored;
    if (ReadTrainingRaceText(trackName, weatherId, storedText))
        stored = DeserializeRaceData(storedText);
    if (!IsBetterTrainingRun(stored.Get(), run))
        return false;
    String text;
    if (!SerializeRaceData(Ptr<RaceDataBase>(run), text))
        return false;
    return StoreTrainingRaceText(trackName, weatherId, text);
}

void RaceModeBase::MarkTrainerGhost(RaceDataBase* raceData)
{
    Object* info = raceData != nullptr ? raceData->GetPlayerInfo() : nullptr;
    if (info == nullptr || !info->IsDerived(PlayerInfo::TYPE))
        return;
    auto* player = static_cast<PlayerInfo*>(info);
    std::wstring nickname = L"dialog_trainer";
    System* system = GetSystem();
    if (StringTable* strings = system != nullptr ? system->GetStringTable() : nullptr)
        strings->GetString(nickname, "dialog_trainer");
    player->SetNick(nickname);
    Application* application = GetSystemApplication();
    if (AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr)
        player->SetEdition(config->GetEdition());
}

bool RaceModeBase::IsBetterTrainingRun(const RaceDataBase* stored, const RaceDataBase* run)
{
    if (run == nullptr)
        return false;
    const int32_t storedCount = stored != nullptr ? stored->GetCheckpointCount() : 0;
    const int32_t storedLast = storedCount > 0 ? stored->GetCheckpointTime(storedCount - 1) : 0;
    const int32_t count = run->GetCheckpointCount();
    if (count > storedCount || storedCount == 0)
        return true;
    return count == storedCount && run->GetCheckpointTime(count - 1) < storedLast;
}

bool RaceModeBase::ReadTrainingRaceText(const String&, int32_t, String&) { return false; }
bool RaceModeBase::StoreTrainingRaceText(const String&, int32_t, const String&) { return false; }

int32_t RaceModeBase::GetRaceTypeIndex(int32_t raceType)
{
    switch (raceType) {
    case 0:
        return 0;
    case 2:
        return 1;
    case 3:
    case 4:
        return 2;
    case 8:
        return 3;
    default:
        return -1;
    }
}

bool RaceModeBase::IsReplayState(StateMachineState* state)
{
    return state != nullptr && (state->IsDerived(StateReplay::TYPE) || state->IsDerived(StateGhostReplay::TYPE));
}

bool RaceModeBase::IsStartMenuState(StateMachineState* state)
{
    return state != nullptr &&
           (state->IsDerived(StateStartMenu::TYPE) || state->IsDerived(StateGhostStartMenu::TYPE));
}

void RaceModeBase::DeliverPendingEvents(StateMachineState* target, const Rtti& type)
{
    if (target == nullptr)
        return;
    for (int32_t i = 0; i < mPendingEvents.GetQuantity(); ++i) {
        Ptr<Event> event = mPendingEvents[i];
        if (!event || !event->IsDerived(type))
            continue;
        target->HandleEvent(event.Get());
        for (int32_t k = i; k + 1 < mPendingEvents.GetQuantity(); ++k)
            mPendingEvents[k] = mPendingEvents[k + 1];
        mPendingEvents[mPendingEvents.GetQuantity() - 1] = nullptr;
        mPendingEvents.SetQuantity(mPendingEvents.GetQuantity() - 1);
        --i;
    }
}

void RaceModeBase::ClearPendingEvents()
{
    for (int32_t i = 0; i < mPendingEvents.GetQuantity(); ++i)
        mPendingEvents[i] = nullptr;
    mPendingEvents.SetQuantity(0);
}

void RaceModeBase::GetRaceTypeIcon(int32_t dataType, String& icon, String& dialog)
{
    switch (dataType) {
    case 0:
        icon = "icon_game_training";
        dialog = "dialog_training";
        break;
    case 1:
        icon = "icon_game_qual";
        dialog = "dialog_qualify";
        break;
    case 2:
    case 3:
        icon = "icon_game_race";
        dialog = "dialog_challenge";
        break;
    case 4:
        icon = "icon_player";
        dialog = "dialog_qualify";
        break;
    default:
        break;
    }
}

void RaceModeBase::GetRaceDataIcon(Ptr<RaceDataBase> raceData, String& icon, String& dialog)
{
    if (raceData)
        GetRaceTypeIcon(raceData->GetDataType(), icon, dialog);
}

void RaceModeBase::GetGhostIcon(bool isPlayer, String& icon, String& dialog)
{
    icon = isPlayer ? "icon_player" : "icon_ghost";
    dialog = isPlayer ? "dialog_player" : "dialog_ghost";
}

void RaceModeBase::SetRankingRows(const Array<Ptr<GhostRankInfo>>& rows) { mRankingRows = rows; }
const Array<Ptr<GhostRankInfo>>& RaceModeBase::GetRankingRows() const { return mRankingRows; }

// ---- Cameras

GhostRankInfo* RaceModeBase::GetRankInfo(int32_t index)
{
    if (index < 0 || index >= mRankingRows.GetQuantity())
        return nullptr;
    return mRankingRows[index].Get();
}

// The game's race mode makes the cameras of its track and hands them to SetCameras.
void RaceModeBase::InitCameras() { SetCameras(nullptr, Array<Ptr<Camera>>(), Array<Ptr<Camera>>()); }

void RaceModeBase::SetCameras(Camera* defaultFree, const Array<Ptr<Camera>>& raceCameras,
                              const Array<Ptr<Camera>>& replayCameras)
{
    mActiveCamera = -1;
    mRaceCameras.SetQuantity(0);
    mReplayCameras.SetQuantity(0);
    if (defaultFree != nullptr)
        mDefaultFreeCamera = defaultFree;
    if (!mDefaultFreeCamera) {
        FreeCamera* plain = new FreeCamera(45.0f, 0.25f, 1000.0f);
        mDefaultFreeCamera = plain;
    }
    // The default free camera flies through the terrain; the replay list's own
    // free camera keeps its collision.
    if (FreeCamera* free = dynamic_cast<FreeCamera*>(mDefaultFreeCamera.Get()))
        free->SetCollision(false);
    for (int32_t i = 0; i < raceCameras.GetQuantity(); ++i)
        mRaceCameras.Append(raceCameras[i]);
    for (int32_t i = 0; i < replayCameras.GetQuantity(); ++i)
        mReplayCameras.Append(replayCameras[i]);
    RestoreCameraChoice();
}

Camera* RaceModeBase::GetDefaultFreeCamera() const { return mDefaultFreeCamera.Get(); }

void RaceModeBase::NextCamera()
{
    const int32_t count = GetCameraCount();
    if (count > 0 && mActiveCamera != -1)
        SetCamera((mActiveCamera + 1) % count);
}

void RaceModeBase::PreviousCamera()
{
    const int32_t count = GetCameraCount();
    if (count > 0 && mActiveCamera != -1)
        SetCamera((mActiveCamera + count - 1) % count);
}

void RaceModeBase::SetCamera(int32_t index)
{
    Array<Ptr<Camera>>& cameras = GetCameraList();
    if (index < -1 || index >= cameras.GetQuantity())
        return;
    Camera* previous = GetActiveCamera();
    for (int32_t i = 0; i < cameras.GetQuantity(); ++i)
        if (cameras[i])
            cameras[i]->SetActive(false);
    mActiveCamera = index;
    Camera* active = index < 0 ? mDefaultFreeCamera.Get() : cameras[index].Get();
    if (active == nullptr)
        return;
    active->SetActive(true);
    SaveCameraChoice();
    if (!active->IsDerived(SplineCamera::TYPE))
        active->Reset();
    if (active->IsDerived(FreeCamera::TYPE) && previous != nullptr && previous != active)
        active->SetFrame(previous->GetLocation(), previous->GetLocal().GetMatrix());
}

Camera* RaceModeBase::GetActiveCamera()
{
    if (mActiveCamera == -1)
        return mDefaultFreeCamera.Get();
    if (mActiveCamera < 0 || mActiveCamera >= GetCameraCount())
        return nullptr;
    return GetCameraList()[mActiveCamera].Get();
}

Camera* RaceModeBase::GetChosenCamera() { return RaceModeBase::GetActiveCamera(); }

std::wstring RaceModeBase::GetCameraDialogText()
{
    Camera* camera = GetChosenCamera();
    if (camera == nullptr)
        return std::wstring();
    const String key = String("dialog_camera_") + camera->GetTypeName();
    std::wstring text;
    System* system = GetSystem();
    StringTable* strings = system != nullptr ? system->GetStringTable() : nullptr;
    if (strings == nullptr || !strings->GetString(text, key))
        return std::wstring();
    return text;
}

Array<Ptr<Camera>>& RaceModeBase::GetCameraList()
{
    return mReplay || IsRaceType5() ? mReplayCameras : mRaceCameras;
}

bool RaceModeBase::SetCameraByName(const String& name)
{
    Array<Ptr<Camera>>& cameras = GetCameraList();
    for (int32_t i = 0; i < cameras.GetQuantity(); ++i) {
        if (cameras[i] && cameras[i]->GetTypeName() == name) {
            SetCamera(i);
            return true;
        }
    }
    SetCamera(0);
    return false;
}

void RaceModeBase::SaveCameraChoice()
{
    Camera* camera = mActiveCamera >= 0 ? GetChosenCamera() : nullptr;
    Profile* profile = dynamic_cast<Profile*>(ActiveProfile());
    if (camera == nullptr || profile == nullptr)
        return;
    if (mReplay || IsRaceType5())
        profile->SetVideoCamera(camera->GetTypeName());
    else
        profile->SetCamera(camera->GetTypeName());
}

void RaceModeBase::RestoreCameraChoice()
{
    Array<Ptr<Camera>>& cameras = GetCameraList();
    for (int32_t i = 0; i < cameras.GetQuantity(); ++i)
        if (cameras[i])
            cameras[i]->Reset();
    Profile* profile = dynamic_cast<Profile*>(ActiveProfile());
    String name;
    if (profile != nullptr)
        name = mReplay || IsRaceType5() ? profile->GetVideoCamera() : profile->GetCamera();
    SetCameraByName(name);
}

int32_t RaceModeBase::GetCameraCount() { return GetCameraList().GetQuantity(); }

// ---- Start

void RaceModeBase::StartRace()
{
    bool ghostChanged = false;
    if (ModeState* ghostMenu = GetStateGhostStartMenu()) {
        if (ghostMenu->IsDerived(StateGhostStartMenu::TYPE))
            ghostChanged = static_cast<StateGhostStartMenu*>(ghostMenu)->GetGhostChanged();
    }
    if (IsTrainingRace()) {
        ChangeToStarting();
        return;
    }
    Application* application = GetSystemApplication();
    const bool broadcastClient = application != nullptr && application->IsBroadcastClient();
    if (HasServerGameTime() && !broadcastClient && !ghostChanged)
        ChangeToStarting();
    else
        ChangeToNewGame();
}

// ---- Tables and texts

String RaceModeBase::GetWeatherName(int32_t weatherId)
{
    return WeatherNames::NameOf(weatherId);
}

int32_t RaceModeBase::GetWeatherId(const String& name)
{
    return WeatherNames::IdOf(name);
}

std::wstring RaceModeBase::FormatTime(int32_t milliseconds, int32_t digits)
{
    wchar_t text[32];
    if (milliseconds == 0) {
        std::wstring blank = L" -:--";
        if (digits > 0)
            blank += L"." + std::wstring(static_cast<size_t>(digits < 8 ? digits : 8), L'-');
        return blank;
    }
    const wchar_t sign = milliseconds < 0 ? L'-' : L' ';
    // In 64 bits: the magnitude of the lowest int does not fit 32.
    const int64_t magnitude = milliseconds < 0 ? -int64_t(milliseconds) : int64_t(milliseconds);
    const int64_t minutes = magnitude / 60000;
    const int64_t seconds = magnitude / 1000 - 60 * minutes;
    int64_t fraction = magnitude % 1000;
    for (int32_t d = digits; d < 3; ++d)
        fraction /= 10;
    if (digits > 0)
        std::swprintf(text, 32, L"%lc%lld:%02lld.%0*lld", static_cast<wint_t>(sign), static_cast<long long>(minutes),
                      static_cast<long long>(seconds), digits < 8 ? digits : 8, static_cast<long long>(fraction));
    else
        std::swprintf(text, 32, L"%lc%lld:%02lld", static_cast<wint_t>(sign), static_cast<long long>(minutes),
                      static_cast<long long>(seconds));
    return text;
}

std::wstring RaceModeBase::FormatTimeDifference(int32_t milliseconds)
{
    wchar_t text[32];
    const wchar_t sign = milliseconds < 0 ? L'-' : L'+';
    const int64_t magnitude = milliseconds < 0 ? -int64_t(milliseconds) : int64_t(milliseconds);
    if (magnitude < 60000)
        std::swprintf(text, 32, L"%lc %lld.%03lld", static_cast<wint_t>(sign),
                      static_cast<long long>(magnitude / 1000), static_cast<long long>(magnitude % 1000));
    else
        std::swprintf(text, 32, L"%lc %lld:%02lld", static_cast<wint_t>(sign),
                      static_cast<long long>(magnitude / 60000), static_cast<long long>(magnitude / 1000 % 60));
    return text;
}

std::wstring RaceModeBase::FormatHours(int32_t seconds)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

} // namespace Ro3
