/*
 * Turns the sound system's calls on sample and channel records into OpenAL calls, with one buffer
 * per sample and one source per channel. A sample is loaded into a buffer, TakeChannel makes a
 * source or a stream for it, OnChannelTaken gives that its first settings, and FreeChannel and
 * FreeSample undo the work. Settings for a channel that is not playing go straight to OpenAL;
 * slides, and volume or pitch changes of a playing one, are queued at the manager under the
 * record's serial. Init has to succeed before the manager's thread is started, and that thread has
 * to end before Free destroys the context.
 */
#include "media/sound/OpenAlRenderer.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "media/sound/OpenAlManager.h"
#include "media/sound/SoundChannel.h"
#include "media/sound/SoundLoaders.h"
#include "media/sound/SoundSource.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>

namespace Ro3 {

namespace {

// Gives log lines a text even when the record has no channel, since a null pointer must not reach
// %s. The pointer belongs to the channel's name, so use it at once and do not keep it.
const char* ChannelName(const ChannelRecord* record)
{
    return record->channel != nullptr ? record->channel->GetName().GetText() : "";
}

// Reading the OpenAL error also clears it, so a second call in a row reports success. The methods
// here call alGetError once before their own calls, to drop an older error, and ask this
// afterwards.
bool Failed() { return alGetError() != AL_NO_ERROR; }

} // namespace

// The manager exists from here on, but its thread is not started before Start. The serial counter
// begins at 0, so the first reservation gets 1.
OpenAlRenderer::OpenAlRenderer(SoundLoaderDelegate* loaderDelegate)
    : HandleSoundRenderer(loaderDelegate, "OpenAlRenderer"), mManager(new OpenAlManager()), mLastSerial(0)
{
}

// The records are released here and not left to the base class: once this destructor has ended,
// virtual calls no longer reach this class's FreeSample and FreeChannel.
OpenAlRenderer::~OpenAlRenderer()
{
    LogInfo("OpenAlRenderer Shutdown: ...");
    // Before the manager stops: releasing a streaming channel asks it.
    ReleaseRecords();
    // The manager deletes its remaining streams with OpenAL calls, so it must be gone while the
    // context still exists.
    mManager.reset();
    Free();
    LogInfo("OpenAlRenderer Shutdown: ... done.");
}

// Opens the default device whatever index is passed. The two flags are set only after a context is
// current; on failure, what was opened is closed again and false is returned.
bool OpenAlRenderer::Init(int32_t /*device*/)
{
    const ALCchar* name = alcGetString(nullptr, ALC_DEFAULT_DEVICE_SPECIFIER);
    if (name != nullptr && *name != '\0')
        LogInfoTo(gLogSound, "OpenAlRenderer::Init default device: %s", name);
    ALCdevice* device = alcOpenDevice(nullptr);
    if (device == nullptr) {
        LogError("OpenAlRenderer::Init: could not open default device. Try the other devices.");
    } else {
        ALCcontext* context = alcCreateContext(device, nullptr);
        if (context != nullptr && alcMakeContextCurrent(context) == ALC_TRUE) {
            mInitialised = true;
            mEnabled = true;
        } else {
            // The context goes before its device, because a device that still has a context cannot
            // be closed.
            if (context != nullptr)
                alcDestroyContext(context);
            alcCloseDevice(device);
        }
    }
    if (mInitialised)
        LogInfo("OpenAlRenderer::Init: Sound System successfully initialized");
    else
        LogDebug("OpenAlRenderer::Init: Sound System not initialized\n");
    // Drops an error left over from the setup, so that it is not blamed on a later call.
    alGetError();
    // Called after a failure too; Start itself checks mInitialised and then does nothing.
    Start();
    return mInitialised;
}

// Sets the gain of the listener, which scales every source, so channel gains and running ramps
// stay as they are. OpenAL refuses a negative gain, hence the lower bound of 0.
void OpenAlRenderer::SetGlobalVolume(float volume)
{
    if (!Active())
        return;
    alGetError();
    alListenerf(AL_GAIN, std::max(volume, 0.0f));
    if (Failed())
        LogErrorTo(gLogSound, "OpenAlRenderer::SetGlobalVolume: failed!");
}

// backendValue is the stream id TakeChannel stored, and 0 for a channel with a plain source, which
// is answered without asking the manager. A value other than 0 is still looked up, as the stream
// may be gone by now.
bool OpenAlRenderer::IsStream(const ChannelRecord* record) const
{
    return record != nullptr && record->backendValue != 0 && mManager &&
           mManager->IsStream(static_cast<uint32_t>(record->backendValue));
}

// Only hands the ramp over; the manager's thread sets the values later. The owner is the serial
// and not the source name, so the record must have passed OnChannelTaken. startTime keeps its
// default, because a ramp starts when the thread adds it.
void OpenAlRenderer::QueueRamp(const ChannelRecord* record, int32_t kind, float start, float target, float duration)
{
    RampRecord ramp;
    ramp.owner = record->serial;
    ramp.source = record->handle;
    ramp.start = start;
    ramp.target = target;
    ramp.duration = duration;
    ramp.kind = kind;
    mManager->QueueRamp(ramp);
}

// OpenAL refuses to delete a buffer that is still attached to a source, so the channels playing
// this sample have to be freed first.
void OpenAlRenderer::FreeSample(SourceRecord* record)
{
    alGetError();
    ALuint buffer = record->sampleHandle;
    alDeleteBuffers(1, &buffer);
    if (Failed())
        LogErrorTo(gLogSound, "OpenAlRenderer::DeAllocate: source failed!");
    // Only a sample kept for streaming has a memory file id. The deletion is queued because the
    // manager's thread may be working with streams at this moment.
    if (record->memoryFile != 0 && mManager)
        mManager->QueueMemoryFileDeletion(record->memoryFile);
}

// The order matters: ramps are cancelled while the serial is still known, and backendValue is
// cleared last because IsStream decides by it who deletes the source.
void OpenAlRenderer::FreeChannel(ChannelRecord* record)
{
    // Before the source goes: OpenAL gives its name to the next channel.
    if (mManager)
        mManager->CancelRamps(record->serial);
    // 0 marks a record without a reservation; OnChannelTaken never gives it out.
    record->serial = 0;
    alSourceStop(record->handle);
    if (IsStream(record)) {
        // The stream owns its OpenAL source; the manager's thread deletes both.
        mManager->QueueStreamDeletion(record->handle);
    } else {
        alGetError();
        ALuint source = record->handle;
        alDeleteSources(1, &source);
        if (Failed())
            LogErrorTo(gLogSound, "OpenAlRenderer::DeAllocate: channel failed!");
        else
            LogInfoTo(gLogSound, "OpenAlRenderer::DeAllocate: channel deleted!");
    }
    record->backendValue = 0;
}

// Returns the name of the source to play on, or 0 when none could be made. A sample with a memory
// file gets a stream of its own, whose id is also its source's name, so the other methods can use
// the handle for both kinds.
uint32_t OpenAlRenderer::TakeChannel(ChannelRecord* record, SourceRecord* sourceRecord)
{
    if (sourceRecord->memoryFile != 0) {
        const uint32_t stream = mManager->CreateSampleStream(sourceRecord->memoryFile);
        // Stored as a signed value and cast back in IsStream, which gives the same id again.
        record->backendValue = static_cast<int32_t>(stream);
        return stream;
    }
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    // Kept in a variable because reading the error clears it, and the messages below need the code
    // more than once.
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        LogErrorTo(gLogSound, "OpenAlRenderer::SourceGetChannel: no channel could be allocated");
        if (error == AL_INVALID_VALUE)
            LogErrorTo(gLogSound, "OpenAlRenderer::SourceGetChannel: There are not enough non-memory resources.");
        else if (error == AL_INVALID_OPERATION)
            LogErrorTo(gLogSound, "OpenAlRenderer::SourceGetChannel: There is no context to create sources in.");
        else if (error == AL_OUT_OF_MEMORY)
            LogErrorTo(gLogSound, "OpenAlRenderer::SourceGetChannel: There is not enough memory.");
        return 0;
    }
    LogInfoTo(gLogSound, "OpenAlRenderer::SourceGetChannel: Channel created: %d", static_cast<int>(source));
    // The buffer is attached and not copied, so several channels can play one sample at the same
    // time.
    alSourcei(source, AL_BUFFER, static_cast<ALint>(sourceRecord->sampleHandle));
    const ALenum assign = alGetError();
    if (assign != AL_NO_ERROR) {
        LogErrorTo(gLogSound, "OpenAlRenderer::SourceGetChannel: source could not be assigned to channel");
        if (assign == AL_INVALID_NAME)
            LogErrorTo(gLogSound, "OpenAlRenderer::SourceGetChannel: The specified source name is not valid.");
        else if (assign == AL_INVALID_ENUM)
            LogErrorTo(gLogSound, "OpenAlRenderer::SourceGetChannel: The specified parameter is not valid.");
        else if (assign == AL_INVALID_VALUE)
            LogErrorTo(gLogSound, "OpenAlRenderer::SourceGetChannel: The value given is out of range.");
        else if (assign == AL_INVALID_OPERATION)
            LogErrorTo(gLogSound, "OpenAlRenderer::SourceGetChannel: There is no current context.");
    } else {
        LogInfoTo(gLogSound, "OpenAlRenderer::SourceGetChannel: buffer assigned to channel");
    }
    return source;
}

