/*
 * Builds a race's particle effects in two stages: Prepare reads the player's setting and makes the
 * textures, then Initialize uses both to build forces, emitters, systems and meshes. Each mesh
 * gets one system attached as its controller, and that system drives the mesh's particles. The
 * track is optional and supplies the terrain to collide with, the shadow and fog pictures and the
 * shadow colour. The four meshes and their settings records share one fixed order, which
 * GetMeshSettings relies on. Initialize can run again, since it first takes the earlier meshes off
 * the node.
 */
#include "game/ParticleResource.h"

#include "app/application/Application.h"
#include "app/resources/ResourceManager.h"
#include "app/system/System.h"
#include "core/system/Log.h"
#include "effects/ecomaps/FeatureMap.h"
#include "effects/particles/ParticleEmitter.h"
#include "effects/particles/ParticleForce.h"
#include "effects/particles/ParticleSystem.h"
#include "effects/particles/StaticParticleSystem.h"
#include "game/Game.h"
#include "game/ParticleDecalMesh.h"
#include "core/scene/PolySoup.h"
#include "physics/HeightMapPolySoupP2.h"
#include "race/resources/TrackResource.h"
#include "render/Renderer.h"
#include "render/images/FileImageDefinition.h"
#include "render/states/AlphaState.h"
#include "render/states/ZBufferState.h"
#include "render/textures/LTexture.h"
#include "scene/Node.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/cameras/ReplayCamera.h"

#include <algorithm>
#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ParticleResource, "ParticleResource", Resource);

namespace {

constexpr double kPi = 3.14159265358979323846;

// The track's shadow picture as the brightness under a particle.
class ShadowBrightness : public ParticleBrightnessSource {
public:
    // Holds a borrowed pointer that GetBrightness uses unchecked, so Initialize makes this object
    // only when the track has a shadow map, and the map has to outlive it.
    explicit ShadowBrightness(const FeatureMap* map) : mMap(map) {}
    int32_t GetBrightness(const Vector3f& position, int32_t, int32_t) const override
    {
        return mMap->GetFeature(position, true, 0);
    }

private:
    const FeatureMap* mMap;
};

// The track's fog picture as the amount of fog on the ground.
class FogBrightness : public ParticleBrightnessMap {
public:
    // The same rule as for the shadow map: made only for an existing map, which stays the track's.
    explicit FogBrightness(const FeatureMap* map) : mMap(map) {}
    int32_t GetBrightness(float x, float z, int32_t, int32_t) const override
    {
        return mMap->GetFeature(Vector2f(x, z), true, 0);
    }

private:
    const FeatureMap* mMap;
};

Ptr<LTexture> MakeTexture(const char* image, const char* alpha)
{
    Ptr<FileImageDefinition> definition(new FileImageDefinition(image, alpha));
    return Ptr<LTexture>(new LTexture(definition.Get()));
}

// A null colour leaves the texture's blend colour as it is. When the lock yields no parameters
// nothing is changed and nothing is released; otherwise the release has to follow the last write.
void SetBlend(LTexture* texture, int32_t applyMode, const ColorRGBA* color)
{
    BlendParams* blend = texture->AcquireBlendParamsLock();
    if (blend == nullptr)
        return;
    blend->ApplyMode = applyMode;
    if (color != nullptr)
        blend->BlendColor = *color;
    texture->ReleaseBlendParamsLock();
}

} // namespace

// The node is made here, so it can be fetched before Initialize has put meshes below it. The
// setting starts at 0, so Initialize without a Prepare makes no particles.
ParticleResource::ParticleResource(int32_t weatherId)
    : mParticleSetting(0), mWeatherId(weatherId), mBoxSize(60.0, 40.0, 60.0), mParticleNode(new Node(1, 1))
{
    mParticleNode->SetName("particles");
}

// Detaches the meshes explicitly, because the node lives on if someone else still holds a
// reference to it.
ParticleResource::~ParticleResource() { ReleaseMeshes(); }

// The result is both the capacity of the snow meshes and the switch for the whole resource: on 0
// Initialize leaves before building anything.
int32_t ParticleResource::ParticleCountFor(int32_t setting)
{
    switch (setting) {
    case 1: return 400;
    case 2: return 800;
    case 3: return 1000;
    default: return 0;
    }
}

int32_t ParticleResource::ReadParticleSetting()
{
    System* system = GetSystem();
    auto* game = dynamic_cast<Game*>(system != nullptr ? system->GetApplication() : nullptr);
    // The -1 falls into the default case of ParticleCountFor, so without a running game no
    // particles are made.
    return game != nullptr ? game->GetParticles() : -1;
}

