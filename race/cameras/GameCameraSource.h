#pragma once
// What the game's race cameras read of the race: the racer they follow (its
// body, speed, state, model and head), the track's two terrains for their
// ground tests, the free camera's area map and the camera the race shows now.
// The race mode answers through RaceModeCameraSource; tests bring their own.
#include "core/math/MathTypes.h"

namespace Ro3 {

class Camera;
class FeatureSource;
class RayQueryP2;

// One racer as the cameras see it.
struct GameCameraRacer {
    // Which racer this is; the first-person camera keeps following it.
    const void* id = nullptr;
    // The physics body: position p and rotation B.
    Vector3f position{0.0f, 0.0f, 0.0f};
    Matrix3f rotation{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    // Zero while it is crashed or not racing.
    Vector3f velocity{0.0f, 0.0f, 0.0f};
    bool finished = false;
    bool crashed = false;
    bool groundContact = false;
    // The model's place t and up axis u.
    Vector3f modelTranslation{0.0f, 0.0f, 0.0f};
    Vector3f modelUp{0.0f, 1.0f, 0.0f};
    // The head bone's world place h and up axis k, when the model has one.
    bool hasHead = false;
    Vector3f headTranslation{0.0f, 0.0f, 0.0f};
    Vector3f headUp{0.0f, 1.0f, 0.0f};
};

class GameCameraSource {
public:
    virtual ~GameCameraSource() = default;
    // The racer the race follows now; false when there is none.
    virtual bool GetFocusRacer(GameCameraRacer& racer) = 0;
    // The racer with that id again; false when it is no longer in the race.
    virtual bool GetRacer(const void* id, GameCameraRacer& racer) = 0;
    // The ground of the track's own triangles, or of the track and the
    // off-road triangles; null without a track.
    virtual const RayQueryP2* GetTerrain(bool withOffroad) = 0;
    // Where the free camera may fly (channel 2 not 0); null: everywhere.
    virtual const FeatureSource* GetAreaMap() = 0;

    // The height of the ground under a point's x and z through a terrain's
    // vertical ray (length as the cameras cast it); false without ground.
    static bool GroundHeight(const RayQueryP2* terrain, const Vector3f& point, float length, float& height);
};

} // namespace Ro3
