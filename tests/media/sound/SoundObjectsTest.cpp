/*
 * Checks the sound objects by themselves, with no renderer at work. The first tests save objects
 * to bytes and load them again, comparing the values that survive with those the loading replaces.
 * The later ones call channels, groups, nodes and emitters directly and read the fields they leave
 * behind. Play, pause and stop merely set a command on the channel here, and its state stays as it
 * was, so tests that need another state write it themselves.
 */
#include "media/sound/SoundChannel.h"

#include "core/math/MathHelpers.h"
#include "core/objects/Stream.h"
#include "media/sound/SoundEmitter.h"
#include "media/sound/SoundGroup.h"
#include "media/sound/SoundListener.h"
#include "media/sound/SoundNode.h"
#include "media/sound/SoundSource.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace SoundObjectsTestLocal {

using namespace Ro3;
using namespace Ro3Test;
using Sound::Channel;

// Builds the sample shared by the round trips. Its volume 0.75, minimum distance 2 and outer angle
// 1.5 turn up again in channels that take their settings from their source. The inner angle and
// maximum distance are left alone, since loading replaces them anyway.
Ptr<Sound::Sample> MakeSample()
{
    Ptr<Sound::Sample> sample(new Sound::Sample());
    sample->SetName(String("bell"));
    sample->fileName = String("sounds/bell.ogg");
    sample->volume = 0.75f;
    sample->minDistance = 2.0f;
    sample->outerAngle = 1.5f;
    sample->outsideVolume = 0.25f;
    sample->is3d = true;
    sample->extraValue = 9;
    sample->maxChannels = 4;
    return sample;
}

// Some stored values do not come back as they were. A channel limit of 0 returns as 16 while 4
// stays 4, the inner angle 0.5 returns as a full circle, and the maximum distance 7 returns as
// about 2000. The parameters also come back marked as changed.
TEST(SoundObjects, SourceRecordRoundTripsWithItsFixUps)
{
    struct Case {
        int32_t storedLimit;
        int32_t loadedLimit;
    };
    for (const Case c : {Case{0, 16}, Case{4, 4}}) {
        Ptr<Sound::Sample> sample = MakeSample();
        sample->maxChannels = c.storedLimit;
        sample->innerAngle = 0.5f;
        sample->maxDistance = 7.0f;
        // As gives a plain pointer into the loaded object, so hold has to stay alive for as long
        // as loaded is used.
        Ptr<Object> hold = LoadOne(SaveOne(sample.Get()));
        Sound::Sample* loaded = As<Sound::Sample>(hold);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->fileName, String("sounds/bell.ogg"));
        EXPECT_EQ(loaded->volume, 0.75f);
        EXPECT_EQ(loaded->minDistance, 2.0f);
        EXPECT_NEAR(loaded->maxDistance, 2000.0f, 0.01f);
        EXPECT_EQ(loaded->innerAngle, Mathf::TWO_PI);
        EXPECT_EQ(loaded->outerAngle, 1.5f);
        EXPECT_EQ(loaded->outsideVolume, 0.25f);
        EXPECT_TRUE(loaded->is3d);
        EXPECT_FALSE(loaded->flag3d);
        EXPECT_TRUE(loaded->paramsChanged);
        EXPECT_EQ(loaded->extraValue, 9);
        EXPECT_EQ(loaded->maxChannels, c.loadedLimit);
    }
}

