// The skier's physics set-up: its world, the skeleton over the model's bones,
// the main body with the skis, the joint between them, the controller and
// the course collision (walls along the splines, banners, flags).
#include "skier/skier/Skier.h"

#include "core/math/BoundingVolumeFit.h"
#include "core/math/OrientedBox.h"
#include "core/scene/SegmentedCurve.h"
#include "core/system/Log.h"
#include "physics/BoxShapeP2.h"
#include "physics/CollisionSetP2.h"
#include "physics/EllipsoidShapeP2.h"
#include "physics/HeightMapPolySoupP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/skier/GateFlagP2.h"
#include "physics/skier/PhysicsSkeletonP2.h"
#include "physics/skier/SkeletonBoneP2.h"
#include "physics/skier/SkierAnchorJointP2.h"
#include "physics/skier/SkierControllerP2.h"
#include "physics/skier/StepListenerGroupP2.h"
#include "race/resources/SkierResource.h"
#include "race/resources/TrackResource.h"
// What the track resource holds, complete for its handles.
#include "core/scene/PolySoup.h"
#include "effects/ecomaps/FeatureMap.h"
#include "physics/HeightMapPolySoupP2.h"
#include "race/resources/MaterialP.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/cameras/ReplayCamera.h"
#include "scene/geometry/LockableGeometry.h"
#include "scene/geometry/TriMesh.h"
#include "render/buffers/VertexAccess.h"
#include "scene/geometry/VertexInterface.h"
#include "skier/skier/SkierBodyTable.h"
#include "skier/skier/SkierCourseWalls.h"
#include "skier/skier/SkierFlagRace.h"
#include "skier/model/SkierModel.h"
#include "skier/skier/SkierRaceHost.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace Ro3 {

namespace {

Matrix3f Diagonal(float x, float y, float z)
{
    Matrix3f m;
    m(0, 0) = x;
    m(1, 1) = y;
    m(2, 2) = z;
    return m;
}

Matrix3f Identity()
{
    Matrix3f m;
    m.MakeIdentity();
    return m;
}

Matrix3f Scaled(const Matrix3f& m, float factor)
{
    Matrix3f scaled = m;
    for (float& value : scaled.m)
        value *= factor;
    return scaled;
}

// The box fitted to the vertices of the game's pole mesh, in the mesh's own
// coordinates. False when the resource has no such mesh or it has no points.
bool FitSkierPoleBox(SkierResource* resource, OrientedBox& box)
{
    Node* scene = resource != nullptr ? resource->GetSkierScene() : nullptr;
    Object* found = scene != nullptr ? scene->GetObjectByName(String("game_poleShape")) : nullptr;
    LockableGeometry* mesh =
        found != nullptr && found->IsDerived(LockableGeometry::TYPE) ? static_cast<LockableGeometry*>(found) : nullptr;
    VertexInterface* vertices = mesh != nullptr ? mesh->GetVertices() : nullptr;
    const int32_t count = vertices != nullptr ? vertices->GetVertexQuantity() : 0;
    if (count <= 0)
        return false;
    VertexAccess* positions =
        vertices->GetVertexAccess(VertexInterface::READ, VertexDeclaration::USAGE_POSITION, 0, true);
    if (positions == nullptr)
        return false;
    const int32_t type = positions->GetType();
    const bool usable = (type == VertexDeclaration::TYPE_FLOAT3 || type == VertexDeclaration::TYPE_FLOAT4) &&
                        positions->GetQuantity() >= count;
    std::vector<Vector3f> points;
    if (usable) {
        points.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const float* p = positions->Get<float>(i);
            points.emplace_back(p[0], p[1], p[2]);
        }
    }
    vertices->ReleaseVertexAccess(positions);
    if (points.empty())
        return false;
    box = FitOrientedBox(static_cast<int32_t>(points.size()), points.data(), nullptr);
    for (const Vector3f& axis : box.axis)
        if (!std::isfinite(axis.x) || !std::isfinite(axis.y) || !std::isfinite(axis.z) || axis.Length() < 0.5f)
            return false;
    return std::isfinite(box.center.x) && std::isfinite(box.center.y) && std::isfinite(box.center.z);
}

} // namespace