// Runs on a channel that has its handle and source record, both of which are used unchecked. It
// gives the reservation a new serial, then sets the values a fresh source lacks.
void OpenAlRenderer::OnChannelTaken(ChannelRecord* record)
{
    // Skips 0 when the counter wraps: after 4294967295 the first increment gives 0 and the second
    // gives 1.
    if (++mLastSerial == 0)
        ++mLastSerial;
    record->serial = mLastSerial;
    const uint32_t handle = record->handle;
    Sound::Source* source = record->sourceRecord->source;
    if (Is3dChannel(record)) {
        // The parameter is a pointer, so something has to be passed; ChannelSet3dParams does not
        // read it.
        const bool flag = false;
        ChannelSet3dParams(record, &source->minDistance, &source->maxDistance, &source->innerAngle,
                           &source->outerAngle, &source->outsideVolume, &flag);
    } else {
        // A flat channel plays at the listener.
        alSourcei(handle, AL_SOURCE_RELATIVE, AL_TRUE);
        // With AL_SOURCE_RELATIVE set, the position counts from the listener, so zero stays at the
        // listener wherever that moves.
        alSource3f(handle, AL_POSITION, 0.0f, 0.0f, 0.0f);
    }
    LogInfoTo(gLogSound, "OpenAlRenderer::Allocate: set channel volume from source %f", source->volume);
    // Set directly and not by a ramp: the serial is new, so no ramp can be running for this
    // channel.
    alSourcef(handle, AL_GAIN, source->volume);
}

