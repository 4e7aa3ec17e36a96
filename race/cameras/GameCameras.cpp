/*
 * Builds the race's cameras over one shared source, hands them to the race mode as a default
 * camera and two lists, and later decides which one is really shown. Init has to run before
 * ChooseActiveCamera, which falls back on the spline and tv cameras made there. The tv camera
 * steps in for the selected one when the followed avatar is taken over or has fallen.
 */
#include "race/cameras/GameCameras.h"

#include "app/application/Application.h"
#include "app/config/SystemConfig.h"
#include "app/system/SystemApplication.h"
#include "race/cameras/FirstPersonCameraQV.h"
#include "race/cameras/FreeCameraQV.h"
#include "race/cameras/OrbitCameraQV.h"
#include "race/cameras/RaceModeCameraSource.h"
#include "race/cameras/ThirdPersonCameraQV.h"
#include "race/cameras/TvCameraQV.h"
#include "scene/cameras/FirstPersonCamera.h"
#include "race/mode/RaceMode.h"
#include "core/scene/PolySoup.h"
#include "race/resources/TrackResource.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/cameras/ReplayCamera.h"
#include "scene/cameras/SplineCamera.h"
#include "skier/avatar/Avatar.h"

#include <utility>

namespace Ro3 {

GameCameras::GameCameras() : mNoPlacements(0, 1) {}

GameCameras::~GameCameras() = default;

float GameCameras::ReadViewDistance(float fallback)
{
    Application* application = GetSystemApplication();
    SystemConfig* config = application != nullptr ? application->GetSystemConfig() : nullptr;
    if (config == nullptr)
        return fallback;
    // -1 stands for no selected option, so the caller's fallback is used then.
    const int32_t value = config->GetSelectedOptionIntOrNone("viewdist");
    return value == -1 ? fallback : static_cast<float>(value);
}

void GameCameras::Init(RaceMode& mode, std::shared_ptr<GameCameraSource> source)
{
    mSource = source ? std::move(source) : std::make_shared<RaceModeCameraSource>(&mode);
    // Read once, and the same far distance goes to all the cameras below.
    const float far = ReadViewDistance(mode.GetViewDistance());
    TrackResource* track = mode.GetTrackResource();
    // mNoPlacements is a member rather than a local, so the address given to the tv camera stays
    // valid after Init returns.
    const Array<Ptr<ReplayCamera>>* placements = track != nullptr ? &track->GetReplayCameras() : &mNoPlacements;

    mDefaultFree = new FreeCameraQV(mSource, FIELD_OF_VIEW, NEAR_DISTANCE, far);
    mSpline = new SplineCamera(true, mode.GetTrackCurve(), SPLINE_SPEED, FIELD_OF_VIEW, NEAR_DISTANCE, far);
    mTv = new TvCameraQV(mSource, placements, FIELD_OF_VIEW, NEAR_DISTANCE, far);
    mThirdPerson = new ThirdPersonCameraQV(mSource, Vector3f(0.0f, 1.37f, -2.26f), Vector3f(0.0f, 0.9f, -0.92f),
                                           FIELD_OF_VIEW, NEAR_DISTANCE, far);
    mThirdPerson->SetTypeName(String("thirdperson1"));
    mFirstPerson = new FirstPersonCameraQV(mSource, FIELD_OF_VIEW, FIRST_PERSON_NEAR_DISTANCE, far);
    mOrbit = new OrbitCameraQV(mSource, FIELD_OF_VIEW, NEAR_DISTANCE, far);
    mFree = new FreeCameraQV(mSource, FIELD_OF_VIEW, NEAR_DISTANCE, far);

    // The third and first person cameras are the same objects in both lists, so what they hold,
    // such as the followed racer, is shared between race and replay. The replay list's free camera
    // is separate from mDefaultFree.
    Array<Ptr<Camera>> race(0, 1);
    race.Append(mThirdPerson);
    race.Append(mFirstPerson);
    Array<Ptr<Camera>> replay(0, 1);
    replay.Append(mTv);
    replay.Append(mThirdPerson);
    replay.Append(mFirstPerson);
    replay.Append(mOrbit);
    replay.Append(mFree);
    // The engine part switches the default free camera's collision off and
    // restores the choice kept in the profile.
    mode.SetCameras(mDefaultFree.Get(), race, replay);
}

Camera* GameCameras::ChooseActiveCamera(RaceMode& mode, Camera* selected)
{
    // With index -1 the selected camera passes through and no active flag is touched.
    if (mode.GetActiveCameraIndex() == -1)
        return selected;
    Avatar* focus = mode.GetFocusAvatar();
    if (focus == nullptr)
        return mSpline.Get();
    if (selected == nullptr)
        return nullptr;
    Camera* shown = selected;
    if (mTv && mode.IsTakeOverAvatar(focus)) {
        shown = mTv.Get();
    } else if (mTv && focus->IsFallen()) {
        // In a live race any selected view gives way to the tv camera after a fall. In a replay or
        // race type 5 just a first person view does, so an orbit or free camera stays.
        const bool replayLike = mode.IsReplay() || mode.IsRaceType5();
        if (!replayLike || selected->IsDerived(FirstPersonCamera::TYPE))
            shown = mTv.Get();
    }
    // The one of the pair that is not shown must be switched off, as FirstPersonCameraQV keeps
    // sampling while it is active. When the selected camera is the tv camera itself, other equals
    // shown and the test below keeps it from being switched off.
    Camera* other = shown == selected ? mTv.Get() : selected;
    if (other != nullptr && other != shown)
        other->SetActive(false);
    shown->SetActive(true);
    return shown;
}

} // namespace Ro3