// Both channels share one sample and one group, and the loaded copies must share theirs as well.
// The flat channel has settings of its own and keeps them, while the placed one has none and is
// filled from its source, so one round trip covers both ways of loading.
TEST(SoundObjects, ChannelsRoundTripWithTheirSourceAndGroup)
{
    Ptr<Sound::Sample> sample = MakeSample();
    Ptr<Sound::Group> group(new Sound::Group());
    group->volume = 0.5f;
    Ptr<Sound::Channel2d> flat(new Sound::Channel2d());
    flat->source = sample.Get();
    flat->ownSettings = true;
    flat->volume = 0.3f;
    flat->loop = true;
    flat->frequency = 22050;
    flat->pan = -0.5;
    flat->panTarget = 0.5;
    // Channels are listed in the order they are added, which is why index 0 is the flat one and
    // index 1 the placed one after loading.
    Sound::Group::AddChannel(flat.Get(), group.Get());
    Ptr<Sound::Channel3d> placed(new Sound::Channel3d());
    placed->source = sample.Get();
    placed->position = Vector3f(1, 2, 3);
    placed->innerAngle = 0.5f;
    placed->outerAngle = 1.0f;
    Sound::Group::AddChannel(placed.Get(), group.Get());

    // A group holds no count on its channels: they are top-level objects too.
    LoadedObjects loaded = LoadObjects(SaveObjects({group.Get(), flat.Get(), placed.Get()}));
    ASSERT_TRUE(loaded.linked);
    Sound::Group* copy = As<Sound::Group>(loaded.topLevel[0]);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->volume, 0.5f);
    ASSERT_EQ(copy->channels.GetQuantity(), 2);
    ASSERT_TRUE(copy->channels[0]->IsExactly(Sound::Channel2d::TYPE));
    ASSERT_TRUE(copy->channels[1]->IsExactly(Sound::Channel3d::TYPE));
    auto* flatCopy = static_cast<Sound::Channel2d*>(copy->channels[0]);
    auto* placedCopy = static_cast<Sound::Channel3d*>(copy->channels[1]);
    ASSERT_TRUE(flatCopy->source);
    // The same address on both sides shows that the shared sample was restored as one object, not
    // as a copy for each channel.
    EXPECT_EQ(flatCopy->source.Get(), placedCopy->source.Get());
    EXPECT_TRUE(flatCopy->hasGroup);
    EXPECT_EQ(flatCopy->group.Get(), copy);
    EXPECT_EQ(flatCopy->volume, 0.3f);
    EXPECT_TRUE(flatCopy->loop);
    EXPECT_EQ(flatCopy->frequency, 22050);
    EXPECT_EQ(flatCopy->pan, -0.5);
    EXPECT_EQ(flatCopy->panTarget, 0.5);
    EXPECT_FALSE(flatCopy->panPending);
    // Without own settings the 3D channel takes the source's values and the
    // source's volume; the inner angle became the outer one before that.
    EXPECT_EQ(placedCopy->position, Vector3f(1, 2, 3));
    EXPECT_EQ(placedCopy->volume, 0.75f);
    // The flag comes back set although it was never set on the original: once the source's values
    // are copied in, they count as the channel's own.
    EXPECT_TRUE(placedCopy->ownSettings);
    EXPECT_EQ(placedCopy->minDistance, 2.0f);
    EXPECT_EQ(placedCopy->outerAngle, 1.5f);
    // The sample's own inner angle became a full circle when it was loaded, and the channel takes
    // that value over, so the 0.5 it was stored with is gone.
    EXPECT_EQ(placedCopy->innerAngle, Mathf::TWO_PI);
}

// With own settings the source's angles are not copied over the channel's, so the step before that
// can be seen alone: the stored inner angle 0.5 is replaced by the outer angle 1.0.
TEST(SoundObjects, StoredThreeDimensionalChannelTakesTheOuterAngleAsInner)
{
    Ptr<Sound::Sample> sample = MakeSample();
    Ptr<Sound::Channel3d> placed(new Sound::Channel3d());
    placed->source = sample.Get();
    placed->ownSettings = true;
    placed->innerAngle = 0.5f;
    placed->outerAngle = 1.0f;
    Ptr<Object> hold = LoadOne(SaveOne(placed.Get()));
    Sound::Channel3d* copy = As<Sound::Channel3d>(hold);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->innerAngle, 1.0f);
    EXPECT_EQ(copy->outerAngle, 1.0f);
}