// Only stores the values in the source and makes no OpenAL call. OnChannelTaken passes them on
// when a 3D channel is next taken for this sample.
void OpenAlRenderer::SourceSet3dParams(SourceRecord* record, const float* minDistance, const float* maxDistance,
                                       const float* innerAngle, const float* outerAngle, const float* outsideVolume,
                                       const bool* /*flag3d*/)
{
    if (record == nullptr || record->sampleHandle == 0 || record->source == nullptr)
        return;
    LogInfoTo(gLogSound, "OpenAlRenderer::SourceSet3dParams: minDist:%f, maxDist:%f, inAng:%f, outAng:%f, outVol:%f",
              *minDistance, *maxDistance, *innerAngle, *outerAngle, *outsideVolume);
    Sound::Source* source = record->source;
    source->minDistance = *minDistance;
    source->maxDistance = *maxDistance;
    source->innerAngle = *innerAngle;
    source->outerAngle = *outerAngle;
    source->outsideVolume = *outsideVolume;
    source->paramsChanged = true;
}

// Makes the sample's buffer and lets the manager fill it or keep the file for streaming. If no
// buffer can be made, sampleHandle is left as it was.
void OpenAlRenderer::LoadSampleFromMemory(SourceRecord* record, const uint8_t* bytes, int32_t count)
{
    if (record == nullptr || record->source == nullptr)
        return;
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (Failed() || buffer == 0) {
        LogErrorTo(gLogSound, "OpenAlRenderer::LoadSampleFromMemory: source could not be initialized");
        return;
    }
    // Must be set before InitSourceData, which decodes a short sample into the record's buffer.
    record->sampleHandle = buffer;
    LogInfoTo(gLogSound, "OpenAlRenderer::LoadSampleFromMemory: initialized source");
    if (record->source->is3d)
        LogInfoTo(gLogSound, "OpenAlRenderer::LoadSampleFromMemory: is3D");
    if (!mManager->InitSourceData(count, record, bytes))
        LogErrorTo(gLogSound, "OpenAlRenderer::LoadSampleFromMemory: sample could not be loaded");
}

