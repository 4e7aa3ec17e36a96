/*
 * Plays sounds held in memory through OpenAL behind a BASS-shaped interface. A sample is decoded
 * once and kept with an OpenAL buffer; each channel made from it copies the sample's starting
 * values and gets a source of its own. Public calls take mLock and leave a result code for
 * ErrorGetCode, while a thread started by Init moves sliding attributes on under the same lock.
 * Device 0 opens no output: channels then have no source, and their state and position are worked
 * out from the clock. Init must come before loading, and ChannelPlay is refused while Stop or
 * Pause holds the output.
 */
#include "platform/audio/OpenAlBassAudio.h"

#include "platform/audio/OggVorbis.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Ro3 {

namespace {

// Metres per second. Init and Set3DFactors divide it by the distance factor to get world units per
// second, so a factor of 2 gives 171.65.
constexpr float kSpeedOfSound = 343.3f;
constexpr uint32_t kMaxChannelsPerSample = 65535;
// The limits for a channel's frequency in Hz. GetInfo reports them too, so what callers are told
// and what is accepted agree.
constexpr int32_t kMinFrequency = 100;
constexpr int32_t kMaxFrequency = 100000;
// The longest SlideLoop sleeps between two steps of the slides. A slide computes its value from
// elapsed time, so a late wake makes coarser steps but not a longer slide.
constexpr auto kSlideStep = std::chrono::milliseconds(10);

// The device and context are kept as void pointers; these two casts give them back their OpenAL
// types.
ALCdevice* AsDevice(void* device) { return static_cast<ALCdevice*>(device); }
ALCcontext* AsContext(void* context) { return static_cast<ALCcontext*>(context); }

// The interface's left-handed space seen in OpenAL's right-handed one.
void Mirrored(const Bass3dVector& v, ALfloat out[3])
{
    // Negating one axis swaps the handedness: (1, 2, 3) becomes (1, 2, -3). Positions, directions,
    // velocities and the listener's orientation must all pass through here, or they would disagree
    // about which way is forward.
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

// The count is tested first so that memcmp does not read past data shorter than the four-byte tag.
bool IsWave(const uint8_t* bytes, uint32_t count) { return count >= 4 && std::memcmp(bytes, "RIFF", 4) == 0; }
bool IsOgg(const uint8_t* bytes, uint32_t count) { return count >= 4 && std::memcmp(bytes, "OggS", 4) == 0; }

// Uses the steady clock, so a change of the system time does not move a channel's position.
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

OpenAlBassAudio::OpenAlBassAudio() = default;

// Free joins the slide thread, which must happen before the thread member is destroyed: destroying
// a joinable std::thread ends the program. When nothing is initialised, Free only records an
// error.
OpenAlBassAudio::~OpenAlBassAudio() { Free(); }

// Records the code and returns false, so a bool method can end with it directly. Methods returning
// something else write "return Fail(code), value", where the comma drops the false. It does not
// lock: the caller must hold mLock, and so must callers of Succeed.
bool OpenAlBassAudio::Fail(int32_t code)
{
    mError = code;
    return false;
}

bool OpenAlBassAudio::Succeed()
{
    mError = BASS_OK;
    return true;
}

// Leaves the code as it is, so it can be read repeatedly; the next call that ends in Fail or
// Succeed replaces it.
int32_t OpenAlBassAudio::ErrorGetCode()
{
    std::lock_guard<std::mutex> hold(mLock);
    return mError;
}

// Entry 0 is the silent device, so real devices start at index 1 and an index here is the device
// number Init takes. The caller holds mLock.
void OpenAlBassAudio::RefreshDeviceNames()
{
    mDeviceNames.assign(1, "No sound");
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
    const ALCchar* list = alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
    // The list is a run of zero-terminated strings closed by an empty one. Each step jumps over a
    // name and its terminator: after "abc" it moves 4 characters.
    while (list != nullptr && *list != '\0') {
        mDeviceNames.emplace_back(list);
        list += std::strlen(list) + 1;
    }
    mNamesRead = true;
}

const char* OpenAlBassAudio::GetDeviceDescription(uint32_t index)
{
    std::lock_guard<std::mutex> hold(mLock);
    // The names are read at the first request and then reused; Init reads them afresh when it is
    // given a device number above 0.
    if (!mNamesRead)
        RefreshDeviceNames();
    if (index >= mDeviceNames.size()) {
        Fail(BASS_ERROR_DEVICE);
        return nullptr;
    }
    Succeed();
    // The pointer leads into mDeviceNames, so it holds only until the names are read again.
    return mDeviceNames[index].c_str();
}

// Opens the output and starts the slide thread. Device -1 is the default one, 0 means no sound,
// and from 1 up it is an index into the device names. Each failure returns before mInitialised is
// set and closes what was opened, so Init can be tried again.
bool OpenAlBassAudio::Init(int32_t device, uint32_t /*frequency*/, uint32_t flags, void* /*window*/, void* /*clsid*/)
{
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (mInitialised)
            return Fail(BASS_ERROR_ALREADY);
        if (device < -1)
            return Fail(BASS_ERROR_DEVICE);
        if (device != 0) {
            ALCdevice* opened = nullptr;
            if (device == -1) {
                opened = alcOpenDevice(nullptr);
                if (opened == nullptr)
                    return Fail(BASS_ERROR_DRIVER);
            } else {
                RefreshDeviceNames();
                // A list holding just the silent entry means OpenAL offered no device at all,
                // which is reported as a driver error and not as a bad number.
                if (static_cast<size_t>(device) >= mDeviceNames.size())
                    return Fail(mDeviceNames.size() <= 1 ? BASS_ERROR_DRIVER : BASS_ERROR_DEVICE);
                opened = alcOpenDevice(mDeviceNames[device].c_str());
                if (opened == nullptr)
                    return Fail(BASS_ERROR_DRIVER);
            }
            ALCcontext* context = alcCreateContext(opened, nullptr);
            // The al calls work on the current context, so it must be current before the listener
            // and distance settings below are made.
            if (context == nullptr || alcMakeContextCurrent(context) != ALC_TRUE) {
                if (context != nullptr)
                    alcDestroyContext(context);
                alcCloseDevice(opened);
                return Fail(BASS_ERROR_DRIVER);
            }
            mDevice = opened;
            mContext = context;
            const ALCchar* name = alcGetString(opened, ALC_ALL_DEVICES_SPECIFIER);
            mDriverName = name != nullptr ? name : "";
            // Loudness falls with distance, which is held between a source's reference and maximum
            // distance. With reference 1 and rolloff 1, a source 4 units away plays at 1 / (1 + 3)
            // = 0.25 of its gain.
            alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
            // Master volume, distance factor and doppler live in members, so values set during an
            // earlier initialisation carry over to the new context.
            alListenerf(AL_GAIN, mMasterVolume / 100.0f);
            alSpeedOfSound(kSpeedOfSound / mDistanceFactor);
            alDopplerFactor(mDoppler);
            alGetError();
        } else {
            mDriverName.clear();
        }
        mInitialised = true;
        mInitFlags = flags;
        mOutputHeld = false;
        // Must be false before the thread starts: a true value left by an earlier Free would end
        // SlideLoop at once.
        mSliderStop = false;
    }
    mSlider = std::thread([this]() { SlideLoop(); });
    std::lock_guard<std::mutex> hold(mLock);
    return Succeed();
}

// Shuts down in a fixed order: stop and join the slide thread, release channels and buffers, then
// destroy the context and close its device. Samples go too, so handles from before are no longer
// found.
bool OpenAlBassAudio::Free()
{
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (!mInitialised)
            return Fail(BASS_ERROR_INIT);
        // Set under the lock that SlideLoop's wait checks it with, so the wake-up cannot slip in
        // between its check and its sleep.
        mSliderStop = true;
    }
    mWake.notify_all();
    // Joined with mLock released. SlideLoop has to take the lock again to leave its wait, so
    // joining while holding it would hang.
    if (mSlider.joinable())
        mSlider.join();
    std::lock_guard<std::mutex> hold(mLock);
    // Sources and buffers belong to the context, so they are deleted while it still exists.
    ReleaseEverything();
    if (mContext != nullptr) {
        if (alcGetCurrentContext() == AsContext(mContext))
            alcMakeContextCurrent(nullptr);
        alcDestroyContext(AsContext(mContext));
        alcCloseDevice(AsDevice(mDevice));
    }
    mContext = nullptr;
    mDevice = nullptr;
    mInitialised = false;
    return Succeed();
}

