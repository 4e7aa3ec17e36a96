/*
 * Checks the race mode by driving it through its public calls and reading back its state, with
 * test doubles for the racers, profile, application, cameras and renderer. Test avatars are handed
 * to a RaceMode, which steps, fades and removes them, and their public fields show what it asked
 * of them. Tests that need command-line options, a track definition or a stored profile first
 * create a RunningRace and then set raw pointers in its application. Those pointers and the global
 * service factories are shared state, so tests install them before the mode reads them and take
 * them back before the objects behind them die.
 */
#include "race/mode/RaceMode.h"

#include "app/application/Application.h"
#include "app/application/KeyEventFields.h"
#include "app/application/ProfileAccess.h"
#include "app/application/ServiceFactories.h"
#include "app/application/SoundChannelAccess.h"
#include "app/console/PropertyContainer.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/SystemTestDouble.h"
#include "core/scene/PolySoup.h"
#include "core/system/LogCategories.h"
#include "effects/ecomaps/FeatureMap.h"
#include "net/records/PlayerInfo.h"
#include "profile/config/GameAppConfig.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"
#include "race/events/RaceEvents.h"
#include "race/records/RaceData.h"
#include "race/resources/MaterialP.h"
#include "race/resources/TrackResource.h"
#include "render/NullRenderer.h"
#include "render/states/FogState.h"
#include "render/states/ZBufferState.h"
#include "core/math/SplineCurve.h"
#include "scene/DlodNode.h"
#include "scene/GridCulling.h"
#include "scene/geometry/LSlicedMesh.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/cameras/ReplayCamera.h"
#include "skier/avatar/Avatar.h"
#include "media/sound/SoundChannel.h"
#include "media/sound/SoundGroup.h"
#include "media/sound/SoundNode.h"
#include "support/FlagScene.h"
#include "support/ServiceFactoriesScope.h"
#include "support/LogCapture.h"
#include "race/resources/UvReplacementTestSupport.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <limits>
#include <unistd.h>

namespace RaceModeTestLocal {

using namespace Ro3;
using Ro3Test::FlagScene;

// A racer that takes one physics step of 0.01 s whenever one is due and can
// queue an event in each step, as the race rules do.
class TestAvatar : public Avatar {
public:
    // A new racer starts with a record of its own in the RACING state. The fade rule treats a
    // ghost with a STOPPED record as invisible, so a test that wants that case has to replace this
    // record through SetRecords.
    explicit TestAvatar(RaceMode* mode = nullptr) : Avatar(mode)
    {
        Ptr<RaceData> own(new RaceData());
        own->SetFinishState(RaceData::RACING);
        SetRaceData(own.Get());
    }
    // Counts through a pointer, so that one counter can outlive several racers. By default it
    // points at the racer's own ownDeleted, which still exists while the destructor body runs. A
    // test that redirects it must keep its counter alive until the racers are gone.
    ~TestAvatar() override { ++*deleted; }

    void ReservedStepHook() override {}
    void ApplyKeyInput(int32_t, bool) override {}
    void StartPhysics() override { ++started; }
    // Steps due are the whole steps in the clock less those already taken: a clock of 0.03 + 1e-9
    // at frame 0 gives 3. The added 1e-9 keeps a quotient that rounding left just under a whole
    // number from losing a step. The result is negative when the racer is ahead of the clock:
    // frame 100 at a clock of 0.995 gives 99 - 100 = -1.
    int32_t GetStepsDue(double clock) override
    {
        return static_cast<int32_t>(std::floor(clock / 0.01 + 1e-9)) - frame;
    }
    void DoStep() override
    {
        // The frame is raised before the event is made, so the checkpoint number in the event
        // equals the step just taken and numbering starts at 1. Tests read the order of steps and
        // events from these numbers. Without a race mode there is no queue, so nothing is made.
        ++frame;
        if (queueEachStep && GetRaceMode() != nullptr)
            GetRaceMode()->QueueEvent(new RaceCheckpointEvent(this, frame));
    }
    void UpdateFrame(double) override { ++frames; }
    // Keeps the position apart from mPosition, so a beamed racer does not move. A test can
    // therefore tell what Beam asked for from where Place put the racer.
    void SetPose(const Matrix3f&, const Vector3f& position) override { beamedTo = position; }
    int32_t GetSpeedValue() override { return 0; }
    Vector3f GetMotion() override { return Vector3f(0.0f, 0.0f, 0.0f); }
    void SetFadeFactor(float alpha) override { fade = alpha; }
    void SetVolume(float value) override { volume = value; }
    void PauseSounds(bool paused) override { soundsPaused = paused; }
    void SetShadowLevel(int32_t) override {}
    void UpdateModel(double) override {}
    // Gives a non-null answer for "has a body". It is the avatar's own address, meant for a null
    // check and not for reading a body through it.
    RigidBodyP2* GetRootBody() override { return hasBody ? reinterpret_cast<RigidBodyP2*>(this) : nullptr; }
    bool IsPhysicsRunning() override { return true; }
    void CheckRaceRules(const Vector3f&, const Vector3f&, double, double) override {}
    int32_t GetFrame() override { return frame; }
    // Counts from the racer's own physics start and not from the race clock: with physicsStart
    // 5.0, frame 3 is at 5.03.
    double GetPhysicsTime() override { return physicsStart + 0.01 * frame; }
    bool IsFallen() override { return fallen; }
    bool IsAirborne() override { return false; }

    // Writes the position member directly, without going through SetPose, so beamedTo keeps its
    // value and no step is needed.
    void Place(float x, float y, float z) { mPosition = Vector3f(x, y, z); }
    // Sets both records of a racer: its own run, and the recorded or received run it replays. A
    // null second record makes it a racer without a replay, as the training tests do for the
    // player.
    void SetRecords(RaceData* own, RaceData* recorded)
    {
        SetRaceData(own);
        mRecordedRace = recorded;
    }

