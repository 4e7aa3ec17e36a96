#pragma once
// What the profile store needs of the running program: the template of new
// players, the ad manager and sound renderer that follow the active player,
// the edition's default country and the application's clock. The application
// supplies the real one; tests supply their own.
#include "core/math/MathTypes.h"
#include "core/text/String.h"

#include <cstdint>

class TiXmlDocument;

namespace Ro3 {

class AchievementManager;

// The ad manager as the profile store drives it: switches the ad statistics
// to the player with that nickname (UTF-8). The ad manager implements it and
// the store finds it by cast on the application's ad manager.
class ProfileAdManager {
public:
    virtual ~ProfileAdManager() = default;
    virtual void SetProfile(const String& nickname) = 0;
};

// The sound renderer as the profile store drives it: the global volume, 0 to 1.
class ProfileSoundRenderer {
public:
    virtual ~ProfileSoundRenderer() = default;
    virtual void SetGlobalVolume(float volume) = 0;
};

class ProfileHost {
public:
    virtual ~ProfileHost() = default;
    // The parsed template file, owned by the caller, or null (the loader logs why).
    virtual TiXmlDocument* LoadTemplate(const String& fileName) = 0;
    // Null when the program has none.
    virtual ProfileAdManager* GetAdManager() = 0;
    virtual ProfileSoundRenderer* GetSoundRenderer() = 0;
    // The running edition's "playercountry", -1 when it names none.
    virtual int32_t GetDefaultPlayerCountry() = 0;
    // The application's running time in seconds.
    virtual double GetTime() = 0;
    // The GUI's colour of that name; false when there is none (or no GUI).
    virtual bool FindColor(const String& name, ColorRGBA& colour);
    // Null when the program has none.
    virtual AchievementManager* GetAchievements();
};

// The host over the running application: the template through the file
// access (archives and includes apply), the application's ad manager and the
// platform system's sound renderer. Without an application each gives nothing.
class ApplicationProfileHost : public ProfileHost {
public:
    ApplicationProfileHost();
    ~ApplicationProfileHost() override;
    TiXmlDocument* LoadTemplate(const String& fileName) override;
    ProfileAdManager* GetAdManager() override;
    ProfileSoundRenderer* GetSoundRenderer() override;
    int32_t GetDefaultPlayerCountry() override;
    double GetTime() override;
    bool FindColor(const String& name, ColorRGBA& colour) override;
    AchievementManager* GetAchievements() override;

private:
    // Drives the media library's sound renderer, which knows nothing of profiles.
    class MediaSoundVolume;
    MediaSoundVolume* mMediaSound;
};

} // namespace Ro3
