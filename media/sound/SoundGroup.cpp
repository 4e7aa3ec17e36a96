/*
 * Steers many channels by writing their command and fadePending fields, and passes the same calls
 * down a tree of child groups. The channel list is an array of raw pointers in which null marks a
 * free entry. Each filled entry is matched by a note in the channel, so whichever side goes first
 * can clear the other's pointer. Volume runs from the top down: each group keeps the product of
 * the factors above it in parentFactor.
 */
#include "media/sound/SoundGroup.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "media/sound/SoundChannel.h"

namespace Ro3 {
namespace Sound {

RO3_IMPLEMENT_RTTI(Group, "Sound.Group", Object);
RO3_REGISTER_FACTORY(Group);

Group::Group() : channels(0, 1), children(0, 1), volume(1.0f), parentFactor(1.0f), paused(false) {}

Group::~Group()
{
    // Without this a channel that outlives the group would later call ForgetChannel on a destroyed
    // object.
    for (int32_t i = 0; i < channels.GetQuantity(); ++i)
        if (channels[i] != nullptr)
            channels[i]->ForgetListedIn(this);
}

// Sets both sides of the link, so filled entries should be made only through here. The channel
// must not be null and the index must already exist.
void Group::SetEntry(int32_t index, Channel* channel)
{
    channels[index] = channel;
    channel->NoteListedIn(this);
}

void Group::AddChannel(Channel* channel, Group* group)
{
    if (channel == nullptr || group == nullptr || channel->group.Get() == group)
        return;
    channel->group = group;
    for (int32_t i = 0; i < group->channels.GetQuantity(); ++i) {
        // Reusing free entries keeps the array from growing as channels come and go.
        if (group->channels[i] == nullptr) {
            group->SetEntry(i, channel);
            return;
        }
    }
    // The entry is made empty first, so that SetEntry remains the one place that fills it.
    group->channels.Append(nullptr);
    group->SetEntry(group->channels.GetQuantity() - 1, channel);
}

void Group::ForgetChannel(Channel* channel)
{
    // Goes on after a match, since stored ids may name one channel twice. Entries are emptied, not
    // removed, so the other indexes stay as they are.
    for (int32_t i = 0; i < channels.GetQuantity(); ++i)
        if (channels[i] == channel)
            channels[i] = nullptr;
}

void Group::AddChild(Group* child)
{
    // A group that was its own child would make PropagateVolume and the pause, resume and stop
    // calls recurse without end.
    if (child == nullptr || child == this)
        return;
    children.Append(child);
    child->parentFactor = GetFactor();
    child->PropagateVolume();
}

void Group::SetVolume(float value)
{
    volume = value;
    for (int32_t i = 0; i < channels.GetQuantity(); ++i)
        if (channels[i] != nullptr)
            channels[i]->fadePending = true;
    PropagateVolume();
}

void Group::PropagateVolume()
{
    for (int32_t i = 0; i < children.GetQuantity(); ++i) {
        children[i]->parentFactor = parentFactor * volume;
        children[i]->PropagateVolume();
    }
}

void Group::Pause()
{
    paused = true;
    // Only playing channels are paused, so Resume, which looks for the paused state, does not
    // start channels that had been stopped.
    for (int32_t i = 0; i < channels.GetQuantity(); ++i)
        if (channels[i] != nullptr && channels[i]->state == Channel::STATE_PLAYING)
            channels[i]->command = Channel::CMD_PAUSE;
    for (int32_t i = 0; i < children.GetQuantity(); ++i)
        children[i]->Pause();
}

void Group::Resume()
{
    paused = false;
    for (int32_t i = 0; i < channels.GetQuantity(); ++i)
        if (channels[i] != nullptr && channels[i]->state == Channel::STATE_PAUSED)
            channels[i]->command = Channel::CMD_PLAY;
    for (int32_t i = 0; i < children.GetQuantity(); ++i)
        children[i]->Resume();
}

void Group::Stop()
{
    paused = false;
    // Unlike Pause this ignores the state, so a play that is still pending is replaced as well.
    for (int32_t i = 0; i < channels.GetQuantity(); ++i)
        if (channels[i] != nullptr)
            channels[i]->command = Channel::CMD_STOP;
    for (int32_t i = 0; i < children.GetQuantity(); ++i)
        children[i]->Stop();
}

void Group::Load(Stream& stream, StreamLink& link)
{
    Object::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    int32_t count = 0;
    stream.Read4(count);
    stream.Read4(volume);
    if (stream.HasLoadFailed())
        return;
    // Each id takes 4 bytes, so 40 bytes left allow at most 10 channels. Dividing the rest,
    // instead of multiplying the count, cannot overflow.
    if (count < 0 || count > stream.GetRemaining() / 4) {
        LogError("Sound::Group::Load: %d channels do not fit in %d bytes", count, stream.GetRemaining());
        stream.FailLoad();
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        stream.Read4(id);
        link.Add(id);
    }
    // The entries stay null until Link, which relies on this quantity to know how many ids to
    // take.
    channels.SetQuantity(count);
    for (int32_t i = 0; i < count; ++i)
        channels[i] = nullptr;
}

void Group::Link(Stream& stream, StreamLink& link)
{
    Object::Link(stream, link);
    for (int32_t i = 0; i < channels.GetQuantity(); ++i) {
        // An id is taken for every entry, even one that ends up empty, to keep the queue in step
        // for later objects.
        Object* target = stream.GetLinkedObject(link.GetNext());
        if (target != nullptr && !target->IsDerived(Channel::TYPE)) {
            LogError("Sound::Group::Link: entry %d is a %s, not a channel", i, target->GetType().GetName());
            target = nullptr;
        }
        if (target != nullptr)
            SetEntry(i, static_cast<Channel*>(target));
    }
}

bool Group::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!Object::Register(stream, owner, referenceText))
        return false;
    for (int32_t i = 0; i < channels.GetQuantity(); ++i)
        if (channels[i] != nullptr)
            stream.RegisterReference(channels[i], this, referenceText);
    return true;
}

// Empty entries are written too, so the ids match the count. Children, parentFactor and paused are
// not stored; after a load the tree has to be built again with AddChild.
void Group::Save(Stream& stream)
{
    Object::Save(stream);
    stream.Write4(channels.GetQuantity());
    stream.Write4(volume);
    for (int32_t i = 0; i < channels.GetQuantity(); ++i)
        stream.WritePointer(channels[i]);
}

int32_t Group::GetMemoryUsed() const
{
    return Object::GetMemoryUsed() + static_cast<int32_t>(sizeof(Group) - sizeof(Object)) +
           4 * channels.GetQuantity() + 4 * children.GetQuantity();
}

int32_t Group::GetDiskUsed(const Stream& stream) const
{
    // The 8 bytes are the count and the volume.
    return Object::GetDiskUsed(stream) + 8 + 4 * channels.GetQuantity();
}

} // namespace Sound
} // namespace Ro3
