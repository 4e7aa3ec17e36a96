#pragma once
// The game's player profile: the engine profile with the game's appearance
// and key-binding classes and its own values: cash-game flags, the racing
// line's colour, private-tournament counters and the triggered achievements.
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "profile/settings/AppearanceSettings.h"
#include "profile/settings/ControlSettings.h"
#include "profile/store/Profile.h"

#include <cstdint>
#include <set>

namespace Ro3 {

class GameProfile : public Profile {
public:
    // Reads the triggered achievements from the element.
    GameProfile(ProfileConfig* store, TiXmlElement* element, const String& id);
    ~GameProfile() override;

    // Group "cash".
    virtual bool SetUnderaged();
    virtual bool IsUnderaged();
    virtual bool SetCashAnte(int32_t ante);
    virtual int32_t GetCashAnte();
    // Group "selected": the index of the next racing-line colour.
    virtual bool SetRacingLine(int32_t index);
    // The GUI colour "racingline<n>" for the stored n, which then moves on;
    // after the last defined colour it starts again at "racingline0". White
    // (logged, index unchanged) when not even that one exists.
    virtual ColorRGBA GetNextRacingLineColor();
    // The selected weather; 3 when none is stored.
    int32_t GetWeather() override;

    // Group "pt": private-tournament counters, "key,value;" entries, the one
    // set last first. A missing key is stored with the default.
    virtual int32_t GetPtData(int32_t key, int32_t defaultValue);
    virtual void SetPtData(int32_t key, int32_t value);

    Ptr<Appearance> GetAppearance() override;
    Ptr<Controls> GetControls() override;
    int32_t GetAppearanceVersion() override { return AppearanceSettings::kTextTag; }
    int32_t GetControlsVersion() override { return ControlSettings::kTextTag; }

    // With cache only held (the achievement badge's look); otherwise stored
    // as the online appearance. False for null.
    virtual bool SetAppearance(Ptr<AppearanceSettings> appearance, bool cache);
    // The cached appearance, else the stored one (made when missing).
    virtual Ptr<AppearanceSettings> GetAppearanceSettings();
    virtual bool SetControls(Ptr<ControlSettings> controls);
    virtual Ptr<ControlSettings> GetControlSettings();
    // Group "at": the ids of triggered achievements.
    virtual void AddTriggeredAchievement(int32_t id);
    // Hands the ids the achievement manager lacks to it (level 0) and lets it
    // choose the badge again.
    virtual void MergeTriggeredAchievements();
    virtual bool LoadTriggeredAchievements();
    const std::set<int32_t>& GetTriggeredAchievementIds() const { return mTriggered; }

    // Ids beyond this many are not read from the file.
    static constexpr int32_t kMaxTriggeredAchievements = 4096;

protected:
    std::vector<const Rtti*> GetAppearanceTypes() override;
    std::vector<const Rtti*> GetControlsTypes() override;

private:
    Ptr<AppearanceSettings> mCachedAppearance;
    std::set<int32_t> mTriggered;
};

} // namespace Ro3
