/*
 * Checks a single rigid body without a world around it: the values derived at construction,
 * momentum and force arithmetic, integration with its guards, and the record by which two runs are
 * compared. The tests write straight into the body's public state and then call Integrate,
 * ComputeForces or one of the update methods. Derived values such as the transposed orientation
 * and the bounds follow only when such a method refreshes them, and several tests check just that.
 * With unit mass and inertia, momenta can be read as velocities.
 */
#include "physics/RigidBodyP2.h"

#include "core/system/Log.h"
#include "physics/BoxShapeP2.h"
#include "physics/ContactListenerP2.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace RigidBodyP2TestLocal {

using namespace Ro3;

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

// Copies the four bytes out one by one because a float in the record need not be aligned; one test
// puts an extra byte in front. The bytes are taken in the order of the machine, which matches the
// record on a little-endian one.
float FloatAt(const Array<uint8_t>& record, int32_t offset)
{
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = record[offset + i];
    float value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// Overwrites four bytes in place and does not extend the record, so the offset must lie at least
// four bytes before its end.
void SetFloatAt(Array<uint8_t>& record, int32_t offset, float value)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    for (int i = 0; i < 4; ++i)
        record[offset + i] = bytes[i];
}

// The shape has to stay the first member: members are initialised in the order declared, and the
// body takes the shape's address.
struct BodyFixture {
    BoxShapeP2 shape{0.5f, 0.5f, 0.5f};
    RigidBodyP2 body{&shape, Identity(), 1.0f, Vector3f(0, 0, 0), Identity(), false, 0};
};

// Counts the calls and keeps the last impulse, but applies nothing to the bodies, so any change in
// a body's momentum would have to come from the body itself.
class CountingListener : public ContactListenerP2 {
public:
    void OnContact(RigidBodyP2*, RigidBodyP2*, const Vector3f&, const Vector3f& impulse, int32_t) override
    {
        ++contacts;
        lastImpulse = impulse;
    }
    void ApplyContactImpulse(RigidBodyP2*, RigidBodyP2*, int32_t, const Vector3f&, const Vector3f&) override { ++applies; }
    int contacts = 0;
    int applies = 0;
    Vector3f lastImpulse{0, 0, 0};
};

} // namespace

