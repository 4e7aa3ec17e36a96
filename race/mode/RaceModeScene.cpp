// RaceMode: building the scene of the race (fog, light, sky box, view
// distance, flags and gates). Values read from the track's configuration come
// from content: each is checked before it is used.
#include "race/mode/RaceMode.h"

#include "app/application/Application.h"
#include "app/config/SystemConfig.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "physics/HeightMapPolySoupP2.h"
#include "profile/config/GameAppConfig.h"
#include "profile/config/TrackReaders.h"
#include "race/mode/FlagGates.h"
#include "race/resources/TrackResource.h"
#include "core/scene/PolySoup.h"
#include "effects/ecomaps/FeatureMap.h"
#include "race/resources/MaterialP.h"
#include "race/resources/SkierResource.h"
#include "scene/generated/DecalLMesh.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/cameras/ReplayCamera.h"
#include "render/Renderer.h"
#include "render/states/FogState.h"
#include "render/states/ZBufferState.h"
#include "scene/DlodNode.h"
#include "scene/GridCulling.h"
#include "scene/geometry/LSlicedMesh.h"
#include "scene/geometry/SlicedMesh.h"
#include "scene/Light.h"
#include "scene/Node.h"

#include <cmath>
#include <vector>

namespace Ro3 {

namespace {

GameAppConfig* TrackConfig()
{
    Application* application = GetSystemApplication();
    return dynamic_cast<GameAppConfig*>(application != nullptr ? application->GetAppConfig() : nullptr);
}

int32_t SceneSystemOption(const char* name, int32_t fallback)
{
    Application* application = GetSystemApplication();
    SystemConfig* config = application != nullptr ? application->GetSystemConfig() : nullptr;
    if (config == nullptr)
        return fallback;
    const int32_t value = config->GetSelectedOptionIntOrNone(name);
    return value == -1 ? fallback : value;
}

int32_t ClampLevel(int32_t level, const char* option)
{
    if (level >= 0 && level <= 3)
        return level;
    LogError("RaceMode: option \"%s\" %d is outside 0 to 3", option, level);
    return level < 0 ? 0 : 3;
}

float UnitColourPart(float value)
{
    return std::isfinite(value) ? (value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value)) : 0.0f;
}

Ptr<FogState> NewDisabledFog()
{
    FogState::Description description{false, 0.0f, 1.0f, 1.0f, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f),
                                      FogState::DF_LINEAR, FogState::AF_PER_VERTEX};
    return Ptr<FogState>(new FogState(description));
}

} // namespace

int32_t RaceMode::GetSceneryInstanceCount(int32_t level, int32_t minimum, int32_t maximum)
{
    switch (level) {
    case 1:
        return minimum;
    case 2:
        // In 64 bits: two large counts from content must not overflow their sum.
        return static_cast<int32_t>((static_cast<int64_t>(minimum) + maximum) / 2);
    case 3:
        return maximum;
    default:
        return 0;
    }
}

void RaceMode::SetScene(Node* sceneRoot, Node* skyBox, SegmentedCurvef* trackCurve)
{
    mSceneRoot = sceneRoot;
    mSkyBox = skyBox;
    mTrackCurve = trackCurve;
}

void RaceMode::SetCourse(float startPosition, const Array<float>& checkpoints)
{
    mStartPosition = startPosition;
    mCheckpoints = checkpoints;
}

void RaceMode::SetupScene()
{
    mFogColor = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    mViewDistance = mWeatherId == WEATHER_SNOW ? SNOW_VIEW_DISTANCE
                                               : static_cast<float>(SceneSystemOption("viewdist", 200));
    mParticleLevel = ClampLevel(SceneSystemOption("particles", 0), "particles");
    LogInfo("Initializing scene");
    SetupRace();
    const int32_t scenery = ClampLevel(SceneSystemOption("scenery", 0), "scenery");
    InitBinEcoSystems(scenery, mViewDistance);
    LogInfo("Initializing flags");
    InitFlags();
    PrepareEcoSystems();
    ApplySceneryLevel(scenery);
    SetupSounds();
    AttachTrailMeshes();
    if (mSceneRoot) {
        mSceneRoot->UpdateGS(0.0);
        mSceneRoot->UpdateRS();
    }
}

