/*
 * Keeps the pose and momenta of a rigid body and advances them step by step. ComputeForces
 * rebuilds force and torque from zero, ApplyAccumulatedForces turns them into momenta, and
 * Integrate turns momenta into a new pose; velocities are not stored but derived from momentum and
 * inverse mass or inertia. The world inverse inertia, transposed orientation and bounds are caches
 * of the pose, so code that writes the pose directly must refresh them too. Contacts act through
 * impulses on the momenta and are passed on to listeners. The pose and momenta can also be
 * snapshotted, or written as a byte record and compared with the live body.
 */
#include "physics/RigidBodyP2.h"

#include "core/objects/Object.h"
#include "core/system/Log.h"
#include "physics/ContactListenerP2.h"
#include "physics/GeometricSchapeP2.h"

#include <cmath>
#include <cstring>

namespace Ro3 {

namespace {

// Shifts take the bytes from the value, not from memory, so the record is little-endian on any
// host: 1.0f has the bits 0x3F800000 and is appended as 00 00 80 3F.
void AppendFloat(Array<uint8_t>& record, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    for (int shift = 0; shift < 32; shift += 8)
        record.Append(static_cast<uint8_t>(bits >> shift));
}

// The caller must make sure that offset + 3 lies inside the record. Each byte is widened to
// unsigned before the shift, as a byte of 0x80 or more moved up by 24 would reach the sign bit of
// an int.
float ReadFloat(const Array<uint8_t>& record, int32_t offset)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(record[offset + i]) << (8 * i);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

Vector3f ReadVector(const Array<uint8_t>& record, int32_t offset)
{
    return Vector3f(ReadFloat(record, offset), ReadFloat(record, offset + 4), ReadFloat(record, offset + 8));
}

} // namespace

RigidBodyP2::RigidBodyP2(GeometricSchapeP2* shape, const Matrix3f& bodyInertia, float mass, const Vector3f& position,
                         const Matrix3f& orientation, bool isStatic, int32_t group)
    : CollisionEntryP2(KIND_BODY), mShape(shape), mNoTerrain(false), mTag(0), mBodyInertia(bodyInertia), mMass(mass),
      mRestitution(0.0f), mSlidingFriction(0.0f), mStickSpeed(0.0f), mLinearDrag(0.0f), mAngularDrag(0.0f),
      mOrientation(orientation), mPosition(position), mLinearMomentum(0, 0, 0), mAngularMomentum(0, 0, 0),
      mForce(0, 0, 0), mTorque(0, 0, 0), mInverseMass(0.0f), mSleepTimer(0.0f), mGroup(group), mSleeping(false),
      mStatic(isStatic), mNoBodyCollisions(false), mNoGravity(false), mNeverSleeps(false), mDisabled(false),
      mConstraints(nullptr), mContactListeners(nullptr)
{
    // The mass must not be zero and the inertia must be invertible. The static flag changes
    // nothing here: a static body of mass 4 also gets an inverse mass of 0.25.
    mInverseMass = 1.0f / mass;
    mOrientationTranspose = mOrientation.Transpose();
    mBodyInverseInertia = mBodyInertia.Inverse();
    // Rotates into body axes, applies the constant body tensor and rotates back, so a turn of the
    // body never needs a new matrix inversion.
    mWorldInverseInertia = mOrientation * mBodyInverseInertia * mOrientationTranspose;
    UpdateBounds();
}

RigidBodyP2::~RigidBodyP2()
{
    delete mConstraints;
    delete mContactListeners;
}

void RigidBodyP2::SetInertia(const Matrix3f& bodyInertia)
{
    mBodyInertia = bodyInertia;
    mBodyInverseInertia = mBodyInertia.Inverse();
    mWorldInverseInertia = mOrientation * mBodyInverseInertia * mOrientationTranspose;
}

void RigidBodyP2::CheckForce() const
{
    // Every force of a step passes here several times: the square root is
    // only taken where the squared length comes near the limit (the square
    // root of 3.99e12 lies below 2e6, so nothing under it can log).
    const float squared = mForce.SquaredLength();
    // A squared length that overflows to infinity still logs, while a NaN passes the first test
    // but fails the second and logs nothing.
    if (!(squared <= 3.99e12f) && std::sqrt(squared) > 2.0e6f)
        LogError("HUGE FORCE");
}

void RigidBodyP2::AddForce(const Vector3f& force)
{
    mForce += force;
    CheckForce();
}

void RigidBodyP2::SetForce(const Vector3f& force)
{
    mForce = force;
    CheckForce();
}

void RigidBodyP2::AddMomentum(const Vector3f& momentum)
{
    mLinearMomentum += momentum;
}

// Changes the momenta at once, without waiting for ApplyAccumulatedForces. The offset is in world
// axes; one parallel to the impulse adds no spin.
void RigidBodyP2::ApplyImpulse(const Vector3f& impulse, const Vector3f& offset)
{
    mLinearMomentum += impulse;
    mAngularMomentum += offset.Cross(impulse);
}

// Does not clear the accumulators: a second call before the next ComputeForces would apply the
// same force again.
void RigidBodyP2::ApplyAccumulatedForces(float dt)
{
    mLinearMomentum += mForce * dt;
    mAngularMomentum += mTorque * dt;
}

Vector3f RigidBodyP2::GetPointVelocity(const Vector3f& offset) const
{
    const Vector3f angularVelocity = mWorldInverseInertia * mAngularMomentum;
    return mLinearMomentum * mInverseMass + angularVelocity.Cross(offset);
}

// The direction must have unit length. With mass 2, unit inertia, offset (1,0,0) and direction
// (0,1,0), the cross product is (0,0,1), the angular part gives 1 and the result is 1.5. An offset
// along the direction leaves just the inverse mass.
float RigidBodyP2::GetInverseMassAt(const Vector3f& offset, const Vector3f& direction) const
{
    return mInverseMass + direction.Dot((mWorldInverseInertia * offset.Cross(direction)).Cross(offset));
}

// Forces added before this call are lost, so other sources must add theirs after it.
void RigidBodyP2::ComputeForces(const Vector3f& gravity)
{
    mForce = Vector3f(0, 0, 0);
    mTorque = Vector3f(0, 0, 0);
    if (!mNoGravity)
        SetForce(gravity * mMass);
    if (mLinearDrag != 0.0f) {
        Vector3f direction = mLinearMomentum * mInverseMass;
        const float speed = direction.Normalize();
        // Normalize leaves the unit direction and returns the speed: at speed 10 with drag 0.5 the
        // force is 50 against the motion.
        AddForce(direction * (-speed * speed * mLinearDrag));
    }
    if (mAngularDrag != 0.0f) {
        const Vector3f angularVelocity = mWorldInverseInertia * mAngularMomentum;
        const float speed = angularVelocity.Length();
        // The torque opposes the angular momentum, which need not be parallel to the angular
        // velocity that sets its size.
        Vector3f direction = mAngularMomentum;
        direction.Normalize();
        mTorque += direction * (-speed * speed * mAngularDrag);
    }
}

void RigidBodyP2::Integrate(float dt)
{
    const Vector3f oldPosition = mPosition;
    mPosition += mLinearMomentum * mInverseMass * dt;
    // Only reports the jump; the body keeps its new position.
    if ((oldPosition - mPosition).Length() > 100.0f)
        LogInfo("HUGE BODY TRANSLATION DELTA - SIM ERROR");

    // Taken before the orientation changes, while the cached world inverse inertia still matches
    // it. The angle is compared squared, which saves a square root: 400 rad/s over 0.01 s is 4
    // rad, more than pi.
    Vector3f angularVelocity = mWorldInverseInertia * mAngularMomentum;
    const float squaredAngle = dt * dt * angularVelocity.SquaredLength();
    const float pi = Mathf::PI;
    if (squaredAngle > pi * pi) {
        // More than half a turn in one step: the spin is thrown away.
        mAngularMomentum = Vector3f(0, 0, 0);
    } else if (squaredAngle > 0.0f) {
        const float speed = angularVelocity.Normalize();
        // Multiplied from the left because the axis is in world space. Rounding slowly spoils the
        // matrix, so it is made orthonormal again once its determinant is more than 0.03 away from
        // 1.
        mOrientation = Matrix3f::FromAxisAngle(angularVelocity, speed * dt) * mOrientation;
        if (std::fabs(mOrientation.Determinant() - 1.0f) > 0.03f)
            mOrientation.Orthonormalize();
    }
    // The transpose comes first, since the world inverse inertia is built from it, and the bounds
    // need the final pose.
    mOrientationTranspose = mOrientation.Transpose();
    mWorldInverseInertia = mOrientation * mBodyInverseInertia * mOrientationTranspose;
    UpdateBounds();
    if (mPosition.Length() >= 2.0e6f)
        LogInfo("HUGE BODY TRANSLATION - SIM ERROR");
}

void RigidBodyP2::UpdateBounds()
{
    if (mShape != nullptr) {
        mShape->ComputeBounds(mPosition, mOrientation, mBounds);
        return;
    }
    // Without a shape the box shrinks to a single point at the position.
    for (int k = 0; k < 3; ++k)
        mBounds[k] = mBounds[k + 3] = mPosition[k];
}

// The list is created on first use, so GetContactListeners returns null until then. There is no
// removal, so a listener must stay alive as long as the body can report contacts.
void RigidBodyP2::AddContactListener(ContactListenerP2* listener)
{
    if (mContactListeners == nullptr)
        mContactListeners = new Array<ContactListenerP2*>(0, 2);
    mContactListeners->Append(listener);
}

void RigidBodyP2::DeliverContactImpulse(RigidBodyP2* other, int32_t surfaceId, const Vector3f& impulse,
                                        const Vector3f& offset)
{
    if (mContactListeners == nullptr)
        return;
    // The quantity is read again on each pass, so a listener added during a callback is called in
    // the same round.
    for (int32_t i = 0; i < mContactListeners->GetQuantity(); ++i)
        (*mContactListeners)[i]->ApplyContactImpulse(this, other, surfaceId, impulse, offset);
}

void RigidBodyP2::NotifyContact(RigidBodyP2* other, const Vector3f& offset, const Vector3f& impulse, int32_t surfaceId)
{
    if (mContactListeners == nullptr)
        return;
    for (int32_t i = 0; i < mContactListeners->GetQuantity(); ++i)
        (*mContactListeners)[i]->OnContact(this, other, offset, impulse, surfaceId);
}

void RigidBodyP2::AttachConstraint(ConstraintP2* constraint)
{
    if (mConstraints == nullptr)
        mConstraints = new Array<ConstraintP2*>(0, 4);
    mConstraints->Append(constraint);
}

// Removes every occurrence: detaching a from [a, b, a] leaves [b]. Going backwards, a removal
// can't make the loop skip an entry that is still untested.
void RigidBodyP2::DetachConstraint(const ConstraintP2* constraint)
{
    if (mConstraints == nullptr)
        return;
    for (int32_t i = mConstraints->GetQuantity() - 1; i >= 0; --i)
        if ((*mConstraints)[i] == constraint)
            mConstraints->RemoveAt(i);
}

// The derived matrices are copied too, so RestoreState brings back the same bits without
// recomputing. Force, torque, flags and sleep timer are not part of the snapshot.
void RigidBodyP2::SaveState(RigidBodyStateP2& state) const
{
    state.orientation = mOrientation;
    state.orientationTranspose = mOrientationTranspose;
    state.worldInverseInertia = mWorldInverseInertia;
    state.bodyInverseInertia = mBodyInverseInertia;
    state.position = mPosition;
    state.linearMomentum = mLinearMomentum;
    state.angularMomentum = mAngularMomentum;
}

void RigidBodyP2::RestoreState(const RigidBodyStateP2& state)
{
    mOrientation = state.orientation;
    mOrientationTranspose = state.orientationTranspose;
    mWorldInverseInertia = state.worldInverseInertia;
    mBodyInverseInertia = state.bodyInverseInertia;
    mPosition = state.position;
    mLinearMomentum = state.linearMomentum;
    mAngularMomentum = state.angularMomentum;
}

// The orientation fills bytes 0 to 35, position starts at 36, linear momentum at 48, angular
// momentum at 60 and torque at 72. CheckSyncState reads at these fixed offsets, so both must
// change together.
void RigidBodyP2::WriteSyncState(Array<uint8_t>& record) const
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            AppendFloat(record, mOrientation(row, column));
    for (const Vector3f* vector : {&mPosition, &mLinearMomentum, &mAngularMomentum, &mTorque})
        for (int k = 0; k < 3; ++k)
            AppendFloat(record, (*vector)[k]);
}

