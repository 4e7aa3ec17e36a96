#pragma once
// The OpenAL renderer: the default output with one context, one OpenAL buffer
// per sample and one OpenAL source per playing channel. Sound files are Ogg
// Vorbis; up to 30 s a sample is decoded into its buffer, a longer one is
// streamed by the manager's thread. Volume and pitch changes of playing
// channels and every slide become ramps that thread applies; 3D attributes
// and the listener are set at once. OpenAL has no pan: pan slides only log.
#include "media/sound/HandleSoundRenderer.h"

#include <memory>

namespace Ro3 {

class OpenAlManager;

class OpenAlRenderer : public HandleSoundRenderer {
public:
    explicit OpenAlRenderer(SoundLoaderDelegate* loaderDelegate);
    // Releases the channels (streams through the manager), then the samples,
    // then stops the manager, then the context.
    ~OpenAlRenderer() override;

    bool Init(int32_t device) override;
    int32_t GetDeviceCount() override { return 0; }
    String GetDeviceName(int32_t /*index*/) override { return String("no name"); }
    float GetCpuUsage() override { return 0.0f; }
    void SetGlobalVolume(float volume) override;
    void SetMasterVolume(float volume) override { SetGlobalVolume(volume); }
    void SourceSet3dParams(SourceRecord* record, const float* minDistance, const float* maxDistance,
                           const float* innerAngle, const float* outerAngle, const float* outsideVolume,
                           const bool* flag3d) override;
    int32_t SourceGetLength(SourceRecord* /*record*/) override { return 0; }
    void LoadSampleFromMemory(SourceRecord* record, const uint8_t* bytes, int32_t count) override;
    void ChannelSetParams(ChannelRecord* record, const float* volume, const float* pan,
                          const float* frequency) override;
    void ChannelSet3dParams(ChannelRecord* record, const float* minDistance, const float* maxDistance,
                            const float* innerAngle, const float* outerAngle, const float* outsideVolume,
                            const bool* flag3d) override;
    void ChannelSet3dPosition(ChannelRecord* record, const Vector3f& position, const Matrix3f& orientation,
                              const Vector3f& velocity) override;
    void ChannelFrequencySlide(ChannelRecord* record, const int32_t* start, const int32_t* target,
                               const float* duration) override;
    void ChannelPitchSlide(ChannelRecord* record, const float* start, const float* target,
                           const float* duration) override;
    void ChannelVolumeSlide(ChannelRecord* record, const float* start, const float* target,
                            const float* duration) override;
    void ChannelPanSlide(ChannelRecord* record, const float* start, const float* target,
                         const float* duration) override;
    float ChannelGetVolume(ChannelRecord* record) override;
    bool ChannelPlay(ChannelRecord* record, bool loop, bool restart) override;
    void ChannelStop(ChannelRecord* record) override;
    void ChannelPause(ChannelRecord* record) override;
    bool ChannelIsPlaying(ChannelRecord* record) override;
    bool ChannelIsValid(ChannelRecord* record) override;
    void ChannelSetPosition(ChannelRecord* /*record*/, int32_t /*bytes*/) override {}
    int32_t ChannelGetLength(ChannelRecord* /*record*/) override { return 0; }
    float ChannelGetDuration(ChannelRecord* /*record*/) override { return 0.0f; }
    void SetListener3dPosition(Sound::Listener* listener, const Vector3f& position, const Matrix3f& orientation,
                               const Vector3f& velocity) override;
    void SetListener3dFactors(Sound::Listener* listener, const float* distance, const float* rolloff,
                              const float* doppler) override;
    void Apply3d() override {}
    void Free() override;
    void Start() override;
    void Stop() override {}
    void Pause() override {}

    OpenAlManager* GetManager() const { return mManager.get(); }
    // Whether the record's stream id names a stream the manager holds.
    bool IsStream(const ChannelRecord* record) const;

protected:
    void FreeSample(SourceRecord* record) override;
    void FreeChannel(ChannelRecord* record) override;
    uint32_t TakeChannel(ChannelRecord* record, SourceRecord* sourceRecord) override;
    void OnChannelTaken(ChannelRecord* record) override;

private:
    void QueueRamp(const ChannelRecord* record, int32_t kind, float start, float target, float duration);

    std::unique_ptr<OpenAlManager> mManager;
    // The last id given to a channel reservation; its ramps are kept by it.
    uint32_t mLastSerial;
};

} // namespace Ro3
