/*
 * Checks which cameras a race mode is given and which one is finally shown. Init fills the mode's
 * race and replay lists; the mode then selects a camera by index or name, and ChooseActiveCamera
 * either keeps that selection or puts another in its place. The stub racer and stub mode below
 * supply the two conditions that bring in the TV camera, a crash and a take-over, as flags the
 * tests switch directly.
 */
#include "race/cameras/GameCameras.h"

#include "FakeCameraSource.h"
#include "race/mode/RaceMode.h"
#include "scene/cameras/FirstPersonCamera.h"
#include "skier/avatar/Avatar.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GameCamerasTestLocal {

using namespace Ro3;
using FakeCameraSourceLocal::FakeCameraSource;

// A racer that only answers whether it lies crashed.
class CrashingAvatar : public Avatar {
public:
    explicit CrashingAvatar(RaceMode* mode) : Avatar(mode) {}
    void ReservedStepHook() override {}
    void ApplyKeyInput(int32_t, bool) override {}
    void StartPhysics() override {}
    int32_t GetStepsDue(double) override { return 0; }
    void DoStep() override {}
    void UpdateFrame(double) override {}
    void SetPose(const Matrix3f&, const Vector3f&) override {}
    int32_t GetSpeedValue() override { return 0; }
    Vector3f GetMotion() override { return Vector3f(0.0f, 0.0f, 0.0f); }
    void SetFadeFactor(float) override {}
    void SetVolume(float) override {}
    void PauseSounds(bool) override {}
    void SetShadowLevel(int32_t) override {}
    void UpdateModel(double) override {}
    RigidBodyP2* GetRootBody() override { return nullptr; }
    bool IsPhysicsRunning() override { return false; }
    void CheckRaceRules(const Vector3f&, const Vector3f&, double, double) override {}
    int32_t GetFrame() override { return 0; }
    bool IsFallen() override { return fallen; }
    bool IsAirborne() override { return false; }
    bool fallen = false;
};

// A race whose focus racer may take the camera over.
class TakeOverRaceMode : public RaceMode {
public:
    // Ignores which avatar is asked about, so the flag holds for whichever racer has the focus.
    bool IsTakeOverAvatar(Avatar*) override { return takeOver; }
    bool takeOver = false;
};

// Flattens a camera list to type names in list order, so that one comparison covers both
// membership and order.
std::vector<std::string> TypeNames(const Array<Ptr<Camera>>& cameras)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < cameras.GetQuantity(); ++i)
        names.push_back(cameras[i]->GetTypeName().GetText());
    return names;
}

TEST(GameCameras, MakesTheRaceAndReplayListsOfTheGamesRaceMode)
{
    RaceMode mode;
    GameCameras cameras;
    {
        LogCapture quiet;
        cameras.Init(mode, std::make_shared<FakeCameraSource>());
    }
    // The order matters as well as the content, because cameras are selected by index and index 0
    // is the one active after Init.
    EXPECT_EQ(TypeNames(mode.GetCameraList()), (std::vector<std::string>{"thirdperson1", "firstperson"}));
    EXPECT_EQ(mode.GetDefaultFreeCamera(), cameras.GetDefaultFreeCamera());
    EXPECT_EQ(mode.GetActiveCameraIndex(), 0);
    EXPECT_FLOAT_EQ(cameras.GetFirstPersonCamera()->GetDMin(), 0.1f);
    EXPECT_FLOAT_EQ(cameras.GetThirdPersonCamera()->GetDMin(), 0.25f);
    mode.SetReplay(true);
    EXPECT_EQ(TypeNames(mode.GetCameraList()),
              (std::vector<std::string>{"tv", "thirdperson1", "firstperson", "orbit", "free"}));
    // An unknown name falls back to the first camera of the list.
    LogCapture quiet;
    mode.SetCameraByName(String("orbit"));
    // Counted in the replay list: tv 0, thirdperson1 1, firstperson 2, orbit 3. The race list has
    // no orbit entry, so SetReplay has to come before this.
    EXPECT_EQ(mode.GetActiveCameraIndex(), 3);
    mode.SetCameraByName(String("nosuchcamera"));
    EXPECT_EQ(mode.GetActiveCameraIndex(), 0);
}

