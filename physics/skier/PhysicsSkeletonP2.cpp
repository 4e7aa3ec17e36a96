#include "physics/skier/PhysicsSkeletonP2.h"

#include "core/scene/Controller.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "physics/JointP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/skier/SkeletonBoneP2.h"
#include "physics/skier/SkeletonJointP2.h"
#include "scene/animation/Bone.h"
#include "scene/animation/Mixer.h"
#include "scene/animation/MixerController.h"

#include <cmath>
#include <cstring>

namespace Ro3 {

namespace {

Matrix3f Identity()
{
    Matrix3f identity;
    identity.MakeIdentity();
    return identity;
}

bool IsAllZeroBytes(const Matrix3f& matrix)
{
    static const unsigned char zeros[sizeof(matrix.m)] = {};
    return std::memcmp(matrix.m, zeros, sizeof(matrix.m)) == 0;
}

Node* FindNode(Node& root, const char* name)
{
    if (name == nullptr)
        return nullptr;
    Object* found = root.GetObjectByName(String(name));
    if (found == nullptr || !found->IsDerived(Node::TYPE))
        return nullptr;
    return static_cast<Node*>(found);
}

// The mixer controller a bone takes its pose from: its first controller.
MixerController* FirstMixerController(Node* node)
{
    if (node == nullptr || node->GetControllerQuantity() == 0)
        return nullptr;
    Controller* first = node->GetController(0);
    if (first == nullptr || !first->IsDerived(MixerController::TYPE))
        return nullptr;
    return static_cast<MixerController*>(first);
}

} // namespace

PhysicsSkeletonP2::PhysicsSkeletonP2(PhysicsWorldP2* world, Node* sourceRoot, Node* targetRoot)
    : mPoseOutput(false), mRagdoll(false), mRootBone(nullptr), mBones(0, 16), mJoints(0, 16), mWorld(world),
      mTargetRoot(targetRoot), mSourceRoot(sourceRoot), mParallelReported(false),
      mClockOriginSet(false), mClockOrigin(0.0)
{
    if (mSourceRoot)
        mSourceRootRest = mSourceRoot->GetLocal();
}

PhysicsSkeletonP2::~PhysicsSkeletonP2()
{
    for (SkeletonBoneP2* bone : mBones)
        delete bone;
    for (SkeletonJointP2* joint : mJoints)
        delete joint;
}

SkeletonBoneP2* PhysicsSkeletonP2::AddBone(const char* endBoneName, const char* boneName, const Vector3f& offset,
                                           float mass, const Matrix3f& animatedInertia,
                                           const Matrix3f& ragdollInertia, GeometricSchapeP2* shape, float friction,
                                           float staticFriction, const float poseLimits[3],
                                           const float poseAxisForces[3], float poseDamping,
                                           const Matrix3f& frameOverride)
{
    Node* bone = mSourceRoot ? FindNode(*mSourceRoot, boneName) : nullptr;
    if (bone == nullptr) {
        LogErrorTo(gLogPhysics, "PhysicsSkeletonP2::AddBone: bone '%s' is not in the source hierarchy; no body built",
                   boneName != nullptr ? boneName : "(null)");
        return nullptr;
    }
    Node* endBone = FindNode(*mSourceRoot, endBoneName);

    const Vector3f p0 = bone->GetWorld().GetTranslate();
    const Vector3f p1 = endBone != nullptr ? endBone->GetWorld().GetTranslate() : p0;
    const Vector3f middle = (p0 + p1) / 2.0f;

    Matrix3f frame = Identity();
    if (endBone != nullptr) {
        Vector3f direction = p1 - p0;
        direction.Normalize();
        const float dx = direction.Dot(Vector3f::UNIT_X);
        const float dz = direction.Dot(Vector3f::UNIT_Z);
        Vector3f x;
        Vector3f z;
        if (dz < dx) {
            z = Vector3f::UNIT_X.Cross(direction);
            x = direction.Cross(z);
        } else {
            x = direction.Cross(Vector3f::UNIT_Z);
            z = x.Cross(direction);
        }
        const float xLength = x.Normalize();
        const float zLength = z.Normalize();
        if (xLength == 0.0f || zLength == 0.0f) {
            // A bone along the chosen axis has no second axis to build on.
            if (!mParallelReported) {
                LogWarningTo(gLogPhysics,
                             "PhysicsSkeletonP2::AddBone: bone '%s' points along the reference axis; its body "
                             "takes the identity frame",
                             boneName);
                mParallelReported = true;
            }
        } else {
            frame = Matrix3f::FromColumns(x, direction, z);
        }
    }
    if (!IsAllZeroBytes(frameOverride))
        frame = frameOverride;

    const Vector3f centre = middle + frame * offset;
    RigidBodyP2* body = new RigidBodyP2(shape, animatedInertia, mass, centre, frame, false, 1);
    body->mSlidingFriction = friction;
    body->mStickSpeed = staticFriction;
    body->mRestitution = 0.0f;
    body->mLinearDrag = 0.0f;
    body->mAngularDrag = 0.0f;
    body->mNeverSleeps = true;
    mWorld->AddBody(body);

    SkeletonBoneP2* record = new SkeletonBoneP2();
    const Matrix3f frameTranspose = frame.Transpose();
    const Matrix3f& boneRotation = bone->GetWorld().GetMatrix();
    record->mBody = body;
    record->mOriginInBody = frameTranspose * (p0 - centre);
    record->mAnimatedInertia = animatedInertia;
    record->mRagdollInertia = ragdollInertia;
    record->mBoneOrigin = p0;
    record->mBodyCentre = centre;
    record->mAttached = true;
    record->mBodyFrame = frame;
    record->mPoseDamping = poseDamping;
    record->mBoneRotation = boneRotation;
    record->mRotationInBody = frameTranspose * boneRotation;
    record->mSourceBone = bone;
    record->mEndBone = endBone;
    record->mTargetBone = mTargetRoot ? FindNode(*mTargetRoot, boneName) : nullptr;
    for (int i = 0; i < 3; ++i) {
        record->mPoseLimits[i] = poseLimits[i];
        record->mPoseAxisForces[i] = poseAxisForces[i];
    }
    record->mPoseMoveFirst = true;

    mPoseOutput = true;
    mBones.Append(record);
    return record;
}

void PhysicsSkeletonP2::Link()
{
    for (SkeletonBoneP2* bone : mBones) {
        SkeletonBoneP2* parent = nullptr;
        for (Spatial* ancestor = bone->mSourceBone->GetParent(); ancestor != nullptr && parent == nullptr;
             ancestor = ancestor->GetParent())
            for (SkeletonBoneP2* candidate : mBones)
                if (candidate->mSourceBone.Get() == ancestor) {
                    parent = candidate;
                    break;
                }
        bone->mParent = parent;
        if (parent == nullptr)
            mRootBone = bone;
        else
            parent->mChildren.Append(bone);
    }
    for (SkeletonBoneP2* bone : mBones) {
        if (bone->mParent == nullptr)
            continue;
        mWorld->ExcludeCollisionPair(bone->mParent->mBody, bone->mBody);
        BuildJoint(*bone);
    }
}

void PhysicsSkeletonP2::BuildJoint(SkeletonBoneP2& child)
{
    SkeletonBoneP2& parent = *child.mParent;
    SkeletonJointP2* record = new SkeletonJointP2();
    record->mParentBone = &parent;
    record->mChildBone = &child;
    const Matrix3f parentRotationTranspose = parent.mBoneRotation.Transpose();
    record->mRelativeRotation = parentRotationTranspose * child.mBoneRotation;
    record->mRelativePosition = parentRotationTranspose * (child.mBoneOrigin - parent.mBoneOrigin);

    const Matrix3f childFrameTranspose = child.mBodyFrame.Transpose();
    JointP2* pose = new JointP2(parent.mBody, child.mBody, child.mPoseLimits[0], child.mPoseLimits[1],
                                child.mPoseLimits[2], child.mPoseAxisForces[0], child.mPoseAxisForces[1],
                                child.mPoseAxisForces[2], child.mPoseMoveFirst);
    pose->mFrameA = parent.mRotationInBody * record->mRelativeRotation;
    pose->mAnchorA = parent.mRotationInBody * record->mRelativePosition + parent.mOriginInBody;
    pose->mAnchorB = childFrameTranspose * (parent.mBodyFrame * pose->mAnchorA + parent.mBodyCentre - child.mBodyCentre);
    pose->mFrameB = childFrameTranspose * (parent.mBodyFrame * pose->mFrameA);
    pose->mDamping = child.mPoseDamping;
    pose->mRigid = child.mPoseRigid;
    mWorld->AddConstraint(pose);
    record->mPoseJoint = pose;

    if (child.mLimitsWanted) {
        const Vector3f t = child.mLimitAxis;
        const Vector3f reference = t.y < t.x ? Vector3f::UNIT_Y : Vector3f::UNIT_X;
        Vector3f s = reference.Cross(t);
        s.Normalize();
        const Vector3f q = t.Cross(s);
        const Matrix3f limitFrame = Matrix3f::FromColumns(t, s, q);
        const float pi = Mathf::PI;
        // The joint limits half angles: sines of half the twist and of half the swing range.
        const float twist = std::sin(child.mTwist * pi / 360.0f);
        const float swingRange = child.mSwingUpper - child.mSwingLower;
        const float swing = std::sin(std::fabs(swingRange) * pi / 360.0f);
        const float middle = (child.mSwingUpper + child.mSwingLower) * pi / 360.0f;
        JointP2* limit = new JointP2(parent.mBody, child.mBody, twist, swing, JointP2::LIMIT_OFF, child.mLimitValueB,
                                     child.mLimitValueA, 0.0f, true);
        limit->mFrameA =
            parent.mBodyFrame.Transpose() * (limitFrame * Matrix3f::FromAxisAngle(Vector3f::UNIT_X, middle));
        limit->mFrameB = childFrameTranspose * limitFrame;
        limit->mAnchorA = pose->mAnchorA;
        limit->mAnchorB = pose->mAnchorB;
        limit->mDamping = child.mLimitDamping;
        mWorld->AddConstraint(limit);
        mWorld->DeactivateConstraint(limit);
        record->mLimitJoint = limit;
    }
    mJoints.Append(record);
    child.mJoint = record;
}

void PhysicsSkeletonP2::SetRagdoll(bool ragdoll)
{
    mRagdoll = ragdoll;
    for (SkeletonBoneP2* bone : mBones) {
        bone->mBody->mNoGravity = !ragdoll;
        bone->mBody->mNoTerrain = !ragdoll;
        bone->mBody->SetInertia(ragdoll ? bone->mRagdollInertia : bone->mAnimatedInertia);
    }
    for (SkeletonJointP2* joint : mJoints) {
        if (!joint->mChildBone->mLimitsWanted || joint->mLimitJoint == nullptr)
            continue;
        if (ragdoll) {
            mWorld->DeactivateConstraint(joint->mPoseJoint);
            mWorld->ActivateConstraint(joint->mLimitJoint);
        } else {
            mWorld->ActivateConstraint(joint->mPoseJoint);
            mWorld->DeactivateConstraint(joint->mLimitJoint);
        }
    }
}

void PhysicsSkeletonP2::ExcludeCollisionsWith(RigidBodyP2* body)
{
    for (SkeletonBoneP2* bone : mBones)
        mWorld->ExcludeCollisionPair(body, bone->mBody);
}

void PhysicsSkeletonP2::AddContactListener(ContactListenerP2* listener)
{
    for (SkeletonBoneP2* bone : mBones) {
        bone->mBody->AddContactListener(listener);
        bone->mBody->mTag = 1;
    }
}

void PhysicsSkeletonP2::ApplyAcceleration(const Vector3f& acceleration)
{
    for (SkeletonBoneP2* bone : mBones)
        bone->mBody->AddForce(acceleration * bone->mBody->mMass);
}

void PhysicsSkeletonP2::SetPoseJointsSnap(bool snap)
{
    for (SkeletonJointP2* joint : mJoints)
        if (joint->mChildBone->mAttached)
            joint->mPoseJoint->mRigid = snap;
}

void PhysicsSkeletonP2::SnapToPose(SkeletonBoneP2* bone)
{
    if (bone == nullptr)
        return;
    for (SkeletonBoneP2* child : bone->mChildren) {
        if (child->mJoint != nullptr)
            child->mJoint->mPoseJoint->SolveRigid();
        SnapToPose(child);
    }
}

void PhysicsSkeletonP2::UpdatePoseTargets()
{
    for (SkeletonJointP2* joint : mJoints) {
        SkeletonBoneP2& child = *joint->mChildBone;
        if (!child.mAttached)
            continue;
        SkeletonBoneP2& parent = *joint->mParentBone;
        const Transform& parentWorld = parent.mSourceBone->GetWorld();
        const Transform& childWorld = child.mSourceBone->GetWorld();
        const Matrix3f parentRotationTranspose = parentWorld.GetMatrix().Transpose();
        joint->mRelativeRotation = parentRotationTranspose * childWorld.GetMatrix();
        joint->mRelativePosition = parentRotationTranspose * (childWorld.GetTranslate() - parentWorld.GetTranslate());
        joint->mPoseJoint->mAnchorA = parent.mRotationInBody * joint->mRelativePosition + parent.mOriginInBody;
        joint->mPoseJoint->mFrameA = parent.mRotationInBody * joint->mRelativeRotation;
    }
}

void PhysicsSkeletonP2::PropagateSourcePose(Node& node)
{
    const Matrix3f& rotation = node.GetWorld().GetMatrix();
    const Vector3f& translation = node.GetWorld().GetTranslate();
    for (int32_t i = 0; i < node.GetQuantity(); ++i) {
        Spatial* child = node.GetChild(i);
        if (child == nullptr || !child->IsDerived(Node::TYPE))
            continue;
        Transform& world = child->GetWorld();
        world.SetRotate(rotation * child->GetLocal().GetMatrix());
        world.SetTranslate(rotation * child->GetLocal().GetTranslate() + translation);
        PropagateSourcePose(*static_cast<Node*>(child));
    }
}

double PhysicsSkeletonP2::GetClock() const
{
    return GetClockOrigin() + static_cast<double>(mWorld->GetStepCount()) * static_cast<double>(mWorld->GetStep());
}

double PhysicsSkeletonP2::GetClockOrigin() const { return mClockOriginSet ? mClockOrigin : mWorld->GetStartTime(); }

void PhysicsSkeletonP2::SetClockOrigin(double origin)
{
    mClockOrigin = origin;
    mClockOriginSet = true;
}

void PhysicsSkeletonP2::BeginStep()
{
    if (mRagdoll || !mSourceRoot)
        return;
    const double time = GetClock();
    // When the skeleton drives the hierarchy it reads, the root's local holds
    // where the last step put the racer in the world. A clip that poses the
    // root replaces it below; when none does (a clip shorter than the time it
    // is played from, a gap between clips), the rest pose stands in, for the
    // world placement read as a model-space offset would throw every body the
    // anchor and pose joints pull that far away.
    mSourceRoot->SetLocal(mSourceRootRest);
    if (mSourceRoot->IsDerived(Bone::TYPE))
        if (Mixer* mixer = static_cast<Bone*>(mSourceRoot.Get())->GetMixer())
            mixer->Update(time);
    // The source pose is evaluated in model space, not where the model stands.
    Transform& world = mSourceRoot->GetWorld();
    world.SetRotate(mSourceRoot->GetLocal().GetMatrix());
    world.SetTranslate(mSourceRoot->GetLocal().GetTranslate());
    PropagateSourcePose(*mSourceRoot);
    UpdatePoseTargets();
}

Matrix3f PhysicsSkeletonP2::AccumulateLocalRotation(const Node& target, const SkeletonBoneP2& parent)
{
    Matrix3f accumulated = Identity();
    for (const Node* node = target.GetParent();
         node != nullptr && node != parent.mSourceBone.Get() && node != parent.mTargetBone.Get();
         node = node->GetParent())
        accumulated = node->GetLocal().GetMatrix() * accumulated;
    return accumulated;
}

void PhysicsSkeletonP2::WriteBonePose(SkeletonBoneP2& bone, const Matrix3f& accumulated)
{
    const RigidBodyP2& body = *bone.mBody;
    Node* target = bone.mTargetBone.Get();
    MixerController* controller = nullptr;
    if (target != nullptr && target->IsDerived(Bone::TYPE))
        controller = FirstMixerController(target);
    if (controller != nullptr)
        controller->SetActive(true);

    Matrix3f parentFrame = accumulated;
    Matrix3f local;
    if (bone.mParent != nullptr) {
        if (target != nullptr)
            parentFrame = accumulated * AccumulateLocalRotation(*target, *bone.mParent);
        local = parentFrame.Transpose() * body.mOrientation * bone.mRotationInBody;
    } else {
        const Vector3f position = body.mOrientation * bone.mOriginInBody + body.mPosition;
        if (controller != nullptr)
            controller->SetTranslation(position);
        else if (target != nullptr)
            target->GetLocal().SetTranslate(position);
        local = accumulated.Transpose() * body.mOrientation * bone.mRotationInBody;
    }
    if (bone.mAttached && target != nullptr) {
        if (controller != nullptr)
            controller->SetRotation(local);
        else
            target->GetLocal().SetRotate(local);
    }
    const Matrix3f childFrame = parentFrame * local;
    for (SkeletonBoneP2* child : bone.mChildren)
        WriteBonePose(*child, childFrame);
}

void PhysicsSkeletonP2::CopyPose(Node* source, Node* target)
{
    if (source == nullptr || target == nullptr)
        return;
    if (target != mTargetRoot.Get()) {
        if (source->IsDerived(Bone::TYPE)) {
            MixerController* from = FirstMixerController(source);
            MixerController* to = FirstMixerController(target);
            if (from != nullptr && to != nullptr) {
                to->SetActive(true);
                to->SetRotation(from->GetRotation());
                to->SetTranslation(from->GetTranslation());
            }
        } else {
            target->SetLocal(source->GetLocal());
        }
    }
    for (int32_t i = 0; i < target->GetQuantity(); ++i) {
        Spatial* sourceChild = source->GetChild(i);
        Spatial* targetChild = target->GetChild(i);
        if (sourceChild == nullptr || !sourceChild->IsDerived(Node::TYPE) || targetChild == nullptr ||
            !targetChild->IsDerived(Node::TYPE))
            continue;
        CopyPose(static_cast<Node*>(sourceChild), static_cast<Node*>(targetChild));
    }
}

void PhysicsSkeletonP2::EndStep()
{
    if (!mTargetRoot)
        return;
    if (mPoseOutput) {
        if (mRootBone != nullptr)
            WriteBonePose(*mRootBone, Identity());
    } else if (mRootBone != nullptr) {
        const RigidBodyP2& body = *mRootBone->mBody;
        if (MixerController* controller = FirstMixerController(mTargetRoot.Get())) {
            controller->SetTranslation(body.mOrientation * mRootBone->mOriginInBody + body.mPosition);
            controller->SetRotation(body.mOrientation * mRootBone->mRotationInBody);
        }
        CopyPose(mSourceRoot.Get(), mTargetRoot.Get());
    }
    // The drawn root's mixer must not overwrite the pose in this update.
    if (mTargetRoot->IsDerived(Bone::TYPE))
        static_cast<Bone*>(mTargetRoot.Get())->SetMixerEnabled(false);
    mTargetRoot->UpdateGS(Controller::FORCE_UPDATE_TIME, true);
}

} // namespace Ro3
