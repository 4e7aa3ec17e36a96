/*
 * Drives the cash race mode from login to race. Start leads to the login state, and the registered
 * cash states then steer the flow by switching among themselves. On each frame Update refreshes
 * the cameras and the scene and, when the top state allows it, sends a poll. Pushed updates come
 * back through HandleEvent into ApplyUpdate, which stores ready-made texts for the lobby and marks
 * it for a redraw. The scene helpers share mSceneBound, so none of them touches a course that was
 * not bound to the renderer.
 */
#include "skier/cash/CashMode.h"

#include "ads/AdManager.h"
#include "ads/PlayerStatistics.h"
#include "app/config/AppConfig.h"
#include "app/application/Application.h"
#include "app/resources/ResourceManager.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "app/text/StringTable.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "gui/stack/GuiStack.h"
#include "media/input/KeyEvent.h"
#include "profile/store/Controls.h"
#include "profile/store/Profile.h"
#include "race/records/RaceData.h"
#include "race/resources/SkierResource.h"
#include "race/resources/TrackResource.h"
#include "render/Renderer.h"
#include "race/mode/RaceSkier.h"
#include "scene/DlodNode.h"
#include "scene/Node.h"
#include "skier/model/SkierModel.h"
#include "skier/skier/Skier.h"
#include "skier/avatar/Avatar.h"
#include "skier/cash/CashCommands.h"
#include "skier/cash/CashLobbyStates.h"
#include "skier/cash/CashProtocol.h"
#include "skier/cash/CashRaceStates.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CashMode, "CashMode", RaceMode);

namespace {

const std::wstring kNoTimeText = L"-:--.---";

// Walks the scene graph depth first and gives the camera to every level-of-detail node at or below
// the given node. Children that are not nodes cannot contain further levels, so they are skipped.
// A null camera is passed on as well; ReleaseScene uses this to clear the pointers.
void SetLodCameraBelow(Node* node, Camera* camera)
{
    if (node == nullptr)
        return;
    if (node->IsDerived(DlodNode::TYPE))
        static_cast<DlodNode*>(node)->SetLodCamera(camera);
    for (int32_t i = 0; i < node->GetQuantity(); ++i) {
        Spatial* child = node->GetChild(i);
        if (child != nullptr && child->IsDerived(Node::TYPE))
            SetLodCameraBelow(static_cast<Node*>(child), camera);
    }
}

} // namespace

// mAntes gets its three elements here because ApplyUpdate writes them by index without resizing.
// mKeyFlags is a plain array without an initializer, so ClearKeyFlags must run before the first
// PollKeys compares against it.
CashMode::CashMode()
    : mAntes(3), mTopTime(0), mAcquireMode(0), mAcquireCounter(0), mDeadline(0), mRaceHash(0),
      mPlayerSkier(nullptr), mOpponentSkier(nullptr), mOnlineOverlay(nullptr), mAnteOverlay(nullptr),
      mLobbyRefresh(false), mPollClock(0.0), mProtocol(std::make_unique<CashProtocol>())
{
    mTopTimeText = kNoTimeText;
    mChallengerText = FormatTime(0, 3) + L" - " + FormatTime(0, 3);
    ClearKeyFlags();
}

CashMode::~CashMode()
{
    // The racers hold nodes of the scene; they go before it leaves the renderer.
    RemoveAvatars();
    ReleaseScene();
}

void CashMode::SetupScene()
{
    // A repeated set-up first takes the earlier scene out of the renderer; otherwise it would be
    // bound a second time below.
    ReleaseScene();
    TrackResource* track = GetTrackResource();
    Node* scene = track != nullptr ? track->GetSceneRoot() : nullptr;
    // The levels of detail need their camera before the race mode's set-up
    // first updates the scene.
    SetLodCameraBelow(scene, GetActiveCamera());
    RaceMode::SetupScene();
    System* system = GetSystem();
    Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
    // Leaving here keeps mSceneBound false, which turns SetLodCameras, the scene update in Update
    // and ReleaseScene into no-ops.
    if (scene == nullptr || renderer == nullptr) {
        LogError("CashMode::SetupScene: track %d has no scene to draw", GetTrackId());
        return;
    }
    // The race mode binds only the sky box; the course, its trees and the
    // skiers (whose models hang in the scene) are drawn under a sun.
    mSun.ShineOn(scene);
    scene->Bind(renderer, nullptr);
    scene->UpdateGS(0.0, true);
    scene->UpdateRS();
    // The flag has to be set before SetLodCameras, which returns at once without it. Clearing the
    // remembered camera makes the following call walk the whole course again, even if the camera
    // is the one used before.
    mSceneBound = true;
    mSceneLodCamera = nullptr;
    SetLodCameras(GetActiveCamera());
}

