#pragma once
// A 2D sound channel bound to the sound renderer (the menu music).
namespace Ro3 {

class SoundChannelAccess {
public:
    virtual ~SoundChannelAccess() = default;
    // The flag the sound renderer's play operation receives.
    virtual void SetPlayFlag(bool play) = 0;
    // 0 to 1.
    virtual void SetVolume(float volume) = 0;
};

} // namespace Ro3
