#pragma once
// The sound back end's base: it keeps the sources and channels bound to it and,
// once per frame, turns the commands, fades, slides and timeouts that game code
// left in the channels into back-end calls, refreshing playing channels and the
// listener at a fixed interval. The back ends implement the calls.
#include "app/application/SoundRendererAccess.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Ro3 {

class SoundLoaderDelegate;
class SystemConfig;

namespace Sound {
class Channel;
class Listener;
class Loader;
class Source;
} // namespace Sound

// One per bound source.
struct SourceRecord {
    Sound::Source* source = nullptr;
    // The loader still at work; null when none is pending.
    Ptr<Sound::Loader> loader;
    // Channel reservations counted against the source.
    int32_t activeChannels = 0;
    // The back end's handle of the loaded sample data; 0 for none.
    uint32_t sampleHandle = 0;
    // A back end's id of the data it keeps for streaming; 0 for none.
    uint32_t memoryFile = 0;
};

// One per bound channel.
struct ChannelRecord {
    Sound::Channel* channel = nullptr;
    // The record of the channel's source; null after that source was unbound,
    // until the channel is bound again.
    SourceRecord* sourceRecord = nullptr;
    // The back end's playback handle; 0 when none is reserved.
    uint32_t handle = 0;
    // A back end's own value (a default frequency, a stream id).
    int32_t backendValue = 0;
    // A back end's own id of the current reservation, never given twice
    // (handles may be); 0 for none.
    uint32_t serial = 0;
};

class SoundRenderer : public SoundRendererAccess {
public:
    // Takes the delegate (deleted with the renderer).
    explicit SoundRenderer(SoundLoaderDelegate* loaderDelegate);
    // Unbinds every channel, then every source, and clears the renderer of
    // every object it held, so none calls into it afterwards.
    ~SoundRenderer() override;

    virtual bool Init(int32_t device) = 0;
    virtual int32_t GetDeviceCount() = 0;
    virtual String GetDeviceName(int32_t index) = 0;
    virtual float GetCpuUsage() = 0;
    virtual void SetGlobalVolume(float volume) = 0;
    virtual void SetMasterVolume(float volume) = 0;
    virtual void BindChannel(Sound::Channel* channel);
    virtual void Bind(Sound::Source* source);
    virtual void UnbindChannel(Sound::Channel* channel);
    virtual void Unbind(Sound::Source* source);
    virtual bool SourceIsLoaded(SourceRecord* record);
    virtual bool HasHandle(SourceRecord* record);
    virtual void DeAllocate(SourceRecord* record);
    virtual void DeAllocate(ChannelRecord* record);
    virtual bool AllocateSource(SourceRecord* record);
    virtual bool ChannelReserve(ChannelRecord* record);
    virtual void SourceSetParams(SourceRecord* record, const float* volume, const float* pan,
                                 const float* frequency) = 0;
    virtual void SourceSet3dParams(SourceRecord* record, const float* minDistance, const float* maxDistance,
                                   const float* innerAngle, const float* outerAngle, const float* outsideVolume,
                                   const bool* flag3d) = 0;
    virtual void SourceSetChannelLimit(SourceRecord* record, const int32_t* maxChannels);
    virtual bool SourceIsReady(SourceRecord* record) = 0;
    virtual int32_t SourceGetLength(SourceRecord* record) = 0;
    virtual void LoadSampleFromMemory(SourceRecord* record, const uint8_t* bytes, int32_t count) = 0;
    virtual void LoadStream(SourceRecord* record);
    virtual void ChannelSetParams(ChannelRecord* record, const float* volume, const float* pan,
                                  const float* frequency) = 0;
    virtual void ChannelSet3dParams(ChannelRecord* record, const float* minDistance, const float* maxDistance,
                                    const float* innerAngle, const float* outerAngle, const float* outsideVolume,
                                    const bool* flag3d) = 0;
    virtual void ChannelSet3dPosition(ChannelRecord* record, const Vector3f& position, const Matrix3f& orientation,
                                      const Vector3f& velocity) = 0;
    virtual void ChannelFrequencySlide(ChannelRecord* record, const int32_t* start, const int32_t* target,
                                       const float* duration) = 0;
    virtual void ChannelPitchSlide(ChannelRecord* record, const float* start, const float* target,
                                   const float* duration) = 0;
    virtual void ChannelVolumeSlide(ChannelRecord* record, const float* start, const float* target,
                                    const float* duration) = 0;
    virtual void ChannelPanSlide(ChannelRecord* record, const float* start, const float* target,
                                 const float* duration) = 0;
    virtual float ChannelGetVolume(ChannelRecord* record) = 0;
    virtual bool ChannelPlay(ChannelRecord* record, bool loop, bool restart) = 0;
    virtual void ChannelStop(ChannelRecord* record) = 0;
    virtual void ChannelPause(ChannelRecord* record) = 0;
    virtual bool ChannelIsPlaying(ChannelRecord* record) = 0;
    virtual bool ChannelIsValid(ChannelRecord* record) = 0;
    virtual void ChannelSetPosition(ChannelRecord* record, int32_t bytes) = 0;
    virtual int32_t ChannelGetLength(ChannelRecord* record) = 0;
    virtual float ChannelGetDuration(ChannelRecord* record) = 0;
    virtual void SetListener3dPosition(Sound::Listener* listener, const Vector3f& position,
                                       const Matrix3f& orientation, const Vector3f& velocity) = 0;
    virtual void SetListener3dFactors(Sound::Listener* listener, const float* distance, const float* rolloff,
                                      const float* doppler) = 0;
    virtual void Apply3d() = 0;
    virtual void Free() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;

