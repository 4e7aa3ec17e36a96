/*
 * Drives the renderer's Update with hand-picked times and checks what it makes of the commands,
 * fades and bindings left on channels, groups and sources. A recording renderer takes the place of
 * the sound back end and writes each call it receives into a journal, which the tests compare as
 * text. Commands are carried out at the next Update, while finished channels and the listener are
 * only dealt with at refresh marks 0.05 seconds apart. That is why the chosen times matter: moving
 * one across a mark can change the result.
 */
#include "media/sound/SoundRenderer.h"

#include "support/LogCapture.h"
#include "core/math/MathHelpers.h"
#include "core/system/LogCategories.h"
#include "media/sound/SoundChannel.h"
#include "media/sound/SoundGroup.h"
#include "media/sound/SoundListener.h"
#include "media/sound/SoundSource.h"
#include "media/sound/SoundTestDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace SoundRendererTestLocal {

using namespace Ro3;
using namespace Ro3Test;
using Sound::Channel;

// A renderer over a folder holding "hit.wav", with one sample of it bound.
struct Bench {
    // Leaves the sample bound but not yet loaded, since loading waits for the first Update. Tests
    // that look at the state before loading rely on this.
    Bench()
    {
        folder.Write("hit.wav", SampleBytes());
        renderer = std::make_unique<RecordingSoundRenderer>(folder);
        renderer->Init(-1);
        sample = Sound::CreateSample(renderer.get(), String("hit.wav"));
    }
    Ptr<Sound::Channel2d> NewChannel(bool quiet = false)
    {
        return Ptr<Sound::Channel2d>(Sound::CreateChannel2d(renderer.get(), sample.Get(), quiet));
    }
    // Sets the source first and binds afterwards, because binding is what links the channel to its
    // source inside the renderer.
    Ptr<Sound::Channel3d> NewChannel3d()
    {
        Ptr<Sound::Channel3d> channel(new Sound::Channel3d());
        channel->source = sample.Get();
        renderer->BindChannel(channel.Get());
        return channel;
    }
    // Compares whole entries, so the text has to match down to the handle number and the decimals.
    bool Logged(const std::string& entry) const
    {
        return std::find(renderer->journal.begin(), renderer->journal.end(), entry) != renderer->journal.end();
    }

    // Members are destroyed from the last to the first: the sample goes while the renderer is
    // still there, and the folder goes last, because the renderer was built over it.
    TempFolder folder;
    std::unique_ptr<RecordingSoundRenderer> renderer;
    Ptr<Sound::Sample> sample;
};

// One Update is enough to load the file, reserve a handle and start playing. The parameters are
// sent before the start, so the first sound already has the right volume, and once more after it.
// The first channel handle in these tests is 2, and the next one reserved is 3.
TEST(SoundRenderer, PlayLoadsTheSampleReservesAndStarts)
{
    Bench bench;
    Ptr<Sound::Channel2d> channel = bench.NewChannel();
    channel->volume = 0.5f;
    channel->loop = true;
    channel->Play();
    EXPECT_FALSE(bench.renderer->IsSourceLoaded(bench.sample.Get()));
    bench.renderer->Update(0.01);
    EXPECT_TRUE(bench.renderer->IsSourceLoaded(bench.sample.Get()));
    EXPECT_EQ(channel->state, Channel::STATE_PLAYING);
    EXPECT_EQ(channel->command, Channel::CMD_NONE);
    const std::vector<std::string> expected = {"load 8 bytes", "reserve 2", "params 0.500 -2 -1",
                                               "play 2 loop 1 restart 1", "params 0.500 -2 -1"};
    std::vector<std::string> seen;
    // Other calls are written to the journal in between, so only the four kinds of interest are
    // kept, in their order.
    for (const std::string& entry : bench.renderer->journal)
        if (entry.rfind("load", 0) == 0 || entry.rfind("reserve", 0) == 0 || entry.rfind("params", 0) == 0 ||
            entry.rfind("play", 0) == 0)
            seen.push_back(entry);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(bench.renderer->GetLoadedSamples(), 1);
    EXPECT_EQ(bench.renderer->GetReservedChannels(), 1);
}