// Without own settings the pan 0.7 and its slide time 3.0 go back to zero and the pan is marked
// pending, but the start 0.1 and target 0.9 are kept as stored. The volume 0.2 gives way to the
// sample's 0.75.
TEST(SoundObjects, TwoDimensionalChannelWithoutOwnSettingsCentresItsPan)
{
    Ptr<Sound::Sample> sample = MakeSample();
    Ptr<Sound::Channel2d> flat(new Sound::Channel2d());
    flat->source = sample.Get();
    flat->pan = 0.7;
    flat->panStart = 0.1;
    flat->panTarget = 0.9;
    flat->panSlideTime = 3.0;
    flat->volume = 0.2f;
    Ptr<Object> hold = LoadOne(SaveOne(flat.Get()));
    Sound::Channel2d* copy = As<Sound::Channel2d>(hold);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->panPending);
    EXPECT_EQ(copy->pan, 0.0);
    EXPECT_EQ(copy->panSlideTime, 0.0);
    EXPECT_EQ(copy->panStart, 0.1);
    EXPECT_EQ(copy->panTarget, 0.9);
    EXPECT_EQ(copy->volume, 0.75f);
    EXPECT_FALSE(copy->hasGroup);
}

TEST(SoundObjects, ListenerNodeAndEmitterRoundTrip)
{
    Ptr<Sound::Listener> listener(new Sound::Listener());
    // Cleared on purpose, so that the check after loading shows this flag is stored. The position
    // flag is different: it comes back set, so the loaded position counts as new.
    listener->factorsChanged = false;
    listener->dopplerFactor = 2.0f;
    listener->position = Vector3f(4, 5, 6);
    listener->velocity = Vector3f(0, 0, -1);
    Ptr<Object> holdListener = LoadOne(SaveOne(listener.Get()));
    Sound::Listener* listenerCopy = As<Sound::Listener>(holdListener);
    ASSERT_NE(listenerCopy, nullptr);
    EXPECT_FALSE(listenerCopy->factorsChanged);
    EXPECT_TRUE(listenerCopy->positionChanged);
    EXPECT_EQ(listenerCopy->dopplerFactor, 2.0f);
    EXPECT_EQ(listenerCopy->position, Vector3f(4, 5, 6));
    EXPECT_EQ(listenerCopy->velocity, Vector3f(0, 0, -1));

    Ptr<Sound::SoundNode> node(new Sound::SoundNode());
    node->channel = new Sound::Channel3d();
    // The temporary Ptr is gone at the end of this statement; from then on the channel's source
    // pointer is what keeps the sample alive.
    node->channel->source = MakeSample().Get();
    Ptr<Sound::SoundEmitter> emitter(new Sound::SoundEmitter());
    emitter->minInterval = 2.0f;
    emitter->maxInterval = 5.0f;
    emitter->allowOverlap = false;
    emitter->useRadius = true;
    emitter->radius = 30.0f;
    node->AttachController(emitter.Get());
    Ptr<Object> holdNode = LoadOne(SaveOne(node.Get()));
    Sound::SoundNode* nodeCopy = As<Sound::SoundNode>(holdNode);
    ASSERT_NE(nodeCopy, nullptr);
    ASSERT_TRUE(nodeCopy->channel);
    EXPECT_TRUE(nodeCopy->channel->IsExactly(Sound::Channel3d::TYPE));
    ASSERT_EQ(nodeCopy->GetControllerQuantity(), 1);
    Controller* controller = nodeCopy->GetController(0);
    ASSERT_TRUE(controller->IsExactly(Sound::SoundEmitter::TYPE));
    auto* emitterCopy = static_cast<Sound::SoundEmitter*>(controller);
    EXPECT_EQ(emitterCopy->minInterval, 2.0f);
    EXPECT_EQ(emitterCopy->maxInterval, 5.0f);
    EXPECT_FALSE(emitterCopy->allowOverlap);
    EXPECT_TRUE(emitterCopy->useRadius);
    EXPECT_EQ(emitterCopy->radius, 30.0f);
}

