// The game's own camera choice in its race mode: which camera the race and
// replay lists start on, the player's camera key cycling them, the name the
// replay shows for each, the camera the race draws through, and the start
// house's cameras before the run.
#include "game/RaceLiveMode.h"
#include "media/input/KeyEvent.h"

#include "app/system/KeyNames.h"
#include "app/system/SystemTestDouble.h"
#include "modestates/ModeStatesTestSupport.h"
#include "profile/settings/ControlSettings.h"
#include "core/math/SplineCurve.h"
#include "race/cameras/TransitionCameraQV.h"
#include "race/records/RaceData.h"
#include "scene/cameras/SplineCamera.h"
#include "scene/cameras/ThirdPersonCamera.h"
#include "skier/avatar/Avatar.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
        // The key that types c sits on the camera's scan code.
        scope.system.scanChars[kCameraKey] = L'c';
        scope.system.scanKeys[kCameraKey] = kKeyCharacter;
        mode.Initialize();
        mode.ChangeToRacing();
    }
    ~CameraWorld() { mode.RemoveAvatars(); }
    // One tap of the camera key as the keyboard brings it to a race: the
    // press of its letter and the release, both between two polls of the
    // keys, which never see it down.
    void PressCameraKey()
    {
        KeyEvent press;
        press.Set(0, kKeyCharacter, L'c', true, nullptr);
        mode.HandleEvent(&press);
        KeyEvent release;
        release.Set(0, kKeyCharacter, L'c', false, nullptr);
        mode.HandleEvent(&release);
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

// The video race's menu shows the fly-over, no racer being on the course:
// its options name the camera the replay will use, and each step of the
// camera choice names the next one.
TEST(RaceLiveModeCameras, AVideoRaceWithoutRacersNamesTheChosenCameraNotTheFlyOver)
{
    CameraWorld world;
    world.mode.RemoveAvatars();
    world.mode.SetFocusAvatar(nullptr);
    world.mode.SetRaceType(5);
    world.mode.RestoreCameraChoice();
    ASSERT_EQ(world.Shown(), "spline");
    std::vector<std::wstring> names{world.mode.GetCameraDialogText()};
    for (int i = 0; i < 2; ++i) {
        world.mode.NextCamera();
        names.push_back(world.mode.GetCameraDialogText());
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"TV", L"Behind", L"Eyes"}));
    EXPECT_EQ(world.Shown(), "spline");
}

// A course running down the slope along +z, 100 m long.
Ptr<SegmentedCurvef> DownhillCourse()
{
    std::vector<Vector3f> points;
    for (int i = 0; i <= 10; ++i)
        points.emplace_back(0.0f, -3.0f * float(i), 10.0f * float(i));
    SplineCurvef curve(static_cast<int32_t>(points.size()), points.data(), 3, false, true);
    Ptr<SegmentedCurvef> course(new SegmentedCurvef());
    course->Build(curve, 1.0f);
    return course;
}

// The start house is seen from down the course, facing the skier who looks
// down the course: the camera stands below the start, raised, looks back up
// the course and down onto the start, and stays upright.
TEST(RaceLiveModeCameras, TheStartHouseIsSeenFromDownTheCourseFacingTheSkier)
{
    Ptr<SegmentedCurvef> course = DownhillCourse();
    const Vector3f start = course->GetPosition(2.0f);
    Vector3f location;
    Vector3f right;
    Vector3f up;
    Vector3f direction;
    ASSERT_TRUE(RaceLiveMode::ComputeStartHouseFrame(*course, 2.0f, 20.0f, 1.5f, 5.0f, location, right, up,
                                                     direction));
    // Looking back up the course (against its +z run) and 20 degrees down.
    EXPECT_LT(direction.z, -0.9f);
    EXPECT_NEAR(direction.y, -std::sin(20.0f * 3.14159265f / 180.0f), 1e-4f);
    EXPECT_NEAR(direction.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR((location - (start - direction * 5.0f + Vector3f(0.0f, 1.5f, 0.0f))).Length(), 0.0f, 1e-4f);
    EXPECT_GT(location.z, start.z + 4.0f) << "down the course from the start";
    EXPECT_GT(up.y, 0.9f) << "upright";
    EXPECT_NEAR(right.y, 0.0f, 1e-5f);
    EXPECT_NEAR(right.Dot(direction), 0.0f, 1e-5f);
    EXPECT_NEAR(up.Dot(direction), 0.0f, 1e-5f);
    // The start itself is in front of the camera, near the middle of its view.
    Vector3f toStart = start - location;
    toStart.Normalize();
    EXPECT_GT(toStart.Dot(direction), 0.95f);

    // A course that runs straight down has no direction to look from.
    std::vector<Vector3f> drop{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, -50.0f, 0.0f),
                               Vector3f(0.0f, -100.0f, 0.0f), Vector3f(0.0f, -150.0f, 0.0f)};
    SplineCurvef dropCurve(static_cast<int32_t>(drop.size()), drop.data(), 3, false, true);
    Ptr<SegmentedCurvef> shaft(new SegmentedCurvef());
    shaft->Build(dropCurve, 1.0f);
    EXPECT_FALSE(RaceLiveMode::ComputeStartHouseFrame(*shaft, 2.0f, 20.0f, 1.5f, 5.0f, location, right, up,
                                                      direction));
}