// A pause keeps handle 2, so playing on continues it with restart 0. A stop releases the handle,
// so the next play reserves handle 3 and begins anew with restart 1. Each command is used up by
// the Update that carries it out.
TEST(SoundRenderer, CommandsMoveTheChannelThroughItsStates)
{
    struct Step {
        int32_t command;
        int32_t state;
        const char* entry;
    };
    const Step steps[] = {
        {Channel::CMD_PLAY, Channel::STATE_PLAYING, "play 2 loop 0 restart 1"},
        {Channel::CMD_PAUSE, Channel::STATE_PAUSED, "pause 2"},
        {Channel::CMD_PLAY, Channel::STATE_PLAYING, "play 2 loop 0 restart 0"},
        {Channel::CMD_STOP, Channel::STATE_STOPPED, "release 2"},
        {Channel::CMD_PLAY, Channel::STATE_PLAYING, "play 3 loop 0 restart 1"},
    };
    Bench bench;
    Ptr<Sound::Channel2d> channel = bench.NewChannel();
    double now = 1.0;
    for (const Step& step : steps) {
        channel->command = step.command;
        bench.renderer->Update(now += 0.01);
        EXPECT_EQ(channel->state, step.state) << step.entry;
        EXPECT_EQ(channel->command, Channel::CMD_NONE) << step.entry;
        EXPECT_TRUE(bench.Logged(step.entry)) << step.entry;
    }
}

// Play on a channel that already plays does not rewind its handle. Within one Update handle 2 is
// stopped and released, and the sound starts again on handle 3.
TEST(SoundRenderer, PlayingAgainStopsFirstAndRestarts)
{
    Bench bench;
    Ptr<Sound::Channel2d> channel = bench.NewChannel();
    channel->Play();
    bench.renderer->Update(0.01);
    channel->Play();
    bench.renderer->Update(0.02);
    EXPECT_TRUE(bench.Logged("stop 2"));
    EXPECT_TRUE(bench.Logged("release 2"));
    EXPECT_TRUE(bench.Logged("play 3 loop 0 restart 1"));
    EXPECT_EQ(channel->state, Channel::STATE_PLAYING);
}

// Channels 0, 2 and 4 ask to be unbound when they finish, so three of the six stay bound while no
// handle remains reserved. Several channels leave in the same refresh, so this also covers taking
// records out without disturbing the walk over the others.
TEST(SoundRenderer, FinishedChannelsStopAtTheRefreshAndUnbindAfterTheWalk)
{
    Bench bench;
    std::vector<Ptr<Sound::Channel2d>> channels;
    for (int i = 0; i < 6; ++i) {
        channels.push_back(bench.NewChannel());
        channels.back()->unbindWhenFinished = i % 2 == 0;
        channels.back()->Play();
    }
    bench.renderer->Update(0.01);
    for (auto& channel : channels)
        ASSERT_EQ(channel->state, Channel::STATE_PLAYING);
    // Runs over a copy of the set, so that Finish may take handles out of the original without
    // breaking the loop.
    for (uint32_t handle : std::set<uint32_t>(bench.renderer->playing))
        bench.renderer->Finish(handle);
    // Not yet at a refresh mark: nothing is noticed.
    bench.renderer->Update(0.02);
    for (auto& channel : channels)
        EXPECT_EQ(channel->state, Channel::STATE_PLAYING);
    bench.renderer->Update(0.06);
    for (size_t i = 0; i < channels.size(); ++i) {
        EXPECT_EQ(channels[i]->state, Channel::STATE_STOPPED);
        const bool unbound = i % 2 == 0;
        EXPECT_EQ(channels[i]->renderer == nullptr, unbound) << i;
        EXPECT_EQ(bench.renderer->FindChannelRecord(channels[i].Get()) == nullptr, unbound) << i;
    }
    EXPECT_EQ(bench.renderer->GetBoundChannels(), 3);
    EXPECT_EQ(bench.renderer->GetReservedChannels(), 0);
    EXPECT_EQ(bench.renderer->GetChannelsInUse(), 0);
}