// The third argument asks for a stop after the fade. The timeout is then the fade time plus a
// margin of 0.05 seconds, 2.0 + 0.05 = 2.05, so the channel does not end before the fade does. A
// start volume of -1 means that none was given.
TEST(SoundObjects, FadeToSetsTheFadeAndTheStopTimeout)
{
    Channel channel;
    channel.FadeTo(0.0f, 2.0f, true);
    EXPECT_TRUE(channel.fadePending);
    EXPECT_EQ(channel.fadeTime, 2.0);
    EXPECT_EQ(channel.targetVolume, 0.0);
    EXPECT_EQ(channel.fadeStartVolume, -1.0);
    EXPECT_DOUBLE_EQ(channel.timeout, 2.05);
    // A fade without a stop sets the timeout back to -1, so the stop asked for by the earlier fade
    // no longer applies.
    channel.FadeTo(0.5f, 0.0f, false);
    EXPECT_EQ(channel.timeout, -1.0);
    EXPECT_EQ(channel.targetVolume, 0.5);
}

TEST(SoundObjects, ApplicationViewSetsLoopAndVolume)
{
    Sound::Channel2d channel;
    SoundChannelAccess& access = channel;
    // Despite its name, the play flag sets looping and starts nothing, which is why the command is
    // still CMD_NONE below.
    access.SetPlayFlag(true);
    access.SetVolume(0.4f);
    EXPECT_TRUE(channel.loop);
    EXPECT_EQ(channel.volume, 0.4f);
    EXPECT_EQ(channel.command, Channel::CMD_NONE);
    // Its commands are the renderer's play and stop.
    access.SendCommand(SoundChannelAccess::COMMAND_PLAY);
    EXPECT_EQ(channel.command, Channel::CMD_PLAY);
    access.SendCommand(SoundChannelAccess::COMMAND_STOP);
    EXPECT_EQ(channel.command, Channel::CMD_STOP);
}

// Pause reaches channels that play and Resume those whose state is paused; a stopped channel is
// left alone by both. In the first case the command stays CMD_PAUSE after Resume, because no
// renderer has carried it out and the state still says playing.
TEST(SoundObjects, GroupsPauseResumeStopAndScaleTheirChannels)
{
    struct Case {
        int32_t stateBefore;
        int32_t afterPause;
        int32_t afterResume;
    };
    const Case cases[] = {
        {Channel::STATE_PLAYING, Channel::CMD_PAUSE, Channel::CMD_PAUSE},
        {Channel::STATE_STOPPED, Channel::CMD_NONE, Channel::CMD_NONE},
    };
    for (const Case& c : cases) {
        Ptr<Sound::Group> group(new Sound::Group());
        Ptr<Channel> channel(new Channel());
        Sound::Group::AddChannel(channel.Get(), group.Get());
        channel->state = c.stateBefore;
        group->Pause();
        EXPECT_TRUE(group->paused);
        EXPECT_EQ(channel->command, c.afterPause);
        group->Resume();
        EXPECT_EQ(channel->command, c.afterResume);
        // Stands in for the renderer having carried out the pause: the command is used up and the
        // state has moved on. Now Resume finds a paused channel and asks it to play.
        channel->command = Channel::CMD_NONE;
        channel->state = Channel::STATE_PAUSED;
        group->Resume();
        EXPECT_EQ(channel->command, Channel::CMD_PLAY);
        // The group is paused once more so that Stop has a paused flag to clear.
        group->Pause();
        group->Stop();
        EXPECT_FALSE(group->paused);
        EXPECT_EQ(channel->command, Channel::CMD_STOP);
    }
}

