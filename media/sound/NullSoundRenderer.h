#pragma once
// The renderer without output: it keeps the game running silently. It keeps no
// records, and it counts every sample it gave an id as loaded, so that loading
// states waiting on a resource's sounds end.
#include "media/sound/SoundRenderer.h"

namespace Ro3 {

class NullSoundRenderer : public SoundRenderer {
public:
    explicit NullSoundRenderer(SoundLoaderDelegate* loaderDelegate);
    ~NullSoundRenderer() override;

    bool Init(int32_t device) override;
    int32_t GetDeviceCount() override { return 1; }
    String GetDeviceName(int32_t /*index*/) override { return String("NullDevice"); }
    float GetCpuUsage() override { return -1.0f; }
    void SetGlobalVolume(float /*volume*/) override {}
    void SetMasterVolume(float /*volume*/) override {}
    bool HasHandle(SourceRecord* /*record*/) override { return true; }
    void SourceSetParams(SourceRecord*, const float*, const float*, const float*) override {}
    void SourceSet3dParams(SourceRecord*, const float*, const float*, const float*, const float*, const float*,
                           const bool*) override
    {
    }
    bool SourceIsReady(SourceRecord* /*record*/) override { return true; }
    int32_t SourceGetLength(SourceRecord* /*record*/) override { return 0; }
    void LoadSampleFromMemory(SourceRecord*, const uint8_t*, int32_t) override {}
    void ChannelSetParams(ChannelRecord*, const float*, const float*, const float*) override {}
    void ChannelSet3dParams(ChannelRecord*, const float*, const float*, const float*, const float*, const float*,
                            const bool*) override
    {
    }
    void ChannelSet3dPosition(ChannelRecord*, const Vector3f&, const Matrix3f&, const Vector3f&) override {}
    void ChannelFrequencySlide(ChannelRecord*, const int32_t*, const int32_t*, const float*) override {}
    void ChannelPitchSlide(ChannelRecord*, const float*, const float*, const float*) override {}
    void ChannelVolumeSlide(ChannelRecord*, const float*, const float*, const float*) override {}
    void ChannelPanSlide(ChannelRecord*, const float*, const float*, const float*) override {}
    float ChannelGetVolume(ChannelRecord* /*record*/) override { return 0.0f; }
    bool ChannelPlay(ChannelRecord*, bool, bool) override { return true; }
    void ChannelStop(ChannelRecord* /*record*/) override {}
    void ChannelPause(ChannelRecord* /*record*/) override {}
    bool ChannelIsPlaying(ChannelRecord* /*record*/) override { return true; }
    bool ChannelIsValid(ChannelRecord* /*record*/) override { return true; }
    void ChannelSetPosition(ChannelRecord*, int32_t) override {}
    int32_t ChannelGetLength(ChannelRecord* /*record*/) override { return 0; }
    float ChannelGetDuration(ChannelRecord* /*record*/) override { return 0.0f; }
    void SetListener3dPosition(Sound::Listener*, const Vector3f&, const Matrix3f&, const Vector3f&) override {}
    void SetListener3dFactors(Sound::Listener*, const float*, const float*, const float*) override {}
    void Apply3d() override {}
    void Free() override {}
    void Start() override {}
    void Stop() override {}
    void Pause() override {}

    // True for every id this renderer gave out.
    bool IsSampleLoaded(int32_t sampleId) override;
};

} // namespace Ro3
