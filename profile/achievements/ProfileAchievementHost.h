#pragma once
// The profile's half of the achievement manager's host: the active player's
// triggered ids, appearance settings and badge, over the game's profile and
// its settings objects. The game derives from it and adds the race, the
// common mode, the strings and the configuration.
#include "profile/achievements/AchievementHost.h"

namespace Ro3 {

class GameProfile;

class ProfileAchievementHost : public AchievementHost {
public:
    // The active player's profile as the game's; null without one.
    virtual GameProfile* GetActiveProfile() = 0;

    void AddProfileAchievement(int32_t id) override;
    void MergeProfileAchievements() override;
    Ptr<Object> GetProfileAppearance() override;
    // The four badge fields of a SkierAppearance; no badge for anything else.
    AchievementBadge GetBadge(Object* skierAppearance) override;
    // Into the skier appearance of AppearanceSettings; nothing for anything else.
    void SetBadge(Object* appearanceSettings, const AchievementBadge& badge) override;
    // The settings' text against the online profile's appearance text.
    bool MatchesOnlineAppearance(Object* appearanceSettings) override;
};

} // namespace Ro3