// A channel joins a group from its own side as the group's AddChannel does:
// listed once however often it is put in, and a later group becomes its own.
TEST(SoundObjects, AChannelPutIntoAGroupIsListedThereOnce)
{
    Ptr<Sound::Group> first(new Sound::Group());
    Ptr<Sound::Group> second(new Sound::Group());
    Ptr<Channel> channel(new Channel());
    channel->SetGroup(first.Get());
    channel->SetGroup(first.Get());
    EXPECT_EQ(channel->group.Get(), first.Get());
    int32_t listed = 0;
    // Matching entries are counted instead of reading the quantity, because a group's list can
    // also contain empty entries.
    for (int32_t i = 0; i < first->channels.GetQuantity(); ++i)
        listed += first->channels[i] == channel.Get() ? 1 : 0;
    EXPECT_EQ(listed, 1);
    channel->SetGroup(second.Get());
    EXPECT_EQ(channel->group.Get(), second.Get());
    ASSERT_GE(second->channels.GetQuantity(), 1);
    EXPECT_EQ(second->channels[0], channel.Get());
}

// A group's factor is its own volume times the factor handed down by its parent. With the parent
// at 0.4 and the child at 0.5, the child receives 0.4 and hands on 0.4 * 0.5 = 0.2. Only the
// channels directly in the changed group are marked for a fade; the one in the child group is not.
TEST(SoundObjects, GroupVolumeMarksOwnChannelsAndScalesDescendants)
{
    Ptr<Sound::Group> parent(new Sound::Group());
    Ptr<Sound::Group> child(new Sound::Group());
    Ptr<Sound::Group> grandchild(new Sound::Group());
    parent->AddChild(child.Get());
    child->AddChild(grandchild.Get());
    child->volume = 0.5f;
    Ptr<Channel> own(new Channel());
    Ptr<Channel> below(new Channel());
    Sound::Group::AddChannel(own.Get(), parent.Get());
    Sound::Group::AddChannel(below.Get(), child.Get());
    parent->SetVolume(0.4f);
    EXPECT_TRUE(own->fadePending);
    EXPECT_FALSE(below->fadePending);
    EXPECT_FLOAT_EQ(child->parentFactor, 0.4f);
    EXPECT_FLOAT_EQ(grandchild->parentFactor, 0.2f);
    EXPECT_FLOAT_EQ(child->GetFactor(), 0.2f);
}

TEST(SoundObjects, GroupOutlivingAChannelHasAnEmptyEntry)
{
    Ptr<Sound::Group> group(new Sound::Group());
    Ptr<Channel> first(new Channel());
    Ptr<Channel> second(new Channel());
    Sound::Group::AddChannel(first.Get(), group.Get());
    Sound::Group::AddChannel(second.Get(), group.Get());
    // Drops the last pointer to the channel. Its entry becomes null but is not removed, so the
    // second channel keeps index 1. Code that walks the channels must skip nulls, as the four
    // group calls below have to.
    first = nullptr;
    ASSERT_EQ(group->channels.GetQuantity(), 2);
    EXPECT_EQ(group->channels[0], nullptr);
    EXPECT_EQ(group->channels[1], second.Get());
    group->Pause();
    group->Resume();
    group->SetVolume(0.5f);
    group->Stop();
    EXPECT_EQ(second->command, Channel::CMD_STOP);
    // The empty entry is taken again first.
    Ptr<Channel> third(new Channel());
    Sound::Group::AddChannel(third.Get(), group.Get());
    EXPECT_EQ(group->channels[0], third.Get());
    // A channel outliving its group lets go of it without touching it.
    Ptr<Sound::Group> other(new Sound::Group());
    Channel* loose = new Channel();
    Ptr<Channel> holdLoose(loose);
    Sound::Group::AddChannel(loose, other.Get());
    // The order is the point here: the channel lets go of its group, then the group is destroyed,
    // then the channel. No value is left to compare, so the test passes by getting through these
    // lines without touching freed memory.
    loose->group = nullptr;
    other = nullptr;
    holdLoose = nullptr;
}