void RaceMode::AttachTrailMeshes()
{
    if (!mSceneRoot || !mSkierResource)
        return;
    for (DecalLMesh* mesh : {mSkierResource->GetRacingLinesMesh(), mSkierResource->GetSkiTracksMesh()}) {
        if (mesh == nullptr || mesh->GetParent() == mSceneRoot.Get())
            continue;
        // At the end even where the root has an empty slot: drawn before the
        // snow, the trails would lie under it. One skier resource serves every
        // race; the last race's scene lets go of the meshes here.
        mSceneRoot->InsertChild(mSceneRoot->GetQuantity(), mesh);
    }
}

void RaceMode::DetachTrailMeshes()
{
    if (!mSceneRoot || !mSkierResource)
        return;
    for (DecalLMesh* mesh : {mSkierResource->GetRacingLinesMesh(), mSkierResource->GetSkiTracksMesh()}) {
        if (mesh != nullptr && mesh->GetParent() == mSceneRoot.Get())
            mesh->DetachFromParent();
    }
}

void RaceMode::SetupRace()
{
    if (mTrack && mTrack->GetSceneRoot() != nullptr) {
        mSceneRoot = mTrack->GetSceneRoot();
        mTrackCurve = mTrack->GetTrackCurve();
        if (mTrack->GetSkyBox() != nullptr)
            mSkyBox = mTrack->GetSkyBox();
    }
    if (!mSceneRoot) {
        LogError("RaceMode::SetupRace: no scene");
        return;
    }
    if (Spatial* invisible = mSceneRoot->GetChildByName("invisible")) {
        if (invisible->IsDerived(Node::TYPE))
            invisible->SetForceCull(true);
    }
    mSceneFog = NewDisabledFog();
    mSceneRoot->SetGlobalState(mSceneFog.Get());

    mSkierLight = new Light(Light::LT_AMBIENT);
    mSkierLight->SetName("skierlight");
    mSkierLight->Ambient = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    mSkierLight->Diffuse = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    mSkierLight->Specular = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    mSkierLight->SetDirection(TrackResource::GetDefaultSunDirection());
    if (mTrack) {
        for (const String& shape : mTrack->GetSceneLightMeshes()) {
            Spatial* target = mSceneRoot->GetChildByName(shape);
            if (target == nullptr)
                LogError("RaceMode::SetLightOnShapes: '%s' not found.", shape.GetText());
            else
                target->AttachLight(mSkierLight.Get());
        }
    }

    if (mTrackCurve) {
        const float length = mTrackCurve->GetLength();
        if (mStartPosition > length)
            LogError("invalid start position: > track curve length!");
        if (mCheckpoints.GetQuantity() == 0)
            LogError("missing checkpoints!");
        for (int32_t i = 0; i < mCheckpoints.GetQuantity(); ++i) {
            if (mCheckpoints[i] > length)
                LogError("checkpoint length > track curve length!");
        }
    }
    LogInfo("Initializing skybox");
    SetupSkyBox();
    SetupWorld(mViewDistance);
    // The edition may draw some meshes with another of their texture-coordinate
    // sets for this track and weather; done once, before the first frame.
    String edition;
    GetEditionName(edition);
    TrackResource::ApplyUvReplacements(mSceneRoot.Get(), edition, mTrackName, mWeatherId);
    if (Spatial* markers = mSceneRoot->GetChildByName("markersShape"))
        markers->SetGlobalState(new ZBufferState(true, false, GlobalState::CF_LEQUAL));
}

void RaceMode::SetupSkyBox()
{
    if (!mSkyBox)
        return;
    // In snow the fog hides the horizon, so the sky box keeps its depth test.
    mSkyBox->SetGlobalState(new ZBufferState(mWeatherId == WEATHER_SNOW, false, GlobalState::CF_LEQUAL));
    mSkyBox->UpdateRS();
    // Drawn on its own before the scene, it is bound on its own too.
    System* system = GetSystem();
    if (Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr)
        mSkyBox->Bind(renderer, nullptr);
}

