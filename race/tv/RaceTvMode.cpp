/*
 * Turns replayed runs into numbered images at a fixed race time per rendered frame. Queued jobs
 * become the mode's state one at a time through NextJob, and the menu returns when the queue is
 * empty. After StartCapture, each Update moves the race by one step and each Draw adds one
 * sub-frame, so the two must be called in pairs for the images to match race time. Initialize has
 * to run before Start and NextJob, which use the states it creates.
 */
#include "race/tv/RaceTvMode.h"

#include "app/images/FrameCapture.h"
#include "app/modes/Event.h"
#include "app/application/Application.h"
#include "app/resources/ResourceManager.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/scene/PolySoup.h"
#include "core/scene/SegmentedCurve.h"
#include "core/system/Log.h"
#include "race/mode/RaceSkier.h"
#include "race/resources/SkierResource.h"
#include "race/resources/TrackResource.h"
#include "race/tv/StateRaceTvGetGhost.h"
#include "race/tv/StateRaceTvMenu.h"
#include "race/tv/StateRaceTvReplay.h"
#include "render/Renderer.h"
#include "scene/CameraProjections.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/billboards/LensflareNode.h"
#include "skier/model/SkierModel.h"
#include "skier/skier/Skier.h"

#include <algorithm>
#include <cstdio>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(RaceTvMode, "RaceTvMode", RaceMode);

namespace {

Renderer* TvModeRenderer()
{
    System* system = GetSystem();
    return system != nullptr ? system->GetRenderer() : nullptr;
}

} // namespace

RaceTvMode::RaceTvMode()
    : mJobs(0, 1), mCapturing(false), mFramesPerSecond(kFramesPerSecond), mSubFrames(kSubFrames),
      mSubFrameCounter(0), mSceneBound(false)
{
}

RaceTvMode::~RaceTvMode()
{
    // The racers hold nodes of the scene; they go before it is taken apart.
    RemoveAvatars();
    // mSceneBound is set only at the end of SetupScene, so a scene whose setup returned early is
    // not unbound.
    if (Node* scene = GetSceneRoot(); scene != nullptr && mSceneBound) {
        scene->DetachAllLights();
        scene->Unbind();
    }
    // The manager holds the track too; it goes when the manager lets it go.
    if (TrackResource* track = GetTrackResource())
        track->Unregister();
}

void RaceTvMode::Initialize()
{
    RaceMode::Initialize();
    mTvReplay = new StateRaceTvReplay();
    mTvMenu = new StateRaceTvMenu();
    RegisterState(mTvReplay.Get());
    RegisterState(mTvMenu.Get());
}

// With 25 images of 16 sub-frames this is 1 / 400 = 0.0025 s. StartCapture refuses rates below 1,
// which keeps the divisor above zero.
double RaceTvMode::GetCaptureStep() const
{
    return 1.0 / (static_cast<double>(mFramesPerSecond) * static_cast<double>(mSubFrames));
}

void RaceTvMode::SetRacerLodCamera(Camera* camera)
{
    // The racers' models choose their level of detail (the full model near
    // the camera) by the camera the race is drawn through; without one they
    // would show no model at all.
    for (int32_t i = 0; i < GetAvatarQuantity(); ++i) {
        auto* racer = dynamic_cast<RaceSkier*>(GetAvatar(i));
        Skier* skier = racer != nullptr ? racer->GetSkier() : nullptr;
        if (skier != nullptr && skier->GetSkierModel() != nullptr)
            skier->GetSkierModel()->SetLodCamera(camera);
    }
}

void RaceTvMode::Update(double)
{
    SetRacerLodCamera(GetSceneCamera());
    RaceMode::Update(mCapturing ? GetCaptureStep() : 0.0);
}

// Null until SetupScene has made the start camera, if the race has no active camera either.
Camera* RaceTvMode::GetSceneCamera()
{
    Camera* active = GetActiveCamera();
    return active != nullptr ? active : mStartCamera.Get();
}

// The detail camera is set here as well as in Update, because the race mode's update in between
// may change the active camera or the racers.
void RaceTvMode::Draw()
{
    // The race mode draws the race (sky box and scene) with its active
    // camera; until the race has one, the start camera shows it.
    SetRacerLodCamera(GetSceneCamera());
    if (GetActiveCamera() == nullptr)
        DrawRaceScene(TvModeRenderer(), GetSceneCamera());
    RaceMode::Draw();
    if (mCapturing)
        CaptureStep();
}

