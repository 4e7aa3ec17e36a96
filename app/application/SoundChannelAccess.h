#pragma once
// A 2D sound channel bound to the sound renderer (the menu music).
#include <cstdint>

namespace Ro3 {

class SoundChannelAccess {
public:
    // The commands a channel hands to the sound renderer's next update.
    enum : int32_t { COMMAND_PLAY = 1, COMMAND_STOP = 4 };

    virtual ~SoundChannelAccess() = default;
    // Leaves the command for the renderer; a channel without a renderer's
    // commands ignores it.
    virtual void SendCommand(int32_t command) { (void)command; }
    // The flag the sound renderer's play operation receives.
    virtual void SetPlayFlag(bool play) = 0;
    // 0 to 1.
    virtual void SetVolume(float volume) = 0;
};

} // namespace Ro3
