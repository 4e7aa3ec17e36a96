#pragma once
// The weather particles of a race: falling snow and ground fog in snow, and
// the two kinds of snow the skier throws up, with as many particles as the
// player's particle setting asks for (1: 400, 2: 800, 3: 1000; any other
// setting makes none). The race mode makes it after the track resource; the
// loading mode prepares it (the setting and the three textures) and
// initialises it (the forces, emitters, systems and meshes below its node).
//
// Meshes below the particle node: "ParticleFallingSnow" and "ParticleFog"
// only in snow (weather 4), "ParticleSnow" and "ParticleSolidSnow" always.
// The skier feeds the two snow systems. Each mesh's settings are kept as a
// record (MeshSettings) and given to the decal instance mesh: the flag is its
// fade toward the camera, the mode its billboard mode, the two colours its
// colour range, the first range pair its near fade, the second its streak
// (factor, longest streak), the last flag its back-to-front sorting.
#include "app/resources/Resource.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"

#include <cstdint>
#include <memory>

namespace Ro3 {

class CubeEmitter;
class DragForce;
class DynamicParticleSystem;
class GravityForce;
class LTexture;
class Node;
class ParticleBrightnessMap;
class ParticleBrightnessSource;
class ParticleDecalMesh;
class StaticParticleEmitter;
class StaticParticleSystem;
class WindForce;
class WrappingParticleSystem;

class ParticleResource : public Resource {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t WEATHER_SNOW = 4;
    static constexpr int32_t FOG_PARTICLES = 700;

    struct MeshSettings {
        bool flag = false;
        int32_t mode = 0;
        Vector3f firstColor{0.0f, 0.0f, 0.0f};
        Vector3f secondColor{0.0f, 0.0f, 0.0f};
        float firstRange[2] = {0.0f, 0.0f};
        float secondRange[2] = {0.0f, 0.0f};
        bool lastFlag = false;
    };

    explicit ParticleResource(int32_t weatherId);
    ~ParticleResource() override;

    // The particle setting and the falling-snow, fog and snow textures.
    void Prepare() override;
    // The particles of the setting and weather; a previous Initialize's
    // meshes are taken away first.
    void Initialize() override;
    // Tints nothing: the mesh it would tint is never made here.
    virtual void SetBrightness(float brightness);

    // The particle count of a setting; 0 for a setting that makes no particles.
    static int32_t ParticleCountFor(int32_t setting);

    int32_t GetWeatherId() const { return mWeatherId; }
    int32_t GetParticleSetting() const { return mParticleSetting; }
    Node* GetParticleNode() const;
    // Null until made (and when the weather or setting makes none).
    ParticleDecalMesh* GetFallingSnowMesh() const;
    ParticleDecalMesh* GetFogMesh() const;
    ParticleDecalMesh* GetSnowMesh() const;
    ParticleDecalMesh* GetSolidSnowMesh() const;
    // The two systems the skier feeds ("ParticleSnow", "ParticleSolidSnow").
    DynamicParticleSystem* GetSnowSystem(int32_t index) const;
    WrappingParticleSystem* GetFallingSnowSystem() const;
    StaticParticleSystem* GetFogSystem() const;
    CubeEmitter* GetBoxEmitter() const;
    StaticParticleEmitter* GetFogEmitter() const;
    LTexture* GetFallingSnowTexture() const;
    LTexture* GetFogTexture() const;
    LTexture* GetSnowTexture() const;
    // The settings given to a mesh, or null for a mesh not made.
    const MeshSettings* GetMeshSettings(const ParticleDecalMesh* mesh) const;
    // The fog follows this object (the race camera).
    void SetFogTarget(Object* target);

protected:
    // The game's graphic option "particles"; -1 without a running game.
    virtual int32_t ReadParticleSetting();

private:
    void ReleaseMeshes();
    ParticleDecalMesh* AddMesh(const char* name, int32_t count, LTexture* texture, const MeshSettings& settings,
                               bool sharedStates);

    int32_t mParticleSetting;
    int32_t mWeatherId;
    Ptr<GravityForce> mGravity;
    Ptr<WindForce> mWind;
    Ptr<DragForce> mDrag;
    Ptr<CubeEmitter> mBoxEmitter;
    Ptr<StaticParticleEmitter> mFogEmitter;
    Ptr<LTexture> mFallingSnowTexture;
    Ptr<LTexture> mFogTexture;
    Ptr<LTexture> mSnowTexture;
    Vector3d mBoxSize;
    Ptr<DynamicParticleSystem> mSnowSystems[2];
    Ptr<WrappingParticleSystem> mFallingSnowSystem;
    Ptr<StaticParticleSystem> mFogSystem;
    Ptr<ParticleDecalMesh> mFallingSnowMesh;
    Ptr<ParticleDecalMesh> mSnowMesh;
    Ptr<ParticleDecalMesh> mSolidSnowMesh;
    Ptr<ParticleDecalMesh> mFogMesh;
    MeshSettings mSettings[4];
    Ptr<Node> mParticleNode;
    // The track's shadow and fog pictures as the particles read them.
    std::unique_ptr<ParticleBrightnessSource> mShadowBrightness;
    std::unique_ptr<ParticleBrightnessMap> mFogBrightness;
};

} // namespace Ro3