// The course is walked only when the camera changes, since that visits the whole graph. The
// racers' models get the camera on each call, because a skier can join after the course was last
// walked and would otherwise have none.
void CashMode::SetLodCameras(Camera* camera)
{
    if (!mSceneBound || camera == nullptr)
        return;
    if (camera != mSceneLodCamera) {
        TrackResource* track = GetTrackResource();
        SetLodCameraBelow(track != nullptr ? track->GetSceneRoot() : nullptr, camera);
        mSceneLodCamera = camera;
    }
    for (int32_t i = 0; i < GetAvatarQuantity(); ++i) {
        auto* racer = dynamic_cast<RaceSkier*>(GetAvatar(i));
        Skier* skier = racer != nullptr ? racer->GetSkier() : nullptr;
        if (skier != nullptr && skier->GetSkierModel() != nullptr)
            skier->GetSkierModel()->SetLodCamera(camera);
    }
}

void CashMode::ReleaseScene()
{
    if (!mSceneBound)
        return;
    mSceneBound = false;
    TrackResource* track = GetTrackResource();
    Node* scene = track != nullptr ? track->GetSceneRoot() : nullptr;
    if (scene != nullptr) {
        // The nodes hold a plain camera pointer, so it is cleared before the scene is unbound; a
        // track resource that outlives this mode then keeps no pointer to one of its cameras.
        SetLodCameraBelow(scene, nullptr);
        scene->Unbind();
    }
    mSceneLodCamera = nullptr;
}

void CashMode::InitCameras() { mGameCameras.Init(*this); }

Camera* CashMode::GetActiveCamera()
{
    return mGameCameras.ChooseActiveCamera(*this, RaceMode::GetActiveCamera());
}

void CashMode::Initialize()
{
    RaceMode::Initialize();
    CreateCashStates();
}

void CashMode::CreateCashStates()
{
    // The registered order: start menu, acquire, starting, paused, racing,
    // finished race, finished, replay, get replay, login, logout, bad connection.
    RegisterState(new StateCashStartMenu());
    RegisterState(new StateCashAcquireGame());
    RegisterState(new StateCashStarting());
    RegisterState(new StateCashPaused());
    RegisterState(new StateCashRacing());
    RegisterState(new StateCashFinishedRace());
    RegisterState(new StateCashFinished());
    RegisterState(new StateCashReplay());
    RegisterState(new StateCashGetReplay());
    RegisterState(new StateCashLogin());
    RegisterState(new StateCashLogout());
    RegisterState(new StateCashBadConnection());
}

double CashMode::GetNow()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? application->GetTime() : 0.0;
}

void CashMode::Update(double frameTime)
{
    SetLodCameras(GetActiveCamera());
    // A long frame is cut to the maximum step, so after a stall the race continues from where it
    // was instead of jumping ahead.
    RaceMode::Update(std::min(frameTime, MAX_FRAME_SECONDS));
    if (mSceneBound) {
        // The course's own animations and the racers' nodes in it move with the race.
        TrackResource* track = GetTrackResource();
        if (track != nullptr && track->GetSceneRoot() != nullptr)
            track->GetSceneRoot()->UpdateGS(GetRaceClock(), true);
    }
    // An idle client asks for what the server pushed meanwhile; a poll never
    // cancels another request.
    StateMachineState* top = GetTopState();
    // The top state is read after the race mode's update, which may have changed it. A state that
    // is not a cash state, or one that does not ask for polling, stops the poll here. Queued
    // commands or a busy network only postpone it: mPollClock stays as it is, so an overdue poll
    // goes out on the first free frame.
    auto* waiting = dynamic_cast<CashModeState*>(top);
    if (waiting == nullptr || !waiting->PollsServer() || mProtocol->HasQueuedCommands() ||
        CashProtocol::IsNetworkBusy())
        return;
    const double now = GetNow();
    if (now < mPollClock + kPollSeconds)
        return;
    // The clock restarts from the current time rather than advancing by the interval. With the
    // interval of 2 s, a poll due at 12.0 but sent at 15.0 is followed by one at 17.0 at the
    // earliest, not by a burst making up for the missed ones.
    mPollClock = now;
    mProtocol->QueueCommand(new CashCmdWait(top));
    mProtocol->Flush(top);
}