TEST(RigidBodyP2, ConstructionDerivesInverseMassInertiaAndBounds)
{
    BoxShapeP2 shape(1.0f, 2.0f, 3.0f);
    const Matrix3f turn(0, -1, 0, 1, 0, 0, 0, 0, 1);
    RigidBodyP2 body(&shape, Diagonal(2, 4, 8), 4.0f, Vector3f(1, 1, 1), turn, true, 2);
    EXPECT_EQ(body.GetKind(), CollisionEntryP2::KIND_BODY);
    // The static flag does not alter the inverse mass; it is 1 / 4 as for a moving body.
    EXPECT_EQ(body.mInverseMass, 0.25f);
    EXPECT_EQ(body.mOrientationTranspose, turn.Transpose());
    EXPECT_EQ(body.mBodyInverseInertia, Diagonal(0.5f, 0.25f, 0.125f));
    // Turned a quarter about z, the body's y axis (inverse inertia 0.25) lies along world x.
    EXPECT_EQ(body.mWorldInverseInertia, Diagonal(0.25f, 0.5f, 0.125f));
    // The quarter turn swaps the half extents 1 and 2, giving 2, 1, 3 around the centre (1, 1, 1).
    const float expected[6] = {-1, 0, -2, 3, 2, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(body.mBounds[i], expected[i]) << i;
    EXPECT_TRUE(body.mStatic);
    EXPECT_FALSE(body.mSleeping);
    EXPECT_EQ(body.mGroup, 2);
    EXPECT_EQ(body.mRestitution, 0.0f);
    // The lists of exclusions and listeners do not exist until something is added, so callers have
    // to expect null.
    EXPECT_EQ(body.GetExclusions(), nullptr);
    EXPECT_EQ(body.GetContactListeners(), nullptr);
}

// The determinant of this inertia is 0.01³, about 1e-6, which Matrix3f::Inverse treats as singular
// and answers with the zero matrix. Angular momentum then gives no angular velocity, so the body
// keeps its orientation.
TEST(RigidBodyP2, SingularInertiaNeverTurns)
{
    BoxShapeP2 shape(1, 1, 1);
    RigidBodyP2 body(&shape, Diagonal(0.01f, 0.01f, 0.01f), 1.0f, Vector3f(0, 0, 0), Identity(), false, 0);
    EXPECT_EQ(body.mBodyInverseInertia, Matrix3f());
    body.mAngularMomentum = Vector3f(5, 0, 0);
    body.Integrate(0.01f);
    EXPECT_EQ(body.mOrientation, Identity());
    // SetInertia refreshes the world inverse inertia at once, without waiting for the next
    // Integrate.
    body.SetInertia(Diagonal(2, 2, 2));
    EXPECT_EQ(body.mWorldInverseInertia, Diagonal(0.5f, 0.5f, 0.5f));
}

TEST(RigidBodyP2, ImpulsesAndPointVelocities)
{
    BodyFixture f;
    f.body.SetInertia(Diagonal(2, 2, 2));
    // Set directly, so the mass itself is still 1; the velocity formulas tested here use the
    // inverse.
    f.body.mInverseMass = 0.5f;
    f.body.ApplyImpulse(Vector3f(0, 0, 4), Vector3f(1, 0, 0));
    EXPECT_EQ(f.body.mLinearMomentum, Vector3f(0, 0, 4));
    // L += r × J = (1, 0, 0) × (0, 0, 4) = (0, -4, 0).
    EXPECT_EQ(f.body.mAngularMomentum, Vector3f(0, -4, 0));
    // v = P / m + ω × r: (0, 0, 2) + (0, -2, 0) × (1, 0, 0) = (0, 0, 4).
    EXPECT_EQ(f.body.GetPointVelocity(Vector3f(1, 0, 0)), Vector3f(0, 0, 4));
    EXPECT_EQ(f.body.GetPointVelocity(Vector3f(0, 0, 0)), Vector3f(0, 0, 2));
    // 1/m + n · ((W (r × n)) × r) = 0.5 + 0.5 for a unit lever across the axis.
    EXPECT_EQ(f.body.GetInverseMassAt(Vector3f(1, 0, 0), Vector3f(0, 0, 1)), 1.0f);
    // An impulse along the lever causes no turn, so just the linear part 0.5 remains.
    EXPECT_EQ(f.body.GetInverseMassAt(Vector3f(1, 0, 0), Vector3f(1, 0, 0)), 0.5f);
    f.body.AddMomentum(Vector3f(1, 1, 1));
    EXPECT_EQ(f.body.mLinearMomentum, Vector3f(1, 1, 5));
    f.body.mForce = Vector3f(10, 0, 0);
    f.body.mTorque = Vector3f(0, 20, 0);
    // Momentum grows by force times time: 1 + 10 · 0.5 = 6 along x, and −4 + 20 · 0.5 = 6 for the
    // angular part about y.
    f.body.ApplyAccumulatedForces(0.5f);
    EXPECT_EQ(f.body.mLinearMomentum, Vector3f(6, 1, 5));
    EXPECT_EQ(f.body.mAngularMomentum, Vector3f(0, 6, 0));
}

// With unit inertia and a step of 1 s the angle turned equals the angular momentum. An angle of
// exactly the float pi is still carried out; the next float above it is refused.
TEST(RigidBodyP2, RotationOfExactlyPiTurnsAndMoreThrowsTheSpinAway)
{
    struct Case {
        float momentum;
        bool rotates;
    };
    const float pi = Mathf::PI;
    const Case cases[] = {{pi, true}, {std::nextafter(pi, 4.0f), false}, {2.0f, true}, {10.0f, false}};
    for (const Case& c : cases) {
        BodyFixture f;
        f.body.mAngularMomentum = Vector3f(c.momentum, 0, 0);
        f.body.Integrate(1.0f);
        if (c.rotates) {
            EXPECT_NE(f.body.mOrientation, Identity()) << c.momentum;
            EXPECT_EQ(f.body.mAngularMomentum, Vector3f(c.momentum, 0, 0));
            // For a rotation about x this element is the cosine of the angle.
            EXPECT_NEAR(f.body.mOrientation(1, 1), std::cos(c.momentum), 1e-6f);
        } else {
            EXPECT_EQ(f.body.mOrientation, Identity()) << c.momentum;
            // A step that is too large is dropped whole: the orientation stays and the angular
            // momentum is cleared, so the body does not run into the same limit in the next step.
            EXPECT_EQ(f.body.mAngularMomentum, Vector3f(0, 0, 0)) << c.momentum;
        }
        EXPECT_EQ(f.body.mOrientationTranspose, f.body.mOrientation.Transpose());
    }
}

TEST(RigidBodyP2, NoSpinLeavesTheOrientationUntouched)
{
    BodyFixture f;
    // Not orthonormal: any product or re-orthonormalisation would change it.
    const Matrix3f skewed(1.2f, 0.1f, 0, 0, 0.9f, 0, 0, 0, 1);
    f.body.mOrientation = skewed;
    f.body.mLinearMomentum = Vector3f(1, 0, 0);
    f.body.Integrate(0.01f);
    EXPECT_EQ(f.body.mOrientation, skewed);
    // The transpose is refreshed even though the orientation was not touched. It was out of date
    // here, since the orientation had been set by hand.
    EXPECT_EQ(f.body.mOrientationTranspose, skewed.Transpose());
    EXPECT_EQ(f.body.mPosition, Vector3f(0.01f, 0, 0));
}

TEST(RigidBodyP2, ReorthonormalisesOnlyWhenTheDeterminantDriftsBeyondThreeHundredths)
{
    struct Case {
        float scale;
        bool kept;
    };
    // |1.03f - 1| and |0.97f - 1| are just below the float 0.03; their next floats
    // away from 1 are beyond it.
    const Case cases[] = {{1.03f, true},
                          {std::nextafter(1.03f, 2.0f), false},
                          {0.97f, true},
                          {std::nextafter(0.97f, 0.0f), false},
                          {1.01f, true}};
    for (const Case& c : cases) {
        BodyFixture f;
        // The determinant of this matrix is the scale itself. The body also needs some spin,
        // because without it the orientation is left alone whatever its determinant, as the skewed
        // matrix of 1.08 in the test above shows.
        f.body.mOrientation = Diagonal(c.scale, 1, 1);
        // A spin small enough that the rotation changes no determinant bit.
        f.body.mAngularMomentum = Vector3f(1.0e-10f, 0, 0);
        // Re-orthonormalising brings the first column back to length 1, so the element (0, 0)
        // tells the two outcomes apart.
        f.body.Integrate(1.0f);
        if (c.kept)
            EXPECT_EQ(f.body.mOrientation(0, 0), c.scale) << c.scale;
        else
            EXPECT_EQ(f.body.mOrientation(0, 0), 1.0f) << c.scale;
    }
}

// The limits differ at their edge: a force of exactly 2e6 and a move of exactly 100 are silent,
// but a position of exactly 2e6 is already reported. The text for the position includes the dash
// so that it cannot match the message about the delta.
TEST(RigidBodyP2, GuardMessagesStartExactlyBeyondTheirThresholds)
{
    struct Case {
        const char* name;
        Vector3f force;
        Vector3f momentum;
        Vector3f position;
        const char* message;
        bool logged;
    };
    const float justOver2e6 = std::nextafter(2.0e6f, 3.0e6f);
    const Case cases[] = {
        {"force 2e6", Vector3f(2.0e6f, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), "HUGE FORCE", false},
        {"force above", Vector3f(0, justOver2e6, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), "HUGE FORCE", true},
        {"delta 100", Vector3f(0, 0, 0), Vector3f(100, 0, 0), Vector3f(0, 0, 0), "HUGE BODY TRANSLATION DELTA", false},
        {"delta above", Vector3f(0, 0, 0), Vector3f(0, 0, std::nextafter(100.0f, 200.0f)), Vector3f(0, 0, 0),
         "HUGE BODY TRANSLATION DELTA - SIM ERROR", true},
        {"position 2e6", Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(2.0e6f, 0, 0),
         "HUGE BODY TRANSLATION - SIM ERROR", true},
        {"position below", Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, std::nextafter(2.0e6f, 0.0f), 0),
         "HUGE BODY TRANSLATION - SIM ERROR", false},
    };
    for (const Case& c : cases) {
        LogCapture log(DefaultLogCategory());
        BodyFixture f;
        f.body.SetForce(c.force);
        f.body.mLinearMomentum = c.momentum;
        f.body.mPosition = c.position;
        // A step of 1 s with unit mass makes the distance moved equal to the momentum.
        f.body.Integrate(1.0f);
        EXPECT_EQ(log.Contains(c.message), c.logged) << c.name;
        // Guards only log: the values stay as set.
        EXPECT_EQ(f.body.mForce, c.force) << c.name;
    }
    LogCapture log(DefaultLogCategory());
    BodyFixture f;
    f.body.SetForce(Vector3f(1.5e6f, 0, 0));
    // The guard looks at the sum, 2.1e6, as neither part is over the limit alone.
    f.body.AddForce(Vector3f(0.6e6f, 0, 0));
    EXPECT_EQ(log.Count("HUGE FORCE"), 1);
}