void RaceMode::UnbindScene()
{
    if (mSkyBox)
        mSkyBox->Unbind();
    if (mSceneRoot)
        mSceneRoot->Unbind();
    if (mTrack && mTrack->GetLensFlare() != nullptr)
        mTrack->GetLensFlare()->Unbind();
}

void RaceMode::BindScene()
{
    System* system = GetSystem();
    Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
    if (renderer == nullptr)
        return;
    if (mSkyBox)
        mSkyBox->Bind(renderer, nullptr);
    if (mSceneRoot)
        mSceneRoot->Bind(renderer, nullptr);
    if (mTrack && mTrack->GetLensFlare() != nullptr)
        mTrack->GetLensFlare()->Bind(renderer, nullptr);
}

void RaceMode::SetupWorld(float viewDistance)
{
    if (!std::isfinite(viewDistance) || viewDistance <= 0.0f) {
        LogError("RaceMode::SetupWorld: view distance %f refused, 200 used", static_cast<double>(viewDistance));
        viewDistance = 200.0f;
    }
    mViewDistance = mWeatherId == WEATHER_SNOW ? SNOW_VIEW_DISTANCE : viewDistance;
    if (mSceneFog) {
        if (Spatial* world = mSceneRoot ? mSceneRoot->GetChildByName("worldShape") : nullptr)
            world->UpdateBS();
        else
            LogError("worldShape not found!");

        const bool snow = mWeatherId == WEATHER_SNOW;
        const char* look = snow ? "snowy" : (mWeatherId == WEATHER_SUN ? "sunny" : "icy");
        ColorRGBA colour = snow ? ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f) : ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
        ColorRGBA read(0.0f, 0.0f, 0.0f, 1.0f);
        GameAppConfig* config = TrackConfig();
        if (config != nullptr && ReadTrackColor(config, mTrackId, read, "fog", look))
            colour = ColorRGBA(UnitColourPart(read.r), UnitColourPart(read.g), UnitColourPart(read.b),
                               UnitColourPart(read.a));
        else
            LogError("no fog color definition for track %d", mTrackId);
        mFogColor = colour;
        mSceneFog->Density = snow ? 0.01f : 0.0001f;
        mSceneFog->Color = colour;
        mSceneFog->DensityFunction = FogState::DF_EXP;
        mSceneFog->ApplyFunction = FogState::AF_PER_VERTEX;
        mSceneFog->Enabled = true;
    }
    LogInfo("View Distance %f", static_cast<double>(mViewDistance));

    std::vector<String> meshes;
    std::vector<float> distances;
    GameAppConfig* config = TrackConfig();
    if (config != nullptr && mSceneRoot) {
        // Entries the reader finds fault with are logged by it and still listed.
        ReadTrackMeshNames(config, mTrackId, String("setViewdistance"), meshes, distances);
        for (size_t i = 0; i < meshes.size() && i < distances.size(); ++i) {
            const float distance = GetListedMeshDistance(distances[i], mViewDistance);
            if (distance >= 0.0f)
                SetSlicedMeshViewDistance(meshes[i], distance);
            else
                LogError("RaceMode::SetupWorld: view distance of '%s' is not a number", meshes[i].GetText());
        }
    }
}

float RaceMode::GetListedMeshDistance(float listed, float viewDistance)
{
    if (std::isnan(listed))
        return -1.0f;
    if (listed < 0.0f)
        return viewDistance;
    const float limit = viewDistance < MAX_MESH_VIEW_DISTANCE ? viewDistance : MAX_MESH_VIEW_DISTANCE;
    return listed < limit ? listed : limit;
}

void RaceMode::SetSlicedMeshViewDistance(const String& name, float distance)
{
    Spatial* found = mSceneRoot ? mSceneRoot->GetChildByName(name) : nullptr;
    if (found == nullptr) {
        LogError("RaceMode::SetSlicedMeshViewDistance: Sliced mesh '%s' not found, could not set view distance.",
                 name.GetText());
        return;
    }
    GridCulling* grid = nullptr;
    if (found->IsDerived(LSlicedMesh::TYPE))
        grid = static_cast<LSlicedMesh*>(found)->GetGrid();
    else if (found->IsDerived(SlicedMesh::TYPE))
        grid = static_cast<SlicedMesh*>(found)->GetGrid();
    else {
        LogError("RaceMode::SetSlicedMeshViewDistance: '%s' exists, but it is not a sliced mesh.", name.GetText());
        return;
    }
    if (grid == nullptr)
        return;
    // Beyond two slices the mesh's cells are never looked at.
    const float sliceLimit = 2.0f * grid->GetCellSizeX();
    grid->SetCullDistance(distance < sliceLimit ? distance : sliceLimit);
}