bool CashMode::HandleEvent(Event* event)
{
    if (event == nullptr)
        return false;
    if (event->IsDerived(CashPushEventUpdate::TYPE)) {
        ApplyUpdate(*static_cast<CashPushEventUpdate*>(event));
        return true;
    }
    // In developer mode the skier sees each key event first, but the event still goes on to the
    // race mode. Only key 4 in state 0 is consumed, after Beam.
    if (event->IsDerived(KeyEvent::TYPE) && Application::IsDeveloperMode() && mPlayerSkier != nullptr) {
        auto* key = static_cast<KeyEvent*>(event);
        mPlayerSkier->HandleDebugKey(key);
        if (key->GetKey() == 4 && key->GetState() == 0) {
            mPlayerSkier->Beam();
            return true;
        }
    }
    return RaceMode::HandleEvent(event);
}

// Replaces the stored server data as a whole: the match list is rebuilt, so a match absent from
// this update disappears from the lobby. Each entry is copied because the update is const, then
// completed with the profile's nickname and display texts. Without an active profile the own name
// is empty.
void CashMode::ApplyUpdate(const CashPushEventUpdate& update)
{
    for (int32_t i = 0; i < 3; ++i)
        mAntes[i] = update.GetAnte(i);
    mBalanceText = update.GetBalance();
    mMatches.clear();
    std::wstring nick;
    Application* application = GetSystemApplication();
    if (auto* profile = dynamic_cast<Profile*>(application != nullptr ? application->GetActiveProfile() : nullptr))
        nick = profile->GetNickname();
    for (const CashUpdateInfo& listed : update.GetMatches()) {
        if (static_cast<int32_t>(mMatches.size()) >= CashPushEventUpdate::kMaxMatches)
            break;
        CashUpdateInfo match = listed;
        match.own.name = nick;
        match.own.totalTimeText = FormatTimeOrDash(match.own.totalTime, 3);
        match.own.timeText = FormatTimeOrDash(match.own.time, 3);
        match.opponent.totalTimeText = FormatTimeOrDash(match.opponent.totalTime, 3);
        match.opponent.timeText = FormatTimeOrDash(match.opponent.time, 3);
        // Once both runs are in (or their time is up), a run without a time
        // is one that gave up: each side is told so, not shown a dash.
        if (IsMatchRaced(match.state)) {
            // The running time alone decides, and both texts are replaced. In a raced match with
            // own time 0 and opponent time 61500, only the own side reads as given up; in an
            // "open" match the same 0 keeps the dashes set above.
            for (CashUpdateInfo::Racer* racer : {&match.own, &match.opponent}) {
                if (racer->time <= 0)
                    racer->timeText = racer->totalTimeText = GaveUpText();
            }
        }
        mMatches.push_back(match);
    }
    if (!mMatches.empty()) {
        const CashUpdateInfo& newest = mMatches.front();
        LogInfo("CashMode: the lobby shows balance %s; match %s %s, %s against %s",
                Utf8FromWide(mBalanceText).c_str(), Utf8FromWide(newest.matchId).c_str(),
                Utf8FromWide(newest.state).c_str(), Utf8FromWide(newest.own.timeText).c_str(),
                Utf8FromWide(newest.opponent.timeText).c_str());
    } else {
        LogInfo("CashMode: the lobby shows balance %s; no matches", Utf8FromWide(mBalanceText).c_str());
    }
    mTopTime = update.GetTopTime();
    mTopTimeText = FormatTimeOrDash(mTopTime, 3);
    mChallengerText = FormatTime(update.GetTopTimeFast(), 3) + L" - " + FormatTime(update.GetTopTimeSlow(), 3);
    // Raised last, once all the texts are in place.
    mLobbyRefresh = true;
}

// Reading the mark also clears it, so several updates arriving before the lobby looks lead to a
// single redraw. IsLobbyRefreshPending looks without clearing.
bool CashMode::TakeLobbyRefresh()
{
    const bool pending = mLobbyRefresh;
    mLobbyRefresh = false;
    return pending;
}

const std::wstring& CashMode::GetAnte(int32_t index) const
{
    // The result is a reference, so the empty text for an index out of range has to outlive the
    // call.
    static const std::wstring none;
    return index >= 0 && index < static_cast<int32_t>(mAntes.size()) ? mAntes[index] : none;
}

