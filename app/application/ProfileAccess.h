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
    virtual double GetMusicVolume() = 0;
    virtual void SetSelectedMode(int32_t mode) = 0;
    // The entries "selected"/"racetype", "selected"/"track" (a track name) and
    // "selected"/"weather"; -1 and the empty text when unset.
    virtual int32_t GetSelectedRaceType() = 0;
    virtual void SetSelectedRaceType(int32_t raceType) = 0;
    virtual String GetSelectedTrack() = 0;
    virtual int32_t GetSelectedWeather() = 0;
    // Whether the player still wants to see the help box of that name.
    virtual bool IsHelpBoxEnabled(const String& name) = 0;
};

} // namespace Ro3
