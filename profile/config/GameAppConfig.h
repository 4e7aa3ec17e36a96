#pragma once
// The game's application configuration: the engine's AppConfig with the
// elements the game's readers look up (the running edition, a track by id or
// name) and the three lists of achievement definitions, each read on first
// use and kept once it found entries.
#include "app/config/AppConfig.h"
#include "profile/config/ConfigRecords.h"

#include <vector>

namespace Ro3 {

class GameAppConfig : public AppConfig {
public:
    explicit GameAppConfig(TiXmlDocument* document);
    ~GameAppConfig() override;

    // The "edition" below "editions" whose "id" is the running edition; null when missing.
    TiXmlElement* GetRunningEdition() { return GetCurrentEditionElement(); }
    // The "track" below "tracks" whose "id" is the decimal id; null when missing.
    TiXmlElement* GetTrack(int32_t id) { return GetTrackElement(id); }
    // The track of that name (through its id); null for an unknown name.
    TiXmlElement* GetTrackByName(const String& name);
    TiXmlElement* GetConfigRoot() const { return GetRoot(); }

    // Whether the running edition lets the player change the account's data
    // ("changeuserdata" present and not "0").
    bool CanChangeUserData();
    // Whether the running edition has an "achievements" element.
    bool HasAchievements();

    // The "track" children of the edition's "achievements" as (name, id),
    // appended; false when the element is missing.
    bool GetAchievementTracks(std::vector<AchievementTrack>& tracks);
    // The icon mappings below the edition's "achievements" named "collectible",
    // "triggered" or "level"; an empty list is read again at the next call.
    const std::vector<AchievementDefinition>& GetCollectibleIconMappings();
    const std::vector<AchievementDefinition>& GetTriggeredIconMappings();
    const std::vector<AchievementDefinition>& GetLevelIconMappings();

private:
    const std::vector<AchievementDefinition>& Cached(std::vector<AchievementDefinition>& list, const char* name);

    std::vector<AchievementDefinition> mCollectible;
    std::vector<AchievementDefinition> mTriggered;
    std::vector<AchievementDefinition> mLevel;
};

} // namespace Ro3
