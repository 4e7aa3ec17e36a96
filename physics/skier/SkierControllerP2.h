#pragma once
// Turns the skier's input keys into motion. Every world step it applies the
// skiing forces to the main body (and, as accelerations, to every skeleton
// body), derives the blend parameters of the skier's animations from the
// motion and sets the animation weights that the skeleton's pose joints then
// follow. A small state machine: created, push-off, racing, finish run-out,
// crashed, end of the run-out. The turn noise comes from the controller's own
// seeded generator, whose state is part of the rewind history, so a replay of
// the same keys gives the same motion bit for bit.
#include "core/math/MathTypes.h"
#include "core/math/MwcRandom.h"
#include "core/objects/Ptr.h"
#include "core/scene/SegmentedCurve.h"
#include "physics/ConstraintP2.h"
#include "physics/skier/SkierHistoryRecordP2.h"
#include "scene/Node.h"
#include "scene/animation/Bone.h"

#include <cstdint>

namespace Ro3 {

class BodyNodeFollowerP2;
class HeightMapPolySoupP2;
class Mixer;
class PhysicsSkeletonP2;
class PhysicsWorldP2;
class RigidBodyP2;
class SkeletonBoneP2;
class SkierAnchorJointP2;

class SkierControllerP2 : public ConstraintP2 {
public:
    enum Control { TURN_POSITIVE = 0, TURN_NEGATIVE, STANCE_UP, STANCE_DOWN, JUMP, CONTROL_COUNT };
    enum State {
        STATE_CREATED = 0,
        STATE_PUSH_OFF = 1,
        STATE_RACING = 2,
        STATE_RUN_OUT = 3,
        STATE_CRASHED = 4,
        STATE_RUN_OUT_END = 5
    };
    enum GateAnimationState { GATE_FADE_IN = 0, GATE_PLAYING = 1, GATE_FADE_OUT = 2, GATE_IDLE = 3 };
    // Indices of the animation indices array.
    enum AnimationIndex {
        AIR_GRID_BASE = 0,
        BASE_COUNT,
        START_SEQUENCE_BASE,
        GATE_ANIMATION,
        READY_ANIMATION,
        ANIMATION_INDEX_COUNT
    };
    struct Landing {
        bool found;
        float time;
        bool slow;
    };

    // The owner is not read. Builds the four node followers of the skis and
    // poles and starts every base animation looping at weight 0.
    SkierControllerP2(void* owner, RigidBodyP2* mainBody, PhysicsSkeletonP2* skeleton, PhysicsWorldP2* world,
                      Bone* rootBone, HeightMapPolySoupP2* terrain, SkierAnchorJointP2* anchor,
                      SkeletonBoneP2* firstSki, SkeletonBoneP2* secondSki, SkeletonBoneP2* firstPole,
                      SkeletonBoneP2* secondPole, const int32_t animationIndices[ANIMATION_INDEX_COUNT],
                      Node* modelNode, int32_t randomSeed);
    ~SkierControllerP2() override;

    // ---- The step
    void ApplyForces(PhysicsWorldP2& world) override;
    void PrepareSolve(PhysicsWorldP2& world) override { (void)world; }
    bool CanDeactivate() const override { return false; }
    bool CanActivate() const override { return false; }

    void SetControl(int32_t control, bool held);
    bool GetControl(int32_t control) const;

    // ---- States
    void StartPushOff();
    void StartRacing();
    void ResetPose(const Vector3f& position, const Matrix3f& orientation, const Vector3f& velocity);
    void PlaceBody(const Vector3f& position, const Matrix3f& orientation, const Vector3f& velocity);
    void Crash();
    void StartFinish(const SegmentedCurvef* curve, int32_t level);
    // Losing the second ski of the two while racing crashes the skier.
    void SetFirstSkiLost(bool lost);
    void SetSecondSkiLost(bool lost);
    void SetPolesLost(bool lost);
    void ApplyAcceleration(const Vector3f& acceleration);

    // ---- Rewinding
    void SaveState(SkierHistoryRecordP2& record) const;
    // As saved. The joints' active list and rigid flags are the owner's to
    // put back (they belong to the world); the animation layers too.
    void RestoreState(const SkierHistoryRecordP2& record);

    // ---- Animation blending
    void UpdateBlendParameters();
    void SetBlendGrid(float lean, float stanceBlend, float lateral, float turn, float air);
    float GetStanceBlend() const;
    Landing PredictLanding() const;
    void PlayStartAnimation(float startTime);
    void PlayReadyAnimation(float startTime);
    void SetBlendWeight(float weight);
    void PlayPushOffAnimation(int32_t index, float offset);
    void SnapToAnimation();
    // The skier's names for the same: its hidden start animation is the
    // ready animation, and before the start the skeleton takes the animated pose.
    void PlayEasterEggAnimation(float startTime) { PlayReadyAnimation(startTime); }
    void ApplyAnimatedPose() { SnapToAnimation(); }
    void PlayGateAnimation();
    void UpdateGateAnimation();
    void UpdateFinishAnimation();