void CashMode::Start()
{
    RaceMode::Start();
    RemoveMenuBackAds();
    ChangeStateByType(StateCashLogin::TYPE);
}

void CashMode::ChangeToStartMenu() { ChangeStateByType(StateCashStartMenu::TYPE); }

void CashMode::ChangeToStarting() { ChangeStateByType(StateCashStarting::TYPE); }

void CashMode::ChangeToPaused() { ChangeStateByType(StateCashPaused::TYPE); }

void CashMode::ChangeToFinished() { ChangeStateByType(StateCashFinished::TYPE); }

// The null check matters: without it a null racer would match a mOpponentSkier that is not set and
// be given the reported time.
int32_t CashMode::GetReportedFinalTime(Avatar* racer) const
{
    return racer != nullptr && racer == mOpponentSkier ? mReportedOpponentTime : 0;
}

void CashMode::RemoveAvatars()
{
    // These are plain pointers to racers held by the race mode's list. They are dropped before the
    // list is emptied so that nothing can reach a removed skier through them, and the reported
    // time goes along because it belongs to that opponent.
    mPlayerSkier = nullptr;
    mOpponentSkier = nullptr;
    mReportedOpponentTime = 0;
    RaceMode::RemoveAvatars();
}

int32_t CashMode::GetCashTrackId()
{
    System* system = GetSystem();
    Application* application = GetSystemApplication();
    String text;
    if (system != nullptr && system->GetOptions() != nullptr && system->GetOptions()->GetString("cashtrackid", text) > 0) {
        // Text that is not a number becomes 0 and then has to pass the same name check as any
        // other track. A track without a configured name is logged, and the choice falls through
        // to the defaults below.
        const int32_t track = atoi(text.GetText());
        AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
        if (config != nullptr && !config->GetTrackName(track).IsEmpty())
            return track;
        LogError("CashMode: cashtrackid '%s' is no configured track", text.GetText());
    }
    // A content without the cash track (the demo has one track) races on track 1.
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    if (config != nullptr && config->GetTrackName(kTrackId).IsEmpty() && !config->GetTrackName(1).IsEmpty())
        return 1;
    return kTrackId;
}

bool CashMode::StartDefaultRace()
{
    // A record left from the previous race must not appear as the opponent in this one, so it goes
    // before anything can fail.
    mOpponentRecord = nullptr;
    Application* application = GetSystemApplication();
    auto* profile = dynamic_cast<Profile*>(application != nullptr ? application->GetActiveProfile() : nullptr);
    // Without a profile the controls become null; PollKeys then treats each action as having no
    // key, and the skier gets no input.
    SetControls(profile != nullptr ? profile->GetStoredControls().Get() : nullptr);
    ClearKeyFlags();
    if (!Init(GetCashTrackId(), kWeatherId, kRaceType, 0))
        return false;
    if (ResourceManager* resources = application != nullptr ? application->GetResourceManager() : nullptr)
        SetSkierResource(static_cast<SkierResource*>(resources->GetResource(SkierResource::TYPE, false)));
    return true;
}

void CashMode::SetControls(Controls* controls) { mControls = controls; }

void CashMode::SetCashProtocol(CashProtocol* protocol)
{
    // Null is ignored, which keeps mProtocol set at all times; Update uses it without a check.
    if (protocol != nullptr)
        mProtocol.reset(protocol);
}

void CashMode::SetPlayerSkier(Avatar* avatar)
{
    // Null only clears the pointer and leaves the list of racers untouched.
    mPlayerSkier = avatar;
    if (avatar != nullptr)
        AddAvatar(avatar);
}

bool CashMode::SetOpponentRaceData(RaceData* record)
{
    // The old record is dropped before the checks, so a rejected one leaves the mode without an
    // opponent record instead of with the previous one.
    mOpponentRecord = nullptr;
    if (record == nullptr)
        return true;
    if (record->GetTrackId() != GetTrackId() || !HasCompatibleRaceType(record)) {
        LogError("incompatible ghost, trackid or racetype differs");
        return false;
    }
    mOpponentRecord = record;
    return false;
}

void CashMode::AddRaceToStatistics(RaceData* record)
{
    if (record == nullptr)
        return;
    Application* application = GetSystemApplication();
    auto* ads = dynamic_cast<AdManager*>(application != nullptr ? application->GetAdManager() : nullptr);
    PlayerStatistics* statistics = ads != nullptr ? ads->GetPlayerStatistics() : nullptr;
    if (statistics == nullptr)
        return;
    statistics->AddRaceResult(GetTrackId(), -1, record->GetWeatherId(), 0, record->GetFinalTime(),
                              record->GetDistance(), 1, record->GetFinishState() == RaceData::FINISHED ? 1 : 0, 1,
                              record->GetTopSpeed(), record->GetMaxJumpDist(), 0);
}

