#pragma once
// What the sound tests share: a back end that records every call in a journal
// and plays handles the way a mixing library does (a handle per reserved
// channel, released on stop), with sample files read from a temporary folder
// through a real file access.
#include "core/files/FileIO.h"
#include "media/sound/SoundRenderer.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Ro3Test {

class RecordingSoundRenderer : public Ro3::SoundRenderer {
public:
    // Files are read from the folder; the renderer starts initialised and enabled.
    explicit RecordingSoundRenderer(const TempFolder& folder);
    ~RecordingSoundRenderer() override;

    bool Init(int32_t device) override;
    int32_t GetDeviceCount() override { return 1; }
    Ro3::String GetDeviceName(int32_t) override { return Ro3::String("recorder"); }
    float GetCpuUsage() override { return 0.0f; }
    void SetGlobalVolume(float volume) override { globalVolume = volume; }
    void SetMasterVolume(float volume) override { globalVolume = volume; }
    bool SourceIsLoaded(Ro3::SourceRecord* record) override;
    void DeAllocate(Ro3::SourceRecord* record) override;
    void DeAllocate(Ro3::ChannelRecord* record) override;
    bool ChannelReserve(Ro3::ChannelRecord* record) override;
    void SourceSetParams(Ro3::SourceRecord* record, const float* volume, const float* pan,
                         const float* frequency) override;
    void SourceSet3dParams(Ro3::SourceRecord* record, const float*, const float*, const float*, const float*,
                           const float*, const bool*) override;
    bool SourceIsReady(Ro3::SourceRecord* record) override { return record != nullptr && record->sampleHandle != 0; }
    int32_t SourceGetLength(Ro3::SourceRecord* record) override;
    void LoadSampleFromMemory(Ro3::SourceRecord* record, const uint8_t* bytes, int32_t count) override;
    void ChannelSetParams(Ro3::ChannelRecord* record, const float* volume, const float* pan,
                          const float* frequency) override;
    void ChannelSet3dParams(Ro3::ChannelRecord* record, const float*, const float*, const float*, const float*,
                            const float*, const bool*) override;
    void ChannelSet3dPosition(Ro3::ChannelRecord* record, const Ro3::Vector3f& position, const Ro3::Matrix3f&,
                              const Ro3::Vector3f&) override;
    void ChannelFrequencySlide(Ro3::ChannelRecord* record, const int32_t* start, const int32_t* target,
                               const float* duration) override;
    void ChannelPitchSlide(Ro3::ChannelRecord* record, const float* start, const float* target,
                           const float* duration) override;
    void ChannelVolumeSlide(Ro3::ChannelRecord* record, const float* start, const float* target,
                            const float* duration) override;
    void ChannelPanSlide(Ro3::ChannelRecord* record, const float* start, const float* target,
                         const float* duration) override;
    float ChannelGetVolume(Ro3::ChannelRecord*) override { return currentVolume; }
    bool ChannelPlay(Ro3::ChannelRecord* record, bool loop, bool restart) override;
    void ChannelStop(Ro3::ChannelRecord* record) override;
    void ChannelPause(Ro3::ChannelRecord* record) override;
    bool ChannelIsPlaying(Ro3::ChannelRecord* record) override;
    bool ChannelIsValid(Ro3::ChannelRecord* record) override { return record->handle != 0; }
    void ChannelSetPosition(Ro3::ChannelRecord* record, int32_t bytes) override;
    int32_t ChannelGetLength(Ro3::ChannelRecord* record) override;
    float ChannelGetDuration(Ro3::ChannelRecord*) override { return 0.0f; }
    void SetListener3dPosition(Ro3::Sound::Listener*, const Ro3::Vector3f& position, const Ro3::Matrix3f&,
                               const Ro3::Vector3f&) override;
    void SetListener3dFactors(Ro3::Sound::Listener*, const float*, const float*, const float*) override;
    void Apply3d() override { journal.push_back("apply3d"); }
    void Free() override {}
    void Start() override {}
    void Stop() override {}
    void Pause() override {}

    // The back end's playback of that handle ends by itself.
    void Finish(uint32_t handle) { playing.erase(handle); }
    // Journal entries starting with the text.
    std::vector<std::string> Entries(const std::string& prefix) const;
    // Whether a handle was released and not handed out again.
    bool WasReleased(uint32_t handle) const { return released.count(handle) != 0; }

    Ro3::Ptr<Ro3::FileIO> files;
    std::vector<std::string> journal;
    std::set<uint32_t> playing;
    std::set<uint32_t> released;
    uint32_t nextHandle = 1;
    int32_t sampleLength = 0;
    float currentVolume = 1.0f;
    float globalVolume = 1.0f;
    bool playSucceeds = true;
};

// A few bytes that the recording back end takes as a sample.
std::vector<uint8_t> SampleBytes();

} // namespace Ro3Test
