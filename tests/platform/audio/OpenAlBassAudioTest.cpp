#include "platform/audio/OpenAlBassAudio.h"

#include "platform/audio/OggVorbis.h"
#include "platform/audio/PcmSound.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace OpenAlBassAudioTestLocal {

using namespace Ro3;

// Tests play into OpenAL Soft's silent back end (CTest sets it for every
// test; this covers a test program started by hand).
struct SilentOutput {
    SilentOutput() { setenv("ALSOFT_DRIVERS", "null", 0); }
};
const SilentOutput gSilentOutput;

std::vector<uint8_t> WaveTone(int32_t channels, double seconds)
{
    return WriteWave(MakeTone(channels, 22050, seconds, 440.0, 0.5));
}

struct Layer {
    explicit Layer(int32_t device = -1) { initialised = audio.Init(device, 44100, BASS_DEVICE_3D, nullptr, nullptr); }
    uint32_t Load(const std::vector<uint8_t>& bytes, uint32_t max, uint32_t flags)
    {
        return audio.SampleLoad(true, bytes.data(), 0, static_cast<uint32_t>(bytes.size()), max, flags);
    }
    OpenAlBassAudio audio;
    bool initialised;
};

float SourceFloat(uint32_t source, ALenum parameter)
{
    ALfloat value = -99.0f;
    alGetSourcef(source, parameter, &value);
    return value;
}

