#pragma once
// The racer on the slope: the player's own skier and every skier that replays
// a race record (ghosts, replays, live opponents, validation runs). Each
// simulated skier owns a physics world of its own in which it meets only the
// course (terrain, walls, banners, flags): a skeleton of sixteen bodies over
// the model's animated bones, the main body that carries the skis, the joint
// between them and the controller that turns the five control keys into
// motion. It steps in fixed 0.01 s steps, fed with nothing but keys stamped
// with their step ("frame"), so that a replay of the same keys gives the same
// run bit for bit; the race rules judge every step and write the results into
// the skier's own race record.
//
// Operations are spread over files by concern: Skier.cpp (construction,
// set-up, teardown, queries), SkierPhysics.cpp (the physics set-up),
// SkierStepping.cpp (keys, the step, start position, rewind and history),
// SkierRaceRules.cpp (the race rules, falls and contacts).
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "physics/ContactListenerP2.h"
#include "race/records/RaceData.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/animation/Bone.h"
#include "skier/avatar/Avatar.h"
#include "effects/particles/ParticleEmitter.h"
#include "effects/particles/ParticleSystem.h"
#include "skier/frame/SkierFrameRules.h"
#include "skier/frame/SkierSounds.h"
#include "skier/skier/SkierHistoryEntry.h"
#include "skier/skier/SkierParameterSets.h"
#include "skier/model/SkierModel.h"
#include "skier/model/TerrainShadowGround.h"
#include "skier/trails/RacingLines.h"
#include "skier/trails/SkierTracks.h"
#include "skier/trails/TrailRacer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ro3 {

template <class Real> class SegmentedCurve;
using SegmentedCurvef = SegmentedCurve<float>;
class CollisionSetP2;
struct OrientedBox;
class PhysicsDebugViewP2;
class GeometricSchapeP2;
class LogCategory;
class PhysicsSkeletonP2;
class PhysicsWorldP2;
class RigidBodyP2;
class SkeletonBoneP2;
class SkierAnchorJointP2;
class SkierControllerP2;
class SkierFlagRace;
class SkierRaceHost;
class StepListenerGroupP2;
class SkierResource;
class TrackResource;

class Skier : public Avatar, public ContactListenerP2, public TrailRacer {
public:
    // Control keys as the race record stores them.
    enum Key { KEY_LEFT = 0, KEY_RIGHT = 1, KEY_ACCEL = 2, KEY_BRAKE = 3, KEY_JUMP = 4, KEY_COUNT = 5 };
    // A rewind left this pair (pressed, released) in the record.
    static constexpr int32_t KEY_REWIND = 255;
    // Body kinds, read by the contact report.
    enum BodyKind { KIND_SKELETON = 0, KIND_CORE = 1, KIND_SKIS = 2, KIND_BOUNDARY = 3, KIND_FLAG = 4, KIND_OTHER = 5 };
    static constexpr int32_t kSkeletonBodyCount = 16;
    // Every 500 steps the main body's state goes into the record and a
    // history entry is taken.
    static constexpr uint32_t kSnapshotInterval = 500;
    static constexpr int32_t kHistoryRoom = 120;
    // The controller's turn noise starts from this seed in every run and
    // every replay, so a record needs no seed of its own.
    static constexpr int32_t kControllerSeed = 0x5EED;
    static constexpr float kStepSeconds = 0.01f;
    static constexpr float kGravityY = -5.41f;
    // How high a foot's body rides above the snow while the skier is on its skis.
    static constexpr float kFootBodyHeight = 0.1f;

    // The player's skier. The race-data type comes from the race type.
    Skier(SkierRaceHost* host, Object* playerInfo, Object* appearanceSettings, int32_t trackId, int32_t weatherId,
          int32_t raceType, int32_t credit, int32_t bestFinishTimeBefore);
    // A skier replaying the source record; with noSimulation it has no
    // physics and never steps.
    Skier(SkierRaceHost* host, RaceData* source, bool noSimulation);
    ~Skier() override;
    Skier(const Skier&) = delete;
    Skier& operator=(const Skier&) = delete;

