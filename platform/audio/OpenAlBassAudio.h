#pragma once
// The mixing library's interface played through OpenAL Soft: one OpenAL
// buffer per sample, one OpenAL source per channel, slides stepped every 10 ms
// by a thread of its own. Every call takes one lock, so the slide thread and
// the caller never meet halfway. Device 0 opens nothing: the calls keep their
// books and channels run out on a clock, silently. The left-handed space of
// the interface becomes OpenAL's right-handed one by mirroring z.
#include "platform/audio/BassAudio.h"
#include "platform/audio/PcmSound.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Ro3 {

class OpenAlBassAudio : public BassAudio {
public:
    OpenAlBassAudio();
    // Frees what is still held.
    ~OpenAlBassAudio() override;
    OpenAlBassAudio(const OpenAlBassAudio&) = delete;
    OpenAlBassAudio& operator=(const OpenAlBassAudio&) = delete;

    bool Init(int32_t device, uint32_t frequency, uint32_t flags, void* window, void* clsid) override;
    bool Free() override;
    bool GetInfo(BassInfo* info) override;
    int32_t ErrorGetCode() override;
    const char* GetDeviceDescription(uint32_t index) override;
    float GetCPU() override { return 0.0f; }
    uint32_t SetConfig(uint32_t option, uint32_t value) override;
    uint32_t GetConfig(uint32_t option) override;
    bool SetVolume(uint32_t volume) override;
    int32_t GetVolume() override;
    bool Start() override;
    bool Stop() override;
    bool Pause() override;

    uint32_t SampleLoad(bool memory, const void* file, uint64_t offset, uint32_t length, uint32_t max,
                        uint32_t flags) override;
    bool SampleFree(uint32_t sample) override;
    bool SampleGetInfo(uint32_t sample, BassSample* info) override;
    bool SampleSetInfo(uint32_t sample, const BassSample* info) override;
    uint32_t SampleGetChannel(uint32_t sample, bool onlyNew) override;
    bool SampleStop(uint32_t sample) override;

    bool ChannelGetInfo(uint32_t channel, BassChannelInfo* info) override;
    uint32_t ChannelSetFlags(uint32_t channel, uint32_t flags) override;
    bool ChannelPlay(uint32_t channel, bool restart) override;
    bool ChannelStop(uint32_t channel) override;
    bool ChannelPause(uint32_t channel) override;
    int32_t ChannelIsActive(uint32_t channel) override;
    bool ChannelSetPosition(uint32_t channel, uint64_t bytes) override;
    uint64_t ChannelGetPosition(uint32_t channel) override;
    double ChannelBytes2Seconds(uint32_t channel, uint64_t bytes) override;
    bool ChannelSetAttributes(uint32_t channel, int32_t frequency, int32_t volume, int32_t pan) override;
    bool ChannelGetAttributes(uint32_t channel, uint32_t* frequency, uint32_t* volume, int32_t* pan) override;
    bool ChannelSlideAttributes(uint32_t channel, int32_t frequency, int32_t volume, int32_t pan,
                                uint32_t milliseconds) override;
    bool ChannelSet3DAttributes(uint32_t channel, int32_t mode, float minDistance, float maxDistance,
                                int32_t innerAngle, int32_t outerAngle, int32_t outsideVolume) override;
    bool ChannelSet3DPosition(uint32_t channel, const Bass3dVector* position, const Bass3dVector* front,
                              const Bass3dVector* velocity) override;
    bool Set3DPosition(const Bass3dVector* position, const Bass3dVector* velocity, const Bass3dVector* front,
                       const Bass3dVector* top) override;
    bool Set3DFactors(float distance, float rolloff, float doppler) override;
    void Apply3D() override {}

    // What tests look at: the OpenAL source of a channel (0 for none or
    // without output), and the number of channels held.
    uint32_t SourceOf(uint32_t channel);
    int32_t ChannelsHeld();
    // The OpenAL gain of a channel's source after the volume and the global
    // sample volume were applied; -1 without a source.
    float SourceGain(uint32_t channel);

private:
    using Clock = std::chrono::steady_clock;
    struct Slide {
        bool active = false;
        float from = 0.0f;
        float to = 0.0f;
        Clock::time_point start;
        double seconds = 0.0;
    };
    struct SampleData {
        PcmSound pcm;
        uint32_t buffer = 0;
        BassSample info;
    };
    struct ChannelData {
        uint32_t sample = 0;
        uint32_t source = 0;
        uint32_t flags = 0;
        float frequency = 0.0f;
        float volume = 100.0f;
        float pan = 0.0f;
        int32_t mode3d = BASS_3DMODE_NORMAL;
        float minDistance = 1.0f;
        float maxDistance = 10000.0f;
        int32_t innerAngle = 360;
        int32_t outerAngle = 360;
        int32_t outsideVolume = 100;
        Bass3dVector position;
        Bass3dVector front;
        Bass3dVector velocity;
        bool played = false;
        bool paused = false;
        bool pausedByOutput = false;
        // The playback clock of a channel without output.
        Clock::time_point startedAt;
        double offsetSeconds = 0.0;
        // A position set while not playing, taken by the next start; -1 for none.
        int64_t pendingBytes = -1;
        Slide frequencySlide;
        Slide volumeSlide;
        Slide panSlide;
        bool stopAfterVolumeSlide = false;
        uint64_t order = 0;
    };

    bool Fail(int32_t code);
    bool Succeed();
    bool HasOutput() const { return mContext != nullptr; }
    void RefreshDeviceNames();
    void ReleaseChannel(uint32_t handle);
    void ReleaseEverything();
    ChannelData* FindChannel(uint32_t handle);
    SampleData* FindSample(uint32_t handle);
    int32_t StateOf(uint32_t handle, ChannelData& channel);
    bool Is3d(const ChannelData& channel) const;
    void ApplyGain(ChannelData& channel);
    void ApplyPitch(ChannelData& channel);
    void ApplyPan(ChannelData& channel);
    void Apply3dAttributes(ChannelData& channel);
    void Apply3dPosition(ChannelData& channel);
    void SlideLoop();
    void StepSlides();

    std::mutex mLock;
    bool mInitialised = false;
    void* mDevice = nullptr;
    void* mContext = nullptr;
    uint32_t mInitFlags = 0;
    int32_t mError = BASS_OK;
    std::vector<std::string> mDeviceNames;
    bool mNamesRead = false;
    std::string mDriverName;
    uint32_t mGlobalSampleVolume = 100;
    uint32_t mMasterVolume = 100;
    bool mOutputHeld = false;
    float mRolloff = 1.0f;
    float mDistanceFactor = 1.0f;
    float mDoppler = 1.0f;
    Bass3dVector mListenerFront{0.0f, 0.0f, 1.0f};
    Bass3dVector mListenerTop{0.0f, 1.0f, 0.0f};
    std::map<uint32_t, SampleData> mSamples;
    std::map<uint32_t, ChannelData> mChannels;
    uint32_t mNextHandle = 1;
    uint64_t mNextOrder = 0;

    std::thread mSlider;
    std::condition_variable mWake;
    bool mSliderStop = false;
};

} // namespace Ro3