// A refresh is due once more than 0.05 seconds have passed since the last mark, and the mark then
// moves on by 0.05, not to the current time. With updates every 0.016 seconds, 0.064 is the first
// past 0.05, then 0.112 is past 0.10 and 0.160 past 0.15. Refreshes therefore keep their average
// pace although the updates do not fall on the marks.
TEST(SoundRenderer, RefreshMarksMoveInFixedStepsAndCatchUpAfterAGap)
{
    Bench bench;
    Ptr<Sound::Listener> listener(new Sound::Listener());
    bench.renderer->SetListener(listener.Get());
    std::vector<double> refreshes;
    std::vector<double> listenerSends;
    auto run = [&](double now) {
        // Set again before each Update, so that the listener has something to send whenever a
        // refresh happens.
        listener->positionChanged = true;
        bench.renderer->journal.clear();
        bench.renderer->Update(now);
        if (bench.Logged("apply3d"))
            refreshes.push_back(now);
        if (!bench.renderer->Entries("listener position").empty())
            listenerSends.push_back(now);
    };
    for (int step = 0; step <= 11; ++step)
        run(0.016 * step);
    const std::vector<double> expected = {0.016 * 4, 0.016 * 7, 0.016 * 10};
    ASSERT_EQ(refreshes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(refreshes[i], expected[i]);
    EXPECT_EQ(listenerSends, refreshes);
    EXPECT_NEAR(bench.renderer->GetLastRefreshTime(), 0.15, 1e-9);

    refreshes.clear();
    // After a gap of more than a second the mark does not go through all the missed steps. It is
    // set to 0.05 before the current time, 1.176 - 0.05 = 1.126, so the update at 1.192 is due
    // again but no long series of refreshes follows.
    run(1.176);
    EXPECT_NEAR(bench.renderer->GetLastRefreshTime(), 1.126, 1e-9);
    run(1.192);
    EXPECT_EQ(refreshes, (std::vector<double>{1.176, 1.192}));
}

// The stop comes from the timeout of 2.05 seconds and not from the volume reaching zero. The
// channel still plays at 12.04, when the 2 seconds of the slide sent at 10.04 are over, and has
// stopped by 12.1.
TEST(SoundRenderer, FadeWithStopEndsTheChannelAfterTheFade)
{
    Bench bench;
    Ptr<Sound::Channel2d> channel = bench.NewChannel();
    channel->Play();
    bench.renderer->Update(10.0);
    channel->FadeTo(0.0f, 2.0f, true);
    EXPECT_DOUBLE_EQ(channel->timeout, 2.05);
    bench.renderer->Update(10.04);
    // The entry lists start, end and duration. No start volume was given, so the back end's
    // current volume of 1.0 is used.
    EXPECT_TRUE(bench.Logged("volume slide 1.000 0.000 2.00"));
    for (double now : {11.0, 12.0, 12.04}) {
        bench.renderer->Update(now);
        EXPECT_EQ(channel->state, Channel::STATE_PLAYING) << now;
    }
    bench.renderer->Update(12.1);
    EXPECT_EQ(channel->state, Channel::STATE_STOPPED);
    EXPECT_TRUE(bench.renderer->WasReleased(2));
}

TEST(SoundRenderer, FadeWithoutDurationSetsTheVolumeAtOnce)
{
    Bench bench;
    Ptr<Sound::Channel2d> channel = bench.NewChannel();
    channel->Play();
    bench.renderer->Update(1.0);
    // A leftover stop time, set by hand to show that a fade without a stop clears it.
    channel->timeout = 5.0;
    channel->FadeTo(0.5f, 0.0f, false);
    EXPECT_EQ(channel->timeout, -1.0);
    bench.renderer->Update(1.06);
    EXPECT_TRUE(bench.Logged("volume slide 1.000 0.500 0.00"));
    EXPECT_EQ(channel->volume, 0.5f);
    EXPECT_FALSE(channel->fadePending);
    // A stopped channel told to fade at once plays at the target.
    Ptr<Sound::Channel2d> later = bench.NewChannel();
    // The channel has no handle yet, so there is nothing to slide. The target simply becomes its
    // volume and goes out with the parameters at the start.
    later->FadeTo(0.25f, 0.0f, false);
    later->Play();
    bench.renderer->Update(1.07);
    EXPECT_TRUE(bench.Logged("params 0.250 -2 -1"));
}

// A play that finds no room is not dropped. The command stays on the channel and is tried again at
// later updates, so the second channel starts by itself once the first has given up the only
// place.
TEST(SoundRenderer, FullSourceKeepsThePlayPendingUntilAChannelGoes)
{
    Bench bench;
    bench.sample->maxChannels = 1;
    Ptr<Sound::Channel2d> first = bench.NewChannel();
    Ptr<Sound::Channel2d> second = bench.NewChannel();
    first->Play();
    bench.renderer->Update(0.01);
    LogCapture log;
    second->Play();
    bench.renderer->Update(0.02);
    EXPECT_EQ(second->command, Channel::CMD_PLAY);
    EXPECT_EQ(second->state, Channel::STATE_STOPPED);
    EXPECT_TRUE(log.Contains("Error: maximum allowed playback channels per source reached"));
    first->Stop();
    // The release and the retry may fall in either order within one update.
    bench.renderer->Update(0.03);
    bench.renderer->Update(0.04);
    EXPECT_EQ(second->state, Channel::STATE_PLAYING);
    EXPECT_EQ(first->state, Channel::STATE_STOPPED);
}

// The offset is the sample length times a random number between 0 and 32767 divided by 32767, cut
// to a whole number. A draw of 16383 would give 44100 * 16383 / 32767, which is 22049. With length
// 0 the offset is 0, and no position is sent.
TEST(SoundRenderer, RandomOffsetIsAShareOfTheSampleLength)
{
    for (int32_t length : {0, 44100}) {
        Bench bench;
        bench.renderer->sampleLength = length;
        SimpleRandomSeed(7);
        const int32_t expected = static_cast<int32_t>(length * (SimpleRandom() / 32767.0));
        // Seeding again lets the renderer draw the same number as the line above. This only works
        // as long as nothing else draws one before the offset is chosen.
        SimpleRandomSeed(7);
        Ptr<Sound::Channel2d> channel = bench.NewChannel();
        // Loaded first, so the length is known when the command runs.
        bench.renderer->Update(0.005);
        channel->command = Channel::CMD_PLAY_RANDOM;
        bench.renderer->Update(0.01);
        EXPECT_EQ(channel->state, Channel::STATE_PLAYING);
        const std::vector<std::string> positions = bench.renderer->Entries("position");
        if (expected > 0)
            EXPECT_EQ(positions, std::vector<std::string>{"position 2 " + std::to_string(expected)}) << length;
        else
            EXPECT_TRUE(positions.empty()) << length;
    }
}

// In a paused group a play command turns the channel's state to paused without starting anything.
// This is what lets Resume find it later, since Resume acts on paused channels and would pass over
// a stopped one.
TEST(SoundRenderer, PlayInAPausedGroupPausesAndTheGroupResumesIt)
{
    Bench bench;
    Ptr<Sound::Group> group(new Sound::Group());
    Ptr<Sound::Channel2d> channel = bench.NewChannel();
    Sound::Group::AddChannel(channel.Get(), group.Get());
    group->Pause();
    channel->Play();
    bench.renderer->Update(0.01);
    EXPECT_EQ(channel->state, Channel::STATE_PAUSED);
    EXPECT_EQ(channel->command, Channel::CMD_NONE);
    EXPECT_TRUE(bench.renderer->Entries("play").empty());
    group->Resume();
    EXPECT_EQ(channel->command, Channel::CMD_PLAY);
    // Set before the channel starts, so the group's volume is already part of the first
    // parameters: 1.0 * 0.5 = 0.5.
    group->SetVolume(0.5f);
    bench.renderer->Update(0.02);
    EXPECT_EQ(channel->state, Channel::STATE_PLAYING);
    EXPECT_TRUE(bench.Logged("params 0.500 -2 -1"));
}

// The group factor is 0.5 from the parent times 0.5 of its own, 0.25. The slide is sent scaled,
// from 0.8 * 0.25 = 0.2 to 0.4 * 0.25 = 0.1, but the channel keeps the unscaled target 0.4 as its
// volume. Storing the scaled value would apply the group a second time at the next change.
TEST(SoundRenderer, AFadeOfAChannelInAGroupStartsAndEndsScaledByTheGroup)
{
    Bench bench;
    Ptr<Sound::Group> parent(new Sound::Group());
    Ptr<Sound::Group> group(new Sound::Group());
    parent->children.Append(group.Get());
    Ptr<Sound::Channel2d> channel = bench.NewChannel();
    Sound::Group::AddChannel(channel.Get(), group.Get());
    parent->SetVolume(0.5f);
    group->SetVolume(0.5f);
    channel->Play();
    bench.renderer->Update(1.0);
    ASSERT_EQ(channel->state, Channel::STATE_PLAYING);
    // A fade from a given volume: both ends take the group factor 0.25.
    channel->fadeStartVolume = 0.8;
    channel->targetVolume = 0.4;
    channel->fadeTime = 1.5;
    channel->fadePending = true;
    bench.renderer->Update(1.06);
    EXPECT_TRUE(bench.Logged("volume slide 0.200 0.100 1.50"));
    EXPECT_EQ(channel->volume, 0.4f);
    // The given start counts for one fade only; back at -1, the next fade begins at the volume the
    // back end reports.
    EXPECT_EQ(channel->fadeStartVolume, -1.0);
    // Without a start the back end's volume is the start, as it is.
    bench.renderer->currentVolume = 0.3f;
    // The reported 0.3 already contains the group factor and is not scaled again, while the target
    // becomes 0.8 * 0.25 = 0.2. The fade time 1.5 is still there from the fade before.
    channel->targetVolume = 0.8;
    channel->fadePending = true;
    bench.renderer->Update(1.12);
    EXPECT_TRUE(bench.Logged("volume slide 0.300 0.200 1.50"));
}

// Both channels keep their play command while the source cannot be loaded. The quiet flag changes
// nothing but the log message.
TEST(SoundRenderer, QuietChannelWaitsForItsSourceWithoutLogging)
{
    TempFolder folder;
    RecordingSoundRenderer renderer(folder);
    renderer.Init(-1);
    Ptr<Sound::Sample> missing(Sound::CreateSample(&renderer, String("missing.wav")));
    struct Case {
        bool quiet;
        bool logged;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        Ptr<Sound::Channel2d> channel(Sound::CreateChannel2d(&renderer, missing.Get(), c.quiet));
        channel->Play();
        LogCapture log(gLogSound, LOG_INFO);
        renderer.Update(0.01);
        renderer.Update(0.02);
        EXPECT_EQ(channel->command, Channel::CMD_PLAY);
        EXPECT_EQ(log.Contains("playing not possible, source not loaded"), c.logged);
    }
    EXPECT_FALSE(renderer.IsSourceLoaded(missing.Get()));
}

// Without a listener a 3D channel still plays, but none of its 3D values are sent. Once one is
// set, the refresh at 0.06 sends the parameters, the position and the listener's factors.
TEST(SoundRenderer, ThreeDimensionalChannelsSendTheirPlaceWithAListener)
{
    Bench bench;
    Ptr<Sound::Channel3d> channel = bench.NewChannel3d();
    EXPECT_TRUE(bench.sample->is3d);
    channel->position = Vector3f(3, 0, 0);
    channel->Play();
    bench.renderer->Update(0.01);
    EXPECT_TRUE(bench.renderer->Entries("3d").empty());
    Ptr<Sound::Listener> listener(new Sound::Listener());
    bench.renderer->SetListener(listener.Get());
    bench.renderer->Update(0.06);
    EXPECT_TRUE(bench.Logged("3d params"));
    EXPECT_TRUE(bench.Logged("3d position 3.0 0.0 0.0"));
    EXPECT_TRUE(bench.Logged("listener factors"));
}

// Ids are positive and given at the binding, before anything is loaded. Zero, an id not given out
// and a sample that was never bound all count as not loaded, without an error.
TEST(SoundRenderer, SamplesAreKnownByTheIdsTheyWereGiven)
{
    Bench bench;
    const int32_t id = bench.renderer->GetSourceId(bench.sample.Get());
    ASSERT_GT(id, 0);
    EXPECT_FALSE(bench.renderer->IsSampleLoaded(id));
    bench.renderer->Update(0.01);
    EXPECT_TRUE(bench.renderer->IsSampleLoaded(id));
    EXPECT_FALSE(bench.renderer->IsSampleLoaded(id + 1));
    EXPECT_FALSE(bench.renderer->IsSampleLoaded(0));
    Ptr<Sound::Sample> unbound(new Sound::Sample());
    EXPECT_FALSE(bench.renderer->IsSourceLoaded(unbound.Get()));
}

// Binding a playing channel again must give back everything it held: its handle, its place in the
// renderer's counts and its place among the source's active channels. If the last were kept, the
// source's channel limit would slowly fill up with channels that no longer play.
TEST(SoundRenderer, RebindingAChannelReleasesItsHandle)
{
    Bench bench;
    Ptr<Sound::Channel2d> channel = bench.NewChannel();
    channel->Play();
    bench.renderer->Update(0.01);
    ASSERT_EQ(bench.renderer->GetReservedChannels(), 1);
    bench.renderer->BindChannel(channel.Get());
    EXPECT_TRUE(bench.renderer->WasReleased(2));
    EXPECT_EQ(bench.renderer->GetReservedChannels(), 0);
    EXPECT_EQ(bench.renderer->GetChannelsInUse(), 0);
    EXPECT_EQ(bench.renderer->FindSourceRecord(bench.sample.Get())->activeChannels, 0);
}

// Unbinding a source releases the handles of its channels and clears their link to it, but the
// channels stay bound. Their play command then waits, across refresh marks too, until there is a
// source again.
TEST(SoundRenderer, ChannelsOfAnUnboundSourceWaitUntilBoundAgain)
{
    Bench bench;
    Ptr<Sound::Channel2d> channel = bench.NewChannel();
    channel->Play();
    bench.renderer->Update(0.01);
    Sound::Sample* sample = bench.sample.Get();
    bench.renderer->Unbind(sample);
    EXPECT_EQ(bench.renderer->FindChannelRecord(channel.Get())->sourceRecord, nullptr);
    EXPECT_EQ(channel->source.Get(), nullptr);
    EXPECT_EQ(sample->renderer, nullptr);
    EXPECT_TRUE(bench.renderer->WasReleased(2));
    channel->Play();
    for (double now : {0.02, 0.07, 0.12})
        bench.renderer->Update(now);
    EXPECT_EQ(channel->command, Channel::CMD_PLAY);
    channel->source = sample;
    // Only the channel is bound here, yet the sample is loaded and played, so binding a channel
    // also brings in an unbound source. The waiting play command survives the binding, and no
    // second Play is needed.
    bench.renderer->BindChannel(channel.Get());
    bench.renderer->Update(0.2);
    EXPECT_EQ(channel->state, Channel::STATE_PLAYING);
}

TEST(SoundRenderer, ObjectsOutlivingTheRendererNoLongerReachIt)
{
    Bench bench;
    Ptr<Sound::Channel2d> channel = bench.NewChannel();
    channel->Play();
    bench.renderer->Update(0.01);
    // The renderer clears the back pointers of all that is still bound to it. Objects check this
    // pointer when they go, so leaving it set would lead them to freed memory.
    bench.renderer.reset();
    EXPECT_EQ(channel->renderer, nullptr);
    EXPECT_EQ(bench.sample->renderer, nullptr);
    // Their going must not touch the deleted renderer.
    channel = nullptr;
    bench.sample = nullptr;
}

// The first Update comes before Init and the second after Init(0), which leaves the sound switched
// off. Neither may reach the back end, so the journal stays empty, and the play command is kept
// instead of being thrown away.
TEST(SoundRenderer, NothingHappensUntilInitialisedAndEnabled)
{
    TempFolder folder;
    folder.Write("hit.wav", SampleBytes());
    RecordingSoundRenderer renderer(folder);
    Ptr<Sound::Sample> sample(Sound::CreateSample(&renderer, String("hit.wav")));
    Ptr<Sound::Channel2d> channel(Sound::CreateChannel2d(&renderer, sample.Get(), false));
    channel->Play();
    renderer.Update(0.01);
    renderer.Init(0);
    renderer.Update(0.02);
    EXPECT_TRUE(renderer.journal.empty());
    EXPECT_EQ(channel->command, Channel::CMD_PLAY);
}

} // namespace SoundRendererTestLocal