    // ---- Set-up and teardown
    void Setup(SkierRaceHost* host);
    void ReleaseScene();
    // The controller's five parameter sets from the own record's ski settings.
    void ComputeParameterSets();

    // ---- Stepping (the racer operations of Avatar)
    void ReservedStepHook() override {}
    void ApplyKey(int32_t key, bool pressed);
    // The player's input: applied and written into the own record at the current frame.
    void ApplyKeyInput(int32_t key, bool pressed) override;
    void ReleaseAllKeys();
    // Developer keys, when pressed: 'p' toggles the physics debug view, 'k'
    // puts the skier at (0, 0, -5), upright and at rest.
    void HandleDebugKey(KeyEvent* event) override;
    bool IsDebugViewOn() const { return mDebugViewOn; }
    // The physics debug view drawn below the race scene while it is on.
    PhysicsDebugViewP2* GetDebugView() const { return mDebugView.get(); }
    void StartPhysics() override;
    void SetToStartPosition();
    int32_t GetStepsDue(double clock) override;
    void DoStep() override;
    void SetPose(const Matrix3f& orientation, const Vector3f& position) override;
    void ResetToTrack() override;
    void Beam() override;
    // Once per drawn frame: the model's brightness, the start sequence
    // before the race starts, the model's pose, then the snow spray and the
    // sounds of the frame (see FrameState).
    void UpdateFrame(double clock) override;
    // Set by the race: the start sequence plays the hidden animation, blended
    // in over half a second, in place of the start animation.
    void SetEasterEgg(bool on) override { mEasterEgg = on; }
    bool HasEasterEgg() const { return mEasterEgg; }
    // Only before the start: the start sets the racing pose's weights itself,
    // and the start animation's weight must not come back into a run.
    void SetSkeletonBlendWeight(float weight) override;
    bool HasStartAnimationBegun() const { return mStartAnimationBegun; }
    double GetStartAnimationTime() const { return mStartAnimationTime; }
    // How long the start sequence poses the skier from its first frame (or
    // from the moment the hidden animation began); then the pose holds.
    static constexpr double kStartAnimationSeconds = 6.36;
    static constexpr double kEasterEggSeconds = 5.44;
    // The model's alpha, and the sounds' volume with it.
    void SetFadeFactor(float fadeFactor) override;
    void SetVolume(float volume) override;
    void PauseSounds(bool paused) override;
    // Takes the channels of the model's sound nodes into the skier's sound
    // group, silent; part of the set-up, run again when the model's sounds change.
    void SetupSounds();
    // Below 1 the model's shadow goes; from 1 on the model casts one.
    void SetShadowLevel(int32_t shadowLevel) override;
    void UpdateModel(double clock) override;
    // The race rules over the step, then the step's pose into the old
    // skeleton and the trails laid under it.
    void OnStepEnd(double worldTime) override;

    // ---- The model and the trails
    // Takes the model out of the scene (and its sounds silent), or puts it
    // back below the scene's "skier" node.
    void AttachToScene();
    SkierModel* GetSkierModel() const { return mModel.Get(); }
    bool IsModelDetached() const { return mModelDetached; }
    int32_t GetShadowLevel() const { return mShadowLevel; }
    SkierTracks* GetSkierTracks() const { return mTracks.Get(); }
    RacingLines* GetRacingLines() const { return mRacingLines.Get(); }

