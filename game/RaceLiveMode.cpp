#include "game/RaceLiveMode.h"

#include "app/application/Application.h"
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
#include "effects/ecomaps/FeatureMap.h"
#include "game/Game.h"
#include "effects/particles/ParticleSystem.h"
#include "game/ParticleResource.h"
#include "race/resources/MaterialP.h"
#include "race/resources/SkierResource.h"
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

RO3_IMPLEMENT_RTTI(RaceLiveMode, "RaceLiveMode", RaceMode);

namespace {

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
    : mStartValue(0), mOptionFlag(0), mOptionNumber(-1), mSceneReady(false), mSkyBoxBound(false)
{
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

Camera* RaceLiveMode::GetDrawCamera()
{
    Camera* active = GetActiveCamera();
    return active != nullptr ? active : mCamera.Get();
}

RaceLiveMode::~RaceLiveMode()
{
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
    ChangeToStartMenu();
}

void RaceLiveMode::Update(double frameTime)
{
    RaceMode::Update(frameTime);
    TrackResource* track = GetTrackResource();
    if (mSceneReady && track != nullptr && track->GetSceneRoot() != nullptr)
        track->GetSceneRoot()->UpdateGS(GetRaceClock(), true);
}

void RaceLiveMode::Draw()
{
    // The race mode draws the race with its active camera; until the race
    // has one, the start camera shows it. The race mode also sets the
    // background to the weather's fog colour.
    if (mSceneReady && GetActiveCamera() == nullptr)
        DrawRaceScene(LiveModeRenderer(), GetDrawCamera());
    RaceMode::Draw();
}

bool RaceLiveMode::HandleEvent(Event* event)
{
    KeyEventFields key;
    const ServiceFactories& factories = GetServiceFactories();
    if (event != nullptr && factories.keyEventReader && factories.keyEventReader(*event, key) && key.device == 0 &&
        key.state == 0) {
        if (key.key == kKeyEscape) {
            // The menu destroys this mode, so the game opens it after the frame.
            if (auto* game = dynamic_cast<Game*>(GetSystemApplication())) {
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
    return RaceMode::HandleEvent(event);
}

} // namespace Ro3
