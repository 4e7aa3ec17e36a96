#pragma once
// A skier on a slope, built in code: what the race's skier sets up around the
// skier physics, for the tests, the demo, the fuzz target and the benchmark.
// A world of 0.01 s steps under gravity (0, -5.41, 0); two terrains from one
// soup ("physTrack" alone for the world, "physTrack" then "physOffroad");
// the course body; a 16-bone model whose mixer holds generated animations
// for every index the controller plays; the physics skeleton, the anchor
// joint and the controller; a contact listener that applies normal impulses
// unscaled. DoStep applies the key events of the step, then steps; PostStep
// writes a sync record of the course body every 500th step (with the state of
// every skeleton body and drawn bone beside it), checks a replayed one, and starts the finish run-out when the skier passes the
// finish line. Three gates stand on the slope, each with two flags in the
// skier's flag group, reached through a small race of the rig's own.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/scene/SegmentedCurve.h"
#include "physics/ContactListenerP2.h"
#include "physics/StepListenerP2.h"
#include "physics/skier/RaceModeP2.h"
#include "scene/Node.h"
#include "scene/animation/Bone.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {
class CollisionSetP2;
class HeightMapPolySoupP2;
class PhysicsSkeletonP2;
class PhysicsWorldP2;
class RigidBodyP2;
class SkeletonBoneP2;
class SkierAnchorJointP2;
class SkierControllerP2;
class BoxShapeP2;
class GateFlagP2;
class StepListenerGroupP2;
} // namespace Ro3

namespace Ro3Test {

// One key event: at the step count frame, key (0 to 4) takes value (0 or 1).
struct SkierKeyEvent {
    uint32_t frame;
    int32_t key;
    int32_t value;
};

// Lines "frame key value"; blank lines and lines starting with '#' are skipped.
// False with the 1-based number of the first bad line in badLine.
bool ParseSkierKeyScript(const std::string& text, std::vector<SkierKeyEvent>& events, int& badLine);
// The MD5 of the bytes, in lower-case hex.
std::string Md5Hex(const uint8_t* bytes, size_t count);
// The MD5 of every record in step order.
std::string RecordsDigest(const std::map<uint32_t, std::vector<uint8_t>>& records);

// The built-in run: turns both ways, a crouch, a stretch and a jump.
const char* DefaultSkierKeyScript();

class FakeRaceMode;
class FakeAvatar;

class SkierRig : public Ro3::ContactListenerP2, public Ro3::StepListenerP2 {
public:
    static constexpr int32_t kBoneCount = 16;
    // Animation indices: ground grid 0-35, air grid 36-44, finish 45-50,
    // start sequence 51-53, gate 54, ready 55.
    static constexpr int32_t kAirGridBase = 36;
    static constexpr int32_t kBaseCount = 45;
    static constexpr int32_t kStartSequenceBase = 51;
    static constexpr int32_t kGateAnimation = 54;
    static constexpr int32_t kReadyAnimation = 55;
    static constexpr int32_t kAnimationCount = 56;
    // The finish line lies across the slope at this z.
    static constexpr float kFinishZ = 120.0f;
    // The track runs down the slope between x = -30 and 30; the terrain
    // beside it, out to 60, is off the track.
    static constexpr float kTrackHalfWidth = 30.0f;
    static constexpr uint32_t kSyncInterval = 500;

    explicit SkierRig(int32_t randomSeed = 1234);
    ~SkierRig() override;
    SkierRig(const SkierRig&) = delete;
    SkierRig& operator=(const SkierRig&) = delete;

    // Places the skier at the top and starts the push-off.
    void Start();
    // Keys 0 to 4 set the controller's flags (0 turn positive, 1 turn
    // negative, 3 stance up, 2 stance down, 4 jump); other keys are ignored.
    void ApplyKey(int32_t key, int32_t value);
    void SetKeyEvents(const std::vector<SkierKeyEvent>& events);
    // The key events of the current step count, then one counted step.
    void DoStep();
    void RunSteps(uint32_t count);
    // The per-frame work besides the steps: the moving flags bend their meshes.
    void UpdateFrame(double time);