Avatar* CashMode::CreateCashPlayerSkier(Object* playerInfo, Object* appearance, int32_t bestTimeBefore)
{
    // The stored race hash goes into the new skier, so SetRaceHash has to come before this call.
    mPlayerSkier = CreatePlayerSkier(playerInfo, appearance, mRaceHash, bestTimeBefore);
    return mPlayerSkier;
}

// Closes what the kind no longer wants, then opens what is missing; an overlay that is wanted and
// already open stays untouched. Going from kind 1 to 4 closes only the online time, and going back
// opens it again. Without a GUI stack the pointers of unwanted overlays are still forgotten, but
// nothing is opened.
void CashMode::SetOverlays(int32_t kind)
{
    const bool online = kind != 0 && kind != 4;
    const bool ante = kind != 0;
    GuiStack* stack = dynamic_cast<GuiStack*>(GetGuiStack());
    if (mOnlineOverlay != nullptr && !online) {
        if (stack != nullptr)
            stack->CloseDialog(mOnlineOverlay, 0);
        mOnlineOverlay = nullptr;
    }
    if (mAnteOverlay != nullptr && !ante) {
        if (stack != nullptr)
            stack->CloseDialog(mAnteOverlay, 0);
        mAnteOverlay = nullptr;
    }
    if (stack == nullptr)
        return;
    if (mOnlineOverlay == nullptr && online)
        mOnlineOverlay = stack->OpenHud("onlinetime", 0, 0, 0, 0.0f);
    if (mAnteOverlay == nullptr && ante) {
        // The stake is put into the token only when the overlay opens. A stake selected while it
        // is showing is not passed on here until kind 0 has closed it.
        stack->SetTokenText("cash_ante_ante", mSelectedAnte);
        mAnteOverlay = stack->OpenHud("cash_ante", 0, 0, 0, 0.0f);
    }
}

void CashMode::ClearKeyFlags() { std::fill(std::begin(mKeyFlags), std::end(mKeyFlags), false); }

// Compares each key with its stored flag and acts only on a difference, so a held key is reported
// once when pressed and once when released. After ClearKeyFlags a key still held counts as newly
// pressed at the next poll.
bool CashMode::PollKeys()
{
    if (mPlayerSkier == nullptr)
        return false;
    System* system = GetSystem();
    bool changed = false;
    for (int32_t i = 0; i < kControlCount; ++i) {
        const int32_t key = mControls ? mControls->GetKey(i, 0) : -1;
        // Device in the high byte, key in the low one; anything else is no key.
        const bool pressed = system != nullptr && key >= 0 && key <= 0xFFFF && system->IsKeyDown(key);
        if (pressed == mKeyFlags[i])
            continue;
        mKeyFlags[i] = pressed;
        changed = true;
        // Actions 5 to 8 stop at their flags, which GetKeyFlag exposes; they still count as a
        // change for the caller.
        if (i <= 4)
            mPlayerSkier->ApplyKeyInput(i, pressed);
    }
    return changed;
}

// Works by exclusion: an empty state, "open", "racing" and "-" are not raced, and any other text
// counts as raced, including a state this client does not know.
bool CashMode::IsMatchRaced(const std::wstring& state)
{
    return !state.empty() && state != L"open" && state != L"racing" && state != L"-";
}

std::wstring CashMode::LocalText(const char* key, const wchar_t* fallback)
{
    std::wstring text;
    System* system = GetSystem();
    StringTable* strings = system != nullptr ? system->GetStringTable() : nullptr;
    // The fallback covers a missing string table, an unknown key and an entry that is present but
    // empty, so the caller gets the fallback rather than a blank text.
    if (strings == nullptr || !strings->GetString(text, key) || text.empty())
        text = fallback;
    return text;
}

std::wstring CashMode::GaveUpText() { return LocalText("cash_gaveup", L"gave up"); }

std::wstring CashMode::FormatTimeOrDash(int32_t milliseconds, int32_t digits)
{
    if (milliseconds <= 0)
        return kNoTimeText;
    return FormatTime(milliseconds, digits);
}

} // namespace Ro3
