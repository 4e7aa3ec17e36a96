#pragma once
// A scene element that carries a 3D channel: binding the tree binds the channel,
// and the render-state update places the channel where the element is.
#include "core/objects/Ptr.h"
#include "scene/Spatial.h"

namespace Ro3 {

class Node;

namespace Sound {

class Channel;
class Group;

class SoundNode : public Spatial {
    RO3_DECLARE_RTTI
public:
    SoundNode();
    ~SoundNode() override;

    void Bind(Renderer* renderer, SoundRenderer* soundRenderer) override;
    // Copies the world translation and rotation into a 3D channel.
    void UpdateRS(GlobalStateStack* stacks = nullptr, LightStack* lights = nullptr) override;
    // A sound node has no bound and draws nothing.
    void UpdateWorldBound() override {}
    void UpdateState(GlobalStateStack* /*stacks*/, LightStack* /*lights*/) override {}
    void Draw(Renderer* /*renderer*/, bool /*noCull*/) override {}

    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

    Ptr<Channel> channel;
};

// Adds the channels of the sound nodes below a plain node (or of the node
// itself) to the group; other element types are not entered.
void AddSoundNodesToGroup(Spatial* element, Group* group);
// The sound nodes below a plain node (or the node itself), in tree order.
void CollectSoundNodes(Spatial* element, Array<SoundNode*>& nodes);

} // namespace Sound
} // namespace Ro3