Matrix3f Skier::ComputePoleFrame(const OrientedBox& box, const Matrix3f& nodeRotation)
{
    // The body hangs 0.6 m from the hand along minus its third axis: that axis
    // is the box's longest one, turned to point from the far end of the pole
    // back to the hand (the node's origin), and the first axis is chosen so
    // that the three form a rotation, never a mirror.
    Vector3f along = box.axis[2];
    if (along.Dot(box.center) > 0.0f)
        along = -along;
    Vector3f second = box.axis[1];
    Vector3f first = second.Cross(along);
    return nodeRotation * Matrix3f::FromColumns(first, second, along);
}

bool Skier::HasTerrainHeight(const Vector3f& point, float& height) const
{
    HeightMapPolySoupP2* terrain = mTrack != nullptr ? mTrack->GetTrackAndOffroadTerrain() : nullptr;
    if (terrain == nullptr)
        return false;
    Vector3f normal;
    int32_t surface = 0;
    const float found = terrain->GetHeight(point, normal, surface, true);
    // A point beside every triangle has no height to take.
    if (!(found == found) || found <= -std::numeric_limits<float>::max())
        return false;
    height = found;
    return true;
}

float Skier::TerrainHeight(const Vector3f& point) const
{
    float height = point.y;
    HasTerrainHeight(point, height);
    return height;
}