    // This field, fade and volume start at -1, a value that no test expects, so a call that the
    // mode leaves out shows up as a failed comparison and not as a lucky match.
    Vector3f beamedTo{-1.0f, -1.0f, -1.0f};
    int32_t frame = 0;
    int32_t frames = 0;
    int32_t started = 0;
    float fade = -1.0f;
    float volume = -1.0f;
    bool soundsPaused = false;
    bool hasBody = true;
    bool fallen = false;
    bool queueEachStep = false;
    double physicsStart = 0.0;
    int32_t ownDeleted = 0;
    int32_t* deleted = &ownDeleted;
};

// Records each event it is handed, by the pass it arrived in, and can queue
// one more event while handling a chosen checkpoint.
class RecordingRaceMode : public RaceMode {
public:
    // Notes the event before the base class handles it. The nested event carries the number 1000 +
    // checkpoint, so it differs from the one that caused it: with nestAt 1, checkpoint 1 queues
    // 1001, and 1001 does not match nestAt again, which ends the chain. The frame noted is that of
    // the first avatar, so the racer under observation has to be added first.
    bool HandleEvent(Event* event) override
    {
        if (event->IsDerived(Race::RaceCheckpointEvent::TYPE)) {
            const int32_t checkpoint = static_cast<Race::RaceCheckpointEvent*>(event)->GetCheckpoint();
            handled.push_back(checkpoint);
            if (GetAvatarQuantity() > 0)
                framesAtHandling.push_back(GetAvatar(0)->GetFrame());
            if (checkpoint == nestAt)
                QueueEvent(new RaceCheckpointEvent(nullptr, 1000 + checkpoint));
        }
        return RaceMode::HandleEvent(event);
    }
    std::vector<int32_t> handled;
    std::vector<int32_t> framesAtHandling;
    // Matches no step, since the racers number their checkpoints from 1. Nesting is off until a
    // test chooses a checkpoint.
    int32_t nestAt = -1;
};

// A profile with fixed answers in which just the selected race type can change. It is what the
// application hands out while no real player profile is installed, and tests set raceType directly
// to choose the track area that Init reads.
class RaceProfile : public ProfileAccess {
public:
    void WritePlayerStatistics(String& out) override { out = String(); }
    double GetMusicVolume() override { return 1.0; }
    void SetSelectedMode(int32_t) override {}
    int32_t GetSelectedRaceType() override { return raceType; }
    void SetSelectedRaceType(int32_t value) override { raceType = value; }
    String GetSelectedTrack() override { return String(); }
    int32_t GetSelectedWeather() override { return 3; }
    bool IsHelpBoxEnabled(const String&) override { return false; }
    int32_t raceType = 0;
};

// An application whose configuration, profile store and player are plain pointers set by the
// tests. It does not own them, so whoever sets one must clear it before the object dies. The
// creation methods return null, so start-up brings no loading mode or configuration of its own.
class RaceApplication : public Application {
public:
    AppConfig* GetAppConfig() const override { return config; }
    ProfileConfigAccess* GetProfileConfig() const override { return profiles; }
    bool Startup(CommandLineOptions*) override { return true; }
    bool PostStartup(CommandLineOptions*) override { return true; }
    Mode* CreateLoadingMode() override { return nullptr; }
    AppConfig* CreateAppConfig(TiXmlDocument*) override { return nullptr; }
    ProfileConfigAccess* CreateProfileConfig() override { return nullptr; }
    // An installed player profile wins over the built-in one. The method is const but has to hand
    // out a profile that can be changed, hence the const_cast on the member.
    ProfileAccess* GetActiveProfile() const override
    {
        return player != nullptr ? static_cast<ProfileAccess*>(player) : const_cast<RaceProfile*>(&profile);
    }
    RaceProfile profile;
    AppConfig* config = nullptr;
    ProfileConfigAccess* profiles = nullptr;
    Profile* player = nullptr;
};

// An application under a test system for the life of the scope, with the
// command-line options read as the application reads them.
class RunningRace {
public:
    explicit RunningRace(const char* options)
    {
        // The system must know the application before PreStartup runs. The parsed options and the
        // log capture are locals, so PreStartup has to take what it needs from the options during
        // the call, and log output is captured just until the constructor ends.
        system.Adopt(&application);
        CommandLineOptions parsed(options);
        LogCapture quiet;
        application.PreStartup(nullptr, &parsed);
        system.SetKeyStateTable(new Ro3Test::TestKeyStateTable());
    }
    RaceApplication application;
    // Declared after the application and so destroyed before it: the system goes while the
    // application it adopted still exists.
    Ro3Test::TestSystem system;
};

// A key event that already carries its decoded fields. Its own run-time type lets the reader
// installed by DoubleTimeScale tell it from other events.
class TestKey : public Event {
public:
    inline static Rtti TYPE{"Test.RaceModeKey", &Event::TYPE};
    const Rtti& GetType() const override { return TYPE; }
    KeyEventFields fields;
};

// Doubles the application's time scale as the developer's key does.
void DoubleTimeScale(Application& application)
{
    // The key event reader is a global hook. It is swapped for one that accepts just TestKey and
    // copies its fields, the key is sent once, and the previous reader is put back so that later
    // tests see the usual one. Whether the key has an effect depends on the application having
    // been started in developer mode.
    auto& reader = GetServiceFactories().keyEventReader;
    auto previous = reader;
    reader = [](const Event& event, KeyEventFields& fields) {
        if (!event.IsDerived(TestKey::TYPE))
            return false;
        fields = static_cast<const TestKey&>(event).fields;
        return true;
    };
    TestKey key;
    key.fields.device = 0;
    key.fields.key = 7; // the eighth function key
    key.fields.state = 0;
    application.HandleEvent(&key);
    reader = previous;
}

// Covers the order in which a frame time is treated: it is scaled first and then held to 0.1 s.
// Each block makes its own mode, so each clock starts at 0.
TEST(RaceMode, ClockAdvancesByTheScaledFrameHeldToTheLongestFrame)
{
    {
        RaceMode mode;
        mode.Update(0.5);
        // The frame of 0.5 s is cut to 0.1 s. The next one, 0.04 s, is below the limit and counts
        // in full, giving 0.14.
        EXPECT_DOUBLE_EQ(mode.GetRaceClock(), 0.1);
        mode.Update(0.04);
        EXPECT_DOUBLE_EQ(mode.GetRaceClock(), 0.14);
    }
    {
        RunningRace race("game.exe -developer 1");
        DoubleTimeScale(race.application);
        ASSERT_EQ(race.application.GetTimeScale(), 2.0);
        RaceMode mode;
        mode.Update(0.04);
        // Time scale 2 turns 0.04 s into 0.08 s, still under the limit.
        EXPECT_DOUBLE_EQ(mode.GetRaceClock(), 0.08);
        // The scaled frame is held to the longest frame, as an unscaled one is.
        mode.Update(0.06);
        // 0.06 s doubles to 0.12 s and is held to 0.1 s, so the clock goes from 0.08 to 0.18. If
        // the limit were applied before the scale, the clock would read 0.20.
        EXPECT_DOUBLE_EQ(mode.GetRaceClock(), 0.18);
        mode.Update(0.5);
        EXPECT_DOUBLE_EQ(mode.GetRaceClock(), 0.28);
    }
    {
        // Outside developer mode the time scale is not applied.
        RunningRace race("game.exe");
        DoubleTimeScale(race.application);
        RaceMode mode;
        mode.Update(0.5);
        EXPECT_DOUBLE_EQ(mode.GetRaceClock(), 0.1);
    }
    {
        RaceMode mode;
        mode.Initialize();
        mode.SetSpeedIndex(-1);
        mode.Update(0.04);
        // At speed index -1 time runs at half speed: a frame of 0.04 s moves the clock by 0.02 s.
        EXPECT_DOUBLE_EQ(mode.GetRaceClock(), 0.02);
    }
}

// While paused, the length of the frame does not matter: each update uses up one single step and
// moves the clock by 0.01 s. After three steps the clock stands at 0.03 however many updates
// follow. Resuming counts frames in full again, 0.03 + 0.05 = 0.08.
TEST(RaceMode, PausedClockTakesOnlySingleSteps)
{
    RaceMode mode;
    mode.Pause();
    mode.Update(0.05);
    EXPECT_EQ(mode.GetRaceClock(), 0.0);
    mode.SetSingleSteps(3);
    const double expected[] = {0.01, 0.02, 0.03, 0.03, 0.03};
    for (const double clock : expected) {
        mode.Update(0.05);
        EXPECT_NEAR(mode.GetRaceClock(), clock, 1e-12);
    }
    EXPECT_EQ(mode.GetSingleSteps(), 0);
    mode.Resume();
    mode.Update(0.05);
    EXPECT_NEAR(mode.GetRaceClock(), 0.08, 1e-12);
}

// Both racers have three steps due at this clock. Only the first one queues events, and the frame
// noted at each event shows that the queue was emptied between the passes: if all steps were taken
// first, the frames noted would be 3, 3, 3.
TEST(RaceMode, StepsDueTakeOnePassMoreAndEventsFollowEachPass)
{
    RecordingRaceMode mode;
    auto* first = new TestAvatar(&mode);
    auto* second = new TestAvatar(&mode);
    first->queueEachStep = true;
    mode.AddAvatar(first);
    mode.AddAvatar(second);
    mode.SetFocusAvatar(first);
    // The clock is set a hair past the step boundary so that the third step is certainly due.
    mode.SetRaceClock(0.03 + 1e-9);
    mode.DoPhysicsUpdates(0.0);
    // Three steps each, interleaved: the events of step k are handled before
    // step k + 1 is taken.
    EXPECT_EQ(first->frame, 3);
    EXPECT_EQ(second->frame, 3);
    EXPECT_EQ(mode.handled, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(mode.framesAtHandling, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(mode.GetQueuedEventCount(), 0);
    // The time lists grow by one entry for each DoPhysicsUpdates call, not for each step: three
    // steps leave one entry in both.
    ASSERT_EQ(mode.GetFrameTimes().GetQuantity(), 1);
    ASSERT_EQ(mode.GetSteppingTimes().GetQuantity(), 1);
}

TEST(RaceMode, AnEventQueuedWhileHandlingIsHandledInTheSameDispatch)
{
    RecordingRaceMode mode;
    mode.nestAt = 1;
    auto* racer = new TestAvatar(&mode);
    racer->queueEachStep = true;
    mode.AddAvatar(racer);
    mode.SetFocusAvatar(racer);
    mode.SetRaceClock(0.02 + 1e-9);
    mode.DoPhysicsUpdates(0.0);
    // Event 1001, queued while 1 was being handled, comes before 2. The dispatch therefore goes on
    // until the queue is empty, and the next step is taken only after that.
    EXPECT_EQ(mode.handled, (std::vector<int32_t>{1, 1001, 2}));
}

// A racer is present, but none is followed. Two steps are due, so the message appears twice, and
// the racer still reaches frame 2: a missing focus must not stop the physics.
TEST(RaceMode, MissingFocusAvatarIsLoggedEachPassAndSteppingGoesOn)
{
    RaceMode mode;
    auto* racer = new TestAvatar(&mode);
    mode.AddAvatar(racer);
    mode.SetRaceClock(0.02 + 1e-9);
    LogCapture log;
    mode.DoPhysicsUpdates(0.0);
    EXPECT_EQ(racer->frame, 2);
    EXPECT_EQ(log.Count("RaceMode::DoPhysicsUpdates: focus avatar = NULL"), 2);
}

// A camera that notes the times of the target samples it is handed.
class SampleTimesCamera : public PerspectiveCamera {
public:
    void UpdateTarget(double time) override { times.push_back(time); }
    std::vector<double> times;
};

TEST(RaceMode, EveryPassHandsTheCamerasTheFollowedRacersPhysicsTime)
{
    RaceMode mode;
    auto* followed = new TestAvatar(&mode);
    auto* other = new TestAvatar(&mode);
    // The followed racer's physics started 5 s into the race.
    followed->physicsStart = 5.0;
    // The followed racer is added second on purpose. If the mode took the time from the first
    // avatar in the list, the cameras would get 0.01, 0.02 and 0.03 instead of times after 5.
    mode.AddAvatar(other);
    mode.AddAvatar(followed);
    mode.SetFocusAvatar(followed);
    Ptr<SampleTimesCamera> first(new SampleTimesCamera());
    Ptr<SampleTimesCamera> second(new SampleTimesCamera());
    Array<Ptr<Camera>> race(0, 1);
    race.Append(Ptr<Camera>(first.Get()));
    race.Append(Ptr<Camera>(second.Get()));
    mode.SetCameras(nullptr, race, Array<Ptr<Camera>>());
    // Three steps are due at a clock just past 0.03: one sample a step, each
    // at the time the followed racer's physics reached, not the clock.
    mode.SetRaceClock(0.03 + 1e-9);
    mode.DoPhysicsUpdates(0.0);
    ASSERT_EQ(followed->frame, 3);
    const std::vector<double> expected = {5.01, 5.02, 5.03};
    for (const SampleTimesCamera* camera : {first.Get(), second.Get()}) {
        ASSERT_EQ(camera->times.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(camera->times[i], expected[i], 1e-12) << i;
    }
}

// A frame of 0.05 s holds five physics steps but one frame update, so work in UpdateFrame runs
// once a frame whatever the step count. The followed racer gets the full fade of 1.
TEST(RaceMode, UpdateStepsAndFadesEveryAvatarEachFrame)
{
    RaceMode mode;
    auto* racer = new TestAvatar(&mode);
    mode.AddAvatar(racer);
    mode.SetFocusAvatar(racer);
    mode.Update(0.05);
    EXPECT_EQ(racer->frame, 5);
    EXPECT_EQ(racer->frames, 1);
    EXPECT_EQ(racer->fade, 1.0f);
}

// A broadcast client's race slows down while a live opponent's received run
// is less than 100 frames ahead of the local run, and speeds up again after.
TEST(RaceMode, BroadcastClientSlowsDownForALaggingLiveOpponent)
{
    // The slow-down depends on this option. The next test repeats the set-up without it and
    // expects the clock to be left alone.
    RunningRace race("game.exe -broadcastclient 1");
    RaceMode mode;
    mode.Initialize();
    auto* opponent = new TestAvatar();
    Ptr<RaceData> own(new RaceData());
    own->SetFinishState(RaceData::RACING);
    Ptr<RaceData> received(new RaceData());
    received->SetDataType(RaceData::LIVE_OPPONENT);
    received->SetFinalTime(RaceMode::UNFINISHED_TIME);
    // With the local run at frame 100, the opponent would need 200 received frames to count as far
    // enough ahead. 150 is less than 100 + 100, so the race has to slow down.
    received->SetAvailableFrames(150);
    opponent->SetRecords(own.Get(), received.Get());
    auto* player = new TestAvatar();
    // Frame 100 matches the clock of 1.0 set below, so no step is due for this racer. The slowed
    // clock falls from there, which keeps the local frame at 100 and the comparison with the
    // received frames fixed for the rest of the test.
    player->frame = 100;
    mode.AddAvatar(opponent);
    mode.AddAvatar(player); // the last avatar's frame is the local run's
    mode.SetFocusAvatar(player);
    mode.SetSpeedIndex(2);

    LogCapture log(gLogBroadcast, LOG_INFO);
    mode.SetRaceClock(1.0);
    mode.DoPhysicsUpdates(0.1);
    // The factor does not jump to its maximum but grows with time, here by 0.05 in a call of 0.1
    // s.
    EXPECT_DOUBLE_EQ(mode.GetSlowDownFactor(), 0.05);
    // The clock already holds the frame's time when DoPhysicsUpdates is called, so the slow-down
    // takes a part of it back: 0.1 * 0.05 = 0.005, which leaves 0.995.
    EXPECT_EQ(log.Count("Slowing down"), 1);
    // The race runs at (1 - factor) of real time.
    EXPECT_DOUBLE_EQ(mode.GetRaceClock(), 1.0 - 0.1 * 0.05);
    EXPECT_EQ(mode.GetSpeedIndex(), 0); // fast forward ends while slowed down
    // 50 more calls are more than the factor needs to reach its maximum, so this checks that it
    // stops there.
    for (int i = 0; i < 50; ++i)
        mode.DoPhysicsUpdates(0.1);
    EXPECT_DOUBLE_EQ(mode.GetSlowDownFactor(), RaceMode::MAX_SLOW_DOWN);

    received->SetAvailableFrames(200); // 200 is not less than 100 + 100
    mode.DoPhysicsUpdates(0.1);
    // Once the opponent is far enough ahead, the factor falls at the rate at which it rose, 0.05
    // for 0.1 s, and does not drop to 0 at once.
    EXPECT_NEAR(mode.GetSlowDownFactor(), RaceMode::MAX_SLOW_DOWN - 0.05, 1e-12);

    // A finished opponent (or one that is not live) never slows the race.
    received->SetAvailableFrames(0);
    received->SetFinalTime(61000);
    // The received frames are back to 0, which would slow a live race, but the final time marks
    // the run as finished. Enough calls follow for the factor to fall to 0, and the exact
    // comparison shows that it is held there and does not go below.
    for (int i = 0; i < 30; ++i)
        mode.DoPhysicsUpdates(0.1);
    EXPECT_EQ(mode.GetSlowDownFactor(), 0.0);
}

TEST(RaceMode, WithoutTheBroadcastOptionNothingSlowsDown)
{
    RaceMode mode;
    auto* opponent = new TestAvatar();
    Ptr<RaceData> own(new RaceData());
    own->SetFinishState(RaceData::RACING);
    Ptr<RaceData> received(new RaceData());
    received->SetDataType(RaceData::LIVE_OPPONENT);
    received->SetFinalTime(RaceMode::UNFINISHED_TIME);
    opponent->SetRecords(own.Get(), received.Get());
    mode.AddAvatar(opponent);
    mode.SetFocusAvatar(opponent);
    mode.SetRaceClock(1.0);
    mode.DoPhysicsUpdates(0.1);
    EXPECT_EQ(mode.GetSlowDownFactor(), 0.0);
    // DoPhysicsUpdates does not advance the clock by the frame it is given; that is done in
    // Update. Without a slow-down the clock therefore stays exactly where it was set.
    EXPECT_EQ(mode.GetRaceClock(), 1.0);
}

// Jump events are handed straight to HandleEvent, without the queue, so they can live on the
// stack. The mode keeps one jump, that of the followed racer, and a later one replaces it.
TEST(RaceMode, JumpOfTheFollowedRacerIsKeptWithoutNegativeLength)
{
    RaceMode mode;
    auto* followed = new TestAvatar();
    auto* other = new TestAvatar();
    mode.AddAvatar(followed);
    mode.AddAvatar(other);
    mode.SetFocusAvatar(followed);
    mode.SetRaceClock(12.3456);
    RaceJumpEvent landing(followed, 1, -2.0);
    EXPECT_TRUE(mode.HandleEvent(&landing));
    // The time is kept in whole milliseconds and cut, not rounded: 12.3456 s gives 12345.
    EXPECT_EQ(mode.GetJumpInfo().time, 12345);
    EXPECT_EQ(mode.GetJumpInfo().landed, 1);
    EXPECT_EQ(mode.GetJumpInfo().length, 0.0);

    RaceJumpEvent otherJump(other, 0, 7.5);
    mode.HandleEvent(&otherJump);
    // The other racer's event carried 0 here, so a kept 1 shows that the event was ignored.
    EXPECT_EQ(mode.GetJumpInfo().landed, 1);

    RaceJumpEvent jump(followed, 1, 7.5);
    mode.HandleEvent(&jump);
    EXPECT_EQ(mode.GetJumpInfo().length, 7.5);
    // The saved jump is a copy that belongs to the caller, hence the unique_ptr. It has to be
    // independent of the mode, since the landing handled next overwrites the current length with 0
    // before the restore brings back 7.5.
    std::unique_ptr<RaceMode::JumpInfo> saved(mode.SaveJumpInfo());
    mode.HandleEvent(&landing);
    mode.RestoreJumpInfo(saved.get());
    EXPECT_EQ(mode.GetJumpInfo().length, 7.5);
}

// Up to 1 m the other racer is invisible, from 3.5 m on it has its highest alpha of 0.7, and in
// between alpha grows in a straight line. At 2.25 m that is (2.25 - 1) / 2.5 * 0.7 = 0.35, at 3 m
// it is 0.56.
TEST(RaceMode, OtherRacersFadeByDistanceToTheFollowedOne)
{
    RaceMode mode;
    auto* followed = new TestAvatar();
    auto* other = new TestAvatar();
    mode.AddAvatar(followed);
    mode.AddAvatar(other);
    mode.SetFocusAvatar(followed);
    followed->Place(10.0f, 0.0f, 0.0f);
    struct Case {
        float distance;
        float alpha;
    } cases[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.25f, 0.35f}, {3.0f, 0.56f}, {3.5f, 0.7f}, {50.0f, 0.7f}};
    for (const Case& c : cases) {
        // Both racers share x and y, so the z value is the whole distance. Placing the other one
        // relative to the followed racer's x of 10 shows that the distance between them counts,
        // not the distance to the origin.
        other->Place(10.0f, 0.0f, c.distance);
        mode.UpdateAvatarFade(other);
        EXPECT_NEAR(other->fade, c.alpha, 1e-6) << c.distance;
    }
    mode.UpdateAvatarFade(followed);
    EXPECT_EQ(followed->fade, 1.0f);

    // A ghost whose run has stopped stays invisible, however far away.
    Ptr<RaceData> own(new RaceData());
    // At 50 m the distance rule alone would give 0.7. The stopped run has to win over it.
    own->SetFinishState(RaceData::STOPPED);
    Ptr<RaceData> replayed(new RaceData());
    other->SetRecords(own.Get(), replayed.Get());
    other->Place(10.0f, 0.0f, 50.0f);
    mode.UpdateAvatarFade(other);
    EXPECT_EQ(other->fade, 0.0f);
}

// Another racer that the camera passes through (a ghost overtaken under the
// camera behind the player) is hidden while it could reach the camera's near
// plane and comes back as the camera leaves it; the followed racer stays
// whole however close the camera is.
TEST(RaceMode, AnotherRacerAtTheCameraIsHiddenAndTheFollowedOneKept)
{
    RaceMode mode;
    auto* followed = new TestAvatar();
    auto* other = new TestAvatar();
    mode.AddAvatar(followed);
    mode.AddAvatar(other);
    mode.SetFocusAvatar(followed);
    followed->Place(0.0f, 0.0f, 0.0f);
    // Behind the followed racer and above it, looking down the slope (+z).
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    // The near plane at 0.25 enters the expected values below: the fade starts beyond the racer's
    // reach plus this distance.
    camera->SetFrustumFov(75.0f, 4.0f / 3.0f, 0.25f, 1000.0f);
    camera->SetFrame(Vector3f(0.0f, 1.37f, -10.0f), Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                     Vector3f(0.0f, 0.0f, 1.0f));
    mode.SetAvatarCamera(camera.Get());
    struct Case {
        const char* name;
        Vector3f at;
        float alpha;
    } cases[] = {
        // The camera inside the racer's body, and its skis at the near plane.
        {"at the camera", Vector3f(0.0f, 0.5f, -10.0f), 0.0f},
        {"skis at the near plane", Vector3f(0.0f, 0.0f, -8.9f), 0.0f},
        // Half-way out of the fade: 0.75 m beyond reach and near plane.
        {"leaving the camera", Vector3f(0.0f, 1.37f, -10.0f + 0.9f + 0.25f + 0.75f), 0.35f},
        // Beside the camera's path by a few metres: as the distance rule says.
        {"beside the camera", Vector3f(4.0f, 0.0f, -10.0f), 0.7f},
        {"far ahead", Vector3f(0.0f, 0.0f, 30.0f), 0.7f},
    };
    // The positions are all more than 8 m from the followed racer, where the distance rule gives
    // 0.7. A lower alpha can therefore come only from the camera rule, and the lower of the two
    // results has to be used. The half-way case, 0.75 m into the fade, gives 0.7 / 2 = 0.35.
    for (const Case& c : cases) {
        other->Place(c.at.x, c.at.y, c.at.z);
        mode.UpdateAvatarFade(other);
        EXPECT_NEAR(other->fade, c.alpha, 1e-5) << c.name;
    }
    // The followed racer with the camera in its head (first person).
    camera->SetFrame(Vector3f(0.0f, 1.6f, 0.1f), Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                     Vector3f(0.0f, 0.0f, 1.0f));
    mode.UpdateAvatarFade(followed);
    EXPECT_EQ(followed->fade, 1.0f);
    // Without a camera only the distance to the followed racer counts.
    mode.SetAvatarCamera(nullptr);
    other->Place(0.0f, 1.6f, 10.0f);
    mode.UpdateAvatarFade(other);
    EXPECT_NEAR(other->fade, 0.7f, 1e-6);
}

// The mode owns the avatars added to it: RemoveAvatars deletes them, so tests create them with new
// and do not delete them. The focus has to be cleared with them, or it would point at a deleted
// racer.
TEST(RaceMode, RemovingAvatarsDeletesThemAndForgetsTheFocus)
{
    RaceMode mode;
    int32_t deleted = 0;
    for (int i = 0; i < 3; ++i) {
        auto* racer = new TestAvatar();
        racer->deleted = &deleted;
        mode.AddAvatar(racer);
    }
    mode.SetFocusAvatar(mode.GetAvatar(1));
    EXPECT_TRUE(mode.IsCameraAvatar(1));
    EXPECT_FALSE(mode.IsCameraAvatar(0));
    // Index 3 is one past the last avatar. Indices outside the list give false here and null for
    // the replay record below, so callers need no range check of their own.
    EXPECT_FALSE(mode.IsCameraAvatar(3));
    EXPECT_EQ(mode.GetAvatarReplayRaceData(7), nullptr);
    mode.RemoveAvatars();
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(mode.GetAvatarQuantity(), 0);
    EXPECT_EQ(mode.GetFocusAvatar(), nullptr);
    // Also holds for an empty list: with no avatar left, no record can be the player's.
    EXPECT_FALSE(mode.IsPlayerAvatarData(Ptr<RaceDataBase>(new RaceData())));
}

TEST(RaceMode, PauseAndResumeReachEveryAvatar)
{
    RaceMode mode;
    auto* racer = new TestAvatar();
    mode.AddAvatar(racer);
    mode.Pause();
    EXPECT_TRUE(racer->soundsPaused);
    mode.Resume();
    EXPECT_FALSE(racer->soundsPaused);
    // No player profile is installed here, so the volume on resuming is the full 1.0. The test
    // with a profile further down checks the player's own volume.
    EXPECT_EQ(racer->volume, 1.0f);
    racer->fallen = true;
    EXPECT_TRUE(mode.AnyAvatarQuery());
    mode.StartPhysics();
    EXPECT_EQ(racer->started, 1);
}

// A record is taken when its track and weather match the race and its data type suits the race
// type: in the table, type 1 fits races 2 and 8 but not 3 or 0. The list is cleared before each
// case, so the count is 1 or 0 for that case alone.
TEST(RaceMode, GhostRecordsMustFitTrackWeatherAndRaceType)
{
    RaceMode mode;
    mode.SetTrackId(1);
    mode.SetWeatherId(3);
    auto record = [](int32_t dataType, int32_t track, int32_t weather) {
        Ptr<RaceData> r(new RaceData());
        r->SetDataType(dataType);
        r->SetTrackId(track);
        r->SetWeatherId(weather);
        return r;
    };
    struct Case {
        int32_t raceType;
        int32_t dataType;
        int32_t track;
        int32_t weather;
        bool accepted;
    } cases[] = {
        {2, 1, 1, 3, true},  {8, 1, 1, 3, true},  {3, 1, 1, 3, false}, {3, 2, 1, 3, true},
        {0, 0, 1, 3, true},  {0, 1, 1, 3, false}, {5, 3, 1, 3, true},  {5, 3, 2, 3, false},
        {2, 1, 1, 4, false},
    };
    LogCapture log;
    for (const Case& c : cases) {
        mode.ClearRaceData();
        mode.SetRaceType(c.raceType);
        EXPECT_EQ(mode.AddRaceData(record(c.dataType, c.track, c.weather).Get()), c.accepted)
            << c.raceType << " " << c.dataType;
        EXPECT_EQ(mode.GetRaceDataCount(), c.accepted ? 1 : 0);
    }
    EXPECT_TRUE(log.Contains("Ro3RaceModeBase::AddRaceData(): incompatible ghost"));
    // A plain engine record is no game record.
    mode.SetRaceType(5);
    // The list takes the base record type in its signature but accepts just the game's own
    // RaceData, even where the race type would fit.
    EXPECT_FALSE(mode.AddRaceData(Ptr<RaceDataBase>(new RaceDataBase()).Get()));
    // In a replay another race type is accepted.
    mode.SetRaceType(3);
    mode.SetReplay(true);
    // The same pairing, race type 3 with data type 1, was refused in the table above. Track and
    // weather still match in this case.
    EXPECT_TRUE(mode.AddRaceData(record(1, 1, 3).Get()));
}

TEST(RaceMode, InsertRaceDataPlacesOrAppendsOrRefuses)
{
    RaceMode mode;
    mode.SetTrackId(1);
    mode.SetWeatherId(3);
    mode.SetRaceType(2);
    std::vector<Ptr<RaceData>> records;
    for (int i = 0; i < 5; ++i) {
        records.emplace_back(new RaceData());
        records.back()->SetDataType(1);
        records.back()->SetTrackId(1);
        records.back()->SetWeatherId(3);
    }
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(mode.AddRaceData(records[i].Get()));
    // Inserting at 1 moves the later records up: 0, 1, 2 becomes 0, 3, 1, 2, so the old second
    // record is now at index 2.
    EXPECT_TRUE(mode.InsertRaceData(1, records[3].Get()));
    EXPECT_EQ(mode.GetRaceData(1), records[3].Get());
    EXPECT_EQ(mode.GetRaceData(2), records[1].Get());
    // Four records are in the list, so index 5 would leave a gap and is refused. Index 4 equals
    // the count and appends.
    EXPECT_FALSE(mode.InsertRaceData(5, records[4].Get()));
    EXPECT_TRUE(mode.InsertRaceData(4, records[4].Get()));
    EXPECT_EQ(mode.GetRaceData(4), records[4].Get());
    Ptr<RaceData> foreign(new RaceData());
    foreign->SetDataType(1);
    foreign->SetTrackId(9);
    LogCapture quiet;
    // The index is fine but the track is not: an insert has to pass the same fitness test as
    // AddRaceData, and a refusal leaves the count at 5.
    EXPECT_FALSE(mode.InsertRaceData(0, foreign.Get()));
    EXPECT_EQ(mode.GetRaceDataCount(), 5);
}

// A mode whose ghosts become test avatars.
class GhostRaceMode : public RaceMode {
public:
    // Gives the test avatar the recorded run as its replay and keeps the avatar's own record. The
    // ghost has to be added to the mode here, as CreateGhostAvatars only asks for it, and the
    // hidden flag is noted in the order of the calls.
    Avatar* CreateReplaySkier(RaceData* raceData, bool hidden) override
    {
        auto* ghost = new TestAvatar(this);
        ghost->SetRecords(ghost->GetRaceData(), raceData);
        AddAvatar(ghost);
        hiddenFlags.push_back(hidden);
        return ghost;
    }
    bool IsGhostShown() override { return shown; }
    std::vector<bool> hiddenFlags;
    bool shown = true;
};

TEST(RaceMode, GhostAvatarsAreMadeFromTheListWhichIsThenEmpty)
{
    GhostRaceMode mode;
    mode.SetTrackId(1);
    mode.SetWeatherId(3);
    mode.SetRaceType(2);
    // With ghosts switched off, the first record still makes a visible avatar and the later ones
    // are created hidden, which gives the flags false, true, true.
    mode.shown = false;
    std::vector<Ptr<RaceData>> records;
    for (int i = 0; i < 3; ++i) {
        records.emplace_back(new RaceData());
        records.back()->SetDataType(1);
        records.back()->SetTrackId(1);
        records.back()->SetWeatherId(3);
        ASSERT_TRUE(mode.AddRaceData(records.back().Get()));
    }
    EXPECT_TRUE(mode.CreateGhostAvatars(false));
    EXPECT_EQ(mode.hiddenFlags, (std::vector<bool>{false, true, true}));
    // The records have moved from the list to the avatars, in the same order. Leaving them in the
    // list as well would create them a second time on the next call.
    EXPECT_EQ(mode.GetRaceDataCount(), 0);
    EXPECT_EQ(mode.GetAvatarQuantity(), 3);
    EXPECT_EQ(mode.GetAvatarReplayRaceData(2), records[2].Get());
    EXPECT_TRUE(mode.IsPlayerAvatarData(Ptr<RaceDataBase>(records[0].Get())));
    EXPECT_FALSE(mode.IsPlayerAvatarData(Ptr<RaceDataBase>(records[1].Get())));

    mode.SetFocusAvatar(mode.GetAvatar(0));
    // Collects the avatars' records back into the list. With true, the followed avatar's record is
    // left out, so two of three remain and the list starts with the second.
    mode.FillRaceDataFromAvatars(true);
    ASSERT_EQ(mode.GetRaceDataCount(), 2);
    EXPECT_EQ(mode.GetRaceData(0), records[1].Get());
    mode.FillRaceDataFromAvatars(false); // only into an empty list
    EXPECT_EQ(mode.GetRaceDataCount(), 2);

    // The plain race mode has no skier to make.
    RaceMode plain;
    LogCapture log;
    EXPECT_FALSE(plain.CreateGhostAvatar(Ptr<RaceDataBase>(records[0].Get()), false));
    EXPECT_FALSE(plain.CreateGhostAvatar(Ptr<RaceDataBase>(new RaceDataBase()), false));
}

// More checkpoints win first, whatever the times. With equal counts the lower time at the last
// checkpoint wins, and earlier times do not count: a run that is faster at four checkpoints but
// ends at 61500 against 61000 is refused. An equal time is not better.
TEST(RaceMode, TrainingRunReplacesTheStoredOneOnlyWhenBetter)
{
    auto run = [](std::vector<int32_t> times) {
        Ptr<RaceDataBase> r(new RaceDataBase());
        for (const int32_t t : times)
            r->AppendCheckpointTime(t);
        return r;
    };
    Ptr<RaceDataBase> stored = run({12000, 24000, 36000, 48000, 61000});
    struct Case {
        std::vector<int32_t> times;
        bool stored;
    } cases[] = {
        {{12000, 24000, 36000, 48000, 60500}, true},
        {{12000, 24000, 36000, 48000, 61000}, false},
        {{11000, 22000, 33000, 44000, 61500}, false},
        {{10000, 20000, 30000, 40000}, false},
        {{13000, 26000, 39000, 52000, 65000, 99000}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaceModeBase::IsBetterTrainingRun(stored.Get(), run(c.times).Get()), c.stored) << c.times.size();
    // With no stored run, anything counts as better, even a run without checkpoints. No new run is
    // never better.
    EXPECT_TRUE(RaceModeBase::IsBetterTrainingRun(nullptr, run({}).Get()));
    EXPECT_TRUE(RaceModeBase::IsBetterTrainingRun(run({}).Get(), run({90000}).Get()));
    EXPECT_FALSE(RaceModeBase::IsBetterTrainingRun(stored.Get(), nullptr));
}

TEST(RaceMode, InitWithAnUnknownTrackChangesNothing)
{
    RaceMode mode;
    mode.SetTrackId(5);
    mode.SetWeatherId(3);
    mode.SetRaceClock(4.5);
    LogCapture log;
    // Init must find the track before it writes anything. Track, weather and clock keep the values
    // set above, no track resource is made, and the view distance stays at its default of 200.
    EXPECT_FALSE(mode.Init(77, 4, 2, 0));
    EXPECT_EQ(mode.GetTrackId(), 5);
    EXPECT_EQ(mode.GetWeatherId(), 3);
    EXPECT_EQ(mode.GetRaceClock(), 4.5);
    EXPECT_EQ(mode.GetTrackResource(), nullptr);
    EXPECT_EQ(mode.GetViewDistance(), 200.0f);
}

// A track of the application configuration: name, start, checkpoints, areas
// by weather, a fog colour for sunny weather only, and two eco systems.
const char* const kTrackConfig =
    "<config><editions><edition id='gold'/></editions><tracks>"
    "<track id='1' name='demo' startposition='10' benchmarkposition='0' flagculldistance='80'>"
    "<checkpoints><checkpoint id='1' position='200'/><checkpoint id='2' position='590'/></checkpoints>"
    "<trackareas><trackarea weather='sun' qualify='q_sun' tournament='t_sun'/>"
    "<trackarea weather='snow' qualify='q_snow' tournament='t_snow'/></trackareas>"
    "<fog><sunny r='51' g='102' b='153' a='255'/></fog>"
    "<skiershadow><sunny r='0' g='0' b='0' a='128'/></skiershadow>"
    "</track></tracks>"
    "<ecosystems><eco track='demo'><system id='trees' type='billboards' modelfile='scene/eco/trees.mdl'/>"
    "<system id='rocks' type='simple'/></eco></ecosystems></config>";

// A channel that keeps the commands it is given.
class HeardChannel : public SoundChannelAccess {
public:
    void SendCommand(int32_t command) override { commands.push_back(command); }
    void SetPlayFlag(bool) override {}
    void SetVolume(float) override {}
    std::vector<int32_t> commands;
};

// The edition's own sound is made with the mode, silent, and plays as the
// finish-line ad opens; an edition that names no sound has none.
TEST(RaceMode, TheEditionsSoundPlaysWhenTheFinishLineAdOpens)
{
    Ro3Test::ServiceFactoriesScope services;
    std::vector<std::string> files;
    HeardChannel* made = nullptr;
    // Records the path asked for and hands back a channel that the test can look into. The lambda
    // must be in place before the mode is made, because the mode asks for the sound in its
    // constructor.
    GetServiceFactories().soundChannel = [&](const String& file) -> SoundChannelAccess* {
        files.push_back(file.GetText());
        made = new HeardChannel();
        return made;
    };
    for (const bool named : {true, false}) {
        RunningRace race("game.exe");
        auto* document = new TiXmlDocument("AppConfig.xml");
        document->Parse(named ? "<config><editions><edition id='gold'><sound>"
                                "<omvoti file='fanfare.ogg' showAlways='0'/></sound></edition></editions></config>"
                              : "<config><editions><edition id='gold'/></editions></config>");
        GameAppConfig config(document);
        PropertyContainer context;
        context.SetString("edition", "gold");
        config.SetAppContext(&context);
        race.application.config = &config;
        files.clear();
        made = nullptr;
        {
            // The mode lives in an inner block so that it is destroyed while its configuration is
            // still installed.
            RaceMode mode;
            if (!named) {
                EXPECT_TRUE(files.empty());
                EXPECT_EQ(mode.GetEditionSound(), nullptr);
                // With no sound to play, opening the ad must still work.
                mode.ShowFinishLineAd();
                race.application.config = nullptr;
                continue;
            }
            // The configuration names just the file; the mode puts the sounds directory in front
            // of it.
            ASSERT_EQ(files, std::vector<std::string>{"sounds/fanfare.ogg"});
            ASSERT_EQ(mode.GetEditionSound(), made);
            EXPECT_TRUE(made->commands.empty()) << "the sound waits for the finish line";
            mode.ShowFinishLineAd();
            EXPECT_EQ(made->commands, std::vector<int32_t>{SoundChannelAccess::COMMAND_PLAY});
        }
        // The configuration is declared after the running race and dies first, so the
        // application's pointer to it is cleared before that. The early continue above needs the
        // same line.
        race.application.config = nullptr;
    }
}

TEST(RaceMode, InitReadsTheTrackDefinition)
{
    RunningRace race("game.exe");
    auto* document = new TiXmlDocument("AppConfig.xml");
    document->Parse(kTrackConfig);
    GameAppConfig config(document);
    race.application.config = &config;
    // The area follows the race type selected before the race is made.
    race.application.profile.raceType = 3;
    RaceMode mode;
    LogCapture log;
    ASSERT_TRUE(mode.Init(1, 3, 3, 0));
    EXPECT_EQ(mode.GetTrackId(), 1);
    EXPECT_EQ(mode.GetWeatherId(), 3);
    EXPECT_EQ(mode.GetRaceType(), 3);
    EXPECT_EQ(mode.GetTrackNameText(), String("demo"));
    EXPECT_EQ(mode.GetSceneDirectory(), String("scene/demo/"));
    EXPECT_EQ(mode.GetSkyBoxPath(), String("scene/sbox"));
    EXPECT_EQ(mode.GetStartPosition(), 10.0f);
    ASSERT_EQ(mode.GetCheckpointDistances().GetQuantity(), 2);
    EXPECT_EQ(mode.GetCheckpointDistances()[1], 590.0f);
    ASSERT_NE(mode.GetTrackResource(), nullptr);
    // Race type 3 races on the tournament area.
    EXPECT_EQ(mode.GetTrackResource()->GetFeatureMapName(), String("t_sun"));
    EXPECT_EQ(mode.GetTrackResource()->GetShadowColor().a, 128.0f / 255.0f);
    // One entry for each eco system of the track, in document order. The system without a model
    // file keeps its place, so the index still matches the system.
    EXPECT_EQ(mode.GetEcoModelFiles(), (std::vector<String>{"scene/eco/trees.mdl", ""}));
    // Init also publishes the track name and the weather as application properties. The weather is
    // stored there as text.
    EXPECT_EQ(race.application.GetProperties()->GetString("track"), String("demo"));
    EXPECT_EQ(race.application.GetProperties()->GetString("weather"), String("3"));
    EXPECT_EQ(mode.GetRaceClock(), 0.0);

    // Snow has no shadow colour of its own here: the default, logged.
    race.application.profile.raceType = 2;
    RaceMode snowy;
    ASSERT_TRUE(snowy.Init(1, 4, 2, 0));
    // The track defines a shadow colour for sunny weather only, so weather 4 falls back to 0.5 and
    // the race still starts.
    EXPECT_EQ(snowy.GetTrackResource()->GetShadowColor().r, 0.5f);
    EXPECT_EQ(snowy.GetTrackResource()->GetFeatureMapName(), String("q_snow"));
    EXPECT_TRUE(log.Contains("no skier shadow color definition for track 1"));
    race.application.config = nullptr;
}

TEST(RaceMode, FogColourComesFromTheTrackForItsWeather)
{
    RunningRace race("game.exe");
    auto* document = new TiXmlDocument("AppConfig.xml");
    document->Parse(kTrackConfig);
    GameAppConfig config(document);
    race.application.config = &config;
    RaceMode mode;
    mode.SetTrackId(1);
    mode.SetWeatherId(3);
    Ptr<Node> root(new Node());
    mode.SetScene(root.Get(), nullptr, nullptr);
    LogCapture log;
    mode.SetupRace();
    // Colour parts in the configuration run from 0 to 255 and are divided by 255: 102 gives 0.4
    // and 153 gives 0.6. The same colour has to reach the fog state of the scene.
    EXPECT_FLOAT_EQ(mode.GetFogColor().g, 0.4f);
    EXPECT_FLOAT_EQ(mode.GetSceneFog()->Color.b, 0.6f);
    EXPECT_FALSE(log.Contains("no fog color definition"));
    race.application.config = nullptr;
}

// The edition's uv replacements for the race's track and weather are applied
// to the scene as the race is set up; other editions and weathers keep the
// meshes as they are.
TEST(RaceMode, SettingUpTheRaceAppliesTheEditionsUvReplacements)
{
    struct Case {
        const char* edition;
        int32_t weather;
        bool replaced;
    };
    const Case cases[] = {{"gold", 3, true}, {"silver", 3, false}, {"gold", 4, false}};
    // The shared track configuration is extended for this test: its closing tag is cut off, the
    // replacement group is put there, and the closing tag is added again.
    std::string text = kTrackConfig;
    text.replace(text.rfind("</config>"), std::string::npos,
                 "<uvreplacements><replacementgroup edition='gold' track='demo' weather='3'>"
                 "<mesh id='hill' from='map1' to='lightmap'/></replacementgroup></uvreplacements></config>");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edition) + " weather " + std::to_string(c.weather));
        RunningRace race("game.exe");
        auto* document = new TiXmlDocument("AppConfig.xml");
        document->Parse(text.c_str());
        GameAppConfig config(document);
        PropertyContainer context;
        context.SetString("edition", c.edition);
        config.SetAppContext(&context);
        race.application.config = &config;
        {
            RaceMode mode;
            ASSERT_TRUE(mode.Init(1, c.weather, 2, 0));
            Ptr<Node> root(new Node());
            // The mesh carries the id and the two map names that the replacement group refers to.
            // When the group applies, the second uv set takes the content of the first; otherwise
            // it keeps its zero values.
            Ptr<LMesh> mesh = Ro3Test::UvMesh("hill", {"map1", "lightmap"}, true);
            root->AttachChild(mesh.Get());
            mode.SetScene(root.Get(), nullptr, nullptr);
            LogCapture log;
            mode.SetupRace();
            EXPECT_EQ(Ro3Test::ReadUvSet(*mesh, 1), c.replaced ? Ro3Test::kFirstSet : Ro3Test::kZeroSet);
        }
        race.application.config = nullptr;
    }
}

// A player's profile in a store saved to a temporary file, and the
// configuration of the demo track, installed in the running application.
class TrainingFixture {
public:
    // The mode is a member and so is constructed before this body runs: its constructor sees the
    // application, but no configuration or player yet. The body then installs them and puts the
    // mode on track 1, weather 3, race type 0.
    TrainingFixture() : race("game.exe"), profiles(&host)
    {
        // The process id keeps test processes that run side by side from sharing a file, and
        // removing it first clears what an earlier run may have left.
        file = "/tmp/ro3-training-" + std::to_string(getpid()) + ".xml";
        std::remove(file.c_str());
        profiles.Load(ProfileTest::ParseDocument("<profiles><profile id='a'/></profiles>", file));
        profiles.EnsureActiveProfile();
        // Gives null when the active profile is of another type, so a test that depends on the
        // player should check it first.
        player = dynamic_cast<Profile*>(profiles.GetActiveProfile());
        auto* document = new TiXmlDocument("AppConfig.xml");
        document->Parse(kTrackConfig);
        config = std::make_unique<GameAppConfig>(document);
        race.application.config = config.get();
        race.application.profiles = &profiles;
        race.application.player = player;
        mode.SetTrackId(1);
        mode.SetWeatherId(3);
        mode.SetRaceType(0);
    }
    // The application outlives the configuration and the profiles, as it is declared before them.
    // Its pointers are cleared here, before the members are destroyed.
    ~TrainingFixture()
    {
        race.application.player = nullptr;
        race.application.profiles = nullptr;
        race.application.config = nullptr;
        std::remove(file.c_str());
    }

