/*
 * Carries the bookkeeping racers share: the movement of a physics step, the placing back onto the
 * track, guarded reads of the two race records and the decision whether one more step may run. A
 * step is a pair of calls: OnStepBegin stores the start time and position, and OnStepEnd turns
 * them into the move that CheckRaceRules judges. DoMultipleSteps lets DoStep run only after
 * weighing the finish state, the steps due and the recorded race. SetCourse has to come before
 * Beam and ResetToTrack, which otherwise just log a warning. SaveRaceData and RestoreRaceData
 * carry a run between the own and the recorded record.
 */
#include "skier/avatar/Avatar.h"

#include "core/scene/PolySoup.h"
#include "core/system/LogCategories.h"
#include "net/records/PlayerInfo.h"
#include "physics/HeightMapPolySoupP2.h"
#include "race/resources/TrackResource.h"
#include "scene/Node.h"
#include "scene/billboards/LensflareNode.h"

#include <cmath>

namespace Ro3 {

Rtti Avatar::TYPE("Avatar", nullptr);

namespace {

// A direction normalised, the zero vector staying zero.
Vector3f Normalised(Vector3f direction)
{
    direction.Normalize();
    return direction;
}

} // namespace

Avatar::Avatar(RaceMode* raceMode)
    : mRaceMode(raceMode), mNextCheckpoint(0), mDistanceTravelled(0.0), mPosition(0.0f, 0.0f, 0.0f),
      mVelocity(0.0f, 0.0f, 0.0f), mTrackDistance(0.0), mJumpDistance(0.0), mStepStartTime(0.0),
      mTrackCurve(nullptr), mTrack(nullptr)
{
}

Avatar::~Avatar()
{
    mOwnRace = nullptr;
    mRecordedRace = nullptr;
}

void Avatar::OnStepBegin(double worldTime)
{
    // GetPosition is virtual, and the base version returns mPosition itself. Only a racer that
    // overrides it gives OnStepEnd an old and a new position that differ.
    mPosition = GetPosition();
    mStepStartTime = worldTime;
}

void Avatar::OnStepEnd(double worldTime)
{
    // The copy has to be taken before mPosition is overwritten, or the rules would see a move of
    // zero length. A step begun at 12.00 and ended at 12.01 is handed over as start 12.00, length
    // 0.01.
    const Vector3f oldPosition = mPosition;
    mPosition = GetPosition();
    CheckRaceRules(oldPosition, mPosition, mStepStartTime, worldTime - mStepStartTime);
}

void Avatar::HandleDebugKey(KeyEvent*) {}

void Avatar::ReservedHook(int32_t) {}

void Avatar::SetEasterEgg(bool) {}

void Avatar::SetSkeletonBlendWeight(float) {}

Matrix3f Avatar::OrientationFromDirection(const Vector3f& direction)
{
    const Vector3f up(0.0f, 1.0f, 0.0f);
    // For direction (0, 0, 1) the side is (1, 0, 0) and the upright (0, 1, 0), which gives the
    // identity. The direction needs a horizontal part: for a vertical one both cross products are
    // zero and stay zero.
    const Vector3f side = up.Cross(direction);
    const Vector3f upright = direction.Cross(side);
    return Matrix3f::FromColumns(Normalised(side), Normalised(upright), Normalised(direction));
}

void Avatar::MakeOrientation(Matrix3f& out, const Vector3f& direction)
{
    out = OrientationFromDirection(direction);
}

void Avatar::SetCourse(const SegmentedCurvef* trackCurve, const Array<int32_t>& checkpointDistances,
                       TrackResource* track)
{
    // Either pointer may be null: without a curve Beam and ResetToTrack return early, without a
    // track ResetToTrack keeps the curve's own height.
    mTrackCurve = trackCurve;
    mCheckpointDistances = checkpointDistances;
    mTrack = track;
}

void Avatar::Beam()
{
    const SegmentedCurvef* curve = GetTrackCurve();
    const int32_t checkpointCount = mCheckpointDistances.GetQuantity();
    // Written as a negated comparison so that a NaN length is refused along with zero; the length
    // is a divisor further down.
    if (curve == nullptr || checkpointCount == 0 || !(curve->GetLength() > 0.0f)) {
        LogWarningTo(gLogAvatar, "Avatar::Beam: no track curve or checkpoints");
        return;
    }
    const float length = curve->GetLength();
    // The index wraps round the course: with 5 checkpoints, 7 becomes 2. The remainder of a
    // negative number is zero or negative in C++, so the next test catches what would index before
    // the array.
    int32_t index = mNextCheckpoint % checkpointCount;
    if (index < 0)
        index = 0;
    float target = static_cast<float>(mCheckpointDistances[index]) - BEAM_BEFORE_CHECKPOINT;
    // Whole laps come off one at a time; a distance many laps away (a course
    // file's value) is first brought near, so the loop stays short and cannot
    // stall where subtracting a lap no longer changes a large float.
    if (target / length > 64.0f)
        target = std::fmod(target, length);
    // On a 1000 m curve a checkpoint at 2300 gives 2299.6, then 1299.6, then 299.6.
    while (target > length)
        target -= length;
    // A racer already past the target is not moved back but put just before the curve's end: at
    // 400 m with a target of 299.6 on a 1000 m curve it lands at 999.6.
    if (curve->GetDistanceAt(mPosition, false) > target)
        target = length - BEAM_BEFORE_CHECKPOINT;
    LogInfoTo(gLogAvatar, "Beamed to: %f", static_cast<double>(target));

    const Vector3f position = curve->GetPosition(target);
    Vector3f tangent(0.0f, 0.0f, 0.0f);
    // The tangent is looked up by curve parameter, not by metres, hence the conversion through
    // GetParameterAt.
    curve->GetTangent(curve->GetParameterAt(target), tangent);
    SetPose(OrientationFromDirection(tangent), position);
}

void Avatar::ResetToTrack()
{
    const SegmentedCurvef* curve = GetTrackCurve();
    if (curve == nullptr || curve->GetSampleQuantity() == 0) {
        LogWarningTo(gLogAvatar, "Avatar::ResetToTrack: no track curve");
        return;
    }
    float distance = curve->GetDistanceAt(mPosition, true) - RESET_BEHIND;
    // Near the start the step back would leave the curve: 20 m along gives -10, which becomes 0.
    // The negated test turns a NaN into 0 as well.
    if (!(distance > 0.0f))
        distance = 0.0f;
    Vector3f position = curve->GetPosition(distance);
    if (mTrack != nullptr && mTrack->GetTrackAndOffroadTerrain() != nullptr) {
        // The height query also wants a normal and a surface id; neither is used here. Just the
        // height is replaced, x and z stay those of the curve.
        Vector3f normal(0.0f, 1.0f, 0.0f);
        int32_t surfaceId = 0;
        position.y = mTrack->GetTrackAndOffroadTerrain()->GetHeight(position, normal, surfaceId, true);
    }
    Vector3f tangent(0.0f, 0.0f, 0.0f);
    curve->GetTangent(curve->GetParameterAt(distance), tangent);
    SetPose(OrientationFromDirection(tangent), position);
}

int32_t Avatar::GetDistanceTravelled()
{
    // The cast cuts the fraction off: 12.9 m reads as 12.
    return static_cast<int32_t>(mDistanceTravelled);
}

// The values below read the records through GetRaceData and
// GetRecordedRaceData: a racer that hands the work to a skier keeps its
// records there, not in this object's own members.

int32_t Avatar::GetFinalTime()
{
    RaceData* own = GetRaceData();
    return own != nullptr ? own->GetFinalTime() : 0;
}

int32_t Avatar::GetCheckpointCount()
{
    RaceData* own = GetRaceData();
    return own != nullptr ? own->GetCheckpointCount() : 0;
}

int32_t Avatar::GetCheckpointTime(int32_t index)
{
    RaceData* own = GetRaceData();
    // Indices run from 0 to count - 1, so with 3 checkpoints index 3 already yields 0 and never
    // reaches the record.
    if (own == nullptr || index < 0 || index >= own->GetCheckpointCount())
        return 0;
    return own->GetCheckpointTime(index);
}

int32_t Avatar::GetRecordedCheckpointCount()
{
    RaceData* recorded = GetRecordedRaceData();
    return recorded != nullptr ? recorded->GetCheckpointCount() : 0;
}

int32_t Avatar::GetRecordedCheckpointTime(int32_t index)
{
    RaceData* recorded = GetRecordedRaceData();
    if (recorded == nullptr || index < 0 || index >= recorded->GetCheckpointCount())
        return 0;
    return recorded->GetCheckpointTime(index);
}

double Avatar::GetPhysicsTime() { return 0.0; }

double Avatar::GetJumpDistance()
{
    return mJumpDistance;
}

std::wstring Avatar::GetPlayerName()
{
    RaceData* own = GetRaceData();
    if (own == nullptr)
        return std::wstring();
    Object* player = own->GetPlayerInfo();
    // The record hands its player out as a plain Object, so the type test has to pass before the
    // static_cast below.
    if (player == nullptr || !player->IsDerived(PlayerInfo::TYPE))
        return std::wstring();
    return static_cast<PlayerInfo*>(player)->GetNick();
}

Vector3f Avatar::GetPosition()
{
    return mPosition;
}

int32_t Avatar::GetTrackDistanceInt()
{
    return static_cast<int32_t>(mTrackDistance);
}

double Avatar::GetTrackDistance()
{
    return mTrackDistance;
}

RaceData* Avatar::GetRaceData()
{
    return mOwnRace.Get();
}

RaceData* Avatar::GetRecordedRaceData()
{
    return mRecordedRace.Get();
}

bool Avatar::DoMultipleSteps(double clock)
{
    RaceData* own = GetRaceData();
    if (own == nullptr || own->GetFinishState() == RaceData::STOPPED)
        return false;
    // Held in 64 bits, like the differences below, so that subtracting two 32-bit counts or times
    // cannot overflow.
    int64_t due = GetStepsDue(clock);
    const int32_t frame = GetFrame();
    RaceData* recorded = GetRecordedRaceData();
    if (recorded != nullptr) {
        if (recorded->GetDataType() == RaceData::LIVE_OPPONENT) {
            // A live opponent never runs ahead of the key events received for
            // it: one already at or past the last frame received waits.
            int64_t framesLeft = static_cast<int64_t>(recorded->GetAvailableFrames()) - frame;
            // With 120 frames received, the racer at frame 117 and 5 steps due, 3 remain; at frame
            // 120 none remain and the racer waits.
            if (framesLeft < 0)
                framesLeft = 0;
            if (due > framesLeft)
                due = framesLeft;
        }
        // Checked even when no step is due, so a run that has ended can still be stopped. A
        // finished run of 75000 against a recorded 64000 is 11000 behind, over the 10000 allowed,
        // and stops; exactly 10000 behind goes on.
        if (own->GetFinishState() != RaceData::RACING) {
            const int64_t allowance = GetStopAllowance(own->GetFinishState(), false);
            const int64_t behind = static_cast<int64_t>(own->GetFinalTime()) - recorded->GetFinalTime();
            if (behind > allowance) {
                own->SetFinishState(RaceData::STOPPED);
                LogInfoTo(gLogAvatar, "Avatar::DoMultipleSteps: STOPPED at %i", static_cast<int>(due));
            }
        }
    }
    // The state is tested a second time because the block above may just have set it to STOPPED.
    if (due <= 0 || own->GetFinishState() == RaceData::STOPPED)
        return false;
    DoStep();
    return true;
}

int32_t Avatar::GetStopAllowance(int32_t finishState, bool shortAllowance)
{
    // The short allowance matters for a finished run alone. Any state not listed gets 0, so being
    // a single millisecond behind is enough to stop it.
    switch (finishState) {
    case RaceData::FINISHED:
        return shortAllowance ? 1000 : 10000;
    case RaceData::DISQUALIFIED:
        return 5000;
    default:
        return 0;
    }
}

void Avatar::SetRecordedRaceData(RaceData* record)
{
    // SaveRaceData passes the own race in here; the clone keeps the recorded race a separate
    // object while the own one goes on being written.
    mRecordedRace = record != nullptr ? record->Clone() : Ptr<RaceData>();
}

bool Avatar::SaveRaceData()
{
    if (!mOwnRace || mOwnRace->GetFinishState() == RaceData::STOPPED)
        return false;
    SetRecordedRaceData(mOwnRace.Get());
    return true;
}

bool Avatar::RestoreRaceData(bool keepCopy)
{
    if (!mRecordedRace)
        return false;
    if (keepCopy) {
        mOwnRace = mRecordedRace->Clone();
    } else {
        // The own race must take its reference before the recorded one is cleared, or the record
        // could be released in between.
        mOwnRace = mRecordedRace;
        mRecordedRace = nullptr;
    }
    return true;
}

} // namespace Ro3
