#include "media/sound/OpenAlManager.h"

#include "core/system/LogCategories.h"
#include "media/sound/SoundRenderer.h"
#include "media/sound/SoundSource.h"
#include "platform/OggVorbis.h"
#include "support/LogCapture.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace OpenAlManagerTestLocal {

using namespace Ro3;

// An OpenAL context on the silent output for the test's life.
struct Context {
    Context()
    {
        setenv("ALSOFT_DRIVERS", "null", 0);
        device = alcOpenDevice(nullptr);
        context = device != nullptr ? alcCreateContext(device, nullptr) : nullptr;
        if (context != nullptr)
            alcMakeContextCurrent(context);
    }
    ~Context()
    {
        alcMakeContextCurrent(nullptr);
        if (context != nullptr)
            alcDestroyContext(context);
        if (device != nullptr)
            alcCloseDevice(device);
    }
    ALCdevice* device;
    ALCcontext* context;
};

std::vector<uint8_t> OggTone(double seconds, int32_t rate = 8000)
{
    return EncodeOggVorbis(MakeTone(1, rate, seconds, 440.0, 0.5), 0.0f);
}

// A record of a sample with an OpenAL buffer, as the renderer makes it.
struct Record {
    Record()
    {
        sample = new Sound::Sample();
        sample->SetName(String("long.ogg"));
        record.source = sample.Get();
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        record.sampleHandle = buffer;
    }
    ~Record()
    {
        ALuint buffer = record.sampleHandle;
        alDeleteBuffers(1, &buffer);
    }
    Ptr<Sound::Sample> sample;
    SourceRecord record;
};

ALint BufferSize(uint32_t buffer)
{
    ALint size = 0;
    alGetBufferi(buffer, AL_SIZE, &size);
    return size;
}

TEST(OpenAlManager, UpToThirtySecondsIsDecodedLongerIsStreamed)
{
    Context context;
    ASSERT_NE(context.context, nullptr);
    struct Case {
        double seconds;
        bool streamed;
    };
    for (const Case c : {Case{30.0, false}, Case{30.01, true}, Case{2.0, false}}) {
        OpenAlManager manager;
        Record sample;
        const std::vector<uint8_t> bytes = OggTone(c.seconds);
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(manager.InitSourceData(static_cast<int32_t>(bytes.size()), &sample.record, bytes.data()))
            << c.seconds;
        EXPECT_EQ(sample.record.memoryFile != nullptr, c.streamed) << c.seconds;
        EXPECT_EQ(manager.MemoryFileCount(), c.streamed ? 1u : 0u);
        if (c.streamed) {
            EXPECT_EQ(BufferSize(sample.record.sampleHandle), 0);
        } else {
            EXPECT_EQ(BufferSize(sample.record.sampleHandle), static_cast<ALint>(c.seconds * 8000 + 0.5) * 2);
        }
    }
}

TEST(OpenAlManager, OnlyVorbisLoads)
{
    Context context;
    OpenAlManager manager;
    Record sample;
    LogCapture log(gLogSound);
    const std::vector<uint8_t> wave = WriteWave(MakeTone(1, 8000, 0.5, 440.0, 0.5));
    EXPECT_FALSE(manager.InitSourceData(static_cast<int32_t>(wave.size()), &sample.record, wave.data()));
    EXPECT_TRUE(log.Contains("OpenAlVorbisStream::GetDurrationFromMemory: vorbis could not be opened"));
    EXPECT_TRUE(log.Contains("OpenAlManager::InitSourceData: durration <= 0"));
    EXPECT_EQ(sample.record.memoryFile, nullptr);
    EXPECT_EQ(manager.CreateVorbisStream(nullptr), 0u);
}

TEST(OpenAlManager, GainRampIsInterpolatedOnTheRampClockAndReplacedAtOnce)
{
    OpenAlEffectManager ramps;
    double step = 0.0;
    ramps.SetClock([&step]() { return step; });
    std::vector<std::pair<uint32_t, float>> applied;
    ramps.SetApplier([&applied](uint32_t source, int32_t, float value) {
        applied.emplace_back(source, value);
        return true;
    });
    RampRecord ramp;
    ramp.source = 5;
    ramp.start = 0.2f;
    ramp.target = 1.0f;
    ramp.duration = 2.0f;
    ramps.Add(ramp);
    step = 1.0;
    ramps.Apply();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_FLOAT_EQ(applied[0].second, 0.6f);
    // A new ramp of the same kind for the source replaces the running one.
    RampRecord replacing = ramp;
    replacing.start = 0.5f;
    replacing.target = 0.5f;
    replacing.duration = 0.0f;
    step = 0.0;
    ramps.Add(replacing);
    ramps.Apply();
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_FLOAT_EQ(applied[1].second, 0.5f);
    EXPECT_EQ(ramps.RunningCount(), 0u);
    // Pitch ramps run beside gain ramps; other kinds are dropped; a source
    // that went away ends its ramp.
    RampRecord pitch = ramp;
    pitch.kind = RampRecord::PITCH;
    RampRecord other = ramp;
    other.kind = 7;
    ramps.Add(ramp);
    ramps.Add(pitch);
    ramps.Add(other);
    EXPECT_EQ(ramps.RunningCount(), 2u);
    ramps.SetApplier([](uint32_t, int32_t, float) { return false; });
    step = 0.5;
    ramps.Apply();
    EXPECT_EQ(ramps.RunningCount(), 0u);
}

