#pragma once
// The camera set of the game's race mode: a default free camera, a spline
// camera along the track, the TV camera, the third-person camera
// ("thirdperson1"), the first-person, orbit and a second free camera, all
// with a field of view of 75 and the "viewdist" option as far plane. A race
// mode keeps one, builds it from its InitCameras and asks it in its
// GetActiveCamera:
//
//     void MyRaceMode::InitCameras() { mGameCameras.Init(*this); }
//     Camera* MyRaceMode::GetActiveCamera()
//     {
//         return mGameCameras.ChooseActiveCamera(*this, RaceMode::GetActiveCamera());
//     }
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "scene/Camera.h"

#include <memory>

namespace Ro3 {

class GameCameraSource;
class RaceMode;
class ReplayCamera;

class GameCameras {
public:
    static constexpr float FIELD_OF_VIEW = 75.0f;
    static constexpr float NEAR_DISTANCE = 0.25f;
    static constexpr float FIRST_PERSON_NEAR_DISTANCE = 0.1f;
    static constexpr float SPLINE_SPEED = 40.0f;

    GameCameras();
    ~GameCameras();
    GameCameras(const GameCameras&) = delete;
    GameCameras& operator=(const GameCameras&) = delete;

    // Makes the cameras over the mode's racers and track (far plane the
    // system's "viewdist", else the mode's view distance) and hands them to
    // the mode: replay list TV, third-person, first-person, orbit, free; race
    // list third-person, first-person; the mode restores the chosen camera.
    // A source may be given in place of the mode's own (tests).
    void Init(RaceMode& mode, std::shared_ptr<GameCameraSource> source = nullptr);

    // The camera the game shows, given the engine's choice: the default free
    // camera stays; without a focus racer the spline camera; a focus racer
    // that takes the camera over brings the TV camera, and so does a crashed
    // one, except in a replay (or race type 5) whose chosen camera is not the
    // first-person one. The camera returned is
    // marked active, the one it stands in for (or the TV camera) inactive.
    Camera* ChooseActiveCamera(RaceMode& mode, Camera* selected);

    Camera* GetDefaultFreeCamera() const { return mDefaultFree.Get(); }
    Camera* GetSplineCamera() const { return mSpline.Get(); }
    Camera* GetTvCamera() const { return mTv.Get(); }
    Camera* GetThirdPersonCamera() const { return mThirdPerson.Get(); }
    Camera* GetFirstPersonCamera() const { return mFirstPerson.Get(); }
    Camera* GetOrbitCamera() const { return mOrbit.Get(); }
    Camera* GetFreeCamera() const { return mFree.Get(); }
    // What the cameras read of the race.
    const std::shared_ptr<GameCameraSource>& GetSource() const { return mSource; }

    // The system's "viewdist" option as a float; fallback without one.
    static float ReadViewDistance(float fallback);

private:
    std::shared_ptr<GameCameraSource> mSource;
    // The TV camera's placements when the mode has no track (none).
    Array<Ptr<ReplayCamera>> mNoPlacements;
    Ptr<Camera> mDefaultFree;
    Ptr<Camera> mSpline;
    Ptr<Camera> mTv;
    Ptr<Camera> mThirdPerson;
    Ptr<Camera> mFirstPerson;
    Ptr<Camera> mOrbit;
    Ptr<Camera> mFree;
};

} // namespace Ro3