void Skier::SetupPhysics()
{
    SkierResource* resource = mHost->GetSkierResource();
    // A skier set up again (the race's own racer is set up once more with the
    // race as its host) gets a new world: the bodies of the old one die with it.
    mCourseBodies.clear();
    DestroyWorld();
    mCollisionSet.reset(new CollisionSetP2());
    mWorld.reset(new PhysicsWorldP2(kStepSeconds, 0.0f, kGravityY, 0.0f));
    mFlagGroup.reset(new StepListenerGroupP2(mWorld.get()));
    // The world's ground is the course and the snow beside it: a skier that
    // falls off the course lies on the ground the player sees there until it
    // is put back, rather than dropping through it. On the course both trees
    // hold the same triangles in the same order, so a run on the course meets
    // the same ground either way.
    if (HeightMapPolySoupP2* ground = mTrack->GetTrackAndOffroadTerrain())
        mWorld->AddTerrain(ground);
    else if (mTrack->GetTrackTerrain() != nullptr)
        mWorld->AddTerrain(mTrack->GetTrackTerrain());

    // The model: a node of its own holding a private copy of the animated
    // skeleton (its mixer and animations included), which the physics
    // skeleton drives.
    mModelNode = new Node();
    mModelNode->SetName(String("skier"));
    // The physics drives the model's own animated skeleton; a skier
    // without a model drives a copy of the resource's.
    if (mModel && mModel->GetAnimatedSkeleton() != nullptr)
        mAnimatedNode = mModel->GetAnimatedSkeleton();
    else if (Bone* animated = resource->GetAnimatedSkeleton())
        mAnimatedNode = dynamic_cast<Bone*>(animated->Copy().Get());
    if (mAnimatedNode)
        mModelNode->AttachChild(mAnimatedNode.Get());
    mModelNode->UpdateGS(0.0, true);

    GeometricSchapeP2* shapes[SkierBodyTable::kShapeCount];
    for (int32_t i = 0; i < SkierBodyTable::kShapeCount; ++i) {
        const SkierBodyTable::Shape& shape = SkierBodyTable::GetShape(i);
        if (shape.ellipsoid)
            shapes[i] = new EllipsoidShapeP2(shape.halfAxes.x, shape.halfAxes.y, shape.halfAxes.z);
        else
            shapes[i] = new BoxShapeP2(shape.halfAxes.x, shape.halfAxes.y, shape.halfAxes.z);
        mCollisionSet->AddShape(shapes[i]);
    }

    // The main body carries the skis.
    BoxShapeP2* skis = new BoxShapeP2(0.4f, 0.1f, 1.2f);
    mCollisionSet->AddShape(skis);
    mMainBody = new RigidBodyP2(skis, Diagonal(80.0f, 80.0f, 80.0f), 40.0f, Vector3f(0.0f, 0.0f, 0.0f), Identity(),
                                false, 1);
    mMainBody->mNeverSleeps = true;
    mMainBody->mTag = KIND_SKIS;
    mMainBody->mSlidingFriction = 0.0f;
    mMainBody->mStickSpeed = 0.0f;

    if (mAnimatedNode)
        BuildSkeleton(shapes);
    mWorld->AddBody(mMainBody);
    mMainBody->AddContactListener(this);

    if (mSkeleton != nullptr) {
        mSkeleton->Link();
        mSkeleton->AddContactListener(this);
        // Linking marks every bone body as touched by the listener; the kinds
        // the contact report reads are the table's.
        for (int32_t i = 0; i < kSkeletonBodyCount; ++i)
            if (mBones[i] != nullptr && mBones[i]->mBody != nullptr)
                mBones[i]->mBody->mTag = SkierBodyTable::GetBody(i).core ? KIND_CORE : KIND_SKELETON;
        mSkeleton->ExcludeCollisionsWith(mMainBody);
        mWorld->AddConstraint(mSkeleton);
        // Right foot, then left foot.
        mAnchor = new SkierAnchorJointP2(mMainBody, mBones[0], mWorld.get(), mBones[14], mBones[15]);
        mWorld->AddConstraint(mAnchor);
    }

    if (mSkeleton != nullptr && mAnchor != nullptr) {
        const int32_t indices[SkierControllerP2::ANIMATION_INDEX_COUNT] = {
            resource->GetAnimationRange(SkierResource::JUMPS), resource->GetAnimationRange(SkierResource::FINISH),
            resource->GetAnimationRange(SkierResource::START), resource->GetAnimationRange(SkierResource::MISS_FLAG),
            resource->GetAnimationRange(SkierResource::MENU)};
        // The controller's followers take the drawn skis' and poles' poses on their bodies.
        BindEquipmentNodes();
        mController = new SkierControllerP2(this, mMainBody, mSkeleton, mWorld.get(), mAnimatedNode.Get(),
                                            mTrack->GetTrackTerrain(), mAnchor, mBones[14], mBones[15], mBones[12],
                                            mBones[13], indices, GetLostEquipmentNode(), kControllerSeed);
        mWorld->AddConstraint(mController);
    } else {
        LogErrorTo(Log(), "Skier::Setup: the skier's bones were not found, the skier has no controller");
    }

    BuildCourseWalls();
    BuildBanners();
    BuildFlags();

    // While the skier lies fallen its skeleton passes through the course objects.
    for (SkeletonBoneP2* bone : mBones)
        if (bone != nullptr && bone->mBody != nullptr)
            mCourseBodies.push_back(bone->mBody);

    mCollisionSet->Prepare();
    mWorld->AddStepListener(this);
    mOwnConstraintCount = mWorld->GetConstraints().GetQuantity();
}