// Channels go before samples because OpenAL refuses to delete a buffer that a source still uses.
// The caller holds mLock.
void OpenAlBassAudio::ReleaseEverything()
{
    // The handles are copied first since ReleaseChannel erases from mChannels, which would break a
    // loop running over it. Stop, SampleFree and SampleStop collect handles for the same reason.
    std::vector<uint32_t> channels;
    for (const auto& entry : mChannels)
        channels.push_back(entry.first);
    for (uint32_t handle : channels)
        ReleaseChannel(handle);
    for (auto& entry : mSamples)
        if (entry.second.buffer != 0 && HasOutput())
            alDeleteBuffers(1, &entry.second.buffer);
    mSamples.clear();
}

bool OpenAlBassAudio::GetInfo(BassInfo* info)
{
    std::lock_guard<std::mutex> hold(mLock);
    if (!mInitialised)
        return Fail(BASS_ERROR_INIT);
    if (info == nullptr)
        return Fail(BASS_ERROR_ILLPARAM);
    // OpenAL mixes in software and says nothing of hardware: the values are fixed.
    *info = BassInfo();
    info->flags = DSCAPS_CERTIFIED | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT |
                  DSCAPS_SECONDARY16BIT;
    info->minrate = kMinFrequency;
    info->maxrate = kMaxFrequency;
    info->initflags = mInitFlags;
    info->speakers = 2;
    // Points into mDriverName, which Init rewrites, so the text should be copied if it is to
    // outlive this initialisation.
    info->driver = mDriverName.c_str();
    return Succeed();
}

// Works before Init as well. The single option is the volume shared by all sample channels; values
// above 100 become 100, and the value kept is returned. UINT32_MAX marks failure, since 0 is a
// valid volume.
uint32_t OpenAlBassAudio::SetConfig(uint32_t option, uint32_t value)
{
    std::lock_guard<std::mutex> hold(mLock);
    if (option != BASS_CONFIG_GVOL_SAMPLE) {
        Fail(BASS_ERROR_ILLPARAM);
        return UINT32_MAX;
    }
    mGlobalSampleVolume = std::min<uint32_t>(value, 100);
    // The factor is part of each source's gain, so the gains of existing channels are written
    // again.
    for (auto& entry : mChannels)
        ApplyGain(entry.second);
    Succeed();
    return mGlobalSampleVolume;
}

uint32_t OpenAlBassAudio::GetConfig(uint32_t option)
{
    std::lock_guard<std::mutex> hold(mLock);
    if (option != BASS_CONFIG_GVOL_SAMPLE) {
        Fail(BASS_ERROR_ILLPARAM);
        return UINT32_MAX;
    }
    Succeed();
    return mGlobalSampleVolume;
}

// Rejects values above 100, unlike SetConfig, which clamps them. The volume is kept without an
// output too, and goes to the listener, so channel gains need no update.
bool OpenAlBassAudio::SetVolume(uint32_t volume)
{
    std::lock_guard<std::mutex> hold(mLock);
    if (!mInitialised)
        return Fail(BASS_ERROR_INIT);
    if (volume > 100)
        return Fail(BASS_ERROR_ILLPARAM);
    mMasterVolume = volume;
    if (HasOutput())
        alListenerf(AL_GAIN, volume / 100.0f);
    return Succeed();
}

int32_t OpenAlBassAudio::GetVolume()
{
    std::lock_guard<std::mutex> hold(mLock);
    if (!mInitialised) {
        Fail(BASS_ERROR_INIT);
        return -1;
    }
    Succeed();
    return static_cast<int32_t>(mMasterVolume);
}

// Lifts the hold set by Stop or Pause. After Pause the marked channels go on where they were;
// after Stop there are none left to resume.
bool OpenAlBassAudio::Start()
{
    std::lock_guard<std::mutex> hold(mLock);
    if (!mInitialised)
        return Fail(BASS_ERROR_INIT);
    mOutputHeld = false;
    for (auto& entry : mChannels) {
        ChannelData& channel = entry.second;
        // Only channels that the output-wide Pause halted are resumed. One paused through
        // ChannelPause has no such mark and stays paused.
        if (!channel.pausedByOutput)
            continue;
        channel.pausedByOutput = false;
        channel.paused = false;
        // The time before the pause is already in offsetSeconds, so the clock starts anew and the
        // paused time does not count.
        channel.startedAt = Clock::now();
        if (channel.source != 0)
            alSourcePlay(channel.source);
    }
    return Succeed();
}

// Releases every channel but keeps the samples, so new channels can be made at once. ChannelPlay
// fails with BASS_ERROR_START until Start is called.
bool OpenAlBassAudio::Stop()
{
    std::lock_guard<std::mutex> hold(mLock);
    if (!mInitialised)
        return Fail(BASS_ERROR_INIT);
    std::vector<uint32_t> channels;
    for (const auto& entry : mChannels)
        channels.push_back(entry.first);
    for (uint32_t handle : channels)
        ReleaseChannel(handle);
    mOutputHeld = true;
    return Succeed();
}

