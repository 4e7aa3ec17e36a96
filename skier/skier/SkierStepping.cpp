// The skier's step: keys stamped with their frame, the parameter-set blend
// under the skis, the world's counted step; the start of the physics and the
// start position; poses; the state history and the rewind that restores it.
#include "skier/skier/Skier.h"

#include "core/scene/SegmentedCurve.h"
#include "core/system/Log.h"
#include "effects/ecomaps/FeatureMap.h"
#include "media/input/KeyEvent.h"
#include "physics/JointP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/skier/PhysicsSkeletonP2.h"
#include "physics/skier/SkeletonBoneP2.h"
#include "physics/skier/SkierAnchorJointP2.h"
#include "physics/skier/SkierControllerP2.h"
#include "race/records/KeyEventStream.h"
#include "race/records/RaceData.h"
#include "race/resources/TrackResource.h"
// What the track resource holds, complete for its handles.
#include "core/scene/PolySoup.h"
#include "effects/ecomaps/FeatureMap.h"
#include "physics/HeightMapPolySoupP2.h"
#include "race/resources/MaterialP.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/cameras/ReplayCamera.h"
#include "scene/animation/Mixer.h"
#include "scene/animation/MixerController.h"
#include "skier/skier/SkierRaceHost.h"

#include <algorithm>
#include <cmath>

