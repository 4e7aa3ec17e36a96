#include "game/RaceLiveMode.h"

#include "app/application/Application.h"
#include "app/application/KeyEventFields.h"
#include "app/application/ServiceFactories.h"
#include "app/config/AppConfig.h"
#include "app/modes/ModeState.h"
#include "app/system/System.h"
#include "core/scene/PolySoup.h"
#include "core/scene/SegmentedCurve.h"
#include "core/system/Log.h"
#include "game/Game.h"
#include "game/ParticleResource.h"
#include "race/resources/TrackResource.h"
#include "render/Renderer.h"
#include "render/states/MaterialState.h"
#include "scene/CameraProjections.h"
#include "scene/DlodNode.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/cameras/ReplayCamera.h"
#include "scene/Light.h"
#include "scene/Node.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(RaceLiveMode, "RaceLiveMode", RaceModeBase);

namespace {

// Metres down the course where the camera looks from behind.
constexpr float kViewStart = 2.0f;

Renderer* RunningRenderer()
{
    System* system = GetSystem();
    return system != nullptr ? system->GetRenderer() : nullptr;
}

// Every level-of-detail node below the node chooses by the distance to the camera.
void SetLodCamera(Node* node, Camera* camera)
{
    if (node == nullptr)
        return;
    if (node->IsDerived(DlodNode::TYPE))
        static_cast<DlodNode*>(node)->SetLodCamera(camera);
    for (int32_t i = 0; i < node->GetQuantity(); ++i) {
        Spatial* child = node->GetChild(i);
        if (child != nullptr && child->IsDerived(Node::TYPE))
            SetLodCamera(static_cast<Node*>(child), camera);
    }
}

} // namespace

RaceLiveMode::RaceLiveMode()
    : mTrackId(-1), mWeatherId(-1), mStartValue(0), mOptionFlag(0), mOptionNumber(-1), mSceneReady(false),
      mSkyBoxAttached(false)
{
}

void RaceLiveMode::SetSkiSettings(int32_t carve, int32_t grip, int32_t speed)
{
    mSkiSettings.carve = carve;
    mSkiSettings.grip = grip;
    mSkiSettings.speed = speed;
    mSkiSettings.locked = true;
}

TrackResource* RaceLiveMode::GetTrackResource() const { return mTrack.Get(); }

ParticleResource* RaceLiveMode::GetParticleResource() const { return mParticles.Get(); }

PerspectiveCamera* RaceLiveMode::GetCamera() const { return mCamera.Get(); }

RaceLiveMode::~RaceLiveMode()
{
    ReleaseScene();
    ReleaseResources();
}

void RaceLiveMode::ReleaseScene()
{
    if (!mSceneReady)
        return;
    Node* scene = mTrack ? mTrack->GetSceneRoot() : nullptr;
    if (scene != nullptr) {
        if (mSkyBoxAttached && mTrack->GetSkyBox() != nullptr)
            scene->DetachChild(mTrack->GetSkyBox());
        if (mParticles) {
            scene->DetachChild(mParticles->GetParticleNode());
            mParticles->SetFogTarget(nullptr);
        }
        SetLodCamera(scene, nullptr);
        scene->Unbind();
    }
    mSkyBoxAttached = false;
    mSceneReady = false;
}

void RaceLiveMode::ReleaseResources()
{
    // The manager holds the resources too; they go when it lets them go.
    if (mTrack)
        mTrack->Unregister();
    if (mParticles)
        mParticles->Unregister();
    mTrack = nullptr;
    mParticles = nullptr;
}

bool RaceLiveMode::Init(int32_t trackId, int32_t weatherId, int32_t raceType, int32_t startValue)
{
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    if (config == nullptr || config->GetTrackName(trackId).IsEmpty()) {
        LogError("RaceLiveMode::Init: track %d is not configured", trackId);
        return false;
    }
    if (!RaceModeBase::Init(trackId, weatherId, raceType, startValue))
        return false;
    mTrackId = trackId;
    mWeatherId = weatherId;
    mStartValue = startValue;
    ReleaseScene();
    ReleaseResources();
    const String name = config->GetTrackName(trackId);
    String folder = config->GetTrackDir(trackId);
    if (folder.IsEmpty())
        folder = name;
    // The resource registers itself, so the loading mode loads it with the others.
    mTrack = new TrackResource(trackId, String("scene/") + folder + "/", name, "scene/sbox", "featuremap.png",
                               ColorRGBA(0.3f, 0.3f, 0.4f, 0.5f), weatherId);
    // After the track, whose terrain and pictures the particles take.
    mParticles = new ParticleResource(weatherId);
    LogInfo("RaceLiveMode::Init: track %d '%s', weather %d, race type %d", trackId, name.GetText(), weatherId,
            raceType);
    return true;
}