void ParticleResource::Prepare()
{
    mParticleSetting = ReadParticleSetting();
    // Also the texture of the solid snow mesh, not just of the falling snow.
    mFallingSnowTexture = MakeTexture("textures\\snowflake.dds", "textures\\alphaspot.png");
    SetBlend(mFallingSnowTexture.Get(), 2, nullptr);
    mFogTexture = MakeTexture("textures/particle_fog.dds", "");
    const ColorRGBA fogColor(0.8f, 0.8f, 0.8f, 0.8f);
    SetBlend(mFogTexture.Get(), 2, &fogColor);
    mSnowTexture = MakeTexture("textures/particle_snow.dds", "");
    SetBlend(mSnowTexture.Get(), 2, nullptr);
}

void ParticleResource::ReleaseMeshes()
{
    // The mesh is detached before its pointer is cleared, because the pointer is needed to name
    // the child. Systems, emitters and forces are left alone; Initialize replaces them when it
    // builds new ones.
    for (Ptr<ParticleDecalMesh>* mesh : {&mFallingSnowMesh, &mSnowMesh, &mSolidSnowMesh, &mFogMesh}) {
        if (*mesh && mParticleNode)
            mParticleNode->DetachChild(mesh->Get());
        *mesh = nullptr;
    }
    // Back to the defaults, so fields that Initialize does not set, such as the solid snow's flag,
    // carry nothing over from an earlier run.
    for (MeshSettings& settings : mSettings)
        settings = MeshSettings();
}

// Copies the settings into the mesh at the time of the call, so the record has to be filled in
// first; a later change to it would show in GetMeshSettings but not on the mesh. The local Ptr
// ends on return, so the node's hold on the attached child keeps the mesh alive until the caller
// stores it.
ParticleDecalMesh* ParticleResource::AddMesh(const char* name, int32_t count, LTexture* texture,
                                             const MeshSettings& settings, bool sharedStates)
{
    Ptr<ParticleDecalMesh> mesh(new ParticleDecalMesh(count, texture));
    mesh->SetName(name);
    mesh->SetFadeNear(settings.flag);
    mesh->SetBillboardMode(settings.mode);
    mesh->SetColorRange(settings.firstColor, settings.secondColor);
    mesh->SetNearFade(settings.firstRange[0], settings.firstRange[1]);
    mesh->SetStreak(settings.secondRange[0], settings.secondRange[1]);
    mesh->SetSortMode(settings.lastFlag ? 1 : 0);
    if (sharedStates) {
        // Blended over the scene, tested against it but not hiding it.
        mesh->SetGlobalState(new AlphaState(true, AlphaState::SBF_SRC_ALPHA, AlphaState::DBF_ONE_MINUS_SRC_ALPHA,
                                            false, 0, 0.0f));
        mesh->SetGlobalState(new ZBufferState(true, false, 3));
    }
    mParticleNode->AttachChild(mesh.Get());
    return mesh.Get();
}