namespace Ro3 {

namespace {

// A zero vector comes back as zero instead of being divided by its length, so a caller that
// flattens a vertical tangent gets (0, 0, 0), not NaN.
Vector3f StepNormalised(const Vector3f& v)
{
    const float length = v.Length();
    return length > 0.0f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// The tangent of the curve at a distance along it; (0, 0, 1) without one.
Vector3f TangentAt(const SegmentedCurvef& curve, float distance)
{
    Vector3f tangent(0.0f, 0.0f, 1.0f);
    // When the curve gives no tangent, the default is set again, so the result is (0, 0, 1)
    // whatever the failed call left in the variable.
    if (!curve.GetTangent(curve.GetParameterAt(distance), tangent))
        tangent = Vector3f(0.0f, 0.0f, 1.0f);
    return tangent;
}

// Depth first: a node, then its children that are nodes, in child order.
template <class Visit> void WalkNodes(Node* node, int32_t& count, int32_t most, const Visit& visit)
{
    // A child that is not a Node arrives here as null from the dynamic_cast and ends its branch
    // without using up a number. The count is shared by the whole walk, so once it reaches the
    // limit every remaining branch returns at once.
    if (node == nullptr || count >= most)
        return;
    // The count before the increment is the node's index in the walk. Saving and restoring both
    // number nodes this way, so index i names the same node in both as long as the tree keeps its
    // shape.
    visit(node, count++);
    for (int32_t i = 0; i < node->GetQuantity(); ++i)
        WalkNodes(dynamic_cast<Node*>(node->GetChild(i)), count, most, visit);
}

} // namespace

// ---- Keys

void Skier::ApplyKey(int32_t key, bool pressed)
{
    // Accelerate lowers the controller's stance (toward steering level 0),
    // brake raises it (toward level 2).
    static const int32_t kControlOfKey[KEY_COUNT] = {SkierControllerP2::TURN_POSITIVE,
                                                     SkierControllerP2::TURN_NEGATIVE, SkierControllerP2::STANCE_DOWN,
                                                     SkierControllerP2::STANCE_UP, SkierControllerP2::JUMP};
    // The bounds check guards the table lookup. Keys in this range only set a control on the
    // controller, and without a controller they are dropped.
    if (key >= 0 && key < KEY_COUNT) {
        if (mController != nullptr)
            mController->SetControl(kControlOfKey[key], pressed);
        return;
    }
    // The rewind code is the marker TruncateAfterRewind puts into a record, and it reaches this
    // point when that record is played back. Any other code outside the table is ignored.
    if (key != KEY_REWIND)
        return;
    LogDebugTo(Log(), "Skier::ApplyKey(): rewind char found");
    // Without a host the race type counts as 0, one of the two types in which a rewind marker is
    // accepted and the run goes on.
    const int32_t raceType = mHost != nullptr ? mHost->GetRaceType() : 0;
    if (raceType == 0 || raceType == 5)
        return;
    LogDebugTo(Log(), "race stopped: rewind char found in wrong mode!");
    Stop(RaceData::STOPPED);
}

// Live input goes through here: it acts at once and is also written to the racer's own record as 1
// for pressed and 0 for released. DoStep calls ApplyKey directly instead, so replayed keys are not
// recorded a second time.
void Skier::ApplyKeyInput(int32_t key, bool pressed)
{
    ApplyKey(key, pressed);
    if (mOwnRace)
        mOwnRace->GetKeyEvents()->AddEvent(static_cast<int32_t>(GetFrame()), key, pressed ? 1.0f : 0.0f);
}

// Releases are applied and recorded for all steering keys, held or not, so a playback of the
// record lets go of them at the same frame. The rewind marker is not among them.
void Skier::ReleaseAllKeys()
{
    for (int32_t key = 0; key < KEY_COUNT; ++key) {
        ApplyKey(key, false);
        if (mOwnRace)
            mOwnRace->GetKeyEvents()->AddEvent(static_cast<int32_t>(GetFrame()), key, 0.0f);
    }
}

void Skier::HandleDebugKey(KeyEvent* event)
{
    // Only presses count; acting on the release as well would toggle the debug view twice for one
    // keystroke.
    if (event == nullptr || !event->IsPressed())
        return;
    if (event->GetValue() == L'p') {
        mDebugViewOn = !mDebugViewOn;
        SyncDebugView();
    } else if (event->GetValue() == L'k') {
        Matrix3f identity;
        identity.MakeIdentity();
        SetPose(identity, Vector3f(0.0f, 0.0f, -5.0f));
        // SetPose does not write mVelocity itself, so the skier's own value is cleared here.
        mVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    }
}

// ---- Start

void Skier::StartPhysics()
{
    const double t = mHost != nullptr ? mHost->GetRaceClock() : 0.0;
    if (mAnimatedNode)
        mModelNode->UpdateGS(t, true);
    if (!mSimulated || !mWorld)
        return;
    mPhysicsRunning = true;
    // World time is the start time plus steps times step size, so both are set together: with the
    // start at t, the world reads exactly t before its first step. An old step count left in place
    // would shift the whole run.
    mWorld->SetStartTime(t);
    mWorld->SetStepCount(0);
    if (mController != nullptr) {
        // The hidden animation of the start house ends with it.
        if (mEasterEggBegun)
            mController->SetBlendWeight(0.0f);
        mController->StartPushOff();
        // The skeleton is snapped to its pose before the pose targets and the anchors are updated,
        // so both are refreshed with the bones already in place for the first step.
        mSkeleton->SnapToPose(mSkeleton->GetRootBone());
        mSkeleton->UpdatePoseTargets();
        mAnchor->UpdateAnchors();
    }
}

// Puts the skier at the host's start distance on the track curve, facing along it and at rest.
// Without a curve nothing moves.
void Skier::SetToStartPosition()
{
    const SegmentedCurvef* curve = mHost != nullptr ? mHost->GetTrackCurve() : nullptr;
    if (curve == nullptr)
        return;
    // The host gives the start in thousandths of the curve's distance unit: 12500 becomes 12.5.
    const float d = static_cast<float>(mHost->GetStartPosition()) / 1000.0f;
    Vector3f position = curve->GetPosition(d);
    Vector3f tangent = TangentAt(*curve, d);
    // In this one scene the skier starts level: a tangent of (0, -0.6, 0.8) is flattened to (0, 0,
    // 0.8) and brought back to length 1 as (0, 0, 1).
    if (mHost->GetScenePath() == String("scene/gro/gro")) {
        tangent.y = 0.0f;
        tangent = StepNormalised(tangent);
    }
    // The curve only decides where on the ground the start lies; its height is replaced by the
    // terrain's, plus 0.1 of clearance.
    position.y = TerrainHeight(position) + 0.1f;
    Matrix3f orientation;
    MakeOrientation(orientation, tangent);
    SetPose(orientation, position);
    mVelocity = Vector3f(0.0f, 0.0f, 0.0f);
}

// All placements in these methods go through here. The controller takes the pose first, and the
// node is then updated at the clock of the last drawn frame, so the nodes follow without waiting
// for the next frame. Without a controller the call does nothing.
void Skier::SetPose(const Matrix3f& orientation, const Vector3f& position)
{
    if (mController == nullptr)
        return;
    mController->ResetPose(position, orientation, Vector3f(0.0f, 0.0f, 0.0f));
    if (mModelNode)
        mModelNode->UpdateGS(mCurrentClock, true);
}

void Skier::UpdateModel(double clock)
{
    if (!mSimulated || !mModelNode)
        return;
    mModelNode->UpdateGS(clock, true);
    if (mModel) {
        mModel->UpdateGS(clock, true);
        mModel->UpdateBS();
    }
}

// Sets the skier back on the track 30 units before the point of the curve that belongs to its
// position, at terrain height and facing along the curve. Unlike SetToStartPosition it leaves
// mVelocity as it is.
void Skier::ResetToTrack()
{
    const SegmentedCurvef* curve = mHost != nullptr ? mHost->GetTrackCurve() : nullptr;
    if (curve == nullptr)
        return;
    float d = curve->GetDistanceAt(GetPosition(), true) - 30.0f;
    // A skier at distance 12 would land at -18, so it goes to 0 instead. Written as a negated
    // comparison, the test also turns a NaN distance into 0.
    if (!(d >= 0.0f))
        d = 0.0f;
    Vector3f position = curve->GetPosition(d);
    position.y = TerrainHeight(position);
    Matrix3f orientation;
    MakeOrientation(orientation, TangentAt(*curve, d));
    SetPose(orientation, position);
}

void Skier::Beam()
{
    const SegmentedCurvef* curve = mHost != nullptr ? mHost->GetTrackCurve() : nullptr;
    const int32_t count = mHost != nullptr ? mHost->GetCheckpointCount() : 0;
    if (curve == nullptr || count <= 0)
        return;
    // The index wraps round the checkpoints: with 5 of them, 5 means checkpoint 0. The remainder
    // of a negative number is not positive in C++, so a negative result is set to 0 as well.
    int32_t index = mNextCheckpoint % count;
    if (index < 0)
        index = 0;
    const float checkpoint = static_cast<float>(mHost->GetCheckpointDistance(index));
    const float length = curve->GetLength();
    // The first aim is 1004 before the checkpoint. For a checkpoint at 1500 that is 496.
    float target = checkpoint - 1004.0f;
    // A curve without length would never bring the target down.
    while (length > 0.0f && target > length)
        target -= length;
    // A skier already past the first aim would be sent backwards, so it goes to just before the
    // checkpoint instead: with the checkpoint at 1500, a skier at 200 lands at 496 and one at 600
    // lands at 1499.9.
    if (curve->GetDistanceAt(GetPosition(), false) > target)
        target = checkpoint - 0.1f;
    LogInfoTo(Log(), "Beamed to: %f", static_cast<double>(target));
    Matrix3f orientation;
    MakeOrientation(orientation, TangentAt(*curve, target));
    // The height here is the curve's own; the terrain is not asked, as it is in SetToStartPosition
    // and ResetToTrack.
    SetPose(orientation, curve->GetPosition(target));
}

// ---- Stepping

int32_t Skier::GetStepsDue(double clock)
{
    // No steps are due until StartPhysics has run, so the clock spent in the start sequence is not
    // caught up afterwards.
    if (!mPhysicsRunning || !mWorld)
        return 0;
    return static_cast<int32_t>(mWorld->GetStepsDue(clock));
}

// One step in fixed order: the recorded keys of this frame, the parameters for the ground under
// the skier, the copy of the old pose, then the world. Keys or parameters set after the world's
// step would act one step late and a replay would drift from its run.
void Skier::DoStep()
{
    if (!mSimulated || !mWorld || mController == nullptr)
        return;
    if (mRecordedRace) {
        // The count is read before the step, so events stamped 0 act on the first step.
        const int32_t frame = static_cast<int32_t>(mWorld->GetStepCount());
        KeyEventStream* stream = mRecordedRace->GetKeyEvents();
        int32_t key = 0;
        float value = 0.0f;
        // Several keys can carry the same frame, so the stream is read until it has nothing more
        // for this one.
        while (stream->ReadEvent(frame, key, value)) {
            // Codes past 255 (and negative ones, read unsigned) are no key of ours.
            if (static_cast<uint32_t>(key) <= 255u)
                ApplyKey(key, value != 0.0f);
        }
    }
    if (mTrack != nullptr && mTrack->GetFeatureMap() != nullptr) {
        // The map is read at the main body's position before the step. The value picks the blend
        // of parameter sets, and the same value scaled by 255 is kept for the spray: 51 gives a
        // surface of 0.2. Without a map the last parameters and surface stay in force.
        const int32_t v = mTrack->GetFeatureMap()->GetFeature(mMainBody->mPosition, true, 1);
        mParameterSets.Blend(v).ApplyTo(*mController);
        mSurface = static_cast<float>(v) / 255.0f;
    }
    // The pose before the step, which the drawn frames blend from.
    CopyToOldSkeleton();
    mWorld->Step(false);
}

// ---- History

void Skier::SaveHistoryState(SkierHistoryEntry& entry)
{
    // What is written here must match what RestoreHistoryState and RestoreConstraints read; a
    // field added to one side only makes the run after a rewind differ from the first. The entry's
    // frame and race snapshot are not set in this method, though RestoreHistory reads both.
    entry.crashTime = mCrashTime;
    entry.crashPosition = mCrashPosition;
    entry.onGround = mOnGround;
    entry.simulated = mSimulated;
    entry.startAnimationBegun = mStartAnimationBegun;
    entry.startAnimationTime = mStartAnimationTime;
    entry.debugViewOn = mDebugViewOn;
    entry.easterEgg = mEasterEgg;
    entry.easterEggBegun = mEasterEggBegun;
    entry.easterEggTime = mEasterEggTime;
    entry.easterEggValue = mEasterEggValue;
    entry.currentClock = mCurrentClock;
    for (int32_t i = 0; i < 4; ++i)
        entry.groundState[i] = mGroundState[i];
    entry.lateral[0] = mLateral[0];
    entry.lateral[1] = mLateral[1];
    entry.currentVolume = mCurrentVolume;
    entry.volumeFlag = mVolumeFlag;
    entry.fadeFactor = mFadeFactor;
    entry.boundaryImpulse = mBoundaryImpulse;
    entry.contactFlags[0] = mContactFlags[0];
    entry.contactFlags[1] = mContactFlags[1];
    entry.contactStartTime = mContactStartTime;
    entry.contactImpulse = mContactImpulse;
    entry.missedFlags = mMissedFlags;
    entry.lastBeamBackPosition = mLastBeamBackPosition;
    entry.flagMissedInCash = mFlagMissedInCash;
    if (mController != nullptr)
        mController->SaveState(entry.controller);
    // Bodies are packed without gaps: a bone without a body takes no slot. Restoring walks the
    // bones in the same order, so the set of bones that have bodies must be the same at both
    // times.
    entry.bodyCount = 0;
    for (SkeletonBoneP2* bone : mBones)
        if (bone != nullptr && bone->mBody != nullptr && entry.bodyCount < SkierHistoryEntry::kMostBodies)
            bone->mBody->SaveState(entry.bodies[entry.bodyCount++]);
    entry.nodeCount = 0;
    // The entry's own node count serves as the walk's counter, so it ends as the number of records
    // written. Local and world poses are both kept, because the physics leaves its result in the
    // worlds and they cannot be rebuilt from the locals alone.
    WalkNodes(mAnimatedNode.Get(), entry.nodeCount, SkierHistoryEntry::kMostNodes, [&entry](Node* node, int32_t i) {
        SkierHistoryEntry::NodeRecord& record = entry.nodes[i];
        record.localRotation = node->GetLocal().GetMatrix();
        record.worldRotation = node->GetWorld().GetMatrix();
        record.localTranslation = node->GetLocal().GetTranslate();
        record.worldTranslation = node->GetWorld().GetTranslate();
    });
    entry.nextCheckpoint = mNextCheckpoint;
    entry.distanceTravelled = mDistanceTravelled;
    entry.position = mPosition;
    entry.velocity = mVelocity;
    entry.trackDistance = mTrackDistance;
    entry.jumpDistance = mJumpDistance;
    if (mOwnRace) {
        entry.nextFlagPair = mOwnRace->GetNextFlagPair();
        entry.finishState = mOwnRace->GetFinishState();
        entry.missedFlagPairs = mOwnRace->GetMissedFlagPairs();
        entry.checkpointCount = mOwnRace->GetCheckpointCount();
        entry.longestJump = mOwnRace->GetLongestJump();
    }
    // The first course body stands for all of them; a course without bodies counts as not down.
    entry.courseBodiesDown = !mCourseBodies.empty() && mCourseBodies.front()->mNoBodyCollisions;
    entry.crossedFinish = mCrossedFinish;
    entry.preCheckpointSent = mPreCheckpointSent;

    // The layers the skeleton's clips play in.
    entry.layerCount = 0;
    if (Mixer* mixer = mController != nullptr ? mController->GetMixer() : nullptr) {
        // Too many layers are only logged: the first ones that fit are still saved and the rest
        // are left out.
        if (mixer->GetLayerCount() > SkierHistoryEntry::kMostLayers)
            LogErrorTo(Log(), "Skier::SaveHistoryState: %d animation layers, room for %d; a rewind will not be exact",
                       mixer->GetLayerCount(), SkierHistoryEntry::kMostLayers);
        for (int32_t i = 0; i < mixer->GetLayerCount() && entry.layerCount < SkierHistoryEntry::kMostLayers; ++i) {
            const MixerLayer& layer = mixer->GetLayer(i);
            SkierHistoryEntry::LayerRecord& record = entry.layers[entry.layerCount++];
            record.animationIndex = layer.AnimationIndex;
            record.weight = layer.Weight;
            record.startTime = layer.StartTime;
            record.speed = layer.Speed;
            record.timeOffset = layer.TimeOffset;
            record.normalizedTime = layer.NormalizedTime;
            record.loop = layer.Loop;
            record.manual = layer.Manual;
            record.removeWhenDone = layer.RemoveWhenDone;
        }
    }

    // The skier's own constraints: their modes, and the active ones in the
    // order they are solved in.
    entry.constraintCount = 0;
    entry.activeCount = 0;
    if (mWorld) {
        const Array<ConstraintP2*>& constraints = mWorld->GetConstraints();
        // The skier's own constraints are the first ones in the world's list, so a plain index
        // identifies each. The minimum keeps the loop inside the list if it is shorter than the
        // stored count.
        const int32_t own = std::min(mOwnConstraintCount, constraints.GetQuantity());
        if (own > SkierHistoryEntry::kMostConstraints)
            LogErrorTo(Log(), "Skier::SaveHistoryState: %d constraints, room for %d; a rewind will not be exact", own,
                       SkierHistoryEntry::kMostConstraints);
        entry.constraintCount = std::min(own, SkierHistoryEntry::kMostConstraints);
        entry.jointCaches.clear();
        for (int32_t i = 0; i < entry.constraintCount; ++i) {
            const ConstraintP2* constraint = constraints[i];
            const JointP2* joint = dynamic_cast<const JointP2*>(constraint);
            // Caches are stored per joint, not per constraint. For a joint, another constraint and
            // a joint, the caches are numbers 0 and 1, so the reader needs a counter of its own.
            if (joint != nullptr) {
                entry.jointCaches.emplace_back();
                joint->SaveStepCache(entry.jointCaches.back());
            }
            entry.constraintModes[i] =
                static_cast<uint8_t>((constraint->IsEnabled() ? SkierHistoryEntry::kConstraintEnabled : 0) |
                                     (joint != nullptr && joint->mRigid ? SkierHistoryEntry::kConstraintRigid : 0));
        }
        // The order of the active list is kept and constraints beyond the saved range are skipped:
        // with 3 saved constraints and active indices 2, 7, 0, the entry holds 2, 0.
        for (const ConstraintP2* constraint : mWorld->GetActiveConstraints())
            if (constraint->GetIndex() >= 0 && constraint->GetIndex() < entry.constraintCount)
                entry.active[entry.activeCount++] = constraint->GetIndex();
    }
}

void Skier::RestoreHistoryState(const SkierHistoryEntry& entry)
{
    mCrashTime = entry.crashTime;
    mCrashPosition = entry.crashPosition;
    mOnGround = entry.onGround;
    mSimulated = entry.simulated;
    mStartAnimationBegun = entry.startAnimationBegun;
    mStartAnimationTime = entry.startAnimationTime;
    mDebugViewOn = entry.debugViewOn;
    mEasterEgg = entry.easterEgg;
    mEasterEggBegun = entry.easterEggBegun;
    mEasterEggTime = entry.easterEggTime;
    mEasterEggValue = entry.easterEggValue;
    mCurrentClock = entry.currentClock;
    // Only the current ground states: the previous ones are the sounds' own.
    mGroundState[0] = entry.groundState[0];
    mGroundState[1] = entry.groundState[1];
    mLateral[0] = entry.lateral[0];
    mLateral[1] = entry.lateral[1];
    mCurrentVolume = entry.currentVolume;
    mVolumeFlag = entry.volumeFlag;
    // The next UpdateSounds hands this flag to the choice of ground sounds and then clears it.
    mSoundsDirty = true;
    mFadeFactor = entry.fadeFactor;
    mBoundaryImpulse = entry.boundaryImpulse;
    mContactFlags[0] = entry.contactFlags[0];
    mContactFlags[1] = entry.contactFlags[1];
    mContactStartTime = entry.contactStartTime;
    mContactImpulse = entry.contactImpulse;
    mMissedFlags = entry.missedFlags;
    mLastBeamBackPosition = entry.lastBeamBackPosition;
    mFlagMissedInCash = entry.flagMissedInCash;
    if (mController != nullptr)
        mController->RestoreState(entry.controller);
    int32_t body = 0;
    for (SkeletonBoneP2* bone : mBones)
        if (bone != nullptr && bone->mBody != nullptr && body < entry.bodyCount)
            bone->mBody->RestoreState(entry.bodies[body++]);
    // The racer's own record takes the flag and finish state if there is one, otherwise the record
    // being replayed.
    RaceData* record = mOwnRace ? mOwnRace.Get() : mRecordedRace.Get();
    if (record != nullptr) {
        record->SetNextFlagPair(entry.nextFlagPair);
        record->SetFinishState(entry.finishState);
        record->SetMissedFlagPairs(entry.missedFlagPairs);
        record->SetLongestJump(entry.longestJump);
        // A replay's own record takes the checkpoints and snapshots after the
        // entry again; a racer's own record is cut when its run goes on.
        if (mReplay && mOwnRace && mOwnRace != mRecordedRace) {
            mOwnRace->TruncateCheckpointTimes(entry.checkpointCount);
            mOwnRace->GetKeyEvents()->DropStatesFrom(static_cast<int32_t>(entry.frame));
        }
    }
    SetCourseBodiesDown(entry.courseBodiesDown);
    mCrossedFinish = entry.crossedFinish;
    mPreCheckpointSent = entry.preCheckpointSent;
    if (Mixer* mixer = mController != nullptr ? mController->GetMixer() : nullptr) {
        // The layers now playing are stopped first; otherwise the saved ones would be added on top
        // of them. They are then played in the order they were saved.
        mixer->StopAllAnimations();
        for (int32_t i = 0; i < entry.layerCount; ++i) {
            const SkierHistoryEntry::LayerRecord& saved = entry.layers[i];
            MixerLayer layer;
            layer.AnimationIndex = saved.animationIndex;
            layer.Weight = saved.weight;
            layer.StartTime = saved.startTime;
            layer.Speed = saved.speed;
            layer.TimeOffset = saved.timeOffset;
            layer.NormalizedTime = saved.normalizedTime;
            layer.Loop = saved.loop;
            layer.Manual = saved.manual;
            layer.RemoveWhenDone = saved.removeWhenDone;
            mixer->PlayLayer(layer);
        }
    }
    // The saved node count is the limit here, so no node without a record is written.
    int32_t count = 0;
    WalkNodes(mAnimatedNode.Get(), count, entry.nodeCount, [&entry](Node* node, int32_t i) {
        const SkierHistoryEntry::NodeRecord& saved = entry.nodes[i];
        node->GetLocal().SetRotate(saved.localRotation);
        node->GetLocal().SetTranslate(saved.localTranslation);
        node->GetWorld().SetRotate(saved.worldRotation);
        node->GetWorld().SetTranslate(saved.worldTranslation);
        // The mixer blends from the pose it was handed last.
        for (int32_t c = 0; c < node->GetControllerQuantity(); ++c) {
            if (MixerController* mixer = dynamic_cast<MixerController*>(node->GetController(c))) {
                mixer->SetTranslation(saved.localTranslation);
                mixer->SetRotation(saved.localRotation);
            }
        }
    });
    mNextCheckpoint = entry.nextCheckpoint;
    mDistanceTravelled = entry.distanceTravelled;
    mPosition = entry.position;
    mVelocity = entry.velocity;
    mTrackDistance = entry.trackDistance;
    mJumpDistance = entry.jumpDistance;
}

// ---- Rewind

int32_t Skier::RestoreHistory(int32_t index)
{
    // A bad index or a missing world gives -1 before anything has been changed.
    if (index < 0 || index >= GetHistoryCount() || !mWorld)
        return -1;
    const SkierHistoryEntry& entry = mHistory[static_cast<size_t>(index)];
    const uint32_t current = mWorld->GetStepCount();
    const uint32_t target = entry.frame;
    // The world time (start time + steps × step size) stays as it was: a
    // rewind does not turn back the race clock.
    const double step = static_cast<double>(mWorld->GetStep());
    // The clips and the rules keep the run's clock.
    if (mSkeleton != nullptr)
        mSkeleton->SetClockOrigin(mSkeleton->GetClockOrigin());
    // With a step of 0.01, going from frame 500 back to 300 moves the start time 2 seconds later,
    // so 300 steps now reach the time 500 steps did. The two directions are separate because the
    // frames are unsigned and a negative difference would wrap round.
    if (target < current)
        mWorld->SetStartTime(mWorld->GetStartTime() + step * static_cast<double>(current - target));
    else if (target > current)
        mWorld->SetStartTime(mWorld->GetStartTime() - step * static_cast<double>(target - current));
    mWorld->SetStepCount(0);
    RestoreHistoryState(entry);
    mWorld->SetStepCount(target);
    // The history holds no flag bodies: every flag starts again from rest, as
    // at the start of the run. The main body never feels the flags, so the
    // run after the rewind is the same as the one first run from the entry.
    ReturnFlagsToRest();
    // After the flags: taking a flag's joints out of the active list moves
    // others within it.
    RestoreConstraints(entry);
    if (mHost != nullptr)
        mHost->RestoreHistorySnapshot(entry.raceSnapshot.Get());
    return static_cast<int32_t>(target);
}

void Skier::RestoreConstraints(const SkierHistoryEntry& entry)
{
    if (!mWorld || entry.constraintCount <= 0)
        return;
    const Array<ConstraintP2*>& constraints = mWorld->GetConstraints();
    // This counter moves on only at joints, matching the way SaveHistoryState packed the caches.
    size_t cache = 0;
    for (int32_t i = 0; i < entry.constraintCount && i < constraints.GetQuantity(); ++i) {
        ConstraintP2* constraint = constraints[i];
        constraint->SetEnabled((entry.constraintModes[i] & SkierHistoryEntry::kConstraintEnabled) != 0);
        if (JointP2* joint = dynamic_cast<JointP2*>(constraint)) {
            joint->mRigid = (entry.constraintModes[i] & SkierHistoryEntry::kConstraintRigid) != 0;
            // The world data the entry's step worked out, which the next
            // step's forces read; without the entry's, the step number the
            // joint last worked for is one the run from the entry reaches
            // again, with other poses.
            if (cache < entry.jointCaches.size())
                joint->RestoreStepCache(entry.jointCaches[cache++]);
            else
                joint->mCachedStep = -1;
        }
    }
    mWorld->SetActiveConstraints(entry.active, entry.activeCount);
}

void Skier::RestoreHistoryEntry(int32_t index)
{
    // The check is made here as well as in RestoreHistory, because the trails are cleared and the
    // entry is read before that call.
    if (index < 0 || index >= GetHistoryCount() || !mWorld)
        return;
    // The trails laid after the entry's frame are left as they lie; new
    // ones start from the restored pose.
    ClearTrails();
    // The step count must be read now: RestoreHistory overwrites it, and the direction of the seek
    // below depends on it.
    const uint32_t before = mWorld->GetStepCount();
    const uint32_t entryFrame = mHistory[static_cast<size_t>(index)].frame;
    const int32_t frame = RestoreHistory(index);
    if (!mRecordedRace)
        return;
    KeyEventStream* stream = mRecordedRace->GetKeyEvents();
    // Going from frame 100 to an entry at 300 moves the record's read position forward; from 500
    // to 300, or to the same frame, it is sought backwards. Afterwards DoStep reads the keys that
    // belong to the restored frame.
    if (before < entryFrame) {
        stream->SeekEventsForward(frame);
        stream->SeekStatesForward(frame);
    } else {
        stream->SeekEventsBack(frame);
        stream->SeekStatesBack(frame);
    }
}

void Skier::RestoreHistoryAtFrame(int32_t frame)
{
    // The entries are ordered by frame.
    int32_t low = 0;
    // A binary search for an exact match. With entries at 0, 50, 100 and 150, a search for 100
    // tries 50, then 100. A frame between two entries is not rounded to either.
    int32_t high = GetHistoryCount() - 1;
    int32_t found = -1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        // The unsigned frame is widened to 64 bits so that it compares correctly with the signed
        // argument; a negative frame then matches no entry.
        const int64_t at = mHistory[static_cast<size_t>(middle)].frame;
        if (at == frame) {
            found = middle;
            break;
        }
        if (at < frame)
            low = middle + 1;
        else
            high = middle - 1;
    }
    const int32_t restored = found >= 0 ? RestoreHistory(found) : -1;
    if (!mRecordedRace)
        return;
    KeyEventStream* stream = mRecordedRace->GetKeyEvents();
    stream->SeekEventsForward(restored);
    stream->SeekStatesForward(restored);
}

// Cuts the racer's own record and the history back to the world's current frame, so the run that
// goes on from there does not follow keys, times or entries of the part given up. It relies on the
// step count already being the restored one.
void Skier::TruncateAfterRewind()
{
    if (!mOwnRace || !mWorld)
        return;
    const int32_t frame = static_cast<int32_t>(mWorld->GetStepCount());
    // The step is rounded up to whole milliseconds before multiplying: a step of 0.0125 counts as
    // 13, so frame 200 gives 2600.
    const int64_t stepMilliseconds = static_cast<int64_t>(std::ceil(mWorld->GetStep() * 1000.0f));
    const int64_t now = stepMilliseconds * frame;
    KeyEventStream* stream = mOwnRace->GetKeyEvents();
    const int32_t before = stream->GetEventCount();
    Ptr<KeyEventStream> kept = stream->CopyFrameRange(0, frame);
    const bool dropped = kept->GetEventCount() < before;
    mOwnRace->SetKeyEvents(kept.Get());
    // The marker is written only if keys were really lost; it is a press and a release at the
    // frame of the cut, which ApplyKey recognises on playback.
    if (dropped) {
        kept->AddEvent(frame, KEY_REWIND, 1.0f);
        kept->AddEvent(frame, KEY_REWIND, 0.0f);
    }
    const Array<int32_t>& times = mOwnRace->GetCheckpointTimes();
    for (int32_t i = 0; i < times.GetQuantity(); ++i) {
        // The first time at or after the cut ends the list: with times 1000, 2500 and 3200 and a
        // cut at 2600, the count becomes 2. This needs the times in rising order.
        if (times[i] >= now) {
            mOwnRace->SetCheckpointCount(i);
            break;
        }
    }
    // The entries are ordered by frame, so removing from the back is enough. An entry at the cut
    // frame itself stays and can be rewound to again.
    while (!mHistory.empty() && mHistory.back().frame > static_cast<uint32_t>(frame)) {
        mHistory.back().raceSnapshot = nullptr;
        mHistory.pop_back();
    }
}

} // namespace Ro3