// One sound node hangs directly under the root and the other below a plain node, so the search has
// to go down through the tree to find both channels.
TEST(SoundObjects, SoundNodesJoinAGroupThroughPlainNodesOnly)
{
    Ptr<Node> root(new Node());
    Ptr<Sound::SoundNode> direct(new Sound::SoundNode());
    direct->channel = new Sound::Channel3d();
    Ptr<Node> inner(new Node());
    Ptr<Sound::SoundNode> nested(new Sound::SoundNode());
    nested->channel = new Sound::Channel3d();
    root->AttachChild(direct.Get());
    root->AttachChild(inner.Get());
    inner->AttachChild(nested.Get());
    Ptr<Sound::Group> group(new Sound::Group());
    Sound::AddSoundNodesToGroup(root.Get(), group.Get());
    ASSERT_EQ(group->channels.GetQuantity(), 2);
    EXPECT_EQ(direct->channel->group.Get(), group.Get());
    EXPECT_EQ(nested->channel->group.Get(), group.Get());
    // After a call with no group and a repeated call with the same one, the count is still 2: no
    // channel is listed twice.
    Sound::AddSoundNodesToGroup(root.Get(), nullptr);
    Sound::AddSoundNodesToGroup(root.Get(), group.Get());
    EXPECT_EQ(group->channels.GetQuantity(), 2);
}

TEST(SoundObjects, SoundNodePlacesItsChannelAtItsWorldTransform)
{
    Ptr<Node> root(new Node());
    Ptr<Sound::SoundNode> node(new Sound::SoundNode());
    Ptr<Sound::Channel3d> channel(new Sound::Channel3d());
    node->channel = channel.Get();
    root->AttachChild(node.Get());
    root->GetLocal().SetTranslate(Vector3f(1, 0, 0));
    node->GetLocal().SetTranslate(Vector3f(0, 2, 0));
    // UpdateGS has to run first, because it works out the world transforms and UpdateRS then hands
    // the result to the channel. The two translations add up to (1, 0, 0) + (0, 2, 0) = (1, 2, 0).
    root->UpdateGS(0.0, true);
    node->UpdateRS();
    EXPECT_EQ(channel->position, Vector3f(1, 2, 0));
}

// The velocity is the way moved since the last Update divided by the time between the two. The
// first call only gives a starting point; then 2 units in 0.5 seconds make 4 per second. Standing
// still for the next half second brings the velocity back to zero.
TEST(SoundObjects, ThreeDimensionalChannelDerivesItsVelocity)
{
    Sound::Channel3d channel;
    channel.autoVelocity = true;
    channel.Update(1.0);
    channel.position = Vector3f(2, 0, 0);
    channel.Update(1.5);
    EXPECT_EQ(channel.velocity, Vector3f(4, 0, 0));
    channel.Update(2.0);
    EXPECT_EQ(channel.velocity, Vector3f::ZERO);
}