void ParticleResource::Initialize()
{
    // Done before the count is tested, so that a setting changed to no particles also removes the
    // meshes of the earlier run.
    ReleaseMeshes();
    const int32_t count = ParticleCountFor(mParticleSetting);
    if (count == 0)
        return;

    ResourceManager* manager = GetResourceManager();
    auto* track = dynamic_cast<TrackResource*>(manager != nullptr ? manager->GetResource(TrackResource::TYPE, false)
                                                                  : nullptr);
    // Without a track the terrain is null, the snow systems and the fog emitter get no collider,
    // and both brightness objects below stay empty.
    HeightMapPolySoupP2* terrain = track != nullptr ? track->GetTrackTerrain() : nullptr;
    mShadowBrightness.reset(track != nullptr && track->GetShadowMap() != nullptr
                                ? new ShadowBrightness(track->GetShadowMap())
                                : nullptr);
    mFogBrightness.reset(track != nullptr && track->GetFogMap() != nullptr ? new FogBrightness(track->GetFogMap())
                                                                           : nullptr);

    // One set of forces is shared: gravity and drag act in the falling snow and in both thrown-up
    // snow systems, while the wind is added to the falling snow alone. A change to a shared force
    // is felt by each system that uses it.
    mGravity = new GravityForce();
    mWind = new WindForce();
    mWind->SetAxis(Vector3d(0.0, -1.0, 0.0));
    // 0.6 times pi is 108 degrees.
    mWind->SetGustAngle(0.6 * kPi);
    mWind->SetStrength(0.1, 0.8);
    mWind->SetFrequencies(1.0, 1.0);
    mWind->SetVerticalScale(0.2);
    mDrag = new DragForce();

    mBoxEmitter = new CubeEmitter();
    mBoxEmitter->SetRemoveWhenExpired(true);
    mBoxEmitter->SetPosition(Vector3d(0.0, 0.0, 0.0));
    mBoxEmitter->SetBoxSize(mBoxSize);
    // Stays 0 unless the weather is snow, where the rate is set to the particle count further
    // down.
    mBoxEmitter->SetRate(0.0);
    mBoxEmitter->SetRemainingDuration(1.0);
    mBoxEmitter->SetSpeedRange(0.0, 0.0);
    mBoxEmitter->SetBounceRange(0.7, 0.7);
    mBoxEmitter->SetResistanceRange(0.5, 0.7);
    mBoxEmitter->SetMassRange(0.1, 0.1);
    mBoxEmitter->SetSizeCurve(0.1f, 0.1f);

    // Takes the same box size as the emitter, so the space the flakes start in and the space they
    // are kept in agree; change both through mBoxSize.
    mFallingSnowSystem = new WrappingParticleSystem(mBoxSize);
    mFallingSnowSystem->AddEmitter(mBoxEmitter.Get());
    // The casts give the braced list one element type; three different pointer types would not
    // compile as a range here.
    for (ParticleForce* force : {static_cast<ParticleForce*>(mGravity.Get()), static_cast<ParticleForce*>(mWind.Get()),
                                 static_cast<ParticleForce*>(mDrag.Get())})
        mFallingSnowSystem->AddForce(force);
    // Made in every weather. Index 0 drives the snow mesh and index 1 the solid snow mesh. The
    // brightness source is passed as a plain pointer that this resource owns, and it is null when
    // the track has no shadow map.
    for (Ptr<DynamicParticleSystem>& system : mSnowSystems) {
        system = new DynamicParticleSystem(true, true);
        system->AddForce(mGravity.Get());
        system->AddForce(mDrag.Get());
        if (terrain != nullptr)
            system->AddCollider(terrain);
        system->SetBrightnessSource(mShadowBrightness.get());
    }

    if (mWeatherId == WEATHER_SNOW) {
        // Rate times the remaining duration of 1.0 gives the number of flakes: at setting 2 that
        // is 800 times 1.0, or 800, exactly the room in the mesh made below.
        mBoxEmitter->SetRate(static_cast<double>(count));
        MeshSettings& falling = mSettings[0];
        falling.flag = true;
        falling.mode = 2;
        // Both colours are equal, so the brightness that picks between them has no visible effect
        // on falling flakes.
        falling.firstColor = Vector3f(0.9f, 0.9f, 0.9f);
        falling.secondColor = Vector3f(0.9f, 0.9f, 0.9f);
        mFallingSnowMesh = AddMesh("ParticleFallingSnow", count, mFallingSnowTexture.Get(), falling, true);
        mFallingSnowMesh->AttachController(mFallingSnowSystem.Get());

        mFogEmitter = new StaticParticleEmitter(35.0f, 150.0f, 10, 10.0f, false);
        mFogEmitter->SetRemoveWhenExpired(false);
        mFogEmitter->SetDirection(Vector3d(-1.0, 0.0, 0.0));
        mFogEmitter->SetConeAngle(0.0);
        mFogEmitter->SetSpeedRange(0.0, 0.0);
        mFogEmitter->SetMassRange(0.5, 1.0);
        mFogEmitter->SetResistanceRange(0.9, 1.0);
        mFogEmitter->SetLifetimeRange(0.0, 0.0);
        mFogEmitter->SetBounceRange(0.0, 0.0);
        mFogEmitter->SetSizeCurve(4.0f, 5.0f);
        // Equal ends hold the fog's alpha at 0.3, the same value as the maximum set below.
        mFogEmitter->SetAlphaCurve(0.3f, 0.3f);
        if (terrain != nullptr)
            mFogEmitter->AddCollider(terrain);
        mFogEmitter->SetBrightnessMap(mFogBrightness.get());
        mFogEmitter->SetMaximumAlpha(0.3f);
        mFogSystem = new StaticParticleSystem();
        mFogSystem->AddEmitter(mFogEmitter.Get());

        MeshSettings& fog = mSettings[3];
        fog.firstColor = Vector3f(0.0f, 0.0f, 0.0f);
        fog.secondColor = Vector3f(0.5f, 0.5f, 0.5f);
        fog.secondRange[0] = 0.0f;
        fog.secondRange[1] = 5.0f;
        fog.lastFlag = true;
        // The fog has its own fixed particle count, whatever the player's setting, as long as that
        // setting makes particles at all. It passes false because it needs another blend than the
        // shared one.
        mFogMesh = AddMesh("ParticleFog", FOG_PARTICLES, mFogTexture.Get(), fog, false);
        // The result is source times (1 - screen) plus screen, so fog brightens without passing 1:
        // a source of 0.5 over 0.8 gives 0.5 * 0.2 + 0.8 = 0.9. A black source leaves the scene
        // unchanged.
        mFogMesh->SetGlobalState(
            new AlphaState(true, AlphaState::SBF_ONE_MINUS_DST_COLOR, AlphaState::DBF_ONE, false, 0, 0.0f));
        mFogMesh->SetGlobalState(new ZBufferState(true, false, 3));
        mFogMesh->AttachController(mFogSystem.Get());
    }

    // The thrown-up snow takes the track's shadow colour, a little lighter.
    ColorRGBA shadow = track != nullptr ? track->GetShadowColor() : ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    MeshSettings& snow = mSettings[1];
    snow.flag = true;
    snow.mode = 0;
    snow.firstColor = Vector3f(1.0f, 1.0f, 1.0f);
    // A shadow channel of 0.3 becomes 0.4, and 0.95 is held at 1.0. Without a track the shadow is
    // black, which gives 0.1 in each channel.
    snow.secondColor = Vector3f(std::min(shadow.r + 0.1f, 1.0f), std::min(shadow.g + 0.1f, 1.0f),
                                std::min(shadow.b + 0.1f, 1.0f));
    mSnowMesh = AddMesh("ParticleSnow", count, mSnowTexture.Get(), snow, true);
    mSnowMesh->AttachController(mSnowSystems[0].Get());

    // Unlike the loose snow, its darker colour is fixed and does not follow the track's shadow
    // colour.
    MeshSettings& solid = mSettings[2];
    solid.mode = 0;
    solid.firstColor = Vector3f(1.0f, 1.0f, 1.0f);
    solid.secondColor = Vector3f(0.8f, 0.8f, 0.8f);
    mSolidSnowMesh = AddMesh("ParticleSolidSnow", count, mFallingSnowTexture.Get(), solid, true);
    mSolidSnowMesh->AttachController(mSnowSystems[1].Get());

    // Comes last, once all meshes of this run hang below the node. Without a renderer the binding
    // is left out and the rest stays usable.
    System* system = GetSystem();
    if (Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr)
        mParticleNode->Bind(renderer, nullptr);
}

