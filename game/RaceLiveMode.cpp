#include "game/RaceLiveMode.h"

#include "ads/AdManager.h"
#include "ads/PlayerStatistics.h"
#include "app/application/Application.h"
#include "app/application/GuiSystemAccess.h"
#include "app/application/KeyEventFields.h"
#include "app/application/ServiceFactories.h"
#include "app/config/AppConfig.h"
#include "app/modes/ModeState.h"
#include "app/resources/ResourceManager.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/scene/PolySoup.h"
#include "core/scene/SegmentedCurve.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "effects/ecomaps/FeatureMap.h"
#include "game/Game.h"
#include "effects/particles/ParticleSystem.h"
#include "game/ParticleResource.h"
#include "gui/stack/GuiStack.h"
#include "game/live/LiveBroadcastLook.h"
#include "game/live/LiveRunStatistics.h"
#include "game/live/StateRaceLiveDisqualified.h"
#include "game/live/StateRaceLiveFinishPt.h"
#include "game/live/StateRaceLiveFinished.h"
#include "game/live/StateRaceLiveGhostReplay.h"
#include "game/live/StateRaceLiveGhostStartMenu.h"
#include "game/live/StateRaceLiveGhostVideoMenu.h"
#include "game/live/StateRaceLiveNewGame.h"
#include "game/live/StateRaceLivePaused.h"
#include "game/live/StateRaceLiveRacing.h"
#include "game/live/StateRaceLiveReplay.h"
#include "game/live/StateRaceLiveResume.h"
#include "game/live/StateRaceLiveSaveRace.h"
#include "game/live/StateRaceLiveSendGame.h"
#include "game/live/StateRaceLiveStarting.h"
#include "net/records/PlayerInfo.h"
#include "profile/store/Controls.h"
#include "race/live/LiveBroadcastList.h"
#include "race/live/StateRaceLiveFriend.h"
#include "race/menus/RaceMenuSupport.h"
#include "race/menus/StateGhost.h"
#include "race/live/StateRaceLiveStartMenu.h"
#include "profile/store/Profile.h"
#include "race/records/RaceData.h"
#include "race/records/RaceRecordText.h"
#include "race/states/RaceStateRules.h"
#include "race/hud/HudMode.h"
#include "race/mode/RaceSkier.h"
#include "skier/avatar/Avatar.h"
#include "skier/model/SkierModel.h"
#include "skier/skier/Skier.h"
#include "media/input/KeyEvent.h"
#include "race/resources/MaterialP.h"
#include "race/resources/SkierResource.h"
#include "race/resources/TrackResource.h"
#include "render/Renderer.h"
#include "scene/CameraProjections.h"
#include "scene/DlodNode.h"
#include "scene/billboards/LensflareNode.h"
#include "race/cameras/FirstPersonCameraQV.h"
#include "race/cameras/TransitionCameraQV.h"
#include "scene/cameras/ReplayCamera.h"
#include "scene/cameras/SplineCamera.h"
#include "scene/cameras/ThirdPersonCamera.h"
#include "profile/config/GameAppConfig.h"
#include "profile/config/TrackReaders.h"
#include "scene/animation/SkinningController.h"
#include "scene/Node.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(RaceLiveMode, "RaceLiveMode", RaceMode);

namespace {

// The engine's codes of F5, the developer's beam along the track, of F4
// (with Shift the scene tree), of F2 and F3.
constexpr int32_t kKeyBeam = 4;
constexpr int32_t kKeySceneTree = 3;
constexpr int32_t kKeyLiveF2 = 1;
constexpr int32_t kKeyLiveF3 = 2;

// Metres down the course where the camera looks from behind.
constexpr float kLiveViewStart = 2.0f;

Renderer* LiveModeRenderer()
{
    System* system = GetSystem();
    return system != nullptr ? system->GetRenderer() : nullptr;
}

// Every level-of-detail node below the node chooses by the distance to the camera.
void SetLiveLodCamera(Node* node, Camera* camera)
{
    if (node == nullptr)
        return;
    if (node->IsDerived(DlodNode::TYPE))
        static_cast<DlodNode*>(node)->SetLodCamera(camera);
    for (int32_t i = 0; i < node->GetQuantity(); ++i) {
        Spatial* child = node->GetChild(i);
        if (child != nullptr && child->IsDerived(Node::TYPE))
            SetLiveLodCamera(static_cast<Node*>(child), camera);
    }
}

} // namespace

RaceLiveMode::RaceLiveMode()
    : mStartValue(0), mSceneReady(false), mSkyBoxBound(false),
      mPlayerAvatar(nullptr), mLastBroadcastFrame(-1), mHiddenWordPosition(0), mHiddenWordHud(nullptr), mRaceExtra(-1),
      mRestartKeyEnabled(true), mBroadcastId(0)
{
    ClearControls();
}

void RaceLiveMode::SetSkiSettings(int32_t carve, int32_t grip, int32_t speed)
{
    mSkiSettings.carve = carve;
    mSkiSettings.grip = grip;
    mSkiSettings.speed = speed;
    mSkiSettings.locked = true;
}

ParticleResource* RaceLiveMode::GetParticleResource() const { return mParticles.Get(); }

ParticleSystem* RaceLiveMode::GetSnowSystem(int32_t kind)
{
    if (!mParticles || kind < 0 || kind > 1)
        return nullptr;
    return mParticles->GetSnowSystem(kind);
}

PerspectiveCamera* RaceLiveMode::GetCamera() const { return mCamera.Get(); }

void RaceLiveMode::InitCameras()
{
    mGameCameras.Init(*this);
    InitStartCameras();
}