// A negative volume or frequency means that the value is to be left alone. The pan is ignored.
void OpenAlRenderer::ChannelSetParams(ChannelRecord* record, const float* volume, const float* /*pan*/,
                                      const float* frequency)
{
    if (record == nullptr || record->handle == 0)
        return;
    alGetError();
    // Asked once, so that volume and pitch take the same way even if the sound ends in between.
    const bool playing = ChannelIsPlaying(record);
    if (*volume >= 0.0f) {
        // A playing channel takes it through a ramp, so as not to fight one that runs.
        if (playing)
            QueueRamp(record, RampRecord::GAIN, *volume, *volume, 0.0f);
        else
            alSourcef(record->handle, AL_GAIN, *volume);
    }
    if (*frequency >= 0.0f && record->sourceRecord != nullptr) {
        ALint rate = 0;
        alGetBufferi(record->sourceRecord->sampleHandle, AL_FREQUENCY, &rate);
        // A rate of 0 has to be refused here because it is the divisor below.
        if (Failed() || rate <= 0) {
            LogErrorTo(gLogSound, "OpenAlRenderer::ChannelSetParams: could not get frequency");
        } else {
            // OpenAL knows no playing frequency, only a factor on the buffer's own rate: 22050
            // asked of a 44100 Hz buffer gives a pitch of 0.5.
            const float pitch = *frequency / static_cast<float>(rate);
            if (playing)
                QueueRamp(record, RampRecord::PITCH, pitch, pitch, 0.0f);
            else
                alSourcef(record->handle, AL_PITCH, pitch);
        }
    }
    if (Failed())
        LogErrorTo(gLogSound, "OpenAlRenderer::ChannelSetParams: failed!");
}

// Negative distances leave the source's value alone, while the cone is always set. It works
// directly on the source whether it plays or not, since ramps carry only gain and pitch.
void OpenAlRenderer::ChannelSet3dParams(ChannelRecord* record, const float* minDistance, const float* maxDistance,
                                        const float* innerAngle, const float* outerAngle, const float* outsideVolume,
                                        const bool* /*flag3d*/)
{
    if (!Active() || record == nullptr || record->handle == 0)
        return;
    LogInfoTo(gLogSound,
              "OpenAlRenderer::ChannelSet3dParams: min=%f, max=%f, innerAngle=%f, outerAngle=%f, outerVolume=%f",
              *minDistance, *maxDistance, *innerAngle, *outerAngle, *outsideVolume);
    // The inner clamp keeps the degrees within the range of an int: a million radians is about 57
    // million degrees. The outer one keeps to what OpenAL accepts for a cone, so 7 radians, about
    // 401 degrees, become 360 and -1 becomes 0.
    auto coneDegrees = [](float radians) {
        return std::clamp(RadiansToDegrees(std::clamp(radians, -1e6f, 1e6f)), 0, 360);
    };
    alGetError();
    const ALuint source = record->handle;
    if (*minDistance >= 0.0f)
        alSourcef(source, AL_REFERENCE_DISTANCE, *minDistance);
    if (*maxDistance >= 0.0f)
        alSourcef(source, AL_MAX_DISTANCE, *maxDistance);
    alSourcei(source, AL_CONE_INNER_ANGLE, coneDegrees(*innerAngle));
    alSourcei(source, AL_CONE_OUTER_ANGLE, coneDegrees(*outerAngle));
    alSourcef(source, AL_CONE_OUTER_GAIN, *outsideVolume);
    if (Failed())
        LogErrorTo(gLogSound, "OpenAlRenderer::ChannelSet3dParams: failed!");
}