    // A training run of this track passing its checkpoints at those times.
    static Ptr<RaceData> Run(const std::vector<int32_t>& times)
    {
        // Track and weather have to match those set in the fixture's constructor, or the mode
        // would refuse the record as a ghost.
        Ptr<RaceData> run(new RaceData());
        run->SetDataType(RaceData::TRAINING);
        run->SetTrackId(1);
        run->SetWeatherId(3);
        for (const int32_t t : times)
            run->AppendCheckpointTime(t);
        return run;
    }
    // The player's run becomes the followed racer's own record.
    bool Save(const std::vector<int32_t>& times)
    {
        // Clears out the racer of the previous call, so that the new one is the only avatar and
        // the one whose record is saved. The result says whether the run was stored.
        mode.RemoveAvatars();
        auto* racer = new TestAvatar(&mode);
        racer->SetRecords(Run(times).Get(), nullptr);
        mode.AddAvatar(racer);
        mode.SetFocusAvatar(racer);
        return mode.SaveTrainingRace();
    }
    // Gives the last checkpoint time of the stored run, -1 when nothing is stored and -2 when the
    // stored text does not turn into a record. Runs are kept by track name and weather; "demo" is
    // the name of track 1 in the configuration.
    int32_t StoredLast()
    {
        String text;
        if (!player->GetTrainingRace("demo", 3, text, nullptr))
            return -1;
        Ptr<RaceDataBase> stored = mode.DeserializeRaceData(text);
        return stored ? stored->GetCheckpointTime(stored->GetCheckpointCount() - 1) : -2;
    }

