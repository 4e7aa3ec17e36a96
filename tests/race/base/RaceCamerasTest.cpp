// The race mode's camera lists and choice, replay speeds and the recording's
// life cycle through its capture.
#include "race/base/RaceModeBase.h"

#include "app/application/Application.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/SystemTestDouble.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"
#include "race/capture/Capture.h"
#include "scene/CameraProjections.h"
#include "scene/cameras/FreeCamera.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace RaceCamerasTestLocal {

using namespace Ro3;

// Cuts short the steps these tests do not need: both start-up steps report success and the
// factories make nothing. Set player to choose the active profile; the pointer is borrowed from
// the fixture's profile store.
class CameraApplication : public Application {
public:
    bool Startup(CommandLineOptions*) override { return true; }
    bool PostStartup(CommandLineOptions*) override { return true; }
    Mode* CreateLoadingMode() override { return nullptr; }
    AppConfig* CreateAppConfig(TiXmlDocument*) override { return nullptr; }
    ProfileConfigAccess* CreateProfileConfig() override { return nullptr; }
    ProfileAccess* GetActiveProfile() const override { return player; }
    Profile* player = nullptr;
};

// A running application whose active profile lives in a temporary store.
class CameraFixture {
public:
    // The application is adopted before its PreStartup runs, and player is taken from the store
    // once EnsureActiveProfile has seen to it that there is a profile to take.
    CameraFixture() : profiles(&host)
    {
        system.Adopt(&application);
        CommandLineOptions parsed("game.exe");
        {
            LogCapture quiet;
            application.PreStartup(nullptr, &parsed);
        }
        system.SetKeyStateTable(new Ro3Test::TestKeyStateTable());
        // The process id in the name keeps test programs that run side by side from sharing one
        // file; the removal below drops a leftover of an earlier process with the same id.
        file = "/tmp/ro3-cameras-" + std::to_string(getpid()) + ".xml";
        std::remove(file.c_str());
        profiles.Load(ProfileTest::ParseDocument("<profiles><profile id='a'/></profiles>", file));
        profiles.EnsureActiveProfile();
        application.player = dynamic_cast<Profile*>(profiles.GetActiveProfile());
    }
    ~CameraFixture()
    {
        // Members are destroyed in reverse order of declaration, so the store goes before the
        // application; clearing player first keeps the application from holding a dangling
        // profile.
        application.player = nullptr;
        std::remove(file.c_str());
    }

    // Declared first so that it outlives the system that adopts it; host likewise stands before
    // profiles, which is built with its address.
    CameraApplication application;
    Ro3Test::TestSystem system;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    std::string file;
};

// A plain perspective camera told apart by its type name, the text by which the player's choice is
// stored and found again.
Ptr<Camera> Named(const char* name)
{
    Ptr<Camera> camera(new PerspectiveCamera());
    camera->SetTypeName(String(name));
    return camera;
}

// The game's camera sets: two to race with, five to watch replays with.
class CameraRaceMode : public RaceModeBase {
public:
    // Positions in these lists are the indexes the tests use: race 0 thirdperson1, 1 firstperson;
    // replay 0 tv, 1 thirdperson1, 2 firstperson, 3 orbit, 4 the free camera. The third- and
    // first-person cameras are the same objects in both lists.
    void InitCameras() override
    {
        Array<Ptr<Camera>> race(0, 1);
        race.Append(third);
        race.Append(first);
        Array<Ptr<Camera>> replay(0, 1);
        replay.Append(tv);
        replay.Append(third);
        replay.Append(first);
        replay.Append(orbit);
        replay.Append(free);
        SetCameras(nullptr, race, replay);
    }
    int32_t GetRaceType() override { return raceType; }

    int32_t raceType = 2;
    Ptr<Camera> tv = Named("tv");
    Ptr<Camera> third = Named("thirdperson1");
    Ptr<Camera> first = Named("firstperson");
    Ptr<Camera> orbit = Named("orbit");
    Ptr<Camera> free = Ptr<Camera>(new FreeCamera(75.0f, 0.25f, 1000.0f));
};

std::string ActiveName(RaceModeBase& mode)
{
    Camera* camera = mode.GetActiveCamera();
    return camera != nullptr ? camera->GetTypeName().GetText() : "(none)";
}

