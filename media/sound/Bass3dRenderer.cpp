/*
 * Drives the BASS library: opens a device, loads samples from memory, takes a channel of a sample
 * for a sound and steers it. Init comes first, since playing, sliding and 3D calls return early
 * unless Active() holds. LoadSampleFromMemory fills a record's sampleHandle, TakeChannel draws a
 * channel from it, and OnChannelTaken notes the sample's frequency, on which pitch slides build.
 * When opening, loading, taking or playing fails, ErrorGetCode picks the log message.
 */
#include "media/sound/Bass3dRenderer.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "media/sound/SoundChannel.h"
#include "media/sound/SoundLoaders.h"
#include "media/sound/SoundSource.h"
#include "platform/audio/BassAudio.h"

#include <algorithm>
#include <cmath>

namespace Ro3 {

namespace {

constexpr uint32_t kMixFrequency = 44100;
// The pan that leaves a channel's pan as it is, and the values that keep a
// frequency or volume.
constexpr int32_t kKeepPan = -101;
// Pan needs its own value, since -1 is a real pan, one percent left of the centre.
constexpr int32_t kKeep = -1;

Bass3dVector ToBass(const Vector3f& v) { return Bass3dVector{v.x, v.y, v.z}; }

} // namespace

// Truncates toward zero and does not clamp: 0.758 gives 75, 1.5 gives 150 and -0.5 gives -50.
int32_t Bass3dRenderer::ToPercent(float value) { return static_cast<int32_t>(value * 100.0f); }

int32_t Bass3dRenderer::ToDegrees(float radians) { return RadiansToDegrees(radians); }

uint32_t Bass3dRenderer::ToMilliseconds(float seconds)
{
    return seconds > 0.0f ? static_cast<uint32_t>(seconds * 1000.0f) : 0u;
}

Bass3dRenderer::Bass3dRenderer(SoundLoaderDelegate* loaderDelegate, BassAudio* audio)
    : HandleSoundRenderer(loaderDelegate, "Bass3dRenderer"), mAudio(audio), mFreeSampleSlots(0), mFree3dSampleSlots(0), mHardwareMemory(0),
      mWindow(nullptr), mHardwareMixing(false)
{
}

Bass3dRenderer::~Bass3dRenderer()
{
    // The records go first, while the library is still open. It has to happen in this destructor:
    // virtual calls from the base destructor would no longer reach FreeSample and FreeChannel of
    // this class.
    ReleaseRecords();
    mAudio->Free();
}

bool Bass3dRenderer::Init(int32_t device)
{
    mInitialised = mAudio->Init(device, kMixFrequency, BASS_DEVICE_3D, mWindow, nullptr);
    // Device 0 is the library's no-sound device: it can open, yet leaves mEnabled false. mEnabled
    // follows the index alone, so device 1 sets it even when opening fails.
    mEnabled = device != 0;
    if (mInitialised) {
        LogDeviceInfo();
        LogInfo("Bass3dRenderer::Init: Sound System successfully initialized");
    } else {
        LogDebug("Bass3dRenderer::Init: Sound System not initialized\n");
        switch (mAudio->ErrorGetCode()) {
        case 1: LogErrorTo(gLogSound, "Bass3dRenderer::Init: Out of memory\n"); break;
        case 3: LogErrorTo(gLogSound, "Bass3dRenderer::Init: No available device driver (maybe device is in use)\n"); break;
        case 6: LogErrorTo(gLogSound, "Bass3dRenderer::Init: The specified format is not available\n"); break;
        case 14: LogErrorTo(gLogSound, "Bass3dRenderer::Init: Device already initialized\n"); break;
        case 21: LogErrorTo(gLogSound, "Bass3dRenderer::Init: Device has no 3D sound support\n"); break;
        case 23: LogErrorTo(gLogSound, "Bass3dRenderer::Init: Device number invalid\n"); break;
        case -1: LogErrorTo(gLogSound, "Bass3dRenderer::Init: Unknown error\n"); break;
        default: break;
        }
    }
    Start();
    return mInitialised;
}

// Logs what the device offers and keeps three figures for the getters. If GetInfo fails they keep
// their old values, 0 at first.
void Bass3dRenderer::LogDeviceInfo()
{
    BassInfo info;
    if (!mAudio->GetInfo(&info))
        return;
    const struct {
        uint32_t flag;
        const char* text;
    } flags[] = {{0x20, "Bass: no DirectSound support in driver."}, {0x40, "Bass: Driver is certified."},
                 {0x100, "Bass: Mono samples are supported."},     {0x200, "Bass: Stereo samples are supported."},
                 {0x400, "Bass: 8-Bit samples supported."},        {0x800, "Bass: 16-Bit samples supported."}};
    // Several bits may be set at once: flags of 0x300 hold 0x100 and 0x200 and log both the mono
    // and the stereo line.
    for (const auto& flag : flags)
        if ((info.flags & flag.flag) != 0)
            LogInfoTo(gLogSound, "%s", flag.text);
    LogInfoTo(gLogSound, "Sound device has %i bytes hardware memory", static_cast<int>(info.hwsize));
    LogInfoTo(gLogSound, "Sound device has %i bytes free memory", static_cast<int>(info.hwfree));
    LogInfoTo(gLogSound, "Sound device has %i free sample slots", static_cast<int>(info.freesam));
    LogInfoTo(gLogSound, "Sound device has %i free 3D sample slots", static_cast<int>(info.free3d));
    LogInfoTo(gLogSound, "Minimum supported sample rate: %i", static_cast<int>(info.minrate));
    LogInfoTo(gLogSound, "Maximum supported sample rate: %i", static_cast<int>(info.maxrate));
    LogInfoTo(gLogSound, "DirectSound Version: %i", static_cast<int>(info.dsver));
    mFreeSampleSlots = static_cast<int32_t>(info.freesam);
    mFree3dSampleSlots = static_cast<int32_t>(info.free3d);
    mHardwareMemory = static_cast<int32_t>(info.hwsize);
}

// Asks for descriptions from index 0 until one is null. With descriptions at 0, 1 and 2, index 3
// ends the loop and the result is 3.
int32_t Bass3dRenderer::GetDeviceCount()
{
    int32_t count = 0;
    while (mAudio->GetDeviceDescription(static_cast<uint32_t>(count)) != nullptr)
        ++count;
    return count;
}

// An index below 0 is caught before the cast, which would turn -1 into a huge unsigned number. An
// index past the end gives an empty string.
String Bass3dRenderer::GetDeviceName(int32_t index)
{
    const char* name = index >= 0 ? mAudio->GetDeviceDescription(static_cast<uint32_t>(index)) : nullptr;
    return name != nullptr ? String(name) : String();
}

float Bass3dRenderer::GetCpuUsage() { return Active() ? mAudio->GetCPU() : 0.0f; }

// Sets the library's global sample volume, apart from the device volume of SetMasterVolume. The
// clamp must come before the unsigned cast: -0.5 becomes -50 and then 0.
void Bass3dRenderer::SetGlobalVolume(float volume)
{
    if (Active())
        mAudio->SetConfig(BASS_CONFIG_GVOL_SAMPLE, static_cast<uint32_t>(std::clamp(ToPercent(volume), 0, 100)));
}

void Bass3dRenderer::SetMasterVolume(float volume)
{
    if (Active())
        mAudio->SetVolume(static_cast<uint32_t>(std::clamp(ToPercent(volume), 0, 100)));
}

void Bass3dRenderer::BindChannel(Sound::Channel* channel)
{
    // Asked before the base call, which can add the record. Afterwards a new record could not be
    // told from an old one, and binding again would wipe the frequency stored by OnChannelTaken.
    const bool known = FindChannelRecord(channel) != nullptr;
    SoundRenderer::BindChannel(channel);
    ChannelRecord* record = FindChannelRecord(channel);
    // No default frequency until a channel is reserved.
    if (!known && record != nullptr)
        record->backendValue = -1;
}

// The record's handle stays set here; DeAllocate clears it once its count is done.
void Bass3dRenderer::FreeSample(SourceRecord* record)
{
    mAudio->SampleStop(record->sampleHandle);
    mAudio->SampleFree(record->sampleHandle);
}

void Bass3dRenderer::FreeChannel(ChannelRecord* record) { mAudio->ChannelStop(record->handle); }

// Called by ChannelReserve for a loaded sample. Gives 0 when the sample already uses as many
// channels as LoadSampleFromMemory allowed it; the caller then takes back its reservation.
uint32_t Bass3dRenderer::TakeChannel(ChannelRecord* /*record*/, SourceRecord* sourceRecord)
{
    // Only a new channel: a playing one of the sample is never taken over.
    const uint32_t handle = mAudio->SampleGetChannel(sourceRecord->sampleHandle, true);
    if (handle != 0)
        return handle;
    LogErrorTo(gLogSound, "Bass3dRenderer::SourceGetChannel: no channel could be allocated");
    switch (mAudio->ErrorGetCode()) {
    case 5:
        LogErrorTo(gLogSound, "Bass3dRenderer::SourceGetChannel: invalid sample handle %d",
                   static_cast<int>(sourceRecord->sampleHandle));
        break;
    case 18:
        LogErrorTo(gLogSound, "Bass3dRenderer::SourceGetChannel: sample has no free channels available");
        break;
    case 40:
        LogErrorTo(gLogSound, "Bass3dRenderer::SourceGetChannel: minimum time gap has not passed sinca last play");
        break;
    default: break;
    }
    return 0;
}

// The sample's default frequency becomes the base for ChannelPitchSlide. If the query fails, the
// stored value stays.
void Bass3dRenderer::OnChannelTaken(ChannelRecord* record)
{
    BassSample info;
    if (mAudio->SampleGetInfo(record->sourceRecord->sampleHandle, &info))
        record->backendValue = static_cast<int32_t>(info.freq);
}

// Changes the sample's defaults, which channels taken later start from; ChannelSet3dParams is for
// a channel already taken.
void Bass3dRenderer::SourceSet3dParams(SourceRecord* record, const float* minDistance, const float* maxDistance,
                                       const float* innerAngle, const float* outerAngle, const float* outsideVolume,
                                       const bool* /*flag3d*/)
{
    if (!Active() || record == nullptr || record->sampleHandle == 0)
        return;
    LogInfoTo(gLogSound, "Bass3dRenderer::SourceSet3dParams: minDist:%f, maxDist:%f, inAng:%f, outAng:%f, outVol:%f",
              *minDistance, *maxDistance, *innerAngle, *outerAngle, *outsideVolume);
    // The whole structure is written back at the end, so it is filled first to keep the sample's
    // other values.
    BassSample info;
    if (!mAudio->SampleGetInfo(record->sampleHandle, &info))
        return;
    // Anything outside 0..360 becomes the full circle, which means no cone. Thus -0.5 radians is
    // -28 degrees and gives 360, while ChannelSet3dParams clamps the same angle to 0.
    auto angle = [](float radians) {
        const int32_t degrees = ToDegrees(radians);
        return static_cast<uint32_t>(degrees > 360 || degrees < 0 ? 360 : degrees);
    };
    info.mindist = *minDistance;
    info.maxdist = *maxDistance;
    info.iangle = angle(*innerAngle);
    info.oangle = angle(*outerAngle);
    info.outvol = static_cast<uint32_t>(ToPercent(*outsideVolume));
    mAudio->SampleSetInfo(record->sampleHandle, &info);
}

// The length is in bytes; ChannelGetDuration turns it into seconds.
int32_t Bass3dRenderer::SourceGetLength(SourceRecord* record)
{
    if (record == nullptr || record->sampleHandle == 0)
        return 0;
    BassSample info;
    return mAudio->SampleGetInfo(record->sampleHandle, &info) ? static_cast<int32_t>(info.length) : 0;
}

void Bass3dRenderer::LoadSampleFromMemory(SourceRecord* record, const uint8_t* bytes, int32_t count)
{
    if (record == nullptr || record->source == nullptr)
        return;
    uint32_t flags = mHardwareMixing ? 0u : static_cast<uint32_t>(BASS_SAMPLE_SOFTWARE);
    // The library's 3D works on mono samples only, so the mono flag goes along with the 3D flag.
    if (record->source->is3d)
        flags |= BASS_SAMPLE_3D | BASS_SAMPLE_MONO;
    // The most channels the sample may play at once; TakeChannel fails beyond it. A negative limit
    // or byte count is passed as 0, since the cast would make it huge.
    const int32_t most = record->source->maxChannels;
    record->sampleHandle = mAudio->SampleLoad(true, bytes, 0, count > 0 ? static_cast<uint32_t>(count) : 0u,
                                              most > 0 ? static_cast<uint32_t>(most) : 0u, flags);
    if (record->sampleHandle != 0)
        return;
    const char* message = nullptr;
    switch (mAudio->ErrorGetCode()) {
    case 1: message = "insufficient memory"; break;
    case 2: message = "File could not be opened"; break;
    case 6: message = "file format not supported"; break;
    case 8: message = "BASS system not initialized"; break;
    case 20: message = "Illegal length"; break;
    case 21: message = "could not initialize 3D support for sample"; break;
    case 37: message = "Sample functions not available (no sound device?)"; break;
    case 41: message = "file format not recognized"; break;
    case 44: message = "codec not available"; break;
    case -1: message = "unknown error"; break;
    default: break;
    }
    if (message != nullptr)
        LogErrorTo(gLogSound, "Bass3dRenderer::LoadSampleFromMemory: %s", message);
}

// Out-of-range values are skipped, not clamped: a volume of 1.5 changes nothing here, while
// ChannelVolumeSlide would make it 100.
void Bass3dRenderer::ChannelSetParams(ChannelRecord* record, const float* volume, const float* pan,
                                      const float* frequency)
{
    if (record == nullptr)
        return;
    // Values outside the library's ranges leave the attribute as it is.
    int32_t f = static_cast<int32_t>(*frequency);
    if (!(*frequency > -1e9f && *frequency < 1e9f) || f < 100 || f > 100000)
        f = kKeep;
    // A NaN fails both comparisons and so keeps the volume. The second test works on the percent:
    // 0.75 gives 75 and is set, -0.5 gives -50 and is dropped.
    int32_t v = kKeep;
    if (*volume > -1.0f && *volume < 2.0f)
        v = ToPercent(*volume);
    if (v < 0 || v > 100)
        v = kKeep;
    int32_t p = kKeepPan;
    if (*pan > -2.0f && *pan < 2.0f)
        p = ToPercent(*pan);
    if (p < -100 || p > 100)
        p = kKeepPan;
    mAudio->ChannelSetAttributes(record->handle, f, v, p);
}

// Angles and volume are clamped, distances go through as they are. The change is heard after
// Apply3d.
void Bass3dRenderer::ChannelSet3dParams(ChannelRecord* record, const float* minDistance, const float* maxDistance,
                                        const float* innerAngle, const float* outerAngle, const float* outsideVolume,
                                        const bool* /*flag3d*/)
{
    if (!Active() || record == nullptr)
        return;
    LogInfoTo(gLogSound, "Bass3dRenderer::ChannelSet3dParams");
    mAudio->ChannelSet3DAttributes(record->handle, BASS_3DMODE_NORMAL, *minDistance, *maxDistance,
                                   std::clamp(ToDegrees(*innerAngle), 0, 360),
                                   std::clamp(ToDegrees(*outerAngle), 0, 360),
                                   std::clamp(ToPercent(*outsideVolume), 0, 100));
}

// Column 2 of the orientation is the front, as for the listener. The new place is heard only after
// Apply3d.
void Bass3dRenderer::ChannelSet3dPosition(ChannelRecord* record, const Vector3f& position,
                                          const Matrix3f& orientation, const Vector3f& velocity)
{
    if (!Active() || record == nullptr)
        return;
    const Bass3dVector place = ToBass(position);
    const Bass3dVector front = ToBass(orientation.GetColumn(2));
    const Bass3dVector speed = ToBass(velocity);
    mAudio->ChannelSet3DPosition(record->handle, &place, &front, &speed);
}

// Slides from the frequency the channel has now: the start is only tested, and -1 in it or in the
// target cancels the call. Without a positive duration, or when the channel is not playing, the
// target is set at once.
void Bass3dRenderer::ChannelFrequencySlide(ChannelRecord* record, const int32_t* start, const int32_t* target,
                                           const float* duration)
{
    if (!Active() || record == nullptr || *start == -1 || *target == -1)
        return;
    if (*duration > 0.0f && ChannelIsPlaying(record))
        mAudio->ChannelSlideAttributes(record->handle, *target, kKeep, kKeepPan, ToMilliseconds(*duration));
    else
        mAudio->ChannelSetAttributes(record->handle, *target, kKeep, kKeepPan);
}

// Pitches are factors of the sample's frequency stored when the channel was taken: with 22050 Hz,
// a target of 1.5 gives 33075 Hz.
void Bass3dRenderer::ChannelPitchSlide(ChannelRecord* record, const float* start, const float* target,
                                       const float* duration)
{
    if (!Active() || record == nullptr || *start < 0.0f || *target < 0.0f)
        return;
    const int32_t from = static_cast<int32_t>(*start * static_cast<float>(record->backendValue));
    const int32_t to = static_cast<int32_t>(*target * static_cast<float>(record->backendValue));
    ChannelFrequencySlide(record, &from, &to, duration);
}

// A start of 0 or more is set first, so the slide begins there; a negative one slides from the
// present volume. Start -1, target 0.75 and 2 seconds send just the slide, to 75 in 2000 ms. A
// negative target is clamped to 0, not ignored.
void Bass3dRenderer::ChannelVolumeSlide(ChannelRecord* record, const float* start, const float* target,
                                        const float* duration)
{
    if (!Active() || record == nullptr)
        return;
    const int32_t to = std::clamp(ToPercent(*target), 0, 100);
    const int32_t from = std::clamp(ToPercent(*start), 0, 100);
    if (*duration > 0.0f && ChannelIsPlaying(record)) {
        if (*start >= 0.0f)
            mAudio->ChannelSetAttributes(record->handle, kKeep, from, kKeepPan);
        mAudio->ChannelSlideAttributes(record->handle, kKeep, to, kKeepPan, ToMilliseconds(*duration));
    } else {
        mAudio->ChannelSetAttributes(record->handle, kKeep, to, kKeepPan);
    }
}

// The start is ignored: the pan moves from where it is. A target of 1.5 is clamped to 100, fully
// right.
void Bass3dRenderer::ChannelPanSlide(ChannelRecord* record, const float* /*start*/, const float* target,
                                     const float* duration)
{
    if (!Active() || record == nullptr)
        return;
    const int32_t pan = std::clamp(ToPercent(*target), -100, 100);
    if (*duration > 0.0f && ChannelIsPlaying(record))
        mAudio->ChannelSlideAttributes(record->handle, kKeep, kKeep, pan, ToMilliseconds(*duration));
    else
        mAudio->ChannelSetAttributes(record->handle, kKeep, kKeep, pan);
}

// Gives full volume when there is no record or the query fails. A volume of 0.758 set before reads
// back as 0.75, since the library holds whole percents.
float Bass3dRenderer::ChannelGetVolume(ChannelRecord* record)
{
    uint32_t volume = 0;
    if (record == nullptr || !mAudio->ChannelGetAttributes(record->handle, nullptr, &volume, nullptr))
        return 1.0f;
    return static_cast<float>(volume) / 100.0f;
}

bool Bass3dRenderer::ChannelPlay(ChannelRecord* record, bool loop, bool restart)
{
    if (!Active() || record == nullptr)
        return false;
    // The flags are read first, so that the loop bit is added to the others instead of replacing
    // them.
    if (loop) {
        BassChannelInfo info;
        mAudio->ChannelGetInfo(record->handle, &info);
        mAudio->ChannelSetFlags(record->handle, info.flags | BASS_SAMPLE_LOOP);
    }
    if (mAudio->ChannelPlay(record->handle, restart))
        return true;
    switch (mAudio->ErrorGetCode()) {
    case 4: LogErrorTo(gLogSound, "Bass3dRenderer::ChannelPlay: Buffer lost, invalid window handle?"); break;
    case 5: LogErrorTo(gLogSound, "Bass3dRenderer::ChannelPlay: Invalid channel handle"); break;
    case 9: LogErrorTo(gLogSound, "Bass3dRenderer::ChannelPlay: Output is paused or stopped"); break;
    case 29: LogErrorTo(gLogSound, "Bass3dRenderer::ChannelPlay: No hardware voices available"); break;
    case 38: LogErrorTo(gLogSound, "Bass3dRenderer::ChannelPlay: Channel is a decoding channel"); break;
    default: break;
    }
    return false;
}

// A stop gives the channel back: DeAllocate halts it through FreeChannel, lowers the counts and
// zeroes the handle. ChannelReserve is needed before it can play again, whereas ChannelPause keeps
// the handle.
void Bass3dRenderer::ChannelStop(ChannelRecord* record) { DeAllocate(record); }

void Bass3dRenderer::ChannelPause(ChannelRecord* record)
{
    if (Active() && record != nullptr)
        mAudio->ChannelPause(record->handle);
}

// The engine's state and the library must agree. A sound that ran to its end is false here even
// while the state still says playing. The slides ask this to choose between gliding and setting at
// once.
bool Bass3dRenderer::ChannelIsPlaying(ChannelRecord* record)
{
    if (!Active() || record == nullptr || record->channel == nullptr)
        return false;
    return record->channel->state == Sound::Channel::STATE_PLAYING &&
           mAudio->ChannelIsActive(record->handle) == BASS_ACTIVE_PLAYING;
}

// Paused channels count as valid, unlike in ChannelIsPlaying.
bool Bass3dRenderer::ChannelIsValid(ChannelRecord* record)
{
    return Active() && record != nullptr && mAudio->ChannelIsActive(record->handle) != BASS_ACTIVE_STOPPED;
}

// Negative positions are dropped, as the unsigned cast would put them far past the end.
void Bass3dRenderer::ChannelSetPosition(ChannelRecord* record, int32_t bytes)
{
    if (Active() && record != nullptr && bytes >= 0)
        mAudio->ChannelSetPosition(record->handle, static_cast<uint64_t>(bytes));
}

int32_t Bass3dRenderer::ChannelGetLength(ChannelRecord* record)
{
    return record != nullptr && record->sourceRecord != nullptr ? SourceGetLength(record->sourceRecord) : 0;
}

// The library converts by the channel's own format: 176400 bytes of 16-bit stereo at 44100 Hz are
// 1 second.
float Bass3dRenderer::ChannelGetDuration(ChannelRecord* record)
{
    const int32_t length = ChannelGetLength(record);
    if (length <= 0 || !Active())
        return 0.0f;
    return static_cast<float>(mAudio->ChannelBytes2Seconds(record->handle, static_cast<uint64_t>(length)));
}

// The library takes the velocity before the front here, the reverse of ChannelSet3DPosition. The
// top vector is column 1 negated, while the front is column 2 unchanged.
void Bass3dRenderer::SetListener3dPosition(Sound::Listener* /*listener*/, const Vector3f& position,
                                           const Matrix3f& orientation, const Vector3f& velocity)
{
    if (!Active())
        return;
    const Bass3dVector place = ToBass(position);
    const Bass3dVector speed = ToBass(velocity);
    const Bass3dVector front = ToBass(orientation.GetColumn(2));
    const Vector3f up = orientation.GetColumn(1);
    const Bass3dVector top{-up.x, -up.y, -up.z};
    mAudio->Set3DPosition(&place, &speed, &front, &top);
}

void Bass3dRenderer::SetListener3dFactors(Sound::Listener* /*listener*/, const float* distance, const float* rolloff,
                                          const float* doppler)
{
    if (!Active())
        return;
    LogInfoTo(gLogSound, "Bass3dRenderer: SetListener3dFactors: dist:%f, roll:%f, dopp:%f", *distance, *rolloff,
              *doppler);
    mAudio->Set3DFactors(*distance, *rolloff, *doppler);
}

// Belongs after a round of 3D changes: the library holds back positions, attributes and factors
// until then.
void Bass3dRenderer::Apply3d()
{
    if (Active())
        mAudio->Apply3D();
}

void Bass3dRenderer::Free() { mAudio->Free(); }

// Tests mInitialised and not Active(), so the no-sound device is started too, although it leaves
// mEnabled false.
void Bass3dRenderer::Start()
{
    if (mInitialised)
        mAudio->Start();
}

void Bass3dRenderer::Stop()
{
    if (mInitialised)
        mAudio->Stop();
}

// Holds the output of the whole device, which Start resumes; ChannelPause holds a single channel.
void Bass3dRenderer::Pause()
{
    if (mInitialised)
        mAudio->Pause();
}

} // namespace Ro3