bool RaceLiveMode::ComputeStartHouseFrame(const SegmentedCurvef& course, float startDistance, float rotate,
                                          float height, float back, Vector3f& location, Vector3f& right,
                                          Vector3f& up, Vector3f& direction)
{
    const Vector3f start = course.GetPosition(startDistance);
    Vector3f tangent;
    if (!course.GetTangent(course.GetParameterAt(startDistance), tangent))
        return false;
    tangent.y = 0.0f;
    if (!(tangent.Length() > 1e-6f))
        return false;
    tangent.Normalize();
    // Facing back up the course, towards the skier in the start house.
    const Vector3f facing = -tangent;
    Vector3f side = facing.Cross(Vector3f(0.0f, 1.0f, 0.0f));
    side.Normalize();
    // Tilted down by rotate: the camera stands above the start and looks at it.
    direction = Matrix3f::FromAxisAngle(side, -rotate * 3.14159265f / 180.0f) * facing;
    direction.Normalize();
    right = direction.Cross(Vector3f(0.0f, 1.0f, 0.0f));
    right.Normalize();
    up = right.Cross(direction);
    up.Normalize();
    location = start - direction * back + Vector3f(0.0f, height, 0.0f);
    return true;
}

void RaceLiveMode::InitStartCameras()
{
    mStartSplineCamera = nullptr;
    mStartHouseCamera = nullptr;
    mTransitionCamera = nullptr;
    // The mode makes its cameras when it is set up, before it has a course,
    // and again when the race starts: the start cameras need the course.
    SegmentedCurvef* course = GetTrackCurve();
    if (course == nullptr)
        return;
    TrackResource* track = GetTrackResource();
    SegmentedCurvef* startCurve = nullptr;
    if (track != nullptr) {
        for (const Ptr<SegmentedCurvef>& spline : track->GetSplines()) {
            if (spline && spline->GetName() == "start") {
                startCurve = spline.Get();
                break;
            }
        }
    }
    if (startCurve == nullptr)
        LogError("RaceLiveMode::InitCameras: failed to get start spline");
    mStartSplineCamera = new SplineCamera(false, startCurve, 10.0f, 45.0f, 0.25f, 1000.0f);
    mStartSplineCamera->SetLocation(course->GetPosition(course->GetDistanceAtParameter(0.0f)), true);

    // The track's view of its start house; a track without one is seen from
    // 6 m down the course looking 10 degrees down. The camera's centre passes
    // the height above the start point: 1 m, the middle of a standing skier,
    // frames the whole skier (2 m aims over its head and cuts off its skis).
    float rotate = 10.0f;
    float height = 1.0f;
    float back = 6.0f;
    Application* application = GetSystemApplication();
    auto* config = dynamic_cast<GameAppConfig*>(application != nullptr ? application->GetAppConfig() : nullptr);
    if (config != nullptr && !ReadStartHouseCamera(config, GetTrackId(), rotate, height, back)) {
        rotate = 10.0f;
        height = 1.0f;
        back = 6.0f;
    }
    Vector3f location;
    Vector3f right;
    Vector3f up;
    Vector3f direction;
    if (!ComputeStartHouseFrame(*course, GetStartPosition(), rotate, height, back, location, right, up, direction))
        return;
    System* system = GetSystem();
    mStartHouseCamera = new PerspectiveCamera();
    mStartHouseCamera->SetFrustumFov(45.0f, system != nullptr ? system->GetScreenRatio() : 4.0f / 3.0f, 0.25f,
                                     GameCameras::ReadViewDistance(GetViewDistance()));
    mStartHouseCamera->SetFrame(location, right, up, direction);

    // From the start house to the camera behind the skier as the run begins.
    Array<Ptr<Camera>>& cameras = GetCameraList();
    for (int32_t i = 0; i < cameras.GetQuantity(); ++i) {
        auto* behind = dynamic_cast<PerspectiveCamera*>(cameras[i].Get());
        if (behind == nullptr || !behind->IsDerived(ThirdPersonCamera::TYPE))
            continue;
        mTransitionCamera = new TransitionCameraQV();
        mTransitionCamera->SetName("transitioncamera");
        mTransitionCamera->SetDuration(3.0);
        mTransitionCamera->SetCameras(mStartHouseCamera.Get(), behind);
        // The skier skis towards the start house's camera: a straight glide
        // would pass through him.
        mTransitionCamera->SetPivot(mGameCameras.GetSource());
        break;
    }
}

SplineCamera* RaceLiveMode::GetStartSplineCamera() const { return mStartSplineCamera.Get(); }

PerspectiveCamera* RaceLiveMode::GetStartHouseCamera() const { return mStartHouseCamera.Get(); }

TransitionCameraQV* RaceLiveMode::GetTransitionCamera() const { return mTransitionCamera.Get(); }

void RaceLiveMode::StartTransitionCamera()
{
    if (mTransitionCamera)
        mTransitionCamera->StartTransition(GetRaceClock());
}

void RaceLiveMode::RestoreCameraChoice()
{
    if (mStartSplineCamera)
        mStartSplineCamera->Reset();
    RaceMode::RestoreCameraChoice();
    if (IsHardcore() && !IsReplay() && GetRaceType() != 5)
        SetCameraByName(String("firstperson"));
}

Camera* RaceLiveMode::GetActiveCamera()
{
    Camera* active =
        GetCameraCount() > 0 ? mGameCameras.ChooseActiveCamera(*this, RaceMode::GetActiveCamera()) : nullptr;
    // Before the followed racer pushes off: the fly-over while it flies, then
    // the start house.
    Avatar* focus = GetFocusAvatar();
    RaceData* own = focus != nullptr ? focus->GetRaceData() : nullptr;
    const bool waiting = focus != nullptr && !focus->IsPhysicsRunning() && own != nullptr &&
                         own->GetFinishState() == RaceData::RACING;
    if (!IsReplay() && GetActiveCameraIndex() != -1 && waiting && mStartHouseCamera) {
        if (mStartSplineCamera && mStartSplineCamera->GetPath() != nullptr && mStartSplineCamera->IsRunning())
            return mStartSplineCamera.Get();
        return mStartHouseCamera.Get();
    }
    // The glide belongs to the run's start. It only moves while the camera
    // behind the skier is chosen, so a run watched through another camera
    // leaves it unfinished: a replay must not take it up again, from a start
    // house far behind the replayed skier.
    if (!IsReplay() && active != nullptr && active->IsDerived(ThirdPersonCamera::TYPE) && mTransitionCamera &&
        !mTransitionCamera->IsTransitionDone())
        return mTransitionCamera.Get();
    // Without race cameras, or while the default free camera is chosen (it
    // stands wherever it was made), the camera behind the start, following
    // the racer, draws instead.
    if (active == nullptr || active == mGameCameras.GetDefaultFreeCamera())
        return mCamera.Get();
    return active;
}

