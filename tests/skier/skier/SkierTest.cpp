// The skier on the generated demo track: construction, physics set-up, keys
// stamped with their frame, snapshots and replays, rewinding and the rules
// that stop, disqualify and put a fallen skier back.
#include "skier/skier/Skier.h"

#include "SkierTestRace.h"
#include "support/LogCapture.h"

#include "core/math/OrientedBox.h"
#include "core/scene/SegmentedCurve.h"
#include "media/input/KeyEvent.h"
#include "physics/HeightMapPolySoupP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/StepListenerP2.h"
#include "physics/skier/SkeletonBoneP2.h"
#include "physics/skier/SkierControllerP2.h"
#include "race/records/KeyEventStream.h"
#include "race/records/RaceData.h"
#include "race/resources/TrackResource.h"
#include "skier/skier/SkierBodyTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace SkierTestLocal {

using namespace Ro3;
using Ro3Test::SkierRaceEvent;
using Ro3Test::SkierTestRace;

// Notes the controller's five flags at the start of every step.
class FlagWatcher : public StepListenerP2 {
public:
    // Keeps a reference, so the skier has to outlive the watcher.
    explicit FlagWatcher(Skier& skier) : mSkier(skier) {}
    void PreStep(double) override
    {
        std::vector<bool> held;
        for (int32_t i = 0; i < SkierControllerP2::CONTROL_COUNT; ++i)
            held.push_back(mSkier.GetController()->GetControl(i));
        // Stores a copy for each step, because the controller's flags have moved on by the time
        // the test looks at them.
        flags[mSkier.GetWorld()->GetStepCount()] = held;
    }
    void PostStep(double) override {}
    std::map<uint32_t, std::vector<bool>> flags;

private:
    Skier& mSkier;
};

// All tests share one loaded race, which is expensive to make and is changed by many of them.
// SetUp resets the fields listed there and TearDown brings the flags back. A test that changes
// anything else in the race, such as the checkpoints, has to restore it itself.
class SkierOnDemoTrack : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sRace = new SkierTestRace(RO3_CONTENT_DIR "/"); }
    static void TearDownTestSuite()
    {
        delete sRace;
        sRace = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a race
        // that failed to load.
        ASSERT_TRUE(sRace->IsLoaded());
        race().raceType = 0;
        race().events.clear();
        race().releasedNodes = 0;
        race().clock = 0.0;
        race().anyFallen = false;
        race().developerMode = false;
        // The flags are copied before the test can clear them. TearDown also runs after a failed
        // ASSERT, so the next test gets the full course again.
        mFlags = race().flags;
    }
    void TearDown() override { race().flags = mFlags; }
    static SkierTestRace& race() { return *sRace; }

    // Makes a skier without a record, which takes its keys from ApplyKeyInput. The race and the
    // skier are given the same race type, so the two agree from construction on.
    std::unique_ptr<Skier> MakePlayer(int32_t raceType)
    {
        race().raceType = raceType;
        std::unique_ptr<Skier> skier(new Skier(sRace, nullptr, nullptr, 1, 1, raceType, 0, 0));
        skier->StartPhysics();
        return skier;
    }
    // A replaying skier whose record holds the events (frame, key, value).
    std::unique_ptr<Skier> MakeReplay(const std::vector<std::array<int32_t, 3>>& events, int32_t dataType = 0)
    {
        Ptr<RaceData> record(new RaceData(dataType, 0, nullptr, nullptr, 1, 1, 0));
        for (const auto& event : events)
            record->GetKeyEvents()->AddEvent(event[0], event[1], static_cast<float>(event[2]));
        // 1000000 ms are 100000 steps of 0.01 s, far more than any replay here takes, so a run
        // does not reach the recorded finish time.
        record->SetFinalTime(1000000);
        record->SetFinishState(RaceData::FINISHED);
        // The last argument decides on simulation: false gives a replay with a physics world, true
        // one without, as SkierWithoutSimulationNeverSteps shows.
        std::unique_ptr<Skier> skier(new Skier(sRace, record.Get(), false));
        skier->StartPhysics();
        return skier;
    }
    // Steps without asking the clock: each call of DoStep on a running skier adds one frame.
    // DoMultipleSteps, in contrast, depends on the time it is given.
    static void Steps(Skier& skier, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            skier.DoStep();
    }
    // The world's time is its start time plus the steps taken. A rewind lowers the step count, so
    // the sum can stay the same only if the start time moves up by as much.
    static double WorldTime(const Skier& skier)
    {
        return skier.GetWorld()->GetStartTime() +
               static_cast<double>(skier.GetWorld()->GetStep()) * skier.GetWorld()->GetStepCount();
    }

    static SkierTestRace* sRace;
    std::vector<Vector3f> mFlags;
};

SkierTestRace* SkierOnDemoTrack::sRace = nullptr;