    // What the last drawn frame set for the model, the spray emitters and
    // the sound channels.
    struct FrameState {
        float brightness = 0.0f;
        float windVolume = 0.0f;
        int32_t windFrequency = 0;
        float speed = 0.0f;
        bool onGround = false;
        SkierFrameRules::GroundShares shares{0.0f, 0.0f, 0.0f, 0.0f};
        SkierFrameRules::GroundSounds ground{false, false, false, false};
        SkierFrameRules::Spray spray{0.0f, {0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        // How often the landing sound has played.
        int32_t landings = 0;
        // The animated pose's weight in the drawn pose (the rest is the pose before the last step).
        float blendWeight = 1.0f;
        // How far the drawn skier is lowered onto the snow past the finish.
        float groundDrop = 0.0f;
    };
    const FrameState& GetFrameState() const { return mFrame; }
    // Snow of ski 1 and 2 (0, 1), then solid snow (2, 3); null without spray.
    LineEmitter* GetSprayEmitter(int32_t index) const
    {
        return index >= 0 && index < 4 ? mSprayEmitters[index].Get() : nullptr;
    }
    // The skis' lines of the frame: ground contact, the two lateral values
    // (A, B) and, per ski (ski 1 the right, ski 2 the left), the points 1
    // ahead of and 0.7 behind the ski node, 0.1 below it, along the foot
    // body's axis. The spray is thrown along them.
    struct SkiLines {
        bool onGround = false;
        float a = 0.0f;
        float b = 0.0f;
        Vector3f front[2] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
        Vector3f rear[2] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    };
    SkiLines GetSkiLines() const;
    float GetCurrentVolume() const { return mCurrentVolume; }
    const SkierSounds& GetSounds() const { return mSounds; }
    float GetFadeFactor() const { return mFadeFactor; }

    // ---- TrailRacer
    bool IsRacing() override;
    bool IsFaded() override;
    float GetFadeValue() override;
    float GetTrackStrength() override;
    bool HasGroundContact() override;
    float GetSquaredSpeed() override;
    Vector3f GetSideAxis() override;
    bool GetContactPoint(Contact contact, bool stepPose, Vector3f& position) override;

    // ---- Rewind
    void RestoreHistoryEntry(int32_t index);
    void RestoreHistoryAtFrame(int32_t frame);
    void TruncateAfterRewind();
    void SaveHistoryState(SkierHistoryEntry& entry);
    void RestoreHistoryState(const SkierHistoryEntry& entry);
    int32_t GetHistoryCount() const { return static_cast<int32_t>(mHistory.size()); }
    const SkierHistoryEntry& GetHistoryEntry(int32_t index) const { return mHistory[static_cast<size_t>(index)]; }
    size_t GetHistoryCapacity() const { return mHistory.capacity(); }

    // ---- Race rules
    void CheckRaceRules(const Vector3f& oldPos, const Vector3f& newPos, double stepStart,
                        double stepSeconds) override;
    void Crash();
    void BeamBack(float speed);
    int32_t GetSpeedValue() override;
    Vector3f GetMotion() override;

    // ---- Contact listener
    void OnContact(RigidBodyP2* body, RigidBodyP2* other, const Vector3f& offset, const Vector3f& impulse,
                   int32_t surfaceId) override;
    void ApplyContactImpulse(RigidBodyP2* body, RigidBodyP2* other, int32_t surfaceId, const Vector3f& impulse,
                             const Vector3f& offset) override;

    // ---- Records
    // The replay flag follows keepCopy.
    bool RestoreRaceData(bool keepCopy) override;

    // ---- Queries
    bool IsSimulated() const { return mSimulated; }
    bool IsDrawn() const { return mDrawn; }
    bool IsReplay() const { return mReplay; }
    // A replayed racer handed to the player takes the player's keys from now on.
    void SetReplay(bool replay) { mReplay = replay; }
    bool IsPhysicsRunning() override { return mPhysicsRunning; }
    bool HasCrossedFinish() const { return mCrossedFinish; }
    bool IsFallen() override;
    bool IsAirborne() override;
    int32_t GetFrame() override;
    double GetPhysicsTime() override;
    double GetRaceTime() const;
    double GetRecordDuration() const;
    bool IsAtRecordEnd() const;
    bool IsRecordEmpty() const;
    // The main body's position; the zero vector for a skier that is not simulated.
    Vector3f GetPosition() override;
    float GetSurface() const { return mSurface; }
    int32_t GetMissedFlags() const { return mMissedFlags; }
    double GetCrashTime() const { return mCrashTime; }
    int32_t GetPreCheckpointDistance() const { return mPreCheckpointDistance; }
    const SkierParameterSets& GetParameterSets() const { return mParameterSets; }

    PhysicsWorldP2* GetWorld() const { return mWorld.get(); }
    SkierControllerP2* GetController() const { return mController; }
    RigidBodyP2* GetMainBody() const { return mMainBody; }
    RigidBodyP2* GetRootBody() override { return mRootBody; }
    PhysicsSkeletonP2* GetSkeleton() const { return mSkeleton; }
    SkeletonBoneP2* GetSkeletonBone(int32_t index) const;
    Node* GetModelNode() const { return mModelNode.Get(); }
    Bone* GetAnimatedNode() const { return mAnimatedNode.Get(); }
    const std::vector<SegmentedCurvef*>& GetFinishCurves() const { return mFinishCurves; }
    // Walls, banners and flags: every course body the skier made.
    const std::vector<RigidBodyP2*>& GetCourseObjects() const { return mCourseObjects; }
    // The gate flags that a touch knocks into motion, two per gate (the gate's
    // second flag, then its first); null without physics.
    StepListenerGroupP2* GetFlagGroup() const { return mFlagGroup.get(); }
    SkierRaceHost* GetHost() const { return mHost; }

    // A pole body's frame at build time: the rotation of the pole node applied
    // to the axes of the box fitted to the pole mesh, its third axis the
    // longest and pointing back from the pole's far end to the hand.
    static Matrix3f ComputePoleFrame(const OrientedBox& box, const Matrix3f& nodeRotation);

    // The category "avatar", where the racer's code logs.
    static LogCategory& Log();

private:
    void InitFields();
    // ---- The model and the trails (SkierVisuals.cpp)
    void CreateModel();
    void CreateTrails();
    void AttachModel();
    void DetachModel();
    void CopyToOldSkeleton();
    void UpdateModelBones(double clock);
    // The shadow's groups under the bodies that carry their shapes.
    void PlaceShadow();
    float GetRunOutGroundDrop();
    // The model's shadow, when it has one, cast along the sun.
    void LightShadow();
    void BindEquipmentNodes();
    Node* GetLostEquipmentNode() const;
    void UpdateStartSequence(double clock);
    void ClearTrails();
    void UpdateSpray();
    void UpdateSounds();
    // The four line emitters: made, into the installed snow systems, out
    // again, and let go.
    void CreateSpray();
    void AddSpray();
    void RemoveSpray();
    void ReleaseSpray();
    void ApplySpray();
    // Makes or drops the debug view to match the debug-view flag.
    void SyncDebugView();
    // ---- Physics set-up
    void SetupPhysics();
    void BuildSkeleton(GeometricSchapeP2* const shapes[7]);
    void BuildCourseWalls();
    void BuildBanners();
    void BuildFlags();
    // Every gate flag back at rest (a rewind, the end of a replay).
    void ReturnFlagsToRest();
    // Deletes the world, then the flags that lived in it.
    void DestroyWorld();
    float TerrainHeight(const Vector3f& point) const;
    bool HasTerrainHeight(const Vector3f& point, float& height) const;
    // The local rotation of the drawn skeleton's pole node (the second: "pole2").
    Matrix3f PoleNodeRotation(bool second) const;
    // ---- Rules
    void Stop(int32_t finishState);
    void Finish(const Vector3f& newPos, int32_t checkpointTime);
    SegmentedCurvef* NearestFinishCurve() const;
    void SetCourseBodiesDown(bool down);
    void PutBackOnCurve(const Vector3f& at, float speed, float backMetres);
    int32_t RestoreHistory(int32_t index);
    // The skier's own constraints back as the entry noted them.
    void RestoreConstraints(const SkierHistoryEntry& entry);
    // The run's clock after the steps: where the world's clock stood at that
    // step in the run, before any rewind moved the world's start.
    double StepClock(uint32_t steps) const;
    // Reports a guarded division once per skier.
    void ReportGuard(const char* what);
    float ReadFeature(const Vector3f& position, bool interpolate, int32_t channel) const;
    // The curve's distance at the point (not flattened). The rules ask for the
    // step's start, which is the last step's end: the answer for the last
    // point asked is kept and given again for the same bits on the same curve.
    float TrackDistanceAt(const SegmentedCurvef& curve, const Vector3f& point);

    SkierRaceHost* mHost;

    // ---- Flags
    bool mReplay;
    bool mCrossedFinish;
    bool mPhysicsRunning;

    // ---- Physics (the world owns bodies and constraints)
    std::unique_ptr<CollisionSetP2> mCollisionSet;
    std::unique_ptr<PhysicsWorldP2> mWorld;
    // The race as the gate flags see it, and the flags; both go after the
    // world, which owns the flags' bodies, joints and triggers.
    std::unique_ptr<SkierFlagRace> mFlagRace;
    std::unique_ptr<StepListenerGroupP2> mFlagGroup;
    std::unique_ptr<PhysicsDebugViewP2> mDebugView;
    SkierControllerP2* mController;
    PhysicsSkeletonP2* mSkeleton;
    SkierAnchorJointP2* mAnchor;
    RigidBodyP2* mMainBody;
    RigidBodyP2* mRootBody;
    SkeletonBoneP2* mBones[kSkeletonBodyCount];
    std::vector<RigidBodyP2*> mCourseObjects;

    SkierParameterSets mParameterSets;
    float mSurface;

    Ptr<Node> mModelNode;
    Ptr<Bone> mAnimatedNode;
    Ptr<SkierModel> mModel;
    bool mModelDetached;
    int32_t mShadowLevel;
    Ptr<TerrainShadowGround> mShadowGround;
    // The sun the shadow is cast along; it lights nothing (the race lights
    // the model).
    Ptr<Light> mShadowLight;
    Ptr<SkierTracks> mTracks;
    Ptr<RacingLines> mRacingLines;
    // The weather the ski tracks read at each placement.
    int32_t mWeatherId;
    FrameState mFrame;
    // Snow of ski 1 and 2, then solid snow of ski 1 and 2.
    Ptr<LineEmitter> mSprayEmitters[4];
    Ptr<ParticleSystem> mSpraySystems[2];
    // The drawn skis the spray follows, also when one is lost and flies free.
    Ptr<Node> mSkiNodes[2];
    // Set when a history entry is restored: no landing sound for one frame.
    bool mSoundsDirty;
    SkierSounds mSounds;
    TrackResource* mTrack;

    double mCrashTime;
    Vector3f mCrashPosition;

    bool mOnGround;
    bool mSimulated;
    // The host's IsDrawn at set-up: false leaves out the trails and the pose before each step.
    bool mDrawn;
    bool mStartAnimationBegun;
    double mStartAnimationTime;
    bool mDebugViewOn;
    bool mEasterEgg;
    bool mEasterEggBegun;
    float mEasterEggTime;
    float mEasterEggValue;
    double mCurrentClock;
    float mProfileVolume;

    std::vector<SegmentedCurvef*> mFinishCurves;
    std::vector<RigidBodyP2*> mCourseBodies;

    int32_t mGroundState[4];
    std::vector<SkierHistoryEntry> mHistory;
    float mLateral[2];
    float mCurrentVolume;
    bool mVolumeFlag;
    float mFadeFactor;
    Vector3f mBoundaryImpulse;

    bool mContactFlags[2];
    double mContactStartTime;
    Vector3f mContactImpulse;

    int32_t mMissedFlags;
    Vector3f mLastBeamBackPosition;
    bool mFlagMissedInCash;

    bool mPreCheckpointSent;
    int32_t mPreCheckpointDistance;
    bool mLongRaceAchievementGiven;
    bool mGuardReported;
    // TrackDistanceAt's last answer and what it was asked.
    struct TrackDistanceMemo {
        const SegmentedCurvef* curve = nullptr;
        int32_t samples = 0;
        float length = 0.0f;
        Vector3f point = Vector3f(0.0f, 0.0f, 0.0f);
        float distance = 0.0f;
    };
    TrackDistanceMemo mTrackDistanceMemo;
    // The world's constraints up to here are the skier's own; the flags add
    // theirs after them while they stand.
    int32_t mOwnConstraintCount;
};

} // namespace Ro3