TEST(RaceCameras, UnknownOrMissingChoiceSelectsTheFirstCameraOfTheList)
{
    CameraFixture fixture;
    struct Case {
        bool replay;
        const char* stored;
        const char* expected;
    };
    const Case cases[] = {
        {false, "", "thirdperson1"},
        {false, "nosuchcamera", "thirdperson1"},
        {false, "firstperson", "firstperson"},
        {true, "", "tv"},
        {true, "nosuchcamera", "tv"},
        {true, "orbit", "orbit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.replay ? "replay " : "race ") + c.stored);
        // The stored name goes into the field for the kind of race under test and the other field
        // is emptied, so a mode that read the wrong field would come out on the list's first
        // camera.
        fixture.application.player->SetCamera(String(c.replay ? "" : c.stored));
        fixture.application.player->SetVideoCamera(String(c.replay ? c.stored : ""));
        CameraRaceMode mode;
        mode.SetReplay(c.replay);
        mode.InitCameras();
        EXPECT_EQ(ActiveName(mode), c.expected);
        int32_t active = 0;
        for (int32_t i = 0; i < mode.GetCameraCount(); ++i)
            active += mode.GetCameraList()[i]->IsActive() ? 1 : 0;
        EXPECT_EQ(active, 1);
    }
}

// Walks one profile through a race, a replay and a race again. The two choices live in separate
// profile fields, and after SetReplay the mode is told to RestoreCameraChoice to bring in the one
// that now applies.
TEST(RaceCameras, ChoiceIsKeptPerKindOfRace)
{
    CameraFixture fixture;
    CameraRaceMode mode;
    mode.InitCameras();
    mode.SetCamera(1);
    EXPECT_EQ(std::string(fixture.application.player->GetCamera().GetText()), "firstperson");
    mode.SetReplay(true);
    mode.RestoreCameraChoice();
    EXPECT_EQ(ActiveName(mode), "tv");
    mode.SetCamera(3);
    EXPECT_EQ(std::string(fixture.application.player->GetVideoCamera().GetText()), "orbit");
    // The race's choice was left alone by the replay's.
    EXPECT_EQ(std::string(fixture.application.player->GetCamera().GetText()), "firstperson");
    mode.SetReplay(false);
    mode.RestoreCameraChoice();
    EXPECT_EQ(ActiveName(mode), "firstperson");

    // Race type 5 watches with the replay list and keeps the video choice.
    CameraRaceMode cash;
    // A new mode on the same profile: it finds the orbit choice stored above by the replay,
    // although SetReplay was not called on it.
    cash.raceType = 5;
    cash.InitCameras();
    EXPECT_EQ(cash.GetCameraCount(), 5);
    EXPECT_EQ(ActiveName(cash), "orbit");
}

// A game mode draws through a camera of its own while nobody races (the
// fly-over of a video race's menu): the player's choice is still the list's.
class FlyOverRaceMode : public CameraRaceMode {
public:
    // Hides the list's camera from callers of this virtual method while flyOver is set; the list
    // and its active index stay as they were.
    Camera* GetActiveCamera() override { return flyOver ? spline.Get() : CameraRaceMode::GetActiveCamera(); }
    bool flyOver = true;
    Ptr<Camera> spline = Named("spline");
};

TEST(RaceCameras, TheChoiceMadeWhileAStandInCameraIsShownIsTheListsCamera)
{
    CameraFixture fixture;
    FlyOverRaceMode mode;
    mode.raceType = 5;
    mode.InitCameras();
    ASSERT_EQ(ActiveName(mode), "spline");
    // From index 0 (tv) this steps to index 1; the second step below goes to index 2, which is
    // firstperson.
    mode.NextCamera();
    EXPECT_EQ(mode.GetChosenCamera(), mode.third.Get());
    // The stand-in is no camera of the list: stored, it would be found in
    // none and the replay would start on the first camera, not the choice.
    EXPECT_EQ(std::string(fixture.application.player->GetVideoCamera().GetText()), "thirdperson1");
    mode.NextCamera();
    mode.flyOver = false;
    mode.RestoreCameraChoice();
    EXPECT_EQ(ActiveName(mode), "firstperson");
}

TEST(RaceCameras, IndexesOutsideTheListAreIgnoredAndMinusOneIsTheDefaultFreeCamera)
{
    CameraFixture fixture;
    CameraRaceMode mode;
    mode.InitCameras();
    mode.SetCamera(1);
    // The race list has two cameras, so 2 is the first index past its end and -2 the first below
    // the special -1. None of the three may move the choice away from index 1.
    for (const int32_t ignored : {2, -2, 100}) {
        mode.SetCamera(ignored);
        EXPECT_EQ(mode.GetActiveCameraIndex(), 1) << ignored;
    }
    mode.SetCamera(-1);
    ASSERT_NE(mode.GetDefaultFreeCamera(), nullptr);
    EXPECT_EQ(mode.GetActiveCamera(), mode.GetDefaultFreeCamera());
    EXPECT_TRUE(mode.GetDefaultFreeCamera()->IsActive());
    // The engine's own default flies through the terrain.
    auto* free = dynamic_cast<FreeCamera*>(mode.GetDefaultFreeCamera());
    ASSERT_NE(free, nullptr);
    EXPECT_FALSE(free->GetCollision());
    // From the default free camera next and previous do nothing.
    mode.NextCamera();
    mode.PreviousCamera();
    EXPECT_EQ(mode.GetActiveCameraIndex(), -1);
}

TEST(RaceCameras, NextAndPreviousWrapAround)
{
    CameraFixture fixture;
    CameraRaceMode mode;
    mode.SetReplay(true);
    mode.InitCameras();
    std::vector<int32_t> seen;
    // Six steps over five cameras starting from index 0: the fifth wraps from 4 to 0 and the sixth
    // goes on to 1.
    for (int32_t i = 0; i < 6; ++i) {
        mode.NextCamera();
        seen.push_back(mode.GetActiveCameraIndex());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 0, 1}));
    mode.SetCamera(0);
    mode.PreviousCamera();
    EXPECT_EQ(mode.GetActiveCameraIndex(), 4);
}

