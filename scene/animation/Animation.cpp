/*
 * Keeps a clip's tracks and their names in two parallel arrays, and carries both through the
 * stream. Reading takes two stages: Load stores the names and queues the track references in the
 * link, then Link resolves those references in the order they were queued. The number of queued
 * references passes between the two stages in mTracksToLink. Searches by object name start with
 * the clip itself and go on into its tracks, skipping null ones.
 */
#include "scene/animation/Animation.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Animation, "Ro3.Animation", SceneObject);
RO3_REGISTER_FACTORY(Animation);

Animation::Animation()
    : mIsBound(false), mDurationReported(false), mDuration(0.0), mTracks(0, 1), mTrackNames(0, 1), mTracksToLink(0)
{
    SetName("not initialized");
}

Animation::~Animation() = default;

AnimationTrack* Animation::GetTrack(int32_t index) const
{
    // One unsigned comparison rejects both ends: −1 turns into 4294967295, which is not below any
    // track count.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(mTracks.GetQuantity()))
        return nullptr;
    return mTracks[index].Get();
}

int32_t Animation::FindTrack(const String& name) const
{
    for (int32_t i = 0; i < mTrackNames.GetQuantity(); ++i)
        if (mTrackNames[i] == name)
            return i;
    // The count is never a valid index, so GetTrack turns a failed search into null: with 3
    // tracks, an unknown name gives 3 and GetTrack(3) is null.
    return mTracks.GetQuantity();
}

void Animation::AddTrack(const String& name, AnimationTrack* track)
{
    mTracks.Append(Ptr<AnimationTrack>(track));
    mTrackNames.Append(name);
}

Object* Animation::GetObjectByName(const String& name)
{
    Object* found = SceneObject::GetObjectByName(name);
    for (int32_t i = 0; found == nullptr && i < mTracks.GetQuantity(); ++i)
        if (mTracks[i])
            found = mTracks[i]->GetObjectByName(name);
    return found;
}

void Animation::GetAllObjectsByName(const String& name, Array<Object*>& objects)
{
    SceneObject::GetAllObjectsByName(name, objects);
    for (int32_t i = 0; i < mTracks.GetQuantity(); ++i)
        if (mTracks[i])
            mTracks[i]->GetAllObjectsByName(name, objects);
}

void Animation::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    // Cleared before the early returns, so that after a failed load Link takes no track
    // references.
    mTracksToLink = 0;
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.ReadString(mLabel);
    int32_t count = 0;
    stream.Read4(count);
    stream.Read8(mDuration);
    // Each track takes a reference and a name of at least its length field.
    if (stream.HasLoadFailed() || !stream.CheckCount(count, 8, "Animation track"))
        return;
    mTracks.Reserve(0, false);
    mTrackNames.Reserve(count, false);
    for (int32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        stream.Read4(id);
        // The record holds all references before the first name, hence two loops instead of one.
        link.Add(id);
    }
    for (int32_t i = 0; i < count && !stream.HasLoadFailed(); ++i) {
        String name;
        stream.ReadString(name);
        mTrackNames.Append(name);
    }
    // Link must take as many references as were added above, even when reading the names stopped
    // early.
    mTracksToLink = count;
}

void Animation::Link(Stream& stream, StreamLink& link)
{
    SceneObject::Link(stream, link);
    mTracks.Reserve(mTracksToLink, false);
    for (int32_t i = 0; i < mTracksToLink; ++i) {
        Ptr<AnimationTrack> track;
        link.LinkNext(stream, track);
        mTracks.Append(track);
    }
    // Names and tracks stay parallel whatever the file held.
    mTrackNames.SetQuantity(mTracks.GetQuantity());
    mTracksToLink = 0;
}

bool Animation::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!SceneObject::Register(stream, owner, referenceText))
        return false;
    for (int32_t i = 0; i < mTracks.GetQuantity(); ++i)
        if (mTracks[i])
            stream.RegisterReference(mTracks[i].Get(), this, referenceText);
    return true;
}

void Animation::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteString(mLabel);
    stream.Write4(mTracks.GetQuantity());
    stream.Write8(mDuration);
    for (int32_t i = 0; i < mTracks.GetQuantity(); ++i)
        stream.WritePointer(mTracks[i].Get());
    // A track without a name gets an empty one, because Load reads exactly as many names as the
    // track count written above.
    for (int32_t i = 0; i < mTracks.GetQuantity(); ++i)
        stream.WriteString(i < mTrackNames.GetQuantity() ? mTrackNames[i] : String());
}

int32_t Animation::GetMemoryUsed() const
{
    int32_t names = 0;
    for (int32_t i = 0; i < mTrackNames.GetQuantity(); ++i)
        names += mTrackNames[i].GetLength() + 1;
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(Animation) - sizeof(SceneObject)) +
           mLabel.GetLength() + 4 * mTracks.GetCapacity() + names;
}

int32_t Animation::GetDiskUsed(const Stream& stream) const
{
    int32_t names = 0;
    for (int32_t i = 0; i < mTracks.GetQuantity(); ++i)
        names += 4 + (i < mTrackNames.GetQuantity() ? mTrackNames[i].GetLength() : 0);
    // Must agree with Save. A label of 3 characters and two tracks with names of 5 and 7 give 4 +
    // 3 + 4 + 8 + 8 + 20 = 47 bytes after the base part.
    return SceneObject::GetDiskUsed(stream) + 4 + mLabel.GetLength() + 4 + 8 + 4 * mTracks.GetQuantity() + names;
}

} // namespace Ro3
