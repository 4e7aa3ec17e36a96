// The abstract racer: its stepping policy (own race, live opponents, the stop
// allowance over a recorded run), its records, the values it reports and the
// developer placements on the track curve.
#include "skier/avatar/Avatar.h"

#include "core/math/SplineCurve.h"
#include "core/system/LogCategories.h"
#include "net/records/PlayerInfo.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace AvatarTestLocal {

using namespace Ro3;

// A racer whose physics is a frame counter: the steps due at a clock are set
// by the test, each DoStep advances the frame.
class CountingAvatar : public Avatar {
public:
    // Answer GetStepsDue gives at whatever clock. DoStep does not lower it, so a test that leaves
    // it above zero has steps due without end and needs another limit to stop the racer.
    int32_t stepsDue = 0;
    int32_t frame = 0;
    // Kept apart from frame, because tests start frame at values such as 298 or 5000 and still
    // need the plain number of steps made.
    int32_t stepsTaken = 0;
    Vector3f bodyPosition{0.0f, 0.0f, 0.0f};
    struct RulesCall {
        Vector3f oldPosition;
        Vector3f newPosition;
        double stepStart;
        double stepSeconds;
    };
    std::vector<RulesCall> rulesCalls;
    // Number of SetPose calls. The two pose fields keep their last values, so the count is what
    // tells a new placement from none.
    int32_t poseCount = 0;
    Matrix3f poseOrientation;
    Vector3f posePosition{0.0f, 0.0f, 0.0f};

    void ReservedStepHook() override {}
    void ApplyKeyInput(int32_t, bool) override {}
    void StartPhysics() override {}
    int32_t GetStepsDue(double) override { return stepsDue; }
    void DoStep() override
    {
        ++frame;
        ++stepsTaken;
    }
    void UpdateFrame(double) override {}
    void SetPose(const Matrix3f& orientation, const Vector3f& position) override
    {
        // The pose is noted but bodyPosition stays as it was. A test therefore reads a placement
        // from posePosition, and the racer still answers its old place from GetPosition.
        ++poseCount;
        poseOrientation = orientation;
        posePosition = position;
    }
    int32_t GetSpeedValue() override { return 0; }
    Vector3f GetMotion() override { return Vector3f(0.0f, 0.0f, 0.0f); }
    void SetFadeFactor(float) override {}
    void SetVolume(float) override {}
    void PauseSounds(bool) override {}
    void SetShadowLevel(int32_t) override {}
    void UpdateModel(double) override {}
    RigidBodyP2* GetRootBody() override { return nullptr; }
    bool IsPhysicsRunning() override { return true; }
    void CheckRaceRules(const Vector3f& oldPosition, const Vector3f& newPosition, double stepStart,
                        double stepSeconds) override
    {
        // Old and new position and both times are copied into one entry per call, so a test can
        // check how many calls came as well as what each carried.
        rulesCalls.push_back({oldPosition, newPosition, stepStart, stepSeconds});
    }
    int32_t GetFrame() override { return frame; }
    bool IsFallen() override { return false; }
    bool IsAirborne() override { return false; }
    // The body's position, as a skier answers it while simulated.
    Vector3f GetPosition() override { return bodyPosition; }

    // Calls DoMultipleSteps until it refuses, as the race mode's passes do; the
    // steps taken. Bounded, so a racer that never stops fails instead of hanging.
    int32_t StepUntilRefused(double clock)
    {
        int32_t taken = 0;
        // The bound is tested first, so at 10000 the loop ends without asking for another step.
        // The count leaves out the call that was refused.
        while (taken < 10000 && DoMultipleSteps(clock))
            ++taken;
        return taken;
    }
};

// Makes a record with the given type, state and final time. The Ptr holds it, and callers that
// pass Record(...).Get() straight on lose that Ptr at the end of the statement, so the racer has
// to keep the record alive or copy it.
Ptr<RaceData> Record(int32_t dataType, int32_t finishState, int32_t finalTime)
{
    LogCapture quiet;
    Ptr<RaceData> record(new RaceData(dataType, 0, nullptr, nullptr, 1, 1, 0));
    record->SetFinishState(finishState);
    record->SetFinalTime(finalTime);
    return record;
}