Camera* RaceLiveMode::GetDrawCamera() { return GetActiveCamera(); }

void RaceLiveMode::FollowFocusAvatar()
{
    Avatar* focus = GetFocusAvatar();
    SegmentedCurvef* course = GetTrackCurve();
    if (!mCamera || focus == nullptr || course == nullptr || !(course->GetLength() > 0.0f))
        return;
    const Vector3f at = focus->GetPosition();
    Vector3f forward;
    // Along the slope, so that the camera stays above the snow behind the racer.
    course->GetTangent(course->GetParameterAt(course->GetDistanceAt(at, false)), forward);
    if (!(forward.Length() > 0.0f))
        return;
    forward.Normalize();
    const Vector3f eye = at - forward * 7.0f + Vector3f(0.0f, 3.0f, 0.0f);
    Vector3f direction = (at + forward * 4.0f) - eye;
    direction.Normalize();
    Vector3f right = direction.Cross(Vector3f(0.0f, 1.0f, 0.0f));
    right.Normalize();
    const Vector3f up = right.Cross(direction);
    mCamera->SetFrame(eye, right, up, direction);
    mCamera->UpdateGS(GetRaceClock());
    if (mParticles)
        mParticles->GetParticleNode()->GetLocal().SetTranslate(eye);
}

RaceLiveMode::~RaceLiveMode()
{
    CloseHiddenWordHud();
    // The racers hold nodes of the scene; they go before it is taken apart.
    RemoveAvatars();
    ReleaseScene();
    ReleaseResources();
}

void RaceLiveMode::ReleaseScene()
{
    if (SkierSnowSystems::Get() == this)
        SkierSnowSystems::Install(nullptr);
    if (!mSceneReady)
        return;
    TrackResource* track = GetTrackResource();
    Node* scene = track != nullptr ? track->GetSceneRoot() : nullptr;
    if (scene != nullptr) {
        if (mSkyBoxBound && track->GetSkyBox() != nullptr)
            track->GetSkyBox()->Unbind();
        if (mParticles) {
            scene->DetachChild(mParticles->GetParticleNode());
            mParticles->SetFogTarget(nullptr);
        }
        SetLiveLodCamera(scene, nullptr);
        scene->Unbind();
    }
    mSkyBoxBound = false;
    mSceneReady = false;
}

void RaceLiveMode::ReleaseResources()
{
    // The manager holds the resources too; they go when it lets them go.
    if (TrackResource* track = GetTrackResource())
        track->Unregister();
    if (mParticles)
        mParticles->Unregister();
    mParticles = nullptr;
}

bool RaceLiveMode::Init(int32_t trackId, int32_t weatherId, int32_t raceType, int32_t startValue)
{
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    if (config == nullptr || config->GetTrackName(trackId).IsEmpty()) {
        LogError("RaceLiveMode::Init: track %d is not configured", trackId);
        return false;
    }
    ReleaseScene();
    ReleaseResources();
    // The race mode makes the track resource, which registers itself, so the
    // loading mode loads it with the others.
    mRaceExtra = startValue;
    mLastBroadcastFrame = -1;
    ClearControls();
    mControls = nullptr;
    if (auto* profile = dynamic_cast<Profile*>(application->GetActiveProfile()))
        mControls = profile->GetStoredControls();
    if (!RaceMode::Init(trackId, weatherId, raceType, startValue))
        return false;
    mStartValue = startValue;
    // After the track, whose terrain and pictures the particles take.
    mParticles = new ParticleResource(weatherId);
    // The skier resource is one of the game's global resources, loaded once.
    if (ResourceManager* resources = application->GetResourceManager())
        SetSkierResource(static_cast<SkierResource*>(resources->GetResource(SkierResource::TYPE, false)));
    LogInfo("RaceLiveMode::Init: track %d '%s', weather %d, race type %d", trackId,
            config->GetTrackName(trackId).GetText(), weatherId, raceType);
    return true;
}

void RaceLiveMode::SetupScene()
{
    ReleaseScene();
    TrackResource* track = GetTrackResource();
    Node* scene = track != nullptr ? track->GetSceneRoot() : nullptr;
    SegmentedCurvef* course = track != nullptr ? track->GetTrackCurve() : nullptr;
    Renderer* renderer = LiveModeRenderer();
    if (scene == nullptr || course == nullptr || renderer == nullptr) {
        LogError("RaceLiveMode::SetupScene: track %d has no scene or course", GetTrackId());
        RaceMode::SetupScene();
        return;
    }
    const float length = course->GetLength();
    const float start = std::min(kLiveViewStart, length > 0.0f ? length : 0.0f);
    const Vector3f at = course->GetPosition(start);
    Vector3f forward;
    course->GetTangent(course->GetParameterAt(start), forward);
    const int32_t width = renderer->GetWidth() > 0 ? renderer->GetWidth() : 1;
    const int32_t height = renderer->GetHeight() > 0 ? renderer->GetHeight() : 1;
    mCamera = new PerspectiveCamera();
    mCamera->SetFrustumFov(60.0f, static_cast<float>(width) / static_cast<float>(height), 0.5f, 3000.0f);
    const Vector3f eye = at - forward * 6.0f + Vector3f(0.0f, 3.0f, 0.0f);
    Vector3f direction = (at + forward * 10.0f) - eye;
    direction.Normalize();
    Vector3f right = direction.Cross(Vector3f(0.0f, 1.0f, 0.0f));
    right.Normalize();
    const Vector3f up = right.Cross(direction);
    mCamera->SetFrame(eye, right, up, direction);
    mCamera->UpdateGS(0.0);
    // The levels of detail need their camera before the race mode's set-up
    // first updates the scene.
    SetLiveLodCamera(scene, mCamera.Get());
    RaceMode::SetupScene();

    // The race mode binds the sky box and draws it behind the scene.
    mSkyBoxBound = track->GetSkyBox() != nullptr;
    mSun.ShineOn(scene);
    if (mParticles) {
        // The weather box travels with the camera; the fog lies around it.
        mParticles->GetParticleNode()->GetLocal().SetTranslate(eye);
        mParticles->SetFogTarget(mCamera.Get());
        scene->AttachChild(mParticles->GetParticleNode());
        // The skiers made from now on throw their snow into its systems.
        SkierSnowSystems::Install(this);
    }
    scene->Bind(renderer, nullptr);
    scene->UpdateGS(0.0, true);
    scene->UpdateRS();
    mSceneReady = true;
}