TEST_F(SkierOnDemoTrack, PlayerSkierSetsUpItsWorldSkeletonAndCourse)
{
    std::unique_ptr<Skier> skier = MakePlayer(0);
    ASSERT_TRUE(skier->IsSimulated());
    EXPECT_FALSE(skier->IsReplay());
    PhysicsWorldP2* world = skier->GetWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_FLOAT_EQ(world->GetStep(), 0.01f);
    EXPECT_FLOAT_EQ(world->GetGravity().y, -5.41f);
    ASSERT_NE(skier->GetController(), nullptr);
    EXPECT_EQ(skier->GetMainBody()->mTag, Skier::KIND_SKIS);
    EXPECT_FLOAT_EQ(skier->GetMainBody()->mMass, 40.0f);
    for (int32_t i = 0; i < Skier::kSkeletonBodyCount; ++i) {
        SkeletonBoneP2* bone = skier->GetSkeletonBone(i);
        ASSERT_NE(bone, nullptr) << SkierBodyTable::GetBody(i).from;
        // The first six bodies form the core, and the rest carry the general skeleton kind. The
        // order is that of SkierBodyTable, which the masses are checked against too.
        EXPECT_EQ(bone->mBody->mTag, i < 6 ? Skier::KIND_CORE : Skier::KIND_SKELETON) << i;
        EXPECT_FLOAT_EQ(bone->mBody->mMass, SkierBodyTable::GetBody(i).mass) << i;
    }
    EXPECT_EQ(skier->GetRootBody(), skier->GetSkeletonBone(0)->mBody);
    // One flag body per flag of the six gates.
    int32_t flags = 0;
    // The flag bodies are picked out by their tag, so other course objects in the list do not
    // disturb the count. Six gates with two flags each make 12.
    for (RigidBodyP2* body : skier->GetCourseObjects())
        flags += body->mTag == Skier::KIND_FLAG ? 1 : 0;
    EXPECT_EQ(flags, 12);
    // With a snapshot every 500 steps of 0.01 s, 120 entries cover 60000 steps, or 600 s of a run.
    EXPECT_EQ(skier->GetHistoryCapacity(), 120u);
    EXPECT_EQ(skier->GetHistoryCount(), 0);
    EXPECT_EQ(skier->GetPreCheckpointDistance(), 100);
    EXPECT_EQ(skier->GetFrame(), 0);
    EXPECT_TRUE(skier->IsPhysicsRunning());
    ASSERT_NE(skier->GetRaceData(), nullptr);
    EXPECT_EQ(skier->GetRaceData()->GetFinishState(), RaceData::RACING);
    // Placed on the track's curve at the start position, just above the snow.
    const SegmentedCurvef* curve = race().GetTrackCurve();
    // The start lies 2 m along the curve. Height is left out of the comparison because the skier
    // is set above the snow, not on the curve.
    const Vector3f start = curve->GetPosition(2.0f);
    EXPECT_NEAR(skier->GetPosition().x, start.x, 0.2f);
    EXPECT_NEAR(skier->GetPosition().z, start.z, 0.2f);
}