    // ---- Parts of the step, open for the owner's and the tests' use
    void UpdateStanceLevel();
    void ApplySkiingForces();
    void FollowFinishCurve();
    // The run-out's path point at time t since its start.
    Vector3f GetFinishPathPoint(float t) const;

    int32_t GetState() const { return mState; }
    Mixer* GetMixer() const;
    PhysicsSkeletonP2* GetSkeleton() const { return mSkeleton; }
    SkierAnchorJointP2* GetAnchor() const { return mAnchor; }
    RigidBodyP2* GetMainBody() const { return mMainBody; }
    BodyNodeFollowerP2* GetFollower(int32_t index) const { return mFollowers[index]; }

    // Below this start speed (m/s) the run-out does not follow the curve.
    static constexpr float SLOWEST_RUN_OUT = 1.0f;

    // Fields in the order of the controller's record.
    uint8_t mControlFlags[CONTROL_COUNT];
    int32_t mGateAnimationState;
    float mGateAnimationWeight;
    int32_t mGateAnimationVariant;
    bool mFirstSkiLost;
    bool mSecondSkiLost;
    bool mPolesLost;
    bool mJumpPush;
    int32_t mRandomSeed;
    MwcRandom* mRandom;
    SkeletonBoneP2* mSkiBones[2];
    SkeletonBoneP2* mPoleBones[2];
    // First ski, second ski, first pole, second pole.
    BodyNodeFollowerP2* mFollowers[4];
    Ptr<Node> mModelNode;
    void* mOwner;
    bool mGroundContact;
    float mGripMagnitude;
    float mSmoothedGrip;
    float mSmoothedGripTarget;
    float mStartFadeTime;
    // Degrees per second, per stance level.
    float mTurnRate[3];
    float mGripStiffness[3];
    // In units of g.
    float mGripLimit[3];
    float mSkiFriction;
    Vector3f mFilteredAcceleration;
    Vector3f mPreviousVelocity;
    float mJumpTimer;
    float mGroundDragBase;
    float mAirDragBase;
    float mGroundDrag;
    float mAirDrag;
    float mLevelTurnRate;
    float mLevelSkiFriction;
    float mLevelGripStiffness;
    float mLevelGripLimit;
    int32_t mState;
    float mPushOffTimer;
    SkierAnchorJointP2* mAnchor;
    Ptr<Bone> mRootBone;
    int32_t mAnimationIndices[ANIMATION_INDEX_COUNT];
    float mBaseWeight;
    PhysicsWorldP2* mWorld;
    float mGateAnimationTime;
    float mGateAnimationLength;
    float mGateFadeTime;
    int32_t mStanceLevel;
    float mStance;
    float mStanceBlendUpper;
    float mStanceBlendMiddle;
    float mLean;
    float mStanceBlend;
    float mTurn;
    float mTurnRamp;
    float mLateral;
    float mAir;
    float mFilteredLeanTarget;
    const SegmentedCurvef* mFinishCurve;
    int32_t mFinishAnimation;
    double mFinishStartTime;
    Vector3f mRunOutStartVelocity;
    float mRunOutStartSpeed;
    Vector3f mRunOutStartPoint;
    Vector3f mRunOutStartSpin;
    Vector3f mRunOutStartForward;
    float mRunOutDuration;
    float mRunOutJerk;
    // Set until a reset: the reset's own step must not end the settling it starts.
    bool mSettled;
    // Seconds until the physics takes over after a reset; negative when none runs.
    float mSettleTimer;
    float mFinishFadeTime;
    bool mFinishFade;
    PhysicsSkeletonP2* mSkeleton;
    RigidBodyP2* mMainBody;
    HeightMapPolySoupP2* mTerrain;

private:
    void StartPush();
    void FilterAcceleration();
    void SettleAfterReset();
    void SetEquipmentLost(SkeletonBoneP2* bone, BodyNodeFollowerP2* follower, bool lost);
    void CrashWithoutSkis();
    // The lost flags of a restored record, with the bones and nodes to match.
    void RestoreEquipment(bool firstSkiLost, bool secondSkiLost, bool polesLost);
    // The run-out cannot follow the curve: straight to its end, once reported.
    void EndRunOutAtOnce(const char* reason);
    void EnterRunOutEnd();
    double GetPhysicsTime() const;
    // Terrain height under the point with its normal; (0, 1, 0) without terrain.
    float GroundHeight(const Vector3f& point, Vector3f& normal, bool exact) const;

    bool mRunOutReported;
};

} // namespace Ro3