TEST(OpenAlManager, RampsReachTheSourceThroughTheThread)
{
    Context context;
    OpenAlManager manager;
    ALuint source = 0;
    alGenSources(1, &source);
    RampRecord ramp;
    ramp.source = source;
    ramp.start = 0.3f;
    ramp.target = 0.3f;
    manager.QueueRamp(ramp);
    ASSERT_TRUE(manager.StartThread());
    ALfloat gain = 1.0f;
    for (int i = 0; i < 300 && gain != 0.3f; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        alGetSourcef(source, AL_GAIN, &gain);
    }
    EXPECT_FLOAT_EQ(gain, 0.3f);
    alDeleteSources(1, &source);
}

// A streamed sample's memory file and a stream over it.
struct Streamed {
    explicit Streamed(double seconds) : bytes(OggTone(seconds, 22050))
    {
        file.reset(SoundMemoryFile::CopyOf(bytes.data(), static_cast<uint32_t>(bytes.size()), String("tone")));
    }
    std::vector<uint8_t> bytes;
    std::unique_ptr<SoundMemoryFile> file;
};

template <typename Condition>
bool Within(OpenAlManager& manager, double seconds, Condition condition)
{
    for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
        manager.Step();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

TEST(OpenAlManager, StreamWithoutLoopStopsAfterItsLastBuffer)
{
    Context context;
    OpenAlManager manager;
    Streamed streamed(0.3);
    const uint32_t id = manager.CreateVorbisStream(streamed.file.get());
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(manager.IsStream(id));
    EXPECT_FALSE(manager.IsStream(id + 1000));
    EXPECT_TRUE(manager.IsStreamStopped(id)) << "a new stream is stopped";
    ASSERT_TRUE(manager.PreparePlayback(id, false));
    EXPECT_FALSE(manager.IsStreamStopped(id));
    EXPECT_TRUE(Within(manager, 3.0, [&]() { return manager.IsStreamStopped(id); }));
    manager.QueueStreamDeletion(id);
    manager.Step();
    EXPECT_EQ(manager.StreamCount(), 0u);
}

TEST(OpenAlManager, LoopingStreamRewindsAndKeepsPlaying)
{
    Context context;
    OpenAlManager manager;
    Streamed streamed(0.2);
    const uint32_t id = manager.CreateVorbisStream(streamed.file.get());
    LogCapture log(gLogSound, LOG_DEBUG);
    ASSERT_TRUE(manager.PreparePlayback(id, true));
    EXPECT_FALSE(Within(manager, 1.0, [&]() { return manager.IsStreamStopped(id); }));
    EXPECT_TRUE(log.Contains("OpenAlVorbisStream::Stream: tone looping - rewind file"));
    ALint state = 0;
    alGetSourcei(id, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    // Stopped by the renderer, it stays stopped.
    manager.MarkStopped(id);
    alSourceStop(id);
    for (int i = 0; i < 20; ++i) {
        manager.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    alGetSourcei(id, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
    EXPECT_TRUE(manager.IsStreamStopped(id));
}

TEST(OpenAlManager, LoopingStreamOfNothingEnds)
{
    Context context;
    OpenAlManager manager;
    PcmSound silence;
    silence.channels = 1;
    silence.rate = 22050;
    const std::vector<uint8_t> bytes = EncodeOggVorbis(silence);
    ASSERT_FALSE(bytes.empty());
    std::unique_ptr<SoundMemoryFile> file(
        SoundMemoryFile::CopyOf(bytes.data(), static_cast<uint32_t>(bytes.size()), String("empty")));
    const uint32_t id = manager.CreateVorbisStream(file.get());
    ASSERT_NE(id, 0u);
    // Must return: nothing decodes between two rewinds.
    manager.PreparePlayback(id, true);
    ALint queued = -1;
    alGetSourcei(id, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 0);
    EXPECT_TRUE(Within(manager, 1.0, [&]() { return manager.IsStreamStopped(id); }));
}

TEST(OpenAlManager, MemoryFilesGoAfterTheirStreamsAndAtShutdown)
{
    Context context;
    auto manager = std::make_unique<OpenAlManager>();
    Record sample;
    const std::vector<uint8_t> bytes = OggTone(31.0);
    ASSERT_TRUE(manager->InitSourceData(static_cast<int32_t>(bytes.size()), &sample.record, bytes.data()));
    const uint32_t id = manager->CreateVorbisStream(static_cast<SoundMemoryFile*>(sample.record.memoryFile));
    ASSERT_TRUE(manager->PreparePlayback(id, true));
    manager->QueueMemoryFileDeletion(sample.record.sampleHandle);
    manager->QueueStreamDeletion(id);
    manager->Step();
    EXPECT_EQ(manager->StreamCount(), 0u);
    EXPECT_EQ(manager->MemoryFileCount(), 0u);

    // What is left when the manager goes is deleted with it, thread and all.
    Record other;
    ASSERT_TRUE(manager->InitSourceData(static_cast<int32_t>(bytes.size()), &other.record, bytes.data()));
    const uint32_t second = manager->CreateVorbisStream(static_cast<SoundMemoryFile*>(other.record.memoryFile));
    ASSERT_TRUE(manager->PreparePlayback(second, false));
    ASSERT_TRUE(manager->StartThread());
    EXPECT_TRUE(manager->IsThreadRunning());
    LogCapture log(gLogSound, LOG_DEBUG);
    manager.reset();
    EXPECT_TRUE(log.Contains("OpenAlVorbisStream: Delete long.ogg ... done!"));
    EXPECT_TRUE(log.Contains("OpenAlManager Shutdown: ... done."));
}

} // namespace OpenAlManagerTestLocal