void OpenAlRenderer::ChannelSet3dPosition(ChannelRecord* record, const Vector3f& position,
                                          const Matrix3f& orientation, const Vector3f& velocity)
{
    if (!Active() || record == nullptr || record->handle == 0)
        return;
    alGetError();
    // Column 2 is the forward axis, as for the listener. The cone angles of ChannelSet3dParams are
    // measured around this direction.
    const Vector3f direction = orientation.GetColumn(2);
    alSource3f(record->handle, AL_POSITION, position.x, position.y, position.z);
    alSource3f(record->handle, AL_DIRECTION, direction.x, direction.y, direction.z);
    alSource3f(record->handle, AL_VELOCITY, velocity.x, velocity.y, velocity.z);
    if (Failed())
        LogErrorTo(gLogSound, "OpenAlRenderer::ChannelSet3dPosition: failed!");
}

// The slide begins at the pitch the source has now, not at the start passed in, so it does not
// jump. The target is in Hz and becomes a factor of the buffer's rate.
void OpenAlRenderer::ChannelFrequencySlide(ChannelRecord* record, const int32_t* /*start*/, const int32_t* target,
                                           const float* duration)
{
    if (record == nullptr || record->handle == 0 || record->sourceRecord == nullptr)
        return;
    alGetError();
    ALint rate = 0;
    alGetBufferi(record->sourceRecord->sampleHandle, AL_FREQUENCY, &rate);
    if (Failed() || rate <= 0) {
        LogErrorTo(gLogSound, "OpenAlRenderer::ChannelFrequencySlide: could not get frequency");
        return;
    }
    ALfloat pitch = 1.0f;
    alGetSourcef(record->handle, AL_PITCH, &pitch);
    if (Failed()) {
        LogErrorTo(gLogSound, "OpenAlRenderer::ChannelFrequencySlide: could not get pitch");
        // If the present pitch cannot be read, the slide starts from the sample's normal speed.
        pitch = 1.0f;
    }
    // A target of 0 or less means back to normal speed. Otherwise 11025 on a 44100 Hz buffer gives
    // 0.25.
    const float to = *target > 0 ? static_cast<float>(*target) / static_cast<float>(rate) : 1.0f;
    QueueRamp(record, RampRecord::PITCH, pitch, to, std::max(*duration, 0.0f));
}

// Here the values are pitch factors already, so the buffer's rate is not needed. The start passed
// in serves only when the source's own pitch cannot be read.
void OpenAlRenderer::ChannelPitchSlide(ChannelRecord* record, const float* start, const float* target,
                                       const float* duration)
{
    if (record == nullptr || record->handle == 0)
        return;
    alGetError();
    ALfloat pitch = 0.0f;
    alGetSourcef(record->handle, AL_PITCH, &pitch);
    if (Failed()) {
        LogErrorTo(gLogSound, "OpenAlRenderer::ChannelPitchSlide: could not get pitch");
        pitch = *start;
    }
    // OpenAL accepts only a pitch above 0, so a slide that begins or ends at 0 or below is dropped
    // and logged.
    if (pitch > 0.0f && *target > 0.0f)
        QueueRamp(record, RampRecord::PITCH, pitch, *target, std::max(*duration, 0.0f));
    else
        LogErrorTo(gLogSound, "OpenAlRenderer::ChannelPitchSlide: wrong pitch values");
}

