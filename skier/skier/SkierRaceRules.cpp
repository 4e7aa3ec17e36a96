// The race rules that judge every step of a skier (distance, speed and jump
// figures, snapshots and history entries, gates, falls, leaving the course,
// driving backwards, lying upside down, checkpoints and the finish), and the
// contact reports that make it fall.
#include "skier/skier/Skier.h"

#include "core/scene/SegmentedCurve.h"
#include "core/system/Log.h"
#include "effects/ecomaps/FeatureMap.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/skier/SkierControllerP2.h"
#include "race/records/KeyEventStream.h"
#include "race/resources/TrackResource.h"
// What the track resource holds, complete for its handles.
#include "core/scene/PolySoup.h"
#include "effects/ecomaps/FeatureMap.h"
#include "physics/HeightMapPolySoupP2.h"
#include "race/resources/MaterialP.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/cameras/ReplayCamera.h"
#include "skier/skier/SkierRaceHost.h"
#include "skier/skier/SkierRuleMath.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>

namespace Ro3 {

namespace {

constexpr int32_t kLongRaceAchievement = 49;
constexpr int32_t kBackwardsFinishAchievement = 52;
// Compared with a strict greater-than, so a run of exactly 540.0 seconds does not count yet.
constexpr double kLongRaceSeconds = 540.0;

int32_t Truncate(double value)
{
    // A NaN is the one value unequal to itself. It would fail both range tests below and reach the
    // cast, whose result is undefined for it.
    if (!(value == value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    // The fraction is dropped towards zero: 12.9 gives 12 and -12.9 gives -12.
    return static_cast<int32_t>(value);
}

Vector3f RulesNormalised(const Vector3f& v)
{
    // A zero vector stays zero instead of being divided by 0. In Finish its dot product is then 0,
    // which does not count as facing backwards.
    const float length = v.Length();
    return length > 0.0f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

} // namespace

float Skier::ReadFeature(const Vector3f& position, bool interpolate, int32_t channel) const
{
    // A missing track or map reads -1, the same as a position outside the map, so a caller that
    // compares the value with a limit has to check for the map itself, as CheckRaceRules does.
    FeatureMap* map = mTrack != nullptr ? mTrack->GetFeatureMap() : nullptr;
    if (map == nullptr)
        return -1.0f;
    return static_cast<float>(map->GetFeature(position, interpolate, channel));
}

int32_t Skier::GetSpeedValue()
{
    return SkierRuleMath::SpeedValue(GetMotion().Length());
}

void Skier::Stop(int32_t finishState)
{
    if (!mOwnRace)
        return;
    // Only the state and the event change here; mPhysicsRunning is left alone. A skier stopped as
    // DISQUALIFIED therefore slides on until CheckRaceRules ends its run.
    mOwnRace->SetFinishState(finishState);
    if (mHost != nullptr)
        mHost->QueueRaceStopped(this, mOwnRace.Get());
}

void Skier::SetCourseBodiesDown(bool down)
{
    // While down the skeleton passes through the course objects.
    for (RigidBodyP2* body : mCourseBodies)
        body->mNoBodyCollisions = down;
}

void Skier::Crash()
{
    // A skier that is down already does not fall again within the same step.
    if (IsFallen())
        return;
    // Undone by PutBackOnCurve, which passes false. A new way of getting the skier up has to do
    // the same, or it keeps passing through the course objects.
    SetCourseBodiesDown(true);
    // A fall is counted in the same figure as a missed gate.
    if (mOwnRace)
        mOwnRace->SetMissedFlagPairs(mOwnRace->GetMissedFlagPairs() + 1);
    if (mController != nullptr)
        mController->Crash();
    // BeamBack measures from this place, and the cash rules ask which side of the next gate it
    // lies on.
    mCrashPosition = GetPosition();
    // Taken from StepClock, the clock CheckRaceRules moves its step start to, so the waiting times
    // after a fall compare like with like even after a rewind.
    if (mWorld)
        mCrashTime = StepClock(mWorld->GetStepCount());
}

void Skier::PutBackOnCurve(const Vector3f& at, float speed, float backMetres)
{
    // Without a curve or a controller nothing is changed, and a fallen skier stays down.
    const SegmentedCurvef* curve = mHost != nullptr ? mHost->GetTrackCurve() : nullptr;
    if (curve == nullptr || mController == nullptr)
        return;
    SetCourseBodiesDown(false);
    // The place is projected onto the curve and moved back along it: a fall at 120 m with 5 metres
    // back gives 115 m.
    const float distance = curve->GetDistanceAt(at, false) - backMetres;
    const float parameter = curve->GetParameterAt(distance);
    Vector3f position = curve->GetPositionAtParameter(parameter);
    // The height comes from the terrain, not the curve, with half a metre to spare so that the
    // skier starts above the snow.
    position.y = TerrainHeight(position) + 0.5f;
    Vector3f tangent(0.0f, 0.0f, 1.0f);
    if (!curve->GetTangent(parameter, tangent))
        tangent = Vector3f(0.0f, 0.0f, 1.0f);
    Matrix3f orientation;
    MakeOrientation(orientation, tangent);
    // The skier faces along the track and moves that way at the given speed; whatever velocity it
    // had in the fall is replaced.
    mController->ResetPose(position, orientation, tangent * speed);
    if (mModelNode)
        mModelNode->UpdateGS(mCurrentClock, true);
    // The cash rules read this to learn whether the skier was put back beyond the gate it still
    // has to pass.
    mLastBeamBackPosition = position;
}

void Skier::BeamBack(float speed)
{
    PutBackOnCurve(mCrashPosition, speed, 5.0f);
}

SegmentedCurvef* Skier::NearestFinishCurve() const
{
    // Finish curves are compared by their point at parameter 0. On a tie the earlier one stays,
    // without a main body the distance is taken from the world origin, and an empty list gives
    // null.
    SegmentedCurvef* nearest = nullptr;
    float best = 0.0f;
    const Vector3f at = mMainBody != nullptr ? mMainBody->mPosition : Vector3f(0.0f, 0.0f, 0.0f);
    for (SegmentedCurvef* curve : mFinishCurves) {
        const float distance = (curve->GetPosition(0.0f) - at).Length();
        if (nearest == nullptr || distance < best) {
            nearest = curve;
            best = distance;
        }
    }
    return nearest;
}

float Skier::TrackDistanceAt(const SegmentedCurvef& curve, const Vector3f& point)
{
    // One remembered answer is enough: CheckRaceRules asks for the old position and then the new
    // one, and a step that starts where the last one ended finds its answer here. The sample count
    // and length are part of the key because a curve can change while its address stays the same.
    TrackDistanceMemo& memo = mTrackDistanceMemo;
    const int32_t samples = curve.GetSampleQuantity();
    const float length = curve.GetLength();
    // Compared by their bits: -0 and 0, or a NaN, are asked again.
    if (memo.curve == &curve && memo.samples == samples && std::memcmp(&memo.length, &length, sizeof(float)) == 0 &&
        std::memcmp(&memo.point, &point, sizeof(Vector3f)) == 0)
        return memo.distance;
    memo.curve = &curve;
    memo.samples = samples;
    memo.length = length;
    memo.point = point;
    memo.distance = curve.GetDistanceAt(point, false);
    return memo.distance;
}

void Skier::CheckRaceRules(const Vector3f& oldPos, const Vector3f& newPos, double stepStart, double stepSeconds)
{
    // STOPPED is final: nothing below runs again, so neither the snapshots nor the figures grow
    // after it.
    if (!mOwnRace || mOwnRace->GetFinishState() == RaceData::STOPPED)
        return;
    RaceData& own = *mOwnRace;
    const uint32_t steps = mWorld ? mWorld->GetStepCount() : 0;
    // The world's step hands its times on the world's clock, whose start a
    // rewind moves by the steps rewound: times taken from it would round
    // otherwise than in the run first taken from the entry. They are taken
    // on the run's clock instead, which a rewind does not move (the same
    // values where no rewind happened).
    double origin = mWorld ? mWorld->GetStartTime() : 0.0;
    // The test for equality is exact on purpose: it recognises a start worked out by this very
    // formula. With a step count of 101, that is the origin plus 100 steps. Any other time handed
    // in is kept as it is.
    if (mWorld && steps > 0 &&
        stepStart == origin + static_cast<double>(steps - 1) * static_cast<double>(mWorld->GetStep())) {
        stepStart = StepClock(steps - 1);
        stepSeconds = StepClock(steps) - stepStart;
        // The origin has to move to the same clock, since the elapsed time below is the difference
        // of the two.
        origin = StepClock(0);
    }

    // A replay compares the main body with the run's snapshot at this frame.
    if (mRecordedRace && mMainBody != nullptr) {
        std::vector<uint8_t> bytes;
        if (mRecordedRace->GetKeyEvents()->ReadState(static_cast<int32_t>(steps), bytes)) {
            Array<uint8_t> record(0, RigidBodyP2::SYNC_RECORD_SIZE);
            for (uint8_t byte : bytes)
                record.Append(byte);
            // The body logs the difference itself; the run goes on.
            mMainBody->CheckSyncState(record);
        }
    }
    // Snapshots are stored under the current step count, the key by which the replay branch above
    // reads them, so both have to change together. With an interval of 100 they would fall on
    // counts 99, 199 and so on.
    if ((steps + 1) % kSnapshotInterval == 0 && mMainBody != nullptr) {
        Array<uint8_t> record(0, RigidBodyP2::SYNC_RECORD_SIZE);
        mMainBody->WriteSyncState(record);
        own.GetKeyEvents()->AddState(static_cast<int32_t>(steps), std::vector<uint8_t>(record.begin(), record.end()));
    }
    const uint32_t frame = static_cast<uint32_t>(GetFrame());
    // Frames in the history never decrease: after a step back in time nothing is added until the
    // last entry's frame is reached again. No entry is made while a racer lies fallen, so a
    // restore does not bring back a race with someone down.
    if (frame % kSnapshotInterval == 0 && (mHistory.empty() || mHistory.back().frame <= frame) &&
        (mHost == nullptr || !mHost->IsAnyAvatarFallen())) {
        // The history grows as the engine's arrays do: by a tenth, at least one.
        if (mHistory.size() == mHistory.capacity())
            mHistory.reserve(std::max(mHistory.capacity() + 1, mHistory.capacity() * 11 / 10));
        mHistory.emplace_back();
        SkierHistoryEntry& entry = mHistory.back();
        entry.frame = frame;
        SaveHistoryState(entry);
        if (mHost != nullptr)
            entry.raceSnapshot = mHost->CreateHistorySnapshot();
    }

    // Movement.
    const Vector3f displacement = newPos - oldPos;
    const float moved = displacement.Length();
    mDistanceTravelled += static_cast<double>(moved);
    // A step without duration keeps the velocity of the step before instead of dividing by 0.
    if (stepSeconds > 0.0)
        mVelocity = displacement / static_cast<float>(stepSeconds);
    else
        ReportGuard("the step's duration");
    own.SetDistance(Truncate(mDistanceTravelled));

    // This handles a recording that ended while still racing, without a finish. The own final time
    // is still the one set in the step before, as it is only updated further down.
    if (mRecordedRace && mRecordedRace->GetFinishState() == RaceData::RACING &&
        mRecordedRace->GetFinalTime() <= own.GetFinalTime()) {
        own.SetFinishState(RaceData::STOPPED);
        mPhysicsRunning = false;
        LogDebugTo(Log(), "replay stopped");
        if (mHost != nullptr)
            mHost->QueueRaceStopped(this, &own);
        // Its moving flags go back to rest: exactly the uses this skier raised
        // are given back, never those of another racer showing the same flag.
        ReturnFlagsToRest();
        return;
    }

    const SegmentedCurvef* curve = mHost != nullptr ? mHost->GetTrackCurve() : nullptr;
    const double dOld = curve != nullptr ? static_cast<double>(TrackDistanceAt(*curve, oldPos)) : 0.0;
    const double dNew = curve != nullptr ? static_cast<double>(TrackDistanceAt(*curve, newPos)) : 0.0;
    // The distance kept for others is that of the step's start, not of its end.
    mTrackDistance = dOld;
    const double elapsed = stepStart - origin;
    // The run's time at the step's start, rounded up: 1234.1 ms becomes 1235.
    const int32_t a = SkierRuleMath::Milliseconds(elapsed);

    if (own.GetFinishState() == RaceData::DISQUALIFIED) {
        // The final time no longer moves once the skier is disqualified, so it marks that moment.
        // Disqualified at 60000 ms, the run stops in the first step that starts after 64000 ms.
        // The subtraction is done in 64 bits so that it cannot overflow.
        if (static_cast<int64_t>(a) - own.GetFinalTime() > 4000) {
            own.SetFinishState(RaceData::STOPPED);
            mPhysicsRunning = false;
            LogDebugTo(Log(), "stopped after DISQUALIFIED");
        }
        return;
    }
    if (own.GetFinishState() == RaceData::FINISHED)
        return;

    const int32_t raceType = mHost != nullptr ? mHost->GetRaceType() : 0;
    const bool racingLines = mHost != nullptr && mHost->HasRacingLines();
    // A race type other than 0 is only possible with a host, which is why the call below needs no
    // check of its own.
    if (!mReplay && raceType != 0 && !racingLines && !mLongRaceAchievementGiven && elapsed > kLongRaceSeconds) {
        mHost->TriggerAchievement(kLongRaceAchievement);
        mLongRaceAchievementGiven = true;
    }
    // While the run is being judged the final time is simply the running time; Finish replaces it
    // with the exact moment of the crossing.
    own.SetFinalTime(a);
    if (mRecordedRace && a > mRecordedRace->GetFinalTime()) {
        LogDebugTo(Log(), "race stopped: should have reached finishline");
        Stop(RaceData::STOPPED);
        return;
    }

    // Gates.
    const int32_t pairs = mHost != nullptr ? mHost->GetFlagPairCount() : 0;
    Vector3f first;
    Vector3f second;
    // Without a host there are no pairs, so the range test also keeps the host calls from running
    // on null.
    if (own.GetNextFlagPair() >= 0 && own.GetNextFlagPair() < pairs &&
        mHost->GetFlagPosition(own.GetNextFlagPair(), 0, first) &&
        mHost->GetFlagPosition(own.GetNextFlagPair(), 1, second)) {
        const SkierRuleMath::GateResult gate = SkierRuleMath::TestGate(first, second, oldPos, newPos);
        if (gate == SkierRuleMath::GATE_MISSED) {
            own.SetMissedFlagPairs(own.GetMissedFlagPairs() + 1);
            // A missed gate makes a cash racer fall, is merely counted in training, and
            // disqualifies in the other kinds of race.
            if (own.GetDataType() == RaceData::CASH_RACE) {
                LogDebugTo(Log(), "flag missed in cash mode");
                Crash();
                mFlagMissedInCash = true;
            } else if (own.GetDataType() != RaceData::TRAINING) {
                LogDebugTo(Log(), "flag missed");
                Stop(RaceData::DISQUALIFIED);
            }
            ++mMissedFlags;
            if (mController != nullptr && mController->mGateAnimationState == SkierControllerP2::GATE_IDLE &&
                !IsFallen())
                mController->PlayGateAnimation();
        }
        // The next gate comes up even when this one was missed, or it would be tested again. A
        // fallen skier keeps its gate: the cash rules below decide about it once the skier is back
        // on the track.
        if (gate != SkierRuleMath::GATE_NOT_CROSSED && !IsFallen()) {
            own.SetNextFlagPair(own.GetNextFlagPair() + 1);
            LogDebugTo(Log(), "next flagpair to test: %i", own.GetNextFlagPair());
        }
    }
    // A disqualifying gate ends the run's judging here.
    if (own.GetFinishState() != RaceData::RACING)
        return;

    // Falls.
    if (IsFallen()) {
        const double at = stepStart;
        if (own.GetDataType() == RaceData::TRAINING) {
            if (at >= mCrashTime + 5.0)
                BeamBack(5.0f);
        } else if (own.GetDataType() == RaceData::CASH_RACE) {
            // A cash racer is back after 1.5 seconds at 8 m/s, a training one after 5 seconds at 5
            // m/s.
            if (at >= mCrashTime + 1.5) {
                BeamBack(8.0f);
                Vector3f a0;
                Vector3f b0;
                const int32_t next = own.GetNextFlagPair();
                if (mHost->GetFlagPosition(next, 0, a0) && mHost->GetFlagPosition(next, 1, b0)) {
                    const int32_t crashSide = SkierRuleMath::Sign(SkierRuleMath::GateSide(a0, b0, mCrashPosition));
                    const int32_t backSide =
                        SkierRuleMath::Sign(SkierRuleMath::GateSide(a0, b0, mLastBeamBackPosition));
                    LogDebugTo(Log(), "crash: %f, back: %f", static_cast<double>(crashSide),
                               static_cast<double>(backSide));
                    // A skier put back beyond the gate (positive side) cannot cross it forwards
                    // any more, so the gate is skipped, provided it was missed or the fall
                    // happened before it. With crash -1 and back 1 the next gate comes up; with
                    // both 1 and no miss it stays.
                    if (backSide > 0 && (mFlagMissedInCash || crashSide < 0)) {
                        own.SetNextFlagPair(next + 1);
                        LogDebugTo(Log(), "next flagpair to test: %i", own.GetNextFlagPair());
                    }
                }
                // Cleared whatever was decided, so that a later fall is judged by its own place.
                mFlagMissedInCash = false;
            }
        } else if (at < mCrashTime + 3.0) {
            // In the other kinds of race a fall disqualifies as soon as it is judged: down at 40.0
            // s, any step starting before 43.0 s ends the run. Only a fall first judged later than
            // that puts the skier back.
            Stop(RaceData::DISQUALIFIED);
        } else {
            PutBackOnCurve(mCrashPosition, 5.0f, 0.0f);
        }
        return;
    }

    // Leaving the course: a position outside the feature map reads -1.
    if (mTrack != nullptr && mTrack->GetFeatureMap() != nullptr && ReadFeature(newPos, false, 0) < 128.0f) {
        LogDebugTo(Log(), "disqualified by featuremap");
        Crash();
        return;
    }
    if (mMainBody != nullptr) {
        // The transpose turns the world velocity into the body's own axes, where z points forward.
        // A negative z is sliding tail first, which is allowed up to 10 m/s (36 km/h).
        const Vector3f local = mMainBody->mOrientation.Transpose() * mVelocity;
        if (local.z < 0.0f && mVelocity.Length() > 10.0f) {
            LogDebugTo(Log(), "disqualified, driving backward");
            Crash();
        }
        // This element is the cosine of the angle between the body's up axis and the world's, so
        // the limit of 0.1 is a tilt of about 84 degrees.
        if (mMainBody->mOrientation(1, 1) < 0.1f) {
            LogDebugTo(Log(), "disqualified, upside down");
            Crash();
        }
    }
    // A step that loses ground along the track counts for no top speed, jump or checkpoint.
    if (dNew < dOld)
        return;

    const int32_t speed = GetSpeedValue();
    if (speed > own.GetTopSpeed())
        own.SetTopSpeed(speed);

    // In the air each step adds its length to the jump, and the take-off is reported once, when
    // mOnGround changes. Without a controller the skier counts as standing.
    if (mController != nullptr && !mController->mGroundContact) {
        if (mOnGround) {
            if (mHost != nullptr)
                mHost->QueueJump(this, false, 0.0f);
            mOnGround = false;
        }
        mJumpDistance += static_cast<double>(moved);
        // The record is kept in whole millimetres: a jump of 12.3456 m is stored as 12345.
        if (static_cast<double>(own.GetLongestJump()) / 1000.0 < mJumpDistance)
            own.SetLongestJump(Truncate(mJumpDistance * 1000.0));
    } else {
        // The landing has to be reported before the length is reset below.
        if (!mOnGround && mHost != nullptr)
            mHost->QueueJump(this, true, static_cast<float>(mJumpDistance));
        mOnGround = true;
        mJumpDistance = 0.0;
    }

    // Checkpoints.
    const int32_t checkpoints = mHost != nullptr ? mHost->GetCheckpointCount() : 0;
    if (mNextCheckpoint < 0 || mNextCheckpoint >= checkpoints)
        return;
    const int32_t index = mNextCheckpoint;
    const double cp = static_cast<double>(mHost->GetCheckpointDistance(index));
    if (dNew == dOld)
        ReportGuard("the step's movement along the track");
    // Before the checkpoint is reached this is a forecast at the step's own pace. With the
    // checkpoint at 500 m, a step from 399.8 to 400 m in 0.01 s and 20 s elapsed, 5.01 s remain,
    // which gives about 25010 ms.
    const int32_t r = SkierRuleMath::CheckpointTime(cp, dOld, dNew, stepSeconds, elapsed);
    if (dNew < cp) {
        // The comparison is in whole metres: for a checkpoint at 500 and a distance of 100 it
        // holds while the skier is in metre 400. Several steps can fall in that metre, hence the
        // flag.
        if (!mPreCheckpointSent && Truncate(cp) - mPreCheckpointDistance == Truncate(dNew)) {
            mPreCheckpointSent = true;
            mHost->QueuePreCheckpoint(this, index, r);
            LogDebugTo(Log(), "new precheckpoint %i", index + 1);
        }
        return;
    }
    own.AppendCheckpointTime(r);
    mPreCheckpointSent = false;
    mHost->QueueCheckpoint(this, index);
    LogDebugTo(Log(), "new checkpoint %i", index + 1);
    if (index == checkpoints - 1) {
        Finish(newPos, r);
        // A finish refused for its gates leaves the checkpoint where it is.
        if (own.GetFinishState() != RaceData::FINISHED)
            return;
    }
    // At most one checkpoint is taken in a step; the next is looked at in the following step.
    ++mNextCheckpoint;
}

void Skier::Finish(const Vector3f& newPos, int32_t checkpointTime)
{
    // Relies on the own race and the host being set, which CheckRaceRules has ensured by the time
    // it calls.
    RaceData& own = *mOwnRace;
    LogDebugTo(Log(), "finish line reached");
    const int32_t pairs = mHost->GetFlagPairCount();
    if (own.GetDataType() == RaceData::CASH_RACE) {
        LogDebugTo(Log(), "flag pairs: %d", pairs);
        LogDebugTo(Log(), "mFlagPair: %d", own.GetNextFlagPair());
        // The index of the next gate equals the number of gates already dealt with, so after the
        // last one it matches the pair count.
        if (pairs != own.GetNextFlagPair()) {
            LogDebugTo(Log(), "race stopped in cashmode: flag pairs not equal");
            Stop(RaceData::STOPPED);
            return;
        }
    }
    if (own.GetDataType() != RaceData::TRAINING) {
        const int32_t uncounted = mHost->GetConfiguredTrackId(String("vdi"));
        // One gate fewer is asked for on the track with this configured id: 29 of 30. The test for
        // 0 or more keeps an unknown name (-1) from matching a track id.
        const int32_t required = pairs - (uncounted >= 0 && own.GetTrackId() == uncounted ? 1 : 0);
        if (own.GetNextFlagPair() != required) {
            // Developer mode only warns and lets the run finish; otherwise the skier is
            // disqualified but still plays the finish, with the worst mood.
            if (mHost->IsDeveloperMode()) {
                LogWarningTo(Log(), "!!!not all flag pairs passed (%d != %d), check flag placement!!!",
                             own.GetNextFlagPair(), required);
            } else {
                LogDebugTo(Log(), "flag pairs not equal %d != %d", own.GetNextFlagPair(), required);
                Stop(RaceData::DISQUALIFIED);
                if (mController != nullptr)
                    mController->StartFinish(NearestFinishCurve(), 5);
                return;
            }
        }
    }
    SegmentedCurvef* curve = NearestFinishCurve();
    own.SetFinishState(RaceData::FINISHED);
    own.SetFinalTime(checkpointTime);
    const int32_t mood = SkierRuleMath::FinishMood(own.GetBestFinishTimeBefore(), checkpointTime);
    if (mController != nullptr)
        mController->StartFinish(curve, mood);
    mHost->QueueRaceStopped(this, &own);
    mCrossedFinish = true;

    if (!mReplay && mHost->GetRaceType() != 0 && !mHost->HasRacingLines() && mMainBody != nullptr) {
        const Vector3f forward = mMainBody->mOrientation.GetColumn(2);
        const SegmentedCurvef* track = mHost->GetTrackCurve();
        if (track != nullptr) {
            Vector3f tangent(0.0f, 0.0f, 1.0f);
            track->GetTangent(track->GetParameterAtPoint(newPos, false), tangent);
            // Heights are left out so that the slope does not matter. A negative dot product means
            // the skis point more than 90 degrees away from the track's direction.
            const Vector3f skis = RulesNormalised(Vector3f(forward.x, 0.0f, forward.z));
            const Vector3f along = RulesNormalised(Vector3f(tangent.x, 0.0f, tangent.z));
            if (skis.Dot(along) < 0.0f)
                mHost->TriggerAchievement(kBackwardsFinishAchievement);
        }
    }
}

// ---- Contacts

void Skier::OnContact(RigidBodyP2* body, RigidBodyP2* other, const Vector3f& offset, const Vector3f& impulse,
                      int32_t surfaceId)
{
    (void)offset;
    (void)surfaceId;
    if (body == nullptr)
        return;
    const int32_t kind = body->mTag;
    const int32_t otherKind = other != nullptr ? other->mTag : -1;
    // While down, only pushes of the boundary against the core are still added up; no contact can
    // cause another fall.
    if (IsFallen()) {
        if (kind == KIND_CORE && otherKind == KIND_BOUNDARY)
            mBoundaryImpulse += impulse;
        return;
    }
    if (kind == KIND_CORE && otherKind == KIND_BOUNDARY) {
        mBoundaryImpulse += impulse;
    } else if (kind == KIND_CORE && otherKind == KIND_OTHER) {
        // The first touch notes the time and restarts the sum; later ones only add to it as long
        // as either flag is set.
        if (!mContactFlags[0] && !mContactFlags[1]) {
            mContactStartTime = mCurrentClock;
            mContactImpulse = Vector3f(0.0f, 0.0f, 0.0f);
            mContactFlags[0] = true;
        }
        mContactImpulse += impulse;
    } else if (kind == KIND_SKIS &&
               ((otherKind == KIND_BOUNDARY && impulse.Length() > body->mMass) || otherKind == KIND_FLAG)) {
        Crash();
    }
}

void Skier::ApplyContactImpulse(RigidBodyP2* body, RigidBodyP2* other, int32_t surfaceId, const Vector3f& impulse,
                                const Vector3f& offset)
{
    (void)surfaceId;
    if (body == nullptr)
        return;
    // The fallen case is tested first, so a fallen core takes a tenth too. An impulse of 200
    // becomes 20 when fallen and 0.02 for an upright core against another body; everything else
    // takes it in full.
    float scale = 1.0f;
    if (IsFallen())
        scale = 0.1f;
    else if (body->mTag == KIND_CORE && other != nullptr)
        scale = 0.0001f;
    body->ApplyImpulse(impulse * scale, offset);
}

} // namespace Ro3