bool OpenAlBassAudio::Pause()
{
    std::lock_guard<std::mutex> hold(mLock);
    if (!mInitialised)
        return Fail(BASS_ERROR_INIT);
    for (auto& entry : mChannels) {
        // Stopped channels and those the caller paused are passed over, which keeps them unmarked
        // for Start.
        if (StateOf(entry.first, entry.second) != BASS_ACTIVE_PLAYING)
            continue;
        ChannelData& channel = entry.second;
        channel.pausedByOutput = true;
        channel.paused = true;
        channel.offsetSeconds += SecondsSince(channel.startedAt);
        if (channel.source != 0)
            alSourcePause(channel.source);
    }
    mOutputHeld = true;
    return Succeed();
}

// Null for an unknown handle. The pointer leads into mSamples and is good only while the lock is
// held and the sample is not erased.
OpenAlBassAudio::SampleData* OpenAlBassAudio::FindSample(uint32_t handle)
{
    auto found = mSamples.find(handle);
    return found != mSamples.end() ? &found->second : nullptr;
}

OpenAlBassAudio::ChannelData* OpenAlBassAudio::FindChannel(uint32_t handle)
{
    auto found = mChannels.find(handle);
    return found != mChannels.end() ? &found->second : nullptr;
}

// Decodes a whole sound from memory and returns its handle, or 0 on failure. The pcm data stays in
// the sample beside the OpenAL buffer, because lengths, rates and positions are computed from it
// later.
uint32_t OpenAlBassAudio::SampleLoad(bool memory, const void* file, uint64_t offset, uint32_t length, uint32_t max,
                                     uint32_t flags)
{
    std::lock_guard<std::mutex> hold(mLock);
    if (!mInitialised)
        return Fail(BASS_ERROR_INIT), 0;
    // Files on disk are not opened here; a file name is answered with BASS_ERROR_FILEOPEN.
    if (!memory)
        return Fail(BASS_ERROR_FILEOPEN), 0;
    if (file == nullptr || length == 0 || max < 1 || max > kMaxChannelsPerSample)
        return Fail(BASS_ERROR_ILLPARAM), 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(file) + offset;
    SampleData sample;
    bool read = false;
    // The format is chosen by the first four bytes. Data with neither tag leaves read false and
    // fails as BASS_ERROR_FILEFORM.
    if (IsWave(bytes, length))
        read = ParseWave(bytes, length, sample.pcm);
    else if (IsOgg(bytes, length))
        read = DecodeOggVorbis(bytes, length, sample.pcm);
    if (!read || sample.pcm.samples.empty())
        return Fail(BASS_ERROR_FILEFORM), 0;
    // OpenAL places mono sounds only.
    if ((flags & BASS_SAMPLE_MONO) != 0)
        sample.pcm.MixDownToMono();
    // Tested after the mixdown, so a stereo sound asked for with both the mono and the 3D flag is
    // accepted, while one with the 3D flag alone is refused.
    if ((flags & BASS_SAMPLE_3D) != 0 && sample.pcm.channels != 1)
        return Fail(BASS_ERROR_NO3D), 0;
    if (HasOutput()) {
        // Clears an error left by earlier calls, so that the check below speaks of alGenBuffers
        // alone.
        alGetError();
        alGenBuffers(1, &sample.buffer);
        if (alGetError() != AL_NO_ERROR)
            return Fail(BASS_ERROR_MEM), 0;
        // OpenAL copies the data into the buffer, so moving the sample into the map afterwards
        // does not disturb it.
        alBufferData(sample.buffer, sample.pcm.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16,
                     sample.pcm.samples.data(), sample.pcm.ByteCount(), sample.pcm.rate);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &sample.buffer);
            return Fail(BASS_ERROR_MEM), 0;
        }
    }
    sample.info.freq = static_cast<uint32_t>(sample.pcm.rate);
    sample.info.flags = flags;
    sample.info.length = static_cast<uint32_t>(sample.pcm.ByteCount());
    sample.info.max = max;
    sample.info.origres = static_cast<uint32_t>(sample.pcm.originalBits);
    sample.info.chans = static_cast<uint32_t>(sample.pcm.channels);
    // Samples and channels draw from one counter, so the handle of one is not also found as the
    // other.
    const uint32_t handle = mNextHandle++;
    mSamples.emplace(handle, std::move(sample));
    Succeed();
    return handle;
}

bool OpenAlBassAudio::SampleFree(uint32_t handle)
{
    std::lock_guard<std::mutex> hold(mLock);
    SampleData* sample = FindSample(handle);
    if (sample == nullptr)
        return Fail(BASS_ERROR_HANDLE);
    std::vector<uint32_t> channels;
    for (const auto& entry : mChannels)
        if (entry.second.sample == handle)
            channels.push_back(entry.first);
    for (uint32_t channel : channels)
        ReleaseChannel(channel);
    // The releases above changed only mChannels, so the sample pointer still holds, and the buffer
    // is now free of sources and can be deleted.
    if (sample->buffer != 0 && HasOutput())
        alDeleteBuffers(1, &sample->buffer);
    mSamples.erase(handle);
    return Succeed();
}

bool OpenAlBassAudio::SampleGetInfo(uint32_t handle, BassSample* info)
{
    std::lock_guard<std::mutex> hold(mLock);
    SampleData* sample = FindSample(handle);
    if (sample == nullptr)
        return Fail(BASS_ERROR_HANDLE);
    if (info == nullptr)
        return Fail(BASS_ERROR_ILLPARAM);
    *info = sample->info;
    return Succeed();
}