// Waits (up to a few seconds) for the condition.
template <typename Condition>
bool Eventually(Condition condition)
{
    for (int i = 0; i < 400; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

TEST(OpenAlBassAudio, DevicesOpenAsNumbered)
{
    {
        OpenAlBassAudio audio;
        ASSERT_NE(audio.GetDeviceDescription(0), nullptr);
        EXPECT_STREQ(audio.GetDeviceDescription(0), "No sound");
        EXPECT_NE(audio.GetDeviceDescription(1), nullptr) << "the silent back end is an output";
        EXPECT_EQ(audio.GetDeviceDescription(50), nullptr);
    }
    struct Case {
        int32_t device;
        bool opens;
        int32_t error;
        bool output;
    };
    const Case cases[] = {
        {-1, true, BASS_OK, true}, {0, true, BASS_OK, false}, {1, true, BASS_OK, true},
        {50, false, BASS_ERROR_DEVICE, false}, {-7, false, BASS_ERROR_DEVICE, false},
    };
    for (const Case& c : cases) {
        Layer layer(c.device);
        EXPECT_EQ(layer.initialised, c.opens) << c.device;
        EXPECT_EQ(layer.audio.ErrorGetCode(), c.error) << c.device;
        if (!c.opens)
            continue;
        EXPECT_FALSE(layer.audio.Init(c.device, 44100, 0, nullptr, nullptr));
        EXPECT_EQ(layer.audio.ErrorGetCode(), BASS_ERROR_ALREADY);
        const uint32_t sample = layer.Load(WaveTone(1, 0.2), 1, 0);
        const uint32_t channel = layer.audio.SampleGetChannel(sample, true);
        ASSERT_NE(channel, 0u) << c.device;
        EXPECT_EQ(layer.audio.SourceOf(channel) != 0, c.output) << c.device;
    }
}

TEST(OpenAlBassAudio, InfoIsFixedAndCallsNeedInit)
{
    OpenAlBassAudio audio;
    BassInfo info;
    EXPECT_FALSE(audio.GetInfo(&info));
    EXPECT_EQ(audio.ErrorGetCode(), BASS_ERROR_INIT);
    const std::vector<uint8_t> bytes = WaveTone(1, 0.1);
    EXPECT_EQ(audio.SampleLoad(true, bytes.data(), 0, static_cast<uint32_t>(bytes.size()), 1, 0), 0u);
    EXPECT_EQ(audio.ErrorGetCode(), BASS_ERROR_INIT);
    ASSERT_TRUE(audio.Init(0, 44100, BASS_DEVICE_3D, nullptr, nullptr));
    ASSERT_TRUE(audio.GetInfo(&info));
    EXPECT_EQ(info.flags, 0xF40u);
    EXPECT_EQ(info.minrate, 100u);
    EXPECT_EQ(info.maxrate, 100000u);
    EXPECT_EQ(info.freesam, 0u);
    EXPECT_EQ(info.initflags, static_cast<uint32_t>(BASS_DEVICE_3D));
    EXPECT_TRUE(audio.Free());
    EXPECT_FALSE(audio.Free());
}

TEST(OpenAlBassAudio, LoadsWaveAndVorbisAndRefusesOtherBytes)
{
    Layer layer;
    ASSERT_TRUE(layer.initialised);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t flags;
        int32_t error;
        uint32_t chans;
        uint32_t length;
    };
    const std::vector<uint8_t> stereoOgg = EncodeOggVorbis(MakeTone(2, 22050, 0.2, 440.0, 0.5));
    std::vector<uint8_t> eightBit = WriteWave(MakeTone(1, 8000, 0.1, 440.0, 0.5));
    const Case cases[] = {
        {"mono wave", WaveTone(1, 0.1), 0, BASS_OK, 1, 2205 * 2},
        {"stereo wave", WaveTone(2, 0.1), 0, BASS_OK, 2, 2205 * 4},
        {"stereo wave mixed down", WaveTone(2, 0.1), BASS_SAMPLE_MONO | BASS_SAMPLE_3D, BASS_OK, 1, 2205 * 2},
        {"stereo vorbis", stereoOgg, 0, BASS_OK, 2, 4410 * 4},
        {"stereo vorbis placed without mixing down", stereoOgg, BASS_SAMPLE_3D, BASS_ERROR_NO3D, 0, 0},
        {"text", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, 0,
         BASS_ERROR_FILEFORM, 0, 0},
        {"broken wave", std::vector<uint8_t>{'R', 'I', 'F', 'F', 9, 0, 0, 0, 'W', 'A', 'V', 'E', 'd'}, 0,
         BASS_ERROR_FILEFORM, 0, 0},
        {"broken vorbis", std::vector<uint8_t>(stereoOgg.begin(), stereoOgg.begin() + 100), 0,
         BASS_ERROR_FILEFORM, 0, 0},
    };
    for (const Case& c : cases) {
        const uint32_t sample = layer.Load(c.bytes, 4, c.flags);
        EXPECT_EQ(layer.audio.ErrorGetCode(), c.error) << c.what;
        EXPECT_EQ(sample != 0, c.error == BASS_OK) << c.what;
        if (sample == 0)
            continue;
        BassSample info;
        ASSERT_TRUE(layer.audio.SampleGetInfo(sample, &info));
        EXPECT_EQ(info.chans, c.chans) << c.what;
        EXPECT_EQ(info.length, c.length) << c.what;
        EXPECT_EQ(info.freq, 22050u) << c.what;
        EXPECT_EQ(info.max, 4u);
    }
    EXPECT_EQ(layer.Load(WaveTone(1, 0.1), 0, 0), 0u);
    EXPECT_EQ(layer.audio.ErrorGetCode(), BASS_ERROR_ILLPARAM);
}

TEST(OpenAlBassAudio, ChannelsPerSampleAreLimitedAndHandlesHeldUntilStopped)
{
    for (int32_t device : {-1, 0}) {
        Layer layer(device);
        const uint32_t sample = layer.Load(WaveTone(1, 1.0), 2, 0);
        const uint32_t first = layer.audio.SampleGetChannel(sample, true);
        const uint32_t second = layer.audio.SampleGetChannel(sample, true);
        ASSERT_NE(first, 0u);
        ASSERT_NE(second, 0u);
        EXPECT_EQ(layer.audio.SampleGetChannel(sample, true), 0u) << device;
        EXPECT_EQ(layer.audio.ErrorGetCode(), BASS_ERROR_NOCHAN);
        // A channel that was never played is still held.
        EXPECT_EQ(layer.audio.ChannelIsActive(first), BASS_ACTIVE_STOPPED);
        EXPECT_EQ(layer.audio.SampleGetChannel(sample, true), 0u);
        // Stopping gives the place back; the handle is gone.
        EXPECT_TRUE(layer.audio.ChannelStop(first));
        EXPECT_FALSE(layer.audio.ChannelPlay(first, true));
        EXPECT_EQ(layer.audio.ErrorGetCode(), BASS_ERROR_HANDLE);
        const uint32_t third = layer.audio.SampleGetChannel(sample, true);
        EXPECT_NE(third, 0u);
        EXPECT_NE(third, first);
        // Without onlyNew the oldest is taken over.
        EXPECT_NE(layer.audio.SampleGetChannel(sample, false), 0u);
        EXPECT_EQ(layer.audio.ChannelsHeld(), 2);
        EXPECT_EQ(layer.audio.ChannelIsActive(second), BASS_ACTIVE_STOPPED);
        EXPECT_EQ(layer.audio.ErrorGetCode(), BASS_ERROR_HANDLE);
        // Freeing the sample frees its channels.
        EXPECT_TRUE(layer.audio.SampleFree(sample));
        EXPECT_EQ(layer.audio.ChannelsHeld(), 0);
    }
}

TEST(OpenAlBassAudio, PlayPauseResumeAndTheEndOfPlayback)
{
    for (int32_t device : {-1, 0}) {
        Layer layer(device);
        const uint32_t sample = layer.Load(WaveTone(1, 0.15), 1, 0);
        const uint32_t channel = layer.audio.SampleGetChannel(sample, true);
        EXPECT_FALSE(layer.audio.ChannelPause(channel));
        EXPECT_EQ(layer.audio.ErrorGetCode(), BASS_ERROR_NOPLAY);
        ASSERT_TRUE(layer.audio.ChannelPlay(channel, true));
        EXPECT_EQ(layer.audio.ChannelIsActive(channel), BASS_ACTIVE_PLAYING) << device;
        ASSERT_TRUE(layer.audio.ChannelPause(channel));
        EXPECT_EQ(layer.audio.ChannelIsActive(channel), BASS_ACTIVE_PAUSED) << device;
        ASSERT_TRUE(layer.audio.ChannelPlay(channel, false));
        EXPECT_EQ(layer.audio.ChannelIsActive(channel), BASS_ACTIVE_PLAYING) << device;
        // Played to its end, the channel gives its handle back.
        EXPECT_TRUE(Eventually([&]() { return layer.audio.ChannelIsActive(channel) == BASS_ACTIVE_STOPPED; }))
            << device;
        EXPECT_EQ(layer.audio.ChannelsHeld(), 0) << device;
        EXPECT_NE(layer.audio.SampleGetChannel(sample, true), 0u);
    }
}

TEST(OpenAlBassAudio, OutputStoppedRefusesPlayUntilStarted)
{
    Layer layer;
    const uint32_t sample = layer.Load(WaveTone(1, 1.0), 2, 0);
    uint32_t channel = layer.audio.SampleGetChannel(sample, true);
    ASSERT_TRUE(layer.audio.ChannelPlay(channel, true));
    ASSERT_TRUE(layer.audio.Pause());
    EXPECT_EQ(layer.audio.ChannelIsActive(channel), BASS_ACTIVE_PAUSED);
    ASSERT_TRUE(layer.audio.Start());
    EXPECT_EQ(layer.audio.ChannelIsActive(channel), BASS_ACTIVE_PLAYING);
    ASSERT_TRUE(layer.audio.Stop());
    EXPECT_EQ(layer.audio.ChannelsHeld(), 0);
    channel = layer.audio.SampleGetChannel(sample, true);
    EXPECT_FALSE(layer.audio.ChannelPlay(channel, true));
    EXPECT_EQ(layer.audio.ErrorGetCode(), BASS_ERROR_START);
    ASSERT_TRUE(layer.audio.Start());
    EXPECT_TRUE(layer.audio.ChannelPlay(channel, true));
}

TEST(OpenAlBassAudio, AttributesBecomeGainPitchAndPlace)
{
    Layer layer;
    const uint32_t sample = layer.Load(WaveTone(1, 1.0), 1, 0);
    const uint32_t channel = layer.audio.SampleGetChannel(sample, true);
    const uint32_t source = layer.audio.SourceOf(channel);
    ASSERT_NE(source, 0u);
    ASSERT_TRUE(layer.audio.ChannelSetAttributes(channel, 11025, 50, 100));
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_GAIN), 0.5f);
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_PITCH), 0.5f);
    ALfloat place[3] = {};
    alGetSourcefv(source, AL_POSITION, place);
    EXPECT_NEAR(place[0], 1.0f, 1e-5f) << "a mono sound panned right sits at the listener's right";
    EXPECT_NEAR(place[2], 0.0f, 1e-5f);
    // The global sample volume multiplies.
    EXPECT_EQ(layer.audio.SetConfig(BASS_CONFIG_GVOL_SAMPLE, 50), 50u);
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_GAIN), 0.25f);
    // -1 and -101 keep; 0 is the sample's own frequency.
    ASSERT_TRUE(layer.audio.ChannelSetAttributes(channel, 0, -1, -101));
    uint32_t frequency = 0, volume = 0;
    int32_t pan = 0;
    ASSERT_TRUE(layer.audio.ChannelGetAttributes(channel, &frequency, &volume, &pan));
    EXPECT_EQ(frequency, 22050u);
    EXPECT_EQ(volume, 50u);
    EXPECT_EQ(pan, 100);
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_PITCH), 1.0f);
    // Out of range: refused, nothing changes.
    struct Bad {
        int32_t frequency, volume, pan;
    };
    for (const Bad& bad : {Bad{50, -1, -101}, Bad{-1, 101, -101}, Bad{-1, -1, 101}, Bad{-1, -2, -101}}) {
        EXPECT_FALSE(layer.audio.ChannelSetAttributes(channel, bad.frequency, bad.volume, bad.pan));
        EXPECT_EQ(layer.audio.ErrorGetCode(), BASS_ERROR_ILLPARAM);
    }
    ASSERT_TRUE(layer.audio.ChannelGetAttributes(channel, &frequency, &volume, &pan));
    EXPECT_EQ(volume, 50u);
    // Looping is a channel flag.
    EXPECT_EQ(layer.audio.ChannelSetFlags(channel, BASS_SAMPLE_LOOP) & BASS_SAMPLE_LOOP, BASS_SAMPLE_LOOP);
    ALint looping = 0;
    alGetSourcei(source, AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_TRUE);
}