// A racer that has not pushed off yet until told.
class WaitingRacer : public StandingRacer {
public:
    explicit WaitingRacer(RaceMode* mode) : StandingRacer(mode) {}
    bool IsPhysicsRunning() override { return running; }
    bool running = false;
};

// Sets the mode on the course (the start 2 m down it, a checkpoint at 100 m)
// with the racer as the player, in focus, and makes the race's cameras.
void PlaceOnCourse(RaceLiveMode& mode, SegmentedCurvef* course, Avatar* player)
{
    mode.SetScene(nullptr, nullptr, course);
    Array<float> checkpoints(0, 1);
    checkpoints.Append(100.0f);
    mode.SetCourse(2.0f, checkpoints);
    mode.SetPlayerAvatar(player);
    mode.SetFocusAvatar(player);
    mode.InitCameras();
}

// Before the player pushes off the race shows the start house; the run
// begins with the glide from there to the camera behind the skier, which
// then takes over.
TEST(RaceLiveModeCameras, TheStartHouseShowsUntilThePushOffThenTheViewGlidesBehindTheSkier)
{
    LogCapture log;
    Ro3ModeStatesTest::Scope scope("<gui/>", kCameraStrings);
    RaceLiveMode mode;
    Ptr<SegmentedCurvef> course = DownhillCourse();
    auto* player = new WaitingRacer(&mode);
    PlaceOnCourse(mode, course.Get(), player);
    EXPECT_TRUE(log.Contains("RaceLiveMode::InitCameras: failed to get start spline"));
    ASSERT_NE(mode.GetStartHouseCamera(), nullptr);
    ASSERT_NE(mode.GetTransitionCamera(), nullptr);
    ASSERT_NE(mode.GetStartSplineCamera(), nullptr);
    EXPECT_EQ(mode.GetStartSplineCamera()->GetPath(), nullptr) << "the track has no start curve";

    EXPECT_EQ(mode.GetActiveCamera(), mode.GetStartHouseCamera());
    player->running = true;
    EXPECT_EQ(std::string(mode.GetActiveCamera()->GetTypeName().GetText()), "thirdperson1");
    mode.StartTransitionCamera();
    EXPECT_EQ(mode.GetActiveCamera(), mode.GetTransitionCamera());
    // In a replay the start house is never shown.
    player->running = false;
    mode.SetReplay(true);
    mode.RestoreCameraChoice();
    EXPECT_NE(mode.GetActiveCamera(), mode.GetStartHouseCamera());
    mode.SetReplay(false);
    mode.RestoreCameraChoice();
    player->running = true;
    // Once the glide is over the camera behind the skier shows.
    mode.GetTransitionCamera()->Update(mode.GetRaceClock() + 3.5);
    EXPECT_TRUE(mode.GetTransitionCamera()->IsTransitionDone());
    EXPECT_EQ(std::string(mode.GetActiveCamera()->GetTypeName().GetText()), "thirdperson1");

    // A race seen only through the skier's eyes starts on the first-person camera.
    mode.SetHardcore(1);
    mode.RestoreCameraChoice();
    EXPECT_EQ(std::string(mode.GetActiveCamera()->GetTypeName().GetText()), "firstperson");
    mode.RemoveAvatars();
}

