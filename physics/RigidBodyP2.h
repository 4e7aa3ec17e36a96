#pragma once
// A rigid body of the game's own physics: mass and inertia, a pose (orientation
// whose columns are the body axes in world space, and the position of the centre
// of mass), linear and angular momentum, the force and torque of the current
// step, its collision shape and the flags that decide how the world treats it.
//
// The world, the collision pass, the contact solver and the joints step the body
// through its fields, which are therefore open; the operations below are the
// body's own rules. All arithmetic is single precision in a fixed order:
// replays compare the sync-state record bit for bit.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "physics/CollisionEntryP2.h"
#include "physics/RigidBodyStateP2.h"

#include <cstdint>

namespace Ro3 {

class ConstraintP2;
class ContactListenerP2;
class GeometricSchapeP2;
class Object;

class RigidBodyP2 : public CollisionEntryP2 {
public:
    // Bytes of the sync-state record: 21 little-endian floats.
    static constexpr int32_t SYNC_RECORD_SIZE = 84;

    // The shape is not owned. Momenta, force and torque start at zero, contact
    // parameters and drags at 0, every flag but static clear.
    RigidBodyP2(GeometricSchapeP2* shape, const Matrix3f& bodyInertia, float mass, const Vector3f& position,
                const Matrix3f& orientation, bool isStatic, int32_t group);
    // Frees the three lists (not what they point to) and releases the attached object.
    ~RigidBodyP2() override;
    RigidBodyP2* AsRigidBody() override { return this; }

    // Stores the tensor, its inverse and the world inverse inertia at the current orientation.
    void SetInertia(const Matrix3f& bodyInertia);
    // force += vector, or force = vector; a force longer than 2e6 logs "HUGE FORCE".
    void AddForce(const Vector3f& force);
    void SetForce(const Vector3f& force);
    void AddMomentum(const Vector3f& momentum);
    // P += impulse; L += offset × impulse (offset: point of application − position).
    void ApplyImpulse(const Vector3f& impulse, const Vector3f& offset);
    // P += force · dt; L += torque · dt.
    void ApplyAccumulatedForces(float dt);
    // P / m + ω × offset.
    Vector3f GetPointVelocity(const Vector3f& offset) const;
    // The velocity change along the direction per unit impulse along it at the offset.
    float GetInverseMassAt(const Vector3f& offset, const Vector3f& direction) const;
    // The force rule of the world's force pass: force and torque cleared, gravity
    // (unless no-gravity), quadratic linear and angular drag.
    void ComputeForces(const Vector3f& gravity);
    // Moves the pose by the momenta over dt and refreshes the derived matrices and the bounds.
    void Integrate(float dt);
    // The shape's box at the current pose.
    void UpdateBounds();

    // The same listener may be added twice and is then called twice.
    void AddContactListener(ContactListenerP2* listener);
    const Array<ContactListenerP2*>* GetContactListeners() const { return mContactListeners; }
    // ApplyContactImpulse of every listener, in list order.
    void DeliverContactImpulse(RigidBodyP2* other, int32_t surfaceId, const Vector3f& impulse, const Vector3f& offset);
    // OnContact of every listener, in list order.
    void NotifyContact(RigidBodyP2* other, const Vector3f& offset, const Vector3f& impulse, int32_t surfaceId);

    // Constraints the world activates and deactivates as this body wakes and sleeps.
    void AttachConstraint(ConstraintP2* constraint);
    void DetachConstraint(const ConstraintP2* constraint);
    const Array<ConstraintP2*>* GetAttachedConstraints() const { return mConstraints; }

    void SaveState(RigidBodyStateP2& state) const;
    // Leaves the bounds of the earlier pose until the next Integrate or UpdateBounds.
    void RestoreState(const RigidBodyStateP2& state);

    // Appends the 84-byte record: the three columns of the orientation, the
    // position, both momenta and the torque accumulator.
    void WriteSyncState(Array<uint8_t>& record) const;
    // Compares the record at the start of the array with the live body: the first
    // orientation column, position, momenta and torque must match exactly (the
    // other two columns are not compared). A mismatch logs
    // "!!!!!!PHYSICS ASYNCHRONOUS!!!!!!"; a record shorter than 84 bytes (it may
    // come from the server) is not read, is logged and counts as out of sync.
    // True when in sync.
    bool CheckSyncState(const Array<uint8_t>& record) const;

    // Held through a counted pointer; released with the body.
    void SetAttachedObject(Object* object);
    Object* GetAttachedObject() const { return mAttachedObject.Get(); }

    // Collision shape; for a trigger entry the grids hold a handler instead.
    GeometricSchapeP2* mShape;
    // Never tested against the terrain.
    bool mNoTerrain;
    // The owner's classification; read by contact listeners only.
    int32_t mTag;
    Matrix3f mBodyInertia;
    float mMass;
    float mRestitution;
    float mSlidingFriction;
    float mStickSpeed;
    float mLinearDrag;
    float mAngularDrag;
    Matrix3f mOrientation;
    Vector3f mPosition;
    Vector3f mLinearMomentum;
    Vector3f mAngularMomentum;
    Vector3f mForce;
    Vector3f mTorque;
    Matrix3f mWorldInverseInertia;
    Matrix3f mOrientationTranspose;
    Matrix3f mBodyInverseInertia;
    float mInverseMass;
    float mSleepTimer;
    // The world's body list that holds the body while it is dynamic: 0 to 3.
    int32_t mGroup;
    bool mSleeping;
    bool mStatic;
    bool mNoBodyCollisions;
    bool mNoGravity;
    bool mNeverSleeps;
    bool mDisabled;

private:
    void CheckForce() const;

    Array<ConstraintP2*>* mConstraints;
    Array<ContactListenerP2*>* mContactListeners;
    Ptr<Object> mAttachedObject;
};

} // namespace Ro3
