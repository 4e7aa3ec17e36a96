/*
 * Drives a skier's sound channels by setting their commands, fade targets and frequency slides.
 * Setup looks the channels up by node name, gathers them in a new group and must run before the
 * other calls have any effect. The update and play methods then work on the stored channels and
 * skip those that are null. Release undoes Setup, and both Setup and the destructor go through it.
 * The volumes and the wind's frequency come mostly from SkierFrameRules.
 */
#include "skier/frame/SkierSounds.h"

#include "media/sound/SoundChannel.h"
#include "media/sound/SoundGroup.h"
#include "media/sound/SoundNode.h"
#include "media/sound/SoundRenderer.h"
#include "scene/Spatial.h"

#include <cmath>

namespace Ro3 {

namespace {

// The order must match the Which values, because Setup uses one index for both arrays.
const char* const kSkierSoundNodeNames[SkierSounds::CHANNEL_COUNT] = {
    "windNode", "ground0Node", "ground1Node", "ground2Node", "jumpNode", "collision0Node", "collision1Node"};

Sound::Channel* SkierSoundChannelNamed(Spatial* sounds, const char* name)
{
    if (sounds == nullptr)
        return nullptr;
    Object* found = sounds->GetObjectByName(String(name));
    // The type check makes the static_cast below valid, since another kind of object could carry
    // the same name.
    if (found == nullptr || !found->IsDerived(Sound::SoundNode::TYPE))
        return nullptr;
    return static_cast<Sound::SoundNode*>(found)->channel.Get();
}

bool SkierSoundIsPlaying(const Sound::Channel* channel)
{
    return channel != nullptr && channel->state == Sound::Channel::STATE_PLAYING;
}

} // namespace

SkierSounds::SkierSounds() = default;

SkierSounds::~SkierSounds() { Release(); }

void SkierSounds::Setup(Spatial* soundsNode, SoundRenderer* renderer)
{
    // Lets Setup be called again for another model: the old channels are stopped and leave the old
    // group before the new ones are taken.
    Release();
    for (int32_t i = 0; i < CHANNEL_COUNT; ++i) {
        mChannels[i] = SkierSoundChannelNamed(soundsNode, kSkierSoundNodeNames[i]);
        Sound::Channel* channel = mChannels[i].Get();
        if (renderer != nullptr && channel != nullptr && channel->source && channel->renderer == nullptr)
            renderer->BindChannel(channel);
    }
    mGroup = new Sound::Group();
    mGroup->SetVolume(1.0f);
    for (const Ptr<Sound::Channel>& channel : mChannels)
        if (channel)
            channel->SetGroup(mGroup.Get());
    // The landing channel is left out because UpdateGround only calls Play on it and sets no
    // volume, so silencing it here would keep it silent.
    for (Which which : {WIND, GROUND_0, GROUND_1, GROUND_2, COLLISION_0, COLLISION_1})
        if (Sound::Channel* channel = mChannels[which].Get())
            channel->FadeTo(0.0f, 0.0f, false);
}

void SkierSounds::Release()
{
    for (Ptr<Sound::Channel>& channel : mChannels) {
        // The channel holds its group counted: let go of it so the group goes
        // (and strikes the channel off its list) with the last reference here.
        if (channel) {
            channel->Stop();
            // A channel that has since been put into another group keeps that group.
            if (channel->group.Get() == mGroup.Get())
                channel->group = nullptr;
        }
        channel = nullptr;
    }
    mGroup = nullptr;
}

Sound::Channel* SkierSounds::GetChannel(Which which) const
{
    // The range check covers CHANNEL_COUNT and cast values, which would index past the array.
    return which >= 0 && which < CHANNEL_COUNT ? mChannels[which].Get() : nullptr;
}

void SkierSounds::UpdateWind(float speed, float volume)
{
    Sound::Channel* wind = mChannels[WIND].Get();
    if (wind == nullptr)
        return;
    // A paused channel is left alone, so that an update during a pause does not start the wind
    // again.
    if (wind->state != Sound::Channel::STATE_PLAYING && wind->state != Sound::Channel::STATE_PAUSED)
        wind->Play();
    wind->FadeTo(SkierFrameRules::GetWindVolume(speed, volume), WIND_FADE, false);
    const int32_t frequency = SkierFrameRules::GetWindFrequency(speed);
    // A new slide is set up only when the wanted frequency differs from the channel's present one,
    // and it starts from that present value.
    if (frequency != wind->frequency) {
        wind->frequencyStart = wind->frequency;
        wind->frequencyTarget = frequency;
        wind->frequencySlideTime = WIND_FADE;
        wind->frequencyPending = true;
    }
}

void SkierSounds::UpdateGround(const SkierFrameRules::GroundSounds& sounds, const SkierFrameRules::GroundShares& shares,
                               float volume, const Vector3f& velocity)
{
    // In the order of GROUND_0 to GROUND_2, as the loop index picks both the share and the
    // channel.
    const float share[3] = {shares.rest, shares.r, shares.d};
    for (int32_t i = 0; i < 3; ++i) {
        Sound::Channel* ground = mChannels[GROUND_0 + i].Get();
        if (ground == nullptr)
            continue;
        if (sounds.fadeOut) {
            // The last argument asks for a stop once the fade is done; the other fades in this
            // class pass false and leave the channel running.
            ground->FadeTo(0.0f, GROUND_FADE, true);
        } else if (sounds.follow) {
            // A channel that is not playing is passed over, so following the skis does not start a
            // sound.
            if (SkierSoundIsPlaying(ground))
                ground->FadeTo(volume * share[i] * shares.q, GROUND_FADE, false);
        } else if (sounds.restart) {
            // Each layer starts somewhere in its loop, so two skiers never sound alike.
            ground->command = Sound::Channel::CMD_PLAY_RANDOM;
            ground->FadeTo(volume * shares.rest * shares.q, GROUND_FADE_IN, false);
            // Set after FadeTo so that this start value is the one that stands and the layer rises
            // from silence.
            ground->fadeStartVolume = 0.0;
        }
        // Only 3D channels have a velocity; it is refreshed whichever branch ran above, and also
        // when none did.
        if (ground->IsDerived(Sound::Channel3d::TYPE))
            static_cast<Sound::Channel3d*>(ground)->velocity = velocity;
    }
    if (sounds.landingSound)
        if (Sound::Channel* jump = mChannels[JUMP].Get())
            jump->Play();
}

void SkierSounds::PlayContact(float impulse, float volume)
{
    Sound::Channel* collision = mChannels[COLLISION_1].Get();
    if (collision == nullptr)
        return;
    collision->Play();
    // The zero fade time sets the volume at once, so the sound is as loud as this impulse asks: 50
    // gives three quarters of the volume.
    collision->FadeTo(SkierFrameRules::GetContactVolume(impulse, volume), 0.0f, false);
}

void SkierSounds::PlayBoundary(float impulse, float volume)
{
    Sound::Channel* collision = mChannels[COLLISION_0].Get();
    // Contact with a boundary can last many frames, and the playing test keeps the sound from
    // restarting in each of them. The negated comparison also turns NaN away.
    if (collision == nullptr || !(impulse > BOUNDARY_IMPULSE) || SkierSoundIsPlaying(collision))
        return;
    collision->Play();
    const float share = impulse / 5.0f;
    collision->FadeTo(volume * (share < 1.0f ? share : 1.0f), 0.0f, false);
}

void SkierSounds::Pause(bool paused)
{
    // There is no group before Setup or after Release, and the call then does nothing.
    if (!mGroup)
        return;
    if (paused)
        mGroup->Pause();
    else
        mGroup->Resume();
}

void SkierSounds::SetGroupVolume(float volume)
{
    if (mGroup)
        mGroup->SetVolume(volume);
}

} // namespace Ro3
