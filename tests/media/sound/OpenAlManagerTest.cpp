/*
 * Checks how the manager loads samples, runs streams and applies gain and pitch ramps, using real
 * OpenAL calls on a silent device. A sample's bytes are either decoded into its buffer or kept as
 * a memory file, from which a stream is made, prepared and stepped. Ramps, cancels and deletions
 * are queued and take effect in a later step. Tests mostly call that step themselves, so results
 * don't depend on thread timing; where the real thread runs, they poll or shut the manager down. A
 * context must be current before OpenAL names are made, and it is declared first so that it goes
 * last.
 */
#include "media/sound/OpenAlManager.h"

#include "core/system/LogCategories.h"
#include "media/sound/SoundRenderer.h"
#include "media/sound/SoundSource.h"
#include "platform/audio/OggVorbis.h"
#include "support/LogCapture.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace OpenAlManagerTestLocal {

using namespace Ro3;

// An OpenAL context on the silent output for the test's life.
struct Context {
    Context()
    {
        // The last argument keeps a driver already chosen in the environment. This has to come
        // before the device is opened, because OpenAL Soft reads the variable when it starts up.
        setenv("ALSOFT_DRIVERS", "null", 0);
        device = alcOpenDevice(nullptr);
        // A missing device leaves both handles null instead of failing here; a test can then
        // assert on context before it relies on OpenAL.
        context = device != nullptr ? alcCreateContext(device, nullptr) : nullptr;
        if (context != nullptr)
            alcMakeContextCurrent(context);
    }
    ~Context()
    {
        // A context must not be current while it is destroyed, and a device can be closed only
        // after its contexts are gone, hence this order.
        alcMakeContextCurrent(nullptr);
        if (context != nullptr)
            alcDestroyContext(context);
        if (device != nullptr)
            alcCloseDevice(device);
    }
    ALCdevice* device;
    ALCcontext* context;
};

// Mono, so a decoded tone takes rate * seconds * 2 bytes as 16-bit samples. The low default rate
// keeps the tones of 30 seconds and more small.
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
        // This is a plain pointer into the sample, so the sample member has to live as long as the
        // record.
        record.source = sample.Get();
        // The new buffer name holds no data yet. A size of 0 later on therefore means that nothing
        // was decoded into it.
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        record.sampleHandle = buffer;
    }
    // Needs the context still current, so a Record is declared after the Context in a test.
    ~Record()
    {
        ALuint buffer = record.sampleHandle;
        alDeleteBuffers(1, &buffer);
    }
    Ptr<Sound::Sample> sample;
    SourceRecord record;
};

