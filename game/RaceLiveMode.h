#pragma once
// The race mode the race starters make: the game's race mode (RaceMode) with
// what the game adds around it. Its start refuses a track the application
// configuration does not know, keeps the start value and the private
// tournament's options, and makes the weather's particle resource after the
// track resource the race mode makes, so the loading mode loads both behind
// the loading screen. It takes the skier resource the game loaded with its
// global resources. Once loaded it shows the track from behind the start
// until a race camera exists: the start menu waits for Return, which starts
// the race (a training race goes straight to its starting state); Escape asks
// the game to go back to the menu.
#include "core/objects/Ptr.h"
#include "race/mode/RaceMode.h"
#include "skier/frame/SkierSnowSystems.h"

#include <cstdint>

namespace Ro3 {

class MaterialState;
class ParticleResource;
class PerspectiveCamera;

class RaceLiveMode : public RaceMode, public SkierSnowSystems {
    RO3_DECLARE_RTTI
public:
    // The engine's codes of the two keys the mode answers.
    static constexpr int32_t kKeyEscape = 16;
    static constexpr int32_t kKeyReturn = 17;

    RaceLiveMode();
    // Takes the scene out of the renderer and the resources out of the manager.
    ~RaceLiveMode() override;

    // The race mode's start for a configured track, then the particle resource;
    // false for an unknown track.
    bool Init(int32_t trackId, int32_t weatherId, int32_t raceType, int32_t startValue) override;

    // The race mode's scene, then its sky box, a sun, the weather particles
    // and a camera behind the start, bound to the renderer.
    void SetupScene() override;
    // The race mode's cameras, then the start menu.
    void Start() override;
    void Update(double frameTime) override;
    // The track's scene through the active race camera (the one behind the
    // start while there is none), then the race mode's drawing.
    void Draw() override;
    // Return in the start menu starts the race; Escape asks for the menu.
    bool HandleEvent(Event* event) override;

    virtual void SetStartValue(int32_t value) { mStartValue = value; }
    virtual int32_t GetStartValue() const { return mStartValue; }

    // The fixed ski settings of a private tournament.
    struct SkiSettings {
        int32_t carve = 0;
        int32_t grip = 0;
        int32_t speed = 0;
        bool locked = false;
    };
    virtual void SetOptionFlag(int32_t flag) { mOptionFlag = flag; }
    virtual void SetOptionNumber(int32_t number) { mOptionNumber = number; }
    // Locks the race's ski settings to these values.
    virtual void SetSkiSettings(int32_t carve, int32_t grip, int32_t speed);
    int32_t GetOptionFlag() const { return mOptionFlag; }
    int32_t GetOptionNumber() const { return mOptionNumber; }
    const SkiSettings& GetSkiSettings() const { return mSkiSettings; }

    ParticleResource* GetParticleResource() const;
    // The weather particles' two snow systems, where the skis throw their
    // snow; installed for the skiers while the scene stands.
    ParticleSystem* GetSnowSystem(int32_t kind) override;
    PerspectiveCamera* GetCamera() const;
    // The camera the scene is drawn through: the active race camera, else the
    // one behind the start.
    Camera* GetDrawCamera();
    // Whether SetupScene found a loaded track scene.
    bool IsSceneReady() const { return mSceneReady; }

private:
    void ReleaseScene();
    void ReleaseResources();

    int32_t mStartValue;
    int32_t mOptionFlag;
    int32_t mOptionNumber;
    SkiSettings mSkiSettings;
    Ptr<ParticleResource> mParticles;
    Ptr<PerspectiveCamera> mCamera;
    Ptr<Light> mSun;
    Ptr<MaterialState> mMaterial;
    bool mSceneReady;
    bool mSkyBoxBound;
};

} // namespace Ro3