// Changes what later channels start with; existing ones keep the values they copied in
// SampleGetChannel. Only a null info or a bad max fails the call. Other values out of range are
// clamped or leave the old one: a pan of 150 becomes 100, a freq of 50 is ignored.
bool OpenAlBassAudio::SampleSetInfo(uint32_t handle, const BassSample* info)
{
    std::lock_guard<std::mutex> hold(mLock);
    SampleData* sample = FindSample(handle);
    if (sample == nullptr)
        return Fail(BASS_ERROR_HANDLE);
    if (info == nullptr || info->max < 1 || info->max > kMaxChannelsPerSample)
        return Fail(BASS_ERROR_ILLPARAM);
    BassSample& kept = sample->info;
    // What the data is stays; what channels start with may change.
    if (info->freq >= static_cast<uint32_t>(kMinFrequency) && info->freq <= static_cast<uint32_t>(kMaxFrequency))
        kept.freq = info->freq;
    kept.volume = std::min<uint32_t>(info->volume, 100);
    kept.pan = std::clamp(info->pan, -100, 100);
    // Takes the loop bit alone from the caller. The 3D flag must stay as loaded, since SampleLoad
    // checked the channel count against it.
    kept.flags = (kept.flags & ~BASS_SAMPLE_LOOP) | (info->flags & BASS_SAMPLE_LOOP);
    kept.max = info->max;
    kept.mingap = info->mingap;
    kept.mode3d = info->mode3d <= BASS_3DMODE_OFF ? info->mode3d : kept.mode3d;
    kept.mindist = info->mindist > 0.0f ? info->mindist : kept.mindist;
    kept.maxdist = info->maxdist > 0.0f ? info->maxdist : kept.maxdist;
    kept.iangle = std::min<uint32_t>(info->iangle, 360);
    kept.oangle = std::min<uint32_t>(info->oangle, 360);
    kept.outvol = std::min<uint32_t>(info->outvol, 100);
    return Succeed();
}

// Makes a channel that is ready but not yet playing; returns 0 on failure. When max channels are
// live, the oldest is released to make room, unless onlyNew is set. With max 2 and live channels
// of order 5 and 7, the one of order 5 goes.
uint32_t OpenAlBassAudio::SampleGetChannel(uint32_t handle, bool onlyNew)
{
    std::lock_guard<std::mutex> hold(mLock);
    SampleData* sample = FindSample(handle);
    if (sample == nullptr)
        return Fail(BASS_ERROR_HANDLE), 0;
    // Channels that played to their end give their places back first.
    std::vector<uint32_t> held;
    for (auto& entry : mChannels)
        if (entry.second.sample == handle)
            held.push_back(entry.first);
    uint32_t oldest = 0;
    uint64_t oldestOrder = UINT64_MAX;
    int32_t live = 0;
    for (uint32_t channel : held) {
        ChannelData& data = mChannels[channel];
        // A new channel that has not been played reads as stopped too, so the played mark tells it
        // from a finished one. Unplayed channels count as live; finished ones do not.
        if (StateOf(channel, data) == BASS_ACTIVE_STOPPED && data.played)
            continue;
        ++live;
        // The order number rises with each channel made, so the smallest belongs to the oldest.
        if (data.order < oldestOrder) {
            oldestOrder = data.order;
            oldest = channel;
        }
    }
    if (static_cast<uint32_t>(live) >= sample->info.max) {
        // Handle 0 stands for "none found" here, matching its use as the failure result.
        if (onlyNew || oldest == 0)
            return Fail(BASS_ERROR_NOCHAN), 0;
        ReleaseChannel(oldest);
    }
    ChannelData channel;
    channel.sample = handle;
    channel.flags = sample->info.flags;
    channel.frequency = static_cast<float>(sample->info.freq);
    channel.volume = static_cast<float>(sample->info.volume);
    channel.pan = static_cast<float>(sample->info.pan);
    channel.mode3d = static_cast<int32_t>(sample->info.mode3d);
    channel.minDistance = sample->info.mindist;
    channel.maxDistance = sample->info.maxdist;
    channel.innerAngle = static_cast<int32_t>(sample->info.iangle);
    channel.outerAngle = static_cast<int32_t>(sample->info.oangle);
    channel.outsideVolume = static_cast<int32_t>(sample->info.outvol);
    channel.order = mNextOrder++;
    if (HasOutput()) {
        alGetError();
        alGenSources(1, &channel.source);
        // Returns before the channel enters the map, so a channel without the source it needs is
        // not handed out.
        if (alGetError() != AL_NO_ERROR)
            return Fail(BASS_ERROR_NOCHAN), 0;
        alSourcei(channel.source, AL_BUFFER, static_cast<ALint>(sample->buffer));
        alSourcei(channel.source, AL_LOOPING, (channel.flags & BASS_SAMPLE_LOOP) != 0 ? AL_TRUE : AL_FALSE);
    }
    const uint32_t result = mNextHandle++;
    // The map holds a copy, so the Apply calls below must work on the stored channel and not on
    // the local one.
    ChannelData& stored = mChannels.emplace(result, channel).first->second;
    ApplyGain(stored);
    ApplyPitch(stored);
    if (Is3d(stored))
        Apply3dAttributes(stored);
    else
        ApplyPan(stored);
    Succeed();
    return result;
}

bool OpenAlBassAudio::SampleStop(uint32_t handle)
{
    std::lock_guard<std::mutex> hold(mLock);
    if (FindSample(handle) == nullptr)
        return Fail(BASS_ERROR_HANDLE);
    std::vector<uint32_t> channels;
    for (const auto& entry : mChannels)
        if (entry.second.sample == handle)
            channels.push_back(entry.first);
    for (uint32_t channel : channels)
        ReleaseChannel(channel);
    return Succeed();
}

// Ends one channel and forgets its handle; an unknown handle is ignored. It erases from mChannels,
// so callers must not be looping over that map or use a ChannelData pointer to this channel
// afterwards.
void OpenAlBassAudio::ReleaseChannel(uint32_t handle)
{
    auto found = mChannels.find(handle);
    if (found == mChannels.end())
        return;
    if (found->second.source != 0 && HasOutput()) {
        alSourceStop(found->second.source);
        // Detaches the buffer, so the sample can later delete it.
        alSourcei(found->second.source, AL_BUFFER, 0);
        alDeleteSources(1, &found->second.source);
    }
    mChannels.erase(found);
}

// Goes by the sample's flags, so all channels of a sample are alike in this and ChannelSetFlags
// cannot change it.
bool OpenAlBassAudio::Is3d(const ChannelData& channel) const
{
    auto found = mSamples.find(channel.sample);
    return found != mSamples.end() && (found->second.info.flags & BASS_SAMPLE_3D) != 0;
}