// Gives the size in bytes, and 0 for a buffer that never received data, which is how the tests
// tell a streamed or refused sample from a decoded one.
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
    // The limit itself still counts as short: 30.0 s is decoded, while 30.01 s, 80 samples more at
    // 8000 Hz, is streamed.
    for (const Case c : {Case{30.0, false}, Case{30.01, true}, Case{2.0, false}}) {
        // A new manager for each case, so the memory file count below belongs to this sample
        // alone.
        OpenAlManager manager;
        Record sample;
        const std::vector<uint8_t> bytes = OggTone(c.seconds);
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(manager.InitSourceData(static_cast<int32_t>(bytes.size()), &sample.record, bytes.data()))
            << c.seconds;
        EXPECT_EQ(sample.record.memoryFile != 0, c.streamed) << c.seconds;
        EXPECT_EQ(manager.MemoryFileCount(), c.streamed ? 1u : 0u);
        if (c.streamed) {
            // A streamed sample leaves its own buffer empty; the sound lives in the memory file.
            EXPECT_EQ(BufferSize(sample.record.sampleHandle), 0);
        } else {
            // Two bytes per mono sample: 2.0 s gives 16000 samples and 32000 bytes, 30.0 s gives
            // 480000 bytes. Adding 0.5 rounds the product to the nearest sample before the cast.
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
    // The wave data is well formed, but the duration is read through the Vorbis decoder, which
    // can't open it. No positive duration comes back, so loading stops before a memory file is
    // made.
    EXPECT_FALSE(manager.InitSourceData(static_cast<int32_t>(wave.size()), &sample.record, wave.data()));
    // The text is matched letter by letter, so its spelling has to follow the logged message.
    EXPECT_TRUE(log.Contains("OpenAlVorbisStream::GetDurrationFromMemory: vorbis could not be opened"));
    EXPECT_TRUE(log.Contains("OpenAlManager::InitSourceData: durration <= 0"));
    EXPECT_EQ(sample.record.memoryFile, 0u);
    // An id of 0 stands for no stream, and a null memory file yields it.
    EXPECT_EQ(manager.CreateVorbisStream(nullptr), 0u);
}

TEST(OpenAlManager, GainRampIsInterpolatedOnTheRampClockAndReplacedAtOnce)
{
    OpenAlEffectManager ramps;
    double step = 0.0;
    // The clock returns the seconds since the last reading, not a running time. Captured by
    // reference, step lets the test choose how far the next Apply moves.
    ramps.SetClock([&step]() { return step; });
    std::vector<std::pair<uint32_t, float>> applied;
    // The applier stands in for OpenAL, so this test needs no context. Returning true keeps the
    // ramp alive; returning false ends it.
    ramps.SetApplier([&applied](uint32_t source, int32_t, float value) {
        applied.emplace_back(source, value);
        return true;
    });
    RampRecord ramp;
    ramp.owner = 1;
    ramp.source = 5;
    ramp.start = 0.2f;
    ramp.target = 1.0f;
    ramp.duration = 2.0f;
    ramps.Add(ramp);
    step = 1.0;
    ramps.Apply();
    ASSERT_EQ(applied.size(), 1u);
    // Halfway through: 0.2 + (1.0 - 0.2) * 1.0 / 2.0 = 0.6.
    EXPECT_FLOAT_EQ(applied[0].second, 0.6f);
    // A new ramp of the same kind for the source replaces the running one.
    RampRecord replacing = ramp;
    replacing.start = 0.5f;
    replacing.target = 0.5f;
    // With no duration the ramp gives its target on the next Apply and is then finished, even
    // though the clock stands still. Had the old ramp survived, a third value would have been
    // applied.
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
    // This kind is neither gain nor pitch, so Add ignores it and two of the three ramps below are
    // left running.
    other.kind = 7;
    ramps.Add(ramp);
    ramps.Add(pitch);
    ramps.Add(other);
    EXPECT_EQ(ramps.RunningCount(), 2u);
    // Both ramps have run 0.5 of their 2 seconds, so it is the refused value that ends them, not
    // their duration.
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
    ramp.owner = 1;
    ramp.source = source;
    // Start and target are equal, so the gain comes out as 0.3 wherever in the ramp the thread
    // happens to be.
    ramp.start = 0.3f;
    ramp.target = 0.3f;
    // Queued before the thread exists: the request has to wait in the queue and be picked up once
    // the thread runs.
    manager.QueueRamp(ramp);
    ASSERT_TRUE(manager.StartThread());
    ALfloat gain = 1.0f;
    // Polls for about 3 seconds at least (300 waits of 10 ms) and leaves as soon as the gain
    // arrives. A new source has gain 1.0, so reading 0.3 proves that the ramp reached it.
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
    // Declared before file, so it is destroyed after it.
    std::vector<uint8_t> bytes;
    std::unique_ptr<SoundMemoryFile> file;
};

// Plays the part of the stream thread: steps the manager about every 10 ms until the condition
// holds, for example up to 300 times for 3.0 seconds. It returns true at the first success, so a
// caller that expects false is checking that something did not happen at any step in that time.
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
    // An id the manager never gave out is not taken for a stream.
    EXPECT_FALSE(manager.IsStream(id + 1000));
    EXPECT_TRUE(manager.IsStreamStopped(id)) << "a new stream is stopped";
    ASSERT_TRUE(manager.PreparePlayback(id, false));
    EXPECT_FALSE(manager.IsStreamStopped(id));
    // The 0.3 s tone leaves ample room within 3 seconds. The stream has to play its queued buffers
    // to the end before it reports that it stopped.
    EXPECT_TRUE(Within(manager, 3.0, [&]() { return manager.IsStreamStopped(id); }));
    // Deletion is only requested here; the stream is removed by the next step.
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
    // One second is about five times the length of the 0.2 s tone, so without rewinding the stream
    // would run dry and stop well within it.
    EXPECT_FALSE(Within(manager, 1.0, [&]() { return manager.IsStreamStopped(id); }));
    EXPECT_TRUE(log.Contains("OpenAlVorbisStream::Stream: tone looping - rewind file"));
    ALint state = 0;
    // The stream id is also the name of its OpenAL source, so it can be passed to OpenAL directly.
    alGetSourcei(id, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    // Stopped by the renderer, it stays stopped.
    manager.MarkStopped(id);
    alSourceStop(id);
    // 20 steps of 10 ms cover the tone's whole length, which gives a wrong restart time to show.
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
    // No samples are added, so the encoded file has valid headers but no sound to decode.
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
    // Starts at -1 so that a query that fails, and writes nothing, can't pass for an empty queue.
    ALint queued = -1;
    alGetSourcei(id, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 0);
    EXPECT_TRUE(Within(manager, 1.0, [&]() { return manager.IsStreamStopped(id); }));
}

TEST(OpenAlManager, MemoryFilesGoAfterTheirStreamsAndAtShutdown)
{
    Context context;
    // Held by pointer so that the test can destroy the manager at a chosen moment, with the
    // context still current and the log being captured.
    auto manager = std::make_unique<OpenAlManager>();
    Record sample;
    // 31 seconds is over the limit for decoding, so the sample gets a memory file to stream from.
    const std::vector<uint8_t> bytes = OggTone(31.0);
    ASSERT_TRUE(manager->InitSourceData(static_cast<int32_t>(bytes.size()), &sample.record, bytes.data()));
    const uint32_t id = manager->CreateSampleStream(sample.record.memoryFile);
    ASSERT_TRUE(manager->PreparePlayback(id, true));
    // The file is queued for deletion ahead of the stream that reads it; a single step still has
    // to remove both.
    manager->QueueMemoryFileDeletion(sample.record.memoryFile);
    manager->QueueStreamDeletion(id);
    manager->Step();
    EXPECT_EQ(manager->StreamCount(), 0u);
    EXPECT_EQ(manager->MemoryFileCount(), 0u);

    // What is left when the manager goes is deleted with it, thread and all.
    Record other;
    ASSERT_TRUE(manager->InitSourceData(static_cast<int32_t>(bytes.size()), &other.record, bytes.data()));
    const uint32_t second = manager->CreateSampleStream(other.record.memoryFile);
    ASSERT_TRUE(manager->PreparePlayback(second, false));
    ASSERT_TRUE(manager->StartThread());
    EXPECT_TRUE(manager->IsThreadRunning());
    // The capture has to be in place before the reset, since the lines are written while the
    // manager shuts down. The name long.ogg in them is the one that Record gave its sample.
    LogCapture log(gLogSound, LOG_DEBUG);
    manager.reset();
    EXPECT_TRUE(log.Contains("OpenAlVorbisStream: Delete long.ogg ... done!"));
    EXPECT_TRUE(log.Contains("OpenAlManager Shutdown: ... done."));
}

// The Ogg page checksum: CRC-32 with the polynomial 0x04C11DB7, not
// reflected, starting from 0, over the page with its checksum field zeroed.
uint32_t OggPageChecksum(const uint8_t* page, size_t count)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        // Each byte enters at the top and is shifted out highest bit first. From 0, a byte of 1
        // becomes 0x01000000, reaches 0x80000000 after seven shifts, and the eighth shift drops
        // that bit and leaves 0x04C11DB7.
        crc ^= static_cast<uint32_t>(page[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// An Ogg Vorbis tone whose identification header claims another channel
// count, its first page's checksum made good again so the decoder takes it.
std::vector<uint8_t> OggToneClaimingChannels(double seconds, uint8_t channels)
{
    std::vector<uint8_t> bytes = OggTone(seconds);
    static const uint8_t kIdentification[7] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
    // The header is found by its type byte 1 and its name, so no fixed offset is assumed. An empty
    // result tells the caller that the bytes were not as expected.
    const auto found = std::search(bytes.begin(), bytes.end(), std::begin(kIdentification), std::end(kIdentification));
    if (bytes.size() < 27 || found == bytes.end())
        return {};
    // Type and name (7 bytes), then the version (4): the channel count follows.
    *(found + 11) = channels;
    // An Ogg page has 27 fixed header bytes, the last one counting the segments, then a table with
    // the size of each segment, then the data. One segment of 30 bytes gives 27 + 1 + 30 = 58.
    const size_t segments = bytes[26];
    size_t pageSize = 27 + segments;
    for (size_t i = 0; i < segments; ++i)
        pageSize += bytes[27 + i];
    // The checksum is stored in bytes 22 to 25 and is computed as if they were zero, so the old
    // value has to be cleared first.
    for (size_t i = 22; i < 26; ++i)
        bytes[i] = 0;
    const uint32_t crc = OggPageChecksum(bytes.data(), pageSize);
    // Stored lowest byte first. Only the first page was changed, so the later pages keep their own
    // checksums.
    for (size_t i = 0; i < 4; ++i)
        bytes[22 + i] = static_cast<uint8_t>(crc >> (8 * i));
    return bytes;
}

TEST(OpenAlManager, FilesOfMoreThanTwoChannelsAreRefusedWithALine)
{
    Context context;
    ASSERT_NE(context.context, nullptr);
    struct Case {
        double seconds;
        uint8_t channels;
    };
    // Short ones would be decoded, long ones streamed.
    for (const Case c : {Case{2.0, 3}, Case{2.0, 255}, Case{31.0, 3}, Case{31.0, 6}}) {
        // The cast makes the count print as a number; a uint8_t would be written as a character.
        SCOPED_TRACE(testing::Message() << c.seconds << " s, " << int(c.channels) << " channels");
        const std::vector<uint8_t> bytes = OggToneClaimingChannels(c.seconds, c.channels);
        ASSERT_FALSE(bytes.empty());
        std::unique_ptr<SoundMemoryFile> file(
            SoundMemoryFile::CopyOf(bytes.data(), static_cast<uint32_t>(bytes.size()), String("wide")));
        // The decoder takes the patched file: only our own check refuses it.
        ASSERT_GT(OpenAlVorbisStream::GetDurrationFromMemory(file.get()), 0.0);
        EXPECT_EQ(OpenAlVorbisStream::GetChannelsFromMemory(file.get()), c.channels);

        OpenAlManager manager;
        Record sample;
        LogCapture log(gLogSound);
        // Duration alone would let the sample through, as shown above. The channel count has to
        // stop it before a buffer is filled or a memory file is kept.
        EXPECT_FALSE(manager.InitSourceData(static_cast<int32_t>(bytes.size()), &sample.record, bytes.data()));
        EXPECT_TRUE(log.Contains("OpenAlManager::InitSourceData: long.ogg has " + std::to_string(c.channels) +
                                 " channels, only mono and stereo play"));
        EXPECT_EQ(sample.record.memoryFile, 0u);
        EXPECT_EQ(manager.MemoryFileCount(), 0u);
        EXPECT_EQ(BufferSize(sample.record.sampleHandle), 0);

        // Handed over directly, neither the decoder into a buffer nor a stream takes it.
        EXPECT_FALSE(OpenAlVorbisStream::CreatePcmBufferFromMemory(sample.record.sampleHandle, file.get()));
        EXPECT_EQ(BufferSize(sample.record.sampleHandle), 0);
        const uint32_t id = manager.CreateVorbisStream(file.get());
        ASSERT_NE(id, 0u);
        // Two outcomes are accepted: playback is refused, or it is accepted but the stream is
        // already stopped. A stream left playing would fail.
        EXPECT_FALSE(manager.PreparePlayback(id, false) && !manager.IsStreamStopped(id));
        ALint queued = -1;
        alGetSourcei(id, AL_BUFFERS_QUEUED, &queued);
        EXPECT_EQ(queued, 0);
    }
    // Mono and stereo still play.
    OpenAlManager manager;
    Record sample;
    const std::vector<uint8_t> stereo = EncodeOggVorbis(MakeTone(2, 8000, 1.0, 440.0, 0.5), 0.0f);
    EXPECT_TRUE(manager.InitSourceData(static_cast<int32_t>(stereo.size()), &sample.record, stereo.data()));
    // 8000 frames of two 16-bit samples make 32000 bytes.
    EXPECT_EQ(BufferSize(sample.record.sampleHandle), 8000 * 4);
}

TEST(OpenAlManager, RampValueMovesFromItsStartTowardsItsTarget)
{
    OpenAlEffectManager ramps;
    double step = 0.0;
    ramps.SetClock([&step]() { return step; });
    // Lies outside the ramp's range, so an Apply that sets nothing shows up in the first case.
    float applied = -1.0f;
    ramps.SetApplier([&applied](uint32_t, int32_t, float value) {
        applied = value;
        return true;
    });
    RampRecord ramp;
    ramp.owner = 3;
    ramp.source = 9;
    ramp.start = 0.2f;
    ramp.target = 1.0f;
    ramp.duration = 2.0f;
    ramps.Add(ramp);
    struct Case {
        double advance;
        float expected;
        size_t running;
    };
    // Clock steps of 0, 0.5, 1 and 0.5 s: 0, 0.5, 1.5 and 2 s into the ramp.
    for (const Case c : {Case{0.0, 0.2f, 1}, Case{0.5, 0.4f, 1}, Case{1.0, 0.8f, 1}, Case{0.5, 1.0f, 0}}) {
        step = c.advance;
        ramps.Apply();
        EXPECT_NEAR(applied, c.expected, 1e-6f);
        EXPECT_EQ(ramps.RunningCount(), c.running);
    }
}

TEST(OpenAlManager, AnInvalidSourceNameEndsARampOtherErrorsDoNot)
{
    Context context;
    ASSERT_NE(context.context, nullptr);
    ALuint source = 0;
    alGenSources(1, &source);
    ALuint gone = 0;
    alGenSources(1, &gone);
    // Made while the other source exists and then deleted, this name differs from the live one and
    // is no longer valid.
    alDeleteSources(1, &gone);
    {
        LogCapture log(gLogSound);
        EXPECT_FALSE(OpenAlEffectManager::ApplyValue(gone, RampRecord::GAIN, 0.5f));
        EXPECT_TRUE(log.Contains("OpenAlEffectManager::ApplyValue: The specified source name is not valid."));
    }
    {
        LogCapture log(gLogSound);
        // OpenAL refuses a negative gain, but the source itself is still there, so the result
        // stays true and a ramp would carry on.
        EXPECT_TRUE(OpenAlEffectManager::ApplyValue(source, RampRecord::GAIN, -1.0f));
        EXPECT_TRUE(log.Contains("OpenAlEffectManager::ApplyValue: The value given is out of range."));
    }
    EXPECT_TRUE(OpenAlEffectManager::ApplyValue(source, RampRecord::PITCH, 1.5f));
    ALfloat pitch = 0.0f;
    alGetSourcef(source, AL_PITCH, &pitch);
    EXPECT_EQ(pitch, 1.5f);

    // Through the ramp table: the ramp of the deleted source ends at once,
    // the one whose value was refused runs on.
    OpenAlEffectManager ramps;
    // Time stands still, so neither ramp can end by reaching its duration; a drop in the count
    // must come from the applied value.
    ramps.SetClock([]() { return 0.0; });
    RampRecord ofGone;
    ofGone.owner = 1;
    ofGone.source = gone;
    ofGone.start = 0.1f;
    ofGone.target = 0.9f;
    ofGone.duration = 10.0f;
    RampRecord refused = ofGone;
    refused.owner = 2;
    refused.source = source;
    // Start and target are both negative, so every value along this ramp is out of range.
    refused.start = -1.0f;
    refused.target = -2.0f;
    ramps.Add(ofGone);
    ramps.Add(refused);
    ramps.Apply();
    EXPECT_EQ(ramps.RunningCount(), 1u);
    alDeleteSources(1, &source);
}

// The applier records values in place of OpenAL, so no context is needed and the source numbers
// are arbitrary.
TEST(OpenAlManager, CancelledRampsStopWhileOtherOwnersOfTheSameSourceGoOn)
{
    OpenAlManager manager;
    double step = 0.0;
    manager.Ramps().SetClock([&step]() { return step; });
    std::vector<std::pair<uint32_t, float>> applied;
    manager.Ramps().SetApplier([&applied](uint32_t source, int32_t, float value) {
        applied.emplace_back(source, value);
        return true;
    });
    RampRecord first;
    first.owner = 1;
    first.source = 7;
    first.start = 1.0f;
    first.target = 2.0f;
    first.duration = 10.0f;
    first.kind = RampRecord::PITCH;
    manager.QueueRamp(first);
    // The step moves the queued ramp into the running ones and applies its first value.
    manager.Step();
    ASSERT_EQ(applied.size(), 1u);
    // The source name goes to another owner: the first owner's ramp, and
    // one it queued before the cancel, never reach it again.
    RampRecord late = first;
    late.start = 3.0f;
    late.target = 3.0f;
    manager.QueueRamp(late);
    // Has to cover both the ramp already running for owner 1 and the one still waiting in the
    // queue.
    manager.CancelRamps(1);
    RampRecord second = first;
    second.owner = 2;
    second.start = 0.5f;
    second.target = 0.5f;
    second.duration = 0.0f;
    manager.QueueRamp(second);
    applied.clear();
    // Had the first ramp survived, it would now be at 1.0 + 1.0 * 5 / 10 = 1.5 and a second value
    // would be recorded.
    step = 5.0;
    manager.Step();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], std::make_pair(7u, 0.5f));
    applied.clear();
    // The ramp without duration ended with its single value, so a further step applies nothing.
    manager.Step();
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(manager.Ramps().RunningCount(), 0u);
}

TEST(OpenAlManager, AStreamKeepsReadingTheBytesOfAMemoryFileThatWasRemoved)
{
    Context context;
    ASSERT_NE(context.context, nullptr);
    OpenAlManager manager;
    Record sample;
    const std::vector<uint8_t> bytes = OggTone(31.0);
    ASSERT_TRUE(manager.InitSourceData(static_cast<int32_t>(bytes.size()), &sample.record, bytes.data()));
    const uint32_t id = manager.CreateSampleStream(sample.record.memoryFile);
    ASSERT_NE(id, 0u);
    // Looping keeps the stream from running out while the sample's data is removed.
    ASSERT_TRUE(manager.PreparePlayback(id, true));
    // The sample goes while its stream plays on.
    manager.QueueMemoryFileDeletion(sample.record.memoryFile);
    manager.Step();
    EXPECT_EQ(manager.MemoryFileCount(), 0u);
    ASSERT_EQ(manager.StreamCount(), 1u);
    // Played again from the start, it decodes the whole queue from those bytes.
    ASSERT_TRUE(manager.PreparePlayback(id, true));
    ALint queued = 0;
    alGetSourcei(id, AL_BUFFERS_QUEUED, &queued);
    // A full queue shows that all buffers were decoded again after the manager had dropped the
    // memory file, so the stream must keep the bytes alive itself.
    EXPECT_EQ(queued, OpenAlVorbisStream::kBufferCount);
    EXPECT_FALSE(manager.IsStreamStopped(id));
    // A memory file id is never one given before, so a new sample's data is
    // not taken for the old one's.
    Record next;
    ASSERT_TRUE(manager.InitSourceData(static_cast<int32_t>(bytes.size()), &next.record, bytes.data()));
    EXPECT_NE(next.record.memoryFile, sample.record.memoryFile);
    // The old id finds nothing, rather than the data of the new sample.
    EXPECT_EQ(manager.CreateSampleStream(sample.record.memoryFile), 0u);
    manager.QueueStreamDeletion(id);
    manager.Step();
    EXPECT_EQ(manager.StreamCount(), 0u);
    // What remains is the memory file of the second sample, whose deletion was not requested.
    EXPECT_EQ(manager.MemoryFileCount(), 1u);
}

} // namespace OpenAlManagerTestLocal
