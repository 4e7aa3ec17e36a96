/*
 * Adds a mixer to a scene node and lets the skeleton's root run it ahead of the node's own world
 * update. The bone index decides which bone does so, and the enabled flag can suspend it. The
 * index, the posed flag and the mixer reference go through the stream after the node's part.
 */
#include "scene/animation/Bone.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Bone, "Ro3.Bone", Node);
RO3_REGISTER_FACTORY(Bone);

Bone::Bone() : Node(1, 1), mPosed(false), mMixerEnabled(true), mBoneIndex(-1) { SetName("not initialized"); }

Bone::~Bone() = default;

void Bone::UpdateWorldData(double appTime)
{
    // A new bone has index −1 and so runs no mixer, even if one is set.
    if (mBoneIndex == 0 && mMixerEnabled && mMixer)
        mMixer->Update(appTime);
    Node::UpdateWorldData(appTime);
}

void Bone::Load(Stream& stream, StreamLink& link)
{
    Node::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(mBoneIndex);
    stream.ReadBool(mPosed);
    uint32_t id = 0;
    stream.Read4(id);
    link.Add(id);
}

void Bone::Link(Stream& stream, StreamLink& link)
{
    Node::Link(stream, link);
    // Load added this reference after the node's own, so it must also be taken after them.
    link.LinkNext(stream, mMixer);
}

bool Bone::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!Node::Register(stream, owner, referenceText))
        return false;
    if (mMixer)
        stream.RegisterReference(mMixer.Get(), this, referenceText);
    return true;
}

void Bone::Save(Stream& stream)
{
    Node::Save(stream);
    stream.Write4(mBoneIndex);
    stream.WriteBool(mPosed);
    stream.WritePointer(mMixer.Get());
}

int32_t Bone::GetMemoryUsed() const
{
    return Node::GetMemoryUsed() + static_cast<int32_t>(sizeof(Bone) - sizeof(Node));
}

int32_t Bone::GetDiskUsed(const Stream& stream) const { return Node::GetDiskUsed(stream) + 4 + 1 + 4; }

void Bone::BreakLinks()
{
    Node::BreakLinks();
    mMixer = nullptr;
}

} // namespace Ro3