TEST(RigidBodyP2, TheForceGuardDecidesAsTheLengthOfTheForceDoes)
{
    // Forces whose length lies within a few rounding steps of 2e6, along one
    // axis and spread over three: each logs exactly when its length exceeds 2e6.
    int32_t expected = 0;
    LogCapture log(DefaultLogCategory());
    BodyFixture f;
    const Vector3f directions[] = {Vector3f(1, 0, 0), Vector3f(0.6f, 0.8f, 0), Vector3f(0.48f, 0.6f, 0.64f),
                                   Vector3f(-0.36f, 0.48f, -0.8f)};
    for (const Vector3f& direction : directions) {
        float scale = 2.0e6f;
        // Six floats down from 2e6, so that the twelve steps that follow run across the limit from
        // below.
        for (int i = 0; i < 6; ++i)
            scale = std::nextafter(scale, 0.0f);
        for (int i = 0; i < 12; ++i) {
            // The directions have unit length up to rounding, so the length of the force stays
            // close to the scale and rounding decides on which side it falls.
            const Vector3f force = direction * scale;
            if (force.Length() > 2.0e6f)
                ++expected;
            f.body.SetForce(force);
            scale = std::nextafter(scale, 3.0e6f);
        }
    }
    // Of the 48 forces some must be over the limit and some not; otherwise the count compared
    // below would prove little.
    EXPECT_GT(expected, 4);
    EXPECT_LT(expected, 44);
    EXPECT_EQ(log.Count("HUGE FORCE"), expected);
    f.body.SetForce(Vector3f(NAN, 0, 0));
    f.body.SetForce(Vector3f(0, -INFINITY, 0));
    // The infinite force adds one message. The one that is not a number adds none, as a comparison
    // with it is false.
    EXPECT_EQ(log.Count("HUGE FORCE"), expected + 1);
}

