/*
 * Passes the configuration itself to the edition readers to answer questions about the running
 * edition, and keeps what they return for the three achievement lists. Each list getter names its
 * own member and child element and leaves the reading to one shared helper.
 */
#include "profile/config/GameAppConfig.h"

#include "profile/config/EditionReaders.h"

namespace Ro3 {

GameAppConfig::GameAppConfig(TiXmlDocument* document) : AppConfig(document) {}

GameAppConfig::~GameAppConfig() = default;

TiXmlElement* GameAppConfig::GetTrackByName(const String& name)
{
    const int32_t id = GetTrackId(name);
    // Only a negative id means an unknown name; 0 is looked up like any other.
    return id >= 0 ? GetTrackElement(id) : nullptr;
}

const std::vector<AchievementDefinition>& GameAppConfig::Cached(std::vector<AchievementDefinition>& list,
                                                                 const char* name)
{
    // Emptiness is the only sign of an unread list. The reference returned points at this object's
    // member, so it must not outlive the configuration.
    if (list.empty())
        list = ReadAchievementDefinitions(this, name);
    return list;
}

bool GameAppConfig::CanChangeUserData() { return ReadEditionChangeUserData(this); }

bool GameAppConfig::HasAchievements() { return HasEditionAchievements(this); }

bool GameAppConfig::GetAchievementTracks(std::vector<AchievementTrack>& tracks)
{
    return ReadAchievementTracks(this, tracks);
}

const std::vector<AchievementDefinition>& GameAppConfig::GetCollectibleIconMappings()
{
    return Cached(mCollectible, "collectible");
}

const std::vector<AchievementDefinition>& GameAppConfig::GetTriggeredIconMappings()
{
    return Cached(mTriggered, "triggered");
}

const std::vector<AchievementDefinition>& GameAppConfig::GetLevelIconMappings() { return Cached(mLevel, "level"); }

} // namespace Ro3