    // Loads what waits, carries out the channels' commands and refreshes.
    void Update(double now) override;
    // IsSourceLoaded of the source given that id at its binding; false for
    // an unknown id.
    bool IsSampleLoaded(int32_t sampleId) override;
    // False for a source that is not bound.
    bool IsSourceLoaded(Sound::Source* source);
    void SetListener(Sound::Listener* listener);
    Sound::Listener* GetListener() const;
    // The id the source was given at its binding; 0 when it is not bound here.
    int32_t GetSourceId(Sound::Source* source) const;

    SourceRecord* FindSourceRecord(Sound::Source* source) const;
    ChannelRecord* FindChannelRecord(Sound::Channel* channel) const;
    SoundLoaderDelegate* GetLoaderDelegate() const { return mLoaderDelegate; }

    bool IsInitialised() const { return mInitialised; }
    bool IsEnabled() const { return mEnabled; }
    int32_t GetChannelsInUse() const { return mChannelsInUse; }
    int32_t Get3dChannelsInUse() const { return m3dChannelsInUse; }
    int32_t GetBoundSources() const { return mBoundSources; }
    int32_t GetBoundChannels() const { return mBoundChannels; }
    int32_t GetLoadedSamples() const { return mLoadedSamples; }
    int32_t GetReservedChannels() const { return mReservedChannels; }
    double GetRefreshInterval() const { return mRefreshInterval; }
    double GetLastRefreshTime() const { return mLastRefreshTime; }

protected:
    // Back ends that keep no records (the null renderer) run the binding steps alone.
    void SetKeepsRecords(bool keeps) { mKeepsRecords = keeps; }
    // Replaces (and deletes) the loader delegate.
    void SetLoaderDelegate(SoundLoaderDelegate* loaderDelegate);
    void RefreshSources();
    void UpdateChannels(double now);
    // Frees the source's record and takes the handles of its channels.
    void DropSourceRecord(SourceRecord* record);
    // Frees every channel, then every source, and deletes their records. A
    // back end calls it first in its destructor, while its own overrides run.
    void ReleaseRecords();
    std::unordered_map<Sound::Channel*, ChannelRecord*>& ChannelTable() { return mChannels; }
    std::unordered_map<Sound::Source*, SourceRecord*>& SourceTable() { return mSources; }
    // The ids given so far run from 1 to this.
    int32_t GetLastSourceId() const { return mNextSourceId - 1; }

    bool mInitialised;
    bool mEnabled;
    int32_t mChannelsInUse;
    int32_t m3dChannelsInUse;
    int32_t mLoadedSamples;
    int32_t mReservedChannels;

private:
    void UpdateChannel(ChannelRecord* record, double now, bool refreshDue, bool& anyStarted,
                       std::vector<Sound::Channel*>& finished);
    void RunCommand(ChannelRecord* record, bool& started, bool& anyStarted);
    void RefreshChannel(ChannelRecord* record, bool started, std::vector<Sound::Channel*>& finished);
    void NoteSource(Sound::Source* source);
    void ForgetSource(Sound::Source* source);

    std::unordered_map<Sound::Channel*, ChannelRecord*> mChannels;
    std::unordered_map<Sound::Source*, SourceRecord*> mSources;
    // Every object whose renderer this is, records or not.
    std::unordered_set<Sound::Channel*> mHeldChannels;
    std::unordered_map<Sound::Source*, int32_t> mSourceIds;
    std::unordered_map<int32_t, Sound::Source*> mSourcesById;
    int32_t mNextSourceId;
    Ptr<Sound::Listener> mListener;
    SoundLoaderDelegate* mLoaderDelegate;
    int32_t mBoundSources;
    int32_t mBoundChannels;
    double mRefreshInterval;
    double mLastRefreshTime;
    double mLastUpdateTime;
    bool mKeepsRecords;
};

// The renderer of the configuration's option "sound": missing or 1 the BASS
// renderer on the default device, 0 the null renderer, 2 OpenAL; null for any
// other value (the game then runs without sound).
SoundRenderer* CreateSoundRenderer(SystemConfig* systemConfig);

} // namespace Ro3