TEST(RigidBodyP2, ForceRuleAppliesGravityAndQuadraticDrag)
{
    BodyFixture f;
    f.body.mMass = 2.0f;
    f.body.mInverseMass = 0.5f;
    // Left over on purpose: ComputeForces has to replace the old torque and not add to it.
    f.body.mTorque = Vector3f(9, 9, 9);
    f.body.ComputeForces(Vector3f(0, -5.41f, 0));
    EXPECT_EQ(f.body.mForce, Vector3f(0, -5.41f * 2.0f, 0));
    EXPECT_EQ(f.body.mTorque, Vector3f(0, 0, 0));

    // With gravity off, the drag is all that is left in the force.
    f.body.mNoGravity = true;
    f.body.mLinearDrag = 0.5f;
    f.body.mAngularDrag = 2.0f;
    f.body.mLinearMomentum = Vector3f(6, 0, 0);
    f.body.mAngularMomentum = Vector3f(0, 0, -3);
    f.body.ComputeForces(Vector3f(0, -5.41f, 0));
    // v = 3: -9 * 0.5 along v; ω = 3: -9 * 2 along L.
    EXPECT_EQ(f.body.mForce, Vector3f(-4.5f, 0, 0));
    EXPECT_EQ(f.body.mTorque, Vector3f(0, 0, 18));

    // Speeds of 1e-6 or less normalise to the zero vector: no drag.
    f.body.mLinearMomentum = Vector3f(2.0e-6f, 0, 0);
    // The inverse mass of 0.5 brings the linear momentum of 2e-6 down to a speed of 1e-6, so both
    // speeds sit at the limit.
    f.body.mAngularMomentum = Vector3f(0, 1.0e-6f, 0);
    f.body.ComputeForces(Vector3f(0, -5.41f, 0));
    EXPECT_EQ(f.body.mForce, Vector3f(0, 0, 0));
    EXPECT_EQ(f.body.mTorque, Vector3f(0, 0, 0));
}