// The counter runs from 0 over the whole capture. With 16 sub-frames, counter 15 completes a group
// and writes image 15 / 16 = 0, and counter 31 writes image 1. The sums are cleared whatever
// WriteImage returns, so a failed image does not mix into the next one.
void RaceTvMode::CaptureStep()
{
    AccumulateFrame();
    if ((mSubFrameCounter + 1) % mSubFrames == 0) {
        WriteImage(MakeImageName(mImagePrefix, mSubFrameCounter / mSubFrames));
        ResetFrameCapture();
    }
    ++mSubFrameCounter;
}

bool RaceTvMode::HandleEvent(Event* event)
{
    RttiObject* target = event != nullptr ? event->GetTargetObject() : nullptr;
    if (target != nullptr && target->IsDerived(StateRaceTvGetGhost::TYPE)) {
        StateMachineState* top = GetTopState();
        // A job runs only while it is the top state. Both outcomes return true, so an answer meant
        // for a job does not reach the race mode's own handling.
        if (top == nullptr || static_cast<RttiObject*>(top) != target) {
            LogWarning("RaceTvMode: an answer for a capture job that no longer runs is dropped");
            return true;
        }
        top->HandleEvent(event);
        return true;
    }
    return RaceMode::HandleEvent(event);
}

void RaceTvMode::InitCameras() { mGameCameras.Init(*this); }

Camera* RaceTvMode::GetActiveCamera()
{
    Camera* chosen = RaceMode::GetActiveCamera();
    return GetCameraCount() > 0 ? mGameCameras.ChooseActiveCamera(*this, chosen) : chosen;
}

// Replaces the race mode's start without calling it. The cameras are made before the menu state is
// entered.
void RaceTvMode::Start()
{
    InitCameras();
    ChangeState(mTvMenu.Get());
}

bool RaceTvMode::Init(int32_t trackId, int32_t weatherId, int32_t raceType, int32_t extra)
{
    if (!RaceMode::Init(trackId, weatherId, raceType, extra))
        return false;
    Application* application = GetSystemApplication();
    // Without an application or a resource manager the skier resource is left as it was, and Init
    // still succeeds.
    if (ResourceManager* resources = application != nullptr ? application->GetResourceManager() : nullptr)
        SetSkierResource(static_cast<SkierResource*>(resources->GetResource(SkierResource::TYPE, false)));
    LogInfo("RaceTvMode::Init: track %d, weather %d", trackId, weatherId);
    return true;
}

// When the scene, the course or the renderer is absent, this stops after the base setup: no start
// camera or sun is made and the scene stays unbound.
void RaceTvMode::SetupScene()
{
    RaceMode::SetupScene();
    Node* scene = GetSceneRoot();
    SegmentedCurvef* course = GetTrackCurve();
    Renderer* renderer = TvModeRenderer();
    if (scene == nullptr || course == nullptr || renderer == nullptr)
        return;
    // The menu shows the start from behind until the replay's cameras take over.
    const float length = course->GetLength();
    // The upper bound is kept at 0 or more because std::clamp is undefined when its bounds are
    // reversed.
    const float start = std::clamp(GetStartPosition(), 0.0f, length > 0.0f ? length : 0.0f);
    const Vector3f at = course->GetPosition(start);
    Vector3f forward;
    // The tangent is asked for by curve parameter, not by distance, so the start distance is
    // converted first.
    course->GetTangent(course->GetParameterAt(start), forward);
    // A minimum of 1 keeps the aspect ratio below from dividing by a zero height.
    const int32_t width = std::max(renderer->GetWidth(), 1);
    const int32_t height = std::max(renderer->GetHeight(), 1);
    mStartCamera = new PerspectiveCamera();
    mStartCamera->SetFrustumFov(45.0f, static_cast<float>(width) / static_cast<float>(height), 0.25f, 3000.0f);
    // The eye sits 6 units behind the start and 3 above it, and looks at a point 10 ahead. On
    // level ground with a unit tangent that is 16 forward and 3 down, a downward tilt of about 11
    // degrees.
    const Vector3f eye = at - forward * 6.0f + Vector3f(0.0f, 3.0f, 0.0f);
    Vector3f direction = (at + forward * 10.0f) - eye;
    direction.Normalize();
    // The cross product needs a view direction that is not vertical, or right would have no
    // length. The up vector below needs no normalizing, as it comes from two perpendicular unit
    // vectors.
    Vector3f right = direction.Cross(Vector3f(0.0f, 1.0f, 0.0f));
    right.Normalize();
    const Vector3f up = right.Cross(direction);
    mStartCamera->SetFrame(eye, right, up, direction);
    mStartCamera->UpdateGS(0.0);
    // The sun is made once and kept for later calls, while the camera above is made anew each
    // time.
    if (!mSun) {
        mSun = new Light(Light::LT_DIRECTIONAL);
        mSun->SetDirection(TrackResource::GetDefaultSunDirection());
        mSun->Ambient = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
        mSun->Diffuse = ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f);
    }
    // The light is attached before the scene is bound and updated, so that those steps take it in.
    scene->AttachLight(mSun.Get());
    scene->Bind(renderer, nullptr);
    scene->UpdateGS(0.0, true);
    scene->UpdateRS();
    mSceneBound = true;
}