// With a source OpenAL gives the answer, and a source not yet played counts as stopped. Without
// one the state follows from the played and paused marks and the clock. The caller holds mLock.
int32_t OpenAlBassAudio::StateOf(uint32_t /*handle*/, ChannelData& channel)
{
    if (channel.source != 0) {
        ALint state = AL_STOPPED;
        alGetSourcei(channel.source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING)
            return BASS_ACTIVE_PLAYING;
        if (state == AL_PAUSED)
            return BASS_ACTIVE_PAUSED;
        return BASS_ACTIVE_STOPPED;
    }
    if (!channel.played)
        return BASS_ACTIVE_STOPPED;
    if (channel.paused)
        return BASS_ACTIVE_PAUSED;
    // A looping channel has no end, so the clock is not asked.
    if ((channel.flags & BASS_SAMPLE_LOOP) != 0)
        return BASS_ACTIVE_PLAYING;
    const SampleData* sample = FindSample(channel.sample);
    const double length = sample != nullptr ? sample->pcm.Seconds() : 0.0;
    // How fast the sound runs against its own rate. A 2 second sound of 22050 Hz played at 44100
    // has pitch 2, so after 1 second of clock time it reads as stopped.
    const double pitch = sample != nullptr && sample->pcm.rate > 0 ? channel.frequency / sample->pcm.rate : 1.0;
    return channel.offsetSeconds + SecondsSince(channel.startedAt) * pitch < length ? BASS_ACTIVE_PLAYING
                                                                                    : BASS_ACTIVE_STOPPED;
}

// Multiplies the channel's volume by the shared sample volume: 50 and 80 give 0.5 * 0.8 = 0.4. The
// master volume is not included, as it sits on the listener.
void OpenAlBassAudio::ApplyGain(ChannelData& channel)
{
    if (channel.source != 0)
        alSourcef(channel.source, AL_GAIN, channel.volume / 100.0f * (mGlobalSampleVolume / 100.0f));
}

// OpenAL takes a ratio and not a rate, so the frequency is divided by the sound's own rate: 33075
// for a 22050 Hz sound gives 1.5.
void OpenAlBassAudio::ApplyPitch(ChannelData& channel)
{
    const SampleData* sample = FindSample(channel.sample);
    if (channel.source != 0 && sample != nullptr && sample->pcm.rate > 0)
        alSourcef(channel.source, AL_PITCH, channel.frequency / static_cast<float>(sample->pcm.rate));
}

