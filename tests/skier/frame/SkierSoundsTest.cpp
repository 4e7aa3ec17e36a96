// A skier's sounds on a hand-made sounds node: the channels found by their
// nodes' names, the wind following the speed, the ground layers fading out,
// following and starting again, the landing and collision sounds, pausing
// the whole group, and the channels really played by a sound renderer.
#include "skier/frame/SkierSounds.h"

#include "media/sound/SoundChannel.h"
#include "media/sound/SoundGroup.h"
#include "media/sound/NullSoundRenderer.h"
#include "media/sound/SoundNode.h"
#include "media/sound/SoundSource.h"
#include "scene/Node.h"

#include <gtest/gtest.h>


namespace SkierSoundsTestLocal {

using namespace Ro3;
using Rules = SkierFrameRules;
using Sound::Channel;

// A sounds node as the skier model carries it: one sound node per channel,
// some of them a level further down.
struct SoundsNode {
    SoundsNode()
    {
        root = new Node();
        root->SetName(String("sounds"));
        Ptr<Node> ski(new Node());
        ski->SetName(String("sounds_ski"));
        root->AttachChild(ski.Get());
        const char* names[] = {"windNode", "ground0Node", "ground1Node", "ground2Node",
                               "jumpNode", "collision0Node", "collision1Node"};
        for (int32_t i = 0; i < SkierSounds::CHANNEL_COUNT; ++i) {
            Ptr<Sound::SoundNode> node(new Sound::SoundNode());
            node->SetName(String(names[i]));
            channels[i] = new Sound::Channel3d();
            channels[i]->volume = 0.7f;
            node->channel = channels[i].Get();
            (i >= 1 && i <= 3 ? ski.Get() : root.Get())->AttachChild(node.Get());
        }
    }
    Sound::Channel3d* operator[](SkierSounds::Which which) { return channels[which].Get(); }

