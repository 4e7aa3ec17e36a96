/*
 * Reports where a goal's target and effector stand in the world, so that a joint's steps can
 * measure the gap between them. The positions come from the elements' stored world transforms and
 * are only as current as the last refresh. Name searches and streaming also follow the two
 * elements, the target before the effector throughout.
 */
#include "scene/animation/IKGoal.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(IKGoal, "Ro3.IKGoal", SceneObject);
RO3_REGISTER_FACTORY(IKGoal);

IKGoal::IKGoal() : mGoalWeight(1.0f), mSearching(false) {}

IKGoal::~IKGoal() = default;

// A missing target reads as the world origin, which looks like a real position, so callers test
// IsComplete first, as IKJoint's steps do.
Vector3f IKGoal::GetTargetWorldPosition() const
{
    return mGoalTarget ? mGoalTarget->GetWorld().GetTranslate() : Vector3f(0, 0, 0);
}

Vector3f IKGoal::GetEffectorWorldPosition() const
{
    return mGoalEffector ? mGoalEffector->GetWorld().GetTranslate() : Vector3f(0, 0, 0);
}

// Tries the goal's own name, then the target, then the effector, and stops at the first match.
// While the flag is set, a nested call answers for the goal alone, which ends a search that loops
// back here.
Object* IKGoal::GetObjectByName(const String& name)
{
    Object* found = SceneObject::GetObjectByName(name);
    if (found != nullptr || mSearching)
        return found;
    mSearching = true;
    if (mGoalTarget)
        found = mGoalTarget->GetObjectByName(name);
    if (found == nullptr && mGoalEffector)
        found = mGoalEffector->GetObjectByName(name);
    mSearching = false;
    return found;
}

void IKGoal::GetAllObjectsByName(const String& name, Array<Object*>& objects)
{
    SceneObject::GetAllObjectsByName(name, objects);
    if (mSearching)
        return;
    mSearching = true;
    if (mGoalTarget)
        mGoalTarget->GetAllObjectsByName(name, objects);
    if (mGoalEffector)
        mGoalEffector->GetAllObjectsByName(name, objects);
    mSearching = false;
}

void IKGoal::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(mGoalWeight);
    // Link takes these two ids back in the same order: target, then effector.
    for (int32_t i = 0; i < 2; ++i) {
        uint32_t id = 0;
        stream.Read4(id);
        link.Add(id);
    }
}

void IKGoal::Link(Stream& stream, StreamLink& link)
{
    SceneObject::Link(stream, link);
    link.LinkNext(stream, mGoalTarget);
    link.LinkNext(stream, mGoalEffector);
}

bool IKGoal::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!SceneObject::Register(stream, owner, referenceText))
        return false;
    if (mGoalTarget)
        stream.RegisterReference(mGoalTarget.Get(), this, referenceText);
    if (mGoalEffector)
        stream.RegisterReference(mGoalEffector.Get(), this, referenceText);
    return true;
}

void IKGoal::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.Write4(mGoalWeight);
    stream.WritePointer(mGoalTarget.Get());
    stream.WritePointer(mGoalEffector.Get());
}

int32_t IKGoal::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(IKGoal) - sizeof(SceneObject));
}

// A 4-byte weight and two 4-byte references.
int32_t IKGoal::GetDiskUsed(const Stream& stream) const { return SceneObject::GetDiskUsed(stream) + 12; }

void IKGoal::BreakLinks()
{
    SceneObject::BreakLinks();
    // Without its elements the goal is incomplete, and the joints' steps pass over it.
    mGoalTarget = nullptr;
    mGoalEffector = nullptr;
}

} // namespace Ro3