TEST(Avatar, HasItsOwnRootTypeRecord)
{
    CountingAvatar avatar;
    EXPECT_STREQ(avatar.GetType().GetName(), "Avatar");
    EXPECT_EQ(avatar.GetType().GetBase(), nullptr);
    EXPECT_EQ(avatar.GetRaceData(), nullptr);
    EXPECT_EQ(avatar.GetRecordedRaceData(), nullptr);
}

TEST(Avatar, NeverStepsWithoutAnOwnRaceOrWhenStopped)
{
    // Here -1 is a marker for "no record at all" and is not written into a record; the check on
    // finishState below skips SetRaceData for it.
    for (const int32_t finishState : {-1, RaceData::STOPPED}) {
        CountingAvatar avatar;
        // Plenty of steps are due, so a refusal can come from the missing or stopped race and not
        // from the physics having nothing to do.
        avatar.stepsDue = 50;
        if (finishState >= 0)
            avatar.SetRaceData(Record(RaceData::TRAINING, finishState, 0).Get());
        for (const double clock : {0.0, 1.0, 1000.0})
            EXPECT_FALSE(avatar.DoMultipleSteps(clock)) << finishState << " " << clock;
        EXPECT_EQ(avatar.stepsTaken, 0) << finishState;
    }
}

TEST(Avatar, TakesOneStepPerCallWhileStepsAreDue)
{
    CountingAvatar avatar;
    avatar.SetRaceData(Record(RaceData::TRAINING, RaceData::RACING, 0).Get());
    avatar.stepsDue = 1;
    EXPECT_TRUE(avatar.DoMultipleSteps(0.01));
    EXPECT_EQ(avatar.stepsTaken, 1);
    // The counter does not fall by itself after a step, so the test plays the physics catching up
    // with the clock.
    avatar.stepsDue = 0;
    EXPECT_FALSE(avatar.DoMultipleSteps(0.01));
    // A negative number, physics ahead of the clock, must be refused like zero. A test for "not
    // zero" in place of "above zero" would step here.
    avatar.stepsDue = -3;
    EXPECT_FALSE(avatar.DoMultipleSteps(0.01));
    EXPECT_EQ(avatar.stepsTaken, 1);
}

TEST(Avatar, LiveOpponentNeverRunsAheadOfTheFramesReceived)
{
    struct Case {
        int32_t available;
        int32_t frame;
        int32_t due;
        int32_t steps;
    };
    // The steps taken are the smaller of the due ones and available minus frame, and not below
    // zero. With 300 received, frame 298 and 40 due, that is min(40, 2) = 2; at frame 305 the
    // difference is -5, which has to count as none.
    const Case cases[] = {
        {300, 298, 40, 2},  // two frames behind the last received: two steps
        {300, 298, 1, 1},   // fewer due than received: the due ones
        {300, 300, 40, 0},  // at the last frame received: waits
        {300, 305, 40, 0},  // already past it: waits too, never wraps into a large allowance
        {0, 0, 5, 0},       // nothing received yet
    };
    for (const Case& c : cases) {
        CountingAvatar avatar;
        avatar.SetRaceData(Record(RaceData::LIVE_OPPONENT, RaceData::RACING, 0).Get());
        Ptr<RaceData> received = Record(RaceData::LIVE_OPPONENT, RaceData::RACING, 0);
        received->SetAvailableFrames(c.available);
        avatar.SetRecordedRaceData(received.Get());
        avatar.frame = c.frame;
        // The physics would owe the steps whatever the frame: only the
        // received frames hold the racer back.
        avatar.stepsDue = c.due;
        int32_t taken = 0;
        // The limit of 100 lies well above the largest expected count, so a racer that ignores the
        // received frames fails the comparison instead of looping on.
        while (taken < 100 && avatar.DoMultipleSteps(1.0)) {
            ++taken;
            // Lowered by hand after each step. In the first case 38 steps are still due after two,
            // so it is the frame reaching 300 that ends the loop; in the second, due falls from 1
            // to 0 after one step.
            avatar.stepsDue = c.due - taken;
        }
        EXPECT_EQ(taken, c.steps) << c.available << " " << c.frame << " " << c.due;
    }
}