void OpenAlBassAudio::ApplyPan(ChannelData& channel)
{
    if (channel.source == 0 || Is3d(channel))
        return;
    // Relative to the listener and without rolloff, so neither moving the listener nor the
    // source's distance alters a sound that is not 3D.
    alSourcei(channel.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(channel.source, AL_ROLLOFF_FACTOR, 0.0f);
    // A mono sound is panned by placing it around the listener; OpenAL plays
    // a stereo one as it is, unpanned.
    const SampleData* sample = FindSample(channel.sample);
    if (sample == nullptr || sample->pcm.channels != 1) {
        alSource3f(channel.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        return;
    }
    // Pan -100..100 maps to -90..90 degrees on a circle of radius 1, with straight ahead on the
    // negative z axis. Pan 50 gives 45 degrees and the place (0.71, 0, -0.71); pan 100 gives (1,
    // 0, 0), fully right.
    const float angle = channel.pan / 100.0f * static_cast<float>(M_PI) / 2.0f;
    alSource3f(channel.source, AL_POSITION, std::sin(angle), 0.0f, -std::cos(angle));
}

// Writes the channel's whole 3D state to its source. Callers change the fields first and then call
// this, so nothing is kept in OpenAL alone.
void OpenAlBassAudio::Apply3dAttributes(ChannelData& channel)
{
    if (channel.source == 0)
        return;
    const ALuint source = channel.source;
    // In the normal mode the position is a place in the world; in the other modes it is counted
    // from the listener.
    alSourcei(source, AL_SOURCE_RELATIVE, channel.mode3d == BASS_3DMODE_NORMAL ? AL_FALSE : AL_TRUE);
    alSourcef(source, AL_REFERENCE_DISTANCE, channel.minDistance);
    alSourcef(source, AL_MAX_DISTANCE, channel.maxDistance);
    // With the mode off there is no loss over distance, and Apply3dPosition puts the source at the
    // listener.
    alSourcef(source, AL_ROLLOFF_FACTOR, channel.mode3d == BASS_3DMODE_OFF ? 0.0f : mRolloff);
    alSourcef(source, AL_CONE_INNER_ANGLE, static_cast<float>(channel.innerAngle));
    alSourcef(source, AL_CONE_OUTER_ANGLE, static_cast<float>(channel.outerAngle));
    alSourcef(source, AL_CONE_OUTER_GAIN, channel.outsideVolume / 100.0f);
    // The mode also decides the position, so it is written again after a change of mode.
    Apply3dPosition(channel);
}

void OpenAlBassAudio::Apply3dPosition(ChannelData& channel)
{
    if (channel.source == 0)
        return;
    ALfloat value[3];
    if (channel.mode3d == BASS_3DMODE_OFF) {
        alSource3f(channel.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    } else {
        Mirrored(channel.position, value);
        alSourcefv(channel.source, AL_POSITION, value);
    }
    Mirrored(channel.front, value);
    alSourcefv(channel.source, AL_DIRECTION, value);
    Mirrored(channel.velocity, value);
    alSourcefv(channel.source, AL_VELOCITY, value);
}

bool OpenAlBassAudio::ChannelGetInfo(uint32_t handle, BassChannelInfo* info)
{
    std::lock_guard<std::mutex> hold(mLock);
    ChannelData* channel = FindChannel(handle);
    if (channel == nullptr)
        return Fail(BASS_ERROR_HANDLE);
    if (info == nullptr)
        return Fail(BASS_ERROR_ILLPARAM);
    // Reports the data's own rate, not the channel's current frequency, which ChannelGetAttributes
    // returns.
    const SampleData* sample = FindSample(channel->sample);
    *info = BassChannelInfo();
    info->freq = sample != nullptr ? static_cast<uint32_t>(sample->pcm.rate) : 0;
    info->chans = sample != nullptr ? static_cast<uint32_t>(sample->pcm.channels) : 0;
    info->flags = channel->flags;
    info->ctype = 1;
    info->origres = sample != nullptr ? static_cast<uint32_t>(sample->pcm.originalBits) : 0;
    info->sample = channel->sample;
    return Succeed();
}

// Returns the flags now in force, or UINT32_MAX for an unknown handle. Other bits in the request
// are ignored without an error.
uint32_t OpenAlBassAudio::ChannelSetFlags(uint32_t handle, uint32_t flags)
{
    std::lock_guard<std::mutex> hold(mLock);
    ChannelData* channel = FindChannel(handle);
    if (channel == nullptr)
        return Fail(BASS_ERROR_HANDLE), UINT32_MAX;
    // Only looping can change on a channel.
    channel->flags = (channel->flags & ~BASS_SAMPLE_LOOP) | (flags & BASS_SAMPLE_LOOP);
    if (channel->source != 0)
        alSourcei(channel->source, AL_LOOPING, (channel->flags & BASS_SAMPLE_LOOP) != 0 ? AL_TRUE : AL_FALSE);
    Succeed();
    return channel->flags;
}

// Resumes a paused channel, or starts one that is stopped or is to be restarted. A channel already
// playing is left running unless restart is set.
bool OpenAlBassAudio::ChannelPlay(uint32_t handle, bool restart)
{
    std::lock_guard<std::mutex> hold(mLock);
    ChannelData* channel = FindChannel(handle);
    if (channel == nullptr)
        return Fail(BASS_ERROR_HANDLE);
    if (mOutputHeld)
        return Fail(BASS_ERROR_START);
    const int32_t state = StateOf(handle, *channel);
    const SampleData* sample = FindSample(channel->sample);
    if (state == BASS_ACTIVE_PAUSED && !restart) {
        if (channel->source != 0)
            alSourcePlay(channel->source);
        channel->startedAt = Clock::now();
    } else if (state != BASS_ACTIVE_PLAYING || restart) {
        // From the position set while it was not playing, else from the start.
        if (channel->source != 0) {
            // A playing or paused source is put back to its initial state, so that the play below
            // begins anew and not from where it was. A stopped source starts from the beginning
            // anyway.
            if (state != BASS_ACTIVE_STOPPED)
                alSourceRewind(channel->source);
            // Set before the play so that the sound begins there; -1 means no position is waiting.
            if (channel->pendingBytes >= 0)
                alSourcei(channel->source, AL_BYTE_OFFSET, static_cast<ALint>(channel->pendingBytes));
            alGetError();
            alSourcePlay(channel->source);
            if (alGetError() != AL_NO_ERROR)
                return Fail(BASS_ERROR_UNKNOWN);
        }
        channel->offsetSeconds = 0.0;
        // Turns the waiting position into seconds at two bytes per value: 44100 bytes of stereo at
        // 44100 Hz are 44100 / (2 * 2 * 44100) = 0.25 seconds.
        if (channel->pendingBytes >= 0 && sample != nullptr && sample->pcm.rate > 0)
            channel->offsetSeconds =
                static_cast<double>(channel->pendingBytes) / (2.0 * sample->pcm.channels * sample->pcm.rate);
        channel->startedAt = Clock::now();
        // The waiting position serves one start; the next begins at 0 unless a new one is set.
        channel->pendingBytes = -1;
    }
    channel->played = true;
    channel->paused = false;
    channel->pausedByOutput = false;
    return Succeed();
}

// Stopping releases the channel, so its handle is gone afterwards and another play needs a new
// channel from SampleGetChannel.
bool OpenAlBassAudio::ChannelStop(uint32_t handle)
{
    std::lock_guard<std::mutex> hold(mLock);
    if (FindChannel(handle) == nullptr)
        return Fail(BASS_ERROR_HANDLE);
    ReleaseChannel(handle);
    return Succeed();
}

bool OpenAlBassAudio::ChannelPause(uint32_t handle)
{
    std::lock_guard<std::mutex> hold(mLock);
    ChannelData* channel = FindChannel(handle);
    if (channel == nullptr)
        return Fail(BASS_ERROR_HANDLE);
    // Pausing a channel that is already paused fails here, so its elapsed time is not added twice.
    if (StateOf(handle, *channel) != BASS_ACTIVE_PLAYING)
        return Fail(BASS_ERROR_NOPLAY);
    if (channel->source != 0)
        alSourcePause(channel->source);
    channel->offsetSeconds += SecondsSince(channel->startedAt);
    channel->paused = true;
    return Succeed();
}

// Asking can end the channel: the call that finds it finished returns stopped and frees the
// handle. Later calls still return stopped, but with BASS_ERROR_HANDLE as the error.
int32_t OpenAlBassAudio::ChannelIsActive(uint32_t handle)
{
    std::lock_guard<std::mutex> hold(mLock);
    ChannelData* channel = FindChannel(handle);
    if (channel == nullptr) {
        Fail(BASS_ERROR_HANDLE);
        return BASS_ACTIVE_STOPPED;
    }
    const int32_t state = StateOf(handle, *channel);
    // A channel that played to its end gives its handle back.
    if (state == BASS_ACTIVE_STOPPED && channel->played)
        ReleaseChannel(handle);
    Succeed();
    return state;
}

// A playing channel jumps at once; otherwise the position is stored for a later start in
// ChannelPlay. Positions are bytes of the decoded 16-bit data, and one at or past the end is
// refused.
bool OpenAlBassAudio::ChannelSetPosition(uint32_t handle, uint64_t bytes)
{
    std::lock_guard<std::mutex> hold(mLock);
    ChannelData* channel = FindChannel(handle);
    if (channel == nullptr)
        return Fail(BASS_ERROR_HANDLE);
    const SampleData* sample = FindSample(channel->sample);
    if (sample == nullptr || bytes >= static_cast<uint64_t>(sample->pcm.ByteCount()))
        return Fail(BASS_ERROR_POSITION);
    const uint64_t frameBytes = static_cast<uint64_t>(sample->pcm.channels) * 2;
    // Rounds down to a whole frame, so that the channels of a stereo sound are not swapped or
    // split: with 4-byte frames 1003 becomes 1000.
    const uint64_t aligned = bytes - bytes % frameBytes;
    if (StateOf(handle, *channel) == BASS_ACTIVE_PLAYING) {
        if (channel->source != 0)
            alSourcei(channel->source, AL_BYTE_OFFSET, static_cast<ALint>(aligned));
        channel->offsetSeconds = static_cast<double>(aligned / frameBytes) / sample->pcm.rate;
        channel->startedAt = Clock::now();
    } else {
        channel->pendingBytes = static_cast<int64_t>(aligned);
    }
    return Succeed();
}

// Returns bytes into the decoded data, or UINT64_MAX for an unknown handle, because 0 is a real
// position.
uint64_t OpenAlBassAudio::ChannelGetPosition(uint32_t handle)
{
    std::lock_guard<std::mutex> hold(mLock);
    ChannelData* channel = FindChannel(handle);
    if (channel == nullptr)
        return Fail(BASS_ERROR_HANDLE), UINT64_MAX;
    Succeed();
    if (channel->source != 0) {
        ALint offset = 0;
        alGetSourcei(channel->source, AL_BYTE_OFFSET, &offset);
        return static_cast<uint64_t>(std::max(offset, 0));
    }
    const SampleData* sample = FindSample(channel->sample);
    if (sample == nullptr)
        return 0;
    double seconds = channel->offsetSeconds;
    if (channel->played && !channel->paused)
        seconds += SecondsSince(channel->startedAt);
    // Cut to whole frames before turning into bytes, so the result falls on a frame boundary, and
    // held to the sound's length.
    const uint64_t frames = static_cast<uint64_t>(seconds * sample->pcm.rate);
    return std::min<uint64_t>(frames * sample->pcm.channels * 2, sample->pcm.ByteCount());
}

double OpenAlBassAudio::ChannelBytes2Seconds(uint32_t handle, uint64_t bytes)
{
    std::lock_guard<std::mutex> hold(mLock);
    ChannelData* channel = FindChannel(handle);
    const SampleData* sample = channel != nullptr ? FindSample(channel->sample) : nullptr;
    if (sample == nullptr || sample->pcm.rate <= 0)
        return Fail(BASS_ERROR_HANDLE), -1.0;
    Succeed();
    // Uses the sound's own rate whatever the channel's frequency is: 176400 bytes of 44100 Hz
    // stereo are 1 second. Failure gives -1.
    return static_cast<double>(bytes) / (static_cast<double>(sample->pcm.rate) * sample->pcm.channels * 2);
}

// The values -1, -1 and -101 leave frequency, volume and pan as they are; pan needs another mark
// because -1 is a valid pan. Frequency 0 stands for the sound's own rate. All three are checked
// before one is changed, so a refused call changes nothing.
bool OpenAlBassAudio::ChannelSetAttributes(uint32_t handle, int32_t frequency, int32_t volume, int32_t pan)
{
    std::lock_guard<std::mutex> hold(mLock);
    ChannelData* channel = FindChannel(handle);
    if (channel == nullptr)
        return Fail(BASS_ERROR_HANDLE);
    const bool badFrequency = frequency != -1 && frequency != 0 && (frequency < kMinFrequency || frequency > kMaxFrequency);
    if (badFrequency || volume < -1 || volume > 100 || (pan != -101 && (pan < -100 || pan > 100)))
        return Fail(BASS_ERROR_ILLPARAM);
    const SampleData* sample = FindSample(channel->sample);
    // A value set ends its slide.
    if (frequency != -1) {
        channel->frequency = frequency == 0 && sample != nullptr ? static_cast<float>(sample->pcm.rate)
                                                                 : static_cast<float>(frequency);
        channel->frequencySlide.active = false;
        ApplyPitch(*channel);
    }
    if (volume != -1) {
        channel->volume = static_cast<float>(volume);
        channel->volumeSlide.active = false;
        // A volume set during a fade to silence also calls off the release that would have
        // followed it.
        channel->stopAfterVolumeSlide = false;
        ApplyGain(*channel);
    }
    if (pan != -101) {
        channel->pan = static_cast<float>(pan);
        channel->panSlide.active = false;
        ApplyPan(*channel);
    }
    return Succeed();
}

bool OpenAlBassAudio::ChannelGetAttributes(uint32_t handle, uint32_t* frequency, uint32_t* volume, int32_t* pan)
{
    std::lock_guard<std::mutex> hold(mLock);
    ChannelData* channel = FindChannel(handle);
    if (channel == nullptr)
        return Fail(BASS_ERROR_HANDLE);
    if (frequency != nullptr)
        *frequency = static_cast<uint32_t>(channel->frequency);
    // Volume and pan may hold fractions during a slide, so they are rounded to the nearest whole
    // number.
    if (volume != nullptr)
        *volume = static_cast<uint32_t>(std::lround(channel->volume));
    if (pan != nullptr)
        *pan = static_cast<int32_t>(std::lround(channel->pan));
    return Succeed();
}

// Takes the same "leave as is" values as ChannelSetAttributes, and volume -2 besides: fade to 0,
// then release the channel. It only records the slides; StepSlides moves the values.
bool OpenAlBassAudio::ChannelSlideAttributes(uint32_t handle, int32_t frequency, int32_t volume, int32_t pan,
                                             uint32_t milliseconds)
{
    std::lock_guard<std::mutex> hold(mLock);
    ChannelData* channel = FindChannel(handle);
    if (channel == nullptr)
        return Fail(BASS_ERROR_HANDLE);
    const bool badFrequency = frequency != -1 && frequency != 0 && (frequency < kMinFrequency || frequency > kMaxFrequency);
    if (badFrequency || volume < -2 || volume > 100 || (pan != -101 && (pan < -100 || pan > 100)))
        return Fail(BASS_ERROR_ILLPARAM);
    const SampleData* sample = FindSample(channel->sample);
    const Clock::time_point now = Clock::now();
    const double seconds = milliseconds / 1000.0;
    // Each slide starts from the current value, so a new one takes over from a running one without
    // a jump.
    auto start = [&](Slide& slide, float from, float to) {
        slide.active = true;
        slide.from = from;
        slide.to = to;
        slide.start = now;
        slide.seconds = seconds;
    };
    if (frequency != -1)
        start(channel->frequencySlide, channel->frequency,
              frequency == 0 && sample != nullptr ? static_cast<float>(sample->pcm.rate) : static_cast<float>(frequency));
    if (volume != -1) {
        start(channel->volumeSlide, channel->volume, volume == -2 ? 0.0f : static_cast<float>(volume));
        // Assigned either way, so a later slide to an ordinary volume cancels an earlier fade that
        // was to end the channel.
        channel->stopAfterVolumeSlide = volume == -2;
    }
    if (pan != -101)
        start(channel->panSlide, channel->pan, static_cast<float>(pan));
    Succeed();
    // A slide of no length takes effect before the call returns. With volume -2 this step releases
    // the channel, so the channel pointer must not be used after it.
    if (milliseconds == 0)
        StepSlides();
    return true;
}

// Mode, angles and outside volume keep their value at -1, the distances at 0 or below. The ranges
// are checked before the first field is written.
bool OpenAlBassAudio::ChannelSet3DAttributes(uint32_t handle, int32_t mode, float minDistance, float maxDistance,
                                             int32_t innerAngle, int32_t outerAngle, int32_t outsideVolume)
{
    std::lock_guard<std::mutex> hold(mLock);
    ChannelData* channel = FindChannel(handle);
    if (channel == nullptr)
        return Fail(BASS_ERROR_HANDLE);
    if (!Is3d(*channel))
        return Fail(BASS_ERROR_NO3D);
    if (mode < -1 || mode > BASS_3DMODE_OFF || innerAngle < -1 || innerAngle > 360 || outerAngle < -1 ||
        outerAngle > 360 || outsideVolume < -1 || outsideVolume > 100)
        return Fail(BASS_ERROR_ILLPARAM);
    if (mode != -1)
        channel->mode3d = mode;
    if (minDistance > 0.0f)
        channel->minDistance = minDistance;
    if (maxDistance > 0.0f)
        channel->maxDistance = maxDistance;
    if (innerAngle != -1)
        channel->innerAngle = innerAngle;
    if (outerAngle != -1)
        channel->outerAngle = outerAngle;
    if (outsideVolume != -1)
        channel->outsideVolume = outsideVolume;
    Apply3dAttributes(*channel);
    return Succeed();
}

// Null vectors keep the stored value. The vectors are stored unmirrored; Apply3dPosition mirrors
// them on the way to OpenAL.
bool OpenAlBassAudio::ChannelSet3DPosition(uint32_t handle, const Bass3dVector* position, const Bass3dVector* front,
                                           const Bass3dVector* velocity)
{
    std::lock_guard<std::mutex> hold(mLock);
    ChannelData* channel = FindChannel(handle);
    if (channel == nullptr)
        return Fail(BASS_ERROR_HANDLE);
    if (!Is3d(*channel))
        return Fail(BASS_ERROR_NO3D);
    if (position != nullptr)
        channel->position = *position;
    if (front != nullptr)
        channel->front = *front;
    if (velocity != nullptr)
        channel->velocity = *velocity;
    Apply3dPosition(*channel);
    return Succeed();
}

bool OpenAlBassAudio::Set3DPosition(const Bass3dVector* position, const Bass3dVector* velocity,
                                    const Bass3dVector* front, const Bass3dVector* top)
{
    std::lock_guard<std::mutex> hold(mLock);
    if (!mInitialised)
        return Fail(BASS_ERROR_INIT);
    // Front and top are remembered because OpenAL takes both in one orientation of six values:
    // when one is null, the last one given is sent along with the new one.
    if (front != nullptr)
        mListenerFront = *front;
    if (top != nullptr)
        mListenerTop = *top;
    if (!HasOutput())
        return Succeed();
    ALfloat value[3];
    if (position != nullptr) {
        Mirrored(*position, value);
        alListenerfv(AL_POSITION, value);
    }
    if (velocity != nullptr) {
        Mirrored(*velocity, value);
        alListenerfv(AL_VELOCITY, value);
    }
    ALfloat orientation[6];
    Mirrored(mListenerFront, orientation);
    Mirrored(mListenerTop, orientation + 3);
    alListenerfv(AL_ORIENTATION, orientation);
    return Succeed();
}

// Zero or less for the distance, and a negative rolloff or doppler, leave that factor alone.
// Factors are stored without an output too.
bool OpenAlBassAudio::Set3DFactors(float distance, float rolloff, float doppler)
{
    std::lock_guard<std::mutex> hold(mLock);
    if (!mInitialised)
        return Fail(BASS_ERROR_INIT);
    // The distance factor is meters per unit: sound then travels that many
    // fewer units per second.
    if (distance > 0.0f) {
        mDistanceFactor = distance;
        if (HasOutput())
            alSpeedOfSound(kSpeedOfSound / distance);
    }
    if (rolloff >= 0.0f) {
        mRolloff = rolloff;
        // Rolloff is a property of each source and not of the context, so existing 3D channels are
        // updated one by one; new ones read mRolloff when they are made.
        for (auto& entry : mChannels)
            if (Is3d(entry.second))
                Apply3dAttributes(entry.second);
    }
    if (doppler >= 0.0f) {
        mDoppler = doppler;
        if (HasOutput())
            alDopplerFactor(doppler);
    }
    return Succeed();
}

// Returns 0 both for an unknown handle and for a channel without a source. Like ChannelsHeld and
// SourceGain, it leaves the error code untouched.
uint32_t OpenAlBassAudio::SourceOf(uint32_t handle)
{
    std::lock_guard<std::mutex> hold(mLock);
    ChannelData* channel = FindChannel(handle);
    return channel != nullptr ? channel->source : 0;
}

// Counts finished channels too, as long as nothing has released them.
int32_t OpenAlBassAudio::ChannelsHeld()
{
    std::lock_guard<std::mutex> hold(mLock);
    return static_cast<int32_t>(mChannels.size());
}

// Reads the gain back from OpenAL and not from the channel's fields, so it shows what was really
// applied; -1 when there is no source to ask.
float OpenAlBassAudio::SourceGain(uint32_t handle)
{
    std::lock_guard<std::mutex> hold(mLock);
    ChannelData* channel = FindChannel(handle);
    if (channel == nullptr || channel->source == 0)
        return -1.0f;
    ALfloat gain = -1.0f;
    alGetSourcef(channel->source, AL_GAIN, &gain);
    return gain;
}

// The body of the slide thread. It holds mLock except while waiting, so StepSlides never runs in
// the middle of a public call.
void OpenAlBassAudio::SlideLoop()
{
    std::unique_lock<std::mutex> hold(mLock);
    while (!mSliderStop) {
        // Wakes after one step or as soon as Free sets the stop mark; the second test keeps a last
        // step from running during shutdown.
        mWake.wait_for(hold, kSlideStep, [this]() { return mSliderStop; });
        if (!mSliderStop)
            StepSlides();
    }
}

// Moves each active slide to where it should be now and writes the changed values to the sources.
// The caller holds mLock: the slide thread, or ChannelSlideAttributes for a slide of no length.
void OpenAlBassAudio::StepSlides()
{
    const Clock::time_point now = Clock::now();
    auto step = [now](Slide& slide, float& value) {
        if (!slide.active)
            return false;
        // The share of the slide's time that has passed. Sliding from 100 to 0 over 2 seconds,
        // after 0.5 seconds t is 0.25 and the value 75. A length of 0 counts as finished, which
        // also avoids dividing by it.
        const double t = slide.seconds > 0.0 ? std::chrono::duration<double>(now - slide.start).count() / slide.seconds
                                             : 1.0;
        if (t >= 1.0) {
            // The end value is assigned and not computed, so rounding cannot leave the slide
            // slightly off its goal.
            value = slide.to;
            slide.active = false;
        } else {
            value = slide.from + static_cast<float>(std::max(t, 0.0)) * (slide.to - slide.from);
        }
        // True also for the step that finishes the slide, so the final value still reaches the
        // source.
        return true;
    };
    std::vector<uint32_t> silenced;
    for (auto& entry : mChannels) {
        ChannelData& channel = entry.second;
        if (step(channel.frequencySlide, channel.frequency))
            ApplyPitch(channel);
        if (step(channel.volumeSlide, channel.volume)) {
            ApplyGain(channel);
            // The slide has just ended and was a fade to silence. The release waits until the loop
            // is over, because erasing the entry here would break the loop over mChannels.
            if (!channel.volumeSlide.active && channel.stopAfterVolumeSlide)
                silenced.push_back(entry.first);
        }
        if (step(channel.panSlide, channel.pan))
            ApplyPan(channel);
    }
    for (uint32_t handle : silenced)
        ReleaseChannel(handle);
}

} // namespace Ro3
