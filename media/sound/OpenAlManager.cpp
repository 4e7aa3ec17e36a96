/*
 * Plays Ogg Vorbis sounds through OpenAL, either decoded whole into one buffer or streamed in
 * chunks, and moves the gain and pitch of sources over time. Loading measures a sound's length to
 * choose between the two ways, and a streamed sound stays in a table of memory files from which
 * streams are created. A background thread repeats Step, which applies ramps, refills the streams'
 * buffers and carries out queued deletions. Other threads reach this state through two mutexes,
 * one for the ramp queues and one for the streams, memory files and deletion lists.
 */
#include "media/sound/OpenAlManager.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "media/sound/SoundRenderer.h"
#include "media/sound/SoundSource.h"

#include <AL/al.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace Ro3 {

namespace {

// In seconds. A sound of exactly 30.0 s is still decoded whole; one of 30.1 s is streamed.
constexpr double kLongestDecoded = 30.0;
// The pause between two steps, so ramps move in jumps of roughly 10 ms, and a stream's played
// buffers wait at least that long between refills.
constexpr auto kThreadStep = std::chrono::milliseconds(10);

const char* NameOf(const String& name) { return name.GetText(); }

} // namespace

// --- ramps ---

OpenAlEffectManager::OpenAlEffectManager() : mApplier(&OpenAlEffectManager::ApplyValue), mRampClock(0.0)
{
    // The last reading lives behind a shared pointer, so copies of the lambda share it. Each call
    // returns the seconds since the call before, and the first one counts from construction.
    auto last = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    mClock = [last]() {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - *last).count();
        *last = now;
        return seconds;
    };
}

// Adds the time since the last call to a running total, so ramps are timed on a clock that starts
// near 0. Calls that find 0.01 s and then 0.02 s elapsed return 0.01 and 0.03.
double OpenAlEffectManager::Now()
{
    mRampClock += mClock();
    return mRampClock;
}

// Starts a ramp at the moment it is taken in, not when it was queued. There is one gain and one
// pitch ramp per owner: a new one replaces the running one of its kind and leaves the other alone.
// Other kinds are ignored.
void OpenAlEffectManager::Add(const RampRecord& ramp)
{
    if (ramp.kind != RampRecord::GAIN && ramp.kind != RampRecord::PITCH)
        return;
    RampRecord started = ramp;
    started.startTime = Now();
    (ramp.kind == RampRecord::GAIN ? mGain : mPitch)[ramp.owner] = started;
}

void OpenAlEffectManager::Cancel(uint32_t owner)
{
    mGain.erase(owner);
    mPitch.erase(owner);
}

void OpenAlEffectManager::Apply()
{
    const double now = Now();
    ApplyTable(mGain, now);
    ApplyTable(mPitch, now);
}

void OpenAlEffectManager::ApplyTable(std::map<uint32_t, RampRecord>& table, double now)
{
    mFinished.clear();
    for (auto& entry : table) {
        const RampRecord& ramp = entry.second;
        float value = ramp.target;
        bool finished = true;
        if (now < ramp.startTime + ramp.duration) {
            const double t = std::max(0.0, (now - ramp.startTime) / ramp.duration);
            value = static_cast<float>((1.0 - t) * ramp.start + t * ramp.target);
            finished = false;
        }
        // A ramp whose source is gone is finished too.
        if (!mApplier(ramp.source, ramp.kind, value))
            finished = true;
        if (finished)
            mFinished.push_back(entry.first);
    }
    // Erased after the walk, because erasing the current entry inside the range loop would
    // invalidate its iterator.
    for (uint32_t source : mFinished)
        table.erase(source);
}