void RaceLiveMode::Start()
{
    RaceMode::Start();
    // A run handed to the race (a match's replay) becomes the video's run
    // before its menu opens: the menu lists it with Watch and Record ready,
    // and its replay goes back to that menu, whose "Main menu" (and Escape)
    // leaves.
    if (!mRunToWatch.IsEmpty()) {
        const String run = mRunToWatch;
        mRunToWatch = String();
        ClearRaceData();
        Ptr<RaceDataBase> record = DeserializeRaceData(run);
        if (!record || !AddRaceData(record.Get()))
            LogWarning("RaceLiveMode: the run to watch does not suit the race");
    }
    // A video race shows recorded runs: its menu chooses them instead of a start.
    if (IsRaceType5())
        ChangeToVideoMenu();
    else
        ChangeToStartMenu();
}

void RaceLiveMode::SetRacersCamera(Camera* camera)
{
    // The racers' models choose their level of detail by the camera the scene
    // is drawn through, which changes as the race goes on.
    auto* eyes = dynamic_cast<FirstPersonCameraQV*>(camera);
    const void* seeing = eyes != nullptr ? eyes->GetHeldRacer() : nullptr;
    for (int32_t i = 0; i < GetAvatarQuantity(); ++i) {
        Avatar* avatar = GetAvatar(i);
        auto* racer = dynamic_cast<RaceSkier*>(avatar);
        Skier* skier = racer != nullptr ? racer->GetSkier() : nullptr;
        if (skier == nullptr || skier->GetSkierModel() == nullptr)
            continue;
        skier->GetSkierModel()->SetLodCamera(camera);
        skier->GetSkierModel()->SetBodyHidden(seeing != nullptr && seeing == static_cast<const void*>(avatar));
    }
}

void RaceLiveMode::Update(double frameTime)
{
    SetRacersCamera(GetDrawCamera());
    RaceMode::Update(frameTime);
    if (mSceneReady && GetCameraCount() == 0)
        FollowFocusAvatar();
    TrackResource* track = GetTrackResource();
    if (mSceneReady && track != nullptr && track->GetSceneRoot() != nullptr)
        track->GetSceneRoot()->UpdateGS(GetRaceClock(), true);
}

void RaceLiveMode::Draw()
{
    // The race mode draws the race with its active camera (the start camera
    // while the race has no cameras of its own) and sets the background to
    // the weather's fog colour.
    SetRacersCamera(GetDrawCamera());
    RaceMode::Draw();
}

void RaceLiveMode::OpenMainMenu()
{
    if (auto* game = dynamic_cast<Game*>(GetSystemApplication()))
        game->RequestMenu();
    else
        RaceMode::OpenMainMenu();
}

void RaceLiveMode::StartRace()
{
    LogInfo("RaceLiveMode: starting the race");
    RaceMode::StartRace();
}

bool RaceLiveMode::HandleEvent(Event* event)
{
    KeyEventFields key;
    const ServiceFactories& factories = GetServiceFactories();
    const bool isKey = event != nullptr && factories.keyEventReader && factories.keyEventReader(*event, key);
    // The skier's own developer keys see every key event, pressed or not.
    if (isKey && mPlayerAvatar != nullptr && Application::IsDeveloperMode())
        if (auto* keyEvent = dynamic_cast<KeyEvent*>(event))
            mPlayerAvatar->HandleDebugKey(keyEvent);
    if (isKey && key.device == 0 && key.state == 0) {
        StateMachineState* top = GetTopState();
        // The start house, the run, the pause screen and the countdown take
        // Escape themselves; a ghost panel closes on it, one step back to the
        // start menu, replay or video menu it lies over.
        const bool ownEscape = top != nullptr && (top->IsDerived(StateStarting::TYPE) ||
                                                  top->IsDerived(StateRacing::TYPE) ||
                                                  top->IsDerived(StateRaceLivePaused::TYPE) ||
                                                  top->IsDerived(StateRaceLiveResume::TYPE) ||
                                                  top->IsDerived(StateGhost::TYPE));
        if (key.key == kKeyEscape && !ownEscape) {
            // The menu destroys this mode, so the game opens it after the frame.
            if (auto* game = dynamic_cast<Game*>(GetSystemApplication())) {
                LogInfo("RaceLiveMode: Escape, back to the menu");
                game->RequestMenu();
                return true;
            }
        }
        if (mPlayerAvatar != nullptr && !IsAvatarRunning(mPlayerAvatar) &&
            CheckHiddenWord(static_cast<int32_t>(key.value)))
            ShowHiddenWordMessage();
        const bool shift = GetSystem() != nullptr && GetSystem()->IsShiftDown();
        HandleSpecialKey(event, key.key, static_cast<int32_t>(key.value), shift);
        // The race's keys act on their presses: a tap shorter than a frame is
        // never down when the keys are polled. The replay's own handling
        // takes its keys there.
        if (top != nullptr && top->IsDerived(StateRaceLiveRacing::TYPE) && ActOnRaceKey(key, top))
            return true;
    }
    return RaceMode::HandleEvent(event);
}

