/*
 * Keeps a record for each bound source and channel and drives the back end from Update. Game code
 * leaves commands, fades and slides in the channel objects; Update first gets sources loaded and
 * their parameters sent, then walks the channel records, running commands before timeouts and
 * timeouts before refreshes. Handles, loading state and playback belong to the virtual calls, so
 * the base mostly counts and decides when to call. Channel records point at source records, which
 * is why a source's channels are detached before its record is deleted. A renderer that keeps no
 * records still tracks the objects bound to it, so that it can clear their pointers at the end.
 */
#include "media/sound/SoundRenderer.h"

#include "core/math/MathHelpers.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "media/sound/SoundChannel.h"
#include "media/sound/SoundGroup.h"
#include "media/sound/SoundListener.h"
#include "media/sound/SoundLoaders.h"
#include "media/sound/SoundSource.h"

namespace Ro3 {

namespace {

// In the unit of the time passed to Update; 0.05 gives at most twenty regular refreshes per unit.
constexpr double kRefreshInterval = 0.05;
constexpr double kRandomRange = 32767.0;
// A pan outside -1..1 leaves the channel's pan as it is.
constexpr float kPanUnchanged = -2.0f;

// True for the types whose name may be taken from the file name; Bind casts to FileSource on the
// strength of it.
bool IsFileSource(const Sound::Source* source)
{
    return source->IsDerived(Sound::Sample::TYPE) || source->IsDerived(Sound::StreamSource::TYPE);
}

const char* NameOf(const Object* object) { return object->GetName().GetText(); }

} // namespace

// Ids start at 1 because GetSourceId returns 0 for a source that is not bound here.
SoundRenderer::SoundRenderer(SoundLoaderDelegate* loaderDelegate)
    : mInitialised(false), mEnabled(false), mChannelsInUse(0), m3dChannelsInUse(0), mLoadedSamples(0),
      mReservedChannels(0), mNextSourceId(1), mLoaderDelegate(loaderDelegate), mBoundSources(0), mBoundChannels(0),
      mRefreshInterval(kRefreshInterval), mLastRefreshTime(0.0), mLastUpdateTime(0.0), mKeepsRecords(true)
{
}

SoundRenderer::~SoundRenderer()
{
    // A copy is walked because UnbindChannel erases from mHeldChannels. While this destructor
    // runs, virtual calls reach the versions of this class and not those of a back end, so a back
    // end has to release its handles in its own destructor.
    std::vector<Sound::Channel*> channels(mHeldChannels.begin(), mHeldChannels.end());
    for (Sound::Channel* channel : channels)
        UnbindChannel(channel);
    std::vector<Sound::Source*> sources;
    // The id table also lists sources without a record, so their renderer pointers are cleared
    // too.
    for (const auto& entry : mSourceIds)
        sources.push_back(entry.first);
    for (Sound::Source* source : sources)
        Unbind(source);
    // A back end that kept records of its own has freed them; what is left
    // belongs to the base.
    for (auto& entry : mChannels)
        delete entry.second;
    mChannels.clear();
    for (auto& entry : mSources)
        delete entry.second;
    mSources.clear();
    delete mLoaderDelegate;
    mLoaderDelegate = nullptr;
    mListener = nullptr;
}

void SoundRenderer::SetLoaderDelegate(SoundLoaderDelegate* loaderDelegate)
{
    // Setting the present delegate again must not delete it, since it stays in use.
    if (loaderDelegate != mLoaderDelegate)
        delete mLoaderDelegate;
    mLoaderDelegate = loaderDelegate;
}

SourceRecord* SoundRenderer::FindSourceRecord(Sound::Source* source) const
{
    auto found = mSources.find(source);
    return found != mSources.end() ? found->second : nullptr;
}

ChannelRecord* SoundRenderer::FindChannelRecord(Sound::Channel* channel) const
{
    auto found = mChannels.find(channel);
    return found != mChannels.end() ? found->second : nullptr;
}

// Gives a source its id once: binding it again keeps the id while it is still noted. After
// ForgetSource a new binding takes a fresh number, so a source that had 1 may come back as 2 and
// the old id stays unknown.
void SoundRenderer::NoteSource(Sound::Source* source)
{
    source->renderer = this;
    if (mSourceIds.count(source) != 0)
        return;
    const int32_t id = mNextSourceId++;
    mSourceIds[source] = id;
    mSourcesById[id] = source;
}

void SoundRenderer::ForgetSource(Sound::Source* source)
{
    auto found = mSourceIds.find(source);
    if (found != mSourceIds.end()) {
        mSourcesById.erase(found->second);
        mSourceIds.erase(found);
    }
    // Another renderer may have taken the source since, and its pointer must then stay.
    if (source->renderer == this)
        source->renderer = nullptr;
}

int32_t SoundRenderer::GetSourceId(Sound::Source* source) const
{
    auto found = mSourceIds.find(source);
    return found != mSourceIds.end() ? found->second : 0;
}

void SoundRenderer::Bind(Sound::Source* source)
{
    if (source == nullptr)
        return;
    // A source that has a record is left alone, so its loader, handle and reservation count
    // survive a second Bind.
    if (mKeepsRecords && FindSourceRecord(source) != nullptr)
        return;
    NoteSource(source);
    // An unnamed file source takes its file name, which then shows in the log and in the names
    // made for its channels.
    if (source->GetName().IsEmpty() && IsFileSource(source))
        source->SetName(static_cast<Sound::FileSource*>(source)->fileName);
    if (source->GetName().IsEmpty())
        LogInfo("SoundRenderer::Bind: error, no file name given for source!");
    LogInfoTo(gLogSound, "SoundRenderer: Binding source %s (%i)", NameOf(source), mBoundSources);
    if (!mKeepsRecords)
        return;
    SourceRecord* record = new SourceRecord();
    record->source = source;
    mSources[source] = record;
    ++mBoundSources;
}

// Handles both a first binding and a repeated one. A new channel is noted, named and given a
// record; a known one keeps its record. Both then bind the source and look its record up again,
// which is how a channel whose source was dropped gets going once more.
void SoundRenderer::BindChannel(Sound::Channel* channel)
{
    if (channel == nullptr)
        return;
    // Tested before anything is changed, so a refused channel is neither held nor recorded.
    if (!channel->source) {
        LogErrorTo(gLogSound, "SoundRenderer::BindChannel: channel %s has no source", NameOf(channel));
        return;
    }
    // Without records this is null on each call, so the first-binding steps run again; they give
    // the same result when repeated.
    ChannelRecord* record = mKeepsRecords ? FindChannelRecord(channel) : nullptr;
    if (record == nullptr) {
        channel->renderer = this;
        mHeldChannels.insert(channel);
        if (channel->GetName().IsEmpty())
            channel->SetName(channel->source->GetName() + String("_channel"));
        LogInfoTo(gLogSound, "SoundRenderer: Binding channel %s (%i)", NameOf(channel), mBoundChannels);
        if (channel->IsDerived(Sound::Channel3d::TYPE)) {
            // A 3D channel turns its source into a 3D one before the source is bound, and the flag
            // makes RefreshSources send the parameters.
            channel->source->is3d = true;
            channel->source->paramsChanged = true;
        }
        if (!mKeepsRecords) {
            Bind(channel->source.Get());
            return;
        }
        record = new ChannelRecord();
        record->channel = channel;
        mChannels[channel] = record;
        ++mBoundChannels;
    }
    // A handle held for the previous binding goes back before the record
    // takes the source again, for the same source as for another one.
    if (record->handle != 0)
        DeAllocate(record);
    // The source is bound first, as the lookup on the next line finds nothing until its record
    // exists.
    Bind(channel->source.Get());
    record->sourceRecord = FindSourceRecord(channel->source.Get());
}

void SoundRenderer::UnbindChannel(Sound::Channel* channel)
{
    if (channel == nullptr)
        return;
    // Done before the record lookup, so that a channel held without a record is let go as well.
    mHeldChannels.erase(channel);
    if (channel->renderer == this)
        channel->renderer = nullptr;
    auto found = mChannels.find(channel);
    if (found == mChannels.end())
        return;
    ChannelRecord* record = found->second;
    LogInfoTo(gLogSound, "SoundRenderer : Unbinding channel %s (%i)", NameOf(channel), mBoundChannels);
    // Needs the record's link to its source to lower that source's reservation count, so it comes
    // before the record goes.
    DeAllocate(record);
    mChannels.erase(found);
    delete record;
    --mBoundChannels;
}

void SoundRenderer::Unbind(Sound::Source* source)
{
    if (source == nullptr)
        return;
    // Comes before the record lookup, so that a source without a record also loses its id and its
    // renderer pointer.
    ForgetSource(source);
    SourceRecord* record = FindSourceRecord(source);
    if (record == nullptr)
        return;
    LogInfoTo(gLogSound, "SoundRenderer: Unbinding source %s (%i)", NameOf(source), mBoundSources);
    DropSourceRecord(record);
}

// Empties the two record tables but leaves the lists of held objects, which the base destructor
// still needs to clear each object's renderer pointer. It finds no records by then and frees no
// handle twice.
void SoundRenderer::ReleaseRecords()
{
    // Channels first, so that no channel is left playing a freed sample.
    for (auto& entry : ChannelTable()) {
        DeAllocate(entry.second);
        delete entry.second;
    }
    ChannelTable().clear();
    for (auto& entry : SourceTable()) {
        DeAllocate(entry.second);
        entry.second->loader = nullptr;
        delete entry.second;
    }
    SourceTable().clear();
}

// Detaches the channels, deletes the record, and lastly makes the channels let go of the source.
// With two channels on one source, both keep their records but have no source record, and
// UpdateChannel passes over them.
void SoundRenderer::DropSourceRecord(SourceRecord* record)
{
    Sound::Source* source = record->source;
    std::vector<Sound::Channel*> playing;
    for (auto& entry : mChannels) {
        ChannelRecord* channelRecord = entry.second;
        if (channelRecord->sourceRecord != record)
            continue;
        // Must run while sourceRecord is still set, because the release lowers the count kept
        // there.
        DeAllocate(channelRecord);
        // The channel waits, skipped, until it is bound again.
        channelRecord->sourceRecord = nullptr;
        playing.push_back(channelRecord->channel);
    }
    DeAllocate(record);
    record->loader = nullptr;
    mSources.erase(source);
    delete record;
    --mBoundSources;
    // Last, since letting go of the source may delete it.
    for (Sound::Channel* channel : playing)
        if (channel->source.Get() == source)
            channel->source = nullptr;
}

// A sample with a loader counts as loaded once the loader is done, and asking is also what lets go
// of that loader. Another source type counts as loaded even while its loader is held. A record
// with no loader counts as loaded here, so a back end that needs a handle first has to override
// this.
bool SoundRenderer::SourceIsLoaded(SourceRecord* record)
{
    if (record == nullptr)
        return false;
    if (!record->loader)
        return true;
    if (record->source != nullptr && record->source->IsDerived(Sound::Sample::TYPE)) {
        if (!record->loader->IsDone())
            return false;
        record->loader = nullptr;
        return true;
    }
    return true;
}

bool SoundRenderer::HasHandle(SourceRecord* /*record*/) { return true; }

void SoundRenderer::DeAllocate(SourceRecord* record)
{
    if (SourceIsLoaded(record))
        --mLoadedSamples;
}

void SoundRenderer::DeAllocate(ChannelRecord* record)
{
    if (record->sourceRecord != nullptr)
        --record->sourceRecord->activeChannels;
    --mReservedChannels;
}

// Returns true when the source can be used now and false when it has to wait. A pending loader
// ends the call, so that RefreshSources, which asks on each update, does not start a second one.
// The loader is created only under an override of SourceIsLoaded that reports a record without a
// loader as not loaded.
bool SoundRenderer::AllocateSource(SourceRecord* record)
{
    if (SourceIsLoaded(record))
        return true;
    if (record->loader)
        return false;
    if (mLoaderDelegate == nullptr || record->source == nullptr)
        return false;
    if (record->source->IsDerived(Sound::Sample::TYPE)) {
        record->loader = mLoaderDelegate->CreateSampleLoader(record, this);
        // A loader that finishes during its creation needs no waiting, so it is counted and
        // dropped at once.
        if (record->loader && record->loader->IsDone()) {
            ++mLoadedSamples;
            record->loader = nullptr;
            return true;
        }
    } else if (record->source->IsDerived(Sound::StreamSource::TYPE)) {
        record->loader = mLoaderDelegate->CreateStreamLoader(record, this);
    }
    return false;
}

bool SoundRenderer::ChannelReserve(ChannelRecord* record)
{
    SourceRecord* sourceRecord = record->sourceRecord;
    if (sourceRecord == nullptr || sourceRecord->source == nullptr)
        return false;
    // With maxChannels at 2 and two reservations counted, 2 >= 2 refuses the third.
    if (sourceRecord->activeChannels >= sourceRecord->source->maxChannels) {
        LogErrorTo(gLogSound, "Error: maximum allowed playback channels per source reached");
        return false;
    }
    ++sourceRecord->activeChannels;
    ++mReservedChannels;
    return true;
}

void SoundRenderer::SourceSetChannelLimit(SourceRecord* /*record*/, const int32_t* /*maxChannels*/) {}

void SoundRenderer::LoadStream(SourceRecord* /*record*/) {}

bool SoundRenderer::IsSourceLoaded(Sound::Source* source)
{
    SourceRecord* record = FindSourceRecord(source);
    return record != nullptr && SourceIsLoaded(record);
}

// Goes from id to source to record; an id whose source was unbound is no longer in the table and
// gives false.
bool SoundRenderer::IsSampleLoaded(int32_t sampleId)
{
    auto found = mSourcesById.find(sampleId);
    return found != mSourcesById.end() && IsSourceLoaded(found->second);
}

void SoundRenderer::SetListener(Sound::Listener* listener) { mListener = listener; }

Sound::Listener* SoundRenderer::GetListener() const { return mListener.Get(); }

void SoundRenderer::Update(double now)
{
    if (!mInitialised || !mEnabled)
        return;
    RefreshSources();
    // Runs after the sources, so a sample that has just finished loading can start in the same
    // update. The time is stored afterwards because timeouts are reduced by the distance from the
    // previous update.
    UpdateChannels(now);
    mLastUpdateTime = now;
}

void SoundRenderer::RefreshSources()
{
    for (auto& entry : mSources) {
        SourceRecord* record = entry.second;
        if (!SourceIsLoaded(record))
            AllocateSource(record);
        Sound::Source* source = record->source;
        // Asked again because AllocateSource may have finished the load. A source still waiting
        // keeps paramsChanged set, so its parameters go out once it is loaded.
        if (!SourceIsLoaded(record) || !source->paramsChanged)
            continue;
        const float pan = 0.0f;
        const float frequency = -1.0f;
        SourceSetParams(record, &source->volume, &pan, &frequency);
        SourceSet3dParams(record, &source->minDistance, &source->maxDistance, &source->innerAngle,
                          &source->outerAngle, &source->outsideVolume, &source->flag3d);
        SourceSetChannelLimit(record, &source->maxChannels);
        source->paramsChanged = false;
    }
}

void SoundRenderer::UpdateChannels(double now)
{
    // With the last refresh at 1.00 and the interval at 0.05, a refresh is due from 1.05 on.
    // Commands and timeouts do not wait for it.
    const bool refreshDue = now >= mLastRefreshTime + mRefreshInterval;
    bool anyStarted = false;
    // Channels that finish are unbound after the walk, which must not see
    // its table change.
    std::vector<Sound::Channel*> finished;
    for (auto& entry : mChannels)
        UpdateChannel(entry.second, now, refreshDue, anyStarted, finished);
    for (Sound::Channel* channel : finished)
        UnbindChannel(channel);

    // A sound started between two refreshes also brings the listener up to date, so that it is not
    // placed against an old position.
    if (refreshDue || anyStarted) {
        if (Sound::Listener* listener = mListener.Get()) {
            if (listener->positionChanged)
                SetListener3dPosition(listener, listener->position, listener->orientation, listener->velocity);
            if (listener->factorsChanged)
                SetListener3dFactors(listener, &listener->distanceFactor, &listener->rolloffFactor,
                                     &listener->dopplerFactor);
            listener->positionChanged = false;
            listener->factorsChanged = false;
        }
        // Comes after the channels and the listener have sent their values, so one call covers
        // them all.
        Apply3d();
    }
    if (refreshDue) {
        // Advancing by the interval and not to now keeps the rhythm: from 1.00, an update at 1.07
        // gives 1.05, and the next refresh is due at 1.10. At 2.00 the step to 1.05 lies too far
        // back, so the value becomes 1.95.
        mLastRefreshTime += mRefreshInterval;
        // A renderer that fell behind catches up in one step.
        if (now - mRefreshInterval > mLastRefreshTime)
            mLastRefreshTime = now - mRefreshInterval;
    }
}

void SoundRenderer::UpdateChannel(ChannelRecord* record, double now, bool refreshDue, bool& anyStarted,
                                  std::vector<Sound::Channel*>& finished)
{
    // A channel whose source was unbound waits until it is bound again.
    if (record->sourceRecord == nullptr)
        return;
    Sound::Channel* channel = record->channel;
    bool started = false;
    // Runs before the timeout, because a successful start sets the timeout to -1 and so cancels
    // one left from earlier.
    RunCommand(record, started, anyStarted);

    // Zero or less means no timeout. One of 0.5 with updates 0.2 apart goes to 0.3, 0.1 and -0.1,
    // and the channel stops at the third update.
    if (channel->timeout > 0.0) {
        channel->timeout -= now - mLastUpdateTime;
        if (channel->timeout <= 0.0) {
            LogInfoTo(gLogSound, "SoundRenderer::Update: stop (timeout), %s", NameOf(channel));
            ChannelStop(record);
            channel->state = Sound::Channel::STATE_STOPPED;
            channel->command = Sound::Channel::CMD_NONE;
        }
    }
    // A channel that has just started is refreshed at once, which sets up its fade and its 3D
    // position without waiting for the interval.
    if ((channel->state == Sound::Channel::STATE_PLAYING && refreshDue) || started)
        RefreshChannel(record, started, finished);
}

// Carries out the one command a channel can hold. Pause and stop are done at once and cleared. A
// play whose source is not ready, or whose reservation is refused, leaves the command standing, so
// the next update tries it again.
void SoundRenderer::RunCommand(ChannelRecord* record, bool& started, bool& anyStarted)
{
    Sound::Channel* channel = record->channel;
    const int32_t command = channel->command;
    if (command == Sound::Channel::CMD_PAUSE) {
        ChannelPause(record);
        channel->command = Sound::Channel::CMD_NONE;
        channel->state = Sound::Channel::STATE_PAUSED;
        LogInfoTo(gLogSound, "SoundRenderer::Update: pause, %s", NameOf(channel));
        return;
    }
    if (command == Sound::Channel::CMD_STOP) {
        ChannelStop(record);
        channel->command = Sound::Channel::CMD_NONE;
        channel->state = Sound::Channel::STATE_STOPPED;
        LogInfoTo(gLogSound, "SoundRenderer::Update: stop (active), %s", NameOf(channel));
        return;
    }
    if (command != Sound::Channel::CMD_PLAY && command != Sound::Channel::CMD_PLAY_RANDOM)
        return;

    int32_t offset = 0;
    // Scales the random number to a place within the sound: a length of 1000 and a draw of 8192
    // give 250. A play that has to wait draws anew at each try.
    if (command == Sound::Channel::CMD_PLAY_RANDOM)
        offset = static_cast<int32_t>(ChannelGetLength(record) * (SimpleRandom() / kRandomRange));
    if (!SourceIsReady(record->sourceRecord)) {
        if (!channel->quiet)
            LogInfoTo(gLogSound, "SoundRenderer::Update: playing not possible, source not loaded %s",
                      NameOf(channel));
        return;
    }
    // A channel has one playback at a time, so the running one is stopped before another is
    // reserved.
    if (channel->state == Sound::Channel::STATE_PLAYING) {
        LogInfoTo(gLogSound, "SoundRenderer::Update: stopping already playing channel %s", NameOf(channel));
        ChannelStop(record);
    }
    if (!ChannelReserve(record))
        return;
    // Sets only the volume to begin with; RefreshChannel starts the slide itself later in the same
    // update. A fade from 0 to 1 thus begins silent instead of sounding at the old volume first. A
    // fade time of 0 goes straight to the target, and a negative start volume keeps the present
    // one.
    if (channel->fadePending) {
        if (channel->fadeTime == 0.0)
            channel->volume = static_cast<float>(channel->targetVolume);
        else if (channel->fadeStartVolume >= 0.0)
            channel->volume = static_cast<float>(channel->fadeStartVolume);
    }
    float volume = channel->volume;
    if (Sound::Group* group = channel->group.Get()) {
        if (group->paused) {
            channel->command = Sound::Channel::CMD_NONE;
            channel->state = Sound::Channel::STATE_PAUSED;
            return;
        }
        volume *= group->GetFactor();
    }
    const float pan = kPanUnchanged;
    const float frequency = static_cast<float>(channel->frequency);
    ChannelSetParams(record, &volume, &pan, &frequency);
    if (offset > 0)
        ChannelSetPosition(record, offset);
    // Read before the state changes below. A paused channel is played with restart false, so it is
    // not asked to begin again; any other state passes true.
    const bool resuming = channel->state == Sound::Channel::STATE_PAUSED;
    if (!ChannelPlay(record, channel->loop, !resuming))
        return;
    channel->timeout = -1.0;
    started = true;
    anyStarted = true;
    if (resuming) {
        LogInfoTo(gLogSound, "SoundRenderer::Update: resume, %s", NameOf(channel));
    } else if (channel->IsDerived(Sound::Channel3d::TYPE)) {
        const Vector3f& position = static_cast<Sound::Channel3d*>(channel)->position;
        LogInfoTo(gLogSound, "SoundRenderer::Update: play 3d, %s (%f,%f,%f), vol=%f", NameOf(channel),
                  position.x, position.y, position.z, channel->volume);
    } else {
        LogInfoTo(gLogSound, "SoundRenderer::Update: play 2d, %s, vol=%f", NameOf(channel), channel->volume);
    }
    channel->command = Sound::Channel::CMD_NONE;
    channel->state = Sound::Channel::STATE_PLAYING;
}

// First finds out whether the sound has ended, then sends what game code changed. Each pending
// flag is cleared once its slide is handed over, so a slide is started once and not again at each
// refresh.
void SoundRenderer::RefreshChannel(ChannelRecord* record, bool started, std::vector<Sound::Channel*>& finished)
{
    Sound::Channel* channel = record->channel;
    if (!ChannelIsPlaying(record)) {
        LogInfoTo(gLogSound, "SoundRenderer::Update: stop (finished), %s", NameOf(channel));
        channel->state = Sound::Channel::STATE_STOPPED;
        channel->command = Sound::Channel::CMD_NONE;
        DeAllocate(record);
        // Only queued here: unbinding erases from mChannels, which UpdateChannels is still
        // walking.
        if (channel->unbindWhenFinished)
            finished.push_back(channel);
        return;
    }
    Sound::Group* group = channel->group.Get();
    const float groupFactor = group != nullptr ? group->GetFactor() : 1.0f;
    const float frequency = static_cast<float>(channel->frequency);
    if (started) {
        // The group scales the volume sent to the back end and leaves the channel's own value
        // alone: 0.8 in a group with factor 0.5 is sent as 0.4.
        const float volume = channel->volume * groupFactor;
        const float pan = kPanUnchanged;
        ChannelSetParams(record, &volume, &pan, &frequency);
    }
    if (channel->fadePending) {
        float start = static_cast<float>(channel->fadeStartVolume) * groupFactor;
        const float target = static_cast<float>(channel->targetVolume) * groupFactor;
        // A negative start volume means the fade begins from what the back end reports now. That
        // value is used as it is, without the group factor.
        if (start < 0.0f)
            start = ChannelGetVolume(record);
        const float duration = static_cast<float>(channel->fadeTime);
        ChannelVolumeSlide(record, &start, &target, &duration);
        // The channel takes the target at once while the back end is still sliding, so this field
        // does not show the volume heard during a fade.
        channel->volume = static_cast<float>(channel->targetVolume);
        channel->fadeStartVolume = -1.0;
        channel->fadePending = false;
    }
    if (channel->frequencyPending) {
        // No slide is sent when the frequency is already at its target, but the request still
        // counts as done.
        if (channel->frequency != channel->frequencyTarget) {
            const float duration = static_cast<float>(channel->frequencySlideTime);
            ChannelFrequencySlide(record, &channel->frequencyStart, &channel->frequencyTarget, &duration);
        }
        channel->frequency = channel->frequencyTarget;
        channel->frequencyPending = false;
    }
    if (channel->pitchPending) {
        const float duration = static_cast<float>(channel->pitchSlideTime);
        ChannelPitchSlide(record, &channel->pitchStart, &channel->pitchTarget, &duration);
        channel->pitch = channel->pitchTarget;
        channel->pitchPending = false;
    }
    // Pan belongs to 2D channels; a 3D channel gets a position below instead.
    if (channel->IsDerived(Sound::Channel2d::TYPE)) {
        Sound::Channel2d* flat = static_cast<Sound::Channel2d*>(channel);
        if (flat->panPending) {
            const float start = static_cast<float>(flat->panStart);
            const float target = static_cast<float>(flat->panTarget);
            const float duration = static_cast<float>(flat->panSlideTime);
            ChannelPanSlide(record, &start, &target, &duration);
            flat->panPending = false;
        }
    }
    // Without a listener nothing is sent and params3dChanged stays set, so the parameters go out
    // at the first refresh after one is given.
    if (channel->IsDerived(Sound::Channel3d::TYPE) && mListener) {
        Sound::Channel3d* placed = static_cast<Sound::Channel3d*>(channel);
        if (placed->params3dChanged) {
            ChannelSet3dParams(record, &placed->minDistance, &placed->maxDistance, &placed->innerAngle,
                               &placed->outerAngle, &placed->outsideVolume, &placed->flag3d);
            placed->params3dChanged = false;
        }
        // Sent at each refresh with no change flag, since SoundNode::UpdateRS overwrites the
        // position without marking it.
        ChannelSet3dPosition(record, placed->position, placed->orientation, placed->velocity);
    }
}

} // namespace Ro3