// Returns false just for an invalid source name, which ends the ramp. Other errors are logged and
// the ramp goes on, so the next step tries again.
bool OpenAlEffectManager::ApplyValue(uint32_t source, int32_t kind, float value)
{
    // OpenAL keeps the first error until it is read. This read discards an older one, so that the
    // check below sees the result of alSourcef alone.
    alGetError();
    alSourcef(source, kind == RampRecord::GAIN ? AL_GAIN : AL_PITCH, value);
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR)
        return true;
    LogErrorTo(gLogSound, "OpenAlEffectManager::ApplyValue: error! channelID: %d", static_cast<int>(source));
    switch (error) {
    case AL_INVALID_NAME:
        LogErrorTo(gLogSound, "OpenAlEffectManager::ApplyValue: The specified source name is not valid.");
        return false;
    case AL_INVALID_ENUM:
        LogErrorTo(gLogSound, "OpenAlEffectManager::ApplyValue: The specified parameter is not valid.");
        break;
    case AL_INVALID_VALUE:
        LogErrorTo(gLogSound, "OpenAlEffectManager::ApplyValue: The value given is out of range.");
        break;
    case AL_INVALID_OPERATION:
        LogErrorTo(gLogSound, "OpenAlEffectManager::ApplyValue: There is no current context.");
        break;
    default: break;
    }
    return true;
}

// --- streams ---

OpenAlVorbisStream::OpenAlVorbisStream(SoundMemoryFile* file)
    : mId(0), mFile(file), mVorbis(), mDecoderOpen(false), mFormat(AL_FORMAT_STEREO16), mRate(0), mSection(-1),
      mChannels(0), mLoop(false), mActive(false), mStopped(true), mDecodedSinceRewind(0)
{
    // Takes ownership of the file, which the destructor deletes. If no source can be had, mId
    // stays 0, and CreateStreamLocked reads that as failure.
    if (mFile != nullptr)
        mName = mFile->name;
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        LogErrorTo(gLogSound, "OpenAlVorbisStream::OpenAlVorbisStream: no channel could be allocated");
        if (error == AL_INVALID_VALUE)
            LogErrorTo(gLogSound, "OpenAlVorbisStream::OpenAlVorbisStream: There are not enough non-memory resources.");
        else if (error == AL_INVALID_OPERATION)
            LogErrorTo(gLogSound, "OpenAlVorbisStream::OpenAlVorbisStream: There is no context to create sources in.");
        else if (error == AL_OUT_OF_MEMORY)
            LogErrorTo(gLogSound, "OpenAlVorbisStream::OpenAlVorbisStream: There is not enough memory.");
        return;
    }
    mId = source;
}

// Tears down in order of dependence: the decoder before the file it reads, and the source's hold
// on its buffers before the buffers themselves.
OpenAlVorbisStream::~OpenAlVorbisStream()
{
    LogInfoTo(gLogSound, "OpenAlVorbisStream: Delete %s ...", NameOf(mName));
    if (mDecoderOpen)
        ov_clear(&mVorbis);
    mDecoderOpen = false;
    if (mId != 0) {
        // OpenAL refuses to delete a buffer that is still attached to a source. Stopping the
        // source and setting buffer 0 empties its queue first.
        alSourceStop(mId);
        alSourcei(mId, AL_BUFFER, 0);
    }
    const int total = static_cast<int>(mBuffers.size());
    for (int i = 0; i < total; ++i) {
        alGetError();
        alDeleteBuffers(1, &mBuffers[i]);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR)
            LogErrorTo(gLogSound, "OpenAlVorbisStream: %s buffer could not be deleted:%d of %d", NameOf(mName), i + 1,
                       total);
        else
            LogInfoTo(gLogSound, "OpenAlVorbisStream: buffer deleted:%d of %d", i + 1, total);
    }
    if (mId != 0) {
        alGetError();
        alDeleteSources(1, &mId);
        if (alGetError() != AL_NO_ERROR)
            LogErrorTo(gLogSound, "OpenAlVorbisStream: delete channel failed!");
        else
            LogInfoTo(gLogSound, "OpenAlVorbisStream: channel deleted!");
    }
    delete mFile;
    LogInfoTo(gLogSound, "OpenAlVorbisStream: Delete %s ... done!", NameOf(mName));
}