void ParticleResource::SetBrightness(float) {}

// Does nothing until Initialize has made a fog emitter, which happens only in snow. Initialize
// makes a new emitter each time, so the target has to be given again after it.
void ParticleResource::SetFogTarget(Object* target)
{
    if (mFogEmitter)
        mFogEmitter->SetTarget(target);
}

// These accessors lend plain pointers. A new Initialize replaces meshes, systems and emitters, and
// a new Prepare the textures, so fetch them again afterwards.
Node* ParticleResource::GetParticleNode() const { return mParticleNode.Get(); }
ParticleDecalMesh* ParticleResource::GetFallingSnowMesh() const { return mFallingSnowMesh.Get(); }
ParticleDecalMesh* ParticleResource::GetFogMesh() const { return mFogMesh.Get(); }
ParticleDecalMesh* ParticleResource::GetSnowMesh() const { return mSnowMesh.Get(); }
ParticleDecalMesh* ParticleResource::GetSolidSnowMesh() const { return mSolidSnowMesh.Get(); }
WrappingParticleSystem* ParticleResource::GetFallingSnowSystem() const { return mFallingSnowSystem.Get(); }
StaticParticleSystem* ParticleResource::GetFogSystem() const { return mFogSystem.Get(); }
CubeEmitter* ParticleResource::GetBoxEmitter() const { return mBoxEmitter.Get(); }
StaticParticleEmitter* ParticleResource::GetFogEmitter() const { return mFogEmitter.Get(); }
LTexture* ParticleResource::GetFallingSnowTexture() const { return mFallingSnowTexture.Get(); }
LTexture* ParticleResource::GetFogTexture() const { return mFogTexture.Get(); }
LTexture* ParticleResource::GetSnowTexture() const { return mSnowTexture.Get(); }

DynamicParticleSystem* ParticleResource::GetSnowSystem(int32_t index) const
{
    return index >= 0 && index < 2 ? mSnowSystems[index].Get() : nullptr;
}

const ParticleResource::MeshSettings* ParticleResource::GetMeshSettings(const ParticleDecalMesh* mesh) const
{
    // Needed because meshes not made are null in the list below: in other weather than snow, a
    // null argument would match the falling snow entry.
    if (mesh == nullptr)
        return nullptr;
    // The order must match the indices used in Initialize: 0 falling snow, 1 snow, 2 solid snow, 3
    // fog.
    const ParticleDecalMesh* meshes[] = {mFallingSnowMesh.Get(), mSnowMesh.Get(), mSolidSnowMesh.Get(), mFogMesh.Get()};
    for (int32_t i = 0; i < 4; ++i)
        if (meshes[i] == mesh)
            return &mSettings[i];
    return nullptr;
}

} // namespace Ro3
