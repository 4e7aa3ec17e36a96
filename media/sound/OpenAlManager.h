#pragma once
// What the OpenAL renderer hands to a thread of its own: long Ogg Vorbis
// samples streamed through a queue of three OpenAL buffers, timed volume and
// pitch ramps, and the deletion of streams and sample data it gave up. The
// thread wakes every 10 ms. Two locks, never held together: the stream lock
// (streams, memory files and both deletion lists; a stream is prepared and
// fed only under it) and the ramp lock (the ramps waiting to start or to be
// cancelled, and the running ramps while they are applied).
//
// OpenAL hands a deleted buffer or source name out again at once, so nothing
// here is keyed by one: memory files and ramps carry ids of our own.
#include "core/text/String.h"
#include "platform/audio/OggVorbis.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace Ro3 {

struct SourceRecord;

// A change of an OpenAL source's gain or pitch over a time.
struct RampRecord {
    enum : int32_t { GAIN = 0, PITCH = 1 };
    // Who asked: the renderer's id of one channel reservation. Ramps are
    // kept and cancelled by it.
    uint32_t owner = 0;
    // Where the values go.
    uint32_t source = 0;
    float start = 0.0f;
    float target = 0.0f;
    float duration = 0.0f;
    int32_t kind = GAIN;
    // Seconds on the ramp clock.
    double startTime = 0.0;
};

// The running ramps, one per kind and owner; the thread's alone.
class OpenAlEffectManager {
public:
    // Seconds passed since the previous call; the default reads a steady clock.
    using Clock = std::function<double()>;
    // Sets a value on a source; false when the source is gone.
    using Applier = std::function<bool(uint32_t source, int32_t kind, float value)>;

    OpenAlEffectManager();
    void SetClock(Clock clock) { mClock = std::move(clock); }
    void SetApplier(Applier applier) { mApplier = std::move(applier); }

    // Starts the ramp now, replacing one of the same kind for the same owner.
    // Other kinds are dropped.
    void Add(const RampRecord& ramp);
    // Drops the owner's ramps of both kinds.
    void Cancel(uint32_t owner);
    // Applies the gain ramps, then the pitch ramps, and drops those that ended.
    void Apply();
    // alSourcef of AL_GAIN or AL_PITCH; false when the source is not valid.
    static bool ApplyValue(uint32_t source, int32_t kind, float value);

    double Now();
    size_t RunningCount() const { return mGain.size() + mPitch.size(); }

private:
    void ApplyTable(std::map<uint32_t, RampRecord>& table, double now);

    std::map<uint32_t, RampRecord> mGain;
    std::map<uint32_t, RampRecord> mPitch;
    std::vector<uint32_t> mFinished;
    Clock mClock;
    Applier mApplier;
    double mRampClock;
};

// One OpenAL source fed from an Ogg Vorbis memory file through three buffers.
class OpenAlVorbisStream {
public:
    static constexpr int32_t kBufferCount = 3;
    static constexpr int32_t kChunkBytes = 32768;

    // Takes the memory file (a shared copy) and makes the OpenAL source; the
    // id (the source's name) is 0 when none could be made.
    explicit OpenAlVorbisStream(SoundMemoryFile* file);
    // Closes the decoder, stops the source, deletes buffers and source.
    ~OpenAlVorbisStream();
    OpenAlVorbisStream(const OpenAlVorbisStream&) = delete;
    OpenAlVorbisStream& operator=(const OpenAlVorbisStream&) = delete;

    // Opens the decoder and makes the three buffers; refuses what is not
    // mono or stereo.
    bool Open();
    // From the start, queued and played.
    bool PreparePlayback(bool loop);
    // Fills one buffer; false at the end of the data or on an error.
    bool Stream(uint32_t buffer);
    // Refills what was played, restarts a source that ran dry too early.
    void Update();