TEST(RaceCameras, AFreeCameraStartsWhereThePreviousCameraWas)
{
    CameraFixture fixture;
    CameraRaceMode mode;
    mode.SetReplay(true);
    mode.InitCameras();
    mode.SetCamera(3);
    // Moved after it became active, so the free camera must take the place the orbit camera has at
    // the moment of the switch, not an earlier one.
    mode.orbit->SetFrame(Vector3f(5.0f, 6.0f, 7.0f), Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                         Vector3f(0.0f, 0.0f, 1.0f));
    mode.SetCamera(4);
    const Vector3f location = mode.free->GetLocation();
    EXPECT_FLOAT_EQ(location.x, 5.0f);
    EXPECT_FLOAT_EQ(location.y, 6.0f);
    EXPECT_FLOAT_EQ(location.z, 7.0f);
    EXPECT_FALSE(mode.orbit->IsActive());
    EXPECT_TRUE(mode.free->IsActive());
}

// Index 0 is normal speed and a step doubles or halves it, so the factor is 2 to the power of the
// index: -2 gives 0.25 and 3 gives 8. InitSpeedTable is called directly because this mode is not
// initialized as a whole.
TEST(RaceSpeed, IndexLimitsFactorsAndLabels)
{
    CameraRaceMode mode;
    mode.InitSpeedTable();
    struct Case {
        int32_t index;
        float factor;
        const wchar_t* label;
    };
    const Case cases[] = {
        {-2, 0.25f, L"\u00bcx"}, {-1, 0.5f, L"\u00bdx"}, {0, 1.0f, L"1x"},
        {1, 2.0f, L"2x"},        {2, 4.0f, L"4x"},       {3, 8.0f, L"8x"},
    };
    for (const Case& c : cases) {
        mode.SetSpeedIndex(c.index);
        EXPECT_EQ(mode.GetSpeedIndex(), c.index);
        EXPECT_FLOAT_EQ(mode.GetSpeedFactor(), c.factor) << c.index;
        EXPECT_EQ(RaceModeBase::FormatSpeedLabel(mode.GetSpeedIndex(), mode.GetSpeedFactor()), c.label);
    }
    // The index goes back to 1 before the one under test, so a value clamped to the nearest limit
    // would show as 3 or -2 instead of 1.
    for (const int32_t ignored : {4, -3, 1000}) {
        mode.SetSpeedIndex(1);
        mode.SetSpeedIndex(ignored);
        EXPECT_EQ(mode.GetSpeedIndex(), 1) << ignored;
    }
}