// Opens the decoder and creates the buffers, but decodes no sound for playback yet;
// PreparePlayback does that. On failure mDecoderOpen stays or becomes false, and PreparePlayback
// and Stream then refuse to work.
bool OpenAlVorbisStream::Open()
{
    LogInfoTo(gLogSound, "OpenAlVorbisStream: %s buffer quantity:%d", NameOf(mName), kBufferCount);
    if (mFile == nullptr)
        return false;
    const int result = ov_open_callbacks(mFile, &mVorbis, nullptr, 0, MemoryFileCallbacks());
    if (result != 0) {
        LogErrorTo(gLogSound, "OpenAlVorbisStream: vorbis could not be opened. %s error=%d, quantity:%d",
                   NameOf(mName), result, kBufferCount);
        return false;
    }
    mDecoderOpen = true;
    LogInfoTo(gLogSound, "OpenAlVorbisStream: vorbis %s opened.", NameOf(mName));
    mName = mFile->name;
    vorbis_info* info = ov_info(&mVorbis, -1);
    mChannels = info != nullptr ? info->channels : 0;
    mFormat = mChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    mRate = info != nullptr ? static_cast<uint32_t>(info->rate) : 0;
    LogInfoTo(gLogSound, "OpenAlVorbisStream: channels=%d, freq=%d", mChannels, static_cast<int>(mRate));
    if (!IsPlayableChannelCount(mChannels)) {
        LogErrorTo(gLogSound, "OpenAlVorbisStream: %s has %d channels, only mono and stereo play", NameOf(mName),
                   mChannels);
        ov_clear(&mVorbis);
        mDecoderOpen = false;
        mFile->position = 0;
        return false;
    }
    for (int i = 0; i < kBufferCount; ++i) {
        alGetError();
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        if (alGetError() != AL_NO_ERROR) {
            LogErrorTo(gLogSound, "OpenAlVorbisStream: %s buffer could not be initialized", NameOf(mName));
            // A buffer that can't be created is left out, so the stream may run with fewer than
            // kBufferCount.
            continue;
        }
        mBuffers.push_back(buffer);
        LogInfoTo(gLogSound, "OpenAlVorbisStream: %s buffer %i created", NameOf(mName), i);
    }
    mFile->position = 0;
    return true;
}

// Also resets the byte count by which Stream tells a file that can be looped from one that yields
// nothing.
void OpenAlVorbisStream::Rewind()
{
    if (mDecoderOpen)
        ov_raw_seek(&mVorbis, 0);
    mDecodedSinceRewind = 0;
}

// Restarts the stream from its beginning: empties the source's queue, then fills and queues the
// buffers that get data. It doesn't start the source; the manager's PreparePlayback does so
// afterwards. False means that nothing was queued.
bool OpenAlVorbisStream::PreparePlayback(bool loop)
{
    LogInfoTo(gLogSound, "OpenAlVorbisStream::PreparePlayback: %s ... ", NameOf(mName));
    mLoop = loop;
    if (mId == 0 || !mDecoderOpen)
        return false;
    Rewind();
    // Stopping marks all queued buffers as processed, and just processed buffers can be unqueued.
    alSourceStop(mId);
    alGetError();
    ALint queued = 0;
    alGetSourcei(mId, AL_BUFFERS_QUEUED, &queued);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        LogErrorTo(gLogSound, "OpenAlVorbisStream: %s could not get old buffer queues", NameOf(mName));
        if (error == AL_INVALID_NAME)
            LogErrorTo(gLogSound, "OpenAlVorbisStream: The specified source name is not valid.");
        else if (error == AL_INVALID_ENUM)
            LogErrorTo(gLogSound, "OpenAlVorbisStream: The specified parameter is not valid.");
        else if (error == AL_INVALID_VALUE)
            LogErrorTo(gLogSound, "OpenAlVorbisStream: The value given is out of range.");
        else
            LogErrorTo(gLogSound, "OpenAlVorbisStream: There is no current context.");
    }
    // A stopped source gives back every queued buffer.
    for (ALint i = 0; i < queued; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(mId, 1, &buffer);
    }
    alSourcei(mId, AL_BUFFER, 0);
    std::vector<ALuint> filled;
    // A short sound may fill fewer buffers than there are. Those for which Stream returns false
    // are not queued, since they hold no new data.
    for (uint32_t buffer : mBuffers)
        if (Stream(buffer))
            filled.push_back(buffer);
    alGetError();
    if (!filled.empty())
        alSourceQueueBuffers(mId, static_cast<ALsizei>(filled.size()), filled.data());
    if (alGetError() != AL_NO_ERROR)
        LogErrorTo(gLogSound, "OpenAlVorbisStream::PreparePlayback: %s could not queue new buffers: ", NameOf(mName));
    LogInfoTo(gLogSound, "OpenAlVorbisStream::PreparePlayback: %s queued buffers:%d", NameOf(mName),
              static_cast<int>(filled.size()));
    // A stream with nothing to play has played through.
    mActive = !filled.empty();
    mStopped.store(filled.empty());
    return !filled.empty();
}