    Ptr<Node> root;
    Ptr<Sound::Channel3d> channels[SkierSounds::CHANNEL_COUNT];
};

// Clears what the set-up asked of the channels, to see what a frame asks.
void ForgetWishes(SoundsNode& node)
{
    for (Ptr<Sound::Channel3d>& channel : node.channels) {
        channel->fadePending = false;
        channel->frequencyPending = false;
        channel->command = Channel::CMD_NONE;
    }
}

TEST(SkierSounds, SetupFindsTheChannelsByNameGroupsThemAndSilencesAllButTheLanding)
{
    SoundsNode node;
    SkierSounds sounds;
    sounds.Setup(node.root.Get());
    ASSERT_TRUE(sounds.HasGroup());
    for (int32_t i = 0; i < SkierSounds::CHANNEL_COUNT; ++i) {
        const auto which = static_cast<SkierSounds::Which>(i);
        ASSERT_EQ(sounds.GetChannel(which), node[which]) << i;
        EXPECT_EQ(node[which]->group.Get(), sounds.GetGroup()) << i;
        const bool silenced = which != SkierSounds::JUMP;
        EXPECT_EQ(node[which]->fadePending, silenced) << i;
        if (silenced) {
            EXPECT_EQ(node[which]->targetVolume, 0.0) << i;
            EXPECT_EQ(node[which]->fadeTime, 0.0) << i;
        }
    }
    EXPECT_EQ(sounds.GetChannel(SkierSounds::CHANNEL_COUNT), nullptr);

    // Released, the channels stop and belong to no group.
    sounds.Release();
    EXPECT_FALSE(sounds.HasGroup());
    EXPECT_EQ(node[SkierSounds::WIND]->group.Get(), nullptr);
    EXPECT_EQ(node[SkierSounds::WIND]->command, Channel::CMD_STOP);
}

TEST(SkierSounds, AModelWithoutSoundNodesIsSilentAndNothingFails)
{
    Ptr<Node> empty(new Node());
    SkierSounds sounds;
    sounds.Setup(empty.Get());
    sounds.UpdateWind(20.0f, 1.0f);
    sounds.UpdateGround(Rules::GetGroundSounds(true, Rules::IN_AIR, 10.0f, false),
                        Rules::GetGroundShares(0.0f, 0.0f, 10.0f), 1.0f, Vector3f(1.0f, 0.0f, 0.0f));
    sounds.PlayContact(10.0f, 1.0f);
    sounds.PlayBoundary(100.0f, 1.0f);
    sounds.Pause(true);
    EXPECT_TRUE(sounds.HasGroup());
    EXPECT_EQ(sounds.GetChannel(SkierSounds::WIND), nullptr);
}

TEST(SkierSounds, TheWindPlaysWithTheSpeedsVolumeAndSlidesItsPitch)
{
    SoundsNode node;
    SkierSounds sounds;
    sounds.Setup(node.root.Get());
    Sound::Channel3d* wind = node[SkierSounds::WIND];
    wind->frequency = 25500;
    struct Case {
        float speed, volume;
        int32_t state;
        bool played;
        float target;
        int32_t frequency;
        bool slides;
    } cases[] = {
        {0.0f, 1.0f, Channel::STATE_STOPPED, true, 0.0f, 25500, false},
        {3.0f, 0.5f, Channel::STATE_PLAYING, false, 0.05f, 26400, true},
        {20.0f, 0.5f, Channel::STATE_PLAYING, false, 0.1f, 31500, true},
        // A paused wind (the race is paused) is not started again.
        {20.0f, 1.0f, Channel::STATE_PAUSED, false, 0.2f, 31500, true},
    };
    for (const Case& c : cases) {
        ForgetWishes(node);
        wind->state = c.state;
        wind->frequency = 25500;
        sounds.UpdateWind(c.speed, c.volume);
        EXPECT_EQ(wind->command == Channel::CMD_PLAY, c.played) << c.speed;
        EXPECT_TRUE(wind->fadePending);
        EXPECT_FLOAT_EQ(static_cast<float>(wind->targetVolume), c.target) << c.speed;
        EXPECT_FLOAT_EQ(static_cast<float>(wind->fadeTime), 0.2f);
        EXPECT_LT(wind->timeout, 0.0) << "the wind never stops after its fade";
        EXPECT_EQ(wind->frequencyPending, c.slides) << c.speed;
        if (c.slides) {
            EXPECT_EQ(wind->frequencyStart, 25500);
            EXPECT_EQ(wind->frequencyTarget, c.frequency);
            EXPECT_FLOAT_EQ(static_cast<float>(wind->frequencySlideTime), 0.2f);
        }
    }
}

TEST(SkierSounds, TheGroundLayersFadeOutFollowAndStartAgainOnLanding)
{
    SoundsNode node;
    SkierSounds sounds;
    sounds.Setup(node.root.Get());
    const Vector3f velocity(3.0f, -1.0f, 12.0f);
    // A = 2.5, B = 1: r = 0.3, d = 0.2, rest = 0.5; q = 1 at 15 m/s and more.
    const Rules::GroundShares shares = Rules::GetGroundShares(2.5f, 1.0f, 15.0f);
    ASSERT_FLOAT_EQ(shares.rest, 0.5f);
    const float volume = 0.8f;
    SkierSounds::Which ground[3] = {SkierSounds::GROUND_0, SkierSounds::GROUND_1, SkierSounds::GROUND_2};

    // Leaving the ground: every layer fades out over 0.1 s and stops just after.
    ForgetWishes(node);
    sounds.UpdateGround(Rules::GetGroundSounds(false, Rules::ON_GROUND, 15.0f, false), shares, volume, velocity);
    for (SkierSounds::Which which : ground) {
        EXPECT_TRUE(node[which]->fadePending);
        EXPECT_EQ(node[which]->targetVolume, 0.0);
        EXPECT_FLOAT_EQ(static_cast<float>(node[which]->fadeTime), 0.1f);
        EXPECT_NEAR(node[which]->timeout, 0.15, 1e-6);
        EXPECT_EQ(node[which]->velocity, velocity);
    }
    EXPECT_EQ(node[SkierSounds::JUMP]->command, Channel::CMD_NONE);

    // Touching down fast: the landing plays and every layer starts somewhere
    // in its loop, fading in from silence over 0.2 s to the gliding share.
    ForgetWishes(node);
    sounds.UpdateGround(Rules::GetGroundSounds(true, Rules::IN_AIR, 15.0f, false), shares, volume, velocity);
    EXPECT_EQ(node[SkierSounds::JUMP]->command, Channel::CMD_PLAY);
    for (SkierSounds::Which which : ground) {
        EXPECT_EQ(node[which]->command, Channel::CMD_PLAY_RANDOM);
        EXPECT_EQ(node[which]->fadeStartVolume, 0.0);
        EXPECT_FLOAT_EQ(static_cast<float>(node[which]->targetVolume), volume * 0.5f);
        EXPECT_FLOAT_EQ(static_cast<float>(node[which]->fadeTime), 0.2f);
        EXPECT_LT(node[which]->timeout, 0.0);
    }

    // On the ground: only the playing layers follow, each to its own share.
    ForgetWishes(node);
    node[SkierSounds::GROUND_0]->state = Channel::STATE_PLAYING;
    node[SkierSounds::GROUND_1]->state = Channel::STATE_PLAYING;
    node[SkierSounds::GROUND_2]->state = Channel::STATE_STOPPED;
    sounds.UpdateGround(Rules::GetGroundSounds(true, Rules::ON_GROUND, 15.0f, false), shares, volume, velocity);
    EXPECT_FLOAT_EQ(static_cast<float>(node[SkierSounds::GROUND_0]->targetVolume), volume * 0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(node[SkierSounds::GROUND_1]->targetVolume), volume * 0.3f);
    EXPECT_FLOAT_EQ(static_cast<float>(node[SkierSounds::GROUND_0]->fadeTime), 0.1f);
    EXPECT_FALSE(node[SkierSounds::GROUND_2]->fadePending);
    for (SkierSounds::Which which : ground)
        EXPECT_EQ(node[which]->command, Channel::CMD_NONE);

    // Touching down after a rewind, or slowly, makes no landing sound.
    for (const auto& [speed, dirty] : {std::pair{15.0f, true}, std::pair{1.0f, false}}) {
        ForgetWishes(node);
        sounds.UpdateGround(Rules::GetGroundSounds(true, Rules::IN_AIR, speed, dirty), shares, volume, velocity);
        EXPECT_EQ(node[SkierSounds::JUMP]->command, Channel::CMD_NONE) << speed << dirty;
        EXPECT_EQ(node[SkierSounds::GROUND_0]->command, Channel::CMD_PLAY_RANDOM) << speed << dirty;
    }
}

TEST(SkierSounds, CollisionsPlayByTheirImpulse)
{
    SoundsNode node;
    SkierSounds sounds;
    sounds.Setup(node.root.Get());
    ForgetWishes(node);
    // A course object: half the volume for a touch, all of it from 100 on.
    sounds.PlayContact(50.0f, 0.8f);
    EXPECT_EQ(node[SkierSounds::COLLISION_1]->command, Channel::CMD_PLAY);
    EXPECT_FLOAT_EQ(static_cast<float>(node[SkierSounds::COLLISION_1]->targetVolume), 0.6f);
    EXPECT_EQ(node[SkierSounds::COLLISION_1]->fadeTime, 0.0);

    // A boundary only above 50, and not while the sound still plays.
    struct Case {
        float impulse;
        int32_t state;
        bool plays;
    } cases[] = {{50.0f, Channel::STATE_STOPPED, false},
                 {50.5f, Channel::STATE_STOPPED, true},
                 {400.0f, Channel::STATE_PLAYING, false}};
    for (const Case& c : cases) {
        ForgetWishes(node);
        node[SkierSounds::COLLISION_0]->state = c.state;
        sounds.PlayBoundary(c.impulse, 0.8f);
        EXPECT_EQ(node[SkierSounds::COLLISION_0]->command == Channel::CMD_PLAY, c.plays) << c.impulse;
        if (c.plays) {
            EXPECT_FLOAT_EQ(static_cast<float>(node[SkierSounds::COLLISION_0]->targetVolume), 0.8f);
        }
    }
}

// Pausing the race pauses the playing channels of the group and resuming
// plays the paused ones again (the renderer keeps a channel started in a
// paused group waiting, paused); stopped channels stay as they are.
TEST(SkierSounds, PauseAndResumeReachEveryChannelOfTheGroup)
{
    SoundsNode node;
    SkierSounds sounds;
    sounds.Setup(node.root.Get());
    ForgetWishes(node);
    node[SkierSounds::WIND]->state = Channel::STATE_PLAYING;
    node[SkierSounds::GROUND_0]->state = Channel::STATE_PLAYING;
    node[SkierSounds::JUMP]->state = Channel::STATE_STOPPED;
    sounds.Pause(true);
    EXPECT_TRUE(sounds.GetGroup()->paused);
    EXPECT_EQ(node[SkierSounds::WIND]->command, Channel::CMD_PAUSE);
    EXPECT_EQ(node[SkierSounds::GROUND_0]->command, Channel::CMD_PAUSE);
    EXPECT_EQ(node[SkierSounds::JUMP]->command, Channel::CMD_NONE);

    // What the renderer makes of it; a paused wind is not started again.
    node[SkierSounds::WIND]->state = Channel::STATE_PAUSED;
    node[SkierSounds::GROUND_0]->state = Channel::STATE_PAUSED;
    ForgetWishes(node);
    sounds.UpdateWind(20.0f, 1.0f);
    EXPECT_EQ(node[SkierSounds::WIND]->command, Channel::CMD_NONE);

    sounds.Pause(false);
    EXPECT_FALSE(sounds.GetGroup()->paused);
    EXPECT_EQ(node[SkierSounds::WIND]->command, Channel::CMD_PLAY);
    EXPECT_EQ(node[SkierSounds::GROUND_0]->command, Channel::CMD_PLAY);
    EXPECT_EQ(node[SkierSounds::JUMP]->command, Channel::CMD_NONE);

    // The group's volume (0 while the model is out of the scene) scales every channel.
    sounds.SetGroupVolume(0.0f);
    EXPECT_EQ(sounds.GetGroup()->GetFactor(), 0.0f);
    sounds.SetGroupVolume(1.0f);
    EXPECT_EQ(sounds.GetGroup()->GetFactor(), 1.0f);
}

// With a sound renderer the channels that have a sound are bound to it (the
// renderer plays only bound channels); one without a sound is left alone.
TEST(SkierSounds, ChannelsWithASoundAreBoundToTheRenderer)
{
    NullSoundRenderer renderer(nullptr);
    ASSERT_TRUE(renderer.Init(0));
    Ptr<Sound::Sample> sample(Sound::CreateSample(&renderer, String("wind.ogg")));
    SoundsNode node;
    node[SkierSounds::WIND]->source = sample.Get();
    node[SkierSounds::JUMP]->source = sample.Get();
    SkierSounds sounds;
    sounds.Setup(node.root.Get(), &renderer);
    EXPECT_EQ(node[SkierSounds::WIND]->renderer, &renderer);
    EXPECT_EQ(node[SkierSounds::JUMP]->renderer, &renderer);
    EXPECT_EQ(node[SkierSounds::GROUND_0]->renderer, nullptr);
}

} // namespace SkierSoundsTestLocal