TEST(RigidBodyP2, SyncRecordHoldsColumnsPositionMomentaAndTorqueAtTheirOffsets)
{
    BodyFixture f;
    f.body.mOrientation = Matrix3f(1, 2, 3, 4, 5, 6, 7, 8, 9);
    f.body.mPosition = Vector3f(10, 11, 12);
    f.body.mLinearMomentum = Vector3f(13, 14, 15);
    f.body.mAngularMomentum = Vector3f(16, 17, 18);
    f.body.mTorque = Vector3f(19, 20, 21);
    Array<uint8_t> record;
    // A byte already in the array shows that the record is appended, not written over the start;
    // this is why the offsets below are shifted by 1.
    record.Append(0xEE);
    f.body.WriteSyncState(record);
    ASSERT_EQ(record.GetQuantity(), 1 + RigidBodyP2::SYNC_RECORD_SIZE);
    struct Case {
        int32_t offset;
        float value;
    };
    // The matrix is numbered by rows but stored by columns, so it begins 1, 4, 7. In total 21
    // floats of 4 bytes follow one another, the last at offset 80.
    const Case cases[] = {{0, 1},   {4, 4},   {8, 7},   {12, 2},  {16, 5},  {20, 8},  {24, 3},
                          {28, 6},  {32, 9},  {36, 10}, {40, 11}, {44, 12}, {48, 13}, {52, 14},
                          {56, 15}, {60, 16}, {64, 17}, {68, 18}, {72, 19}, {76, 20}, {80, 21}};
    for (const Case& c : cases)
        EXPECT_EQ(FloatAt(record, 1 + c.offset), c.value) << c.offset;
    // Little-endian: 1.0f is 00 00 80 3F.
    EXPECT_EQ(record[1], 0x00);
    EXPECT_EQ(record[3], 0x80);
    EXPECT_EQ(record[4], 0x3F);
}

TEST(RigidBodyP2, SyncCheckComparesAllButTheSecondAndThirdColumns)
{
    BodyFixture f;
    f.body.mOrientation = Matrix3f::FromAxisAngle(Vector3f(0, 1, 0), 0.3f);
    f.body.mPosition = Vector3f(1, 2, 3);
    f.body.mLinearMomentum = Vector3f(-1, 0.5f, 0);
    f.body.mAngularMomentum = Vector3f(0, 0.25f, 0);
    f.body.mTorque = Vector3f(0, 0, 7);
    Array<uint8_t> good;
    f.body.WriteSyncState(good);
    {
        LogCapture log;
        EXPECT_TRUE(f.body.CheckSyncState(good));
        EXPECT_EQ(log.LineCount(), 0u);
    }
    // Changes one float at a time in a fresh copy, so a failure names the exact value.
    for (int32_t index = 0; index < 21; ++index) {
        Array<uint8_t> changed(good);
        const float value = FloatAt(changed, 4 * index);
        // The smallest step: from 0 a denormal, whose square underflows to 0.
        SetFloatAt(changed, 4 * index, std::nextafter(value, 100.0f));
        // Floats 0 to 2 are the first column of the orientation, 3 to 8 the other two, and from 9
        // on come position, momenta and torque. A difference in 3 to 8 goes unreported.
        const bool compared = index < 3 || index >= 9;
        LogCapture log;
        EXPECT_EQ(f.body.CheckSyncState(changed), !compared) << index;
        EXPECT_EQ(log.Count("!!!!!!PHYSICS ASYNCHRONOUS!!!!!!"), compared ? 1 : 0) << index;
    }
    // A longer array is read from its start.
    Array<uint8_t> longer(good);
    longer.Append(1);
    EXPECT_TRUE(f.body.CheckSyncState(longer));
}

