/*
 * Checks the path from a sound channel through the renderer to the OpenAL source, with samples
 * read from a temporary folder on a silent device. A test starts a channel, lets renderer updates
 * give it a source or stream, and reads the result back from OpenAL. Some tests keep the real
 * stream thread and wait for its effects. Others leave the thread out and step the manager by
 * hand, which lets them fix what happens between two steps and how far ramps move.
 */
#include "media/sound/OpenAlRenderer.h"

#include "core/files/FileIO.h"
#include "core/system/LogCategories.h"
#include "media/sound/OpenAlManager.h"
#include "media/sound/SoundChannel.h"
#include "media/sound/SoundListener.h"
#include "media/sound/SoundLoaders.h"
#include "media/sound/SoundSource.h"
#include "platform/audio/OggVorbis.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

namespace OpenAlRendererTestLocal {

using namespace Ro3;

// The renderer without its stream thread: the test takes the thread's steps
// itself, on a ramp clock of its own.
class ThreadlessOpenAlRenderer : public OpenAlRenderer {
public:
    using OpenAlRenderer::OpenAlRenderer;
    // Left empty so that no thread steps the manager between a test's own steps.
    void Start() override {}
};

// An OpenAL renderer on the silent output reading "short.ogg" (1 s),
// "long.ogg" and "other.ogg" (31 s each) from a folder.
struct Bench {
    explicit Bench(bool withThread = true)
    {
        // Set before the renderer is initialised, since OpenAL Soft reads it on starting up. A
        // driver already chosen in the environment is kept.
        setenv("ALSOFT_DRIVERS", "null", 0);
        folder.Write("short.ogg", EncodeOggVorbis(MakeTone(1, 8000, 1.0, 440.0, 0.5), 0.0f));
        folder.Write("long.ogg", EncodeOggVorbis(MakeTone(1, 8000, 31.0, 440.0, 0.5), 0.0f));
        folder.Write("other.ogg", EncodeOggVorbis(MakeTone(1, 8000, 31.0, 330.0, 0.5), 0.0f));
        folder.Write("plain.wav", WriteWave(MakeTone(1, 8000, 1.0, 440.0, 0.5)));
        files = new FileIO();
        files->AddSearchPath(String(folder.Path().c_str()), false, false);
        if (withThread) {
            renderer = std::make_unique<OpenAlRenderer>(new SoundLoaderDelegate(files.Get()));
        } else {
            renderer = std::make_unique<ThreadlessOpenAlRenderer>(new SoundLoaderDelegate(files.Get()));
            // Each step moves the clock once, however often the thread reads it.
            renderer->GetManager()->Ramps().SetClock([this]() {
                const double seconds = rampStep;
                rampStep = 0.0;
                return seconds;
            });
        }
        // The result is stored because a gtest ASSERT can't be used in a constructor; tests can
        // assert on it instead.
        initialised = renderer->Init(-1);
    }
    // One step of the stream thread, the ramp clock moved on by the seconds.
    void Step(double seconds)
    {
        // Has to be set before the step, whose first clock reading uses it up and resets it to 0.
        rampStep = seconds;
        renderer->GetManager()->Step();
    }
    // Updates the renderer 16 ms apart, for long enough that playing channels
    // are refreshed.
    void Tick()
    {
        // Adds 64 ms to the renderer's time without sleeping. It neither steps the manager nor
        // moves the ramp clock, so queued work stays queued.
        for (int i = 0; i < 4; ++i) {
            now += 0.016;
            renderer->Update(now);
        }
    }
    // Needs a channel that currently has a source. If the query fails, nothing is written and the
    // result stays -1, which is no valid pitch.
    float Pitch(Sound::Channel* channel)
    {
        ALfloat pitch = -1.0f;
        alGetSourcef(renderer->FindChannelRecord(channel)->handle, AL_PITCH, &pitch);
        return pitch;
    }
    // The channel is returned unplayed; the source is given to it in the updates after Play.
    Ptr<Sound::Channel2d> Channel(const char* file)
    {
        Ptr<Sound::Sample> sample(Sound::CreateSample(renderer.get(), String(file)));
        return Ptr<Sound::Channel2d>(Sound::CreateChannel2d(renderer.get(), sample.Get(), false));
    }
    // Updates the renderer for a while, 16 ms apart.
    void Run(double seconds)
    {
        // Sleeps for real as well as moving the renderer's time, so that the stream thread and the
        // silent device get on with their work. 0.05 seconds makes four updates, at 0, 16, 32 and
        // 48 ms.
        for (double end = now + seconds; now < end; now += 0.016) {
            renderer->Update(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    // Updates the renderer as Run does until the condition holds: what the
    // stream thread does is waited for, however slowly a busy machine runs
    // it, for a minute at the most. False when it never held.
    template <typename Condition>
    bool RunUntil(Condition condition)
    {
        // Measured on the steady clock and not by counting updates, since a sleep can take much
        // longer than asked on a busy machine.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Run(0.016);
        }
        return true;
    }
    float Gain(Sound::Channel* channel)
    {
        ALfloat gain = -1.0f;
        alGetSourcef(renderer->FindChannelRecord(channel)->handle, AL_GAIN, &gain);
        return gain;
    }

    // Members are destroyed in reverse order: the renderer goes first, then the file access, and
    // the folder with the sound files last.
    TempFolder folder;
    Ptr<FileIO> files;
    std::unique_ptr<OpenAlRenderer> renderer;
    bool initialised;
    double now = 1.0;
    double rampStep = 0.0;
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
    // One second is short enough to be decoded whole, so the channel has a plain source and no
    // stream.
    EXPECT_FALSE(bench.renderer->IsStream(record));
    EXPECT_TRUE(bench.renderer->ChannelIsPlaying(record));
    EXPECT_FLOAT_EQ(bench.Gain(channel.Get()), 0.5f);
    // Playing: through a ramp of no duration, which the thread applies.
    const float volume = 0.25f, pan = -2.0f, frequency = -1.0f;
    bench.renderer->ChannelSetParams(record, &volume, &pan, &frequency);
    // The change arrives through the thread, so it is waited for. 0.25 has an exact float value,
    // which makes the equality test sound.
    EXPECT_TRUE(bench.RunUntil([&]() { return bench.Gain(channel.Get()) == 0.25f; })) << bench.Gain(channel.Get());
    // Played to its end, it stops and gives its source back.
    EXPECT_TRUE(bench.RunUntil([&]() { return channel->state == Sound::Channel::STATE_STOPPED; }));
    // The record itself stays valid after the stop; only its source is given up, which a handle of
    // 0 shows.
    EXPECT_EQ(record->handle, 0u);
    EXPECT_EQ(bench.renderer->GetChannelsInUse(), 0);
}

TEST(OpenAlRenderer, VolumeOfAStoppedChannelIsSetAtOnceAndFadesRamp)
{
    Bench bench;
    Ptr<Sound::Channel2d> channel = bench.Channel("short.ogg");
    // Looping keeps the one-second sound from ending during the test, which would take the source
    // away.
    channel->loop = true;
    channel->Play();
    bench.Run(0.05);
    ChannelRecord* record = bench.renderer->FindChannelRecord(channel.Get());
    // The state is set by hand instead of calling Stop, so the source stays assigned and can still
    // be queried while the renderer sees a stopped channel.
    channel->state = Sound::Channel::STATE_STOPPED;
    const float volume = 0.75f, pan = 0.0f, frequency = -1.0f;
    bench.renderer->ChannelSetParams(record, &volume, &pan, &frequency);
    // Read with no update in between: on a stopped channel the volume is set directly and not
    // handed to the thread.
    EXPECT_FLOAT_EQ(bench.Gain(channel.Get()), 0.75f);
    channel->state = Sound::Channel::STATE_PLAYING;
    channel->FadeTo(0.1f, 0.2f, false);
    EXPECT_TRUE(bench.RunUntil([&]() { return std::abs(bench.Gain(channel.Get()) - 0.1f) < 1e-6f; }));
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
    // Each request runs through about seven updates, yet two requests must give exactly two lines.
    // A request is therefore dealt with once and not tried again on the following updates.
    for (int i = 0; i < 2; ++i) {
        channel->panTarget = 0.5;
        channel->panPending = true;
        bench.Run(0.1);
    }
    EXPECT_EQ(log.Count("OpenAlRenderer::ChannelPanSlide: failed!"), 2);
}

TEST(OpenAlRenderer, LongVorbisStreamsAndShutsDownCleanly)
{
    // The Bench is held by pointer, and its renderer is destroyed below while the channel is still
    // referenced here.
    auto bench = std::make_unique<Bench>();
    Ptr<Sound::Channel2d> channel = bench->Channel("long.ogg");
    channel->loop = true;
    channel->Play();
    bench->Run(0.1);
    ASSERT_EQ(channel->state, Sound::Channel::STATE_PLAYING);
    ChannelRecord* record = bench->renderer->FindChannelRecord(channel.Get());
    EXPECT_TRUE(bench->renderer->IsStream(record));
    // For a streaming channel the handle is the stream's id, which is also an OpenAL source name,
    // so the state can be queried from it directly.
    EXPECT_EQ(record->handle, static_cast<uint32_t>(record->backendValue));
    EXPECT_NE(record->sourceRecord->memoryFile, 0u);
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
    // The renderer clears the channel's pointer to it, so a channel that outlives the renderer
    // isn't left with a dangling one.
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
    // Takes two parties: an update has to notice the stop and queue the stream, then the thread
    // has to delete it.
    EXPECT_TRUE(bench.RunUntil([&]() {
        return channel->state == Sound::Channel::STATE_STOPPED && bench.renderer->GetManager()->StreamCount() == 0u;
    }));
    // The sample's data goes once the sample goes, not with its stream.
    bench.Run(0.1);
    EXPECT_EQ(bench.renderer->GetManager()->MemoryFileCount(), 1u);
    // Unbinding the sample is what queues its memory file for deletion; the thread then carries it
    // out.
    bench.renderer->Unbind(channel->source.Get());
    EXPECT_TRUE(bench.RunUntil([&]() { return bench.renderer->GetManager()->MemoryFileCount() == 0u; }));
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
    // The source still counts as loaded although decoding failed, so the channel has an empty
    // buffer to play and no missing one.
    EXPECT_TRUE(bench.renderer->IsSourceLoaded(channel->source.Get()));
}

TEST(OpenAlRenderer, ListenerUpIsTheSecondColumnAndAnglesAreDegrees)
{
    Bench bench;
    // The three columns are distinct axes, so the values read back show which column was used for
    // which direction.
    Matrix3f orientation = Matrix3f::FromColumns(Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    bench.renderer->SetListener3dPosition(nullptr, Vector3f(1, 2, 3), orientation, Vector3f(0, 0, 0));
    ALfloat values[6] = {};
    alGetListenerfv(AL_ORIENTATION, values);
    // OpenAL returns the forward vector in values 0 to 2 and the up vector in 3 to 5. A 1 at index
    // 2 is therefore the third column as forward, and a 1 at index 4 the second column as up.
    EXPECT_EQ(values[2], 1.0f);
    EXPECT_EQ(values[4], 1.0f);
    alGetListenerfv(AL_POSITION, values);
    EXPECT_EQ(values[2], 3.0f);

    Ptr<Sound::Sample> sample(Sound::CreateSample(bench.renderer.get(), String("short.ogg")));
    Ptr<Sound::Channel3d> channel(new Sound::Channel3d());
    channel->source = sample.Get();
    // This channel is built by hand, so it has to be bound to the renderer before it can play.
    bench.renderer->BindChannel(channel.Get());
    channel->Play();
    bench.Run(0.05);
    ChannelRecord* record = bench.renderer->FindChannelRecord(channel.Get());
    ASSERT_NE(record->handle, 0u);
    // The angles are in radians: 2 * pi becomes 360 degrees, and 1.57 becomes about 89.95, which
    // reads back as 90 only when rounded and not cut off.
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

TEST(OpenAlRenderer, UnbindingALongSampleAndLoadingAnotherInOneStepKeepsBothSamplesData)
{
    Bench bench(false);
    ASSERT_TRUE(bench.initialised);
    OpenAlManager* manager = bench.renderer->GetManager();
    Ptr<Sound::Channel2d> first = bench.Channel("long.ogg");
    first->loop = true;
    first->Play();
    bench.Tick();
    ASSERT_EQ(first->state, Sound::Channel::STATE_PLAYING);
    ASSERT_EQ(manager->StreamCount(), 1u);
    // Remembered to prove further down that the second sample receives the same buffer name.
    const uint32_t firstBuffer = bench.renderer->FindSourceRecord(first->source.Get())->sampleHandle;

    // A music switch in one frame: the old sample goes, the new one loads and
    // plays, all before the stream thread steps.
    bench.renderer->Unbind(first->source.Get());
    Ptr<Sound::Channel2d> second = bench.Channel("other.ogg");
    second->loop = true;
    second->Play();
    bench.Tick();
    ASSERT_EQ(second->state, Sound::Channel::STATE_PLAYING);
    SourceRecord* record = bench.renderer->FindSourceRecord(second->source.Get());
    // The test depends on this reuse. With equal buffer names, data looked up or deleted by buffer
    // name would mix up the two samples, so the removal must go by something unique to the old
    // one.
    ASSERT_EQ(record->sampleHandle, firstBuffer) << "OpenAL hands the freed buffer name out again";

    bench.Step(0.01);
    EXPECT_EQ(manager->StreamCount(), 1u) << "the old stream goes, the new one stays";
    // A count of 0 would mean that the pending removal had taken the new sample's data, and 2 that
    // the old data had stayed.
    EXPECT_EQ(manager->MemoryFileCount(), 1u) << "the new sample keeps its data";
    ChannelRecord* playing = bench.renderer->FindChannelRecord(second.Get());
    EXPECT_TRUE(bench.renderer->IsStream(playing));
    EXPECT_TRUE(bench.renderer->ChannelIsPlaying(playing));

    // Played again, the new sample streams from its own data.
    second->Stop();
    bench.Tick();
    // The stopped stream is deleted in this step, so the next Play has to create a new one.
    bench.Step(0.01);
    ASSERT_EQ(manager->StreamCount(), 0u);
    second->Play();
    bench.Tick();
    ASSERT_EQ(second->state, Sound::Channel::STATE_PLAYING);
    playing = bench.renderer->FindChannelRecord(second.Get());
    ASSERT_TRUE(bench.renderer->IsStream(playing));
    ALint queued = 0;
    alGetSourcei(playing->handle, AL_BUFFERS_QUEUED, &queued);
    // A full queue shows that the new sample's data was found and decoded.
    EXPECT_EQ(queued, OpenAlVorbisStream::kBufferCount);
}

TEST(OpenAlRenderer, ASlideOfAStoppedChannelDoesNotCarryOnInTheNextChannelGivenItsSource)
{
    Bench bench(false);
    ASSERT_TRUE(bench.initialised);
    Ptr<Sound::Channel2d> sliding = bench.Channel("short.ogg");
    sliding->loop = true;
    sliding->Play();
    bench.Tick();
    ASSERT_EQ(sliding->state, Sound::Channel::STATE_PLAYING);
    sliding->pitchStart = 1.0f;
    sliding->pitchTarget = 2.0f;
    sliding->pitchSlideTime = 10.0;
    // Start, target and time are fields of the channel; this flag makes the next update start the
    // slide with them.
    sliding->pitchPending = true;
    bench.Tick();
    bench.Step(0.0);
    bench.Step(5.0);
    // Halfway through the ten seconds: 1.0 + (2.0 - 1.0) * 5 / 10 = 1.5.
    ASSERT_NEAR(bench.Pitch(sliding.Get()), 1.5f, 1e-5f) << "the slide runs";
    // Kept for comparison, because the channel's handle is cleared once it stops.
    const uint32_t name = bench.renderer->FindChannelRecord(sliding.Get())->handle;

    sliding->Stop();
    // The update gives the source back, and must also cancel the ramp that still targets its name.
    bench.Tick();
    Ptr<Sound::Channel2d> next = bench.Channel("short.ogg");
    next->loop = true;
    next->Play();
    bench.Tick();
    ASSERT_EQ(next->state, Sound::Channel::STATE_PLAYING);
    ASSERT_EQ(bench.renderer->FindChannelRecord(next.Get())->handle, name)
        << "OpenAL hands the freed source name out again";
    // Another ten seconds would have taken the old slide to 2.0, so a ramp left over from it would
    // show in the new channel's pitch.
    bench.Step(5.0);
    bench.Step(5.0);
    EXPECT_EQ(bench.Pitch(next.Get()), 1.0f);
    EXPECT_EQ(bench.renderer->GetManager()->Ramps().RunningCount(), 0u);
}

TEST(OpenAlRenderer, VolumeOfAPlayingChannelReplacesARunningFade)
{
    Bench bench(false);
    ASSERT_TRUE(bench.initialised);
    Ptr<Sound::Channel2d> channel = bench.Channel("short.ogg");
    channel->loop = true;
    channel->Play();
    bench.Tick();
    bench.Step(0.0);
    ChannelRecord* record = bench.renderer->FindChannelRecord(channel.Get());
    ASSERT_FLOAT_EQ(bench.Gain(channel.Get()), 1.0f);
    const float from = 0.0f, to = 1.0f, duration = 10.0f;
    // A slow fade, so that it is certainly still running when the volume is changed.
    bench.renderer->ChannelVolumeSlide(record, &from, &to, &duration);
    bench.Step(0.0);
    ASSERT_FLOAT_EQ(bench.Gain(channel.Get()), 0.0f);

    // Queued, not set: the thread applies it, and it ends the fade.
    const float volume = 0.6f, pan = -2.0f, frequency = -1.0f;
    bench.renderer->ChannelSetParams(record, &volume, &pan, &frequency);
    EXPECT_FLOAT_EQ(bench.Gain(channel.Get()), 0.0f);
    bench.Step(2.5);
    // The fade alone would have reached 0.25 here. The second step below checks that it doesn't
    // return, since it would then give 0.5.
    EXPECT_FLOAT_EQ(bench.Gain(channel.Get()), 0.6f);
    bench.Step(2.5);
    EXPECT_FLOAT_EQ(bench.Gain(channel.Get()), 0.6f);
}

TEST(OpenAlRenderer, AFadeToTheVolumeAChannelHasLeavesARunningFadeAlone)
{
    Bench bench(false);
    ASSERT_TRUE(bench.initialised);
    Ptr<Sound::Channel2d> channel = bench.Channel("short.ogg");
    channel->loop = true;
    channel->Play();
    bench.Tick();
    ChannelRecord* record = bench.renderer->FindChannelRecord(channel.Get());
    const float from = 0.0f, to = 1.0f, duration = 10.0f;
    bench.renderer->ChannelVolumeSlide(record, &from, &to, &duration);
    bench.Step(0.0);
    ASSERT_FLOAT_EQ(bench.Gain(channel.Get()), 0.0f);
    // The channel is at 0 already: nothing is queued, so the fade runs on.
    const float unknown = -1.0f, same = 0.0f, shortly = 2.0f;
    bench.renderer->ChannelVolumeSlide(record, &unknown, &same, &shortly);
    bench.Step(2.5);
    // 2.5 of 10 seconds from 0 to 1 gives 0.25. Had the second slide replaced the fade, the gain
    // would have stayed at 0.
    EXPECT_NEAR(bench.Gain(channel.Get()), 0.25f, 1e-6f);
    // Towards another volume it replaces the running fade, from where it is.
    const float other = 0.75f;
    bench.renderer->ChannelVolumeSlide(record, &unknown, &other, &shortly);
    bench.Step(0.0);
    // With no time passed the new slide gives its start, which was taken from the current gain, so
    // there is no jump.
    EXPECT_NEAR(bench.Gain(channel.Get()), 0.25f, 1e-6f);
    bench.Step(1.0);
    // Halfway through the two seconds from 0.25 to 0.75: 0.25 + 0.5 * 1 / 2 = 0.5. The old fade
    // would have given 0.35.
    EXPECT_NEAR(bench.Gain(channel.Get()), 0.5f, 1e-6f);
}

} // namespace OpenAlRendererTestLocal