TEST(OpenAlBassAudio, SlidesAreSteppedByTheLayer)
{
    Layer layer;
    const uint32_t sample = layer.Load(WaveTone(1, 2.0), 1, 0);
    const uint32_t channel = layer.audio.SampleGetChannel(sample, true);
    const uint32_t source = layer.audio.SourceOf(channel);
    ASSERT_TRUE(layer.audio.ChannelSetAttributes(channel, -1, 20, -101));
    ASSERT_TRUE(layer.audio.ChannelPlay(channel, true));
    ASSERT_TRUE(layer.audio.ChannelSlideAttributes(channel, 44100, 80, -101, 200));
    EXPECT_TRUE(Eventually([&]() { return SourceFloat(source, AL_GAIN) == 0.8f; }));
    uint32_t volume = 0;
    ASSERT_TRUE(layer.audio.ChannelGetAttributes(channel, nullptr, &volume, nullptr));
    EXPECT_EQ(volume, 80u);
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_PITCH), 2.0f);
    // A volume of -2 fades out and stops.
    ASSERT_TRUE(layer.audio.ChannelSlideAttributes(channel, -1, -2, -101, 50));
    EXPECT_TRUE(Eventually([&]() { return layer.audio.ChannelsHeld() == 0; }));
}

TEST(OpenAlBassAudio, LeftHandedSpaceIsMirroredInZ)
{
    Layer layer;
    const uint32_t flat = layer.Load(WaveTone(1, 1.0), 1, 0);
    const uint32_t placed = layer.Load(WaveTone(2, 1.0), 1, BASS_SAMPLE_3D | BASS_SAMPLE_MONO);
    const uint32_t flatChannel = layer.audio.SampleGetChannel(flat, true);
    const uint32_t channel = layer.audio.SampleGetChannel(placed, true);
    const uint32_t source = layer.audio.SourceOf(channel);
    const Bass3dVector position{1.0f, 2.0f, 3.0f}, front{0.0f, 0.0f, 1.0f}, velocity{4.0f, 5.0f, 6.0f};
    EXPECT_FALSE(layer.audio.ChannelSet3DPosition(flatChannel, &position, nullptr, nullptr));
    EXPECT_EQ(layer.audio.ErrorGetCode(), BASS_ERROR_NO3D);
    ASSERT_TRUE(layer.audio.ChannelSet3DPosition(channel, &position, &front, &velocity));
    ALfloat value[3] = {};
    alGetSourcefv(source, AL_POSITION, value);
    EXPECT_EQ(value[0], 1.0f);
    EXPECT_EQ(value[1], 2.0f);
    EXPECT_EQ(value[2], -3.0f);
    alGetSourcefv(source, AL_DIRECTION, value);
    EXPECT_EQ(value[2], -1.0f);
    alGetSourcefv(source, AL_VELOCITY, value);
    EXPECT_EQ(value[2], -6.0f);
    // Null keeps.
    ASSERT_TRUE(layer.audio.ChannelSet3DPosition(channel, nullptr, nullptr, nullptr));
    alGetSourcefv(source, AL_POSITION, value);
    EXPECT_EQ(value[2], -3.0f);

    const Bass3dVector top{0.0f, 1.0f, 0.0f}, listenerFront{0.0f, 0.0f, 1.0f}, at{7.0f, 8.0f, 9.0f};
    ASSERT_TRUE(layer.audio.Set3DPosition(&at, &velocity, &listenerFront, &top));
    alGetListenerfv(AL_POSITION, value);
    EXPECT_EQ(value[2], -9.0f);
    ALfloat orientation[6] = {};
    alGetListenerfv(AL_ORIENTATION, orientation);
    EXPECT_EQ(orientation[2], -1.0f);
    EXPECT_EQ(orientation[4], 1.0f);

    ASSERT_TRUE(layer.audio.ChannelSet3DAttributes(channel, BASS_3DMODE_NORMAL, 5.0f, 50.0f, 90, 180, 40));
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_REFERENCE_DISTANCE), 5.0f);
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_MAX_DISTANCE), 50.0f);
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_CONE_INNER_ANGLE), 90.0f);
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_CONE_OUTER_ANGLE), 180.0f);
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_CONE_OUTER_GAIN), 0.4f);
    ASSERT_TRUE(layer.audio.ChannelSet3DAttributes(channel, -1, -1.0f, -1.0f, -1, -1, -1));
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_REFERENCE_DISTANCE), 5.0f);
    EXPECT_FALSE(layer.audio.ChannelSet3DAttributes(channel, -1, -1.0f, -1.0f, 400, -1, -1));

    ASSERT_TRUE(layer.audio.Set3DFactors(2.0f, 0.5f, 3.0f));
    EXPECT_FLOAT_EQ(alGetFloat(AL_SPEED_OF_SOUND), 343.3f / 2.0f);
    EXPECT_FLOAT_EQ(alGetFloat(AL_DOPPLER_FACTOR), 3.0f);
    EXPECT_FLOAT_EQ(SourceFloat(source, AL_ROLLOFF_FACTOR), 0.5f);
    ASSERT_TRUE(layer.audio.Set3DFactors(-1.0f, -1.0f, -1.0f));
    EXPECT_FLOAT_EQ(alGetFloat(AL_DOPPLER_FACTOR), 3.0f);
}

TEST(OpenAlBassAudio, PositionsAreBytesOfTheSample)
{
    Layer layer;
    const uint32_t sample = layer.Load(WaveTone(2, 1.0), 1, 0);
    const uint32_t channel = layer.audio.SampleGetChannel(sample, true);
    EXPECT_DOUBLE_EQ(layer.audio.ChannelBytes2Seconds(channel, 22050 * 4), 1.0);
    EXPECT_FALSE(layer.audio.ChannelSetPosition(channel, 22050 * 4));
    EXPECT_EQ(layer.audio.ErrorGetCode(), BASS_ERROR_POSITION);
    ASSERT_TRUE(layer.audio.ChannelSetPosition(channel, 22050 * 2 + 3));
    ASSERT_TRUE(layer.audio.ChannelPlay(channel, true));
    EXPECT_GE(layer.audio.ChannelGetPosition(channel), 22050u * 2);
}

} // namespace OpenAlBassAudioTestLocal