// Decodes about one chunk of 16-bit samples and uploads it to the buffer. False means that the
// buffer got no new data, at the end of the sound or after an error, and must not be queued.
bool OpenAlVorbisStream::Stream(uint32_t buffer)
{
    if (!mDecoderOpen)
        return false;
    std::vector<char> data;
    // The loop goes on while less than kChunkBytes is held, and a read adds at most kChunkBytes.
    // The most it can reach is therefore 2 * kChunkBytes - 1, which fits without a reallocation.
    data.reserve(kChunkBytes * 2);
    char chunk[kChunkBytes];
    while (data.size() < static_cast<size_t>(kChunkBytes)) {
        // The arguments after the size ask for little-endian, 16-bit, signed samples, matching the
        // 16-bit formats chosen in Open. A read may return less than was asked for, hence the
        // loop.
        const long got = ov_read(&mVorbis, chunk, kChunkBytes, 0, 2, 1, &mSection);
        if (got == 0) {
            // Rewinding a file that gave nothing since the last rewind would
            // loop for ever.
            if (!mLoop || !mFile->AtEnd() || mDecodedSinceRewind == 0)
                break;
            LogInfoTo(gLogSound, "OpenAlVorbisStream::Stream: %s looping - rewind file", NameOf(mName));
            Rewind();
            // Reading goes on into the same buffer, so the end of the sound and its new beginning
            // join without a gap.
            continue;
        }
        if (got == OV_HOLE) {
            LogErrorTo(gLogSound, "OpenAlVorbisStream::Stream: %s vorbis error: OV_HOLE", NameOf(mName));
            // A gap in the data ends this buffer early, but what was decoded before it is still
            // uploaded. Other errors drop the buffer's data altogether.
            break;
        }
        if (got < 0) {
            LogErrorTo(gLogSound, "OpenAlVorbisStream::Stream: %s vorbis error:%d", NameOf(mName), static_cast<int>(got));
            return false;
        }
        // A chained part of another layout would play garbled: the data ends there.
        const vorbis_info* part = ov_info(&mVorbis, mSection);
        if (part == nullptr || part->channels != mChannels)
            break;
        data.insert(data.end(), chunk, chunk + got);
        mDecodedSinceRewind += static_cast<size_t>(got);
    }
    if (data.empty()) {
        LogInfoTo(gLogSound, "OpenAlVorbisStream::Stream: %s EOF", NameOf(mName));
        return false;
    }
    alGetError();
    alBufferData(buffer, static_cast<ALenum>(mFormat), data.data(), static_cast<ALsizei>(data.size()),
                 static_cast<ALsizei>(mRate));
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR)
        return true;
    LogErrorTo(gLogSound, "OpenAlVorbisStream::Stream: %s data could not be loaded", NameOf(mName));
    if (error == AL_INVALID_ENUM)
        LogErrorTo(gLogSound, "OpenAlVorbisStream::Stream: The specified format does not exist.");
    else if (error == AL_INVALID_VALUE)
        LogErrorTo(gLogSound, "OpenAlVorbisStream::Stream: Invalid function values.");
    else if (error == AL_OUT_OF_MEMORY)
        LogErrorTo(gLogSound, "OpenAlVorbisStream::Stream: There is not enough memory.");
    return false;
}

