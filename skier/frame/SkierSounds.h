#pragma once
// The sounds of one skier: the channels of the sound nodes in its model's
// sounds node (wind, three layers of ground noise, the landing and two
// collision sounds) held in one group. The skier decides each frame what the
// skis do (SkierFrameRules); this turns those decisions into the channels'
// commands, fades and slides, which the sound renderer carries out. A model
// without some of the nodes simply stays silent on those channels.
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "media/sound/SoundChannel.h"
#include "media/sound/SoundGroup.h"
#include "skier/frame/SkierFrameRules.h"

#include <cstdint>

namespace Ro3 {

class SoundRenderer;
class Spatial;

class SkierSounds {
public:
    enum Which : int32_t {
        WIND = 0,
        GROUND_0 = 1,
        GROUND_1 = 2,
        GROUND_2 = 3,
        JUMP = 4,
        COLLISION_0 = 5,
        COLLISION_1 = 6,
        CHANNEL_COUNT = 7
    };

    // Seconds of the fades and slides.
    static constexpr float WIND_FADE = 0.2f;
    static constexpr float GROUND_FADE = 0.1f;
    static constexpr float GROUND_FADE_IN = 0.2f;
    // A boundary contact is heard once its impulses since the last frame pass this.
    static constexpr float BOUNDARY_IMPULSE = 50.0f;

    SkierSounds();
    ~SkierSounds();
    SkierSounds(const SkierSounds&) = delete;
    SkierSounds& operator=(const SkierSounds&) = delete;

    // Finds the channels by their nodes' names below the sounds node, puts
    // them into a new group and silences all but the landing sound. With a
    // sound renderer, the channels that have a sound and no renderer yet are
    // bound to it, so that it plays them.
    void Setup(Spatial* soundsNode, SoundRenderer* renderer = nullptr);
    // Stops the channels and leaves the group.
    void Release();
    bool HasGroup() const { return static_cast<bool>(mGroup); }
    Sound::Channel* GetChannel(Which which) const;
    Sound::Group* GetGroup() const { return mGroup.Get(); }

    // The wind plays whenever it is not playing or paused; its volume and
    // pitch follow the speed.
    void UpdateWind(float speed, float volume);
    // What the ground channels do this frame (GetGroundSounds) with the
    // shares of the frame, and the velocity they move with.
    void UpdateGround(const SkierFrameRules::GroundSounds& sounds, const SkierFrameRules::GroundShares& shares,
                      float volume, const Vector3f& velocity);
    // A course object was hit: the second collision sound at once.
    void PlayContact(float impulse, float volume);
    // A course boundary was hit hard enough: the first collision sound, unless it still plays.
    void PlayBoundary(float impulse, float volume);

    // The race is paused or goes on.
    void Pause(bool paused);
    // 0 while the model is out of the scene, 1 while it is in it.
    void SetGroupVolume(float volume);

private:
    Ptr<Sound::Channel> mChannels[CHANNEL_COUNT];
    Ptr<Sound::Group> mGroup;
};

} // namespace Ro3