void Skier::BuildSkeleton(GeometricSchapeP2* const shapes[7])
{
    mSkeleton = new PhysicsSkeletonP2(mWorld.get(), mAnimatedNode.Get(), mAnimatedNode.Get());
    OrientedBox poleBox;
    const bool havePoleBox = FitSkierPoleBox(mHost->GetSkierResource(), poleBox);
    for (int32_t i = 0; i < kSkeletonBodyCount; ++i) {
        const SkierBodyTable::Body& row = SkierBodyTable::GetBody(i);
        GeometricSchapeP2* shape = shapes[row.shape];
        Matrix3f animated;
        Matrix3f segment;
        if (row.fixedInertia) {
            animated = Scaled(Identity(), 0.1f);
            segment = animated;
        } else {
            segment = Scaled(shape->GetInertia(), row.mass);
            animated = Scaled(segment, 40.0f);
        }
        const float limits[3] = {row.limits[0], row.limits[1], row.limits[2]};
        const float values[3] = {row.jointValues[0], row.jointValues[1], row.jointValues[2]};
        // The zero matrix lets the builder align the body along its span; the
        // poles lie along the pole mesh as it hangs in the hand.
        Matrix3f frame;
        if ((i == 12 || i == 13) && havePoleBox)
            frame = ComputePoleFrame(poleBox, PoleNodeRotation(i == 12));
        mBones[i] = mSkeleton->AddBone(row.toward, row.from, row.offset, row.mass, animated, segment, shape,
                                       row.friction, 0.0f, limits, values, row.last, frame);
        if (mBones[i] == nullptr)
            continue;
        if (row.core)
            mBones[i]->mBody->mTag = KIND_CORE;
        if (i == 0)
            mRootBody = mBones[i]->mBody;
        if (i == 11) {
            // The neck's limit joint: its axis from the neck's placement, then
            // no offsets, 40 degrees forward, 30 back and 40 of twist.
            Node* neck = mBones[i]->mSourceBone.Get();
            Vector3f axis = neck != nullptr ? neck->GetLocal().GetTranslate() : Vector3f(0.0f, 1.0f, 0.0f);
            const float length = axis.Length();
            mBones[i]->mLimitAxis = length > 0.0f ? axis / length : Vector3f(0.0f, 1.0f, 0.0f);
            mBones[i]->mLimitValueA = 0.0f;
            mBones[i]->mLimitValueB = 0.0f;
            mBones[i]->mSwingUpper = 40.0f;
            mBones[i]->mSwingLower = -30.0f;
            mBones[i]->mTwist = 40.0f;
            mBones[i]->mLimitDamping = 0.0f;
            mBones[i]->mLimitsWanted = true;
        }
    }
}

Matrix3f Skier::PoleNodeRotation(bool second) const
{
    // The pole node of the drawn skeleton; a skier without a model takes the
    // resource's own pole node, which the model's poles are copies of.
    Node* pole = mModel ? mModel->GetPole(second) : nullptr;
    if (pole == nullptr) {
        SkierResource* resource = mHost->GetSkierResource();
        Node* scene = resource != nullptr ? resource->GetSkierScene() : nullptr;
        Object* found = scene != nullptr ? scene->GetObjectByName(String("game_pole")) : nullptr;
        pole = found != nullptr && found->IsDerived(Node::TYPE) ? static_cast<Node*>(found) : nullptr;
    }
    return pole != nullptr ? pole->GetLocal().GetMatrix() : Identity();
}

void Skier::BuildCourseWalls()
{
    const auto height = [this](const Vector3f& point, float& value) { return HasTerrainHeight(point, value); };
    for (int32_t k = 0; k < SkierCourseWalls::kKindCount; ++k) {
        const SkierCourseWalls::Kind& kind = SkierCourseWalls::GetKind(k);
        BoxShapeP2* box = nullptr;
        for (int32_t i = 1; i <= SkierCourseWalls::kMostSplines; ++i) {
            char name[96];
            std::snprintf(name, sizeof(name), "%sShape%d", kind.baseName, i);
            SegmentedCurvef* spline = mTrack->GetSpline(String(name));
            if (spline == nullptr)
                break;
            if (box == nullptr) {
                box = new BoxShapeP2(kind.halfAxes.x, kind.halfAxes.y, kind.halfAxes.z);
                mCollisionSet->AddShape(box);
            }
            for (const SkierCourseWalls::Box& piece : SkierCourseWalls::ComputeBoxes(*spline, kind, height)) {
                Matrix3f inertia = Scaled(box->GetInertia(), 100.0f);
                RigidBodyP2* body = new RigidBodyP2(box, inertia, 100.0f, piece.centre, piece.frame, true, 0);
                body->mSlidingFriction = 0.2f;
                body->mTag = KIND_BOUNDARY;
                mWorld->AddBody(body);
                mCourseObjects.push_back(body);
            }
        }
    }
}