// Called from Step with the stream lock held. Swaps played buffers for newly decoded ones,
// restarts a source that ran dry too early, and notes when the sound has played through. mActive
// means there may be more to decode, mStopped that playback is over; between the two, the last
// queued buffers play out.
void OpenAlVorbisStream::Update()
{
    if (mId == 0)
        return;
    alGetError();
    ALint state = 0;
    if (!mActive) {
        // A stream that decoded its last buffer (or failed to decode more)
        // has played through once its source ran dry.
        if (!mStopped.load()) {
            alGetSourcei(mId, AL_SOURCE_STATE, &state);
            if (alGetError() != AL_NO_ERROR || state == AL_STOPPED)
                mStopped.store(true);
        }
        return;
    }
    alGetSourcei(mId, AL_SOURCE_STATE, &state);
    if (alGetError() != AL_NO_ERROR) {
        LogErrorTo(gLogSound, "OpenAlVorbisStream::Update: %s could not get state", NameOf(mName));
        mActive = false;
        mStopped.store(true);
        return;
    }
    bool restart = false;
    if (state == AL_STOPPED) {
        // A stream already marked stopped is left alone, so the restart below doesn't bring it
        // back.
        if (mStopped.load())
            return;
        if (!mLoop && mFile->AtEnd()) {
            // Played through.
            mStopped.store(true);
            return;
        }
        // The source used up its queue before it was refilled, for example after a long delay
        // between steps. It needs new buffers first and then a fresh alSourcePlay, as queueing
        // alone doesn't start a stopped source.
        restart = true;
        LogInfoTo(gLogSound, "OpenAlVorbisStream::Update: %s stream stopped but should play!! Restaring stream ...",
                  NameOf(mName));
    }
    // A paused source keeps its queue as it is until it plays again.
    if (mStopped.load() || state == AL_PAUSED)
        return;
    alGetError();
    ALint processed = 0;
    alGetSourcei(mId, AL_BUFFERS_PROCESSED, &processed);
    if (alGetError() != AL_NO_ERROR) {
        LogErrorTo(gLogSound, "OpenAlVorbisStream::Update: %s could not get buffer processed", NameOf(mName));
        return;
    }
    bool result = true;
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alGetError();
        alSourceUnqueueBuffers(mId, 1, &buffer);
        if (alGetError() != AL_NO_ERROR) {
            LogErrorTo(gLogSound, "OpenAlVorbisStream::Update: %s could not unqueue buffer", NameOf(mName));
            return;
        }
        result = Stream(buffer);
        // A buffer without new data stays out of the queue but remains in mBuffers, so a later
        // PreparePlayback can fill it again.
        if (!result)
            continue;
        alSourceQueueBuffers(mId, 1, &buffer);
        if (alGetError() != AL_NO_ERROR) {
            LogErrorTo(gLogSound, "OpenAlVorbisStream::Update: %s could not queue buffer", NameOf(mName));
            return;
        }
    }
    if (restart) {
        ALint queued = 0;
        alGetSourcei(mId, AL_BUFFERS_QUEUED, &queued);
        // With an empty queue there is nothing to play, so the stream is ended here instead of
        // being restarted at each step.
        if (queued == 0) {
            mStopped.store(true);
            mActive = false;
            return;
        }
        alSourcePlay(mId);
    }
    // False once the last refill gave no data. Later updates then decode nothing and just wait for
    // the source to stop. With no processed buffer, result is still true and the stream stays
    // active.
    mActive = result;
}

// Returns the length in seconds, or -1 when the data can't be opened or its length can't be told.
// The file's position is set back to 0 on the way out, because InitSourceData opens the same file
// again for the next check and for decoding.
double OpenAlVorbisStream::GetDurrationFromMemory(SoundMemoryFile* file)
{
    if (file == nullptr)
        return -1.0;
    OggVorbis_File vorbis;
    const int result = ov_open_callbacks(file, &vorbis, nullptr, 0, MemoryFileCallbacks());
    if (result != 0) {
        LogErrorTo(gLogSound, "OpenAlVorbisStream::GetDurrationFromMemory: vorbis could not be opened. error=%d",
                   result);
        file->position = 0;
        return -1.0;
    }
    const double total = ov_time_total(&vorbis, -1);
    ov_clear(&vorbis);
    file->position = 0;
    return total == OV_EINVAL ? -1.0 : total;
}

// Returns 0 for data that can't be opened, a count that InitSourceData treats as not playable.
int32_t OpenAlVorbisStream::GetChannelsFromMemory(SoundMemoryFile* file)
{
    if (file == nullptr)
        return 0;
    OggVorbis_File vorbis;
    if (ov_open_callbacks(file, &vorbis, nullptr, 0, MemoryFileCallbacks()) != 0) {
        file->position = 0;
        return 0;
    }
    const vorbis_info* info = ov_info(&vorbis, -1);
    const int32_t channels = info != nullptr ? info->channels : 0;
    ov_clear(&vorbis);
    file->position = 0;
    return channels;
}