bool RigidBodyP2::CheckSyncState(const Array<uint8_t>& record) const
{
    if (record.GetQuantity() < SYNC_RECORD_SIZE) {
        LogError("RigidBodyP2::CheckSyncState: a sync record of %d bytes is shorter than %d and is not read",
                 record.GetQuantity(), SYNC_RECORD_SIZE);
        LogError("!!!!!!PHYSICS ASYNCHRONOUS!!!!!!");
        return false;
    }
    // Torque is rebuilt in each force pass, so the comparison only makes sense at the same point
    // of the step at which the record was written.
    const Vector3f differences[5] = {
        ReadVector(record, 0) - mOrientation.GetColumn(0), ReadVector(record, 36) - mPosition,
        ReadVector(record, 48) - mLinearMomentum, ReadVector(record, 60) - mAngularMomentum,
        ReadVector(record, 72) - mTorque};
    // Component by component rather than by length: the square of a difference
    // below about 1e-22 underflows to a length of 0 and would pass as in sync.
    for (const Vector3f& difference : differences) {
        // A NaN on either side differs from zero and counts as out of sync, while +0 and -0 count
        // as equal.
        if (difference.x != 0.0f || difference.y != 0.0f || difference.z != 0.0f) {
            LogError("!!!!!!PHYSICS ASYNCHRONOUS!!!!!!");
            return false;
        }
    }
    return true;
}

void RigidBodyP2::SetAttachedObject(Object* object)
{
    mAttachedObject = object;
}

} // namespace Ro3