void RaceMode::InitFlags()
{
    mFlagPairs.clear();
    Spatial* found = mSceneRoot ? mSceneRoot->GetChildByName("flags") : nullptr;
    if (found == nullptr || !found->IsDerived(Node::TYPE))
        return;
    auto* flags = static_cast<Node*>(found);
    float cullDistance = 0.0f;
    if (GameAppConfig* config = TrackConfig())
        ReadTrackPositions(config, mTrackId, cullDistance);
    if (!std::isfinite(cullDistance) || cullDistance < 0.0f) {
        LogError("RaceMode::InitFlags: flag cull distance %f refused", static_cast<double>(cullDistance));
        cullDistance = 0.0f;
    }
    flags->UpdateGS(0.0);

    std::vector<Ptr<Spatial>> found2;
    std::vector<Vector3f> positions;
    for (int32_t i = 0; i < flags->GetQuantity(); ++i) {
        Spatial* parent = flags->GetChild(i);
        if (parent == nullptr)
            continue;
        if (!parent->IsDerived(Node::TYPE)) {
            LogError("Flag parent '%s' is not a node.", parent->GetName().GetText());
            continue;
        }
        auto* parentNode = static_cast<Node*>(parent);
        Spatial* flag = parentNode->GetQuantity() > 0 ? parentNode->GetChild(0) : nullptr;
        if (flag == nullptr) {
            LogError("Flag node '%s' has no child.", parent->GetName().GetText());
            continue;
        }
        if (!flag->IsDerived(DlodNode::TYPE)) {
            LogError("Flag '%s' is not a LOD node.", flag->GetName().GetText());
            continue;
        }
        auto* lod = static_cast<DlodNode*>(flag);
        if (cullDistance > 0.0f && lod->GetQuantity() > 0)
            lod->SetModelDistance(lod->GetQuantity() - 1, lod->GetModelMinDistance(lod->GetQuantity() - 1),
                                  cullDistance);
        Vector3f position = parent->GetWorld().GetTranslate();
        HeightMapPolySoupP2* terrain = mTrack ? mTrack->GetTrackAndOffroadTerrain() : nullptr;
        if (terrain != nullptr) {
            const Vector3f axis = parent->GetWorld().GetMatrix().GetColumn(0);
            Vector3f normal;
            int32_t surface = 0;
            const float h1 = terrain->GetHeight(position + axis * 0.2f, normal, surface, true);
            const float h2 = terrain->GetHeight(position - axis * 0.2f, normal, surface, true);
            position.y = (h1 < h2 ? h1 : h2) + 0.14f;
            parent->GetLocal().SetTranslate(position);
            parent->SetWorldIsCurrent(true);
        }
        found2.push_back(Ptr<Spatial>(parent));
        positions.push_back(position);
    }
    if (!mTrackCurve) {
        LogError("RaceMode::InitFlags: no track curve, no gates");
        return;
    }
    for (const FlagGates::Gate& gate : FlagGates::Build(*mTrackCurve, positions)) {
        FlagPair pair;
        pair.flagA = found2[static_cast<size_t>(gate.first)];
        pair.flagB = found2[static_cast<size_t>(gate.second)];
        mFlagPairs.push_back(pair);
    }
    const int32_t slots = 2 * static_cast<int32_t>(mFlagPairs.size());
    mDynamicFlags = new Node(slots > 0 ? slots : 1, 1);
    mDynamicFlags->SetName("dynamic_flags");
    for (int32_t i = 0; i < slots; ++i)
        mDynamicFlags->SetChild(i, nullptr);
    for (int32_t i = 0; i < mSceneRoot->GetQuantity(); ++i) {
        if (mSceneRoot->GetChild(i) == flags) {
            mSceneRoot->InsertChild(i, mDynamicFlags.Get());
            break;
        }
    }
}

} // namespace Ro3