bool RaceLiveMode::HandleSpecialKey(Event* event, int32_t key, int32_t character, bool shift)
{
    (void)event;
    const bool developer = Application::IsDeveloperMode();
    const bool tv = Application::IsTvMode();
    System* system = GetSystem();
    bool acted = false;
    if (developer) {
        if (key == kKeyBeam && mPlayerAvatar != nullptr) {
            mPlayerAvatar->Beam();
            acted = true;
        } else if (key == kKeySceneTree && shift) {
            TrackResource* track = GetTrackResource();
            Node* scene = track != nullptr ? track->GetSceneRoot() : nullptr;
            if (scene != nullptr)
                LogInfo("RaceLiveMode: race scene\n%s", scene->DumpTree('+', 0).GetText());
            acted = true;
        } else if (key == kKeyLiveF2 && shift) {
            SkinningController::SetSkinOnVisibility(!SkinningController::GetSkinOnVisibility());
            LogInfo("RaceLiveMode: skinning of unseen models %s",
                    SkinningController::GetSkinOnVisibility() ? "on" : "off");
            acted = true;
        }
    }
    GuiSystemAccess* gui = system != nullptr ? system->GetGuiSystem() : nullptr;
    if (tv && gui != nullptr && (key == kKeyLiveF2 || key == kKeyLiveF3)) {
        // The watcher's picture shows the race with or without parts of the GUI.
        if (key == kKeyLiveF2)
            gui->SetDrawingOff(!gui->GetDrawingOff());
        else
            gui->SetDeveloperFlag(!gui->GetDeveloperFlag());
        acted = true;
    }
    if ((tv || developer) && character == 'Q' && system != nullptr) {
        system->ShowCursor(!system->IsCursorShown());
        acted = true;
    }
    return acted;
}

void RaceLiveMode::OnDeactivation()
{
    // The message goes before the mode's GUI stack does.
    CloseHiddenWordHud();
    // A TV watcher's next race starts with the whole picture.
    System* system = GetSystem();
    if (GuiSystemAccess* gui = Application::IsTvMode() && system != nullptr ? system->GetGuiSystem() : nullptr) {
        gui->SetDrawingOff(false);
        gui->SetDeveloperFlag(false);
    }
    RaceMode::OnDeactivation();
}

void RaceLiveMode::OnActivation(StateMachineState* initialState)
{
    RaceMode::OnActivation(initialState);
    mLastBroadcastFrame = -1;
}

void RaceLiveMode::Initialize()
{
    RaceMode::Initialize();
    // The start menu pushes the friend search, which no race state factory makes.
    if (StateMachineState* search = CreateStateFriend())
        RegisterState(search);
    if (StateMachineState* ranking = CreateStateFinishPt())
        RegisterState(ranking);
}

StateMachineState* RaceLiveMode::CreateStateStartMenu() { return new StateRaceLiveStartMenu(); }

ModeState* RaceLiveMode::GetStateStartMenu() { return GetModeState(StateRaceLiveStartMenu::TYPE); }

StateMachineState* RaceLiveMode::CreateStateFriend() { return new StateRaceLiveFriend(); }

ModeState* RaceLiveMode::GetStateFriend() { return GetModeState(StateRaceLiveFriend::TYPE); }

void RaceLiveMode::SetStartMenuFriends(const std::wstring& list)
{
    if (auto* menu = dynamic_cast<StateRaceLiveStartMenu*>(GetStateStartMenu()))
        menu->SetStartMenuFriends(list);
}

void RaceLiveMode::AddStartMenuFriend(GhostRankInfo* row)
{
    if (auto* menu = dynamic_cast<StateRaceLiveStartMenu*>(GetStateStartMenu()))
        menu->AddStartMenuFriend(row);
}

void RaceLiveMode::RemoveStartMenuFriend(const std::wstring& nick)
{
    if (auto* menu = dynamic_cast<StateRaceLiveStartMenu*>(GetStateStartMenu()))
        menu->RemoveStartMenuFriend(nick);
}

StateMachineState* RaceLiveMode::CreateStateStarting() { return new StateRaceLiveStarting(); }

StateMachineState* RaceLiveMode::CreateStateRacing() { return new StateRaceLiveRacing(); }

StateMachineState* RaceLiveMode::CreateStatePaused() { return new StateRaceLivePaused(); }

StateMachineState* RaceLiveMode::CreateStateResume() { return new StateRaceLiveResume(); }

StateMachineState* RaceLiveMode::CreateStateFinished() { return new StateRaceLiveFinished(); }

ModeState* RaceLiveMode::GetStateFinished() { return GetModeState(StateRaceLiveFinished::TYPE); }

StateMachineState* RaceLiveMode::CreateStateSaveRace() { return new StateRaceLiveSaveRace(); }

ModeState* RaceLiveMode::GetStateSaveRace() { return GetModeState(StateRaceLiveSaveRace::TYPE); }

StateMachineState* RaceLiveMode::CreateStateGhostStartMenu() { return new StateRaceLiveGhostStartMenu(); }

ModeState* RaceLiveMode::GetStateGhostStartMenu() { return GetModeState(StateRaceLiveGhostStartMenu::TYPE); }

StateMachineState* RaceLiveMode::CreateStateGhostVideoMenu() { return new StateRaceLiveGhostVideoMenu(); }

ModeState* RaceLiveMode::GetStateGhostVideoMenu() { return GetModeState(StateRaceLiveGhostVideoMenu::TYPE); }

StateMachineState* RaceLiveMode::CreateStateGhostReplay() { return new StateRaceLiveGhostReplay(); }

ModeState* RaceLiveMode::GetStateGhostReplay() { return GetModeState(StateRaceLiveGhostReplay::TYPE); }

StateMachineState* RaceLiveMode::CreateStateReplay() { return new StateRaceLiveReplay(); }

ModeState* RaceLiveMode::GetStateReplay() { return GetModeState(StateRaceLiveReplay::TYPE); }