RaceDataBase* RaceTvMode::GetLiveRaceData()
{
    if (GetAvatarQuantity() == 0)
        return GetRaceData(0);
    return RaceMode::GetLiveRaceData();
}

void RaceTvMode::QueueJob(StateMachineState* job)
{
    if (job == nullptr)
        return;
    // Jobs are not registered (one type, many jobs) but know their mode.
    AttachState(job);
    mJobs.Append(Ptr<StateMachineState>(job));
}

void RaceTvMode::NextJob()
{
    if (mJobs.GetQuantity() > 0) {
        // This local reference keeps the job alive once RemoveAt drops the queue's own, until
        // ChangeState has returned.
        const Ptr<StateMachineState> job = mJobs[0];
        mJobs.RemoveAt(0);
        ChangeState(job.Get());
        return;
    }
    ChangeState(mTvMenu.Get());
}

bool RaceTvMode::StartCapture(const String& prefix, int32_t framesPerSecond, int32_t subFrames)
{
    // Cleared first, so a failed start also ends a capture that was already running. Refused rates
    // leave the earlier prefix and rates in place; a failed preparation leaves the new ones
    // stored.
    mCapturing = false;
    if (framesPerSecond < 1 || subFrames < 1) {
        LogError("RaceTvMode::StartCapture: %d images a second of %d sub-frames cannot be written", framesPerSecond,
                 subFrames);
        return false;
    }
    mImagePrefix = prefix;
    mFramesPerSecond = framesPerSecond;
    mSubFrames = subFrames;
    mSubFrameCounter = 0;
    if (!PrepareFrameCapture()) {
        LogError("RaceTvMode::StartCapture: no frame capture for '%s'", prefix.GetText());
        return false;
    }
    mCapturing = true;
    return true;
}

String RaceTvMode::MakeImagePrefix(int32_t trackId, int32_t tournamentId, int32_t rank)
{
    // The fixed text takes 22 characters and three 32-bit numbers at most 33, so the longest
    // prefix fits with room to spare.
    char text[96];
    std::snprintf(text, sizeof(text), "track%i_tournament%i_rank%i_", trackId, tournamentId, rank);
    return String(text);
}

String RaceTvMode::MakeImageName(const String& prefix, int32_t image)
{
    char number[24];
    // The width is a minimum: 7 gives "0007", while 12345 keeps all its digits. At 25 images a
    // second, five digits begin after 400 s of race time.
    std::snprintf(number, sizeof(number), "%04i", image);
    return prefix + String(number);
}

// The capture object is made on first use and kept, but it is initialized again for each
// StartCapture.
bool RaceTvMode::PrepareFrameCapture()
{
    if (!mCapture)
        mCapture = std::make_unique<FrameCapture>();
    return mCapture->Initialize();
}

void RaceTvMode::AccumulateFrame()
{
    if (mCapture)
        mCapture->AddFrame();
}

bool RaceTvMode::WriteImage(const String& name)
{
    return mCapture && mCapture->SaveJpeg(name);
}

void RaceTvMode::ResetFrameCapture()
{
    if (mCapture)
        mCapture->Reset();
}

} // namespace Ro3
