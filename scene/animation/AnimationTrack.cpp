/*
 * Stores a bone's keys and finds the pose at a given time by locating the two keys around it and
 * blending them. Keys from either stored form pass through AppendKey, which also tracks whether
 * the times ascend; Evaluate relies on that flag to choose between a binary search and a forward
 * scan. Inline keys are complete after Load, while older key-frame references become keys only in
 * Link.
 */
#include "scene/animation/AnimationTrack.h"

#include "core/math/StreamElements.h"
#include "core/objects/Stream.h"
#include "scene/animation/Slerp.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(AnimationTrack, "Ro3.AnimationTrack", SceneObject);
RO3_REGISTER_FACTORY(AnimationTrack);

namespace {
// From this many keys on, an ascending track is searched by halving.
const int32_t kSearchByHalvingFrom = 16;
} // namespace

AnimationTrack::AnimationTrack() : mKeys(128, 1), mLegacyKeyFrames(0, 1), mKeyFramesToLink(0), mKeysAscending(true)
{
}

AnimationTrack::~AnimationTrack() = default;

void AnimationTrack::AppendKey(double time, const Quaternionf& rotation, const Vector3f& translation)
{
    AnimationKey key;
    key.Time = time;
    key.Rotation = rotation;
    key.Translation = translation;
    const int32_t count = mKeys.GetQuantity();
    // The negated comparison also clears the flag when either time is not a number. Equal times
    // keep it: 0.5 after 0.5 still counts as ascending.
    if (count > 0 && !(mKeys[count - 1].Time <= time))
        mKeysAscending = false;
    mKeys.Append(key);
}

bool AnimationTrack::Evaluate(double clipTime, Vector3f& translation, Quaternionf& rotation)
{
    // Link has already copied these poses into mKeys, so sampling no longer needs the key-frame
    // objects.
    if (mLegacyKeyFrames.GetQuantity() > 0)
        mLegacyKeyFrames.Reserve(0, false);
    const int32_t count = mKeys.GetQuantity();
    if (count == 0)
        return false;
    const AnimationKey* keys = mKeys.GetElements();
    // A time that is not a number fails this comparison and the one for the last key, and so
    // reaches the search below.
    if (count == 1 || clipTime < keys[0].Time) {
        translation = keys[0].Translation;
        rotation = keys[0].Rotation;
        return true;
    }
    if (clipTime >= keys[count - 1].Time) {
        translation = keys[count - 1].Translation;
        rotation = keys[count - 1].Rotation;
        return true;
    }
    // The smallest n with t < Time[n]; t lies at or after the first key and
    // before the last, so n is found below count - 1 unless t is not a
    // number, which then shows the last key.
    const int32_t last = count - 1;
    // Starts at 1 because the pair used below is n − 1 and n.
    int32_t n = 1;
    if (mKeysAscending && count >= kSearchByHalvingFrom) {
        // Searches keys 1 to last − 1 and yields last when none of them is later, so n stays
        // within 1 to last. With 20 keys at times 0 to 19 and a time of 4.5, n is 5.
        n = static_cast<int32_t>(std::upper_bound(keys + 1, keys + last, clipTime,
                                                  [](double t, const AnimationKey& key) { return t < key.Time; }) -
                                 keys);
    } else {
        // Skips four keys at a time while none of them is later than the time, then leaves the
        // exact spot to the single steps. With 10 keys at times 0 to 9 and a time of 6.5, n goes
        // from 1 to 5, stops there because 6.5 < 7, and then steps to 7.
        while (n + 3 < last && !(clipTime < keys[n].Time || clipTime < keys[n + 1].Time ||
                                 clipTime < keys[n + 2].Time || clipTime < keys[n + 3].Time))
            n += 4;
        while (n < last && !(clipTime < keys[n].Time))
            ++n;
    }
    const AnimationKey& a = keys[n - 1];
    const AnimationKey& b = keys[n];
    // Past this test a.Time <= clipTime < b.Time holds, so the divisor below is above zero even
    // when the track contains keys with equal times.
    if (!(clipTime < b.Time) || !(clipTime >= a.Time)) {
        translation = b.Translation;
        rotation = b.Rotation;
        return true;
    }
    // The division is done in double and only the fraction is narrowed: 2.25 between keys at 2.0
    // and 3.0 gives 0.25.
    const float u = static_cast<float>((clipTime - a.Time) / (b.Time - a.Time));
    translation = a.Translation + (b.Translation - a.Translation) * u;
    rotation = SlerpQuaternion(a.Rotation, b.Rotation, u);
    return true;
}

void AnimationTrack::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    mKeyFramesToLink = 0;
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    const bool inlineKeys = stream.GetVersion().GetValue() >= INLINE_KEYS_VERSION;
    int32_t count = 0;
    // An inline key takes 8 + 16 + 12 = 36 bytes; an older one is just a 4-byte reference.
    if (!stream.ReadCount(count, inlineKeys ? KEY_BYTES : 4, "AnimationTrack key"))
        return;
    mKeys.Reserve(0, false);
    mLegacyKeyFrames.Reserve(0, false);
    // AppendKey only ever clears this flag, so it has to be set again before new keys come in.
    mKeysAscending = true;
    if (!inlineKeys) {
        for (int32_t i = 0; i < count; ++i) {
            uint32_t id = 0;
            stream.Read4(id);
            link.Add(id);
        }
        mKeyFramesToLink = count;
        mKeys.Reserve(count > 128 ? count : 128, false);
        return;
    }
    mKeys.Reserve(count > 128 ? count : 128, false);
    for (int32_t i = 0; i < count; ++i) {
        AnimationKey key;
        stream.Read8(key.Time);
        ReadStreamElements(stream, 1, &key.Rotation);
        ReadStreamElements(stream, 1, &key.Translation);
        AppendKey(key.Time, key.Rotation, key.Translation);
    }
}

void AnimationTrack::Link(Stream& stream, StreamLink& link)
{
    SceneObject::Link(stream, link);
    for (int32_t i = 0; i < mKeyFramesToLink; ++i) {
        Ptr<KeyFrame> frame;
        link.LinkNext(stream, frame);
        // A reference that does not resolve to a key frame gives no key.
        if (!frame)
            continue;
        mLegacyKeyFrames.Append(frame);
        // Going through AppendKey keeps the ascending flag right for older files too.
        AppendKey(frame->GetTime(), frame->GetRotation(), frame->GetTranslation());
    }
    mKeyFramesToLink = 0;
}

void AnimationTrack::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.Write4(mKeys.GetQuantity());
    for (int32_t i = 0; i < mKeys.GetQuantity(); ++i) {
        stream.Write8(mKeys[i].Time);
        WriteStreamElements(stream, 1, &mKeys[i].Rotation);
        WriteStreamElements(stream, 1, &mKeys[i].Translation);
    }
}

int32_t AnimationTrack::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(AnimationTrack) - sizeof(SceneObject)) +
           mKeys.GetCapacity() * static_cast<int32_t>(sizeof(AnimationKey)) + 4 * mLegacyKeyFrames.GetCapacity();
}

int32_t AnimationTrack::GetDiskUsed(const Stream& stream) const
{
    // Counts the inline form, whatever form the track was read from: 10 keys take 4 + 360 bytes.
    return SceneObject::GetDiskUsed(stream) + 4 + KEY_BYTES * mKeys.GetQuantity();
}

} // namespace Ro3
