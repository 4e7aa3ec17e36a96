/*
 * Keeps the state of playback channels and carries it through saving and loading. Loading takes
 * two passes: Load reads plain values and queues the ids of source and group, and Link later takes
 * the ids back in the same order and may replace stored settings with those of the source. The
 * derived classes run the base step first in both passes and in Save, so the base record always
 * precedes their own fields. A channel also notes the groups that list it, which lets its
 * destructor clear their raw pointers.
 */
#include "media/sound/SoundChannel.h"

#include "core/math/StreamElements.h"
#include "core/objects/Stream.h"
#include "media/sound/SoundGroup.h"
#include "media/sound/SoundRenderer.h"
#include "media/sound/SoundSource.h"

#include <algorithm>
#include <cstring>

namespace Ro3 {
namespace Sound {

RO3_IMPLEMENT_RTTI(Channel, "Sound.Channel", SceneObject);
RO3_IMPLEMENT_RTTI(Channel2d, "Sound.Channel2d", Channel);
RO3_IMPLEMENT_RTTI(Channel3d, "Sound.Channel3d", Channel);
RO3_REGISTER_FACTORY(Channel);
RO3_REGISTER_FACTORY(Channel2d);
RO3_REGISTER_FACTORY(Channel3d);

namespace {

// A fade that stops its channel leaves the renderer this long after the fade.
constexpr double kFadeStopMargin = 0.05;
const Matrix3f kIdentity(1, 0, 0, 0, 1, 0, 0, 0, 1);

} // namespace

Channel::Channel(bool quiet)
    : hasGroup(false), ownSettings(false), frequency(-1), volume(1.0f), pitch(1.0f), loop(false), quiet(quiet),
      timeout(-1.0), lastTime(0.0), deltaTime(0.0), state(STATE_STOPPED), command(CMD_NONE), fadeTime(0.0),
      frequencySlideTime(0.0), pitchSlideTime(0.0), fadeStartVolume(-1.0), targetVolume(1.0), frequencyStart(-1),
      frequencyTarget(-1), pitchStart(1.0f), pitchTarget(1.0f), fadePending(false), frequencyPending(false),
      pitchPending(false), unbindWhenFinished(false), renderer(nullptr)
{
}

Channel::~Channel()
{
    // The command is set before the unbinding, so a renderer that reads it while letting go of the
    // channel finds a stop and no play still pending.
    command = CMD_STOP;
    if (renderer != nullptr)
        renderer->UnbindChannel(this);
    std::vector<Group*> listing;
    // The list is moved into a local vector first, so the loop runs over entries that no call to
    // ForgetListedIn can alter.
    listing.swap(mListedIn);
    for (Group* each : listing)
        each->ForgetChannel(this);
}

void Channel::NoteListedIn(Group* listing)
{
    // One note per group is enough even if the group lists the channel twice, because
    // ForgetChannel clears every matching entry.
    if (std::find(mListedIn.begin(), mListedIn.end(), listing) == mListedIn.end())
        mListedIn.push_back(listing);
}

void Channel::ForgetListedIn(Group* listing)
{
    // A group that dies calls this once per entry; for a channel listed twice the second call
    // finds nothing and changes nothing.
    mListedIn.erase(std::remove(mListedIn.begin(), mListedIn.end(), listing), mListedIn.end());
}

void Channel::FadeTo(float target, float duration, bool stopAfterwards)
{
    fadeTime = duration;
    fadePending = true;
    // Puts back the constructor's value, so no start volume of an earlier fade is carried into
    // this one.
    fadeStartVolume = -1.0;
    targetVolume = target;
    // A duration of 2.0 with a stop gives 2.05. Without one the value returns to the constructor's
    // -1.0, so a plain fade also withdraws the stop that an earlier fade asked for.
    timeout = stopAfterwards ? duration + kFadeStopMargin : -1.0;
}

void Channel::SetGroup(Group* listing) { Group::AddChannel(this, listing); }

void Channel::Update(double appTime)
{
    // The first update has no earlier time to compare with and leaves deltaTime at 0. Updates at
    // 10.0 and then 10.5 give 0.5.
    if (lastTime > 0.0)
        deltaTime = appTime - lastTime;
    lastTime = appTime;
}

void Channel::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    // An ended or failed stream leaves the constructor's values in place and queues no ids.
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    uint32_t sourceId = 0;
    uint32_t groupId = 0;
    stream.Read4(sourceId);
    stream.Read4(groupId);
    stream.ReadBool(ownSettings);
    stream.Read4(volume);
    stream.ReadBool(loop);
    stream.Read4(frequency);
    // The source goes before the group; Link takes them in this order.
    link.Add(sourceId);
    link.Add(groupId);
    // The id itself is gone by the time Link runs, so this flag remembers whether a group was
    // stored.
    hasGroup = groupId != 0;
}

void Channel::Link(Stream& stream, StreamLink& link)
{
    SceneObject::Link(stream, link);
    link.LinkNext(stream, source);
    Ptr<Group> stored;
    // Taken even when hasGroup is false, because Load always queues two ids and the objects linked
    // later depend on the queue staying in step.
    link.LinkNext(stream, stored);
    // Only the channel's side is set here. The group's list is filled by Group::Link from its own
    // stored ids.
    group = hasGroup ? stored : Ptr<Group>();
    if (!ownSettings && source)
        volume = source->volume;
}

bool Channel::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!SceneObject::Register(stream, owner, referenceText))
        return false;
    if (source)
        stream.RegisterReference(source.Get(), this, referenceText);
    if (group)
        stream.RegisterReference(group.Get(), this, referenceText);
    return true;
}