TEST(SkierPoleFrame, TheLongAxisPointsBackToTheHandAndTheFrameIsNoMirror)
{
    struct Case {
        const char* what;
        Vector3f axes[3];
        Vector3f centre;
        Matrix3f nodeRotation;
        Vector3f along;
    };
    Matrix3f identity;
    identity.MakeIdentity();
    // A quarter turn about x: y goes to z.
    const Matrix3f quarter = Matrix3f::FromColumns(Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
    const Vector3f x(1, 0, 0);
    const Vector3f y(0, 1, 0);
    const Vector3f z(0, 0, 1);
    // The triples differ in handedness: {x, z, y} has determinant -1, {-x, z, y} has +1.
    // ComputePoleFrame has to return a proper rotation for both. The box centre supplies the
    // direction: the hand is at the origin, so a centre at y = -0.5 makes the long axis point up.
    // The small z offset in the first case must not tilt it.
    const Case cases[] = {
        {"hanging below the hand", {x, z, y}, Vector3f(0, -0.5f, 0.05f), identity, y},
        {"standing above the hand", {x, z, y}, Vector3f(0, 0.5f, 0), identity, -y},
        {"fitted axis pointing down", {x, z, -y}, Vector3f(0, -0.5f, 0), identity, y},
        {"mirrored axes", {-x, z, y}, Vector3f(0, -0.5f, 0), identity, y},
        {"turned node", {x, z, y}, Vector3f(0, -0.5f, 0), quarter, z},
    };
    for (const Case& c : cases) {
        OrientedBox box;
        box.center = c.centre;
        for (int32_t i = 0; i < 3; ++i)
            box.axis[i] = c.axes[i];
        // The node's rotation is applied to the result: with the quarter turn, an axis that would
        // point along y ends up along z.
        const Matrix3f frame = Skier::ComputePoleFrame(box, c.nodeRotation);
        // Column 2 of the frame is the pole's long axis.
        EXPECT_NEAR(frame(0, 2), c.along.x, 1e-6f) << c.what;
        EXPECT_NEAR(frame(1, 2), c.along.y, 1e-6f) << c.what;
        EXPECT_NEAR(frame(2, 2), c.along.z, 1e-6f) << c.what;
        // A determinant of -1 would mean a mirrored frame, which cannot serve as a body's
        // rotation.
        EXPECT_NEAR(frame.Determinant(), 1.0f, 1e-6f) << c.what;
    }
}

TEST_F(SkierOnDemoTrack, PoleBodiesHangFromTheHandsAlongThePoleMesh)
{
    std::unique_ptr<Skier> skier = MakePlayer(0);
    // The demo's pole mesh hangs straight down from the hand, so each pole
    // body stands upright with its centre 0.6 m below the hand.
    for (int32_t i : {12, 13}) {
        SkeletonBoneP2* pole = skier->GetSkeletonBone(i);
        ASSERT_NE(pole, nullptr);
        const Matrix3f& frame = pole->mBodyFrame;
        const Vector3f along(frame(0, 2), frame(1, 2), frame(2, 2));
        EXPECT_NEAR(along.y, 1.0f, 1e-4f) << i;
        EXPECT_NEAR(frame.Determinant(), 1.0f, 1e-4f) << i;
        // The vector runs from the body's centre up to the hand, so its y is positive although the
        // pole hangs down.
        const Vector3f hang = pole->mBoneOrigin - pole->mBodyCentre;
        EXPECT_NEAR(hang.x, 0.0f, 1e-4f) << i;
        EXPECT_NEAR(hang.y, 0.6f, 1e-4f) << i;
        EXPECT_NEAR(hang.z, 0.0f, 1e-4f) << i;
    }
}

TEST_F(SkierOnDemoTrack, SkierWithoutSimulationNeverSteps)
{
    Ptr<RaceData> record(new RaceData(0, 0, nullptr, nullptr, 1, 1, 0));
    // The record holds a key at frame 3 to show that even a replay with input stays at frame 0
    // when it is not simulated.
    record->GetKeyEvents()->AddEvent(3, 0, 1.0f);
    Skier skier(sRace, record.Get(), true);
    skier.StartPhysics();
    EXPECT_FALSE(skier.IsSimulated());
    EXPECT_TRUE(skier.IsReplay());
    EXPECT_EQ(skier.GetWorld(), nullptr);
    EXPECT_EQ(skier.GetModelNode(), nullptr);
    // False means that no step was taken. A loop that steps while the result is true, like the one
    // in the last test, therefore ends at once here.
    EXPECT_FALSE(skier.DoMultipleSteps(100.0));
    // There is no world, so a direct DoStep has to return without touching one.
    skier.DoStep();
    EXPECT_EQ(skier.GetFrame(), 0);
    EXPECT_EQ(skier.GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
}

TEST_F(SkierOnDemoTrack, RecordedKeysApplyBeforeTheirStep)
{
    std::unique_ptr<Skier> skier = MakeReplay({{10, Skier::KEY_LEFT, 1}, {10, Skier::KEY_JUMP, 1},
                                               {25, Skier::KEY_LEFT, 0}});
    FlagWatcher watcher(*skier);
    skier->GetWorld()->AddStepListener(&watcher);
    // Thirty steps give the watcher the counts 0 to 29, which covers both sides of each key change
    // at 10 and 25.
    Steps(*skier, 30);
    // The watcher is declared after the skier and is destroyed first. Without this call the world
    // would be left with a pointer to a dead listener.
    skier->GetWorld()->RemoveStepListener(&watcher);
    ASSERT_EQ(skier->GetFrame(), 30);
    // PreStep sees the count before the step adds to it.
    const auto held = [&](uint32_t count, int32_t control) { return bool(watcher.flags.at(count)[control]); };
    // The left key drives TURN_POSITIVE. A key stamped 10 is absent at count 9 and held at count
    // 10, and the release stamped 25 already acts at count 25. The jump key is never released and
    // stays held.
    EXPECT_FALSE(held(9, SkierControllerP2::TURN_POSITIVE));
    EXPECT_FALSE(held(9, SkierControllerP2::JUMP));
    EXPECT_TRUE(held(10, SkierControllerP2::TURN_POSITIVE));
    EXPECT_TRUE(held(10, SkierControllerP2::JUMP));
    EXPECT_TRUE(held(24, SkierControllerP2::TURN_POSITIVE));
    EXPECT_FALSE(held(25, SkierControllerP2::TURN_POSITIVE));
    EXPECT_TRUE(held(25, SkierControllerP2::JUMP));
}

TEST_F(SkierOnDemoTrack, KeysOutsideTheControlsAreSkipped)
{
    std::unique_ptr<Skier> plain = MakeReplay({{5, Skier::KEY_RIGHT, 1}});
    // The stray keys 300 and -1 come before the valid one in the same frame, so the test also
    // shows that skipping a key does not end the reading of that frame.
    std::unique_ptr<Skier> noisy = MakeReplay({{5, 300, 1}, {5, -1, 1}, {5, Skier::KEY_RIGHT, 1}, {6, 7, 1}});
    Steps(*plain, 60);
    Steps(*noisy, 60);
    for (int32_t control = 0; control < SkierControllerP2::CONTROL_COUNT; ++control)
        EXPECT_EQ(noisy->GetController()->GetControl(control), plain->GetController()->GetControl(control));
    // Two runs that both ignored every key would pass the comparison above. This shows that the
    // right key arrived after the stray ones.
    EXPECT_TRUE(noisy->GetController()->GetControl(SkierControllerP2::TURN_NEGATIVE));
    // The skipped keys changed nothing: both runs are the same bit for bit.
    EXPECT_EQ(noisy->GetMainBody()->mPosition, plain->GetMainBody()->mPosition);
    EXPECT_EQ(noisy->GetRaceData()->GetFinishState(), RaceData::RACING);
}

TEST_F(SkierOnDemoTrack, RewindMarkerStopsARaceThatForbidsRewinding)
{
    LogCapture log(Skier::Log());
    race().raceType = 2;
    // A rewind is marked in a record by two events in one frame, KEY_REWIND with 1 and then with
    // 0. Twenty-five steps are enough to pass frame 20.
    std::unique_ptr<Skier> qualifying = MakeReplay({{20, Skier::KEY_REWIND, 1}, {20, Skier::KEY_REWIND, 0}}, 1);
    Steps(*qualifying, 25);
    EXPECT_EQ(qualifying->GetRaceData()->GetFinishState(), RaceData::STOPPED);
    EXPECT_TRUE(log.Contains("race stopped: rewind char found in wrong mode!"));
    ASSERT_GE(race().CountEvents(SkierRaceEvent::STOPPED), 1);
    EXPECT_EQ(race().events.front().finishState, RaceData::STOPPED);
    // A stopped skier takes no more steps.
    EXPECT_FALSE(qualifying->DoMultipleSteps(100.0));

    // The race is shared by both skiers, so the first one's STOPPED events have to go before the
    // second one is judged.
    race().events.clear();
    race().raceType = 0;
    std::unique_ptr<Skier> training = MakeReplay({{20, Skier::KEY_REWIND, 1}, {20, Skier::KEY_REWIND, 0}});
    Steps(*training, 25);
    EXPECT_EQ(training->GetRaceData()->GetFinishState(), RaceData::RACING);
    EXPECT_EQ(race().CountEvents(SkierRaceEvent::STOPPED), 0);
}

TEST_F(SkierOnDemoTrack, PlayerKeysAreRecordedAtTheirFrame)
{
    std::unique_ptr<Skier> skier = MakePlayer(0);
    Steps(*skier, 12);
    skier->ApplyKeyInput(Skier::KEY_ACCEL, true);
    // The key reaches the controller at once, before any further step.
    EXPECT_TRUE(skier->GetController()->GetControl(SkierControllerP2::STANCE_DOWN));
    Steps(*skier, 3);
    skier->ReleaseAllKeys();
    KeyEventStream* stream = skier->GetRaceData()->GetKeyEvents();
    // ReleaseAllKeys writes a release for each of the five keys, held or not, so one press and
    // five releases make 6 events. They come in key order, stamped 12 + 3 = 15.
    ASSERT_EQ(stream->GetEventCount(), 6);
    EXPECT_EQ(stream->GetEvent(0).frame, 12);
    EXPECT_EQ(stream->GetEvent(0).key, Skier::KEY_ACCEL);
    EXPECT_EQ(stream->GetEvent(0).value, 1.0f);
    for (int32_t key = 0; key < Skier::KEY_COUNT; ++key) {
        EXPECT_EQ(stream->GetEvent(1 + key).frame, 15);
        EXPECT_EQ(stream->GetEvent(1 + key).key, key);
        EXPECT_EQ(stream->GetEvent(1 + key).value, 0.0f);
    }
    EXPECT_FALSE(skier->GetController()->GetControl(SkierControllerP2::STANCE_DOWN));
}

TEST_F(SkierOnDemoTrack, SnapshotsEveryFiveHundredStepsReplayInSync)
{
    std::unique_ptr<Skier> player = MakePlayer(0);
    for (int32_t step = 0; step < 1000; ++step) {
        if (step == 100)
            player->ApplyKeyInput(Skier::KEY_LEFT, true);
        if (step == 180)
            player->ApplyKeyInput(Skier::KEY_LEFT, false);
        player->DoStep();
    }
    KeyEventStream* states = player->GetRaceData()->GetKeyEvents();
    ASSERT_EQ(states->GetStateCount(), 2);
    // The record stamps a snapshot with the step that made it, counted from 0; the history uses
    // the number of steps done by then. The 500th step thus appears as 499 here and as 500 in the
    // history.
    EXPECT_EQ(states->GetState(0).frame, 499);
    EXPECT_EQ(states->GetState(1).frame, 999);
    EXPECT_EQ(states->GetState(0).bytes.size(), 84u);
    ASSERT_EQ(player->GetHistoryCount(), 2);
    EXPECT_EQ(player->GetHistoryEntry(0).frame, 500u);
    EXPECT_EQ(player->GetHistoryEntry(1).frame, 1000u);
    EXPECT_EQ(race().snapshotsMade >= 2, true);

    // The changes below are made to a copy, so the player's own record stays as the run left it.
    Ptr<RaceData> record = player->GetRaceData()->Clone();
    record->SetFinishState(RaceData::FINISHED);
    record->SetFinalTime(1000000);
    {
        LogCapture log;
        Skier replay(sRace, record.Get(), false);
        replay.StartPhysics();
        Steps(replay, 1000);
        EXPECT_EQ(log.Count("!!!!!!PHYSICS ASYNCHRONOUS!!!!!!"), 0);
        // Exact equality is intended: the replay repeats the same arithmetic on the same input,
        // and even a difference in the last bit would grow over the steps that follow.
        EXPECT_EQ(replay.GetMainBody()->mPosition, player->GetMainBody()->mPosition);
        EXPECT_EQ(replay.GetMainBody()->mLinearMomentum, player->GetMainBody()->mLinearMomentum);
    }
    // One byte of the first snapshot changed: reported once, and the run goes on.
    Ptr<RaceData> tampered = record->Clone();
    Ptr<KeyEventStream> stream(new KeyEventStream());
    KeyEventStream* original = record->GetKeyEvents();
    // The stream is built anew with the same keys in the same order, so the changed snapshot is
    // the one difference from the record that replayed in sync.
    for (int32_t i = 0; i < original->GetEventCount(); ++i)
        stream->AddEvent(original->GetEvent(i).frame, original->GetEvent(i).key, original->GetEvent(i).value);
    std::vector<uint8_t> bytes = original->GetState(0).bytes;
    // Flips the lowest bit of one byte. The index has to stay below the snapshot's size of 84.
    bytes[40] ^= 0x01;
    stream->AddState(original->GetState(0).frame, bytes);
    stream->AddState(original->GetState(1).frame, original->GetState(1).bytes);
    tampered->SetKeyEvents(stream.Get());
    LogCapture log;
    Skier replay(sRace, tampered.Get(), false);
    replay.StartPhysics();
    Steps(replay, 1000);
    // Two snapshots are compared and one report is expected: the second one is unchanged and still
    // has to match.
    EXPECT_EQ(log.Count("!!!!!!PHYSICS ASYNCHRONOUS!!!!!!"), 1);
    EXPECT_EQ(replay.GetFrame(), 1000);
}

TEST_F(SkierOnDemoTrack, RewindKeepsTheWorldTimeAndCutsTheRecord)
{
    std::unique_ptr<Skier> player = MakePlayer(0);
    for (int32_t step = 0; step < 1200; ++step) {
        if (step == 900)
            player->ApplyKeyInput(Skier::KEY_BRAKE, true);
        player->DoStep();
    }
    // The release is stamped 1200, after the snapshot at 1000 that the test goes back to, so the
    // cut has to remove it. The press at 900 has to survive.
    player->ApplyKeyInput(Skier::KEY_BRAKE, false);
    RaceData* own = player->GetRaceData();
    Array<int32_t> times;
    // Frame 1000 is 10 s into the run, so the two times lie on either side of the rewind: 9000 ms
    // is kept and 12000 ms is dropped.
    times.Append(9000);
    times.Append(12000);
    own->SetCheckpointTimes(times);
    ASSERT_EQ(player->GetHistoryCount(), 2);
    const double before = WorldTime(*player);
    const int32_t dueBefore = player->GetStepsDue(before);

    // The online race's rewind: the record becomes the replayed one, the
    // skier goes back, the record is the own one again and is cut.
    player->SetRecordedRaceData(own);
    player->RestoreHistoryEntry(1);
    EXPECT_EQ(player->GetFrame(), 1000);
    EXPECT_NEAR(WorldTime(*player), before, 1e-9);
    // The steps lost by the rewind are not due again: the clock runs on.
    EXPECT_EQ(player->GetStepsDue(before), dueBefore);
    // 0.995 s are 99.5 steps of 0.01 s, and a step already begun counts as due, hence 100.
    EXPECT_EQ(player->GetStepsDue(before + 0.995), 100);
    // The own record has to be back in place before the cut, since TruncateAfterRewind is meant to
    // shorten that one and add the marker to it.
    player->RestoreRaceData(false);
    player->TruncateAfterRewind();

    KeyEventStream* stream = player->GetRaceData()->GetKeyEvents();
    // What remains is the brake press at 900 and the two halves of the rewind marker at 1000.
    ASSERT_EQ(stream->GetEventCount(), 3);
    EXPECT_EQ(stream->GetEvent(0).frame, 900);
    EXPECT_EQ(stream->GetEvent(1).frame, 1000);
    EXPECT_EQ(stream->GetEvent(1).key, Skier::KEY_REWIND);
    EXPECT_EQ(stream->GetEvent(1).value, 1.0f);
    EXPECT_EQ(stream->GetEvent(2).key, Skier::KEY_REWIND);
    EXPECT_EQ(stream->GetEvent(2).value, 0.0f);
    EXPECT_EQ(player->GetRaceData()->GetCheckpointCount(), 1);
    EXPECT_EQ(player->GetRaceData()->GetCheckpointTime(0), 9000);
    // The entry that was restored is not later than the current frame, so the cut keeps it.
    ASSERT_EQ(player->GetHistoryCount(), 2);
    // SetUp does not reset this counter, so it counts the restores made in the shared race by the
    // whole suite up to here.
    EXPECT_EQ(race().snapshotsRestored, 1);

    // Cut again at the same frame with nothing after it: no new marker.
    player->TruncateAfterRewind();
    EXPECT_EQ(player->GetRaceData()->GetKeyEvents()->GetEventCount(), 3);
    // Rewinding to a frame that no entry has restores nothing.
    player->SetRecordedRaceData(player->GetRaceData());
    player->RestoreHistoryAtFrame(1234);
    EXPECT_EQ(player->GetFrame(), 1000);
    // Frame 500 is the first entry. After the cut the entry of frame 1000 lies in the future and
    // is dropped, which leaves one.
    player->RestoreHistoryAtFrame(500);
    EXPECT_EQ(player->GetFrame(), 500);
    player->RestoreRaceData(false);
    player->TruncateAfterRewind();
    EXPECT_EQ(player->GetHistoryCount(), 1);
}

TEST_F(SkierOnDemoTrack, AFallIsJudgedByTheRecordsDataType)
{
    // Without gates, the one missed flag pair counted below can come only from the fall.
    race().flags.clear();
    struct Case {
        int32_t raceType;
        int32_t finishAfterFall;
        // Steps from the fall to the step that puts the skier back; 0 for none.
        int32_t putBackAfter;
    };
    // Training: back 5 m after 5 s; cash race: after 1.5 s; qualifying: disqualified at once.
    const Case cases[] = {{0, RaceData::RACING, 500}, {6, RaceData::RACING, 150}, {2, RaceData::DISQUALIFIED, 0}};
    for (const Case& c : cases) {
        race().events.clear();
        std::unique_ptr<Skier> skier = MakePlayer(c.raceType);
        Steps(*skier, 200);
        skier->Crash();
        ASSERT_TRUE(skier->IsFallen()) << c.raceType;
        EXPECT_EQ(skier->GetRaceData()->GetMissedFlagPairs(), 1);
        const Vector3f crashedAt = skier->GetPosition();
        int32_t steps = 0;
        // The limit of 700 lies well above the longest wait of 500 steps, so a skier that is never
        // put back fails the test and does not hang it.
        while (skier->IsFallen() && skier->GetRaceData()->GetFinishState() == RaceData::RACING && steps < 700) {
            skier->DoStep();
            ++steps;
        }
        EXPECT_EQ(skier->GetRaceData()->GetFinishState(), c.finishAfterFall) << c.raceType;
        if (c.putBackAfter == 0) {
            // Crash marks the skier as fallen, but the disqualification follows in the next step,
            // so the loop runs exactly once.
            EXPECT_EQ(steps, 1);
            EXPECT_TRUE(skier->IsFallen());
            continue;
        }
        EXPECT_FALSE(skier->IsFallen()) << c.raceType;
        EXPECT_NEAR(steps, c.putBackAfter, 3) << c.raceType;
        const SegmentedCurvef* curve = race().GetTrackCurve();
        // The difference in distance along the curve is positive when the skier is put back behind
        // the place of the crash.
        const float back = curve->GetDistanceAt(crashedAt, false) - curve->GetDistanceAt(skier->GetPosition(), false);
        EXPECT_NEAR(back, 5.0f, 0.5f) << c.raceType;
    }
}

TEST_F(SkierOnDemoTrack, DisqualifiedRunStopsFourSecondsLater)
{
    race().flags.clear();
    LogCapture log(Skier::Log());
    std::unique_ptr<Skier> skier = MakePlayer(2);
    Steps(*skier, 100);
    // A gate right ahead of the skier, both flags well to its left: passed outside.
    const Vector3f at = skier->GetPosition();
    // Seen along the gate from -30 to -20, the skier at 0 crosses its extended line at t = 30/10 =
    // 3, far outside the range 0 to 1 between the flags. The gate is placed after the first 100
    // steps because its position depends on where the skier is by then.
    race().flags = {at + Vector3f(-30.0f, 0.0f, -1.0f), at + Vector3f(-20.0f, 0.0f, -1.0f)};
    int32_t steps = 0;
    while (skier->GetRaceData()->GetFinishState() == RaceData::RACING && steps < 1500) {
        skier->DoStep();
        ++steps;
    }
    ASSERT_EQ(skier->GetRaceData()->GetFinishState(), RaceData::DISQUALIFIED);
    EXPECT_TRUE(log.Contains("flag missed"));
    EXPECT_EQ(skier->GetMissedFlags(), 1);
    EXPECT_EQ(skier->GetRaceData()->GetMissedFlagPairs(), 1);
    const int32_t disqualifiedAt = skier->GetRaceData()->GetFinalTime();
    // 400 steps of 0.01 s are the 4 s. The state has to hold for that long and change within the
    // next two steps.
    Steps(*skier, 400);
    EXPECT_EQ(skier->GetRaceData()->GetFinishState(), RaceData::DISQUALIFIED);
    Steps(*skier, 2);
    EXPECT_EQ(skier->GetRaceData()->GetFinishState(), RaceData::STOPPED);
    EXPECT_FALSE(skier->IsPhysicsRunning());
    EXPECT_TRUE(log.Contains("stopped after DISQUALIFIED"));
    // The final time stays at the moment of the disqualification and does not move on to the stop.
    EXPECT_EQ(skier->GetRaceData()->GetFinalTime(), disqualifiedAt);
}

TEST_F(SkierOnDemoTrack, LeavingTheCourseIsAFall)
{
    race().flags.clear();
    LogCapture log(Skier::Log());
    std::unique_ptr<Skier> skier = MakePlayer(0);
    Steps(*skier, 50);
    EXPECT_FALSE(skier->IsFallen());
    Matrix3f orientation;
    skier->MakeOrientation(orientation, Vector3f(0.0f, 0.0f, -1.0f));
    // Far beside the course, outside the feature map.
    skier->SetPose(orientation, Vector3f(5000.0f, 0.0f, -100.0f));
    // SetPose moves the skier without judging the new place; the rules see it in the step that
    // follows.
    skier->DoStep();
    EXPECT_TRUE(log.Contains("disqualified by featuremap"));
    EXPECT_TRUE(skier->IsFallen());
    EXPECT_EQ(skier->GetRaceData()->GetMissedFlagPairs(), 1);
}

TEST_F(SkierOnDemoTrack, ASkierFallenBesideTheCourseLiesOnTheGroundThere)
{
    race().flags.clear();
    LogCapture log(Skier::Log());
    std::unique_ptr<Skier> skier = MakePlayer(0);
    Steps(*skier, 20);
    const HeightMapPolySoupP2* ground = race().GetTrackResource()->GetTrackAndOffroadTerrain();
    ASSERT_NE(ground, nullptr);
    // The normal and the surface are outputs the call requires, but the height alone is used.
    const auto groundUnder = [ground](const Vector3f& point) {
        Vector3f normal;
        int32_t surface = 0;
        return ground->GetHeight(point, normal, surface, true);
    };
    // 30 m beside the course's centre line, on the snow the player sees there.
    const SegmentedCurvef* curve = race().GetTrackCurve();
    Vector3f at = curve->GetPosition(100.0f) + Vector3f(30.0f, 0.0f, 0.0f);
    // The height comes from the ground at the shifted point, not from the curve, because the slope
    // beside the course can lie higher or lower. The extra 0.1 m keeps the skis from starting
    // inside it.
    at.y = groundUnder(at) + 0.1f;
    Vector3f tangent;
    // GetTangent takes a curve parameter, so the distance of 100 m is converted first.
    ASSERT_TRUE(curve->GetTangent(curve->GetParameterAt(100.0f), tangent));
    Matrix3f orientation;
    skier->MakeOrientation(orientation, tangent);
    skier->SetPose(orientation, at);
    skier->DoStep();
    ASSERT_TRUE(log.Contains("disqualified by featuremap"));
    ASSERT_TRUE(skier->IsFallen());
    // Lying there until it is put back on the course 5 s later: neither the
    // skis nor the skeleton sink into the ground.
    float deepest = 0.0f;
    int32_t steps = 0;
    while (skier->IsFallen() && steps < 600) {
        skier->DoStep();
        ++steps;
        RigidBodyP2* bodies[] = {skier->GetMainBody(), skier->GetRootBody()};
        // The minimum starts at 0 and can only sink, so it keeps the deepest point over the whole
        // time the skier lies there. Both bodies are measured at their centres, each against the
        // ground right below it.
        for (RigidBodyP2* body : bodies)
            deepest = std::min(deepest, body->mPosition.y - groundUnder(body->mPosition));
    }
    EXPECT_GT(deepest, -0.5f);
    EXPECT_FALSE(skier->IsFallen());
    EXPECT_NEAR(steps, 500, 3);
}

TEST_F(SkierOnDemoTrack, AStepWithoutTimeOrProgressDividesByNothing)
{
    race().flags.clear();
    LogCapture log(Skier::Log());
    std::unique_ptr<Skier> skier = MakePlayer(0);
    Steps(*skier, 10);
    const Vector3f velocity = skier->GetVelocity();
    // Standing past the first checkpoint, a step of no time and no movement.
    const Vector3f at = race().GetTrackCurve()->GetPosition(160.0f);
    const double start = skier->GetWorld()->GetStartTime() + 20.0;
    // Calling the rules directly skips the physics and lets the test choose both the movement and
    // the time, here none of either.
    skier->CheckRaceRules(at, at, start, 0.0);
    skier->CheckRaceRules(at, at, start, 0.0);
    // The first call records the checkpoint and reports the missing progress. The second finds it
    // already counted, so two calls give one message.
    EXPECT_EQ(log.Count("is zero, the step's end is taken instead"), 1);
    // Speed is movement over time. With a step of 0 s it keeps its old value, since 0/0 would turn
    // it into NaN.
    EXPECT_EQ(skier->GetVelocity(), velocity);
    ASSERT_GE(skier->GetRaceData()->GetCheckpointCount(), 1);
    // The checkpoint counts at the step's end: here its start, 20 s in.
    EXPECT_EQ(skier->GetRaceData()->GetCheckpointTime(0), 20000);
}

// A point of the course on a grid of 1/64 m, so that moving it by a few
// sixty-fourths stays exact in float arithmetic.
Vector3f OnTheGrid(const Vector3f& point)
{
    // Scaling by 64, rounding and scaling back leaves a multiple of 1/64. A float has 24
    // significant bits, so such values are exact up to 2^18 = 262144 m, and so are their sums with
    // the moves used below.
    return Vector3f(std::round(point.x * 64.0f) / 64.0f, std::round(point.y * 64.0f) / 64.0f,
                    std::round(point.z * 64.0f) / 64.0f);
}

TEST_F(SkierOnDemoTrack, DrivingBackwardFasterThanTenMetresASecondIsAFall)
{
    race().flags.clear();
    // Steps of 1/16 s: the displacements below give speeds of exactly 9.5,
    // 10 and 10.5 m/s along a world axis.
    constexpr double kStep = 0.0625;
    // The nine numbers go in row by row, so column 2, the direction the skis point, is made of the
    // third, sixth and ninth.
    const Matrix3f alongZ(1, 0, 0, 0, 1, 0, 0, 0, 1);
    const Matrix3f againstZ(-1, 0, 0, 0, 1, 0, 0, 0, -1);
    // Facing +x: the skis' axis (column 2) is the world's x axis.
    const Matrix3f alongX(0, 0, 1, 0, 1, 0, -1, 0, 0);
    struct Case {
        const Matrix3f& facing;
        Vector3f move; // in one step
        bool falls;
    };
    // Dividing by 1/16 s multiplies by 16: 0.59375 m gives 9.5 m/s, 0.625 gives 10 and 0.65625
    // gives 10.5. Exactly 10 is still allowed. The last row moves at 10.5 m/s across the skis and
    // does not fall, so the part along their axis counts, not the speed as such.
    const Case cases[] = {
        {alongZ, {0, 0, -0.59375f}, false},  {alongZ, {0, 0, -0.625f}, false},   {alongZ, {0, 0, -0.65625f}, true},
        {alongZ, {0, 0, 0.65625f}, false},   {againstZ, {0, 0, 0.65625f}, true}, {againstZ, {0, 0, -0.65625f}, false},
        {againstZ, {0, 0, 0.59375f}, false}, {alongX, {-0.65625f, 0, 0}, true},  {alongX, {0.65625f, 0, 0}, false},
        {alongX, {0, 0, -0.65625f}, false},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.facing(0, 0)) + "/" + std::to_string(c.facing(0, 2)) + " moving " +
                                 std::to_string(c.move.x) + "," + std::to_string(c.move.z);
        // Each case gets its own log and skier, because a fall and its message would carry over to
        // the next one.
        LogCapture log(Skier::Log());
        std::unique_ptr<Skier> skier = MakePlayer(0);
        Steps(*skier, 10);
        ASSERT_FALSE(skier->IsFallen());
        // The orientation is set right before the check with no step in between, so the physics
        // cannot turn the skis away from it.
        skier->GetMainBody()->mOrientation = c.facing;
        const Vector3f from = OnTheGrid(race().GetTrackCurve()->GetPosition(150.0f));
        const Vector3f to = from + c.move;
        skier->CheckRaceRules(from, to, skier->GetWorld()->GetStartTime() + 20.0, kStep);
        // CheckRaceRules derives the velocity from the two positions and the step's length, not
        // from the body's momentum.
        EXPECT_FLOAT_EQ(skier->GetVelocity().Length(), c.move.Length() * 16.0f) << name;
        EXPECT_EQ(skier->IsFallen(), c.falls) << name;
        EXPECT_EQ(log.Contains("disqualified, driving backward"), c.falls) << name;
        // The other causes are ruled out so that a fall for the wrong reason does not pass as the
        // expected one.
        EXPECT_FALSE(log.Contains("disqualified by featuremap"));
        EXPECT_FALSE(log.Contains("disqualified, upside down"));
    }
}

TEST_F(SkierOnDemoTrack, LyingWithTheUpAxisBelowOneTenthIsAFall)
{
    race().flags.clear();
    struct Case {
        float up; // the vertical component of the skier's up axis
        bool falls;
    };
    // The limit is strict: 0.1 itself still counts as upright and 0.09 does not.
    const Case cases[] = {{1.0f, false}, {0.15f, false}, {0.1f, false}, {0.09f, true}, {0.0f, true}, {-1.0f, true}};
    for (const Case& c : cases) {
        LogCapture log(Skier::Log());
        std::unique_ptr<Skier> skier = MakePlayer(0);
        Steps(*skier, 10);
        ASSERT_FALSE(skier->IsFallen());
        // Facing +x and tipped over sideways: only the up axis's vertical
        // component (row 1, column 1) is that value.
        const float side = std::sqrt(std::max(0.0f, 1.0f - c.up * c.up));
        skier->GetMainBody()->mOrientation = Matrix3f(0, -side, c.up, 0, c.up, side, -1, 0, 0);
        ASSERT_EQ(skier->GetMainBody()->mOrientation(1, 1), c.up);
        const Vector3f from = OnTheGrid(race().GetTrackCurve()->GetPosition(150.0f));
        // 0.03125 m in 0.0625 s is 0.5 m/s, far below the limit of 10 m/s for driving backward, so
        // the tilt alone can cause a fall.
        skier->CheckRaceRules(from, from + Vector3f(0.0f, 0.0f, 0.03125f), skier->GetWorld()->GetStartTime() + 20.0,
                              0.0625);
        EXPECT_EQ(skier->IsFallen(), c.falls) << c.up;
        EXPECT_EQ(log.Contains("disqualified, upside down"), c.falls) << c.up;
        EXPECT_FALSE(log.Contains("disqualified by featuremap"));
        EXPECT_FALSE(log.Contains("disqualified, driving backward"));
    }
}

TEST_F(SkierOnDemoTrack, EachLandingReportsOnlyItsOwnJump)
{
    race().flags.clear();
    LogCapture log(Skier::Log());
    // Race type 2 is used because the last check reads the longest jump from the record.
    std::unique_ptr<Skier> skier = MakePlayer(2);
    Steps(*skier, 10);
    SkierControllerP2* controller = skier->GetController();
    const SegmentedCurvef* curve = race().GetTrackCurve();
    // Forward along the course, 0.5 m a step of 0.1 s, the skis in the air
    // or on the ground as given.
    const bool onGround[] = {true, false, false, false, true, false, true};
    const double start = skier->GetWorld()->GetStartTime() + 20.0;
    std::vector<float> moved;
    for (size_t k = 0; k < std::size(onGround); ++k) {
        const Vector3f from = curve->GetPosition(150.0f + 0.5f * static_cast<float>(k));
        const Vector3f to = curve->GetPosition(150.5f + 0.5f * static_cast<float>(k));
        // The straight distance between the two points is noted, since it can be slightly shorter
        // than the 0.5 m along a bent curve.
        moved.push_back((to - from).Length());
        // The contact is written straight into the controller; with no world step in between,
        // nothing overwrites it before the rules read it.
        controller->mGroundContact = onGround[k];
        skier->CheckRaceRules(from, to, start + 0.1 * static_cast<double>(k), 0.1);
        // On the ground from here on, whatever the run before left.
        if (k == 0)
            race().events.clear();
    }
    ASSERT_FALSE(skier->IsFallen());
    std::vector<SkierRaceEvent> jumps;
    // Other events, such as checkpoints, may lie between the jumps and are left out.
    for (const SkierRaceEvent& event : race().events)
        if (event.kind == SkierRaceEvent::TAKE_OFF || event.kind == SkierRaceEvent::LANDING)
            jumps.push_back(event);
    ASSERT_EQ(jumps.size(), 4u);
    EXPECT_EQ(jumps[0].kind, SkierRaceEvent::TAKE_OFF);
    EXPECT_EQ(jumps[0].length, 0.0f);
    EXPECT_EQ(jumps[1].kind, SkierRaceEvent::LANDING);
    EXPECT_NEAR(jumps[1].length, moved[1] + moved[2] + moved[3], 1e-4f);
    EXPECT_EQ(jumps[2].kind, SkierRaceEvent::TAKE_OFF);
    // The second jump starts from nothing at the landing before it.
    EXPECT_EQ(jumps[3].kind, SkierRaceEvent::LANDING);
    EXPECT_NEAR(jumps[3].length, moved[5], 1e-4f);
    // The longest jump (a qualifying record keeps it) is the first, in millimetres.
    EXPECT_NEAR(skier->GetRaceData()->GetLongestJump(), 1000.0f * (moved[1] + moved[2] + moved[3]), 1.0f);
}

TEST_F(SkierOnDemoTrack, ACheckpointReachedExactlyAtAStepsEndCountsInThatStep)
{
    race().flags.clear();
    // TearDown restores the flags but not the checkpoints, so the test keeps a copy.
    const std::vector<int32_t> checkpoints = race().checkpoints;
    const SegmentedCurvef* curve = race().GetTrackCurve();
    // A point of the course whose distance along it is a whole number of metres.
    int32_t due = -1;
    // Going from a distance to a point and back can round, so the loop looks for a metre that
    // returns exactly. The first hit ends it, because due is then no longer negative.
    for (int32_t metres = 120; metres < 400 && due < 0; ++metres)
        if (curve->GetDistanceAt(curve->GetPosition(static_cast<float>(metres)), false) ==
            static_cast<float>(metres))
            due = metres;
    ASSERT_GT(due, 0);
    race().checkpoints = {due, SkierTestRace::kFinishDistance};
    std::unique_ptr<Skier> skier = MakePlayer(0);
    Steps(*skier, 10);
    race().events.clear();
    // The ten steps before may have counted a checkpoint already, so the new one is judged
    // relative to this number.
    const size_t before = static_cast<size_t>(skier->GetRaceData()->GetCheckpointCount());
    const double start = skier->GetWorld()->GetStartTime() + 20.0;
    // The step covers the last half metre and ends exactly on the checkpoint. A comparison that
    // left out the end point would miss it here.
    skier->CheckRaceRules(curve->GetPosition(static_cast<float>(due) - 0.5f),
                          curve->GetPosition(static_cast<float>(due)), start, 0.1);
    // Restored before the checks, because a failed ASSERT leaves the test at once and the later
    // tests share this race.
    race().checkpoints = checkpoints;
    EXPECT_EQ(race().CountEvents(SkierRaceEvent::CHECKPOINT), 1);
    ASSERT_EQ(static_cast<size_t>(skier->GetRaceData()->GetCheckpointCount()), before + 1);
    // Reached at the step's end: 20 s + 0.1 s.
    EXPECT_EQ(skier->GetRaceData()->GetCheckpointTime(static_cast<int32_t>(before)), 20100);
}

TEST_F(SkierOnDemoTrack, DeveloperKeysWorkWhenPressed)
{
    std::unique_ptr<Skier> skier = MakePlayer(0);
    Steps(*skier, 5);
    KeyEvent key;
    // The same key is sent as a release first: it must do nothing, otherwise one keystroke would
    // switch the view on and off again.
    key.Set(0, 0, L'p', false, nullptr);
    skier->HandleDebugKey(&key);
    EXPECT_FALSE(skier->IsDebugViewOn());
    key.Set(0, 0, L'p', true, nullptr);
    skier->HandleDebugKey(&key);
    EXPECT_TRUE(skier->IsDebugViewOn());
    skier->HandleDebugKey(&key);
    EXPECT_FALSE(skier->IsDebugViewOn());
    key.Set(0, 0, L'k', true, nullptr);
    skier->HandleDebugKey(&key);
    // The k key puts the skier at x = 0, z = -5 and at rest. The height is not checked.
    EXPECT_NEAR(skier->GetPosition().z, -5.0f, 0.05f);
    EXPECT_NEAR(skier->GetPosition().x, 0.0f, 0.05f);
    EXPECT_EQ(skier->GetVelocity(), Vector3f(0.0f, 0.0f, 0.0f));
    // A null event has to be accepted and ignored.
    skier->HandleDebugKey(nullptr);
}

TEST_F(SkierOnDemoTrack, SkierIsTheRacerTheRaceModeSteps)
{
    std::unique_ptr<Skier> skier = MakePlayer(0);
    Matrix3f m;
    // The direction has length 2 to show that it is normalised. For +z the columns are the world's
    // own axes: side, up and forward.
    skier->MakeOrientation(m, Vector3f(0.0f, 0.0f, 2.0f));
    EXPECT_EQ(m.GetColumn(2), Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(m.GetColumn(0), Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(m.GetColumn(1), Vector3f(0.0f, 1.0f, 0.0f));
    // The race mode steps it through the racer's policy: one step per call
    // while steps are due at the clock.
    Avatar* racer = skier.get();
    int32_t taken = 0;
    // The steps starting at 0.00, 0.01 and so on up to 0.49 s are due at 0.495 s, which makes 50.
    // The next would start at 0.50 s, so the call returns false and the loop ends.
    while (racer->DoMultipleSteps(0.495))
        ++taken;
    EXPECT_EQ(taken, 50);
    EXPECT_EQ(racer->GetFrame(), 50);
    EXPECT_EQ(racer->GetPosition(), skier->GetMainBody()->mPosition);
}

} // namespace SkierTestLocal
