// The game's own camera choice in its race mode: which camera the race and
// replay lists start on, the player's camera key cycling them, the name the
// replay shows for each, and the camera the race draws through.
#include "game/RaceLiveMode.h"

#include "app/system/KeyNames.h"
#include "app/system/SystemTestDouble.h"
#include "modestates/ModeStatesTestSupport.h"
#include "profile/settings/ControlSettings.h"
#include "race/records/RaceData.h"
#include "skier/avatar/Avatar.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace RaceLiveModeCamerasTestLocal {

using namespace Ro3;

const char* const kCameraStrings = "<strings><group>"
                                   "<s id='dialog_camera_thirdperson1'>Behind</s>"
                                   "<s id='dialog_camera_firstperson'>Eyes</s>"
                                   "<s id='dialog_camera_tv'>TV</s>"
                                   "<s id='dialog_camera_orbit'>Orbit</s>"
                                   "<s id='dialog_camera_free'>Free</s>"
                                   "</group></strings>";

class StandingRacer : public Avatar {
public:
    explicit StandingRacer(RaceMode* mode) : Avatar(mode)
    {
        Ptr<RaceData> own(new RaceData());
        own->SetFinishState(RaceData::RACING);
        SetRaceData(own.Get());
    }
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
    bool IsPhysicsRunning() override { return true; }
    void CheckRaceRules(const Vector3f&, const Vector3f&, double, double) override {}
    int32_t GetFrame() override { return 0; }
    bool IsFallen() override { return false; }
    bool IsAirborne() override { return false; }
};

// The camera control (5) on key 0x40 of the keyboard.
constexpr int32_t kCameraKey = 0x40;

struct CameraWorld {
    CameraWorld() : scope("<gui/>", kCameraStrings)
    {
        scope.system.SetKeyStateTable(&keys);
        Ptr<ControlSettings> controls(new ControlSettings());
        controls->SetKey(RaceLiveMode::kControlCamera, kCameraKey, 0);
        mode.SetControls(controls.Get());
        player = new StandingRacer(&mode);
        mode.SetPlayerAvatar(player);
        mode.SetFocusAvatar(player);
        mode.InitCameras();
    }
    ~CameraWorld() { mode.RemoveAvatars(); }
    // One press and release of the camera key, polled as the race polls it.
    void PressCameraKey()
    {
        keys.keys[{0, kCameraKey}] = 1.0f;
        mode.PollControls();
        keys.keys[{0, kCameraKey}] = 0.0f;
        mode.PollControls();
    }
    std::string Shown() { return mode.GetActiveCamera()->GetTypeName().GetText(); }

    LogCapture quiet;
    Ro3ModeStatesTest::Scope scope;
    // Owned by the system once set.
    Ro3Test::TestKeyStateTable& keys = *new Ro3Test::TestKeyStateTable();
    RaceLiveMode mode;
    StandingRacer* player = nullptr;
};

TEST(RaceLiveModeCameras, TheRaceStartsBehindTheSkierAndTheCameraKeyCyclesItsTwoCameras)
{
    CameraWorld world;
    EXPECT_EQ(world.Shown(), "thirdperson1");
    EXPECT_EQ(world.mode.GetCameraDialogText(), L"Behind");
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        world.PressCameraKey();
        seen.push_back(world.Shown());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"firstperson", "thirdperson1", "firstperson"}));
    EXPECT_EQ(world.mode.GetCameraDialogText(), L"Eyes");
    // Held with Shift the key changes nothing.
    const int32_t shift = world.scope.system.KeyToDeviceKey(0, kKeyShiftLeft);
    world.keys.keys[{0, shift}] = 1.0f;
    world.PressCameraKey();
    world.keys.keys[{0, shift}] = 0.0f;
    EXPECT_EQ(world.Shown(), "firstperson");
}

TEST(RaceLiveModeCameras, AHardcoreRaceKeepsItsCamera)
{
    CameraWorld world;
    world.mode.SetHardcore(1);
    world.PressCameraKey();
    EXPECT_EQ(world.Shown(), "thirdperson1");
}

TEST(RaceLiveModeCameras, TheReplayStartsOnTheTvCameraAndCyclesAllFiveWithTheirNames)
{
    CameraWorld world;
    world.mode.SetReplay(true);
    world.mode.RestoreCameraChoice();
    std::vector<std::string> seen{world.Shown()};
    std::vector<std::wstring> names{world.mode.GetCameraDialogText()};
    for (int i = 0; i < 5; ++i) {
        world.PressCameraKey();
        seen.push_back(world.Shown());
        names.push_back(world.mode.GetCameraDialogText());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"tv", "thirdperson1", "firstperson", "orbit", "free", "tv"}));
    EXPECT_EQ(names, (std::vector<std::wstring>{L"TV", L"Behind", L"Eyes", L"Orbit", L"Free", L"TV"}));
}

} // namespace RaceLiveModeCamerasTestLocal