TEST(SoundObjects, EmitterPlaysAnIdleNodeThenWaits)
{
    Ptr<Node> root(new Node());
    std::vector<Ptr<Sound::SoundNode>> nodes;
    for (int i = 0; i < 3; ++i) {
        nodes.emplace_back(new Sound::SoundNode());
        nodes.back()->channel = new Sound::Channel3d();
        root->AttachChild(nodes.back().Get());
    }
    Ptr<Sound::SoundEmitter> emitter(new Sound::SoundEmitter());
    emitter->minInterval = 2.0f;
    emitter->maxInterval = 5.0f;
    root->AttachController(emitter.Get());
    Ptr<Camera> camera(new PerspectiveCamera());
    // A fixed seed makes the chosen node and the wait repeatable. The checks still accept any node
    // and any wait within the limits.
    SimpleRandomSeed(3);
    emitter->Update(10.0);
    // Update only passes the time on; the choice of a node is made in PreDraw. The next time is
    // then 10 plus a wait between 2 and 5 seconds, so it lies between 12 and 15.
    emitter->PreDraw(camera.Get());
    int commanded = 0;
    for (auto& node : nodes)
        commanded += node->channel->command == Channel::CMD_PLAY ? 1 : 0;
    EXPECT_EQ(commanded, 1);
    EXPECT_GE(emitter->nextTime, 12.0);
    EXPECT_LE(emitter->nextTime, 15.0);
    // Every node playing with overlap allowed: nothing, and no new wait.
    for (auto& node : nodes) {
        node->channel->command = Channel::CMD_NONE;
        node->channel->state = Channel::STATE_PLAYING;
    }
    const double next = emitter->nextTime;
    // Moves the time to the end of the wait, so that the emitter is due. Otherwise the missing
    // commands below would only show that it was still waiting. As the next time does not move,
    // the emitter stays due and the last PreDraw needs no further Update.
    emitter->Update(next);
    emitter->PreDraw(camera.Get());
    for (auto& node : nodes)
        EXPECT_EQ(node->channel->command, Channel::CMD_NONE);
    EXPECT_EQ(emitter->nextTime, next);
    // One idle node is the one taken.
    nodes[1]->channel->state = Channel::STATE_STOPPED;
    emitter->PreDraw(camera.Get());
    EXPECT_EQ(nodes[1]->channel->command, Channel::CMD_PLAY);
}

// An empty name gives no sample at all, while a missing renderer is accepted: the sample is made
// and simply not bound. It is not set to load from disk, so a caller that wants this has to set
// the flag.
TEST(SoundObjects, CreateSampleNeedsAName)
{
    EXPECT_EQ(Sound::CreateSample(nullptr, String()), nullptr);
    Ptr<Sound::Sample> sample(Sound::CreateSample(nullptr, String("a.wav")));
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->fileName, String("a.wav"));
    EXPECT_FALSE(sample->loadFromDisk);
}

// Each case carries one bad number, and loading must give back nothing instead of a half-filled
// object. The count 1 << 28 asks for 268435456 entries, far more than the few bytes of the record
// could hold.
TEST(SoundObjects, HostileRecordsFailTheLoad)
{
    struct Case {
        const char* what;
        int32_t count;
        int32_t limit;
    };
    const Case cases[] = {{"group count beyond the bytes", 1 << 28, 1}, {"negative group count", -1, 1},
                          {"negative channel limit", 0, -3}};
    for (const Case& c : cases) {
        Ptr<Sound::Group> group(new Sound::Group());
        Ptr<Sound::Sample> sample = MakeSample();
        sample->maxChannels = c.limit;
        // A negative limit picks the sample, whose bad value is saved as it is. Otherwise the
        // empty group is saved and its count is overwritten in the bytes afterwards.
        Ptr<Object> top = c.limit < 0 ? Ptr<Object>(sample.Get()) : Ptr<Object>(group.Get());
        std::vector<uint8_t> bytes = SaveOne(top.Get());
        ASSERT_FALSE(bytes.empty());
        if (c.limit >= 0) {
            // The group's count is the first word after its name in its record.
            const std::vector<uint8_t> zeroCount = {0, 0, 0, 0, 0, 0, 0x80, 0x3f};
            // The pattern includes the word after the count, because four zero bytes alone could
            // match elsewhere. Only the first four bytes are then overwritten, so the rest of the
            // record stays valid.
            auto at = std::search(bytes.begin(), bytes.end(), zeroCount.begin(), zeroCount.end());
            ASSERT_NE(at, bytes.end());
            std::memcpy(&*at, &c.count, 4);
        }
        EXPECT_FALSE(LoadOne(bytes)) << c.what;
    }
}

} // namespace SoundObjectsTestLocal