TEST(Avatar, LiveOpponentContinuesWhenMoreFramesArrive)
{
    CountingAvatar avatar;
    avatar.SetRaceData(Record(RaceData::LIVE_OPPONENT, RaceData::RACING, 0).Get());
    Ptr<RaceData> received = Record(RaceData::LIVE_OPPONENT, RaceData::RACING, 0);
    received->SetAvailableFrames(300);
    avatar.SetRecordedRaceData(received.Get());
    avatar.frame = 298;
    // Stays at 1 through both runs below, so the physics would go on stepping and the received
    // frames are the sole brake: 298 to 300 makes two steps.
    avatar.stepsDue = 1;
    EXPECT_EQ(avatar.StepUntilRefused(1.0), 2);
    EXPECT_EQ(avatar.frame, 300);

    RaceData::BroadcastBlock block;
    block.userId = 7;
    // The block begins where the received frames end. Its 10 frames raise the available count from
    // 300 to 310, which gives the waiting racer ten more steps.
    block.firstFrame = 300;
    block.frameCount = 10;
    {
        LogCapture quiet;
        // Appended to the racer's own record, since SetRecordedRaceData took a copy; adding the
        // block to received would not reach the racer.
        avatar.GetRecordedRaceData()->AppendKeyEvents(block, 0.01);
    }
    EXPECT_EQ(avatar.StepUntilRefused(1.0), 10);
    EXPECT_EQ(avatar.frame, 310);
}

TEST(Avatar, OtherRecordedRunsDoNotLimitTheSteps)
{
    CountingAvatar avatar;
    avatar.SetRaceData(Record(RaceData::QUALIFYING, RaceData::RACING, 0).Get());
    avatar.SetRecordedRaceData(Record(RaceData::QUALIFYING, RaceData::FINISHED, 60000).Get());
    // Far past anything the recorded run has marked as available. If the live opponent's limit
    // applied to this type too, the step would be refused.
    avatar.frame = 5000;
    avatar.stepsDue = 1;
    EXPECT_TRUE(avatar.DoMultipleSteps(100.0));
}

TEST(Avatar, StopsAnEndedRunTooFarBehindTheRecordedOne)
{
    struct Case {
        int32_t finishState;
        int32_t behind;
        bool stopped;
    };
    // The limit is exclusive: a finished run may be exactly 10000 behind and goes on, while 10001
    // stops it; a disqualified one has 5000. A run ahead of the record (-20000) and one still
    // racing go on whatever the difference.
    const Case cases[] = {
        {RaceData::FINISHED, 10001, true},      {RaceData::FINISHED, 10000, false},
        {RaceData::DISQUALIFIED, 5001, true},   {RaceData::DISQUALIFIED, 5000, false},
        {RaceData::FINISHED, -20000, false},    {RaceData::RACING, 50000, false},
    };
    for (const Case& c : cases) {
        CountingAvatar avatar;
        // The case's gap is added to the recorded run's 61000, so 10001 behind gives an own final
        // time of 71001.
        avatar.SetRaceData(Record(RaceData::TRAINING, c.finishState, 61000 + c.behind).Get());
        avatar.SetRecordedRaceData(Record(RaceData::TRAINING, RaceData::FINISHED, 61000).Get());
        avatar.stepsDue = 3;
        // A fresh capture for each case, so a STOPPED line logged by one case cannot satisfy the
        // check of the next.
        LogCapture log(gLogAvatar, LOG_INFO);
        const bool stepped = avatar.DoMultipleSteps(10.0);
        EXPECT_EQ(stepped, !c.stopped) << c.finishState << " " << c.behind;
        // Stopping is written into the own record, which is why later calls are refused as well. A
        // run that goes on keeps the state it had.
        EXPECT_EQ(avatar.GetRaceData()->GetFinishState(), c.stopped ? RaceData::STOPPED : c.finishState)
            << c.finishState << " " << c.behind;
        EXPECT_EQ(log.Contains("Avatar::DoMultipleSteps: STOPPED at 3"), c.stopped) << c.finishState << " " << c.behind;
    }
}

