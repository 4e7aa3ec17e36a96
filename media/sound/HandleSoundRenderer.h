#pragma once
// The base of the back ends that keep a library's handles in their records: a
// loaded sample's handle in each source record, a playback handle in each
// reserved channel record. It keeps the counts of reserved and used channels
// and of loaded samples as the back ends free and take those handles, so each
// back end only says how its library takes and frees one.
#include "media/sound/SoundRenderer.h"

namespace Ro3 {

class HandleSoundRenderer : public SoundRenderer {
public:
    bool SourceIsLoaded(SourceRecord* record) override;
    bool HasHandle(SourceRecord* record) override;
    bool SourceIsReady(SourceRecord* record) override;
    // Tells the source it was freed and, for a sample, frees its data.
    void DeAllocate(SourceRecord* record) override;
    // Gives the channel's reservation back and frees its playback handle.
    void DeAllocate(ChannelRecord* record) override;
    // Takes a reservation and a playback handle of the source's sample; without
    // a handle the reservation is given back and false returned.
    bool ChannelReserve(ChannelRecord* record) override;
    void SourceSetParams(SourceRecord* record, const float* volume, const float* pan, const float* frequency) override;

protected:
    // logName starts the renderer's log lines ("<logName>::DeAllocate: ...").
    HandleSoundRenderer(SoundLoaderDelegate* loaderDelegate, const char* logName);

    bool Active() const { return mInitialised && mEnabled; }
    static bool Is3dChannel(const ChannelRecord* record);
    // Degrees of an angle in radians as the back ends count them (a half turn
    // is 3.14), not limited to a range.
    static int32_t RadiansToDegrees(float radians);

    // The library's part: free a sample's data, free a channel's playback
    // handle (the counts are kept here), take a playback handle of the
    // source's loaded sample (0 when none could be had), and set up a channel
    // whose handle was just taken.
    virtual void FreeSample(SourceRecord* record) = 0;
    virtual void FreeChannel(ChannelRecord* record) = 0;
    virtual uint32_t TakeChannel(ChannelRecord* record, SourceRecord* sourceRecord) = 0;
    virtual void OnChannelTaken(ChannelRecord* /*record*/) {}

    const char* LogName() const { return mLogName; }

private:
    const char* mLogName;
};

} // namespace Ro3