// The order must match Load. Four 4-byte values and two 1-byte flags make up the 18 of
// RECORD_BYTES.
void Channel::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WritePointer(source.Get());
    stream.WritePointer(group.Get());
    stream.WriteBool(ownSettings);
    stream.Write4(volume);
    stream.WriteBool(loop);
    stream.Write4(frequency);
}

int32_t Channel::GetMemoryUsed() const
{
    // The base reports its own size, so only the bytes this class adds are counted on top.
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(Channel) - sizeof(SceneObject));
}

int32_t Channel::GetDiskUsed(const Stream& stream) const { return SceneObject::GetDiskUsed(stream) + RECORD_BYTES; }

Channel2d::Channel2d(bool quiet)
    : Channel(quiet), pan(0.0), panSlideTime(0.0), panStart(0.0), panTarget(0.0), panPending(false)
{
}

Channel2d::~Channel2d() = default;

void Channel2d::Load(Stream& stream, StreamLink& link)
{
    Channel::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read8(pan);
    stream.Read8(panSlideTime);
    stream.Read8(panStart);
    stream.Read8(panTarget);
    stream.ReadBool(panPending);
}

void Channel2d::Link(Stream& stream, StreamLink& link)
{
    Channel::Link(stream, link);
    // This runs after Load, so a stored pan is overwritten unless the channel has its own
    // settings.
    if (!ownSettings) {
        panPending = true;
        pan = 0.0;
        panSlideTime = 0.0;
    }
}

// Four 8-byte values and one flag byte give the 33 of RECORD_BYTES; a new field must be added
// here, in Load and in that constant.
void Channel2d::Save(Stream& stream)
{
    Channel::Save(stream);
    stream.Write8(pan);
    stream.Write8(panSlideTime);
    stream.Write8(panStart);
    stream.Write8(panTarget);
    stream.WriteBool(panPending);
}

int32_t Channel2d::GetMemoryUsed() const
{
    return Channel::GetMemoryUsed() + static_cast<int32_t>(sizeof(Channel2d) - sizeof(Channel));
}

int32_t Channel2d::GetDiskUsed(const Stream& stream) const { return Channel::GetDiskUsed(stream) + RECORD_BYTES; }