void Skier::BuildBanners()
{
    Node* scene = mHost->GetRaceScene();
    if (scene == nullptr)
        return;
    for (int32_t i = 1; i < 500; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "bannersCollShape%d", i);
        TriMesh* mesh = dynamic_cast<TriMesh*>(scene->GetObjectByName(String(name)));
        if (mesh == nullptr) {
            // Also a found object that is no triangle mesh ends the search.
            LogWarningTo(Log(), "bannersCollShape%i not found", i);
            return;
        }
        Vector3fArray* vertices = mesh->GetVertices();
        if (vertices == nullptr || vertices->GetQuantity() <= 0)
            continue;
        std::vector<Vector3f> points(static_cast<size_t>(vertices->GetQuantity()));
        const Transform& world = mesh->GetWorld();
        for (int32_t v = 0; v < vertices->GetQuantity(); ++v)
            points[static_cast<size_t>(v)] =
                world.GetMatrix() * vertices->GetData()[v] + world.GetTranslate();
        const OrientedBox fitted = FitOrientedBox(static_cast<int32_t>(points.size()), points.data(), nullptr);
        float half[3];
        for (int32_t axis = 0; axis < 3; ++axis)
            half[axis] = fitted.extent[axis] < 0.6f ? 0.6f : fitted.extent[axis];
        BoxShapeP2* box = new BoxShapeP2(half[0], half[1], half[2]);
        mCollisionSet->AddShape(box);
        RigidBodyP2* body = new RigidBodyP2(box, Scaled(box->GetInertia(), 10.0f), 10.0f, fitted.center,
                                            Matrix3f::FromColumns(fitted.axis[0], fitted.axis[1], fitted.axis[2]),
                                            true, 0);
        body->mSlidingFriction = 0.1f;
        body->mTag = KIND_BOUNDARY;
        mWorld->AddBody(body);
        mCourseObjects.push_back(body);
    }
}

void Skier::BuildFlags()
{
    const int32_t pairs = mHost->GetFlagPairCount();
    if (pairs <= 0)
        return;
    BoxShapeP2* box = new BoxShapeP2(0.21f, 0.27f, 0.42f);
    mCollisionSet->AddShape(box);
    // The moving flags stand on the ground the skier runs on.
    HeightMapPolySoupP2* ground = mTrack->GetTrackAndOffroadTerrain();
    if (ground == nullptr)
        ground = mTrack->GetTrackTerrain();
    mFlagRace.reset(new SkierFlagRace(mHost, ground));
    Array<RigidBodyP2*> skis;
    for (int32_t bone : {14, 15})
        if (mBones[bone] != nullptr && mBones[bone]->mBody != nullptr)
            skis.Append(mBones[bone]->mBody);
    mFlagRace->SetRacer(mMainBody, skis);
    // One shape for the bodies of every moving flag.
    BoxShapeP2* flagShape = new BoxShapeP2(0.4f, 0.2f, 0.7f);
    mCollisionSet->AddShape(flagShape);
    for (int32_t pair = 0; pair < pairs; ++pair) {
        for (int32_t side = 0; side < 2; ++side) {
            Vector3f flag;
            if (!mHost->GetFlagPosition(pair, side, flag))
                continue;
            const Vector3f at(flag.x, TerrainHeight(flag) + 0.2f, flag.z);
            RigidBodyP2* body = new RigidBodyP2(box, Scaled(box->GetInertia(), 10.0f), 10.0f, at, Identity(), true, 0);
            body->mTag = KIND_FLAG;
            mWorld->AddBody(body);
            mCourseObjects.push_back(body);
        }
        // A flag whose node the race lacks stays inert (logged by the flag).
        for (uint8_t side : {uint8_t(0), uint8_t(1)})
            mFlagGroup->Add(new GateFlagP2(mFlagRace.get(), mFlagGroup.get(), side, pair, flagShape, mMainBody));
    }
}

void Skier::ReturnFlagsToRest()
{
    if (!mFlagGroup)
        return;
    for (GroupedStepListenerP2* member : mFlagGroup->GetMembers())
        static_cast<GateFlagP2*>(member)->ReturnToRest();
}

void Skier::DestroyWorld()
{
    mWorld.reset();
    mFlagGroup.reset();
    mFlagRace.reset();
}

} // namespace Ro3