// A negative start means from the present gain. With start -1, a gain of 0.8 and a target of 1.5,
// the ramp goes from 0.8 to 1.0, as both ends are held between 0 and 1.
void OpenAlRenderer::ChannelVolumeSlide(ChannelRecord* record, const float* start, const float* target,
                                        const float* duration)
{
    if (record == nullptr || record->handle == 0)
        return;
    const float to = std::clamp(*target, 0.0f, 1.0f);
    const float time = std::max(*duration, 0.0f);
    float from = *start;
    if (from < 0.0f) {
        alGetError();
        ALfloat gain = 1.0f;
        alGetSourcef(record->handle, AL_GAIN, &gain);
        if (Failed())
            LogErrorTo(gLogSound, "OpenAlRenderer::ChannelVolumeSlide: could not get volume");
        // Nothing to slide when the gain is already there. With a start given by the caller this
        // is not tested, as the gain may first have to jump to that start.
        if (gain == to)
            return;
        from = gain;
    }
    QueueRamp(record, RampRecord::GAIN, std::clamp(from, 0.0f, 1.0f), to, time);
}

void OpenAlRenderer::ChannelPanSlide(ChannelRecord* /*record*/, const float* /*start*/, const float* /*target*/,
                                     const float* /*duration*/)
{
    LogErrorTo(gLogSound, "OpenAlRenderer::ChannelPanSlide: failed!");
}

// Reads the gain from the source itself, so during a slide it gives the value reached so far and
// not the target. Without a source, or on an error, the answer is full volume.
float OpenAlRenderer::ChannelGetVolume(ChannelRecord* record)
{
    if (record == nullptr || record->handle == 0)
        return 1.0f;
    alGetError();
    ALfloat gain = 1.0f;
    alGetSourcef(record->handle, AL_GAIN, &gain);
    if (Failed()) {
        LogErrorTo(gLogSound, "OpenAlRenderer::ChannelGetVolume: could not get volume");
        return 1.0f;
    }
    return gain;
}