// Decodes the whole sound into a buffer the caller already created. Data read before a decoding
// error is kept, so a damaged sound plays up to that point; false is returned when nothing was
// decoded, the rate is not positive or the upload fails.
bool OpenAlVorbisStream::CreatePcmBufferFromMemory(uint32_t buffer, SoundMemoryFile* file)
{
    if (file == nullptr)
        return false;
    OggVorbis_File vorbis;
    const int result = ov_open_callbacks(file, &vorbis, nullptr, 0, MemoryFileCallbacks());
    if (result != 0) {
        LogErrorTo(gLogSound, "OpenAlVorbisStream::CreatePcmBufferFromMemory: vorbis could not be opened. error=%d",
                   result);
        file->position = 0;
        return false;
    }
    vorbis_info* info = ov_info(&vorbis, -1);
    const int channels = info != nullptr ? info->channels : 0;
    const long rate = info != nullptr ? info->rate : 0;
    if (!IsPlayableChannelCount(channels)) {
        LogErrorTo(gLogSound, "OpenAlVorbisStream::CreatePcmBufferFromMemory: %d channels, only mono and stereo play",
                   channels);
        ov_clear(&vorbis);
        file->position = 0;
        return false;
    }
    std::vector<char> data;
    char chunk[kChunkBytes];
    int section = -1;
    for (;;) {
        const long got = ov_read(&vorbis, chunk, kChunkBytes, 0, 2, 1, &section);
        if (got == 0)
            break;
        if (got == OV_HOLE) {
            LogErrorTo(gLogSound, "OpenAlVorbisStream::CreatePcmBufferFromMemory: vorbis error: OV_HOLE");
            break;
        }
        if (got < 0) {
            LogErrorTo(gLogSound, "OpenAlVorbisStream::CreatePcmBufferFromMemory: vorbis error:%d",
                       static_cast<int>(got));
            break;
        }
        // A chained part of another layout would play garbled: the sound ends there.
        const vorbis_info* part = ov_info(&vorbis, section);
        if (part == nullptr || part->channels != channels)
            break;
        // The manager decodes at most 30 s; more than that in bytes is refused.
        if (data.size() + static_cast<size_t>(got) > kMaxPcmBytes)
            break;
        data.insert(data.end(), chunk, chunk + got);
    }
    ov_clear(&vorbis);
    file->position = 0;
    if (data.empty() || rate <= 0)
        return false;
    alGetError();
    alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, data.data(),
                 static_cast<ALsizei>(data.size()), static_cast<ALsizei>(rate));
    return alGetError() == AL_NO_ERROR;
}

// --- manager ---

OpenAlManager::OpenAlManager() : mStopRequested(false), mThreadFinished(true), mLastMemoryFile(0) {}

// The thread is joined before anything is deleted, because Step works on the same streams and
// files. It looks at the stop flag once per round, so the wait is about one step and its pause.
// Queued deletions need no handling, as both tables are emptied here.
OpenAlManager::~OpenAlManager()
{
    LogInfoTo(gLogSound, "OpenAlManager Shutdown: ...");
    mStopRequested.store(true);
    if (mThread.joinable())
        mThread.join();
    std::lock_guard<std::mutex> hold(mStreamLock);
    for (auto& entry : mStreams)
        delete entry.second;
    mStreams.clear();
    for (auto& entry : mMemoryFiles)
        delete entry.second;
    mMemoryFiles.clear();
    LogInfoTo(gLogSound, "OpenAlManager Shutdown: ... done.");
}

