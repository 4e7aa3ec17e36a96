/*
 * Builds a fixed physics scene on a generated slope and condenses its motion into a digest, so
 * that two runs can be compared through one string. The constructor does all the setup through
 * Build, which fills the collision set, prepares it and then hands bodies, joint, trigger and
 * listeners to the world. Each Step advances the world and hashes the bodies' sync records in
 * creation order, so changing that order changes the digest. Meanwhile the course listener stores
 * sync records at intervals, or compares them when the scene was given an earlier run's records.
 * FinishDigest closes the hash and belongs after the last Step.
 */
#include "DeterminismScene.h"

#include "physics/BoxShapeP2.h"
#include "physics/CollisionTriggerP2.h"
#include "physics/EllipsoidShapeP2.h"
#include "physics/HeightMapPolySoupP2.h"
#include "physics/JointP2.h"

#include <cstdio>

using namespace Ro3;

namespace Ro3Test {

namespace {

Matrix3f Identity()
{
    Matrix3f identity;
    identity.MakeIdentity();
    return identity;
}

Matrix3f Diagonal(float a, float b, float c)
{
    return Matrix3f(a, 0, 0, 0, b, 0, 0, 0, c);
}

Matrix3f Scaled(const Matrix3f& m, float scale)
{
    Matrix3f result;
    for (int i = 0; i < 9; ++i)
        result.m[i] = m.m[i] * scale;
    return result;
}

// A few centimetres up or down in a fixed pattern over the grid points.
float Bump(int32_t i, int32_t j)
{
    // For grid indices from 0 up the remainder is 0 to 4, so the bump lies between -0.08 and 0.08.
    // At (1, 1) it is 20 % 5 - 2 = -2, which gives -0.08.
    return 0.04f * static_cast<float>((i * 7 + j * 13) % 5 - 2);
}

} // namespace

float SlopeHeight(float z)
{
    // Both branches give -5.25 at z = 15, so the slope runs into the flat part without a step.
    return z < 15.0f ? -0.35f * z : -0.35f * 15.0f;
}

Ptr<PolySoup> MakeSlopeSoup(int32_t columns, int32_t rows, float cell)
{
    Ptr<PolySoup> soup(new PolySoup());
    soup->GetMaterialNames().Append(String("physTrack"));
    // Centres the grid on x = 0: 20 columns of 1 m start at -10 and end at 10.
    const float x0 = -0.5f * cell * static_cast<float>(columns);
    const float z0 = -5.0f;
    for (int32_t j = 0; j <= rows; ++j) {
        for (int32_t i = 0; i <= columns; ++i) {
            const float x = x0 + cell * static_cast<float>(i);
            const float z = z0 + cell * static_cast<float>(j);
            soup->GetVertices().Append(Vector3f(x, SlopeHeight(z) + Bump(i, j), z));
        }
    }
    // A row has one more vertex than it has cells. Vertices were appended row by row, so (i, j)
    // sits at j * stride + i; with 20 columns, cell (2, 1) has corner 23 and the triangles 23, 44,
    // 24 and 45, 24, 44.
    const int32_t stride = columns + 1;
    for (int32_t j = 0; j < rows; ++j) {
        for (int32_t i = 0; i < columns; ++i) {
            const int32_t corner = j * stride + i;
            // Both triangles face up: (x0, z0), (x0, z1), (x1, z0) and (x1, z1), (x1, z0), (x0, z1).
            soup->GetTriangles().Append(PolySoupTriangle{{corner, corner + stride, corner + 1}});
            soup->GetTriangles().Append(PolySoupTriangle{{corner + stride + 1, corner + 1, corner + stride}});
            // Materials run parallel to the triangles, one entry each, hence two per cell. Index 0
            // is the name appended at the start.
            soup->GetTriangleMaterials().Append(0);
            soup->GetTriangleMaterials().Append(0);
        }
    }
    return soup;
}

void DeterminismScene::CourseListener::OnContact(RigidBodyP2*, RigidBodyP2*, const Vector3f&, const Vector3f&,
                                                 int32_t)
{
    ++contacts;
}

void DeterminismScene::CourseListener::ApplyContactImpulse(RigidBodyP2* target, RigidBodyP2*, int32_t,
                                                           const Vector3f& impulse, const Vector3f& offset)
{
    target->ApplyImpulse(impulse, offset);
}

void DeterminismScene::CourseListener::PostStep(double)
{
    const uint32_t step = world->GetStepCount();
    // Lets through the counts 499, 999, 1499 and so on. The count is also the map key, so a replay
    // must reach the same counts to find its records.
    if ((step + 1) % SYNC_INTERVAL != 0)
        return;
    if (!replaying) {
        Array<uint8_t> record;
        body->WriteSyncState(record);
        recorded[step] = std::vector<uint8_t>(record.begin(), record.end());
        return;
    }
    const auto found = recorded.find(step);
    // A step without a record is passed over and not counted. Zero mismatches therefore means
    // something only together with the number of checks.
    if (found == recorded.end())
        return;
    Array<uint8_t> record;
    for (uint8_t byte : found->second)
        record.Append(byte);
    ++checks;
    if (!body->CheckSyncState(record))
        ++mismatches;
}

DeterminismScene::DeterminismScene()
    : mWorld(nullptr), mDigest(Digest::Md5Steps()), mRecord(RigidBodyP2::SYNC_RECORD_SIZE, 1), mSleepsSeen(0),
      mWakesSeen(0)
{
    Build();
}

// Delegating builds the same scene as a recording run. Build takes no steps, so switching to
// replay afterwards is still in time for the first one.
DeterminismScene::DeterminismScene(const std::map<uint32_t, std::vector<uint8_t>>& replay) : DeterminismScene()
{
    mCourse.replaying = true;
    mCourse.recorded = replay;
}

// The body of a destructor runs before the members are destroyed, so the collision set, listeners
// and trigger handler still exist while the world is torn down.
DeterminismScene::~DeterminismScene()
{
    // The world holds the bodies, which point to the set's shapes.
    delete mWorld;
}

// Registers the shape and remembers the body, but does not give it to the world; Build does that
// once all shapes are known. The place in mBodies is the index SyncRecordOf takes. The shape's
// inertia is scaled by the mass, and bodies start out non-static.
RigidBodyP2* DeterminismScene::AddBody(GeometricSchapeP2* shape, float mass, const Vector3f& position,
                                       const Matrix3f& orientation, int32_t group)
{
    mCollisionSet.AddShape(shape);
    RigidBodyP2* body =
        new RigidBodyP2(shape, Scaled(shape->GetInertia(), mass), mass, position, orientation, false, group);
    mBodies.push_back(body);
    return body;
}

void DeterminismScene::Build()
{
    Ptr<PolySoup> soup = MakeSlopeSoup(20, 35, 1.0f);
    HeightMapPolySoupP2* terrain = new HeightMapPolySoupP2();
    terrain->AddTriangles(*soup, soup->GetMaterialIndex(String("physTrack")));
    mCollisionSet.AddTerrain(terrain);

    mWorld = new PhysicsWorldP2(0.01f, 0.0f, -5.41f, 0.0f);
    mWorld->AddTerrain(terrain);
    // The digest has to be started before the first Step feeds it.
    mDigest.Init();

    // Rotations with exact entries (3-4-5 triangles), so that no library
    // function decides the starting poses.
    const Matrix3f turnedY(0.6f, 0.0f, 0.8f, 0.0f, 1.0f, 0.0f, -0.8f, 0.0f, 0.6f);
    const Matrix3f turnedZ(0.8f, -0.6f, 0.0f, 0.6f, 0.8f, 0.0f, 0.0f, 0.0f, 1.0f);
    // Lift is measured from the smooth slope, without bumps: above(3, 1.4, 5) gives y = -1.75 +
    // 1.4 = -0.35.
    auto above = [](float x, float lift, float z) { return Vector3f(x, SlopeHeight(z) + lift, z); };

    // 0: the course body, as a racer's: heavy, never asleep, with its own listener.
    RigidBodyP2* course = AddBody(new BoxShapeP2(0.3f, 0.9f, 0.15f), 40.0f, above(0.0f, 1.0f, 0.0f), Identity(), 1);
    // Replaces the inertia AddBody derived from the shape with an equal one about all three axes.
    course->SetInertia(Diagonal(80.0f, 80.0f, 80.0f));
    course->mNeverSleeps = true;
    course->mSlidingFriction = 0.03f;
    course->mStickSpeed = 0.05f;
    course->mLinearDrag = 0.02f;
    course->AddContactListener(&mCourse);
    // 1: group 0, which meets only the terrain and the later groups.
    AddBody(new BoxShapeP2(0.4f, 0.4f, 0.4f), 5.0f, above(-3.0f, 1.5f, 1.0f), turnedY, 0);
    // 2: a bouncing ellipsoid that lands on the sleeper (7) and wakes it.
    RigidBodyP2* bouncer =
        AddBody(new EllipsoidShapeP2(0.5f, 0.35f, 0.5f), 4.0f, above(3.0f, 1.4f, 5.0f), Identity(), 1);
    bouncer->mRestitution = 0.3f;
    // 3: a turned box of group 2 that meets the obstacle (6).
    RigidBodyP2* turned = AddBody(new BoxShapeP2(0.5f, 0.25f, 0.3f), 8.0f, above(-1.5f, 1.0f, 6.0f), turnedZ, 2);
    turned->mAngularDrag = 0.5f;
    // 4: a small ball of group 2 with drag.
    RigidBodyP2* ball = AddBody(new EllipsoidShapeP2(0.3f, 0.3f, 0.3f), 2.0f, above(1.0f, 0.6f, 8.0f), Identity(), 2);
    ball->mLinearDrag = 0.1f;
    ball->mAngularDrag = 0.1f;
    // 5: group 3, which collides with nothing and falls through the slope.
    RigidBodyP2* falling = AddBody(new BoxShapeP2(0.2f, 0.2f, 0.2f), 1.0f, above(6.0f, 2.0f, 0.0f), Identity(), 3);
    // 6: a static obstacle in the fall line of the turned box.
    RigidBodyP2* obstacle =
        AddBody(new BoxShapeP2(1.5f, 0.5f, 0.5f), 100.0f, above(-2.5f, 0.3f, 12.0f), Identity(), 1);
    obstacle->mStatic = true;
    // 7: asleep on the slope until the bouncer lands on it.
    RigidBodyP2* sleeper = AddBody(new BoxShapeP2(0.6f, 0.3f, 0.6f), 6.0f, above(3.0f, 0.55f, 5.0f), Identity(), 2);
    sleeper->mSleeping = true;
    // 8, 9: a jointed pair that overlaps at the joint, excluded from each other.
    RigidBodyP2* left = AddBody(new BoxShapeP2(0.35f, 0.2f, 0.2f), 3.0f, above(-5.0f, 0.8f, 3.0f), Identity(), 1);
    RigidBodyP2* right =
        AddBody(new EllipsoidShapeP2(0.35f, 0.25f, 0.25f), 3.0f, above(-4.4f, 0.8f, 3.0f), Identity(), 2);
    for (RigidBodyP2* body : mBodies) {
        // The course body has its own listener that applies impulses in full, and a second one
        // would apply them twice. The other two need none, as one collides with nothing and one is
        // static.
        if (body == course || body == falling || body == obstacle)
            continue;
        body->AddContactListener(&mImpulses);
        body->mSlidingFriction = 0.05f;
        body->mStickSpeed = 0.06f;
    }

    // Comes after the last shape and the terrain are in the set, and before the bodies update
    // their bounds and enter the world.
    mCollisionSet.Prepare();
    for (RigidBodyP2* body : mBodies) {
        body->UpdateBounds();
        mWorld->AddBody(body);
    }
    mWorld->ExcludeCollisionPair(left, right);
    JointDescP2 description{};
    description.bodyA = left;
    description.bodyB = right;
    // The anchors meet at the start: -5.0 + 0.3 and -4.4 - 0.3 are both x = -4.7, at equal height
    // and depth, so the joint begins unstretched.
    description.anchorA = Vector3f(0.3f, 0.0f, 0.0f);
    description.anchorB = Vector3f(-0.3f, 0.0f, 0.0f);
    description.frameA = Identity();
    description.frameB = Identity();
    description.limits[0] = description.limits[1] = description.limits[2] = 0.05f;
    description.axisForces[0] = description.axisForces[1] = description.axisForces[2] = 40.0f;
    JointP2* joint = new JointP2(description);
    joint->mDamping = 1.0f;
    mWorld->AddConstraint(joint);
    left->AttachConstraint(joint);
    right->AttachConstraint(joint);

    // A gate-like trigger across the slope.
    const float gate[6] = {-8.0f, SlopeHeight(11.0f) - 1.0f, 9.0f, 8.0f, SlopeHeight(9.0f) + 2.0f, 11.0f};
    mWorld->AddStaticBody(new CollisionTriggerP2(gate, &mTrigger));

    // PostStep uses both pointers unchecked, so they must be set before the first step.
    mCourse.world = mWorld;
    mCourse.body = course;
    mWorld->AddStepListener(&mCourse);
    mWasSleeping.assign(mBodies.size(), false);
    // Takes the starting state, so that the body that begins asleep is not counted as having
    // fallen asleep.
    for (size_t i = 0; i < mBodies.size(); ++i)
        mWasSleeping[i] = mBodies[i]->mSleeping;
}

void DeterminismScene::Step()
{
    mWorld->Step(false);
    for (size_t i = 0; i < mBodies.size(); ++i) {
        RigidBodyP2* body = mBodies[i];
        // The buffer is shared by all bodies and emptied for each, so that the digest gets this
        // body's bytes alone.
        mRecord.SetQuantity(0);
        body->WriteSyncState(mRecord);
        mDigest.Update(mRecord.GetElements(), mRecord.GetQuantity());
        // Counts changes between the ends of two steps, not time asleep: a body that sleeps for a
        // hundred steps adds one. A change undone within a single step is not seen.
        if (body->mSleeping && !mWasSleeping[i])
            ++mSleepsSeen;
        if (!body->mSleeping && mWasSleeping[i])
            ++mWakesSeen;
        mWasSleeping[i] = body->mSleeping;
    }
}

std::vector<uint8_t> DeterminismScene::SyncRecordOf(int32_t body) const
{
    Array<uint8_t> record;
    // The index is not checked; it must be 0 to 9, in the order Build creates the bodies.
    mBodies[static_cast<size_t>(body)]->WriteSyncState(record);
    return std::vector<uint8_t>(record.begin(), record.end());
}

std::string DeterminismScene::FinishDigest()
{
    uint8_t digest[16];
    mDigest.Final(digest);
    std::string text;
    // Room for two digits and the terminating null. The padded format keeps leading zeros, so byte
    // 10 becomes 0a and 16 bytes give 32 characters.
    char hex[3];
    for (uint8_t byte : digest) {
        std::snprintf(hex, sizeof(hex), "%02x", byte);
        text += hex;
    }
    return text;
}

} // namespace Ro3Test
