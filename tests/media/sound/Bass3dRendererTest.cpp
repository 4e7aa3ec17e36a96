#include "media/sound/Bass3dRenderer.h"

#include "core/files/FileIO.h"
#include "core/math/MathHelpers.h"
#include "core/system/LogCategories.h"
#include "media/sound/SoundChannel.h"
#include "media/sound/SoundListener.h"
#include "media/sound/SoundLoaders.h"
#include "media/sound/SoundSource.h"
#include "platform/audio/BassAudio.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace Bass3dRendererTestLocal {

using namespace Ro3;

// Lets GCC and Clang check the arguments, from the second on, against the format in the first. It
// has a declaration of its own because GCC does not accept the attribute in this place on a
// definition.
std::string Call(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Call(const char* format, ...)
{
    // The longest entry, Set3DPosition with twelve floats, needs about 170 characters: %g writes a
    // float in at most 12. A longer line would be cut off, not overrun.
    char line[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

// The library replaced by a journal of its calls in its own units; it hands
// out handles and answers as told.
class RecordingBassAudio : public BassAudio {
public:
    ~RecordingBassAudio() override
    {
        // The recorder is deleted by the renderer, so calls made during destruction can be read
        // only from this copy. The vector that keep points to must outlive the recorder.
        if (keep != nullptr)
            *keep = journal;
    }
    bool Init(int32_t device, uint32_t frequency, uint32_t flags, void*, void*) override
    {
        journal.push_back(Call("Init(%d,%u,%u)", device, frequency, flags));
        // The error code is set on failure alone, and the call is in the journal either way.
        if (!initSucceeds)
            error = initError;
        return initSucceeds;
    }
    bool Free() override { return Log("Free()"); }
    bool GetInfo(BassInfo* info) override
    {
        info->flags = 0x40 | 0x800;
        // These three come back through the renderer's getters for free slots, free 3D slots and
        // hardware memory.
        info->freesam = 7;
        info->free3d = 5;
        info->hwsize = 1024;
        return Log("GetInfo()");
    }
    // Keeps the last failure; a later success does not clear it. It therefore says something only
    // right after a call that failed.
    int32_t ErrorGetCode() override { return error; }
    const char* GetDeviceDescription(uint32_t index) override
    {
        // Null past the end marks the end of the list, as in BASS. With two entries the renderer
        // counts 2 devices and gives an empty name for index 2.
        return index < devices.size() ? devices[index].c_str() : nullptr;
    }
    float GetCPU() override { return 1.5f; }
    uint32_t SetConfig(uint32_t option, uint32_t value) override
    {
        journal.push_back(Call("SetConfig(%u,%u)", option, value));
        return value;
    }
    uint32_t GetConfig(uint32_t) override { return 0; }
    bool SetVolume(uint32_t volume) override { return Log(Call("SetVolume(%u)", volume)); }
    int32_t GetVolume() override { return 100; }
    bool Start() override { return Log("Start()"); }
    bool Stop() override { return Log("Stop()"); }
    bool Pause() override { return Log("Pause()"); }
    uint32_t SampleLoad(bool memory, const void*, uint64_t offset, uint32_t length, uint32_t max,
                        uint32_t flags) override
    {
        // Written before the failure check, so a refused load shows in the journal as well. The
        // cast makes the argument match %llu on platforms where uint64_t is another type.
        journal.push_back(Call("SampleLoad(%d,%llu,%u,%u,%u)", memory, static_cast<unsigned long long>(offset),
                               length, max, flags));
        if (loadError != 0) {
            error = loadError;
            // Zero is the library's handle for failure, which is why the counters start above it.
            return 0;
        }
        return nextSample++;
    }
    bool SampleFree(uint32_t sample) override { return Log(Call("SampleFree(%u)", sample)); }
    // Not written to the journal, so tests that compare it whole need not list these reads. All
    // samples share one record.
    bool SampleGetInfo(uint32_t, BassSample* info) override
    {
        *info = sampleInfo;
        return true;
    }
    bool SampleSetInfo(uint32_t sample, const BassSample* info) override
    {
        // Kept so that a later SampleGetInfo returns what was set. The angles and the outside
        // volume are unsigned here, so a negative value prints as a large number.
        sampleInfo = *info;
        return Log(Call("SampleSetInfo(%u,%g,%g,%u,%u,%u)", sample, info->mindist, info->maxdist, info->iangle,
                        info->oangle, info->outvol));
    }
    uint32_t SampleGetChannel(uint32_t sample, bool onlyNew) override
    {
        journal.push_back(Call("SampleGetChannel(%u,%d)", sample, onlyNew));
        if (channelError != 0) {
            error = channelError;
            // As with loading, the request is in the journal even when no handle is given out.
            return 0;
        }
        return nextChannel++;
    }
    bool SampleStop(uint32_t sample) override { return Log(Call("SampleStop(%u)", sample)); }
    bool ChannelGetInfo(uint32_t channel, BassChannelInfo* info) override
    {
        // A channel starts with this flag already set, so a caller that changes flags must add to
        // it and not replace it.
        info->flags = BASS_SAMPLE_SOFTWARE;
        return Log(Call("ChannelGetInfo(%u)", channel));
    }
    uint32_t ChannelSetFlags(uint32_t channel, uint32_t flags) override
    {
        journal.push_back(Call("ChannelSetFlags(%u,%u)", channel, flags));
        return flags;
    }
    bool ChannelPlay(uint32_t channel, bool restart) override
    {
        journal.push_back(Call("ChannelPlay(%u,%d)", channel, restart));
        if (playError != 0)
            error = playError;
        return playError == 0;
    }
    bool ChannelStop(uint32_t channel) override { return Log(Call("ChannelStop(%u)", channel)); }
    bool ChannelPause(uint32_t channel) override { return Log(Call("ChannelPause(%u)", channel)); }
    // One answer for all channels, set by the test to show the library playing or stopped whatever
    // the channel's own state says.
    int32_t ChannelIsActive(uint32_t) override { return active; }
    bool ChannelSetPosition(uint32_t channel, uint64_t bytes) override
    {
        return Log(Call("ChannelSetPosition(%u,%llu)", channel, static_cast<unsigned long long>(bytes)));
    }
    uint64_t ChannelGetPosition(uint32_t) override { return 0; }
    // 44100 bytes make a second, so the bench's sample of 4410 bytes lasts 0.1 s.
    double ChannelBytes2Seconds(uint32_t, uint64_t bytes) override { return bytes / 44100.0; }
    // In BASS -1 leaves the frequency or volume as it is and -101 does so for the pan, because
    // -100 is already full left. These values appear in the expected calls wherever the renderer
    // passes nothing on.
    bool ChannelSetAttributes(uint32_t channel, int32_t frequency, int32_t volume, int32_t pan) override
    {
        return Log(Call("ChannelSetAttributes(%u,%d,%d,%d)", channel, frequency, volume, pan));
    }
    bool ChannelGetAttributes(uint32_t, uint32_t*, uint32_t* volume, int32_t*) override
    {
        // Filled in even when the call then reports failure, so a caller that ignores the result
        // would take 40 for the real volume.
        if (volume != nullptr)
            *volume = 40;
        return attributesReadable;
    }
    bool ChannelSlideAttributes(uint32_t channel, int32_t frequency, int32_t volume, int32_t pan,
                                uint32_t milliseconds) override
    {
        return Log(Call("ChannelSlideAttributes(%u,%d,%d,%d,%u)", channel, frequency, volume, pan, milliseconds));
    }
    bool ChannelSet3DAttributes(uint32_t channel, int32_t mode, float minDistance, float maxDistance,
                                int32_t innerAngle, int32_t outerAngle, int32_t outsideVolume) override
    {
        return Log(Call("ChannelSet3DAttributes(%u,%d,%g,%g,%d,%d,%d)", channel, mode, minDistance, maxDistance,
                        innerAngle, outerAngle, outsideVolume));
    }
    // All three vectors are read here, so the renderer has to pass each of them, also when a
    // channel does not move.
    bool ChannelSet3DPosition(uint32_t channel, const Bass3dVector* p, const Bass3dVector* f,
                              const Bass3dVector* v) override
    {
        return Log(Call("ChannelSet3DPosition(%u,%g,%g,%g,%g,%g,%g,%g,%g,%g)", channel, p->x, p->y, p->z, f->x, f->y,
                        f->z, v->x, v->y, v->z));
    }
    bool Set3DPosition(const Bass3dVector* p, const Bass3dVector* v, const Bass3dVector* f,
                       const Bass3dVector* t) override
    {
        return Log(Call("Set3DPosition(%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g)", p->x, p->y, p->z, v->x, v->y, v->z, f->x,
                        f->y, f->z, t->x, t->y, t->z));
    }
    bool Set3DFactors(float distance, float rolloff, float doppler) override
    {
        return Log(Call("Set3DFactors(%g,%g,%g)", distance, rolloff, doppler));
    }
    // BASS holds 3D changes back until this call. The exact journal of the listener test shows
    // that the setters used there do not make it themselves.
    void Apply3D() override { journal.push_back("Apply3D()"); }

    // Returns true so that a method can record and succeed in one statement. The methods that can
    // fail do it through the fields below.
    bool Log(const std::string& entry)
    {
        journal.push_back(entry);
        return true;
    }
    bool Has(const std::string& entry) const
    {
        // Compares whole entries and ignores their order; tests that care about order compare the
        // entire journal.
        return std::find(journal.begin(), journal.end(), entry) != journal.end();
    }
    // Where the entry stands in the journal; -1 when it is missing.
    int Index(const std::string& entry) const
    {
        auto found = std::find(journal.begin(), journal.end(), entry);
        return found == journal.end() ? -1 : static_cast<int>(found - journal.begin());
    }

    std::vector<std::string> journal;
    std::vector<std::string> devices{"No sound", "Speakers"};
    bool initSucceeds = true;
    // For this and the next three a code is what ErrorGetCode() will give. The load, channel and
    // play codes also cause the failure when they are not 0, while Init needs initSucceeds set to
    // false.
    int32_t initError = 0;
    int32_t loadError = 0;
    int32_t channelError = 0;
    int32_t playError = 0;
    int32_t error = 0;
    int32_t active = BASS_ACTIVE_PLAYING;
    bool attributesReadable = true;
    // Receives the journal when the recorder goes.
    std::vector<std::string>* keep = nullptr;
    BassSample sampleInfo;
    // Sample and channel handles start far apart, so an entry that uses one in place of the other
    // stands out.
    uint32_t nextSample = 100;
    uint32_t nextChannel = 7;
};

// A renderer over the recorder, with "hit.wav" in a folder and one sample of
// it bound and loaded.
struct Bench {
    // In BASS -1 is the default device and 0 is the one without sound.
    explicit Bench(int32_t device = -1)
    {
        // Eight bytes, which is the length SampleLoad is expected to get. The recorder does not
        // decode them, so they need not form a real sound.
        folder.Write("hit.wav", std::vector<uint8_t>{'R', 'I', 'F', 'F', 1, 2, 3, 4});
        files = new FileIO();
        files->AddSearchPath(String(folder.Path().c_str()), false, false);
        // The renderer takes ownership. This pointer is for looking in from the tests and dangles
        // after renderer.reset().
        audio = new RecordingBassAudio();
        // The base for pitch: 2.0 means 44100. It has to be set before the sample is loaded, as
        // the renderer takes it from the library.
        audio->sampleInfo.freq = 22050;
        audio->sampleInfo.length = 4410;
        renderer = std::make_unique<Bass3dRenderer>(new SoundLoaderDelegate(files.Get()), audio);
        renderer->Init(device);
        sample = Sound::CreateSample(renderer.get(), String("hit.wav"));
    }
    // A bound channel whose record holds a channel handle of the loaded sample.
    ChannelRecord* Reserved(Sound::Channel* channel)
    {
        channel->source = sample.Get();
        renderer->BindChannel(channel);
        ChannelRecord* record = renderer->FindChannelRecord(channel);
        renderer->AllocateSource(record->sourceRecord);
        renderer->ChannelReserve(record);
        return record;
    }

    // Members go in reverse order: the sample first, then the renderer, and the files and the
    // folder after it, so what the renderer uses is still there while it shuts down.
    TempFolder folder;
    Ptr<FileIO> files;
    RecordingBassAudio* audio;
    std::unique_ptr<Bass3dRenderer> renderer;
    Ptr<Sound::Sample> sample;
};

TEST(Bass3dRenderer, ChannelParamsBecomeTheLibrarysUnits)
{
    struct Case {
        float volume, pan, frequency;
        const char* expected;
    };
    // Volume and pan are multiplied by 100: 0.25 gives 25 and 0.5 gives 50. Values out of range
    // are not clamped but turned into "leave as it is", so 1.5 gives -1 and a pan of -2 gives
    // -101. The same goes for frequencies of 50 and 100001, while 22050 passes.
    const Case cases[] = {
        {1.5f, -2.0f, -1.0f, "ChannelSetAttributes(7,-1,-1,-101)"},
        {1.0f, -2.0f, -1.0f, "ChannelSetAttributes(7,-1,100,-101)"},
        {0.25f, 0.5f, 50.0f, "ChannelSetAttributes(7,-1,25,50)"},
        {0.0f, -1.0f, 22050.0f, "ChannelSetAttributes(7,22050,0,-100)"},
        {-0.5f, 1.5f, 100001.0f, "ChannelSetAttributes(7,-1,-1,-101)"},
    };
    Bench bench;
    Ptr<Sound::Channel2d> channel(new Sound::Channel2d());
    ChannelRecord* record = bench.Reserved(channel.Get());
    // The expected strings name handle 7, so there is no point in going on with another one.
    ASSERT_EQ(record->handle, 7u);
    for (const Case& c : cases) {
        bench.audio->journal.clear();
        bench.renderer->ChannelSetParams(record, &c.volume, &c.pan, &c.frequency);
        ASSERT_EQ(bench.audio->journal.size(), 1u);
        EXPECT_EQ(bench.audio->journal[0], c.expected);
    }
}

TEST(Bass3dRenderer, ConeAnglesBecomeDegreesUpTo360)
{
    Bench bench;
    Ptr<Sound::Channel3d> channel(new Sound::Channel3d());
    ChannelRecord* record = bench.Reserved(channel.Get());
    struct Case {
        float inner, outer, outside;
        const char* channelCall;
        const char* sampleCall;
    };
    // Angles come in radians. 2π gives 360, 7.0 would be 401 and stops at 360, and 1.57 is 89.95,
    // which rounds to 90. The channel call limits the outside volume to 0 to 100. The sample call
    // passes it on times 100, so 2.0 gives 200 and -1.0 gives -100, which in 32 unsigned bits is
    // 4294967196.
    const float twoPi = 2.0f * 3.14159265f;
    const Case cases[] = {
        {twoPi, 7.0f, 0.5f, "ChannelSet3DAttributes(7,0,2,30,360,360,50)", "SampleSetInfo(100,2,30,360,360,50)"},
        {1.57f, 3.14f, 2.0f, "ChannelSet3DAttributes(7,0,2,30,90,180,100)", "SampleSetInfo(100,2,30,90,180,200)"},
        {-1.0f, 0.0f, -1.0f, "ChannelSet3DAttributes(7,0,2,30,0,0,0)", "SampleSetInfo(100,2,30,360,0,4294967196)"},
    };
    const float minimum = 2.0f, maximum = 30.0f;
    const bool flag = true;
    for (const Case& c : cases) {
        bench.audio->journal.clear();
        bench.renderer->ChannelSet3dParams(record, &minimum, &maximum, &c.inner, &c.outer, &c.outside, &flag);
        // The same values go to the channel and to the sample's defaults, so the two conversions
        // can be compared side by side.
        bench.renderer->SourceSet3dParams(record->sourceRecord, &minimum, &maximum, &c.inner, &c.outer, &c.outside,
                                          &flag);
        EXPECT_TRUE(bench.audio->Has(c.channelCall)) << c.channelCall;
        EXPECT_TRUE(bench.audio->Has(c.sampleCall)) << c.sampleCall;
    }
}

TEST(Bass3dRenderer, SlidesRunOnPlayingChannelsAndSetOtherwise)
{
    struct Case {
        int32_t active;
        int32_t state;
        std::vector<std::string> expected;
    };
    // A slide needs both the library and the channel's own state to say playing. It then sets the
    // start, 20, and slides to 80 over 0.5 s, given as 500 ms. Otherwise the target is set at once
    // and the start is not used.
    const Case cases[] = {
        {BASS_ACTIVE_PLAYING, Sound::Channel::STATE_PLAYING,
         {"ChannelSetAttributes(7,-1,20,-101)", "ChannelSlideAttributes(7,-1,80,-101,500)"}},
        {BASS_ACTIVE_STOPPED, Sound::Channel::STATE_PLAYING, {"ChannelSetAttributes(7,-1,80,-101)"}},
        {BASS_ACTIVE_PLAYING, Sound::Channel::STATE_STOPPED, {"ChannelSetAttributes(7,-1,80,-101)"}},
    };
    for (const Case& c : cases) {
        // A new bench makes the channel handle 7 again, which all the expected strings contain.
        Bench bench;
        Ptr<Sound::Channel2d> channel(new Sound::Channel2d());
        ChannelRecord* record = bench.Reserved(channel.Get());
        // Set by hand because the channel was reserved without going through Play() and an update.
        channel->state = c.state;
        bench.audio->active = c.active;
        bench.audio->journal.clear();
        const float start = 0.2f, target = 0.8f, duration = 0.5f;
        bench.renderer->ChannelVolumeSlide(record, &start, &target, &duration);
        EXPECT_EQ(bench.audio->journal, c.expected);
    }
    // Frequency, pitch (against the sample's own frequency) and pan.
    Bench bench;
    Ptr<Sound::Channel2d> channel(new Sound::Channel2d());
    ChannelRecord* record = bench.Reserved(channel.Get());
    channel->state = Sound::Channel::STATE_PLAYING;
    // The record holds the sample's own frequency, and the pitch slide below multiplies it.
    ASSERT_EQ(record->backendValue, 22050);
    bench.audio->journal.clear();
    const int32_t from = 22050, to = 11025, unknown = -1;
    const float duration = 0.25f, none = 0.0f;
    bench.renderer->ChannelFrequencySlide(record, &from, &to, &duration);
    // A negative start leaves no entry in the journal, and the same holds for the pitch slide that
    // starts at -1. Five calls therefore give three entries.
    bench.renderer->ChannelFrequencySlide(record, &unknown, &to, &duration);
    const float one = 1.0f, two = 2.0f, negative = -1.0f;
    // With a duration of 0 there is nothing to slide over, so the target is set directly: 2.0
    // times 22050 is 44100.
    bench.renderer->ChannelPitchSlide(record, &one, &two, &none);
    bench.renderer->ChannelPitchSlide(record, &negative, &two, &none);
    const float right = 0.7f;
    bench.renderer->ChannelPanSlide(record, &none, &right, &duration);
    // Unlike the volume slide, no start value is set before the frequency and pan slides here.
    // 0.25 s becomes 250 ms and a pan of 0.7 becomes 70.
    EXPECT_EQ(bench.audio->journal,
              (std::vector<std::string>{"ChannelSlideAttributes(7,11025,-1,-101,250)",
                                        "ChannelSetAttributes(7,44100,-1,-101)",
                                        "ChannelSlideAttributes(7,-1,-1,70,250)"}));
}

TEST(Bass3dRenderer, LoopIsSetBeforePlay)
{
    Bench bench;
    Ptr<Sound::Channel2d> channel(new Sound::Channel2d());
    ChannelRecord* record = bench.Reserved(channel.Get());
    bench.audio->journal.clear();
    EXPECT_TRUE(bench.renderer->ChannelPlay(record, true, true));
    // The flags are read first so that looping is added to them: 16 for software mixing plus 4 for
    // loop is 20. They must be set before the channel starts. The second call, without loop,
    // leaves the flags alone.
    EXPECT_EQ(bench.audio->journal, (std::vector<std::string>{"ChannelGetInfo(7)", "ChannelSetFlags(7,20)",
                                                              "ChannelPlay(7,1)"}));
    bench.audio->journal.clear();
    // BASS reports 9 when its output is paused or stopped, which is the text the log must show.
    bench.audio->playError = 9;
    LogCapture log;
    EXPECT_FALSE(bench.renderer->ChannelPlay(record, false, false));
    EXPECT_EQ(bench.audio->journal, std::vector<std::string>{"ChannelPlay(7,0)"});
    EXPECT_TRUE(log.Contains("Bass3dRenderer::ChannelPlay: Output is paused or stopped"));
}

TEST(Bass3dRenderer, DeviceZeroInitialisesButStaysSilent)
{
    Bench bench(0);
    EXPECT_TRUE(bench.audio->Has("Init(0,44100,4)"));
    // Being initialised and being enabled are separate: opening the silent device succeeds, yet
    // the renderer does no work on it.
    EXPECT_TRUE(bench.renderer->IsInitialised());
    EXPECT_FALSE(bench.renderer->IsEnabled());
    Ptr<Sound::Channel2d> channel(Sound::CreateChannel2d(bench.renderer.get(), bench.sample.Get(), false));
    channel->Play();
    bench.audio->journal.clear();
    bench.renderer->Update(1.0);
    bench.renderer->SetGlobalVolume(0.5f);
    EXPECT_TRUE(bench.audio->journal.empty());
    // Play() just leaves a command for the update to carry out. A disabled renderer skips it, so
    // the command is still waiting.
    EXPECT_EQ(channel->command, Sound::Channel::CMD_PLAY);
}

TEST(Bass3dRenderer, InitReadsTheDeviceAndExplainsFailures)
{
    {
        Bench bench;
        EXPECT_TRUE(bench.renderer->IsEnabled());
        EXPECT_EQ(bench.renderer->GetFreeSampleSlots(), 7);
        EXPECT_EQ(bench.renderer->GetFree3dSampleSlots(), 5);
        EXPECT_EQ(bench.renderer->GetHardwareMemory(), 1024);
        EXPECT_EQ(bench.renderer->GetDeviceCount(), 2);
        EXPECT_EQ(bench.renderer->GetDeviceName(1), String("Speakers"));
        // Index 2 is one past the last device and gives an empty name, not an error.
        EXPECT_EQ(bench.renderer->GetDeviceName(2), String());
        EXPECT_TRUE(bench.audio->Has("Start()"));
    }
    LogCapture log;
    RecordingBassAudio* audio = new RecordingBassAudio();
    audio->initSucceeds = false;
    audio->initError = 3;
    // No loader is needed, since Init fails before a sample could be loaded. The renderer owns the
    // recorder, which stays readable while the renderer lives.
    Bass3dRenderer renderer(nullptr, audio);
    EXPECT_FALSE(renderer.Init(-1));
    EXPECT_FALSE(renderer.IsInitialised());
    EXPECT_TRUE(log.Contains("Bass3dRenderer::Init: No available device driver (maybe device is in use)"));
    // After a failed Init the output must not be started.
    EXPECT_FALSE(audio->Has("Start()"));
}

TEST(Bass3dRenderer, PlayThroughTheUpdateLoadsReservesAndPlays)
{
    Bench bench;
    Ptr<Sound::Channel3d> channel(new Sound::Channel3d());
    // The channel is bound but not loaded or reserved by hand, as Reserved() would do, because the
    // update is to do those steps itself.
    channel->source = bench.sample.Get();
    bench.renderer->BindChannel(channel.Get());
    channel->loop = true;
    channel->Play();
    bench.renderer->Update(0.0);
    // From memory, at offset 0, 8 bytes, at most 16 playing at once. The flags are 16 for
    // software, 8 for 3D and 2 for mono, together 26.
    EXPECT_TRUE(bench.audio->Has("SampleLoad(1,0,8,16,26)")) << "software mixing, 3D and mono";
    EXPECT_TRUE(bench.audio->Has("SampleGetChannel(100,1)"));
    EXPECT_TRUE(bench.audio->Has("ChannelPlay(7,1)"));
    EXPECT_EQ(channel->state, Sound::Channel::STATE_PLAYING);
    EXPECT_EQ(bench.renderer->GetChannelsInUse(), 1);
    EXPECT_EQ(bench.renderer->Get3dChannelsInUse(), 1);
    EXPECT_EQ(bench.renderer->GetLoadedSamples(), 1);
    // Stopping gives the channel back.
    channel->Stop();
    // Stop() is a command as well, so the channel is given back in the update that follows it and
    // not in the call.
    bench.renderer->Update(0.01);
    EXPECT_TRUE(bench.audio->Has("ChannelStop(7)"));
    EXPECT_EQ(bench.renderer->GetChannelsInUse(), 0);
    EXPECT_EQ(bench.renderer->GetReservedChannels(), 0);
}

TEST(Bass3dRenderer, ChannelAndSampleFailuresAreLoggedByCode)
{
    Bench bench;
    bench.audio->channelError = 18;
    LogCapture log;
    Ptr<Sound::Channel2d> channel(new Sound::Channel2d());
    ChannelRecord* record = bench.Reserved(channel.Get());
    EXPECT_EQ(record->handle, 0u);
    // The failed reservation leaves no count behind. Otherwise the sample would seem in use and a
    // reserved channel would be lost for good.
    EXPECT_EQ(record->sourceRecord->activeChannels, 0);
    EXPECT_EQ(bench.renderer->GetReservedChannels(), 0);
    EXPECT_TRUE(log.Contains("Bass3dRenderer::SourceGetChannel: sample has no free channels available"));
    EXPECT_TRUE(log.Contains("Bass3dRenderer::ChannelReserve: Channel could not be allocated"));

    // A second bench, because this time the load has to fail. The log capture above is still
    // running and collects its messages too.
    Bench failing;
    failing.audio->loadError = 41;
    Ptr<Sound::Channel2d> other(Sound::CreateChannel2d(failing.renderer.get(), failing.sample.Get(), false));
    other->Play();
    failing.renderer->Update(0.0);
    EXPECT_TRUE(log.Contains("Bass3dRenderer::LoadSampleFromMemory: file format not recognized"));
    EXPECT_FALSE(failing.renderer->IsSourceLoaded(failing.sample.Get()));
    // The command is not dropped when the sample cannot be loaded; it stays set after the update.
    EXPECT_EQ(other->command, Sound::Channel::CMD_PLAY);
}

TEST(Bass3dRenderer, ListenerTopIsTheNegatedSecondColumn)
{
    Bench bench;
    // The identity matrix, so the third column (0,0,1) is the front and the negated second column
    // the top. Negating 0 gives -0, which %g prints with its sign, hence "-0,-1,-0" in the
    // expected call.
    Matrix3f orientation = Matrix3f::FromColumns(Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    bench.audio->journal.clear();
    bench.renderer->SetListener3dPosition(nullptr, Vector3f(1, 2, 3), orientation, Vector3f(4, 5, 6));
    const float distance = 1.0f, rolloff = 2.0f, doppler = 0.5f;
    bench.renderer->SetListener3dFactors(nullptr, &distance, &rolloff, &doppler);
    bench.renderer->SetGlobalVolume(0.5f);
    // Here the volume is clamped, unlike for channels: 1.7 gives 100, and the master volume of
    // -0.2 below gives 0.
    bench.renderer->SetGlobalVolume(1.7f);
    bench.renderer->SetMasterVolume(-0.2f);
    EXPECT_EQ(bench.audio->journal,
              (std::vector<std::string>{"Set3DPosition(1,2,3,4,5,6,0,0,1,-0,-1,-0)", "Set3DFactors(1,2,0.5)",
                                        "SetConfig(4,50)", "SetConfig(4,100)", "SetVolume(0)"}));
    Ptr<Sound::Channel3d> channel(new Sound::Channel3d());
    ChannelRecord* record = bench.Reserved(channel.Get());
    bench.audio->journal.clear();
    bench.renderer->ChannelSet3dPosition(record, Vector3f(1, 2, 3), orientation, Vector3f(0, 0, 0));
    // Position, front and velocity. A channel has no top vector, so only the third column of the
    // orientation is used.
    EXPECT_EQ(bench.audio->journal, std::vector<std::string>{"ChannelSet3DPosition(7,1,2,3,0,0,1,0,0,0)"});
}

TEST(Bass3dRenderer, VolumeLengthAndDurationComeFromTheLibrary)
{
    Bench bench;
    Ptr<Sound::Channel2d> channel(new Sound::Channel2d());
    ChannelRecord* record = bench.Reserved(channel.Get());
    EXPECT_FLOAT_EQ(bench.renderer->ChannelGetVolume(record), 0.4f);
    bench.audio->attributesReadable = false;
    // When the library cannot tell, the renderer answers full volume and ignores the 40 the
    // recorder still wrote.
    EXPECT_FLOAT_EQ(bench.renderer->ChannelGetVolume(record), 1.0f);
    EXPECT_EQ(bench.renderer->ChannelGetLength(record), 4410);
    // 4410 bytes at 44100 bytes a second.
    EXPECT_FLOAT_EQ(bench.renderer->ChannelGetDuration(record), 0.1f);
}

TEST(Bass3dRenderer, DestructionStopsChannelsFreesSamplesThenTheLibrary)
{
    Bench bench;
    Ptr<Sound::Channel2d> channel(new Sound::Channel2d());
    bench.Reserved(channel.Get());
    std::vector<std::string> journal;
    // Must be set before the reset, as the recorder goes with the renderer and its own journal
    // with it.
    bench.audio->keep = &journal;
    bench.audio->journal.clear();
    bench.renderer.reset();
    // Channels are stopped before their sample is freed, and the library goes last because the
    // other calls still need it.
    EXPECT_EQ(journal, (std::vector<std::string>{"ChannelStop(7)", "SampleStop(100)", "SampleFree(100)", "Free()"}));
    // Nothing it held calls into it any more.
    EXPECT_EQ(channel->renderer, nullptr);
    // The channel and the sample outlive the renderer here, so their pointers to it have to be
    // cleared or they would call into a deleted object.
    EXPECT_EQ(bench.sample->renderer, nullptr);
}

} // namespace Bass3dRendererTestLocal