// Works on its own copy of the bytes and returns false if the sound can't be used. A sound of 12 s
// is decoded into the record's sampleHandle and the copy deleted; one of 45 s keeps the copy in
// mMemoryFiles, and the record gets its id for CreateSampleStream.
bool OpenAlManager::InitSourceData(int32_t count, SourceRecord* record, const uint8_t* bytes)
{
    if (record == nullptr || bytes == nullptr || count <= 0)
        return false;
    LogInfoTo(gLogSound, "OpenAlManager::InitSourceData: copy samples to vorbis memory file");
    const String name = record->source != nullptr ? record->source->GetName() : String();
    SoundMemoryFile* file = SoundMemoryFile::CopyOf(bytes, static_cast<uint32_t>(count), name);
    if (file == nullptr)
        return false;
    const double seconds = OpenAlVorbisStream::GetDurrationFromMemory(file);
    // Without a positive length the count is not read; the sound then ends in the error branch
    // below.
    const int32_t channels = seconds > 0.0 ? OpenAlVorbisStream::GetChannelsFromMemory(file) : 0;
    if (seconds > 0.0 && !OpenAlVorbisStream::IsPlayableChannelCount(channels)) {
        LogErrorTo(gLogSound, "OpenAlManager::InitSourceData: %s has %d channels, only mono and stereo play",
                   NameOf(name), channels);
        delete file;
        return false;
    }
    if (seconds > kLongestDecoded) {
        LogInfoTo(gLogSound, "OpenAlManager::InitSourceData: use streaming");
        std::lock_guard<std::mutex> hold(mStreamLock);
        // Ids are never 0 and never one still in use, also after wrapping.
        do {
            ++mLastMemoryFile;
        } while (mLastMemoryFile == 0 || mMemoryFiles.count(mLastMemoryFile) != 0);
        mMemoryFiles[mLastMemoryFile] = file;
        record->memoryFile = mLastMemoryFile;
        return true;
    }
    if (seconds > 0.0) {
        if (OpenAlVorbisStream::CreatePcmBufferFromMemory(record->sampleHandle, file)) {
            LogInfoTo(gLogSound, "OpenAlManager::InitSourceData: use pcm buffer");
            delete file;
            return true;
        }
        LogErrorTo(gLogSound, "OpenAlManager::InitSourceData: fill buffer error");
    } else {
        LogErrorTo(gLogSound, "OpenAlManager::InitSourceData: durration <= 0");
    }
    delete file;
    return false;
}

uint32_t OpenAlManager::CreateVorbisStream(SoundMemoryFile* file)
{
    if (file == nullptr) {
        LogErrorTo(gLogSound, "OpenAlManager::CreateVorbisStream: vorbis memory file is NULL.");
        return 0;
    }
    std::lock_guard<std::mutex> hold(mStreamLock);
    return CreateStreamLocked(file);
}

// Looks the file up and creates the stream under one lock, so Step can't delete the file in
// between. Returns 0 for an unknown id.
uint32_t OpenAlManager::CreateSampleStream(uint32_t memoryFile)
{
    std::lock_guard<std::mutex> hold(mStreamLock);
    auto found = mMemoryFiles.find(memoryFile);
    if (found == mMemoryFiles.end()) {
        LogErrorTo(gLogSound, "OpenAlManager::CreateVorbisStream: vorbis memory file is NULL.");
        return 0;
    }
    return CreateStreamLocked(found->second);
}

// The caller must hold mStreamLock. It isn't taken here, since std::mutex can't be locked twice by
// one thread.
uint32_t OpenAlManager::CreateStreamLocked(SoundMemoryFile* file)
{
    // The stream deletes the file it is given, so it gets the one returned by Share and the
    // caller's stays untouched.
    OpenAlVorbisStream* stream = new OpenAlVorbisStream(file->Share());
    const uint32_t id = stream->GetId();
    if (id == 0) {
        delete stream;
        return 0;
    }
    // The key is the OpenAL source name itself, which lets PreparePlayback pass the same id to
    // alSourcePlay. The stream stays in the table whether or not Open succeeds.
    mStreams[id] = stream;
    stream->Open();
    LogInfoTo(gLogSound, "OpenAlManager::CreateVorbisStream: id: %u", id);
    return id;
}

bool OpenAlManager::IsStream(uint32_t id)
{
    std::lock_guard<std::mutex> hold(mStreamLock);
    return id != 0 && mStreams.count(id) != 0;
}

// True says that the id names a stream, not that it had data to queue. The lock is held through
// alSourcePlay, so Step can't update or delete the stream between filling and starting.
bool OpenAlManager::PreparePlayback(uint32_t id, bool loop)
{
    std::lock_guard<std::mutex> hold(mStreamLock);
    auto found = mStreams.find(id);
    if (found == mStreams.end())
        return false;
    found->second->PreparePlayback(loop);
    alSourcePlay(id);
    return true;
}

// An unknown id gives false, so a stream that has been deleted does not count as stopped.
bool OpenAlManager::IsStreamStopped(uint32_t id)
{
    std::lock_guard<std::mutex> hold(mStreamLock);
    auto found = mStreams.find(id);
    return found != mStreams.end() && found->second->IsStopped();
}