void RaceLiveMode::SetupScene()
{
    RaceModeBase::SetupScene();
    ReleaseScene();
    Node* scene = mTrack ? mTrack->GetSceneRoot() : nullptr;
    SegmentedCurvef* course = mTrack ? mTrack->GetTrackCurve() : nullptr;
    Renderer* renderer = RunningRenderer();
    if (scene == nullptr || course == nullptr || renderer == nullptr) {
        LogError("RaceLiveMode::SetupScene: track %d has no scene or course", mTrackId);
        return;
    }
    if (Node* sky = mTrack->GetSkyBox()) {
        scene->AttachChild(sky);
        mSkyBoxAttached = true;
    }
    if (!mSun) {
        mSun = new Light(Light::LT_DIRECTIONAL);
        mSun->SetDirection(TrackResource::GetDefaultSunDirection());
        mSun->Ambient = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
        mSun->Diffuse = ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f);
        mMaterial = new MaterialState();
        mMaterial->Ambient = ColorRGBA(0.7f, 0.7f, 0.7f, 1.0f);
        mMaterial->Diffuse = ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f);
    }
    scene->AttachLight(mSun.Get());
    scene->SetGlobalState(mMaterial.Get());

    const float length = course->GetLength();
    const float start = std::min(kViewStart, length > 0.0f ? length : 0.0f);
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
    SetLodCamera(scene, mCamera.Get());
    if (mParticles) {
        // The weather box travels with the camera; the fog lies around it.
        mParticles->GetParticleNode()->GetLocal().SetTranslate(eye);
        mParticles->SetFogTarget(mCamera.Get());
        scene->AttachChild(mParticles->GetParticleNode());
    }
    scene->Bind(renderer, nullptr);
    scene->UpdateGS(0.0, true);
    scene->UpdateRS();
    mSceneReady = true;
}

void RaceLiveMode::Update(double frameTime)
{
    RaceModeBase::Update(frameTime);
    if (mSceneReady && mTrack && mTrack->GetSceneRoot() != nullptr) {
        System* system = GetSystem();
        Application* application = system != nullptr ? system->GetApplication() : nullptr;
        mTrack->GetSceneRoot()->UpdateGS(application != nullptr ? application->GetTime() : 0.0, true);
    }
}

void RaceLiveMode::Draw()
{
    Renderer* renderer = RunningRenderer();
    if (mSceneReady && renderer != nullptr && mCamera) {
        renderer->SetBackgroundColor(ColorRGB(0.55f, 0.7f, 0.9f));
        if (renderer->BeginScene(mCamera.Get())) {
            renderer->DrawScene(mTrack->GetSceneRoot());
            renderer->EndScene();
        }
    }
    RaceModeBase::Draw();
}

bool RaceLiveMode::HandleEvent(Event* event)
{
    KeyEventFields key;
    const ServiceFactories& factories = GetServiceFactories();
    if (event != nullptr && factories.keyEventReader && factories.keyEventReader(*event, key) && key.device == 0 &&
        key.state == 0) {
        if (key.key == kKeyEscape) {
            // The menu destroys this mode, so the game opens it after the frame.
            System* system = GetSystem();
            if (auto* game = dynamic_cast<Game*>(system != nullptr ? system->GetApplication() : nullptr)) {
                LogInfo("RaceLiveMode: Escape, back to the menu");
                game->RequestMenu();
                return true;
            }
        }
        ModeState* startMenu = GetStateStartMenu();
        const bool inStartMenu = startMenu != nullptr && GetTopState() == static_cast<StateMachineState*>(startMenu);
        if (key.key == kKeyReturn && inStartMenu) {
            LogInfo("RaceLiveMode: starting the race");
            StartRace();
            return true;
        }
    }
    return RaceModeBase::HandleEvent(event);
}

} // namespace Ro3
