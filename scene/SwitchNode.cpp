/*
 * Routes drawing and picking to the single child that GetActiveSpatial resolves from the stored
 * index, which is kept as set or loaded and fitted to the slots only at lookup.
 */
#include "scene/SwitchNode.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SwitchNode, "Ro3.SwitchNode", Node);
RO3_REGISTER_FACTORY(SwitchNode);

SwitchNode::SwitchNode(int32_t capacity, int32_t growStep) : Node(capacity, growStep), mActiveChild(NO_ACTIVE_CHILD)
{
}

SwitchNode::~SwitchNode() = default;

Spatial* SwitchNode::GetActiveSpatial() const
{
    const int32_t slots = GetQuantity();
    // The sentinel is tested before clamping, which would otherwise turn -1 into slot 0; with no
    // slots, slots - 1 would be -1.
    if (mActiveChild == NO_ACTIVE_CHILD || slots == 0)
        return nullptr;
    // With 4 slots, index 9 gives slot 3 and index -5 gives slot 0.
    const int32_t slot = mActiveChild < 0 ? 0 : (mActiveChild >= slots ? slots - 1 : mActiveChild);
    return GetChild(slot);
}

void SwitchNode::Draw(Renderer* renderer, bool noCull)
{
    if (Spatial* child = GetActiveSpatial())
        child->OnDraw(renderer, noCull);
}

void SwitchNode::DoPick(const Ray3f& ray, PickArray& results)
{
    if (mActiveChild == NO_ACTIVE_CHILD || !GetWorldBound()->TestIntersection(ray))
        return;
    if (Spatial* child = GetActiveSpatial())
        child->DoPick(ray, results);
}

void SwitchNode::Load(Stream& stream, StreamLink& link)
{
    Node::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(mActiveChild);
}

void SwitchNode::Save(Stream& stream)
{
    Node::Save(stream);
    // The index is written unclamped, so a value past the slots survives saving and loading.
    stream.Write4(mActiveChild);
}

int32_t SwitchNode::GetMemoryUsed() const { return Node::GetMemoryUsed() + 4; }

int32_t SwitchNode::GetDiskUsed(const Stream& stream) const { return Node::GetDiskUsed(stream) + 4; }

} // namespace Ro3