void OpenAlManager::MarkStopped(uint32_t id)
{
    std::lock_guard<std::mutex> hold(mStreamLock);
    auto found = mStreams.find(id);
    if (found != mStreams.end())
        found->second->SetStopped(true);
}

// Notes the id for the next Step. Until then the stream remains in the table, is still found by
// IsStream and is counted by StreamCount.
void OpenAlManager::QueueStreamDeletion(uint32_t id)
{
    std::lock_guard<std::mutex> hold(mStreamLock);
    mStreamDeletions.push_back(id);
}

void OpenAlManager::QueueMemoryFileDeletion(uint32_t memoryFile)
{
    std::lock_guard<std::mutex> hold(mStreamLock);
    mMemoryFileDeletions.push_back(memoryFile);
}

// Ramps wait here until the next Step, which hands them to mRamps; their time starts running
// there.
void OpenAlManager::QueueRamp(const RampRecord& ramp)
{
    std::lock_guard<std::mutex> hold(mRampLock);
    mPendingRamps.push_back(ramp);
}

void OpenAlManager::CancelRamps(uint32_t owner)
{
    std::lock_guard<std::mutex> hold(mRampLock);
    mCancelledOwners.push_back(owner);
}

size_t OpenAlManager::StreamCount()
{
    std::lock_guard<std::mutex> hold(mStreamLock);
    return mStreams.size();
}

size_t OpenAlManager::MemoryFileCount()
{
    std::lock_guard<std::mutex> hold(mStreamLock);
    return mMemoryFiles.size();
}

// Calling it again once a thread was started does nothing and returns true. The finished flag is
// cleared before the thread exists and set again if std::thread throws because none can be
// created.
bool OpenAlManager::StartThread()
{
    if (mThread.joinable())
        return true;
    try {
        mThreadFinished.store(false);
        mThread = std::thread([this]() { ThreadLoop(); });
    } catch (const std::exception&) {
        mThreadFinished.store(true);
        return false;
    }
    return true;
}

void OpenAlManager::ThreadLoop()
{
    mThreadFinished.store(false);
    while (!mStopRequested.load()) {
        Step();
        std::this_thread::sleep_for(kThreadStep);
    }
    mThreadFinished.store(true);
}

// One round of the background work. The ramp lock is released before the stream lock is taken, so
// the two are never held together here.
void OpenAlManager::Step()
{
    {
        // Applied under the lock: once the renderer has cancelled an owner's
        // ramps, no value of theirs reaches the source it deletes next, nor
        // the next source to get that name.
        std::lock_guard<std::mutex> hold(mRampLock);
        for (const RampRecord& ramp : mPendingRamps)
            mRamps.Add(ramp);
        mPendingRamps.clear();
        // Cancelling comes after adding, so a ramp queued before its owner's cancellation in the
        // same round is removed too. The other way round it would be added afterwards and keep
        // running.
        for (uint32_t owner : mCancelledOwners)
            mRamps.Cancel(owner);
        mCancelledOwners.clear();
        mRamps.Apply();
    }

    // Swapping with these empty lists takes the queued ids and clears the members in one go, so no
    // id is handled in two rounds.
    std::vector<uint32_t> streamDeletions;
    std::vector<uint32_t> memoryFileDeletions;
    {
        std::lock_guard<std::mutex> hold(mStreamLock);
        for (auto& entry : mStreams)
            entry.second->Update();
        // A stream keeps the bytes it reads, so the two lists may come in
        // any order.
        streamDeletions.swap(mStreamDeletions);
        memoryFileDeletions.swap(mMemoryFileDeletions);
        for (uint32_t id : streamDeletions) {
            auto found = mStreams.find(id);
            // An id queued twice, or one that names no stream, is skipped: the first pass over it
            // has already erased the entry.
            if (found == mStreams.end())
                continue;
            delete found->second;
            mStreams.erase(found);
        }
        for (uint32_t memoryFile : memoryFileDeletions) {
            auto found = mMemoryFiles.find(memoryFile);
            if (found == mMemoryFiles.end())
                continue;
            delete found->second;
            mMemoryFiles.erase(found);
        }
    }
}

} // namespace Ro3
