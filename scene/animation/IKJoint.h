#pragma once
// One joint of an inverse-kinematics chain: the element it moves (not
// counted: the chain's elements live in the scene the solver's controller
// sits in), which of the element's local translation components and Euler
// angles (ZYX: local rotation = Rz · Ry · Rx) may change and within which
// limits, and the goals this joint serves. A step is kept only when it
// brings the goals' effectors closer to their targets.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "core/scene/SceneObject.h"
#include "scene/Spatial.h"
#include "scene/animation/IKGoal.h"

#include <cstdint>

namespace Ro3 {

class IKJoint : public SceneObject {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t RECORD_BYTES = 62;

    IKJoint();
    ~IKJoint() override;

    Spatial* GetObject() const { return mJointObject; }
    void SetObject(Spatial* object) { mJointObject = object; }
    void AddGoal(IKGoal* goal) { mJointGoals.Append(Ptr<IKGoal>(goal)); }
    int32_t GetGoalCount() const { return mJointGoals.GetQuantity(); }
    IKGoal* GetGoal(int32_t index) const;

    void AllowTranslation(int32_t axis, bool allow, float minimum, float maximum);
    void AllowRotation(int32_t axis, bool allow, float minimum, float maximum);
    bool IsTranslationAllowed(int32_t axis) const { return mAllowTranslation[axis]; }
    bool IsRotationAllowed(int32_t axis) const { return mAllowRotation[axis]; }

    // Column i of the parent's world rotation, or the unit axis i without a parent.
    Vector3f GetJointAxis(int32_t axis) const;
    // World = parent's world ∘ local (a copy of local without a parent).
    void RefreshWorld();
    // World rotation and translation only, the scale left as it is.
    void RefreshWorldMotion();
    // One solver step along or about axis i; true when it was taken.
    bool StepTranslation(int32_t axis);
    bool StepRotation(int32_t axis);

    // The ZYX Euler angles of a rotation matrix.
    static void ToEulerZYX(const Matrix3f& rotation, float angles[3]);
    static Matrix3f FromEulerZYX(const float angles[3]);

    Object* GetObjectByName(const String& name) override;
    void GetAllObjectsByName(const String& name, Array<Object*>& objects) override;

    // Record after the scene-object part: AllowTranslation (3 bytes),
    // MinTranslation, MaxTranslation, AllowRotation (3 bytes), MinRotation,
    // MaxRotation (3 floats each), JointGoalCount, the object's reference,
    // the goals' references.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;
    void BreakLinks() override;

private:
    bool mAllowTranslation[3];
    float mMinTranslation[3];
    float mMaxTranslation[3];
    bool mAllowRotation[3];
    float mMinRotation[3];
    float mMaxRotation[3];
    Spatial* mJointObject;
    Array<Ptr<IKGoal>> mJointGoals;
    int32_t mGoalsToLink;
    bool mSearching;
};

} // namespace Ro3
