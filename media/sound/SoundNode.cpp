/*
 * Carries a channel through the scene tree and through a stream. Render-state updates write the
 * element's world placement into the channel, where SoundRenderer picks it up at a later refresh.
 * For streams, Load notes the channel's id and Link turns it into the pointer, each right after
 * the base class has done its part. The free functions gather sound nodes from a tree so that
 * their channels can join a group.
 */
#include "media/sound/SoundNode.h"

#include "core/objects/Stream.h"
#include "media/sound/SoundChannel.h"
#include "media/sound/SoundGroup.h"
#include "media/sound/SoundRenderer.h"
#include "scene/Node.h"

namespace Ro3 {
namespace Sound {

RO3_IMPLEMENT_RTTI(SoundNode, "Sound.SoundNode", Spatial);
RO3_REGISTER_FACTORY(SoundNode);

SoundNode::SoundNode() = default;
SoundNode::~SoundNode() = default;

void SoundNode::Bind(Renderer* renderer, SoundRenderer* soundRenderer)
{
    Spatial::Bind(renderer, soundRenderer);
    // With a null sound renderer the base part is still bound and the channel stays as it was.
    if (channel && soundRenderer != nullptr)
        soundRenderer->BindChannel(channel.Get());
}

void SoundNode::UpdateRS(GlobalStateStack* stacks, LightStack* lights)
{
    Spatial::UpdateRS(stacks, lights);
    // Position and orientation are fields of Channel3d, so the cast below needs this test.
    if (!channel || !channel->IsDerived(Channel3d::TYPE))
        return;
    Channel3d* placed = static_cast<Channel3d*>(channel.Get());
    placed->position = GetWorld().GetTranslate();
    placed->orientation = GetWorld().GetMatrix();
}

void SoundNode::Load(Stream& stream, StreamLink& link)
{
    Spatial::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    uint32_t id = 0;
    stream.Read4(id);
    // One id is added here and one is taken in Link; an uneven count would shift the links that
    // follow.
    link.Add(id);
}

void SoundNode::Link(Stream& stream, StreamLink& link)
{
    Spatial::Link(stream, link);
    link.LinkNext(stream, channel);
}

bool SoundNode::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!Spatial::Register(stream, owner, referenceText))
        return false;
    if (channel)
        stream.RegisterReference(channel.Get(), this, referenceText);
    return true;
}

void SoundNode::Save(Stream& stream)
{
    Spatial::Save(stream);
    stream.WritePointer(channel.Get());
}

int32_t SoundNode::GetMemoryUsed() const
{
    return Spatial::GetMemoryUsed() + static_cast<int32_t>(sizeof(SoundNode) - sizeof(Spatial));
}

// The four bytes are the channel's id, as Load reads it.
int32_t SoundNode::GetDiskUsed(const Stream& stream) const { return Spatial::GetDiskUsed(stream) + 4; }

void AddSoundNodesToGroup(Spatial* element, Group* group)
{
    if (group == nullptr || element == nullptr)
        return;
    Array<SoundNode*> nodes;
    CollectSoundNodes(element, nodes);
    for (int32_t i = 0; i < nodes.GetQuantity(); ++i)
        Group::AddChannel(nodes[i]->channel.Get(), group);
}

void CollectSoundNodes(Spatial* element, Array<SoundNode*>& nodes)
{
    if (element == nullptr)
        return;
    // The tests are for the exact type: an element of a type derived from SoundNode or Node is
    // neither collected nor entered.
    if (element->IsExactly(SoundNode::TYPE)) {
        nodes.Append(static_cast<SoundNode*>(element));
        return;
    }
    if (!element->IsExactly(Ro3::Node::TYPE))
        return;
    // Depth-first with an explicit stack: scene files can nest deeply.
    Array<Spatial*> pending;
    Ro3::Node* root = static_cast<Ro3::Node*>(element);
    // Children go on in reverse because the last entry is taken first: A, B, C are pushed as C, B,
    // A, so A and all below it come before B.
    for (int32_t i = root->GetQuantity() - 1; i >= 0; --i)
        pending.Append(root->GetChild(i));
    while (pending.GetQuantity() > 0) {
        Spatial* next = pending[pending.GetQuantity() - 1];
        pending.SetQuantity(pending.GetQuantity() - 1);
        if (next == nullptr)
            continue;
        if (next->IsExactly(SoundNode::TYPE)) {
            nodes.Append(static_cast<SoundNode*>(next));
        } else if (next->IsExactly(Ro3::Node::TYPE)) {
            Ro3::Node* inner = static_cast<Ro3::Node*>(next);
            for (int32_t i = inner->GetQuantity() - 1; i >= 0; --i)
                pending.Append(inner->GetChild(i));
        }
    }
}

} // namespace Sound
} // namespace Ro3
