// The race's start menu and its ghost sub-menu.
#include "race/menus/StateStartMenu.h"

#include "profile/settings/AppearanceSettings.h"
#include "profile/settings/GameProfile.h"
#include "race/menus/GhostMenuStates.h"
#include "race/menus/RaceMenusTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace StateStartMenuTestLocal {

using namespace Ro3;
using namespace Ro3RaceMenusTest;

bool GhostButtonSelected(MenuRace& race)
{
    auto* start = static_cast<StateStartMenu*>(race.mode.GetStateStartMenu());
    GuiDialog* dialog = start->GetMainDialog();
    auto* button = dialog != nullptr ? dynamic_cast<GuiButton*>(dialog->FindElementById("ghost", false)) : nullptr;
    return button != nullptr && button->IsSelected();
}

TEST(StateStartMenu, AGhostMenuThatClosedItselfOpensAgainFromItsButton)
{
    LogCapture quiet;
    MenuRace race;
    race.mode.raceType = 0;
    race.Open(race.mode.GetStateStartMenu());
    auto* start = static_cast<StateStartMenu*>(race.mode.GetStateStartMenu());
    ASSERT_EQ(race.Top(), "Ro3::Race.StateGhostStartMenu");
    EXPECT_EQ(start->GetOpenSubMenu(), 1);
    EXPECT_TRUE(GhostButtonSelected(race));

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(race.Click("close"));
        ASSERT_EQ(race.Top(), "Ro3::Race.StateStartMenu") << round;
        EXPECT_EQ(start->GetOpenSubMenu(), 0) << round;
        EXPECT_FALSE(GhostButtonSelected(race)) << round;
        ASSERT_TRUE(race.Click("ghost"));
        EXPECT_EQ(race.Top(), "Ro3::Race.StateGhostStartMenu") << round;
        EXPECT_EQ(start->GetOpenSubMenu(), 1) << round;
        EXPECT_TRUE(GhostButtonSelected(race)) << round;
    }

}

// A store of the game's profiles.
class LookStore : public ProfileTest::TestProfileConfig {
public:
    explicit LookStore(ProfileHost* host) : ProfileTest::TestProfileConfig(host) {}
    bool Save() override { return true; }

protected:
    Profile* CreateProfile(TiXmlElement* element, const String& id) override
    {
        return new GameProfile(this, element, id);
    }
};

TEST(StateStartMenu, StartingTheRunKeepsThePlayersStoredLook)
{
    LogCapture quiet;
    MenuRace race;
    race.mode.raceType = 0;
    ProfileTest::FakeHost host;
    LookStore store(&host);
    store.Load(ProfileTest::ParseDocument("<profiles active='p'><profile id='p'/></profiles>"));
    auto* player = dynamic_cast<GameProfile*>(store.GetActiveProfile());
    ASSERT_NE(player, nullptr);
    player->SetGhostMode(0);
    Ptr<AppearanceSettings> look(new AppearanceSettings());
    look->SetDressHue(1.5f);
    look->SetGlovesHue(4.0f);
    ASSERT_TRUE(player->SetAppearance(look, false));
    const std::string stored = player->GetOnlineAppearance().GetText();
    race.scope.application.profile = player;
    race.Open(race.mode.GetStateStartMenu());
    ASSERT_TRUE(race.Click("close"));
    ASSERT_TRUE(race.Click("race"));
    EXPECT_EQ(player->GetOnlineAppearance().GetText(), stored);
    race.scope.application.profile = nullptr;
}

// The start menu's title names the kind of race; a private tournament's names
// the group whose race it is, as the application keeps it from its start.
TEST(StateStartMenu, TheTitleNamesTheRaceAndAPrivateTournamentsGroup)
{
    struct Case {
        int32_t raceType;
        std::wstring group;
        std::wstring title;
    };
    const std::string strings = std::string(kMenuStrings).replace(
        std::string(kMenuStrings).find("</group>"), 8,
        "<s id='message_privatetournament_by'>Private tournament of [group]</s></group>");
    for (const Case& c : {Case{0, L"", L"Training"}, Case{2, L"", L"Qualifying"}, Case{3, L"", L"Challenge"},
                          Case{8, L"Demo Club", L"Private tournament of Demo Club"}}) {
        LogCapture quiet;
        MenuRace race("<profiles active='p'><profile id='p'/></profiles>", strings.c_str());
        race.Player()->SetSelectedRaceType(c.raceType);
        race.scope.application.SetPrivateTournamentName(c.group);
        race.Open(race.mode.GetStateStartMenu());
        auto* start = static_cast<StateStartMenu*>(race.mode.GetStateStartMenu());
        GuiDialog* dialog = start->GetMainDialog();
        ASSERT_NE(dialog, nullptr) << c.raceType;
        auto* title = dynamic_cast<GuiText*>(dialog->FindElementById("race_startmenu_title", false));
        ASSERT_NE(title, nullptr) << c.raceType;
        EXPECT_EQ(title->GetText(), c.title) << c.raceType;
    }
}

// The name strip shows the edition's flag beside the name; without a flag
// configured the flag's place stays empty (its picture stood as a white block).
TEST(StateStartMenu, TheNameStripHidesTheFlagWhenNoneIsConfigured)
{
    LogCapture quiet;
    MenuRace race;
    race.mode.raceType = 0;
    ASSERT_EQ(race.scope.application.GetAppConfig(), nullptr);
    race.Open(race.mode.GetStateStartMenu());
    auto* start = static_cast<StateStartMenu*>(race.mode.GetStateStartMenu());
    GuiDialog* strip = start->FindDialog("race_startmenu_profilename");
    ASSERT_NE(strip, nullptr);
    GuiElement* flag = strip->FindElementById("flag", false);
    ASSERT_NE(flag, nullptr);
    EXPECT_FALSE(flag->IsVisible());
}

} // namespace StateStartMenuTestLocal