bool OpenAlRenderer::ChannelPlay(ChannelRecord* record, bool loop, bool restart)
{
    if (!Active() || record == nullptr || record->handle == 0)
        return false;
    LogInfoTo(gLogSound, "OpenAlRenderer::ChannelPlay %s", ChannelName(record));
    alGetError();
    // A channel that already plays is left alone unless a restart is asked for, and the call still
    // counts as a success; the loop flag then has no effect.
    if (!ChannelIsPlaying(record) || restart) {
        // A stream starts from its beginning, so a paused one too.
        if (IsStream(record)) {
            mManager->PreparePlayback(record->handle, loop);
        } else {
            // AL_LOOPING suits only a source with its whole sound in one buffer. On a stream it
            // would repeat the queued pieces, so there the manager is given the flag.
            alSourcei(record->handle, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
            // OpenAL continues a paused source where it was and starts a playing or stopped one
            // from the beginning.
            alSourcePlay(record->handle);
        }
    }
    if (Failed()) {
        LogErrorTo(gLogSound, "OpenAlRenderer::ChannelPlay: failed!");
        return false;
    }
    return true;
}

// Stopping gives the channel up: the record is released and not kept for another play. Active() is
// not asked, so the release goes ahead in either case.
void OpenAlRenderer::ChannelStop(ChannelRecord* record)
{
    if (record == nullptr)
        return;
    // Has to come before DeAllocate, since FreeChannel clears the stream id and IsStream would
    // then say no.
    if (IsStream(record))
        mManager->MarkStopped(record->handle);
    DeAllocate(record);
    LogInfoTo(gLogSound, "OpenAlRenderer::ChannelStop %s", ChannelName(record));
}

void OpenAlRenderer::ChannelPause(ChannelRecord* record)
{
    if (!Active() || record == nullptr || record->handle == 0)
        return;
    LogInfoTo(gLogSound, "OpenAlRenderer::ChannelPause %s", ChannelName(record));
    alGetError();
    alSourcePause(record->handle);
    if (Failed())
        LogErrorTo(gLogSound, "OpenAlRenderer::ChannelPause: failed!");
}

// The channel's own state must say playing before OpenAL or the manager is asked. An error counts
// as not playing.
bool OpenAlRenderer::ChannelIsPlaying(ChannelRecord* record)
{
    if (!Active() || record == nullptr || record->handle == 0 || record->channel == nullptr ||
        record->channel->state != Sound::Channel::STATE_PLAYING)
        return false;
    // The OpenAL state will not do for a stream: its source also stops when the queue runs dry,
    // and the manager then restarts it. Only the stream's own flag tells that it has ended.
    if (IsStream(record))
        return !mManager->IsStreamStopped(record->handle);
    alGetError();
    ALint state = 0;
    alGetSourcei(record->handle, AL_SOURCE_STATE, &state);
    if (Failed()) {
        LogErrorTo(gLogSound, "OpenAlRenderer::ChannelIsPlaying: failed!");
        return false;
    }
    return state == AL_PLAYING;
}

// Tests whether OpenAL still knows the source: asking an unknown name for its state raises an
// error, and so does a handle of 0. The state itself only chooses the log message.
bool OpenAlRenderer::ChannelIsValid(ChannelRecord* record)
{
    if (!Active() || record == nullptr)
        return false;
    alGetError();
    ALint state = 0;
    alGetSourcei(record->handle, AL_SOURCE_STATE, &state);
    if (Failed()) {
        LogErrorTo(gLogSound, "OpenAlRenderer::ChannelIsValid: failed!");
        return false;
    }
    if (state == AL_STOPPED)
        LogErrorTo(gLogSound, "OpenAlRenderer::ChannelIsValid: valid but stopped");
    else
        LogErrorTo(gLogSound, "OpenAlRenderer::ChannelIsValid: is not stopped but valid?");
    return true;
}

void OpenAlRenderer::SetListener3dPosition(Sound::Listener* /*listener*/, const Vector3f& position,
                                           const Matrix3f& orientation, const Vector3f& velocity)
{
    if (!Active())
        return;
    alGetError();
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    alListener3f(AL_VELOCITY, velocity.x, velocity.y, velocity.z);
    const Vector3f at = orientation.GetColumn(2);
    const Vector3f up = orientation.GetColumn(1);
    // AL_ORIENTATION takes six floats in one call, first the direction looked in, then the up
    // direction.
    const ALfloat values[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, values);
    if (Failed())
        LogErrorTo(gLogSound, "OpenAlRenderer::SetListener3dPosition: failed!");
}

// Of the three factors only the Doppler factor is passed to OpenAL; distance and rolloff are just
// logged.
void OpenAlRenderer::SetListener3dFactors(Sound::Listener* /*listener*/, const float* distance, const float* rolloff,
                                          const float* doppler)
{
    if (!Active())
        return;
    LogInfoTo(gLogSound, "OpenAlRenderer: SetListener3dFactors: dist:%f, roll:%f, dopp:%f", *distance, *rolloff,
              *doppler);
    alGetError();
    alDopplerFactor(*doppler);
    if (Failed())
        LogErrorTo(gLogSound, "OpenAlRenderer::SetListener3dFactors: failed!");
}

// Works on whichever context is current, as none is stored. A second call finds no context and
// returns, so the destructor may call this after an earlier Free.
void OpenAlRenderer::Free()
{
    ALCcontext* context = alcGetCurrentContext();
    if (context == nullptr)
        return;
    // Has to be asked before the context is destroyed, because the device is found through it.
    ALCdevice* device = alcGetContextsDevice(context);
    // A context must not be current when it is destroyed, and the device can be closed only after
    // that.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    if (device != nullptr)
        alcCloseDevice(device);
    mInitialised = false;
    mEnabled = false;
}

// The thread makes OpenAL calls, so it is started only once a context is current. If it cannot be
// made, this is logged and Init still reports success, but no stream is refilled and no ramp is
// applied.
void OpenAlRenderer::Start()
{
    if (mInitialised && mManager && !mManager->StartThread())
        LogError("Error: could not create thread");
}

} // namespace Ro3
