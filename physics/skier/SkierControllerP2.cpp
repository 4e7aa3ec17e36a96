/*
 * Drives the skier through push-off, racing, finish run-out and crash by steering one main body,
 * to which the anchor joint ties the physics skeleton. ApplyForces runs once per world step and
 * picks the forces and blend updates that belong to the current state. The Start functions,
 * ResetPose and Crash change that state and must switch the joints' modes, the ragdoll and the
 * equipment along with it. Accelerations are given to the main body and the skeleton alike, while
 * the run-out writes the body's momentum directly. SaveState and RestoreState copy the
 * controller's values to and from a history record for rewinding.
 */
#include "physics/skier/SkierControllerP2.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "physics/HeightMapPolySoupP2.h"
#include "physics/JointP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/skier/BodyNodeFollowerP2.h"
#include "physics/skier/PhysicsSkeletonP2.h"
#include "physics/skier/SkeletonBoneP2.h"
#include "physics/skier/SkierAnchorJointP2.h"
#include "scene/animation/Mixer.h"

#include <cmath>

namespace Ro3 {

namespace {

constexpr float kGravity = 9.81f;
// Stance units per second: going from the middle, 0.5, to either end takes about 0.37 seconds.
constexpr float kStanceSpeed = 1.35f;

float Clamp(float value, float low, float high)
{
    // A value that is not a number fails both comparisons and is returned as it is, so
    // UpdateStanceLevel tests for it before clamping.
    return value < low ? low : (value > high ? high : value);
}

// The rotation as a unit axis and an angle in [0, π]; no turn gives (1, 0, 0) and 0.
void ToAxisAngle(const Matrix3f& rotation, Vector3f& axis, float& angle)
{
    const float trace = rotation(0, 0) + rotation(1, 1) + rotation(2, 2);
    // The trace of a rotation is 1 + 2 cos(angle): a quarter turn has trace 1 and cosine 0.
    // Rounding can push the cosine slightly past 1, where acos has no result, hence the clamp.
    const float cosine = Clamp(0.5f * (trace - 1.0f), -1.0f, 1.0f);
    angle = std::acos(cosine);
    axis = Vector3f(1.0f, 0.0f, 0.0f);
    if (!(angle > 0.0f))
        return;
    if (angle < Mathf::PI) {
        // These differences equal 2 sin(angle) times the axis. They vanish towards a half turn,
        // which is why that case needs the other route below.
        axis = Vector3f(rotation(2, 1) - rotation(1, 2), rotation(0, 2) - rotation(2, 0),
                        rotation(1, 0) - rotation(0, 1));
        if (axis.Normalize() > 0.0f)
            return;
    }
    // A half turn: the axis from the largest diagonal element of (R + I) / 2.
    int largest = 0;
    if (rotation(1, 1) > rotation(largest, largest))
        largest = 1;
    if (rotation(2, 2) > rotation(largest, largest))
        largest = 2;
    Vector3f column = Vector3f(rotation(0, largest), rotation(1, largest), rotation(2, largest));
    column[largest] += 1.0f;
    if (column.Normalize() > 0.0f)
        axis = column;
    else
        axis = Vector3f(1.0f, 0.0f, 0.0f);
}

Matrix3f WorldInertia(const RigidBodyP2& body)
{
    // Needs mOrientationTranspose to match mOrientation; code that sets the orientation directly,
    // as PlaceBody does, has to refresh both.
    return body.mOrientation * body.mBodyInertia * body.mOrientationTranspose;
}

} // namespace

SkierControllerP2::SkierControllerP2(void* owner, RigidBodyP2* mainBody, PhysicsSkeletonP2* skeleton,
                                     PhysicsWorldP2* world, Bone* rootBone, HeightMapPolySoupP2* terrain,
                                     SkierAnchorJointP2* anchor, SkeletonBoneP2* firstSki, SkeletonBoneP2* secondSki,
                                     SkeletonBoneP2* firstPole, SkeletonBoneP2* secondPole,
                                     const int32_t animationIndices[ANIMATION_INDEX_COUNT], Node* modelNode,
                                     int32_t randomSeed)
    : mControlFlags{0, 0, 0, 0, 0}, mGateAnimationState(GATE_IDLE), mGateAnimationWeight(0.0f),
      mGateAnimationVariant(0), mFirstSkiLost(false), mSecondSkiLost(false), mPolesLost(false), mJumpPush(false),
      mRandomSeed(randomSeed), mRandom(new MwcRandom(static_cast<uint32_t>(randomSeed))),
      mSkiBones{firstSki, secondSki}, mPoleBones{firstPole, secondPole}, mFollowers{nullptr, nullptr, nullptr, nullptr},
      mModelNode(modelNode), mOwner(owner), mGroundContact(true), mGripMagnitude(0.0f), mSmoothedGrip(0.0f),
      mSmoothedGripTarget(0.0f), mStartFadeTime(0.5f), mTurnRate{30.0f, 100.0f, 150.0f},
      mGripStiffness{100.0f, 10.0f, 1.0f}, mGripLimit{0.4f, 1.0f, 3.0f}, mSkiFriction(0.01f),
      mFilteredAcceleration(0.0f, kGravity, 0.0f), mPreviousVelocity(0.0f, 0.0f, 0.0f), mJumpTimer(0.0f),
      mGroundDragBase(0.00075f), mAirDragBase(0.0015f), mGroundDrag(0.00075f), mAirDrag(0.0015f),
      mLevelTurnRate(100.0f), mLevelSkiFriction(0.01f), mLevelGripStiffness(10.0f), mLevelGripLimit(1.0f),
      mState(STATE_CREATED), mPushOffTimer(3.2f), mAnchor(anchor), mRootBone(rootBone), mAnimationIndices{},
      mBaseWeight(1.0f), mWorld(world), mGateAnimationTime(0.0f), mGateAnimationLength(0.0f), mGateFadeTime(0.0f),
      mStanceLevel(1), mStance(0.5f), mStanceBlendUpper(0.85f), mStanceBlendMiddle(0.7f), mLean(0.5f),
      mStanceBlend(0.7f), mTurn(0.0f), mTurnRamp(0.0f), mLateral(0.5f), mAir(0.0f),
      mFilteredLeanTarget(Mathf::PI / 2.0f), mFinishCurve(nullptr), mFinishAnimation(0), mFinishStartTime(0.0),
      mRunOutStartVelocity(0.0f, 0.0f, 0.0f), mRunOutStartSpeed(0.0f), mRunOutStartPoint(0.0f, 0.0f, 0.0f),
      mRunOutStartSpin(0.0f, 0.0f, 0.0f), mRunOutStartForward(0.0f, 0.0f, 0.0f), mRunOutDuration(0.0f),
      mRunOutJerk(0.0f), mSettled(true), mSettleTimer(-1.0f), mFinishFadeTime(0.0f), mFinishFade(false),
      mSkeleton(skeleton), mMainBody(mainBody), mTerrain(terrain), mRunOutReported(false)
{
    for (int32_t i = 0; i < ANIMATION_INDEX_COUNT; ++i)
        mAnimationIndices[i] = animationIndices[i];
    SkeletonBoneP2* carried[4] = {firstSki, secondSki, firstPole, secondPole};
    // Slots 0 and 1 follow the skis, 2 and 3 the poles; the equipment functions rely on this
    // order. A missing piece leaves its slot null.
    for (int32_t i = 0; i < 4; ++i)
        if (carried[i] != nullptr)
            mFollowers[i] = new BodyNodeFollowerP2(carried[i]->mOwnNode.Get(), carried[i]->mBody);
    if (Mixer* mixer = GetMixer())
        for (int32_t i = 0; i < mAnimationIndices[BASE_COUNT]; ++i)
            mixer->PlayAnimation(i, true, 0.0f, 0.0f, 1.0f, 0.0f, true);
}

// Deletes only the followers and the random generator, which the constructor created; the bodies,
// joints, skeleton and world are left to their owners.
SkierControllerP2::~SkierControllerP2()
{
    for (BodyNodeFollowerP2* follower : mFollowers) {
        // A follower still carrying a lost ski must not be called by the world after this.
        if (follower != nullptr && mWorld != nullptr && mWorld->HasStepListener(follower))
            mWorld->RemoveStepListener(follower);
        delete follower;
    }
    delete mRandom;
}

Mixer* SkierControllerP2::GetMixer() const
{
    return mRootBone ? mRootBone->GetMixer() : nullptr;
}

double SkierControllerP2::GetPhysicsTime() const
{
    // The skeleton's clock, which a rewind leaves where the run had it.
    if (mSkeleton != nullptr)
        return mSkeleton->GetClock();
    // The product is formed in double so that the time keeps its precision as the step count
    // grows: 250 steps of 0.01 seconds from a start time of 0 give 2.5.
    return mWorld->GetStartTime() + static_cast<double>(mWorld->GetStepCount()) * static_cast<double>(mWorld->GetStep());
}

float SkierControllerP2::GroundHeight(const Vector3f& point, Vector3f& normal, bool exact) const
{
    // Without a terrain the ground is the level plane at height 0, so callers always get a usable
    // normal.
    normal = Vector3f(0.0f, 1.0f, 0.0f);
    if (mTerrain == nullptr)
        return 0.0f;
    int32_t surface = 0;
    return mTerrain->GetHeight(point, normal, surface, exact);
}

void SkierControllerP2::SetControl(int32_t control, bool held)
{
    if (control >= 0 && control < CONTROL_COUNT)
        mControlFlags[control] = held ? 1 : 0;
}

bool SkierControllerP2::GetControl(int32_t control) const
{
    return control >= 0 && control < CONTROL_COUNT && mControlFlags[control] != 0;
}

void SkierControllerP2::ApplyAcceleration(const Vector3f& acceleration)
{
    // The force is scaled by the mass, so the main body gets the same acceleration that is passed
    // to the skeleton and the anchor joint need not make up a difference.
    mMainBody->AddForce(acceleration * mMainBody->mMass);
    mSkeleton->ApplyAcceleration(acceleration);
}

// ---- The step

void SkierControllerP2::ApplyForces(PhysicsWorldP2& world)
{
    const float dt = world.GetStep();
    if (mState == STATE_PUSH_OFF) {
        // The timer is handled before the switch, so the step in which it drops below 0 is already
        // treated as racing.
        mPushOffTimer -= dt;
        if (mPushOffTimer < 0.0f) {
            if (Mixer* mixer = GetMixer())
                mixer->StopAnimation(mAnimationIndices[START_SEQUENCE_BASE] + 2);
            StartRacing();
        }
    }
    // Has to come before the switch, because ApplySkiingForces reads the level values set here.
    // The stance keys are handled inside the switch, so a changed stance affects turning, grip and
    // drag one step later.
    UpdateStanceLevel();
    switch (mState) {
    case STATE_PUSH_OFF:
        StartPush();
        FilterAcceleration();
        UpdateBlendParameters();
        break;
    case STATE_RACING:
        SettleAfterReset();
        FilterAcceleration();
        ApplySkiingForces();
        UpdateBlendParameters();
        break;
    case STATE_RUN_OUT:
        FilterAcceleration();
        FollowFinishCurve();
        // The stance rises by 1 per second, and UpdateStanceLevel cuts it back to 1 on the next
        // step, so a run-out started at 0.5 reaches the upper end after half a second.
        mStance += dt;
        UpdateBlendParameters();
        break;
    case STATE_RUN_OUT_END:
        FollowFinishCurve();
        FilterAcceleration();
        mStance += dt;
        UpdateFinishAnimation();
        UpdateBlendParameters();
        break;
    default:
        break;
    }
}

void SkierControllerP2::UpdateStanceLevel()
{
    // A stance that is not a number would make the level's index undefined.
    if (!(mStance >= 0.0f))
        mStance = 0.0f;
    mStance = Clamp(mStance, 0.0f, 1.0f);
    // Doubling maps the stance onto levels 0 to 2. A stance of 0.5 gives whole 1 and rest 0, so
    // level 1; 0.85 gives whole 1 and rest 0.7, so level 2; 0.75 gives rest 0.5 and keeps the old
    // level. At 1.0 whole is held at 1, so rest becomes 1 and the level 2, the last index of the
    // level tables.
    int32_t whole = static_cast<int32_t>(std::floor(2.0f * mStance));
    if (whole > 1)
        whole = 1;
    const float rest = 2.0f * mStance - static_cast<float>(whole);
    // Between 0.4 and 0.6 the level stays: the hysteresis keeps it from flickering.
    if (rest < 0.4f)
        mStanceLevel = whole;
    else if (rest > 0.6f)
        mStanceLevel = whole + 1;
    mLevelTurnRate = mTurnRate[mStanceLevel];
    mLevelGripStiffness = mGripStiffness[mStanceLevel];
    mLevelGripLimit = mGripLimit[mStanceLevel];
    mLevelSkiFriction = mSkiFriction;
    // Level 0 gives k = 0 and w = 1, level 1 gives k = 0.52 and w = 2.9, and level 2 gives k =
    // 1.37 and w of about 6. With the starting ground base of 0.00075, level 1 therefore has a
    // ground drag of 0.002175.
    float k = 0.85f * static_cast<float>(mStanceLevel) - 0.33f;
    if (k < 0.0f)
        k = 0.0f;
    const float w = k / 0.52f * 1.9f + 1.0f;
    mGroundDrag = mGroundDragBase * w;
    mAirDrag = mAirDragBase * w;
}

void SkierControllerP2::SettleAfterReset()
{
    // ResetPose leaves the joints stiff and sets the timer to 0.5. Once it has run below 0 the
    // joints are loosened, and mSettled keeps this from being repeated on every later step.
    if (mSettleTimer < 0.0f && !mSettled) {
        mSkeleton->SetEnabled(true);
        mAnchor->mRigid = false;
        mSkeleton->SetPoseJointsSnap(false);
        mSettled = true;
    } else if (mSettleTimer > 0.0f) {
        mSettleTimer -= mWorld->GetStep();
    }
}

void SkierControllerP2::StartPush()
{
    const Vector3f forward = mMainBody->mOrientation.GetColumn(2);
    ApplyAcceleration(forward * 0.8f);
    // Damp the spin about the body's vertical axis.
    const Vector3f up = mMainBody->mOrientation.GetColumn(1);
    // The torque is 20 times the angular momentum about that axis, so the remaining spin dies away
    // at a rate of 20 per second, whatever the body's inertia.
    mMainBody->mTorque -= up * mMainBody->mAngularMomentum.Dot(up) * 20.0f;
    // The weight stays 0 until the last mStartFadeTime seconds of the push and then rises to 1:
    // with 0.5 and 0.25 seconds left it is 0.5. The start animation gets the rest, so the two
    // weights add up to 1.
    mBaseWeight = Clamp((mStartFadeTime - mPushOffTimer) / mStartFadeTime, 0.0f, 1.0f);
    if (Mixer* mixer = GetMixer())
        mixer->SetAnimationWeight(mAnimationIndices[START_SEQUENCE_BASE] + 2, 1.0f - mBaseWeight);
}

void SkierControllerP2::FilterAcceleration()
{
    const Vector3f velocity = mMainBody->mLinearMomentum * mMainBody->mInverseMass;
    const Vector3f acceleration = (velocity - mPreviousVelocity) / mWorld->GetStep();
    // Each step takes in 8 percent of the new value: a steady acceleration of 10 gives 0.8 after
    // one step from rest and 1.536 after two. The weights are per step, so a different step length
    // changes how quickly the filter responds.
    mFilteredAcceleration = mFilteredAcceleration * 0.92f + acceleration * 0.08f;
    mPreviousVelocity = velocity;
}

void SkierControllerP2::ApplySkiingForces()
{
    const float dt = mWorld->GetStep();
    RigidBodyP2& body = *mMainBody;
    UpdateGateAnimation();

    Vector3f normal;
    const float ground = GroundHeight(body.mPosition, normal, true);
    const float height = body.mPosition.y - ground;
    mGroundContact = height < 0.3f;

    const bool turnPositive = mControlFlags[TURN_POSITIVE] != 0;
    const bool turnNegative = mControlFlags[TURN_NEGATIVE] != 0;
    // Both turn keys ramp the turn alike; only the torque's sign tells them apart.
    for (bool held : {turnPositive, turnNegative}) {
        if (!held)
            continue;
        // A falling ramp left over from releasing the key is dropped, so a new press acts at once.
        // The turn then closes a growing share of its distance to 1: with steps of 0.01 seconds
        // the ramp goes 0.002, 0.004 and the turn 0.002, 0.005992. Holding both keys advances the
        // ramp twice per step.
        if (mTurnRamp < 0.0f)
            mTurnRamp = 0.0f;
        mTurnRamp += 0.2f * dt;
        mTurn += mTurnRamp * (1.0f - mTurn);
    }
    if (!turnPositive && !turnNegative) {
        // On release the ramp turns negative and the turn shrinks by a growing fraction of itself,
        // so it fades slowly at first and then faster. With steps of 0.01 seconds the first step
        // multiplies it by 0.995.
        if (mTurnRamp > 0.0f)
            mTurnRamp = 0.0f;
        mTurnRamp -= 0.5f * dt;
        mTurn += mTurn * mTurnRamp;
        if (mTurn < 0.0f)
            mTurn = 0.0f;
    }
    mTurnRamp = Clamp(mTurnRamp, -1.0f, 1.0f);

    const bool stanceDown = mControlFlags[STANCE_DOWN] != 0;
    const bool stanceUp = mControlFlags[STANCE_UP] != 0;
    if (stanceDown)
        mStance -= kStanceSpeed * dt;
    if (stanceUp)
        mStance += kStanceSpeed * dt;
    // With no stance key held the stance returns to the middle and stops exactly there: 0.51 with
    // a step of 0.0135 becomes 0.5 and does not swing past it. Holding both keys cancels out and
    // also suspends this return.
    if (!stanceDown && !stanceUp) {
        const float step = kStanceSpeed * dt;
        if (mStance > 0.5f)
            mStance = mStance - step < 0.5f ? 0.5f : mStance - step;
        else if (mStance < 0.5f)
            mStance = mStance + step > 0.5f ? 0.5f : mStance + step;
    }
    mStance = Clamp(mStance, 0.0f, 1.0f);

    if (mControlFlags[JUMP] != 0)
        mJumpTimer += dt;
    else
        mJumpTimer = 0.0f;

    const Vector3f velocity = body.mLinearMomentum * body.mInverseMass;
    float drag = mAirDrag;
    if (mGroundContact) {
        // Holding the jump key for between 0.7 and 1.0 seconds presses the body against the slope;
        // a shorter or longer hold adds no force. mJumpPush is only updated on the ground, so in
        // the air it keeps its last value.
        if (mJumpTimer > 0.7f && mJumpTimer < 1.0f) {
            body.AddForce(normal * (-7.0f * body.mMass));
            mJumpPush = true;
        } else {
            mJumpPush = false;
        }
        const Vector3f localX = body.mOrientation.GetColumn(0);
        const Vector3f localZ = body.mOrientation.GetColumn(2);
        // The body's axes are projected into the slope's plane, so grip and glide friction do not
        // push into or off the ground.
        Vector3f side = localX - normal * localX.Dot(normal);
        side.Normalize();
        const Vector3f forward = localZ - normal * localZ.Dot(normal);

        // Drawn on every ground step, even without a turn key, so the generator's sequence does
        // not depend on steering. RestoreState puts its state back, and a replay from there draws
        // the same numbers.
        const float noise = static_cast<float>(mRandom->NextUnit());
        float angle = (mLevelTurnRate + noise) * Mathf::PI / 180.0f * dt;
        // The negative key wins when both are held.
        if (turnNegative)
            angle = -angle;
        else if (!turnPositive)
            angle = 0.0f;
        // A change of spin of exactly the turn angle per step about the normal.
        body.mTorque += WorldInertia(body) * normal * angle / dt;

        const float lateralSpeed = velocity.Dot(side);
        const float proportional = mLevelGripStiffness * -lateralSpeed;
        const float limit = mLevelGripLimit * kGravity;
        // The acceleration that would stop the sideways slip within one step, capped by the level:
        // slipping at 0.5 with a step of 0.01 would need 50, but level 1 allows 9.81.
        const float full = Clamp(-lateralSpeed / dt, -limit, limit);
        const float grip = std::fabs(proportional) < std::fabs(full) ? full : proportional;
        ApplyAcceleration(side * grip);
        mGripMagnitude = std::fabs(grip);
        mSmoothedGrip = 0.9f * mSmoothedGrip + 0.1f * grip;
        mSmoothedGripTarget = 0.9f * mSmoothedGripTarget + 0.1f * full;

        ApplyAcceleration(forward * (-mLevelSkiFriction * forward.Dot(velocity)));
        drag = mGroundDrag;
    }
    Vector3f direction = velocity;
    const float speed = direction.Normalize();
    // Grows with the square of the speed: at 20 on the ground at level 1 the starting drag of
    // 0.002175 slows the skier by 0.87. The same formula serves in the air with mAirDrag.
    ApplyAcceleration(direction * (-drag * speed * speed));

    const Vector3f spin = body.mWorldInverseInertia * body.mAngularMomentum;
    // This damping bounds the turn. At level 1 the turn torque adds about 100 degrees per second
    // of spin each second and the damping removes twice the spin, so these two alone settle near
    // 50 degrees per second.
    body.mTorque -= WorldInertia(body) * (spin * 2.0f);
}

// ---- The finish run-out

Vector3f SkierControllerP2::GetFinishPathPoint(float t) const
{
    const float distance = mRunOutStartSpeed * t + mRunOutJerk * t * t * t / 6.0f;
    // Starts on the straight line along the body's heading and is fully on the curve after half
    // the duration, so the path does not jump at the finish. In a run-out of 2 seconds both count
    // equally at 0.5 seconds. Needs a curve and a duration above 0.
    float blend = 2.0f * t / mRunOutDuration;
    if (blend > 1.0f)
        blend = 1.0f;
    const Vector3f onCurve = mFinishCurve->GetPosition(distance);
    const Vector3f straight = mRunOutStartPoint + mRunOutStartForward * distance;
    return onCurve * blend + straight * (1.0f - blend);
}

void SkierControllerP2::EndRunOutAtOnce(const char* reason)
{
    if (!mRunOutReported) {
        LogWarningTo(gLogPhysics, "SkierControllerP2::FollowFinishCurve: %s; the run-out ends at once", reason);
        mRunOutReported = true;
    }
    // A duration of 0 makes later FollowFinishCurve calls return before they use the curve or
    // divide by it.
    mRunOutDuration = 0.0f;
    mRunOutJerk = 0.0f;
    if (mState != STATE_RUN_OUT_END)
        EnterRunOutEnd();
}

void SkierControllerP2::EnterRunOutEnd()
{
    mAnchor->SetFollowAnimationHeight(false);
    mState = STATE_RUN_OUT_END;
    mMainBody->mDisabled = true;
    PlayPushOffAnimation(mFinishAnimation, 0.0f);
}

void SkierControllerP2::FollowFinishCurve()
{
    RigidBodyP2& body = *mMainBody;
    const float dt = mWorld->GetStep();
    // A start time of 0 marks a run-out that has not begun; StartFinish sets it. The first step
    // records the starting values here, and since they are part of the history record, a rewind
    // into the run-out continues it instead of starting afresh.
    if (mFinishStartTime == 0.0) {
        body.mNoTerrain = true;
        body.mNoGravity = true;
        mFinishStartTime = GetPhysicsTime();
        mRunOutStartVelocity = body.mLinearMomentum * body.mInverseMass;
        mRunOutStartVelocity.y = 0.0f;
        mRunOutStartSpeed = mRunOutStartVelocity.Length();
        // The path lies on the ground, 0.1 below the body along its own up axis; the target height
        // below adds the same 0.1 again.
        mRunOutStartPoint = body.mPosition - body.mOrientation.GetColumn(1) * 0.1f;
        mRunOutStartSpin = body.mWorldInverseInertia * body.mAngularMomentum;
        mRunOutStartForward = body.mOrientation.GetColumn(2);
        const float length = mFinishCurve != nullptr ? mFinishCurve->GetLength() : 0.0f;
        // T = 3L / 2V and j = -2V / T² have no meaning at a standstill or on an empty curve.
        if (mFinishCurve == nullptr || !(length > 0.0f)) {
            EndRunOutAtOnce("the finish curve is empty");
            return;
        }
        // Written as a negated comparison so that a speed that is not a number is turned away too.
        if (!(mRunOutStartSpeed >= SLOWEST_RUN_OUT)) {
            EndRunOutAtOnce("the skier crossed the finish too slowly to run out");
            return;
        }
        // The distance Vt + jt³/6 then ends exactly at the curve's length. With V = 15 and a
        // length of 20, T is 2 seconds and j is -7.5, and the distance at T is 30 - 10 = 20.
        mRunOutDuration = 3.0f * length / (2.0f * mRunOutStartSpeed);
        mRunOutJerk = -2.0f * mRunOutStartSpeed / (mRunOutDuration * mRunOutDuration);
    }
    if (!(mRunOutDuration > 0.0f))
        return;
    const float duration = mRunOutDuration;
    // Aims at the end of the coming step, because the momentum set below carries the body there
    // during that step. Past the duration it holds the last point.
    float t = static_cast<float>(GetPhysicsTime() - mFinishStartTime) + dt;
    if (t > duration)
        t = duration;

    const Vector3f point = GetFinishPathPoint(t);
    Vector3f direction;
    // The heading normally comes from the path point 0.1 seconds ahead. Near the end that point
    // would lie past the duration, where the distance formula runs backwards, so the curve's
    // tangent is used instead.
    if (duration < t + 0.1f) {
        const float distance = mRunOutStartSpeed * t + mRunOutJerk * t * t * t / 6.0f;
        if (!mFinishCurve->GetTangent(mFinishCurve->GetParameterAt(distance), direction))
            direction = mRunOutStartForward;
    } else {
        direction = GetFinishPathPoint(t + 0.1f) - point;
        direction.y = 0.0f;
    }
    direction.Normalize();

    Vector3f normal;
    Vector3f target = point;
    // The terrain answers 0 where it has no ground under the point (a finish
    // curve that runs past its edge): there the body keeps its height rather
    // than being pulled to 0, which threw it hundreds of metres in one step.
    const float ground = GroundHeight(point, normal, true);
    target.y = ground != 0.0f ? ground + 0.1f : body.mPosition.y;

    // The speed that closes the whole position error in one step: an offset of 0.02 with a step of
    // 0.01 adds 2. The momentum is replaced, not added to, so errors do not build up from step to
    // step.
    const Vector3f correction = (target - body.mPosition) / dt;
    body.mLinearMomentum = (direction * (mRunOutStartSpeed + mRunOutJerk * t) + correction) * body.mMass;

    Vector3f forward = direction - normal * direction.Dot(normal);
    forward.Normalize();
    // Up crossed with forward gives the x axis, which keeps the frame right-handed with the column
    // order used throughout: 0 side, 1 up, 2 forward.
    const Vector3f side = normal.Cross(forward);
    const Matrix3f targetFrame = Matrix3f::FromColumns(side, normal, forward);
    Vector3f axis;
    float angle = 0.0f;
    // The target frame times the transposed orientation is the turn still missing, in world axes.
    // The spin below covers it in one step: 5 degrees at a step of 0.01 become 500 degrees per
    // second.
    ToAxisAngle(targetFrame * body.mOrientationTranspose, axis, angle);
    body.mAngularMomentum = WorldInertia(body) * axis * angle / dt;

    // A run-out of 2 seconds changes state from 1.4 seconds on. The state test matters because
    // this function keeps running in the end state and would otherwise restart the finish
    // animation every step.
    if (t >= duration - 0.6f && mState != STATE_RUN_OUT_END)
        EnterRunOutEnd();
}

// ---- States

void SkierControllerP2::StartFinish(const SegmentedCurvef* curve, int32_t level)
{
    mFinishFadeTime = 0.0f;
    // Only the pointer is kept, so the curve has to outlive the run-out. It is not part of the
    // history record either, so a rewind leaves it as it stands.
    mFinishCurve = curve;
    mFinishStartTime = 0.0;
    mState = STATE_RUN_OUT;
    // The finish animations follow the base animations, so the base count is the index of the
    // first one and level selects among them.
    mFinishAnimation = mAnimationIndices[BASE_COUNT] + level;
    mSkeleton->SetPoseJointsSnap(true);
    mAnchor->DeactivateSkiJoints();
    mAnchor->mRigid = true;
    mAnchor->SetFollowAnimationHeight(true);
    // Only the root follows its body; the limbs take the animation.
    mSkeleton->SetPoseOutput(false);
    mFinishFade = true;
}

void SkierControllerP2::StartPushOff()
{
    mPushOffTimer = 3.2f;
    const int32_t start = mAnimationIndices[START_SEQUENCE_BASE];
    if (Mixer* mixer = GetMixer()) {
        mixer->StopAnimation(start);
        mixer->StopAnimation(start + 1);
    }
    PlayPushOffAnimation(start + 2, 8.0f);
    SetPolesLost(false);
    SetFirstSkiLost(false);
    SetSecondSkiLost(false);
    mSkeleton->SetRagdoll(false);
    mMainBody->mDisabled = false;
    mSkeleton->SetPoseJointsSnap(true);
    // The ski joints stay off during the push; StartRacing activates them again.
    mAnchor->DeactivateSkiJoints();
    mAnchor->mRigid = true;
    mBaseWeight = 0.0f;
    mState = STATE_PUSH_OFF;
}

void SkierControllerP2::StartRacing()
{
    mState = STATE_RACING;
    mMainBody->mDisabled = false;
    JointP2* skiJoints[2] = {mAnchor->GetFirstSkiJoint(), mAnchor->GetSecondSkiJoint()};
    for (JointP2* joint : skiJoints)
        if (joint != nullptr)
            mWorld->ActivateConstraint(joint);
    // Crash takes the anchor out of the active constraints, so it has to be activated again here
    // for a restart after a fall.
    mWorld->ActivateConstraint(mAnchor);
    mSkeleton->SetRagdoll(false);
    SetPolesLost(false);
    // Each call clears its own flag before CrashWithoutSkis looks at the pair, so giving both skis
    // back cannot cause a crash, although the state is already racing.
    SetFirstSkiLost(false);
    SetSecondSkiLost(false);
    mTurn = 0.0f;
    mTurnRamp = 0.0f;
    mStanceBlend = 0.7f;
    mLean = 0.5f;
    mLateral = 0.5f;
    SetBlendGrid(0.5f, 0.7f, 0.5f, 0.0f, mAir);
    for (JointP2* joint : skiJoints)
        if (joint != nullptr)
            joint->mRigid = true;
    mAnchor->mRigid = false;
    mSkeleton->SetPoseJointsSnap(false);
    // The root is first brought into place by the anchor, which needs a second body for that; the
    // snap then starts from the root bone and must come after it.
    if (mAnchor->mBodyB != nullptr)
        mAnchor->SolveRigid();
    mSkeleton->SnapToPose(mSkeleton->GetRootBone());
    mBaseWeight = 1.0f;
}

void SkierControllerP2::PlaceBody(const Vector3f& position, const Matrix3f& orientation, const Vector3f& velocity)
{
    RigidBodyP2& body = *mMainBody;
    body.mPosition = position;
    body.mOrientation = orientation;
    // The transpose and the world inverse inertia are derived from the orientation and must be
    // renewed with it, or the next torques would use the old attitude.
    body.mOrientationTranspose = orientation.Transpose();
    body.mWorldInverseInertia = body.mOrientation * body.mBodyInverseInertia * body.mOrientationTranspose;
    body.UpdateBounds();
    body.mDisabled = false;
    body.mLinearMomentum = velocity * body.mMass;
    body.mAngularMomentum = Vector3f(0.0f, 0.0f, 0.0f);
    // SolveRigid works on the anchor's frames, so they are first brought to the current animated
    // pose.
    mAnchor->UpdateAnchors();
    if (mAnchor->mBodyB != nullptr)
        mAnchor->SolveRigid();
    mSkeleton->SnapToPose(mSkeleton->GetRootBone());
}

void SkierControllerP2::ResetPose(const Vector3f& position, const Matrix3f& orientation, const Vector3f& velocity)
{
    PlaceBody(position, orientation, velocity);
    StartRacing();
    // Must follow StartRacing, which turns both of these off. The settling timer is set only after
    // the extra world step, so that step does not use up any of it.
    mAnchor->mRigid = true;
    mSkeleton->SetPoseJointsSnap(true);
    mWorld->Step(true);
    mSettleTimer = 0.5f;
    mSettled = false;
}

void SkierControllerP2::Crash()
{
    if (mGateAnimationState != GATE_IDLE) {
        if (Mixer* mixer = GetMixer())
            mixer->StopAnimation(mAnimationIndices[GATE_ANIMATION] + mGateAnimationVariant);
        mGateAnimationState = GATE_IDLE;
    }
    // A crash can come while a reset is still settling, before SettleAfterReset has enabled the
    // skeleton.
    mSkeleton->SetEnabled(true);
    mAnchor->DeactivateSkiJoints();
    mMainBody->mDisabled = true;
    mState = STATE_CRASHED;
    for (JointP2* joint : {mAnchor->GetFirstSkiJoint(), mAnchor->GetSecondSkiJoint()})
        if (joint != nullptr)
            joint->mRigid = false;
    mAnchor->mRigid = false;
    // Both poles come off in every crash, while the skis stay on unless they were already lost.
    SetPolesLost(true);
    mSkeleton->SetRagdoll(true);
    // Without this the anchor would go on tying the falling ragdoll to the disabled main body.
    mWorld->DeactivateConstraint(mAnchor);
}

// ---- Equipment

void SkierControllerP2::SetEquipmentLost(SkeletonBoneP2* bone, BodyNodeFollowerP2* follower, bool lost)
{
    if (bone == nullptr)
        return;
    if (lost) {
        // The node must leave its own parent before it hangs under the model node, and the way
        // back runs in reverse. Callers compare their flag first, so the same follower is not
        // registered twice.
        bone->Detach(*mWorld);
        if (mModelNode && bone->mOwnNode)
            mModelNode->AttachChild(bone->mOwnNode.Get());
        if (follower != nullptr)
            mWorld->AddStepListener(follower);
    } else {
        if (mModelNode && bone->mOwnNode)
            mModelNode->DetachChild(bone->mOwnNode.Get());
        bone->Attach(*mWorld);
        if (follower != nullptr)
            mWorld->RemoveStepListener(follower);
    }
}

void SkierControllerP2::SetFirstSkiLost(bool lost)
{
    if (mSkiBones[0] == nullptr || mFirstSkiLost == lost)
        return;
    // The flag is stored before CrashWithoutSkis runs, since that function reads both flags.
    mFirstSkiLost = lost;
    SetEquipmentLost(mSkiBones[0], mFollowers[0], lost);
    CrashWithoutSkis();
}

void SkierControllerP2::SetSecondSkiLost(bool lost)
{
    if (mSkiBones[1] == nullptr || mSecondSkiLost == lost)
        return;
    mSecondSkiLost = lost;
    SetEquipmentLost(mSkiBones[1], mFollowers[1], lost);
    CrashWithoutSkis();
}

void SkierControllerP2::CrashWithoutSkis()
{
    // While racing only the ski bones' pose joints tie the skeleton to the
    // skis (the anchor joint pulls with no force then): without both, nothing
    // would hold it, so the skier falls as a ragdoll.
    if (mFirstSkiLost && mSecondSkiLost && mState == STATE_RACING)
        Crash();
}

void SkierControllerP2::SetPolesLost(bool lost)
{
    if (mPolesLost == lost)
        return;
    mPolesLost = lost;
    SetEquipmentLost(mPoleBones[0], mFollowers[2], lost);
    SetEquipmentLost(mPoleBones[1], mFollowers[3], lost);
}

// A rewind to before a loss must hang the piece on the skeleton again (and
// one to after it take it off), or a regained piece would stay loose while
// its flag says otherwise, and the next loss would leave it alone. No crash
// here: the record's state is the one the skier had with that equipment.
void SkierControllerP2::RestoreEquipment(bool firstSkiLost, bool secondSkiLost, bool polesLost)
{
    if (mFirstSkiLost != firstSkiLost)
        SetEquipmentLost(mSkiBones[0], mFollowers[0], firstSkiLost);
    if (mSecondSkiLost != secondSkiLost)
        SetEquipmentLost(mSkiBones[1], mFollowers[1], secondSkiLost);
    if (mPolesLost != polesLost) {
        SetEquipmentLost(mPoleBones[0], mFollowers[2], polesLost);
        SetEquipmentLost(mPoleBones[1], mFollowers[3], polesLost);
    }
    mFirstSkiLost = firstSkiLost;
    mSecondSkiLost = secondSkiLost;
    mPolesLost = polesLost;
}

// ---- Rewinding

void SkierControllerP2::SaveState(SkierHistoryRecordP2& r) const
{
    // The record holds the controller's own values, the main body and a few switches of the
    // skeleton and anchor. A new member that influences the motion has to be added both here and
    // in RestoreState, or a rewind would keep its later value.
    for (int32_t i = 0; i < CONTROL_COUNT; ++i)
        r.controlFlags[i] = mControlFlags[i];
    r.firstSkiLost = mFirstSkiLost;
    r.secondSkiLost = mSecondSkiLost;
    r.polesLost = mPolesLost;
    r.jumpPush = mJumpPush;
    r.randomSeed = mRandomSeed;
    r.groundContact = mGroundContact;
    r.gripMagnitude = mGripMagnitude;
    r.smoothedGrip = mSmoothedGrip;
    r.smoothedGripTarget = mSmoothedGripTarget;
    r.startFadeTime = mStartFadeTime;
    r.filteredAcceleration = mFilteredAcceleration;
    r.previousVelocity = mPreviousVelocity;
    r.jumpTimer = mJumpTimer;
    r.groundDragBase = mGroundDragBase;
    r.airDragBase = mAirDragBase;
    r.groundDrag = mGroundDrag;
    r.airDrag = mAirDrag;
    r.levelTurnRate = mLevelTurnRate;
    r.levelSkiFriction = mLevelSkiFriction;
    r.levelGripStiffness = mLevelGripStiffness;
    r.levelGripLimit = mLevelGripLimit;
    r.gateAnimationTime = mGateAnimationTime;
    r.gateAnimationLength = mGateAnimationLength;
    r.gateFadeTime = mGateFadeTime;
    r.stanceLevel = mStanceLevel;
    r.stance = mStance;
    r.stanceBlendUpper = mStanceBlendUpper;
    r.stanceBlendMiddle = mStanceBlendMiddle;
    r.lean = mLean;
    r.stanceBlend = mStanceBlend;
    r.turn = mTurn;
    r.turnRamp = mTurnRamp;
    r.lateral = mLateral;
    r.air = mAir;
    r.filteredLeanTarget = mFilteredLeanTarget;
    r.finishAnimation = mFinishAnimation;
    r.finishStartTime = mFinishStartTime;
    r.runOutStartVelocity = mRunOutStartVelocity;
    r.runOutStartSpeed = mRunOutStartSpeed;
    r.runOutStartPoint = mRunOutStartPoint;
    r.runOutStartSpin = mRunOutStartSpin;
    r.runOutStartForward = mRunOutStartForward;
    r.runOutDuration = mRunOutDuration;
    r.runOutJerk = mRunOutJerk;
    r.settled = mSettled;
    r.settleTimer = mSettleTimer;
    r.finishFadeTime = mFinishFadeTime;
    r.finishFade = mFinishFade;
    // The seed alone would restart the sequence; the generator's current state lets it go on from
    // this very step.
    mRandom->GetState(r.randomState);
    mMainBody->SaveState(r.mainBody);
    r.state = mState;
    r.pushOffTimer = mPushOffTimer;
    r.baseWeight = mBaseWeight;
    r.gateAnimationState = mGateAnimationState;
    r.gateAnimationWeight = mGateAnimationWeight;
    r.gateAnimationVariant = mGateAnimationVariant;
    r.mainBodyDisabled = mMainBody->mDisabled ? 1 : 0;
    r.ragdoll = mSkeleton->IsRagdoll() ? 1 : 0;
    r.poseOutput = mSkeleton->GetPoseOutput() ? 1 : 0;
    r.followAnimationHeight = mAnchor->GetFollowAnimationHeight() ? 1 : 0;
}

void SkierControllerP2::RestoreState(const SkierHistoryRecordP2& r)
{
    for (int32_t i = 0; i < CONTROL_COUNT; ++i)
        mControlFlags[i] = r.controlFlags[i];
    // RestoreEquipment compares the record with the current flags to find the pieces that must
    // move, so those flags may not be overwritten before this call.
    RestoreEquipment(r.firstSkiLost != 0, r.secondSkiLost != 0, r.polesLost != 0);
    if (mSkeleton->IsRagdoll() != (r.ragdoll != 0))
        mSkeleton->SetRagdoll(r.ragdoll != 0);
    mSkeleton->SetPoseOutput(r.poseOutput != 0);
    mAnchor->SetFollowAnimationHeight(r.followAnimationHeight != 0);
    mJumpPush = r.jumpPush != 0;
    mRandomSeed = r.randomSeed;
    mGroundContact = r.groundContact != 0;
    mGripMagnitude = r.gripMagnitude;
    mSmoothedGrip = r.smoothedGrip;
    mSmoothedGripTarget = r.smoothedGripTarget;
    mStartFadeTime = r.startFadeTime;
    mFilteredAcceleration = r.filteredAcceleration;
    mPreviousVelocity = r.previousVelocity;
    mJumpTimer = r.jumpTimer;
    mGroundDragBase = r.groundDragBase;
    mAirDragBase = r.airDragBase;
    mGroundDrag = r.groundDrag;
    mAirDrag = r.airDrag;
    mLevelTurnRate = r.levelTurnRate;
    mLevelSkiFriction = r.levelSkiFriction;
    mLevelGripStiffness = r.levelGripStiffness;
    mLevelGripLimit = r.levelGripLimit;
    mGateAnimationTime = r.gateAnimationTime;
    mGateAnimationLength = r.gateAnimationLength;
    mGateFadeTime = r.gateFadeTime;
    // The level indexes tables of three entries, and a stance such as 0.75 makes UpdateStanceLevel
    // keep the old level, so a value outside 0 to 2 could otherwise be used as an index.
    mStanceLevel = r.stanceLevel < 0 ? 0 : (r.stanceLevel > 2 ? 2 : r.stanceLevel);
    mStance = r.stance;
    mStanceBlendUpper = r.stanceBlendUpper;
    mStanceBlendMiddle = r.stanceBlendMiddle;
    mLean = r.lean;
    mStanceBlend = r.stanceBlend;
    mTurn = r.turn;
    mTurnRamp = r.turnRamp;
    mLateral = r.lateral;
    mAir = r.air;
    mFilteredLeanTarget = r.filteredLeanTarget;
    mFinishAnimation = r.finishAnimation;
    mFinishStartTime = r.finishStartTime;
    mRunOutStartVelocity = r.runOutStartVelocity;
    mRunOutStartSpeed = r.runOutStartSpeed;
    mRunOutStartPoint = r.runOutStartPoint;
    mRunOutStartSpin = r.runOutStartSpin;
    mRunOutStartForward = r.runOutStartForward;
    mRunOutDuration = r.runOutDuration;
    mRunOutJerk = r.runOutJerk;
    // The joints' modes come back with the entry (the owner restores them),
    // so the settling is where the entry had it.
    mSettled = r.settled != 0;
    mSettleTimer = r.settleTimer;
    mFinishFadeTime = r.finishFadeTime;
    mFinishFade = r.finishFade != 0;
    mRandom->SetState(r.randomState);
    mMainBody->RestoreState(r.mainBody);
    // Set after the body's own restore, so that the recorded flag has the last word.
    mMainBody->mDisabled = r.mainBodyDisabled != 0;
    // The state is copied rather than entered through StartRacing or Crash, since those would
    // overwrite the equipment, blend values and weights just restored.
    mState = r.state;
    mPushOffTimer = r.pushOffTimer;
    mBaseWeight = r.baseWeight;
    mGateAnimationState = r.gateAnimationState;
    mGateAnimationWeight = r.gateAnimationWeight;
    mGateAnimationVariant = r.gateAnimationVariant;
}

} // namespace Ro3
