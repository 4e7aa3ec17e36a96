/*
 * A sound renderer for tests that writes calls to a text journal instead of making sound. Loading
 * a sample or reserving a channel hands out a handle from one shared counter, and zero means that
 * a record holds none. Reserving and freeing keep the base class's counters in step, while the
 * playing and released sets follow each channel handle through its life. Tests steer the results
 * through public fields such as playSucceeds and sampleLength, then read the journal through
 * Entries.
 */
#include "media/sound/SoundTestDoubles.h"

#include "media/sound/SoundChannel.h"
#include "media/sound/SoundLoaders.h"
#include "media/sound/SoundSource.h"

#include <cstdio>

namespace SoundTestDoublesLocal {

std::string Text(const char* format, double a = 0, double b = 0, double c = 0, double d = 0)
{
    char line[160];
    std::snprintf(line, sizeof(line), format, a, b, c, d);
    return line;
}

} // namespace SoundTestDoublesLocal

namespace Ro3Test {

using SoundTestDoublesLocal::Text;

std::vector<uint8_t> SampleBytes() { return {'R', 'I', 'F', 'F', 0, 1, 2, 3}; }

RecordingSoundRenderer::RecordingSoundRenderer(const TempFolder& folder)
    : Ro3::SoundRenderer(nullptr), files(new Ro3::FileIO())
{
    files->AddSearchPath(Ro3::String(folder.Path().c_str()), false, false);
    // The delegate is made here, after the file access it reads through.
    SetLoaderDelegate(new Ro3::SoundLoaderDelegate(files.Get()));
}

// Records are released here, while the journal and this class's overrides still exist. By the time
// the base destructor runs, virtual calls would no longer reach them.
RecordingSoundRenderer::~RecordingSoundRenderer() { ReleaseRecords(); }

bool RecordingSoundRenderer::Init(int32_t device)
{
    mInitialised = true;
    // Device 0 gives a renderer that is initialised but disabled; any other number, such as -1,
    // enables it.
    mEnabled = device != 0;
    return true;
}

bool RecordingSoundRenderer::SourceIsLoaded(Ro3::SourceRecord* record)
{
    return record != nullptr && record->sampleHandle != 0 && Ro3::SoundRenderer::SourceIsLoaded(record);
}

void RecordingSoundRenderer::DeAllocate(Ro3::SourceRecord* record)
{
    // A zero handle means there is nothing to free, so a second call changes neither the journal
    // nor the counter.
    if (record->sampleHandle == 0)
        return;
    journal.push_back(Text("free sample %.0f", record->sampleHandle));
    // Must be asked before the handle is cleared, because SourceIsLoaded is false for a zero
    // handle and the counter would then never go down.
    if (SourceIsLoaded(record))
        --mLoadedSamples;
    record->sampleHandle = 0;
}

void RecordingSoundRenderer::DeAllocate(Ro3::ChannelRecord* record)
{
    if (record->handle == 0)
        return;
    // Takes back what a successful reservation counted: the source's active channel, the reserved
    // channel and the channel in use.
    if (record->sourceRecord != nullptr)
        --record->sourceRecord->activeChannels;
    --mReservedChannels;
    --mChannelsInUse;
    journal.push_back(Text("release %.0f", record->handle));
    playing.erase(record->handle);
    released.insert(record->handle);
    // Cleared last, since the journal entry and both sets above need the old handle.
    record->handle = 0;
}

bool RecordingSoundRenderer::ChannelReserve(Ro3::ChannelRecord* record)
{
    // A channel that already has a handle keeps it, and is neither counted nor journalled again.
    if (record->handle != 0)
        return true;
    if (!Ro3::SoundRenderer::ChannelReserve(record))
        return false;
    // The base class has already counted the reservation, but a sample that is not loaded cannot
    // be played. Both counts are undone here because DeAllocate returns early for a channel
    // without a handle and would never correct them.
    if (record->sourceRecord->sampleHandle == 0) {
        --record->sourceRecord->activeChannels;
        --mReservedChannels;
        return false;
    }
    record->handle = nextHandle++;
    ++mChannelsInUse;
    journal.push_back(Text("reserve %.0f", record->handle));
    return true;
}

void RecordingSoundRenderer::SourceSetParams(Ro3::SourceRecord*, const float* volume, const float* pan,
                                             const float* frequency)
{
    journal.push_back(Text("source params %.2f %.2f %.0f", *volume, *pan, *frequency));
}

void RecordingSoundRenderer::SourceSet3dParams(Ro3::SourceRecord*, const float*, const float*, const float*,
                                               const float*, const float*, const bool*)
{
    journal.push_back("source 3d params");
}

int32_t RecordingSoundRenderer::SourceGetLength(Ro3::SourceRecord* record)
{
    // The length is whatever the test put in sampleLength, and 0 while no sample is loaded.
    return record != nullptr && record->sampleHandle != 0 ? sampleLength : 0;
}

void RecordingSoundRenderer::LoadSampleFromMemory(Ro3::SourceRecord* record, const uint8_t*, int32_t count)
{
    // The offset of 1000 makes sample handles easy to tell from channel handles in the journal:
    // the first load gives 1001, and a channel reserved next gets 2. The bytes are not examined;
    // only their count is recorded.
    record->sampleHandle = 1000 + nextHandle++;
    journal.push_back(Text("load %.0f bytes", count));
}

void RecordingSoundRenderer::ChannelSetParams(Ro3::ChannelRecord*, const float* volume, const float* pan,
                                              const float* frequency)
{
    // Volume keeps three decimals while pan and frequency are rounded to whole numbers, so 0.4, -2
    // and -1 become "params 0.400 -2 -1". A pan of 0.25 would read as 0.
    journal.push_back(Text("params %.3f %.0f %.0f", *volume, *pan, *frequency));
}

void RecordingSoundRenderer::ChannelSet3dParams(Ro3::ChannelRecord*, const float*, const float*, const float*,
                                                const float*, const float*, const bool*)
{
    journal.push_back("3d params");
}

void RecordingSoundRenderer::ChannelSet3dPosition(Ro3::ChannelRecord*, const Ro3::Vector3f& position,
                                                  const Ro3::Matrix3f&, const Ro3::Vector3f&)
{
    journal.push_back(Text("3d position %.1f %.1f %.1f", position.x, position.y, position.z));
}

void RecordingSoundRenderer::ChannelFrequencySlide(Ro3::ChannelRecord*, const int32_t* start, const int32_t* target,
                                                   const float* duration)
{
    journal.push_back(Text("frequency slide %.0f %.0f %.2f", *start, *target, *duration));
}

void RecordingSoundRenderer::ChannelPitchSlide(Ro3::ChannelRecord*, const float* start, const float* target,
                                               const float* duration)
{
    journal.push_back(Text("pitch slide %.2f %.2f %.2f", *start, *target, *duration));
}

void RecordingSoundRenderer::ChannelVolumeSlide(Ro3::ChannelRecord*, const float* start, const float* target,
                                                const float* duration)
{
    // Slides are only recorded. The volume that ChannelGetVolume reports stays at currentVolume
    // until a test changes it.
    journal.push_back(Text("volume slide %.3f %.3f %.2f", *start, *target, *duration));
}

void RecordingSoundRenderer::ChannelPanSlide(Ro3::ChannelRecord*, const float* start, const float* target,
                                             const float* duration)
{
    journal.push_back(Text("pan slide %.2f %.2f %.2f", *start, *target, *duration));
}

bool RecordingSoundRenderer::ChannelPlay(Ro3::ChannelRecord* record, bool loop, bool restart)
{
    // Recorded before the success check, so a refused attempt also shows up in the journal, but
    // its handle does not join the playing set.
    journal.push_back(Text("play %.0f loop %.0f restart %.0f", record->handle, loop, restart));
    if (!playSucceeds)
        return false;
    playing.insert(record->handle);
    return true;
}

void RecordingSoundRenderer::ChannelStop(Ro3::ChannelRecord* record)
{
    // The stop entry comes first because DeAllocate clears the handle. Stopping channel 2
    // therefore leaves "stop 2" followed by "release 2".
    journal.push_back(Text("stop %.0f", record->handle));
    DeAllocate(record);
}

void RecordingSoundRenderer::ChannelPause(Ro3::ChannelRecord* record)
{
    // The handle stays in the playing set, so a paused channel can count as playing again once its
    // state returns to STATE_PLAYING.
    journal.push_back(Text("pause %.0f", record->handle));
}

bool RecordingSoundRenderer::ChannelIsPlaying(Ro3::ChannelRecord* record)
{
    // Both sides must agree. After Finish removes the handle, this is false even while the
    // channel's own state still says playing, which is how a test lets a sound run out.
    return record->channel->state == Ro3::Sound::Channel::STATE_PLAYING && playing.count(record->handle) != 0;
}

void RecordingSoundRenderer::ChannelSetPosition(Ro3::ChannelRecord* record, int32_t bytes)
{
    journal.push_back(Text("position %.0f %.0f", record->handle, bytes));
}

int32_t RecordingSoundRenderer::ChannelGetLength(Ro3::ChannelRecord* record)
{
    return SourceGetLength(record->sourceRecord);
}

void RecordingSoundRenderer::SetListener3dPosition(Ro3::Sound::Listener*, const Ro3::Vector3f& position,
                                                   const Ro3::Matrix3f&, const Ro3::Vector3f&)
{
    journal.push_back(Text("listener position %.1f %.1f %.1f", position.x, position.y, position.z));
}

void RecordingSoundRenderer::SetListener3dFactors(Ro3::Sound::Listener*, const float*, const float*, const float*)
{
    journal.push_back("listener factors");
}

std::vector<std::string> RecordingSoundRenderer::Entries(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& entry : journal)
        if (entry.compare(0, prefix.size(), prefix) == 0)
            found.push_back(entry);
    return found;
}

} // namespace Ro3Test
