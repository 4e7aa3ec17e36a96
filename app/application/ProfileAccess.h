#pragma once
// A player profile as the application reads it; the game's profile implements it.
#include <cstdint>

namespace Ro3 {

class String;

class ProfileAccess {
public:
    virtual ~ProfileAccess() = default;
    // The player statistics as text; empty when there are none.
    virtual void WritePlayerStatistics(String& out) = 0;
    // The setting "sound"/"music" (0 to 1).
    virtual float GetMusicVolume() = 0;
    virtual void SetSelectedMode(int32_t mode) = 0;
};

} // namespace Ro3