Channel3d::Channel3d(bool quiet)
    : Channel(quiet), position(Vector3f::ZERO), orientation(kIdentity), velocity(Vector3f::ZERO),
      params3dChanged(true), minDistance(1.0f), maxDistance(100.0f), innerAngle(Mathf::TWO_PI),
      outerAngle(Mathf::TWO_PI), outsideVolume(0.0f), flag3d(false), lastPosition(Vector3f::ZERO),
      autoVelocity(false)
{
}

Channel3d::~Channel3d() = default;

void Channel3d::Update(double appTime)
{
    // Must come first, since it sets the deltaTime by which UpdateVelocity divides.
    Channel::Update(appTime);
    UpdateVelocity();
}

void Channel3d::UpdateVelocity()
{
    // Before a second update deltaTime is 0; returning here avoids a division by zero and keeps
    // velocity and lastPosition as they are.
    if (!autoVelocity || deltaTime <= 0.0)
        return;
    // Bitwise, so that a position set again to the same value counts as still.
    if (std::memcmp(&position, &lastPosition, sizeof(Vector3f)) != 0) {
        // A move of 3 units along an axis in 0.5 seconds gives a velocity of 6 on that axis.
        velocity = (position - lastPosition) / static_cast<float>(deltaTime);
        lastPosition = position;
    } else {
        velocity = Vector3f::ZERO;
    }
}

void Channel3d::Load(Stream& stream, StreamLink& link)
{
    Channel::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    ReadVector3fArray(stream, 1, &position);
    ReadMatrix3f(stream, orientation);
    ReadVector3fArray(stream, 1, &velocity);
    stream.Read4(minDistance);
    stream.Read4(maxDistance);
    // Read although it is replaced below, so that the fields after it are read from the right
    // place.
    stream.Read4(innerAngle);
    stream.Read4(outerAngle);
    stream.Read4(outsideVolume);
    stream.ReadBool(flag3d);
    innerAngle = outerAngle;
}

void Channel3d::Link(Stream& stream, StreamLink& link)
{
    // Must run first, because it resolves the source whose values are copied below.
    Channel::Link(stream, link);
    if (ownSettings)
        return;
    if (source) {
        minDistance = source->minDistance;
        maxDistance = source->maxDistance;
        innerAngle = source->innerAngle;
        outerAngle = source->outerAngle;
        outsideVolume = source->outsideVolume;
    }
    flag3d = false;
    // Set last, after Channel::Link has used the flag to choose the volume. From now on the copied
    // values count as the channel's own, so a save followed by a load keeps them instead of asking
    // the source again.
    ownSettings = true;
}

void Channel3d::Save(Stream& stream)
{
    Channel::Save(stream);
    WriteVector3f(stream, position);
    WriteMatrix3f(stream, orientation);
    WriteVector3f(stream, velocity);
    stream.Write4(minDistance);
    stream.Write4(maxDistance);
    stream.Write4(innerAngle);
    stream.Write4(outerAngle);
    stream.Write4(outsideVolume);
    stream.WriteBool(flag3d);
}

int32_t Channel3d::GetMemoryUsed() const
{
    return Channel::GetMemoryUsed() + static_cast<int32_t>(sizeof(Channel3d) - sizeof(Channel));
}

int32_t Channel3d::GetDiskUsed(const Stream& stream) const { return Channel::GetDiskUsed(stream) + RECORD_BYTES; }

Channel2d* CreateChannel2d(SoundRenderer* renderer, Source* source, bool quiet)
{
    Channel2d* channel = new Channel2d(quiet);
    // The source is set before the binding, since BindChannel is given only the channel.
    channel->source = source;
    // With a null renderer or source the channel is still returned, just unbound.
    if (renderer != nullptr && source != nullptr)
        renderer->BindChannel(channel);
    return channel;
}

} // namespace Sound
} // namespace Ro3