// Four race types have a help suffix; the others tried here, with the unset -1, give a null
// pointer and not an empty text. The two outcomes need different checks: EXPECT_STREQ compares the
// text, EXPECT_EQ the pointer.
TEST(RaceStates, HelpSuffixesByRaceType)
{
    struct Case {
        int32_t raceType;
        const char* suffix;
    };
    const Case cases[] = {{0, "_Training"},   {2, "_Qualifying"}, {3, "_Tournament"}, {8, "_PrivateTournament"},
                          {1, nullptr},       {4, nullptr},       {5, nullptr},       {-1, nullptr}};
    for (const Case& c : cases) {
        const char* suffix = RaceModeBase::GetHelpSuffix(c.raceType);
        if (c.suffix == nullptr)
            EXPECT_EQ(suffix, nullptr) << c.raceType;
        else
            EXPECT_STREQ(suffix, c.suffix) << c.raceType;
    }
}

// A capture that counts what the race mode asks of it.
struct CaptureLog {
    int32_t created = 0;
    int32_t initialized = 0;
    int32_t frames = 0;
    int32_t finished = 0;
    int32_t deleted = 0;
    // What GetSubFrames gave at Initialize; the mode must have passed on its frames per step by
    // then.
    int32_t subFrames = 0;
    bool initializes = true;
};

class CountingCapture : public Capture {
public:
    // Keeps a reference to the log, which therefore has to outlive the capture. In the tests the
    // log is declared before the mode, so it is destroyed after it.
    CountingCapture(const Settings& settings, CaptureLog& log) : Capture(settings), mLog(log) { ++mLog.created; }
    ~CountingCapture() override { ++mLog.deleted; }
    bool Initialize() override
    {
        ++mLog.initialized;
        mLog.subFrames = GetSubFrames();
        return mLog.initializes;
    }
    void CaptureFrame() override { ++mLog.frames; }
    bool Finish() override
    {
        ++mLog.finished;
        return true;
    }

private:
    CaptureLog& mLog;
};

// Makes new recorders CountingCaptures for the life of the scope. The factory refers to the log,
// so the destructor replaces it with an empty one before the log goes away; a factory set earlier
// is not put back.
class FactoryScope {
public:
    explicit FactoryScope(CaptureLog& log)
    {
        Capture::SetFactory([&log](const Capture::Settings& settings) { return new CountingCapture(settings, log); });
    }
    ~FactoryScope() { Capture::SetFactory(Capture::Factory()); }
};

TEST(RaceRecording, StartingTwiceMakesOneRecorderAndSuspendResumesIt)
{
    CameraFixture fixture;
    CaptureLog log;
    FactoryScope factory(log);
    CameraRaceMode mode;

    // Not allowed: nothing starts.
    EXPECT_FALSE(mode.StartRecording());
    EXPECT_FALSE(mode.IsRecording());
    EXPECT_EQ(log.created, 0);

    mode.SetRecordingAllowed(true);
    EXPECT_TRUE(mode.StartRecording());
    // Already recording, so this reports false and must not make a second capture; created stays
    // at 1.
    EXPECT_FALSE(mode.StartRecording());
    EXPECT_TRUE(mode.IsRecording());
    EXPECT_TRUE(mode.HasRecorder());
    EXPECT_EQ(mode.GetFramesPerStep(), 4);
    EXPECT_EQ(log.created, 1);
    EXPECT_EQ(log.initialized, 1);
    EXPECT_EQ(log.subFrames, 4);

    mode.SuspendRecording();
    EXPECT_FALSE(mode.IsRecording());
    EXPECT_TRUE(mode.HasRecorder());
    Capture* suspended = mode.GetRecorder();
    // After a suspend the same call resumes: it reports true and goes on with the kept capture,
    // with no Finish in between.
    EXPECT_TRUE(mode.StartRecording());
    EXPECT_TRUE(mode.IsRecording());
    EXPECT_EQ(mode.GetRecorder(), suspended);
    EXPECT_EQ(log.created, 1);
    EXPECT_EQ(log.finished, 0);

    mode.StopRecording();
    EXPECT_FALSE(mode.IsRecording());
    EXPECT_FALSE(mode.HasRecorder());
    EXPECT_EQ(mode.GetFramesPerStep(), 1);
    EXPECT_EQ(log.finished, 1);
    EXPECT_EQ(log.deleted, 1);

    // A new start after the stop makes a new recorder.
    EXPECT_TRUE(mode.StartRecording());
    EXPECT_EQ(log.created, 2);
}

