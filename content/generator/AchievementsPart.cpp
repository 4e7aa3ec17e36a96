// The demo edition's achievements: the "achievements" element of the edition
// in AppConfig.xml (the demo track, and one "triggered" entry per achievement
// a race can trigger, with its icon and rating). Their names and descriptions
// are the string table's "achievement_triggered_<id>" and
// "achievement_triggered_desc_<id>"; their icons are pictures of the GUI scene
// (GuiScenePart.cpp).
#include "content/generator/ContentParts.h"

#include <tinyxml.h>

namespace ContentGenerator {

const std::vector<DemoAchievement>& DemoAchievements()
{
    // Ten and fifty races in a row are what a player earns first; they are
    // rated so that the rarer one becomes the badge.
    static const std::vector<DemoAchievement> achievements = {
        {46, "icon_achievement_46", "gui/icons/achievement_46.png", 3},
        {47, "icon_achievement_47", "gui/icons/achievement_47.png", 5},
        {48, "icon_achievement_48", "gui/icons/achievement_48.png", 4},
        {49, "icon_achievement_49", "gui/icons/achievement_49.png", 3},
        {50, "icon_achievement_50", "gui/icons/achievement_50.png", 6},
        {51, "icon_achievement_51", "gui/icons/achievement_51.png", 6},
        {52, "icon_achievement_52", "gui/icons/achievement_52.png", 2},
        {53, "icon_achievement_53", "gui/icons/achievement_53.png", 2},
    };
    return achievements;
}

void AddDemoAchievementConfig(TiXmlElement* edition)
{
    TiXmlElement achievements("achievements");
    TiXmlElement track("track");
    track.SetAttribute("id", 1);
    track.SetAttribute("name", "demo");
    achievements.InsertEndChild(track);
    for (const DemoAchievement& achievement : DemoAchievements()) {
        TiXmlElement triggered("triggered");
        triggered.SetAttribute("id", achievement.id);
        triggered.SetAttribute("icon", achievement.icon);
        triggered.SetAttribute("rating", achievement.rating);
        achievements.InsertEndChild(triggered);
    }
    edition->InsertEndChild(achievements);
}

} // namespace ContentGenerator