TEST(Avatar, FinalTimesFarApartStillStopTheRun)
{
    // Final times come from records of other machines; their difference is
    // taken wide, so one near each end of the range does not wrap round.
    CountingAvatar avatar;
    avatar.SetRaceData(Record(RaceData::TRAINING, RaceData::FINISHED, INT32_MAX).Get());
    // INT32_MAX minus -5 is 2147483652. In 32 bits it would wrap to -2147483644, look like a run
    // far ahead of the record, and not be stopped.
    avatar.SetRecordedRaceData(Record(RaceData::TRAINING, RaceData::FINISHED, -5).Get());
    avatar.stepsDue = 1;
    LogCapture log(gLogAvatar, LOG_INFO);
    EXPECT_FALSE(avatar.DoMultipleSteps(1.0));
    EXPECT_EQ(avatar.GetRaceData()->GetFinishState(), RaceData::STOPPED);
}

TEST(Avatar, StopAllowanceByFinishState)
{
    struct Case {
        int32_t finishState;
        bool shortAllowance;
        int32_t milliseconds;
    };
    // The short allowance shortens state 0 alone, from 10000 to 1000; state 1 keeps 5000 either
    // way. The other states listed, -1 among them, get 0.
    const Case cases[] = {
        {0, false, 10000}, {0, true, 1000}, {1, false, 5000}, {1, true, 5000},
        {2, false, 0},     {3, true, 0},    {-1, false, 0},
    };
    CountingAvatar avatar;
    for (const Case& c : cases)
        EXPECT_EQ(avatar.GetStopAllowance(c.finishState, c.shortAllowance), c.milliseconds)
            << c.finishState << " " << c.shortAllowance;
}

TEST(Avatar, CheckpointTimesOutsideTheListAreZero)
{
    CountingAvatar avatar;
    // No race is set yet, so the getters have to check for a missing record before they read from
    // it.
    EXPECT_EQ(avatar.GetCheckpointCount(), 0);
    EXPECT_EQ(avatar.GetCheckpointTime(0), 0);
    EXPECT_EQ(avatar.GetFinalTime(), 0);

    Ptr<RaceData> own = Record(RaceData::TRAINING, RaceData::RACING, 0);
    own->AppendCheckpointTime(20100);
    own->AppendCheckpointTime(41950);
    own->SetFinalTime(61234);
    avatar.SetRaceData(own.Get());
    EXPECT_EQ(avatar.GetCheckpointCount(), 2);
    // Both edges of the list are tried: -1 below it, and 2, the first index past two entries.
    EXPECT_EQ(avatar.GetCheckpointTime(-1), 0);
    EXPECT_EQ(avatar.GetCheckpointTime(0), 20100);
    EXPECT_EQ(avatar.GetCheckpointTime(1), 41950);
    EXPECT_EQ(avatar.GetCheckpointTime(2), 0);
    EXPECT_EQ(avatar.GetFinalTime(), 61234);

    // The own race already has two checkpoints here, so a zero shows that the recorded getters do
    // not fall back on it.
    EXPECT_EQ(avatar.GetRecordedCheckpointCount(), 0);
    Ptr<RaceData> recorded = Record(RaceData::TRAINING, RaceData::FINISHED, 0);
    recorded->AppendCheckpointTime(19000);
    avatar.SetRecordedRaceData(recorded.Get());
    EXPECT_EQ(avatar.GetRecordedCheckpointCount(), 1);
    EXPECT_EQ(avatar.GetRecordedCheckpointTime(0), 19000);
    EXPECT_EQ(avatar.GetRecordedCheckpointTime(-1), 0);
    EXPECT_EQ(avatar.GetRecordedCheckpointTime(1), 0);
}

TEST(Avatar, RecordedRaceIsACopy)
{
    CountingAvatar avatar;
    Ptr<RaceData> source = Record(RaceData::QUALIFYING, RaceData::FINISHED, 59000);
    avatar.SetRecordedRaceData(source.Get());
    ASSERT_NE(avatar.GetRecordedRaceData(), nullptr);
    EXPECT_NE(avatar.GetRecordedRaceData(), source.Get());
    EXPECT_EQ(avatar.GetRecordedRaceData()->GetFinalTime(), 59000);
    // Changing the source after the hand-over tells a copy from a shared record: a shared one
    // would now answer 1.
    source->SetFinalTime(1);
    EXPECT_EQ(avatar.GetRecordedRaceData()->GetFinalTime(), 59000);

    avatar.SetRecordedRaceData(nullptr);
    EXPECT_EQ(avatar.GetRecordedRaceData(), nullptr);
}

