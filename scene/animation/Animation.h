#pragma once
// A keyframe clip: a duration and one track per animated bone, each named
// after the bone (and so after the bone's mixer controller) it drives. Clips
// are found by their object name; the label is carried along unread.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/scene/SceneObject.h"
#include "core/text/String.h"
#include "scene/animation/AnimationTrack.h"

#include <cstdint>

namespace Ro3 {

class Animation : public SceneObject {
    RO3_DECLARE_RTTI
public:
    // Named "not initialized" until named; no tracks, duration 0.
    Animation();
    ~Animation() override;

    double GetDuration() const { return mDuration; }
    void SetDuration(double duration) { mDuration = duration; }
    const String& GetLabel() const { return mLabel; }
    void SetLabel(const String& label) { mLabel = label; }

    int32_t GetTrackCount() const { return mTracks.GetQuantity(); }
    // Null when index (taken as unsigned) is not below the track count.
    AnimationTrack* GetTrack(int32_t index) const;
    const String& GetTrackName(int32_t index) const { return mTrackNames[index]; }
    // The first track of that name (same length and bytes); the track count
    // when there is none.
    int32_t FindTrack(const String& name) const;
    // Appends a track driving the bone of that name.
    void AddTrack(const String& name, AnimationTrack* track);

    // Set once a mixer has bound the clip's tracks; never cleared.
    bool IsBound() const { return mIsBound; }
    void SetBound() { mIsBound = true; }
    // A clip without a positive duration cannot run; the mixer reports it
    // once per clip.
    bool TakeDurationReport()
    {
        const bool first = !mDurationReported;
        mDurationReported = true;
        return first;
    }

    Object* GetObjectByName(const String& name) override;
    void GetAllObjectsByName(const String& name, Array<Object*>& objects) override;

    // Record after the scene-object part: Label, TrackCount, Duration,
    // TrackCount track references, TrackCount track names.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    bool mIsBound;
    bool mDurationReported;
    String mLabel;
    double mDuration;
    Array<Ptr<AnimationTrack>> mTracks;
    Array<String> mTrackNames;
    int32_t mTracksToLink;
};

} // namespace Ro3