RaceData* RaceLiveMode::FindRaceDataByPlayerId(int32_t userId)
{
    const LiveBroadcastPoll::Followed* followed = nullptr;
    for (const LiveBroadcastPoll::Followed& entry : mFollowedBroadcasts) {
        if (entry.userId == userId) {
            followed = &entry;
            break;
        }
    }
    if (followed == nullptr || followed->nick.empty())
        return nullptr;
    for (int32_t i = 0; i < GetAvatarQuantity(); ++i) {
        Avatar* racer = GetAvatar(i);
        RaceData* replayed = racer != nullptr ? racer->GetRecordedRaceData() : nullptr;
        auto* player = replayed != nullptr ? dynamic_cast<PlayerInfo*>(replayed->GetPlayerInfo()) : nullptr;
        if (player != nullptr && player->GetNick() == followed->nick)
            return replayed;
    }
    return nullptr;
}

bool RaceLiveMode::FollowBroadcast(const LiveBroadcastPoll::Followed& entry)
{
    Application* application = GetSystemApplication();
    if (application == nullptr || !application->IsBroadcastClient() || entry.nick.empty())
        return false;
    if (entry.trackId != GetTrackId() || entry.weatherId != GetWeatherId() ||
        mFollowedBroadcasts.size() >= LiveBroadcastList::kMostFollowed)
        return false;
    for (const LiveBroadcastPoll::Followed& followed : mFollowedBroadcasts) {
        if (followed.userId == entry.userId)
            return false;
    }
    Ptr<PlayerInfo> player = new PlayerInfo();
    player->SetNick(entry.nick);
    // The racer in his own look, on the skis he races on.
    const Ptr<Object> look = LiveBroadcastLook::Read(entry.appearance);
    Ptr<RaceData> record = new RaceData(RaceData::LIVE_OPPONENT, entry.credit, player.Get(), look.Get(),
                                        GetTrackId(), GetWeatherId(), 0);
    // Not finished until the broadcast's last block says so.
    record->SetFinalTime(UNFINISHED_TIME);
    mFollowedBroadcasts.push_back(entry);
    if (!AddRaceData(record.Get())) {
        mFollowedBroadcasts.pop_back();
        return false;
    }
    LogInfoTo(gLogBroadcast, "RaceLiveMode: following the broadcast of user %d", entry.userId);
    return true;
}

bool RaceLiveMode::HasCompatibleRaceType(RaceDataBase* raceData)
{
    auto* record = dynamic_cast<RaceData*>(raceData);
    if (record != nullptr && record->GetDataType() == RaceData::LIVE_OPPONENT) {
        Application* application = GetSystemApplication();
        auto* player = dynamic_cast<PlayerInfo*>(record->GetPlayerInfo());
        if (application == nullptr || !application->IsBroadcastClient() || player == nullptr)
            return false;
        for (const LiveBroadcastPoll::Followed& followed : mFollowedBroadcasts) {
            if (!followed.nick.empty() && followed.nick == player->GetNick())
                return true;
        }
        return false;
    }
    return RaceMode::HasCompatibleRaceType(raceData);
}

RaceData* RaceLiveMode::FindRaceDataByBroadcast(int32_t userId, int64_t userTimestamp)
{
    for (const LiveBroadcastPoll::Followed& entry : mFollowedBroadcasts) {
        if (entry.userId == userId)
            return entry.userTimestamp == userTimestamp ? FindRaceDataByPlayerId(userId) : nullptr;
    }
    return nullptr;
}

StateMachineState* RaceLiveMode::CreateStateSendGame() { return new StateRaceLiveSendGame(); }

ModeState* RaceLiveMode::GetStateSendGame() { return GetModeState(StateRaceLiveSendGame::TYPE); }

StateMachineState* RaceLiveMode::CreateStateNewGame() { return new StateRaceLiveNewGame(); }

ModeState* RaceLiveMode::GetStateNewGame() { return GetModeState(StateRaceLiveNewGame::TYPE); }

StateMachineState* RaceLiveMode::CreateStateDisqualified() { return new StateRaceLiveDisqualified(); }

ModeState* RaceLiveMode::GetStateDisqualified() { return GetModeState(StateRaceLiveDisqualified::TYPE); }

ModeState* RaceLiveMode::GetStatePaused() { return GetModeState(StateRaceLivePaused::TYPE); }

ModeState* RaceLiveMode::GetStateResume() { return GetModeState(StateRaceLiveResume::TYPE); }

ModeState* RaceLiveMode::GetStateStarting() { return GetModeState(StateRaceLiveStarting::TYPE); }

ModeState* RaceLiveMode::GetStateRacing() { return GetModeState(StateRaceLiveRacing::TYPE); }

void RaceLiveMode::RemoveAvatars()
{
    mPlayerAvatar = nullptr;
    RaceMode::RemoveAvatars();
}

RaceDataBase* RaceLiveMode::GetLiveRaceData()
{
    return mPlayerAvatar != nullptr ? mPlayerAvatar->GetRaceData() : nullptr;
}

void RaceLiveMode::StartPhysics()
{
    mLastBroadcastFrame = -1;
    RaceMode::StartPhysics();
}

Avatar* RaceLiveMode::CreatePlayerAvatar(Object* playerInfo, Object* appearance, int32_t bestFinishTimeBefore)
{
    Avatar* avatar = CreatePlayerSkier(playerInfo, appearance, GetServerGameId(), bestFinishTimeBefore);
    if (avatar != nullptr)
        mPlayerAvatar = avatar;
    return avatar;
}

void RaceLiveMode::SetPlayerAvatar(Avatar* avatar)
{
    mPlayerAvatar = avatar;
    if (avatar != nullptr)
        AddAvatar(avatar);
}

bool RaceLiveMode::IsAvatarRunning(Avatar* avatar)
{
    if (avatar == nullptr || !avatar->IsPhysicsRunning())
        return false;
    RaceData* record = avatar->GetRaceData();
    return record != nullptr && record->GetFinishState() == RaceData::RACING;
}

int32_t RaceLiveMode::GetControlKey(int32_t control) const
{
    if (!mControls || control < 0 || control >= kControlCount)
        return -1;
    return mControls->GetKey(control, 0);
}

