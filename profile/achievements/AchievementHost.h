#pragma once
// What the achievement manager needs of the layers above the profile: the
// running race (its credit, for the send command), the common mode (its
// send-achievements state and its popups), the string table, the game's
// configuration and the active player's profile (the triggered ids it keeps
// and the appearance that wears the badge). The game installs the real host
// (AchievementManager::SetHost); without one the manager only counts.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class GameAppConfig;

// The achievement the skier's appearance shows: type 0 level, 1 collectible,
// 2 triggered; -1 where a value does not apply.
struct AchievementBadge {
    int32_t type = -1;
    int32_t id = -1;
    int32_t weather = -1;
    int32_t level = -1;
    bool operator==(const AchievementBadge&) const = default;
};

class AchievementHost {
public:
    virtual ~AchievementHost() = default;
    // The running race mode's credit; false when no race mode exists.
    virtual bool GetRaceCredit(int32_t& credit) = 0;
    // Lets the common mode push its send-achievements state; its result.
    virtual int32_t PushSendAchievementsState() = 0;
    // The edition's configuration; null when the program has none.
    virtual GameAppConfig* GetGameConfig() = 0;
    // The string table's text for the key; false when it has none.
    virtual bool GetText(const String& key, std::wstring& text) = 0;
    // Queues a popup in the common mode (empty header, the text, an empty
    // second line, the icon, the dialog) and lets the common mode show it.
    virtual void QueuePopup(const std::wstring& text, const String& icon, const String& dialog) = 0;
    // Keeps the id among the active profile's triggered achievements; the
    // profile merges them into the manager's list and updates the badge.
    virtual void AddProfileAchievement(int32_t id) = 0;
    // Adds the profile's own triggered ids to the manager's list, then
    // updates the badge.
    virtual void MergeProfileAchievements() = 0;
    // The active profile's appearance settings (null without a profile).
    virtual Ptr<Object> GetProfileAppearance() = 0;
    // The badge of a skier appearance object, and writing one into the
    // skier appearance of appearance settings.
    virtual AchievementBadge GetBadge(Object* skierAppearance) = 0;
    virtual void SetBadge(Object* appearanceSettings, const AchievementBadge& badge) = 0;
    // Whether the appearance's text form equals the one the online profile keeps.
    virtual bool MatchesOnlineAppearance(Object* appearanceSettings) = 0;
};

} // namespace Ro3
