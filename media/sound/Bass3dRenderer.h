/*
 * Declares the BASS side of the renderer, on top of HandleSoundRenderer. The base keeps handles
 * and counts in step and calls the protected hooks around taking and giving up a handle; the
 * public overrides act on handles already in the records. Init has to succeed before anything is
 * heard, and 3D changes wait for Apply3d. Numbers passed by pointer are read without a null test,
 * save those an override ignores.
 */
#pragma once
// The renderer of the mixing library: every source becomes one of its samples
// loaded from memory, every playing channel one of its sample channels, and
// volumes, pans, frequencies, slides, 3D attributes and the listener its
// calls, in its units (percent, -100..100, Hz, degrees, milliseconds).
#include "media/sound/HandleSoundRenderer.h"

#include <memory>

namespace Ro3 {

class BassAudio;

class Bass3dRenderer : public HandleSoundRenderer {
public:
    // Takes the delegate and the library (both deleted with the renderer).
    Bass3dRenderer(SoundLoaderDelegate* loaderDelegate, BassAudio* audio);
    // Stops and frees every channel and sample, then the library.
    ~Bass3dRenderer() override;

    bool Init(int32_t device) override;
    int32_t GetDeviceCount() override;
    String GetDeviceName(int32_t index) override;
    float GetCpuUsage() override;
    void SetGlobalVolume(float volume) override;
    void SetMasterVolume(float volume) override;
    void BindChannel(Sound::Channel* channel) override;
    void SourceSet3dParams(SourceRecord* record, const float* minDistance, const float* maxDistance,
                           const float* innerAngle, const float* outerAngle, const float* outsideVolume,
                           const bool* flag3d) override;
    int32_t SourceGetLength(SourceRecord* record) override;
    void LoadSampleFromMemory(SourceRecord* record, const uint8_t* bytes, int32_t count) override;
    void ChannelSetParams(ChannelRecord* record, const float* volume, const float* pan,
                          const float* frequency) override;
    void ChannelSet3dParams(ChannelRecord* record, const float* minDistance, const float* maxDistance,
                            const float* innerAngle, const float* outerAngle, const float* outsideVolume,
                            const bool* flag3d) override;
    void ChannelSet3dPosition(ChannelRecord* record, const Vector3f& position, const Matrix3f& orientation,
                              const Vector3f& velocity) override;
    // The slides treat their start differently: -1 here and a negative pitch cancel the call, a
    // negative volume means the present volume, and the pan's start is ignored.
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
    void ChannelSetPosition(ChannelRecord* record, int32_t bytes) override;
    int32_t ChannelGetLength(ChannelRecord* record) override;
    float ChannelGetDuration(ChannelRecord* record) override;
    void SetListener3dPosition(Sound::Listener* listener, const Vector3f& position, const Matrix3f& orientation,
                               const Vector3f& velocity) override;
    void SetListener3dFactors(Sound::Listener* listener, const float* distance, const float* rolloff,
                              const float* doppler) override;
    void Apply3d() override;
    void Free() override;
    void Start() override;
    void Stop() override;
    void Pause() override;

    // The renderer keeps ownership, so the pointer is good only as long as the renderer lives.
    BassAudio* GetAudio() const { return mAudio.get(); }
    // This and the next two are figures read during Init, 0 before it; loading samples does not
    // change them.
    int32_t GetFreeSampleSlots() const { return mFreeSampleSlots; }
    int32_t GetFree3dSampleSlots() const { return mFree3dSampleSlots; }
    int32_t GetHardwareMemory() const { return mHardwareMemory; }

    // The library's units.
    static int32_t ToPercent(float value);
    // May lie outside 0..360, so callers bring the result into range.
    static int32_t ToDegrees(float radians);
    static uint32_t ToMilliseconds(float seconds);

protected:
    // Called by DeAllocate while the record still holds its handle, and only for a source that is
    // a Sound::Sample.
    void FreeSample(SourceRecord* record) override;
    void FreeChannel(ChannelRecord* record) override;
    // Returning 0 means failure: ChannelReserve then undoes its counts and does not call
    // OnChannelTaken.
    uint32_t TakeChannel(ChannelRecord* record, SourceRecord* sourceRecord) override;
    // Called once the record holds its new handle.
    void OnChannelTaken(ChannelRecord* record) override;

private:
    void LogDeviceInfo();

    // Destroyed after the destructor body has run, so the body can still use it to release the
    // records and close the device.
    std::unique_ptr<BassAudio> mAudio;
    int32_t mFreeSampleSlots;
    int32_t mFree3dSampleSlots;
    int32_t mHardwareMemory;
    // Handed to the library by Init; null from the constructor.
    void* mWindow;
    // Nothing sets it: samples mix in software.
    bool mHardwareMixing;
};

} // namespace Ro3