bool RaceLiveMode::IsControlDown(int32_t control) const
{
    const int32_t key = GetControlKey(control);
    System* system = GetSystem();
    // Device in the high byte, key in the low one; anything else is no key.
    if (system == nullptr || key < 0 || key > 0xFFFF)
        return false;
    return system->IsKeyDown(key);
}

void RaceLiveMode::ClearControls() { std::memset(mControlStates, 0, sizeof(mControlStates)); }

bool RaceLiveMode::PollControls()
{
    if (mPlayerAvatar == nullptr)
        return false;
    bool changed = false;
    for (int32_t i = 0; i < kControlCount; ++i) {
        const bool pressed = IsControlDown(i);
        if (pressed == mControlStates[i])
            continue;
        mControlStates[i] = pressed;
        changed = true;
        if (i < 5)
            mPlayerAvatar->ApplyKeyInput(i, pressed);
    }
    return changed;
}

bool RaceLiveMode::ActOnRaceKey(const KeyEventFields& key, StateMachineState* top)
{
    System* system = GetSystem();
    auto bound = [this, &key, system](int32_t control) {
        return IsBoundKey(key, KeyEventCodeOfBinding(GetControlKey(control), system));
    };
    if (bound(kControlCamera)) {
        NextCameraByKey();
        return true;
    }
    if (bound(kControlOthers)) {
        ShowOthers();
        return true;
    }
    if (bound(kControlSkipBack)) {
        if (auto* racing = dynamic_cast<StateRaceLiveRacing*>(top))
            racing->SkipBackByKey();
        return true;
    }
    if (bound(kControlRestart) && mRestartKeyEnabled) {
        RestartRace();
        return true;
    }
    return false;
}

void RaceLiveMode::ShowOthers()
{
    // Showing or hiding the others only while the player's run goes on.
    if (mPlayerAvatar == nullptr || !IsAvatarRunning(mPlayerAvatar))
        return;
    for (int32_t a = 0; a < GetAvatarQuantity(); ++a) {
        auto* other = dynamic_cast<RaceSkier*>(GetAvatar(a));
        if (other != nullptr && other != mPlayerAvatar && other->GetSkier() != nullptr)
            other->GetSkier()->AttachToScene();
    }
}

void RaceLiveMode::NextCameraByKey()
{
    // With Shift or Control the key is another's; a hardcore race keeps its camera.
    System* system = GetSystem();
    const bool modifier = system != nullptr && (system->IsShiftDown() || system->IsControlDown());
    if (!modifier && !IsHardcore())
        NextCamera();
}

bool RaceLiveMode::CheckHiddenWord(int32_t character)
{
    const bool lower = character >= 'a' && character <= 'z';
    const bool upper = character >= 'A' && character <= 'Z';
    if (!lower && !upper) {
        mHiddenWordPosition = 0;
        return false;
    }
    const int32_t length = static_cast<int32_t>(std::strlen(kHiddenWord));
    // A complete word waits for a non-letter before it counts again.
    if (mHiddenWordPosition >= length)
        return false;
    const char letter = static_cast<char>(upper ? character - 'A' + 'a' : character);
    if (letter != kHiddenWord[mHiddenWordPosition]) {
        mHiddenWordPosition = 0;
        return false;
    }
    if (++mHiddenWordPosition < length)
        return false;
    LogInfo("******* TRIGGER EASTEREGG *************");
    if (mPlayerAvatar != nullptr)
        mPlayerAvatar->SetEasterEgg(true);
    return true;
}

void RaceLiveMode::ShowHiddenWordMessage()
{
    auto* stack = dynamic_cast<GuiStack*>(GetGuiStack());
    std::wstring text;
    if (stack == nullptr || !stack->GetText(text, String("message_easteregg")) || text.empty())
        return;
    CloseHiddenWordHud();
    // Opening a HUD clears the stack's token texts: the text is set after it.
    mHiddenWordHud = stack->OpenHud(String("easteregg_monolog"), 4, 1, 2, 0.18f);
    stack->SetTokenText(String("easteregg_monolog_message"), text);
    RaceMenuSetText(mHiddenWordHud, "easteregg_monolog_message", text);
}

void RaceLiveMode::CloseHiddenWordHud()
{
    auto* stack = dynamic_cast<GuiStack*>(GetGuiStack());
    // Only while the stack still lists it: a HUD that went by itself is gone.
    if (mHiddenWordHud != nullptr && stack != nullptr &&
        stack->FindDialog(String("easteregg_monolog")) == mHiddenWordHud)
        stack->CloseDialog(mHiddenWordHud, 5);
    mHiddenWordHud = nullptr;
}

void RaceLiveMode::ChangeState(StateMachineState* state)
{
    // The hidden word's animation ends with the state it was typed in.
    if (mPlayerAvatar != nullptr) {
        mPlayerAvatar->SetEasterEgg(false);
        mPlayerAvatar->SetSkeletonBlendWeight(0.0f);
    }
    CloseHiddenWordHud();
    RaceMode::ChangeState(state);
}

void RaceLiveMode::ChangeToFinishPt() { ChangeState(GetStateFinishPt()); }

StateMachineState* RaceLiveMode::CreateStateFinishPt() { return new StateRaceLiveFinishPt(); }

ModeState* RaceLiveMode::GetStateFinishPt() { return GetModeState(StateRaceLiveFinishPt::TYPE); }

void RaceLiveMode::GetRunStatistics(LiveRunStatistics& statistics)
{
    statistics.SetTimings(GetFrameTimes(), GetSteppingTimes());
    RaceData* own = mPlayerAvatar != nullptr ? mPlayerAvatar->GetRaceData() : nullptr;
    String text;
    if (own != nullptr && !SerializeRaceData(Ptr<RaceDataBase>(own), text))
        text = String();
    statistics.SetRun(text, own != nullptr ? own->GetFinalTime() : 0, Application::IsDeveloperMode());
}