// A run watched through the skier's eyes leaves the start's glide
// unfinished (it moves only while the camera behind the skier draws). The
// camera behind the skier chosen in the replay, paused or not, shows the
// skier, not the glide from the start house.
TEST(RaceLiveModeCameras, AReplaysCameraBehindTheSkierIsNeverTheStartsUnfinishedGlide)
{
    LogCapture log;
    Ro3ModeStatesTest::Scope scope("<gui/>", kCameraStrings);
    RaceLiveMode mode;
    Ptr<SegmentedCurvef> course = DownhillCourse();
    auto* player = new WaitingRacer(&mode);
    PlaceOnCourse(mode, course.Get(), player);
    player->running = true;
    mode.StartTransitionCamera();
    ASSERT_EQ(mode.GetActiveCamera(), mode.GetTransitionCamera());
    ASSERT_FALSE(mode.GetTransitionCamera()->IsTransitionDone());
    mode.SetReplay(true);
    mode.RestoreCameraChoice();
    for (int32_t i = 0; i < mode.GetCameraCount(); ++i) {
        mode.SetCamera(i);
        Camera* chosen = mode.GetCameraList()[i].Get();
        EXPECT_EQ(mode.GetActiveCamera(), chosen) << i;
    }
    mode.RemoveAvatars();
}

// A racer that has pushed off and skis where it is put.
class GlidingRacer : public StandingRacer {
public:
    explicit GlidingRacer(RaceMode* mode) : StandingRacer(mode) {}
    Vector3f GetPosition() override { return at; }
    Vector3f at{0.0f, 0.0f, 0.0f};
};

// The skier skis from the start house down the course, towards the camera
// that showed him there. Every frame of the glide to the camera behind him
// stands at least as far from him as that camera does: a glide straight
// across passed through his body, which then filled the lower half of the
// picture.
TEST(RaceLiveModeCameras, TheStartsGlideNeverComesNearerTheSkierThanTheCameraBehindHim)
{
    LogCapture log;
    Ro3ModeStatesTest::Scope scope("<gui/>", kCameraStrings);
    RaceLiveMode mode;
    Ptr<SegmentedCurvef> course = DownhillCourse();
    auto* player = new GlidingRacer(&mode);
    player->at = course->GetPosition(2.0f);
    PlaceOnCourse(mode, course.Get(), player);
    TransitionCameraQV* glide = mode.GetTransitionCamera();
    ASSERT_NE(glide, nullptr);
    auto* behind = dynamic_cast<ThirdPersonCamera*>(mode.GetCameraList()[0].Get());
    ASSERT_NE(behind, nullptr);
    behind->Reset();
    mode.StartTransitionCamera();
    float nearest = 1e9f;
    float firstFacing = 0.0f;
    for (int frame = 0; frame <= 150; ++frame) {
        const double t = 0.02 * frame;
        // Pushing off at 4 m/s and speeding up by 3 m/s each second.
        player->at = course->GetPosition(2.0f + static_cast<float>(4.0 * t + 1.5 * t * t));
        behind->UpdateTarget(t);
        glide->Update(t);
        const float distance = (glide->GetLocation() - player->at).Length();
        const float normal = (behind->GetLocation() - player->at).Length();
        nearest = std::min(nearest, distance);
        EXPECT_GE(distance, normal - 1e-3f) << "at " << t << " s";
        // The skier stays in front of the camera throughout.
        Vector3f toSkier = player->at + Vector3f(0.0f, 0.9f, 0.0f) - glide->GetLocation();
        toSkier.Normalize();
        const float facing = toSkier.Dot(glide->GetWorldDirection());
        if (frame == 0)
            firstFacing = facing;
        EXPECT_GT(facing, 0.5f) << "at " << t << " s";
    }
    EXPECT_GT(nearest, 2.0f);
    EXPECT_GT(firstFacing, 0.9f);
    // It starts at the start house and ends behind the skier.
    glide->Update(3.5);
    EXPECT_TRUE(glide->IsTransitionDone());
    EXPECT_NEAR((glide->GetLocation() - behind->GetLocation()).Length(), 0.0f, 1e-4f);
    mode.RemoveAvatars();
}

} // namespace RaceLiveModeCamerasTestLocal
