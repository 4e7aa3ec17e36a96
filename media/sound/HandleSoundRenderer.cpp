/*
 * Keeps the library handles of sound records and the counts that go with them; 0 stands for no
 * handle. ChannelReserve takes a channel and DeAllocate gives it back, each leaving the counts
 * alone when already done, while the derived renderer makes the library calls in FreeSample,
 * FreeChannel, TakeChannel and OnChannelTaken.
 */
#include "media/sound/HandleSoundRenderer.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "media/sound/SoundChannel.h"
#include "media/sound/SoundLoaders.h"
#include "media/sound/SoundSource.h"

namespace Ro3 {

namespace {

// A little under pi, so a float pi gives 180.09 and truncates to 180, and half of it gives 90.
constexpr float kHalfTurn = 3.14f;

} // namespace

HandleSoundRenderer::HandleSoundRenderer(SoundLoaderDelegate* loaderDelegate, const char* logName)
    : SoundRenderer(loaderDelegate), mLogName(logName)
{
}

bool HandleSoundRenderer::Is3dChannel(const ChannelRecord* record)
{
    return record->channel != nullptr && record->channel->IsDerived(Sound::Channel3d::TYPE);
}

int32_t HandleSoundRenderer::RadiansToDegrees(float radians)
{
    return static_cast<int32_t>(radians / kHalfTurn * 180.0f);
}

bool HandleSoundRenderer::SourceIsLoaded(SourceRecord* record)
{
    return record != nullptr && record->sampleHandle != 0 && SoundRenderer::SourceIsLoaded(record);
}

bool HandleSoundRenderer::HasHandle(SourceRecord* record) { return record != nullptr && record->sampleHandle != 0; }

// Asks for the handle alone, where SourceIsLoaded also needs the base class to agree.
bool HandleSoundRenderer::SourceIsReady(SourceRecord* record)
{
    return record != nullptr && record->sampleHandle != 0;
}

void HandleSoundRenderer::DeAllocate(SourceRecord* record)
{
    if (record == nullptr || record->sampleHandle == 0)
        return;
    if (record->source != nullptr)
        record->source->OnFreed();
    if (record->source != nullptr && record->source->IsDerived(Sound::Sample::TYPE)) {
        FreeSample(record);
        LogInfoTo(gLogSound, "%s::DeAllocate: sample freed", mLogName);
        // Has to run before the handle is cleared: SourceIsLoaded is false without one, and the
        // count would not go down.
        if (SourceIsLoaded(record))
            --mLoadedSamples;
    }
    record->memoryFile = 0;
    record->sampleHandle = 0;
}

void HandleSoundRenderer::DeAllocate(ChannelRecord* record)
{
    if (record == nullptr || record->handle == 0)
        return;
    SoundRenderer::DeAllocate(record);
    FreeChannel(record);
    --mChannelsInUse;
    // Reads record->channel, so the channel must still be bound for the 3D count to match
    // ChannelReserve.
    if (Is3dChannel(record))
        --m3dChannelsInUse;
    record->handle = 0;
}

bool HandleSoundRenderer::ChannelReserve(ChannelRecord* record)
{
    if (record == nullptr)
        return false;
    if (record->handle != 0)
        return true;
    if (!Active() || !SoundRenderer::ChannelReserve(record))
        return false;
    SourceRecord* sourceRecord = record->sourceRecord;
    const uint32_t handle = sourceRecord->sampleHandle != 0 ? TakeChannel(record, sourceRecord) : 0u;
    if (handle == 0) {
        // Takes back the counts of the reservation made just above, as no channel came of it.
        --sourceRecord->activeChannels;
        --mReservedChannels;
        LogErrorTo(gLogSound, "%s::ChannelReserve: Channel could not be allocated", mLogName);
        return false;
    }
    record->handle = handle;
    ++mChannelsInUse;
    if (Is3dChannel(record))
        ++m3dChannelsInUse;
    OnChannelTaken(record);
    return true;
}

// Only logs; no sample is changed.
void HandleSoundRenderer::SourceSetParams(SourceRecord* record, const float* volume, const float* pan,
                                          const float* frequency)
{
    if (record != nullptr && record->sampleHandle != 0)
        LogInfoTo(gLogSound, "%s::SourceSetParams: vol:%f, pan:%f, frq:%f", mLogName, *volume, *pan, *frequency);
}

} // namespace Ro3