TEST(RaceRecording, ARecorderThatCannotInitialiseIsLoggedAndKeptUntilTheStop)
{
    CameraFixture fixture;
    CaptureLog log;
    log.initializes = false;
    FactoryScope factory(log);
    {
        CameraRaceMode mode;
        mode.SetRecordingAllowed(true);
        LogCapture logged;
        // The failure is reported but not undone: the mode still counts as recording, with its
        // capture and four frames per step, and StopRecording is needed to let go of it.
        EXPECT_FALSE(mode.StartRecording());
        EXPECT_TRUE(logged.Contains("RaceModeBase::StartRecording(): failed to initialize the recording"));
        EXPECT_TRUE(mode.IsRecording());
        EXPECT_TRUE(mode.HasRecorder());
        EXPECT_EQ(mode.GetFramesPerStep(), 4);
        mode.StopRecording();
        EXPECT_EQ(log.deleted, 1);
    }
    // A mode that goes away while recording finishes its file.
    {
        log.initializes = true;
        CameraRaceMode mode;
        mode.SetRecordingAllowed(true);
        mode.StartRecording();
    }
    // Two Finish calls in all: StopRecording makes one even though the capture did not initialize,
    // and the end of the second mode makes the other.
    EXPECT_EQ(log.finished, 2);
    EXPECT_EQ(log.deleted, 2);
}

// The recording takes the size and bit rate the video menu's settings show
// for the profile: a stored size the screen holds, whole, as stored; anything
// else (nothing stored yet, a size wider or taller than the screen) the
// first preset's, "Low" (320 wide, 1000 kbit/s). The profile keeps what the
// player stored.
TEST(RaceRecording, TheRecordingTakesTheSizeAndBitRateTheVideoSettingsShow)
{
    CameraFixture fixture;
    CameraRaceMode mode;
    const int32_t screenWidth = fixture.system.GetWidth();
    const int32_t screenHeight = fixture.system.GetHeight();
    ASSERT_GE(screenWidth, 320);
    // The preset keeps the screen's shape in whole pixels: on a 1024 by 768 screen, 768 * 320 /
    // 1024 = 240. Multiplying first matters, since 320 / 1024 is 0 in integers. The check above
    // rules out a division by zero.
    const int32_t lowHeight = screenHeight * 320 / screenWidth;
    struct Case {
        int32_t width;
        int32_t height;
        int32_t bitRate;
        int32_t expectedWidth;
        int32_t expectedHeight;
        int32_t expectedBitRate;
    };
    const Case cases[] = {
        {screenWidth / 2, screenHeight / 2, 1500, screenWidth / 2, screenHeight / 2, 1500},
        {screenWidth, screenHeight, 2000, screenWidth, screenHeight, 2000},
        {320, lowHeight, 1000, 320, lowHeight, 1000},
        // Not the screen's shape: as stored, not the stored width with the
        // first preset's height.
        {320, screenHeight / 2, 1000, 320, screenHeight / 2, 1000},
        // Nothing stored: the settings open on "Low".
        {0, 0, 1000, 320, lowHeight, 1000},
        {0, 100, 1500, 320, lowHeight, 1000},
        // Wider or taller than the screen: no setting offers it; the stored
        // bit rate is the custom preset's, which the settings keep.
        {screenWidth + 1, 100, 1500, 320, lowHeight, 1500},
        {320, screenHeight + 2, 1000, 320, lowHeight, 1000},
    };
    Profile* profile = fixture.application.player;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.bitRate));
        profile->SetVideoResolution(c.width, c.height);
        profile->SetVideoBitrate(c.bitRate);
        const Capture::Settings settings = mode.GetRecordingSettings();
        EXPECT_EQ(settings.width, c.expectedWidth);
        EXPECT_EQ(settings.height, c.expectedHeight);
        EXPECT_EQ(settings.bitRate, c.expectedBitRate);
        EXPECT_FALSE(settings.highQuality);
        EXPECT_EQ(profile->GetVideoResolutionX(), c.width);
        EXPECT_EQ(profile->GetVideoResolutionY(), c.height);
        EXPECT_EQ(profile->GetVideoBitrate(), c.bitRate);
    }
}

} // namespace RaceCamerasTestLocal