    // Replayed sync records by the step count they were written at.
    void SetReplayRecords(const std::map<uint32_t, std::vector<uint8_t>>& records) { mReplay = records; }
    const std::map<uint32_t, std::vector<uint8_t>>& GetSyncRecords() const { return mRecords; }
    // Taken with each sync record: the sync record of every skeleton body in
    // bone order, then every drawn bone's world rotation (row-major) and
    // translation as little-endian floats.
    const std::map<uint32_t, std::vector<uint8_t>>& GetSkeletonRecords() const { return mSkeletonRecords; }
    std::vector<uint8_t> SkeletonState() const;
    // The MD5 of the whole run: at every sync point the course body's record,
    // then the skeleton's.
    std::string RunDigest() const;
    int32_t GetSyncMismatches() const { return mMismatches; }
    // Physics time at which the skier passed the finish line; negative before.
    double GetFinishTime() const { return mFinishTime; }

    void OnContact(Ro3::RigidBodyP2* body, Ro3::RigidBodyP2* other, const Ro3::Vector3f& offset,
                   const Ro3::Vector3f& impulse, int32_t surfaceId) override;
    void ApplyContactImpulse(Ro3::RigidBodyP2* body, Ro3::RigidBodyP2* other, int32_t surfaceId,
                             const Ro3::Vector3f& impulse, const Ro3::Vector3f& offset) override;
    void PreStep(double time) override;
    void PostStep(double time) override;

    Ro3::PhysicsWorldP2& GetWorld() { return *mWorld; }
    Ro3::RigidBodyP2* GetMainBody() const { return mMainBody; }
    Ro3::PhysicsSkeletonP2* GetSkeleton() const { return mSkeleton; }
    Ro3::SkierAnchorJointP2* GetAnchor() const { return mAnchor; }
    Ro3::SkierControllerP2* GetController() const { return mController; }
    Ro3::HeightMapPolySoupP2* GetTrackTerrain() const { return mTrackTerrain; }
    Ro3::HeightMapPolySoupP2* GetFullTerrain() const { return mFullTerrain; }
    Ro3::Node* GetModelNode() const { return mModel.Get(); }
    Ro3::Bone* GetRootBone() const { return mRootBone.Get(); }
    Ro3::Bone* GetBone(int32_t index) const { return mBones[static_cast<size_t>(index)]; }
    Ro3::SkeletonBoneP2* GetBoneRecord(int32_t index) const { return mBoneRecords[static_cast<size_t>(index)]; }
    const Ro3::SegmentedCurvef* GetFinishCurve() const { return mFinishCurve.Get(); }
    Ro3::StepListenerGroupP2* GetFlagGroup() const { return mFlagGroup.get(); }
    // Side 0, then side 1, gate by gate.
    const std::vector<Ro3::GateFlagP2*>& GetFlags() const { return mFlags; }
    FakeRaceMode& GetRace() { return *mRace; }
    static constexpr int32_t kGateCount = 3;
    // The slope's height at z.
    static float SlopeHeight(float z) { return -0.25f * z; }

private:
    void BuildTerrain();
    void BuildModel();
    void BuildAnimations();
    void BuildSkeleton();
    void BuildGates();

    // The race outlives the flag group, whose flags give their slots back to it.
    std::unique_ptr<FakeRaceMode> mRace;
    std::unique_ptr<FakeAvatar> mAvatar;
    // Owned by the collision set.
    Ro3::BoxShapeP2* mFlagShape;
    std::unique_ptr<Ro3::StepListenerGroupP2> mFlagGroup;
    std::vector<Ro3::GateFlagP2*> mFlags;
    std::unique_ptr<Ro3::CollisionSetP2> mCollisionSet;
    Ro3::HeightMapPolySoupP2* mTrackTerrain;
    Ro3::HeightMapPolySoupP2* mFullTerrain;
    std::unique_ptr<Ro3::PhysicsWorldP2> mWorld;
    Ro3::RigidBodyP2* mMainBody;
    Ro3::Ptr<Ro3::Node> mModel;
    Ro3::Ptr<Ro3::Bone> mRootBone;
    std::vector<Ro3::Bone*> mBones;
    std::vector<Ro3::SkeletonBoneP2*> mBoneRecords;
    Ro3::PhysicsSkeletonP2* mSkeleton;
    Ro3::SkierAnchorJointP2* mAnchor;
    Ro3::SkierControllerP2* mController;
    Ro3::Ptr<Ro3::SegmentedCurvef> mFinishCurve;
    std::vector<SkierKeyEvent> mKeyEvents;
    size_t mNextKeyEvent;
    std::map<uint32_t, std::vector<uint8_t>> mRecords;
    std::map<uint32_t, std::vector<uint8_t>> mSkeletonRecords;
    std::map<uint32_t, std::vector<uint8_t>> mReplay;
    int32_t mMismatches;
    double mFinishTime;
};

} // namespace Ro3Test