TEST(RigidBodyP2, ShortSyncRecordIsNotReadAndCountsAsOutOfSync)
{
    BodyFixture f;
    Array<uint8_t> full;
    f.body.WriteSyncState(full);
    // At 72 bytes just the torque is missing, and at 83 a single byte; both count as a full
    // failure.
    for (int32_t length : {0, 1, 72, 83}) {
        Array<uint8_t> shortRecord;
        for (int32_t i = 0; i < length; ++i)
            shortRecord.Append(full[i]);
        LogCapture log;
        EXPECT_FALSE(f.body.CheckSyncState(shortRecord)) << length;
        EXPECT_TRUE(log.Contains("RigidBodyP2::CheckSyncState: a sync record of")) << length;
        EXPECT_TRUE(log.Contains("!!!!!!PHYSICS ASYNCHRONOUS!!!!!!")) << length;
    }
}

TEST(RigidBodyP2, RestoreStateLeavesTheEarlierBounds)
{
    BodyFixture f;
    RigidBodyStateP2 state;
    f.body.SaveState(state);
    f.body.mLinearMomentum = Vector3f(100, 0, 0);
    f.body.Integrate(0.1f);
    // The body has moved 100 · 0.1 = 10 along x, so its lower bound is 10 − 0.5.
    EXPECT_EQ(f.body.mBounds[0], 9.5f);
    f.body.RestoreState(state);
    EXPECT_EQ(f.body.mPosition, Vector3f(0, 0, 0));
    EXPECT_EQ(f.body.mLinearMomentum, Vector3f(0, 0, 0));
    EXPECT_EQ(f.body.mBounds[0], 9.5f);
    // Whoever restores a state has to make this call before using the bounds, which still describe
    // the place the body came from.
    f.body.UpdateBounds();
    EXPECT_EQ(f.body.mBounds[0], -0.5f);
}

TEST(RigidBodyP2, ListenersAreCalledInOrderAndOncePerEntry)
{
    BodyFixture f;
    CountingListener first;
    CountingListener second;
    // Nothing is registered yet, so this must pass without a call.
    f.body.DeliverContactImpulse(nullptr, 0, Vector3f(1, 0, 0), Vector3f(0, 0, 0));
    f.body.AddContactListener(&first);
    f.body.AddContactListener(&second);
    // Unlike the step listeners of the world, a contact listener added twice is kept twice and is
    // called twice for each event.
    f.body.AddContactListener(&first);
    f.body.DeliverContactImpulse(nullptr, 0, Vector3f(1, 0, 0), Vector3f(0, 0, 0));
    f.body.NotifyContact(nullptr, Vector3f(0, 0, 0), Vector3f(0, 2, 0), 0);
    EXPECT_EQ(first.applies, 2);
    EXPECT_EQ(second.applies, 1);
    EXPECT_EQ(first.contacts, 2);
    EXPECT_EQ(second.lastImpulse, Vector3f(0, 2, 0));
    // The body itself is not moved by either call.
    EXPECT_EQ(f.body.mLinearMomentum, Vector3f(0, 0, 0));
}

} // namespace RigidBodyP2TestLocal
