#pragma once
// The race mode the race starters make: the race framework's mode, holding the
// track, weather and start value it was started with. Its start refuses a
// track the application configuration does not know and makes the track
// and particle resources, which the loading mode then loads behind the loading
// screen. Once loaded it shows the track from behind the start: the start
// menu waits for Return, which starts the race (a training race goes straight
// to its starting state); Escape asks the game to go back to the menu.
#include "core/objects/Ptr.h"
#include "race/base/RaceModeBase.h"

#include <cstdint>

namespace Ro3 {

class Light;
class MaterialState;
class ParticleResource;
class PerspectiveCamera;
class TrackResource;

class RaceLiveMode : public RaceModeBase {
    RO3_DECLARE_RTTI
public:
    // The engine's codes of the two keys the mode answers.
    static constexpr int32_t kKeyEscape = 16;
    static constexpr int32_t kKeyReturn = 17;

    RaceLiveMode();
    // Takes the scene out of the renderer and the resources out of the manager.
    ~RaceLiveMode() override;

    // Keeps the track, weather and start value and makes the track and
    // particle resources; false for an unknown track.
    bool Init(int32_t trackId, int32_t weatherId, int32_t raceType, int32_t startValue) override;
    int32_t GetTrackId() override { return mTrackId; }
    int32_t GetWeatherId() override { return mWeatherId; }

    // The loaded track's scene with its sky box, a sun and a camera behind the start.
    void SetupScene() override;
    void Update(double frameTime) override;
    // The track's scene first, then the framework's drawing (GUI and states).
    void Draw() override;
    // Return in the start menu starts the race; Escape asks for the menu.
    bool HandleEvent(Event* event) override;

    virtual void SetTrackId(int32_t trackId) { mTrackId = trackId; }
    virtual void SetWeatherId(int32_t weatherId) { mWeatherId = weatherId; }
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

    TrackResource* GetTrackResource() const;
    ParticleResource* GetParticleResource() const;
    PerspectiveCamera* GetCamera() const;
    // Whether SetupScene found a loaded track scene.
    bool IsSceneReady() const { return mSceneReady; }

private:
    void ReleaseScene();
    void ReleaseResources();

    int32_t mTrackId;
    int32_t mWeatherId;
    int32_t mStartValue;
    int32_t mOptionFlag;
    int32_t mOptionNumber;
    SkiSettings mSkiSettings;
    Ptr<TrackResource> mTrack;
    Ptr<ParticleResource> mParticles;
    Ptr<PerspectiveCamera> mCamera;
    Ptr<Light> mSun;
    Ptr<MaterialState> mMaterial;
    bool mSceneReady;
    bool mSkyBoxAttached;
};

} // namespace Ro3