TEST(GameCameras, TheTvCameraStandsInForACrashedRacer)
{
    RaceMode mode;
    GameCameras cameras;
    LogCapture quiet;
    cameras.Init(mode, std::make_shared<FakeCameraSource>());
    // No racer to follow: the spline camera along the track.
    EXPECT_EQ(cameras.ChooseActiveCamera(mode, mode.RaceMode::GetActiveCamera()), cameras.GetSplineCamera());

    CrashingAvatar* racer = new CrashingAvatar(&mode);
    mode.AddAvatar(racer);
    mode.SetFocusAvatar(racer);
    Camera* selected = mode.RaceMode::GetActiveCamera();
    // Still index 0 of the race list; adding and focusing a racer does not change the selection,
    // only what ChooseActiveCamera makes of it.
    ASSERT_EQ(selected, cameras.GetThirdPersonCamera());
    EXPECT_EQ(cameras.ChooseActiveCamera(mode, selected), selected);
    // Choosing has a side effect: the camera returned becomes active and the one it replaces
    // inactive, as the checks after the crash show the other way round.
    EXPECT_TRUE(selected->IsActive());
    EXPECT_FALSE(cameras.GetTvCamera()->IsActive());
    racer->fallen = true;
    EXPECT_EQ(cameras.ChooseActiveCamera(mode, selected), cameras.GetTvCamera());
    EXPECT_TRUE(cameras.GetTvCamera()->IsActive());
    EXPECT_FALSE(selected->IsActive());

    // In a replay only the first-person view gives way to it.
    mode.SetReplay(true);
    struct Case {
        const char* camera;
        bool tv;
    };
    // The racer is still fallen from above, so each row tests a crash during a replay. Outside a
    // replay the same crash did replace thirdperson1.
    const Case cases[] = {{"orbit", false}, {"thirdperson1", false}, {"firstperson", true}};
    for (const Case& c : cases) {
        mode.SetCameraByName(String(c.camera));
        Camera* chosen = mode.RaceMode::GetActiveCamera();
        EXPECT_EQ(cameras.ChooseActiveCamera(mode, chosen) == cameras.GetTvCamera(), c.tv) << c.camera;
    }
    // The default free camera is never replaced.
    mode.SetCamera(-1);
    EXPECT_EQ(cameras.ChooseActiveCamera(mode, mode.RaceMode::GetActiveCamera()), cameras.GetDefaultFreeCamera());
}

TEST(GameCameras, ARacerThatTakesOverIsShownByTheTvCameraWhateverIsChosen)
{
    TakeOverRaceMode mode;
    GameCameras cameras;
    LogCapture quiet;
    cameras.Init(mode, std::make_shared<FakeCameraSource>());
    CrashingAvatar* racer = new CrashingAvatar(&mode);
    mode.AddAvatar(racer);
    mode.SetFocusAvatar(racer);
    // Covers both lists, two cameras in the race and five in the replay, since SetReplay changes
    // what GetCameraCount returns.
    for (const bool replay : {false, true}) {
        mode.SetReplay(replay);
        for (int32_t i = 0; i < mode.GetCameraCount(); ++i) {
            mode.SetCamera(i);
            Camera* chosen = mode.RaceMode::GetActiveCamera();
            // Cleared for each camera, because the previous round left it set. The racer never
            // falls in this test, so the selection must pass through unchanged until the take-over
            // alone replaces it.
            mode.takeOver = false;
            EXPECT_EQ(cameras.ChooseActiveCamera(mode, chosen), chosen) << replay << i;
            mode.takeOver = true;
            EXPECT_EQ(cameras.ChooseActiveCamera(mode, chosen), cameras.GetTvCamera()) << replay << i;
        }
    }
    // The default free camera is never replaced.
    mode.SetCamera(-1);
    // takeOver is still true from the last round, so this shows the free camera winning over a
    // take-over.
    EXPECT_EQ(cameras.ChooseActiveCamera(mode, mode.RaceMode::GetActiveCamera()), cameras.GetDefaultFreeCamera());
}

} // namespace GameCamerasTestLocal