TEST(Avatar, SavesOnlyARunThatWasNotStopped)
{
    CountingAvatar avatar;
    EXPECT_FALSE(avatar.SaveRaceData());

    avatar.SetRaceData(Record(RaceData::TRAINING, RaceData::STOPPED, 40000).Get());
    EXPECT_FALSE(avatar.SaveRaceData());
    // The refused save leaves the recorded race as it was, here still empty.
    EXPECT_EQ(avatar.GetRecordedRaceData(), nullptr);

    avatar.SetRaceData(Record(RaceData::TRAINING, RaceData::FINISHED, 40000).Get());
    EXPECT_TRUE(avatar.SaveRaceData());
    ASSERT_NE(avatar.GetRecordedRaceData(), nullptr);
    // The saved run is a separate record, so what happens to the own race afterwards does not
    // alter it.
    EXPECT_NE(avatar.GetRecordedRaceData(), avatar.GetRaceData());
    EXPECT_EQ(avatar.GetRecordedRaceData()->GetFinalTime(), 40000);
}

TEST(Avatar, RestoreMovesTheRecordOnceOrCopiesIt)
{
    CountingAvatar avatar;
    EXPECT_FALSE(avatar.RestoreRaceData(true));
    EXPECT_FALSE(avatar.RestoreRaceData(false));

    avatar.SetRecordedRaceData(Record(RaceData::TRAINING, RaceData::FINISHED, 45000).Get());
    // Kept to follow this one record by its address. The racer holds it, first as the recorded
    // race and after the move as its own.
    RaceData* recorded = avatar.GetRecordedRaceData();
    // With true the recorded race stays and the own race becomes a copy, so the same run can be
    // restored again.
    EXPECT_TRUE(avatar.RestoreRaceData(true));
    EXPECT_EQ(avatar.GetRecordedRaceData(), recorded);
    ASSERT_NE(avatar.GetRaceData(), nullptr);
    EXPECT_NE(avatar.GetRaceData(), recorded);
    EXPECT_EQ(avatar.GetRaceData()->GetFinalTime(), 45000);

    // With false the record itself moves: it replaces the copy made above and leaves the recorded
    // place empty.
    EXPECT_TRUE(avatar.RestoreRaceData(false));
    EXPECT_EQ(avatar.GetRaceData(), recorded);
    EXPECT_EQ(avatar.GetRecordedRaceData(), nullptr);
    // A second move finds nothing to take. It must report that and keep the own race, not
    // overwrite it with null.
    EXPECT_FALSE(avatar.RestoreRaceData(false));
    EXPECT_EQ(avatar.GetRaceData(), recorded);
}