void RaceLiveMode::AddStatistics(RaceData* record)
{
    if (record == nullptr)
        return;
    int32_t tournament = -1;
    int32_t kind = 0;
    switch (GetRaceType()) {
    case 0:
        kind = 1;
        break;
    case 2:
    case 8:
        break;
    case 1:
    case 3:
        tournament = mRaceExtra;
        break;
    default:
        LogError("RaceLiveMode::AddStatistics for racetype '%d' missing!", GetRaceType());
        break;
    }
    Application* application = GetSystemApplication();
    auto* ads = dynamic_cast<AdManager*>(application != nullptr ? application->GetAdManager() : nullptr);
    PlayerStatistics* statistics = ads != nullptr ? ads->GetPlayerStatistics() : nullptr;
    if (statistics == nullptr)
        return;
    statistics->AddRaceResult(GetTrackId(), tournament, record->GetWeatherId(), kind, record->GetFinalTime(),
                              record->GetDistance(), 1, record->GetFinishState() == RaceData::FINISHED ? 1 : 0, 0,
                              record->GetTopSpeed(), record->GetMaxJumpDist(), record->GetAuxCount());
}

int32_t RaceLiveMode::ChooseSkipBackSnapshot(int32_t count, int32_t newestFrame, int32_t currentFrame)
{
    if (count <= 0)
        return -1;
    int32_t index = count - 1;
    if (static_cast<int64_t>(currentFrame) - static_cast<int64_t>(newestFrame) <= 10)
        --index;
    return index;
}

std::vector<Skier*> RaceLiveMode::GetRunningSkiers()
{
    std::vector<Skier*> skiers;
    for (int32_t i = 0; i < GetAvatarQuantity(); ++i) {
        auto* racer = dynamic_cast<RaceSkier*>(GetAvatar(i));
        Skier* skier = racer != nullptr ? racer->GetSkier() : nullptr;
        if (skier != nullptr && IsAvatarRunning(racer) &&
            std::find(skiers.begin(), skiers.end(), skier) == skiers.end())
            skiers.push_back(skier);
    }
    return skiers;
}

void RaceLiveMode::RestoreSkiers(const std::vector<Skier*>& skiers, int32_t index)
{
    for (Skier* skier : skiers) {
        if (index >= skier->GetHistoryCount())
            continue;
        // The crashed pose is left through the controller's own way back onto
        // the course before the snapshot overwrites it.
        if (skier->IsFallen())
            skier->ResetToTrack();
        skier->RestoreHistoryEntry(index);
    }
    RestoreCameraChoice();
}

void RaceLiveMode::RestoreSnapshot(int32_t index) { RestoreSkiers(GetRunningSkiers(), index); }

void RaceLiveMode::RestoreSnapshotOfRecord(int32_t index, RaceData* record)
{
    // Taken before the player's own race is set aside: without it the
    // player would no longer count as running.
    const std::vector<Skier*> running = GetRunningSkiers();
    auto* player = dynamic_cast<RaceSkier*>(mPlayerAvatar);
    Skier* skier = player != nullptr ? player->GetSkier() : nullptr;
    RaceData* source = record != nullptr ? record : (skier != nullptr ? skier->GetRaceData() : nullptr);
    if (skier == nullptr || source == nullptr || skier->GetRecordedRaceData() != nullptr) {
        RestoreSkiers(running, index);
        return;
    }
    skier->SetRecordedRaceData(source);
    // A record that does not copy stays where it is rather than be lost.
    if (skier->GetRecordedRaceData() == nullptr) {
        RestoreSkiers(running, index);
        return;
    }
    skier->SetRaceData(nullptr);
    RestoreSkiers(running, index);
    skier->RestoreRaceData(false);
}

void RaceLiveMode::ResetAfterRewind()
{
    ResetAvatarTrails();
    RestoreCameraChoice();
    ResetHudForRacing();
}

void RaceLiveMode::ResetHudForRacing()
{
    if (auto* hud = dynamic_cast<HudMode*>(GetHudMode())) {
        hud->Reset(true);
        hud->GoToRacing();
        hud->Update(0.0);
    }
}

void RaceLiveMode::SkipBack()
{
    auto* player = dynamic_cast<RaceSkier*>(mPlayerAvatar);
    Skier* skier = player != nullptr ? player->GetSkier() : nullptr;
    if (skier == nullptr)
        return;
    const int32_t count = skier->GetHistoryCount();
    const int32_t newest = count > 0 ? static_cast<int32_t>(skier->GetHistoryEntry(count - 1).frame) : 0;
    const int32_t index = ChooseSkipBackSnapshot(count, newest, player->GetFrame());
    if (index < 0)
        return;
    LogInfo("RaceLiveMode: skip back to snapshot %d of %d", index, count);
    Pause();
    RestoreSnapshotOfRecord(index, nullptr);
    for (int32_t i = 0; i < GetAvatarQuantity(); ++i) {
        auto* racer = dynamic_cast<RaceSkier*>(GetAvatar(i));
        if (racer != nullptr && racer->GetSkier() != nullptr && IsAvatarRunning(racer))
            racer->GetSkier()->TruncateAfterRewind();
    }
    SetSingleSteps(1);
    if (player->IsFallen()) {
        skier->ReleaseAllKeys();
        ClearControls();
        Resume();
        if (GetTopState() != nullptr && GetTopState()->IsDerived(StateRaceLiveResume::TYPE))
            ChangeToRacing();
    } else {
        ChangeToResume();
    }
    ResetAfterRewind();
}

void RaceLiveMode::NewBroadcastId() { mBroadcastId = static_cast<int64_t>(std::time(nullptr)) * 1000; }

bool RaceLiveMode::GetNextBroadcastData(String& text, int32_t& firstFrame, int32_t& frameCount)
{
    text = String();
    const int32_t last = mLastBroadcastFrame;
    const int32_t newest = mPlayerAvatar != nullptr ? mPlayerAvatar->GetFrame() - 1 : last;
    firstFrame = last + 1;
    frameCount = newest - last;
    mLastBroadcastFrame = newest;
    if (newest < last + 1)
        return false;
    return RaceRecordText::SerializeKeyEventRange(mPlayerAvatar->GetRaceData(), last + 1, newest + 1, text);
}

} // namespace Ro3
