#pragma once
// One goal of an inverse-kinematics chain: an effector element that should
// reach a target element, with a weight.
#include "core/objects/Ptr.h"
#include "core/scene/SceneObject.h"
#include "scene/Spatial.h"

namespace Ro3 {

class IKGoal : public SceneObject {
    RO3_DECLARE_RTTI
public:
    IKGoal();
    ~IKGoal() override;

    float GetWeight() const { return mGoalWeight; }
    void SetWeight(float weight) { mGoalWeight = weight; }
    Spatial* GetTarget() const { return mGoalTarget.Get(); }
    void SetTarget(Spatial* target) { mGoalTarget = target; }
    Spatial* GetEffector() const { return mGoalEffector.Get(); }
    void SetEffector(Spatial* effector) { mGoalEffector = effector; }
    // Both elements are there.
    bool IsComplete() const { return mGoalTarget && mGoalEffector; }
    // World translations of the target and the effector.
    Vector3f GetTargetWorldPosition() const;
    Vector3f GetEffectorWorldPosition() const;

    Object* GetObjectByName(const String& name) override;
    void GetAllObjectsByName(const String& name, Array<Object*>& objects) override;

    // Record after the scene-object part: GoalWeight, the target's and the
    // effector's references.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;
    void BreakLinks() override;

private:
    float mGoalWeight;
    Ptr<Spatial> mGoalTarget;
    Ptr<Spatial> mGoalEffector;
    // Searches through the elements may come back here.
    bool mSearching;
};

} // namespace Ro3