TEST(Avatar, StepListenerHandsEachStepsMoveToTheRules)
{
    CountingAvatar avatar;
    StepListenerP2& listener = avatar;
    avatar.bodyPosition = Vector3f(1.0f, 2.0f, 3.0f);
    listener.PreStep(4.25);
    EXPECT_EQ(avatar.GetStepStartTime(), 4.25);
    // Moved between the two calls, as a physics step would do it. PreStep must already have stored
    // the old place, because GetPosition now answers the new one.
    avatar.bodyPosition = Vector3f(1.5f, 2.0f, 2.0f);
    listener.PostStep(4.26);
    ASSERT_EQ(avatar.rulesCalls.size(), 1u);
    EXPECT_EQ(avatar.rulesCalls[0].oldPosition, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(avatar.rulesCalls[0].newPosition, Vector3f(1.5f, 2.0f, 2.0f));
    EXPECT_EQ(avatar.rulesCalls[0].stepStart, 4.25);
    // Written as a subtraction because the difference of these two doubles need not equal the
    // literal 0.01, and the comparison is exact.
    EXPECT_EQ(avatar.rulesCalls[0].stepSeconds, 4.26 - 4.25);
    // The stored position has moved on from the start of the step to its end.
    EXPECT_EQ(avatar.GetStoredPosition(), Vector3f(1.5f, 2.0f, 2.0f));
}

TEST(Avatar, TruncatesItsDistances)
{
    CountingAvatar avatar;
    avatar.SetDistanceTravelled(123.99);
    avatar.SetTrackDistance(87.7);
    avatar.SetJumpDistance(12.5);
    // Cut, not rounded: 123.99 gives 123 and 87.7 gives 87, where rounding would give 124 and 88.
    // The double getters return the value unchanged.
    EXPECT_EQ(avatar.GetDistanceTravelled(), 123);
    EXPECT_EQ(avatar.GetTrackDistanceInt(), 87);
    EXPECT_EQ(avatar.GetTrackDistance(), 87.7);
    EXPECT_EQ(avatar.GetJumpDistance(), 12.5);
}

TEST(Avatar, PlayerNameIsTheOwnRacesNick)
{
    CountingAvatar avatar;
    EXPECT_EQ(avatar.GetPlayerName(), L"");
    avatar.SetRaceData(Record(RaceData::TRAINING, RaceData::RACING, 0).Get());
    // A record without a player must also give an empty name, so both the race and its player are
    // checked for null.
    EXPECT_EQ(avatar.GetPlayerName(), L"");

    Ptr<PlayerInfo> player(new PlayerInfo());
    player->SetNick(L"Ren\u00e9");
    avatar.GetRaceData()->SetPlayerInfo(player.Get());
    EXPECT_EQ(avatar.GetPlayerName(), L"Ren\u00e9");
}

TEST(Avatar, OrientationHasTheDirectionAsThirdColumn)
{
    CountingAvatar avatar;
    Matrix3f out;
    // The length of 2 is divided out. With d = (0,0,1), column 0 is a = up x d = (1,0,0) and
    // column 1 is d x a = (0,1,0), which gives the identity.
    avatar.MakeOrientation(out, Vector3f(0.0f, 0.0f, 2.0f));
    EXPECT_EQ(out, Matrix3f(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f));

    avatar.MakeOrientation(out, Vector3f(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(out.GetColumn(0), Vector3f(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(out.GetColumn(1), Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(out.GetColumn(2), Vector3f(1.0f, 0.0f, 0.0f));

    // Straight up: up x d vanishes, and so does d x a; d alone stays.
    avatar.MakeOrientation(out, Vector3f(0.0f, 5.0f, 0.0f));
    // The result is no rotation in this case, since two columns are zero; what matters is that
    // normalising a zero vector brings no NaN into them.
    EXPECT_EQ(out.GetColumn(0), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(out.GetColumn(1), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(out.GetColumn(2), Vector3f(0.0f, 1.0f, 0.0f));
}

// A straight course 100 m along x, sampled every metre.
class AvatarCourseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Vector3f points[2] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(100.0f, 0.0f, 0.0f)};
        ASSERT_TRUE(curve.Build(SplineCurvef(2, points, 1, false, true), 1.0f));
        // The length is measured along the samples and may differ a little from 100, so the tests
        // below work from GetLength where laps or the finish come in.
        ASSERT_NEAR(curve.GetLength(), 100.0f, 0.05f);
    }

    void SetCheckpoints(std::initializer_list<int32_t> distances)
    {
        Array<int32_t> list;
        for (const int32_t distance : distances)
            list.Append(distance);
        avatar.SetCourse(&curve, list, nullptr);
    }

    // Declared before the racer, which is given its address: members go in reverse order, so the
    // curve outlives the racer.
    SegmentedCurvef curve;
    CountingAvatar avatar;
};

TEST_F(AvatarCourseTest, BeamGoesBeforeTheNextCheckpointLapsOff)
{
    struct Case {
        int32_t next;
        float x;
    };
    const float length = curve.GetLength();
    // The target is the checkpoint's distance less 0.4 m, with whole laps taken off: 250 - 0.4 -
    // 200 is about 49.6. The index is taken modulo the count, so 3 % 2 picks the second
    // checkpoint, while -1 % 2 is -1 in C++ and needs its own handling.
    const Case cases[] = {
        {0, 29.6f},                 // the first checkpoint
        {1, 249.6f - 2 * length},   // 250 m on a 100 m course: two laps come off
        {3, 249.6f - 2 * length},   // modulo the two checkpoints
        {-1, 29.6f},                // a negative remainder counts as the first
    };
    SetCheckpoints({30, 250});
    for (const Case& c : cases) {
        avatar.bodyPosition = Vector3f(0.0f, 0.0f, 0.0f);
        // Called after the body is put back, so that a position taken at the start of a step is
        // this case's and not the last one's.
        avatar.OnStepBegin(0.0);
        avatar.SetNextCheckpoint(c.next);
        LogCapture log(gLogAvatar, LOG_INFO);
        // One racer serves all the cases and its count keeps growing, so each case compares with
        // the number before its own beam.
        const int32_t poses = avatar.poseCount;
        avatar.Beam();
        ASSERT_EQ(avatar.poseCount, poses + 1) << c.next;
        EXPECT_NEAR(avatar.posePosition.x, c.x, 0.02f) << c.next;
        EXPECT_NEAR(avatar.posePosition.z, 0.0f, 1e-4f) << c.next;
        EXPECT_TRUE(log.Contains("Beamed to: ")) << c.next;
        const Vector3f forward = avatar.poseOrientation.GetColumn(2);
        EXPECT_NEAR(forward.x, 1.0f, 1e-5f);
        EXPECT_NEAR(avatar.poseOrientation.GetColumn(1).y, 1.0f, 1e-5f);
    }
}

TEST_F(AvatarCourseTest, BeamPastTheCheckpointGoesToTheFinish)
{
    SetCheckpoints({30, 60});
    // At 45 m the racer is already past the next checkpoint at 30. Beaming must not take it back,
    // nor on to the checkpoint at 60, but to 0.4 m before the end of the course.
    avatar.bodyPosition = Vector3f(45.0f, 0.0f, 3.0f);
    avatar.OnStepBegin(0.0);
    avatar.SetNextCheckpoint(0);
    LogCapture log(gLogAvatar, LOG_INFO);
    avatar.Beam();
    ASSERT_EQ(avatar.poseCount, 1);
    EXPECT_NEAR(avatar.posePosition.x, curve.GetLength() - 0.4f, 0.02f);
    char expected[64];
    // The subtraction is done in float and widened afterwards, so the six decimals printed match a
    // distance worked out in float.
    std::snprintf(expected, sizeof expected, "Beamed to: %f", static_cast<double>(curve.GetLength() - 0.4f));
    EXPECT_TRUE(log.Contains(expected)) << expected;
}

TEST_F(AvatarCourseTest, BeamWithoutCheckpointsLeavesTheRacer)
{
    // With an empty list there is no target, and an index modulo a count of zero is undefined, so
    // Beam has to leave before it gets that far.
    SetCheckpoints({});
    LogCapture log;
    avatar.Beam();
    EXPECT_EQ(avatar.poseCount, 0);
}

TEST_F(AvatarCourseTest, BeamFarBeyondTheCourseStillLands)
{
    // Twenty million laps of this course. Floats of this size lie 128 apart, more than a lap, so
    // the exact landing place means nothing and the checks ask just for a point on the course.
    SetCheckpoints({2000000000});
    avatar.OnStepBegin(0.0);
    LogCapture log;
    avatar.Beam();
    ASSERT_EQ(avatar.poseCount, 1);
    EXPECT_GE(avatar.posePosition.x, 0.0f);
    EXPECT_LE(avatar.posePosition.x, 100.0f);
}

TEST_F(AvatarCourseTest, ResetToTrackGoesThirtyMetresBack)
{
    SetCheckpoints({50});
    struct Case {
        Vector3f position;
        float x;
    };
    // The nearest course point to x = 70 is 70 m along, less 30 gives 40. From 12 m the result
    // would be -18, which is held at 0.
    const Case cases[] = {
        {Vector3f(70.0f, 40.0f, 5.0f), 40.0f},  // height ignored when finding the nearest point
        {Vector3f(12.0f, 0.0f, -2.0f), 0.0f},   // never before the start
    };
    for (const Case& c : cases) {
        avatar.bodyPosition = c.position;
        avatar.OnStepBegin(0.0);
        const int32_t poses = avatar.poseCount;
        avatar.ResetToTrack();
        ASSERT_EQ(avatar.poseCount, poses + 1);
        EXPECT_NEAR(avatar.posePosition.x, c.x, 0.02f);
        // The racer is put on the curve itself: the first case starts 40 m above it and must still
        // land at height 0.
        EXPECT_NEAR(avatar.posePosition.y, 0.0f, 1e-4f);
        EXPECT_NEAR(avatar.poseOrientation.GetColumn(2).x, 1.0f, 1e-5f);
    }
}

} // namespace AvatarTestLocal