    // The length of an Ogg Vorbis memory file in seconds; -1 when it cannot
    // be opened.
    static double GetDurrationFromMemory(SoundMemoryFile* file);
    // Decodes the whole file into the buffer.
    static bool CreatePcmBufferFromMemory(uint32_t buffer, SoundMemoryFile* file);
    // The channel count of an Ogg Vorbis memory file; 0 when it cannot be opened.
    static int32_t GetChannelsFromMemory(SoundMemoryFile* file);
    // OpenAL plays 16-bit mono and stereo data only; anything wider sent as
    // stereo is garbled and grows with the channel count.
    static bool IsPlayableChannelCount(int32_t channels) { return channels == 1 || channels == 2; }

    uint32_t GetId() const { return mId; }
    bool IsActive() const { return mActive; }
    bool IsStopped() const { return mStopped.load(); }
    void SetStopped(bool stopped) { mStopped.store(stopped); }
    bool IsLooping() const { return mLoop; }
    const String& GetName() const { return mName; }
    int32_t GetBufferCount() const { return static_cast<int32_t>(mBuffers.size()); }
    uint32_t GetFormat() const { return mFormat; }
    uint32_t GetRate() const { return mRate; }

private:
    void Rewind();

    uint32_t mId;
    SoundMemoryFile* mFile;
    std::vector<uint32_t> mBuffers;
    OggVorbis_File mVorbis;
    bool mDecoderOpen;
    uint32_t mFormat;
    uint32_t mRate;
    int32_t mSection;
    int32_t mChannels;
    bool mLoop;
    bool mActive;
    // Written by the main thread, read by the stream thread.
    std::atomic<bool> mStopped;
    String mName;
    // Bytes decoded since the last rewind: a looping stream that decodes
    // nothing between two rewinds has nothing to play.
    size_t mDecodedSinceRewind;
};

class OpenAlManager {
public:
    OpenAlManager();
    // Stops the thread, then deletes every stream and memory file left.
    ~OpenAlManager();
    OpenAlManager(const OpenAlManager&) = delete;
    OpenAlManager& operator=(const OpenAlManager&) = delete;

    // The whole sound file of a sample: up to 30 s decoded into the record's
    // buffer, longer kept for streaming (the record's memory file id).
    // Files of more than two channels are refused.
    bool InitSourceData(int32_t count, SourceRecord* record, const uint8_t* bytes);
    // A stream over a shared copy of the memory file; its id, 0 on failure.
    uint32_t CreateVorbisStream(SoundMemoryFile* file);
    // A stream over the kept memory file of that id; 0 when there is none.
    uint32_t CreateSampleStream(uint32_t memoryFile);
    bool IsStream(uint32_t id);
    // Prepares and plays the stream from its start, under the stream lock.
    bool PreparePlayback(uint32_t id, bool loop);
    // True for a stream that was stopped or played through; false for any other id.
    bool IsStreamStopped(uint32_t id);
    void MarkStopped(uint32_t id);
    void QueueStreamDeletion(uint32_t id);
    // The kept memory file goes at the next step; streams reading it keep
    // its bytes until they are deleted.
    void QueueMemoryFileDeletion(uint32_t memoryFile);
    void QueueRamp(const RampRecord& ramp);
    // The owner's ramps, running or waiting, are dropped before the next
    // ramp is applied.
    void CancelRamps(uint32_t owner);

    // Starts the thread; false when it cannot be made.
    bool StartThread();
    bool IsThreadRunning() const { return !mThreadFinished.load(); }
    // One pass of the thread's work (tests call it without the thread).
    void Step();

    OpenAlEffectManager& Ramps() { return mRamps; }
    size_t StreamCount();
    size_t MemoryFileCount();

private:
    void ThreadLoop();
    uint32_t CreateStreamLocked(SoundMemoryFile* file);

    std::mutex mStreamLock;
    std::mutex mRampLock;
    OpenAlEffectManager mRamps;
    std::atomic<bool> mStopRequested;
    std::atomic<bool> mThreadFinished;
    std::map<uint32_t, OpenAlVorbisStream*> mStreams;
    std::vector<uint32_t> mStreamDeletions;
    std::map<uint32_t, SoundMemoryFile*> mMemoryFiles;
    uint32_t mLastMemoryFile;
    std::vector<uint32_t> mMemoryFileDeletions;
    std::vector<RampRecord> mPendingRamps;
    std::vector<uint32_t> mCancelledOwners;
    std::thread mThread;
};

} // namespace Ro3