    RunningRace race;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    Profile* player = nullptr;
    std::unique_ptr<GameAppConfig> config;
    std::string file;
    // Declared last, so it is destroyed before the profiles, the configuration and the
    // application.
    RaceMode mode;
};

TEST(RaceMode, TrainingRunsAreStoredInTheProfileWhenBetter)
{
    TrainingFixture fixture;
    ASSERT_NE(fixture.player, nullptr);
    LogCapture quiet;
    EXPECT_TRUE(fixture.Save({12000, 24000, 36000, 48000, 61000}));
    EXPECT_EQ(fixture.StoredLast(), 61000);
    EXPECT_TRUE(fixture.Save({12000, 24000, 36000, 48000, 60500}));
    EXPECT_EQ(fixture.StoredLast(), 60500);
    // Faster at four checkpoints, but the stored run has five, so it is refused. The next run
    // equals the stored one and is refused too, and the stored time stays at 60500.
    EXPECT_FALSE(fixture.Save({10000, 20000, 30000, 40000}));
    EXPECT_FALSE(fixture.Save({12000, 24000, 36000, 48000, 60500}));
    EXPECT_EQ(fixture.StoredLast(), 60500);
    EXPECT_TRUE(fixture.Save({13000, 26000, 39000, 52000, 65000, 99000}));
    EXPECT_EQ(fixture.StoredLast(), 99000);
    // The store was saved with the run in it.
    TiXmlDocument saved(fixture.file.c_str());
    ASSERT_TRUE(saved.LoadFile());
    EXPECT_NE(ProfileTest::Print(saved.RootElement()).find("trainingrace"), std::string::npos);

    // Outside a training race nothing is stored.
    fixture.mode.SetRaceType(2);
    // Seven checkpoints would beat the six now stored, so it is the race type that stops this run.
    EXPECT_FALSE(fixture.Save({1000, 2000, 3000, 4000, 5000, 6000, 7000}));
}

TEST(RaceMode, TheStoredTrainingRunBecomesTheGhost)
{
    TrainingFixture fixture;
    LogCapture log;
    EXPECT_FALSE(fixture.mode.LoadTrainingRace()); // nothing stored yet
    ASSERT_TRUE(fixture.Save({12000, 24000, 36000}));
    ASSERT_TRUE(fixture.mode.LoadTrainingRace());
    ASSERT_EQ(fixture.mode.GetRaceDataCount(), 1);
    EXPECT_EQ(fixture.mode.GetRaceData(0)->GetCheckpointTime(2), 36000);

    // The player's own run is no trainer's.
    EXPECT_EQ(fixture.mode.GetRaceData(0)->GetPlayerInfo(), nullptr);

    // A stored text that is no record is reported and ignored.
    fixture.player->SetTrainingRace("demo", 3, "not a record");
    EXPECT_FALSE(fixture.mode.LoadTrainingRace());
    // The ghost loaded before is gone as well. The list is emptied even when the load fails, so an
    // old ghost does not race on unnoticed.
    EXPECT_EQ(fixture.mode.GetRaceDataCount(), 0);
    EXPECT_TRUE(log.Contains("Ro3RaceModeBase::LoadTrainingRace(): invalid training racedata, track=demo, weather=3"));
}

// "Race again" in training: the player's stored run races beside the new
// one, and the ranking compares it with the player's stored time under the
// player's nickname.
TEST(RaceMode, ARestartedTrainingRaceRacesTheStoredRunBesideThePlayer)
{
    TrainingFixture fixture;
    LogCapture quiet;
    ASSERT_TRUE(fixture.player->SetNickname(L"ann"));
    fixture.mode.PrepareRestartGhosts();
    EXPECT_EQ(fixture.mode.GetRaceDataCount(), 0); // nothing stored yet
    // The ranking has two rows even with nothing stored: the second carries the player's nickname
    // and a time of 0.
    ASSERT_EQ(fixture.mode.GetRankingRows().GetQuantity(), 2);
    EXPECT_EQ(fixture.mode.GetRankingRows()[1]->GetPlayerName(), L"ann");
    EXPECT_EQ(fixture.mode.GetRankingRows()[1]->GetTime(), 0);

    fixture.mode.RemoveAvatars();
    auto* racer = new TestAvatar(&fixture.mode);
    Ptr<RaceData> run = TrainingFixture::Run({12000, 24000, 36000});
    // The ranking shows final times, which the fixture's Save does not set. That is why the racer
    // is put together by hand here.
    run->SetFinalTime(36000);
    racer->SetRecords(run.Get(), nullptr);
    fixture.mode.AddAvatar(racer);
    fixture.mode.SetFocusAvatar(racer);
    ASSERT_TRUE(fixture.mode.SaveTrainingRace());
    fixture.mode.PrepareRestartGhosts();
    ASSERT_EQ(fixture.mode.GetRaceDataCount(), 1);
    EXPECT_EQ(fixture.mode.GetRaceData(0)->GetFinalTime(), 36000);
    const Array<Ptr<GhostRankInfo>>& rows = fixture.mode.GetRankingRows();
    ASSERT_EQ(rows.GetQuantity(), 2);
    EXPECT_EQ(rows[0]->GetTime(), 36000);
    EXPECT_EQ(rows[1]->GetPlayerName(), L"ann");
    // Both rows show 36000 because the followed racer's run is also the one just stored.
    EXPECT_EQ(rows[1]->GetTime(), 36000);
}

TEST(RaceMode, ResumedRacersTakeThePlayersAvatarVolume)
{
    TrainingFixture fixture;
    ASSERT_TRUE(fixture.player->SetAvatarVolume(0.25));
    auto* racer = new TestAvatar(&fixture.mode);
    fixture.mode.AddAvatar(racer);
    fixture.mode.Pause();
    fixture.mode.Resume();
    EXPECT_FLOAT_EQ(racer->volume, static_cast<float>(fixture.player->GetAvatarVolume()));
    // Guards the comparison above: 1.0 is the volume used without a player profile, so an equal
    // value would not show that the profile was read.
    EXPECT_NE(racer->volume, 1.0f);
}

TEST(RaceMode, NoSkierIsMadeBeforeTheTrackIsLoaded)
{
    TrainingFixture fixture;
    LogCapture log;
    ASSERT_TRUE(fixture.mode.Init(1, 3, 0, 0));
    // Init makes the track resource but does not load the track. Skiers need the loaded track, so
    // both creation calls return null and leave no half-made avatar in the list.
    ASSERT_NE(fixture.mode.GetTrackResource(), nullptr);
    EXPECT_EQ(fixture.mode.CreatePlayerSkier(nullptr, nullptr, 0, 0), nullptr);
    Ptr<RaceData> ghost = TrainingFixture::Run({1000});
    EXPECT_EQ(fixture.mode.CreateReplaySkier(ghost.Get(), false), nullptr);
    EXPECT_EQ(fixture.mode.GetAvatarQuantity(), 0);
    EXPECT_TRUE(log.Contains("RaceMode::CreatePlayerSkier: no loaded track"));
}

TEST(RaceMode, TheTrainerRunIsNamedAfterTheTrainer)
{
    TrainingFixture fixture;
    Ptr<RaceData> run = TrainingFixture::Run({1000});
    Ptr<PlayerInfo> info(new PlayerInfo());
    info->SetNick(L"someone");
    info->SetEdition("old");
    run->SetPlayerInfo(info.Get());
    // The names are changed inside the player info the record already holds, which is why the test
    // can read them through its own pointer. The edition becomes that of the running
    // configuration.
    fixture.mode.MarkTrainerGhost(run.Get());
    // Without a string table the key stands for its text.
    EXPECT_EQ(info->GetNick(), std::wstring(L"dialog_trainer"));
    EXPECT_EQ(info->GetEdition(), fixture.config->GetEdition());
    EXPECT_NE(info->GetEdition(), String("old"));
    fixture.mode.MarkTrainerGhost(nullptr);
}

// A scene root with the shapes the set-up looks for.
Ptr<Node> MakeScene()
{
    Ptr<Node> root(new Node());
    Node* world = new Node();
    // The set-up looks this node up by name and logs a message when it is absent.
    world->SetName("worldShape");
    root->AttachChild(world);
    return root;
}

TEST(RaceMode, WeatherSetsViewDistanceFogAndSkyBoxDepthTest)
{
    struct Case {
        int32_t weather;
        float viewDistance;
        float density;
        bool skyDepthTest;
        float grey;
    } cases[] = {
        {4, 400.0f, 0.01f, true, 0.8f},
        {3, 250.0f, 0.0001f, false, 0.5f},
        {2, 250.0f, 0.0001f, false, 0.5f},
    };
    for (const Case& c : cases) {
        RaceMode mode;
        mode.SetWeatherId(c.weather);
        Ptr<Node> root = MakeScene();
        Ptr<Node> sky(new Node());
        mode.SetScene(root.Get(), sky.Get(), nullptr);
        LogCapture log;
        mode.SetupRace();
        // Weather 4 ends at 400 although 250 is asked for, while weathers 3 and 2 take the value
        // given. Weather 4 is also the one with the denser fog and with the depth test kept on for
        // the sky box.
        mode.SetupWorld(250.0f);
        EXPECT_EQ(mode.GetViewDistance(), c.viewDistance) << c.weather;
        ASSERT_NE(mode.GetSceneFog(), nullptr);
        EXPECT_TRUE(mode.GetSceneFog()->Enabled);
        EXPECT_EQ(mode.GetSceneFog()->Density, c.density);
        EXPECT_EQ(mode.GetSceneFog()->DensityFunction, FogState::DF_EXP);
        EXPECT_EQ(mode.GetFogColor().r, c.grey);
        EXPECT_EQ(root->GetGlobalState(GlobalState::FOG), mode.GetSceneFog());
        auto* depth = static_cast<ZBufferState*>(sky->GetGlobalState(GlobalState::ZBUFFER));
        ASSERT_NE(depth, nullptr);
        EXPECT_EQ(depth->Enabled, c.skyDepthTest) << c.weather;
        EXPECT_FALSE(depth->Writable);
        EXPECT_TRUE(log.Contains("no fog color definition for track"));
        EXPECT_FALSE(log.Contains("worldShape not found!"));
    }
}

// What a drawn race asks of the renderer, in order.
class DrawJournalRenderer : public NullRenderer {
public:
    DrawJournalRenderer() : NullRenderer(nullptr, nullptr) {}
    // Begin and end are noted and passed on, while the clear calls are only noted. The journal is
    // shared with the JournalNodes, so clears and scene passes appear in one sequence.
    bool BeginScene(Camera* camera, ShaderDef* shaderOverride) override
    {
        journal.push_back("begin");
        return NullRenderer::BeginScene(camera, shaderOverride);
    }
    void EndScene() override
    {
        journal.push_back("end");
        NullRenderer::EndScene();
    }
    void ClearBuffers() override { journal.push_back("clear all"); }
    void ClearZBuffer() override { journal.push_back("clear depth"); }
    void ClearStencilBuffer() override { journal.push_back("clear stencil"); }
    std::vector<std::string> journal;
};

// A node that notes in the journal when a scene pass reaches it.
class JournalNode : public Node {
public:
    // Keeps a reference to the journal, so the renderer that holds the journal must outlive the
    // node. The test declares the renderer first for that reason.
    JournalNode(std::vector<std::string>& journal, const char* name) : mJournal(journal), mName(name) {}
    void PreDraw(Camera* camera) override
    {
        mJournal.push_back(mName);
        Node::PreDraw(camera);
    }

private:
    std::vector<std::string>& mJournal;
    std::string mName;
};

// The sky box is drawn first around the camera, the depth and stencil are
// cleared after it so the scene always covers it; without a sky box the
// scene is drawn alone.
TEST(RaceMode, TheSkyBoxIsDrawnAroundTheCameraBehindTheScene)
{
    for (const bool withSky : {true, false}) {
        DrawJournalRenderer renderer;
        RaceMode mode;
        mode.SetWeatherId(3);
        Ptr<Node> root(new JournalNode(renderer.journal, "scene"));
        Ptr<Node> sky(new JournalNode(renderer.journal, "sky"));
        mode.SetScene(root.Get(), withSky ? sky.Get() : nullptr, nullptr);
        Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
        camera->SetFrame(Vector3f(10.0f, 20.0f, 30.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                         Vector3f(0.0f, 0.0f, 1.0f));
        camera->UpdateGS(0.0);
        mode.DrawRaceScene(&renderer, camera.Get());
        const std::vector<std::string> expected =
            withSky ? std::vector<std::string>{"begin", "clear all", "sky", "clear depth", "clear stencil", "scene", "end"}
                    : std::vector<std::string>{"begin", "clear all", "scene", "end"};
        EXPECT_EQ(renderer.journal, expected) << withSky;
        if (withSky) {
            // The sky box is moved to the camera's position before it is drawn, so the camera
            // stays at its centre wherever it goes.
            EXPECT_EQ(sky->GetWorld().GetTranslate(), Vector3f(10.0f, 20.0f, 30.0f));
        }
    }
    // Without a camera nothing is drawn.
    DrawJournalRenderer renderer;
    RaceMode mode;
    mode.DrawRaceScene(&renderer, nullptr);
    EXPECT_TRUE(renderer.journal.empty());
}

// A listed mesh distance: capped at 1000 and the view distance, a negative
// one the whole view distance (even past 1000), one that is no number none.
TEST(RaceMode, ListedMeshDistancesFollowTheViewDistance)
{
    struct Case {
        float listed, viewDistance, distance;
    } cases[] = {
        {300.0f, 800.0f, 300.0f}, {900.0f, 800.0f, 800.0f}, {5000.0f, 3000.0f, 1000.0f},
        {-1.0f, 3000.0f, 3000.0f}, {-1.0f, 400.0f, 400.0f},   {INFINITY, 600.0f, 600.0f},
    };
    // The result is the smallest of the listed distance, 1000 and the view distance: 900 with a
    // view distance of 800 gives 800, and 5000 with 3000 gives 1000. A negative entry skips the
    // cap of 1000, so -1 with 3000 gives 3000.
    for (const Case& c : cases)
        EXPECT_EQ(RaceMode::GetListedMeshDistance(c.listed, c.viewDistance), c.distance) << c.listed;
    // A negative result means that there is no distance to set.
    EXPECT_LT(RaceMode::GetListedMeshDistance(NAN, 800.0f), 0.0f);
}

// A sliced mesh is culled beyond its distance, at most two slices away; a
// missing mesh or another kind of object is logged and nothing changes.
TEST(RaceMode, SlicedMeshesTakeTheirViewDistanceUpToTwoSlices)
{
    RaceMode mode;
    Ptr<Node> root = MakeScene();
    Ptr<LSlicedMesh> piste(new LSlicedMesh());
    piste->SetName("piste");
    Ptr<GridCulling> grid(new GridCulling(50.0f, 50.0f, 16));
    piste->SetGrid(grid.Get());
    root->AttachChild(piste.Get());
    mode.SetScene(root.Get(), nullptr, nullptr);
    struct Case {
        float distance;
        int32_t radius;
    } cases[] = {{30.0f, 2}, {80.0f, 3}, {100.0f, 3}, {1000.0f, 3}};
    for (const Case& c : cases) {
        // Put back before each case, so that a radius left over from the previous case cannot pass
        // for a new one.
        grid->SetCullDistance(0.0f);
        mode.SetSlicedMeshViewDistance(String("piste"), c.distance);
        // The slices are 50 wide, so the distance is held to 100. 80 stays as it is and 1000
        // becomes 100, and both end at radius 3, while 30 reaches one slice less.
        EXPECT_EQ(grid->GetCullRadius(), c.radius) << c.distance;
    }
    LogCapture log;
    mode.SetSlicedMeshViewDistance(String("nothing"), 50.0f);
    EXPECT_TRUE(log.Contains(
        "RaceMode::SetSlicedMeshViewDistance: Sliced mesh 'nothing' not found, could not set view distance."));
    mode.SetSlicedMeshViewDistance(String("worldShape"), 50.0f);
    EXPECT_TRUE(log.Contains("RaceMode::SetSlicedMeshViewDistance: 'worldShape' exists, but it is not a sliced mesh."));
}

TEST(RaceMode, BrokenViewDistancesAreRefused)
{
    RaceMode mode;
    mode.SetWeatherId(3);
    Ptr<Node> root(new Node());
    mode.SetScene(root.Get(), nullptr, nullptr);
    LogCapture log;
    mode.SetupRace();
    EXPECT_TRUE(log.Contains("worldShape not found!"));
    for (const float bad : {0.0f, -5.0f, NAN, INFINITY}) {
        mode.SetupWorld(bad);
        // Zero, negative, NaN and infinite values leave the default of 200 in place. The valid
        // value after the loop shows that a refusal does not block later calls.
        EXPECT_EQ(mode.GetViewDistance(), 200.0f);
    }
    mode.SetupWorld(900.0f);
    EXPECT_EQ(mode.GetViewDistance(), 900.0f);
}

TEST(RaceMode, SceneryLevelPicksTheInstanceCount)
{
    struct Case {
        int32_t level;
        int32_t count;
    } cases[] = {{0, 0}, {1, 10}, {2, 17}, {3, 25}, {4, 0}, {-1, 0}};
    // Level 1 gives the lower count, level 3 the upper and level 2 the whole part of their mean:
    // (10 + 25) / 2 = 17.5 becomes 17. Levels outside 1 to 3 give 0.
    for (const Case& c : cases)
        EXPECT_EQ(RaceMode::GetSceneryInstanceCount(c.level, 10, 25), c.count) << c.level;
    // The sum of the two counts does not fit in 32 bits, so the mean has to be formed in a wider
    // type or without the plain sum.
    EXPECT_EQ(RaceMode::GetSceneryInstanceCount(2, INT32_MAX, INT32_MAX), INT32_MAX);
}

TEST(RaceMode, FlagsPairIntoGatesBesideADynamicFlagsNode)
{
    FlagScene scene({Vector3f(3.0f, 0.0f, 30.0f), Vector3f(-3.0f, 0.0f, 30.0f), Vector3f(3.0f, 0.0f, 60.0f),
                     Vector3f(-3.0f, 0.0f, 60.0f)});
    RaceMode mode;
    mode.SetScene(scene.root.Get(), nullptr, scene.course.Get());
    mode.InitFlags();
    ASSERT_EQ(mode.GetGateCount(), 2);
    Node* dynamic = mode.GetDynamicFlagsNode();
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(dynamic->GetName(), String("dynamic_flags"));
    // The dynamic node is inserted directly before the static flags. Its four children are slots,
    // two for each gate, that stand empty until a moving flag is used.
    EXPECT_EQ(scene.root->GetChild(1), dynamic);
    EXPECT_EQ(scene.root->GetChild(2), scene.flags.Get());
    EXPECT_EQ(dynamic->GetQuantity(), 4);
}

TEST(RaceMode, DynamicFlagsReplaceStaticOnesWhileInUse)
{
    FlagScene scene({Vector3f(3.0f, 0.0f, 30.0f), Vector3f(-3.0f, 0.0f, 30.0f), Vector3f(3.0f, 0.0f, 60.0f),
                     Vector3f(-3.0f, 0.0f, 60.0f)});
    RaceMode mode;
    mode.SetScene(scene.root.Get(), nullptr, scene.course.Get());
    mode.InitFlags();
    ASSERT_EQ(mode.GetGateCount(), 2);
    const RaceMode::FlagPair* gate = mode.GetFlagPair(1);
    ASSERT_NE(gate, nullptr);
    Ptr<Node> moving(new Node());
    // The boolean picks the flag of the gate: true for A, false for B. Two uses raise the count to
    // 2, and the static flag stays hidden until both are released.
    mode.UseDynamicNode(1, false, moving.Get());
    mode.UseDynamicNode(1, false, moving.Get());
    EXPECT_EQ(gate->useCountB, 2);
    EXPECT_TRUE(gate->flagB->GetForceCull());
    EXPECT_FALSE(gate->flagA->GetForceCull());
    // The slot is gate * 2, plus 1 for flag B: gate 1, flag B is slot 3.
    EXPECT_EQ(mode.GetDynamicFlagsNode()->GetChild(2 + 1), moving.Get());

    mode.ReleaseDynamicNode(1, false);
    EXPECT_TRUE(gate->flagB->GetForceCull());
    EXPECT_EQ(mode.GetDynamicFlagsNode()->GetChild(3), moving.Get());
    mode.ReleaseDynamicNode(1, false);
    EXPECT_FALSE(gate->flagB->GetForceCull());
    // The last release shows the static flag again and empties the slot, but keeps the slot
    // itself, so the other indices do not shift.
    EXPECT_EQ(mode.GetDynamicFlagsNode()->GetChild(3), nullptr);
    mode.ReleaseDynamicNode(1, false); // count 0: nothing happens
    EXPECT_EQ(gate->useCountB, 0);

    // A gate index past the end is kept on the last gate, never outside them.
    mode.UseDynamicNode(9, true, moving.Get());
    EXPECT_EQ(gate->useCountA, 1);
    EXPECT_TRUE(gate->flagA->GetForceCull());
    mode.UseDynamicNode(-4, true, moving.Get());
    EXPECT_EQ(mode.GetFlagPair(0)->useCountA, 1);
}

TEST(RaceMode, BrokenFlagsAreSkippedAndAnOddCountBuildsNoGate)
{
    FlagScene scene({Vector3f(3.0f, 0.0f, 30.0f), Vector3f(-3.0f, 0.0f, 30.0f), Vector3f(3.0f, 0.0f, 60.0f)});
    scene.flags->AttachChild(new Node()); // a flag node without child
    Node* notLod = new Node();
    // The child makes this node pass the first check, so it fails on the second one, that the
    // child is a LOD node. Three usable flags remain, which cannot be paired, and no gate is built
    // at all.
    notLod->AttachChild(new Node());
    scene.flags->AttachChild(notLod);
    RaceMode mode;
    mode.SetScene(scene.root.Get(), nullptr, scene.course.Get());
    LogCapture log;
    mode.InitFlags();
    EXPECT_EQ(mode.GetGateCount(), 0);
    EXPECT_TRUE(log.Contains("has no child."));
    EXPECT_TRUE(log.Contains("is not a LOD node."));
    EXPECT_TRUE(log.Contains("found odd number of flags"));
    Ptr<Node> moving(new Node());
    mode.UseDynamicNode(0, true, moving.Get()); // no gates: nothing to use
    mode.ReleaseDynamicNode(0, true);
    EXPECT_EQ(mode.GetFlagPair(0), nullptr);
}

} // namespace RaceModeTestLocal

namespace RaceModeTestLocal {

// A racer added to the race holds its course, so the developer aids find the
// track: Beam puts it just before its next checkpoint on the curve.
TEST(RaceMode, AnAddedRacerHoldsTheCourseAndBeamsBeforeItsNextCheckpoint)
{
    FlagScene scene({});
    RaceMode mode;
    mode.SetScene(scene.root.Get(), nullptr, scene.course.Get());
    Array<float> checkpoints(0, 1);
    checkpoints.Append(25.0f);
    checkpoints.Append(60.5f);
    checkpoints.Append(std::numeric_limits<float>::quiet_NaN());
    // The course is set before the racer is added, because AddAvatar is where the racer receives
    // the curve and the checkpoint distances.
    mode.SetCourse(2.0f, checkpoints);
    auto* racer = new TestAvatar(&mode);
    mode.AddAvatar(racer);
    EXPECT_EQ(racer->GetTrackCurve(), scene.course.Get());
    ASSERT_EQ(racer->GetCheckpointDistances().GetQuantity(), 3);
    EXPECT_EQ(racer->GetCheckpointDistances()[0], 25);
    // The racer keeps whole numbers and the fraction is cut: 60.5 becomes 60.
    EXPECT_EQ(racer->GetCheckpointDistances()[1], 60);
    // A distance that is no number reaches the racer as 0, never as an undefined conversion.
    EXPECT_EQ(racer->GetCheckpointDistances()[2], 0);

    struct Case {
        int32_t next;
        float z;
    };
    // Beam aims 0.4 before the checkpoint, measured from the racer's whole-number distance: 25
    // gives 24.6, and 60.5, kept as 60, gives 59.6 and not 60.1.
    for (const Case c : {Case{0, 24.6f}, Case{1, 59.6f}}) {
        racer->Place(0.0f, 0.0f, 1.0f);
        racer->SetNextCheckpoint(c.next);
        racer->Beam();
        EXPECT_NEAR(racer->beamedTo.z, c.z, 0.05f) << c.next;
    }
}

// Counts the binding passes that reach it.
class BindCountingNode : public Node {
public:
    // Counts and then passes the call on, so the base class still binds the node and the counters
    // show how often the mode starts a pass.
    void Bind(Renderer* renderer, SoundRenderer* soundRenderer) override
    {
        ++binds;
        boundTo = renderer;
        Node::Bind(renderer, soundRenderer);
    }
    void Unbind() override
    {
        ++unbinds;
        Node::Unbind();
    }
    int32_t binds = 0;
    int32_t unbinds = 0;
    Renderer* boundTo = nullptr;
};

// The benchmark takes the race's scene off the renderer and puts it back
// when it switches shaders off: the sky box and the scene root each once.
TEST(RaceMode, TheSceneLeavesTheRendererAndComesBack)
{
    RunningRace race("game.exe");
    NullRenderer renderer(nullptr, nullptr);
    Ptr<BindCountingNode> root(new BindCountingNode());
    Ptr<BindCountingNode> sky(new BindCountingNode());
    RaceMode mode;
    mode.SetScene(root.Get(), sky.Get(), nullptr);
    mode.UnbindScene();
    // Taking the scene off needs no renderer; none has been set in the system at this point.
    EXPECT_EQ(root->unbinds, 1);
    EXPECT_EQ(sky->unbinds, 1);
    // Without a renderer nothing can be bound.
    mode.BindScene();
    EXPECT_EQ(root->binds, 0);
    race.system.renderer = &renderer;
    mode.BindScene();
    EXPECT_EQ(root->binds, 1);
    EXPECT_EQ(sky->binds, 1);
    EXPECT_EQ(root->boundTo, &renderer);
    EXPECT_EQ(sky->boundTo, &renderer);
    // The system outlives the renderer, which is declared after it, so the pointer is cleared
    // before the renderer goes.
    race.system.renderer = nullptr;
}

// The scene's "sounds" node: its sound nodes' channels in one group, the
// start signal played from its "startbeep_SNode", everything stopped when
// the mode closes.
TEST(RaceMode, TheScenesSoundsFormAGroupAndTheStartBeepPlays)
{
    RunningRace race("game.exe");
    Ptr<Node> root(new Node());
    Ptr<Node> sounds(new Node());
    sounds->SetName("sounds");
    root->AttachChild(sounds.Get());
    // Adds a named sound node with a channel of its own under "sounds". The nodes have to be there
    // before SetupSounds, which walks them and puts their channels into the group.
    auto addSound = [&](const char* name) {
        Ptr<Sound::SoundNode> node(new Sound::SoundNode());
        node->SetName(name);
        node->channel = new Sound::Channel();
        sounds->AttachChild(node.Get());
        return node;
    };
    Ptr<Sound::SoundNode> beep = addSound("startbeep_SNode");
    Ptr<Sound::SoundNode> wind = addSound("wind_SNode");
    RaceMode mode;
    mode.SetScene(root.Get(), nullptr, nullptr);
    mode.SetupSounds();
    ASSERT_EQ(mode.GetSoundsNode(), sounds.Get());
    ASSERT_NE(mode.GetSoundGroup(), nullptr);
    EXPECT_EQ(beep->channel->group.Get(), mode.GetSoundGroup());
    EXPECT_EQ(wind->channel->group.Get(), mode.GetSoundGroup());
    mode.StartBeep();
    EXPECT_EQ(beep->channel->command, Sound::Channel::CMD_PLAY);
    // Only the beep is started. The other channel is in the same group but keeps its empty
    // command, so StartBeep works on the node and not on the group.
    EXPECT_EQ(wind->channel->command, Sound::Channel::CMD_NONE);
    // Closing stops the whole group, including the wind channel that was never started.
    mode.OnDeactivation();
    EXPECT_EQ(beep->channel->command, Sound::Channel::CMD_STOP);
    EXPECT_EQ(wind->channel->command, Sound::Channel::CMD_STOP);

    // Without the node, or with a beep that is no sound node, nothing plays.
    Ptr<Node> bare(new Node());
    Ptr<Node> other(new Node());
    other->SetName("sounds");
    Ptr<Node> notSound(new Node());
    notSound->SetName("startbeep_SNode");
    other->AttachChild(notSound.Get());
    for (Node* scene : {bare.Get(), other.Get()}) {
        Ptr<Node> holder(new Node());
        holder->AttachChild(scene);
        RaceMode quiet;
        // The first scene is its own root and has no "sounds" child. The second hangs under a
        // holder, because the node is looked for by name below the root.
        quiet.SetScene(scene == bare.Get() ? scene : holder.Get(), nullptr, nullptr);
        quiet.SetupSounds();
        quiet.StartBeep();
        // In the second scene the sounds node is found although its beep is a plain node, so
        // StartBeep has to check the type before it plays anything.
        EXPECT_EQ(quiet.GetSoundsNode() != nullptr, scene == other.Get());
    }
}

} // namespace RaceModeTestLocal
