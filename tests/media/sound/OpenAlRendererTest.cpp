#include "media/sound/OpenAlRenderer.h"

#include "core/files/FileIO.h"
#include "core/system/LogCategories.h"
#include "media/sound/OpenAlManager.h"
#include "media/sound/SoundChannel.h"
#include "media/sound/SoundListener.h"
#include "media/sound/SoundLoaders.h"
#include "media/sound/SoundSource.h"
#include "platform/OggVorbis.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace OpenAlRendererTestLocal {

using namespace Ro3;

// An OpenAL renderer on the silent output reading "short.ogg" (1 s) and
// "long.ogg" (31 s) from a folder.
struct Bench {
    Bench()
    {
        setenv("ALSOFT_DRIVERS", "null", 0);
        folder.Write("short.ogg", EncodeOggVorbis(MakeTone(1, 8000, 1.0, 440.0, 0.5), 0.0f));
        folder.Write("long.ogg", EncodeOggVorbis(MakeTone(1, 8000, 31.0, 440.0, 0.5), 0.0f));
        folder.Write("plain.wav", WriteWave(MakeTone(1, 8000, 1.0, 440.0, 0.5)));
        files = new FileIO();
        files->AddSearchPath(String(folder.Path().c_str()), false, false);
        renderer = std::make_unique<OpenAlRenderer>(new SoundLoaderDelegate(files.Get()));
        initialised = renderer->Init(-1);
    }
    Ptr<Sound::Channel2d> Channel(const char* file)
    {
        Ptr<Sound::Sample> sample(Sound::CreateSample(renderer.get(), String(file)));
        return Ptr<Sound::Channel2d>(Sound::CreateChannel2d(renderer.get(), sample.Get(), false));
    }
    // Updates the renderer for a while, 16 ms apart.
    void Run(double seconds)
    {
        for (double end = now + seconds; now < end; now += 0.016) {
            renderer->Update(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    float Gain(Sound::Channel* channel)
    {
        ALfloat gain = -1.0f;
        alGetSourcef(renderer->FindChannelRecord(channel)->handle, AL_GAIN, &gain);
        return gain;
    }

    TempFolder folder;
    Ptr<FileIO> files;
    std::unique_ptr<OpenAlRenderer> renderer;
    bool initialised;
    double now = 1.0;
};

TEST(OpenAlRenderer, ShortVorbisPlaysFromItsBufferAndVolumeOfAPlayingChannelRamps)
{
    Bench bench;
    ASSERT_TRUE(bench.initialised);
    EXPECT_TRUE(bench.renderer->IsEnabled());
    EXPECT_TRUE(bench.renderer->GetManager()->IsThreadRunning());
    Ptr<Sound::Channel2d> channel = bench.Channel("short.ogg");
    channel->volume = 0.5f;
    channel->Play();
    bench.Run(0.05);
    ASSERT_EQ(channel->state, Sound::Channel::STATE_PLAYING);
    ChannelRecord* record = bench.renderer->FindChannelRecord(channel.Get());
    ASSERT_NE(record->handle, 0u);
    EXPECT_FALSE(bench.renderer->IsStream(record));
    EXPECT_TRUE(bench.renderer->ChannelIsPlaying(record));
    EXPECT_FLOAT_EQ(bench.Gain(channel.Get()), 0.5f);
    // Playing: through a ramp of no duration, which the thread applies.
    const float volume = 0.25f, pan = -2.0f, frequency = -1.0f;
    bench.renderer->ChannelSetParams(record, &volume, &pan, &frequency);
    bench.Run(0.1);
    EXPECT_FLOAT_EQ(bench.Gain(channel.Get()), 0.25f);
    // Played to its end, it stops and gives its source back.
    bench.Run(1.5);
    EXPECT_EQ(channel->state, Sound::Channel::STATE_STOPPED);
    EXPECT_EQ(record->handle, 0u);
    EXPECT_EQ(bench.renderer->GetChannelsInUse(), 0);
}

TEST(OpenAlRenderer, VolumeOfAStoppedChannelIsSetAtOnceAndFadesRamp)
{
    Bench bench;
    Ptr<Sound::Channel2d> channel = bench.Channel("short.ogg");
    channel->loop = true;
    channel->Play();
    bench.Run(0.05);
    ChannelRecord* record = bench.renderer->FindChannelRecord(channel.Get());
    channel->state = Sound::Channel::STATE_STOPPED;
    const float volume = 0.75f, pan = 0.0f, frequency = -1.0f;
    bench.renderer->ChannelSetParams(record, &volume, &pan, &frequency);
    EXPECT_FLOAT_EQ(bench.Gain(channel.Get()), 0.75f);
    channel->state = Sound::Channel::STATE_PLAYING;
    channel->FadeTo(0.1f, 0.2f, false);
    bench.Run(0.5);
    EXPECT_NEAR(bench.Gain(channel.Get()), 0.1f, 1e-6f);
}

TEST(OpenAlRenderer, PanSlidesOnlyLog)
{
    Bench bench;
    Ptr<Sound::Channel2d> channel = bench.Channel("short.ogg");
    channel->loop = true;
    channel->Play();
    bench.Run(0.05);
    LogCapture log(gLogSound);
    for (int i = 0; i < 2; ++i) {
        channel->panTarget = 0.5;
        channel->panPending = true;
        bench.Run(0.1);
    }
    EXPECT_EQ(log.Count("OpenAlRenderer::ChannelPanSlide: failed!"), 2);
}

TEST(OpenAlRenderer, LongVorbisStreamsAndShutsDownCleanly)
{
    auto bench = std::make_unique<Bench>();
    Ptr<Sound::Channel2d> channel = bench->Channel("long.ogg");
    channel->loop = true;
    channel->Play();
    bench->Run(0.1);
    ASSERT_EQ(channel->state, Sound::Channel::STATE_PLAYING);
    ChannelRecord* record = bench->renderer->FindChannelRecord(channel.Get());
    EXPECT_TRUE(bench->renderer->IsStream(record));
    EXPECT_EQ(record->handle, static_cast<uint32_t>(record->backendValue));
    EXPECT_NE(record->sourceRecord->memoryFile, nullptr);
    EXPECT_TRUE(bench->renderer->ChannelIsPlaying(record));
    ALint state = 0;
    alGetSourcei(record->handle, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);

    // Channels go before the manager: a streaming channel is released as a
    // stream, never as a plain source the manager already deleted.
    LogCapture log(gLogSound, LOG_DEBUG);
    bench->renderer.reset();
    EXPECT_FALSE(log.Contains("OpenAlRenderer::DeAllocate: channel failed!"));
    EXPECT_TRUE(log.Contains("OpenAlVorbisStream: Delete long.ogg ... done!"));
    EXPECT_TRUE(log.Contains("OpenAlManager Shutdown: ... done."));
    EXPECT_EQ(channel->renderer, nullptr);
}

TEST(OpenAlRenderer, StoppingAStreamingChannelQueuesItsStream)
{
    Bench bench;
    Ptr<Sound::Channel2d> channel = bench.Channel("long.ogg");
    channel->Play();
    bench.Run(0.1);
    ASSERT_EQ(channel->state, Sound::Channel::STATE_PLAYING);
    ASSERT_EQ(bench.renderer->GetManager()->StreamCount(), 1u);
    channel->Stop();
    bench.Run(0.1);
    EXPECT_EQ(channel->state, Sound::Channel::STATE_STOPPED);
    EXPECT_EQ(bench.renderer->GetManager()->StreamCount(), 0u);
    // The sample's data goes once the sample goes.
    EXPECT_EQ(bench.renderer->GetManager()->MemoryFileCount(), 1u);
    bench.renderer->Unbind(channel->source.Get());
    bench.Run(0.1);
    EXPECT_EQ(bench.renderer->GetManager()->MemoryFileCount(), 0u);
}

TEST(OpenAlRenderer, OtherFormatsLeaveAnEmptyBuffer)
{
    Bench bench;
    LogCapture log(gLogSound);
    Ptr<Sound::Channel2d> channel = bench.Channel("plain.wav");
    channel->Play();
    bench.Run(0.05);
    EXPECT_TRUE(log.Contains("OpenAlRenderer::LoadSampleFromMemory: sample could not be loaded"));
    EXPECT_TRUE(bench.renderer->IsSourceLoaded(channel->source.Get()));
}

TEST(OpenAlRenderer, ListenerUpIsTheSecondColumnAndAnglesAreDegrees)
{
    Bench bench;
    Matrix3f orientation = Matrix3f::FromColumns(Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    bench.renderer->SetListener3dPosition(nullptr, Vector3f(1, 2, 3), orientation, Vector3f(0, 0, 0));
    ALfloat values[6] = {};
    alGetListenerfv(AL_ORIENTATION, values);
    EXPECT_EQ(values[2], 1.0f);
    EXPECT_EQ(values[4], 1.0f);
    alGetListenerfv(AL_POSITION, values);
    EXPECT_EQ(values[2], 3.0f);

    Ptr<Sound::Sample> sample(Sound::CreateSample(bench.renderer.get(), String("short.ogg")));
    Ptr<Sound::Channel3d> channel(new Sound::Channel3d());
    channel->source = sample.Get();
    bench.renderer->BindChannel(channel.Get());
    channel->Play();
    bench.Run(0.05);
    ChannelRecord* record = bench.renderer->FindChannelRecord(channel.Get());
    ASSERT_NE(record->handle, 0u);
    const float minimum = 2.0f, maximum = -1.0f, inner = 2.0f * 3.14159265f, outer = 1.57f, outside = 0.25f;
    const bool flag = true;
    bench.renderer->ChannelSet3dParams(record, &minimum, &maximum, &inner, &outer, &outside, &flag);
    ALint angle = 0;
    alGetSourcei(record->handle, AL_CONE_INNER_ANGLE, &angle);
    EXPECT_EQ(angle, 360);
    alGetSourcei(record->handle, AL_CONE_OUTER_ANGLE, &angle);
    EXPECT_EQ(angle, 90);
    ALfloat value = 0.0f;
    alGetSourcef(record->handle, AL_REFERENCE_DISTANCE, &value);
    EXPECT_EQ(value, 2.0f);
    alGetSourcef(record->handle, AL_CONE_OUTER_GAIN, &value);
    EXPECT_EQ(value, 0.25f);
}

} // namespace OpenAlRendererTestLocal
