/*
 * Drives the menu's tournament selection page with scripted server answers and reads the result
 * back from its widgets. PtMenu builds a small GUI, string table, track configuration and profile,
 * hangs them on the test application and opens the menu in it. A test then calls Enter, which goes
 * to the start state, feeds it the server's answer and hands back the page that is filled from it.
 * The checks look elements up by id, where the row index is part of the id, so they depend on the
 * ids built in PtGui.
 */
#include "game/StateMenuPtSelection.h"

#include "app/config/AppConfig.h"
#include "game/MenuMode.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiImage.h"
#include "modestates/ModeStatesTestSupport.h"
#include "profile/store/ProfileTestDoubles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace StateMenuPtSelectionTestLocal {

using namespace Ro3;

// Builds five rows whose ids end in 0 to 4, so row 2 holds "pt2", "group2", "track2", "weather2"
// and "race2". The "message" paragraph stands outside the rows, so its visibility can be checked
// apart from theirs.
std::string PtGui()
{
    std::string gui = "<gui><dialog id='mainmenu'><button id='play'/></dialog>"
                      "<dialog id='ptselection'><p id='message'/>";
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i);
        gui += "<tr id='pt" + n + "'><p id='group" + n + "'/><p id='track" + n + "'/><img id='weather" + n +
               "'/><button id='race" + n + "'/></tr>";
    }
    return gui + "<button id='back'/></dialog><hud id='ad_menuback_skier'/></gui>";
}

const char* const kStrings = R"(<strings><group>
  <s id="dialog_track_hill">Hill run</s>
</group></strings>)";

const char* const kConfig = "<appconfig><tracks><track id='1' name='hill'/></tracks></appconfig>";

// Member order matters: the scope is built from the characters of gui, and profiles takes the
// address of host, so both sources must be declared first. The menu comes last and is therefore
// destroyed first.
struct PtMenu {
    PtMenu() : gui(PtGui()), scope(gui.c_str(), kStrings), profiles(&host)
    {
        auto* document = new TiXmlDocument();
        document->Parse(kConfig);
        config = std::make_unique<AppConfig>(document);
        profiles.Load(ProfileTest::ParseDocument("<profiles active='a'><profile id='a'/></profiles>"));
        // The application holds plain pointers to members of this fixture. They are set before the
        // menu is initialized and opened, so that both steps find a profile and a track list.
        scope.application.profileConfig = &profiles;
        scope.application.appConfig = config.get();
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
    }
    ~PtMenu()
    {
        // The menu is closed while profiles and config are still attached; the pointers are
        // cleared only afterwards, before the members they point to are destroyed.
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
        scope.application.profileConfig = nullptr;
        scope.application.appConfig = nullptr;
    }
    // The page entered from the start state with the list the server gave.
    StateMenuPtSelection* Enter(const std::string& list)
    {
        menu.GoToStartPt();
        // The answer has two lines, one per request: the tournament list after "getactivept;0;",
        // then an empty success for "getproperty". The cast gives null when the state is not the
        // expected page, which the tests assert first.
        scope.Answer(menu, menu.GetStartPt(), "getactivept;0;" + list + "\ngetproperty;0\n");
        return dynamic_cast<StateMenuPtSelection*>(menu.GetPtSelection());
    }
    GuiElement* Element(StateMenuPtSelection* page, const std::string& id)
    {
        return Ro3ModeStatesTest::FindElement(page->GetMainDialog(), id.c_str());
    }
    std::wstring Text(StateMenuPtSelection* page, const std::string& id)
    {
        auto* text = dynamic_cast<GuiText*>(Element(page, id));
        // The placeholder makes an element that is absent or not a text fail the comparison with a
        // readable value instead of dereferencing null.
        return text != nullptr ? text->GetText() : L"<missing>";
    }

    std::string gui;
    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    std::unique_ptr<AppConfig> config;
    MenuMode menu;
};

TEST(StateMenuPtSelection, SevenTournamentsFillAllFiveRowsWithTheirTrackGroupWeatherAndIndex)
{
    PtMenu menu;
    std::string list = "(";
    // Each entry is in brackets, with a comma before all but the first: i = 1 adds ",(31,Group
    // 1,1,4,x,)". Track 1 is "hill" in kConfig, shown as "Hill run" through kStrings, and the
    // weather alternates between 3 (sun) and 4 (snow).
    for (int i = 0; i < 7; ++i)
        list += std::string(i > 0 ? "," : "") + "(" + std::to_string(30 + i) + ",Group " + std::to_string(i) +
                ",1," + std::to_string(i % 2 == 0 ? 3 : 4) + ",x,)";
    StateMenuPtSelection* page = menu.Enter(list + ")");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(menu.menu.GetTopState(), page);
    EXPECT_FALSE(menu.Element(page, "message")->IsVisible());
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_TRUE(menu.Element(page, "pt" + n)->IsVisible()) << i;
        EXPECT_EQ(menu.Text(page, "track" + n), L"Hill run");
        EXPECT_EQ(menu.Text(page, "group" + n), L"Group " + std::wstring(n.begin(), n.end()));
        // The race button carries the row index, "0" to "4", not the tournament id, which runs
        // from 30 here.
        EXPECT_EQ(menu.Element(page, "race" + n)->GetUserId(), String(n.c_str()));
        auto* image = dynamic_cast<GuiImage*>(menu.Element(page, "weather" + n));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetSource(), String(i % 2 == 0 ? "icon_weather_sun" : "icon_weather_snow"));
        EXPECT_EQ(image->GetTooltip(), String(i % 2 == 0 ? "track_sun" : "track_snow"));
    }
}

TEST(StateMenuPtSelection, AnEmptyListHidesEveryRowAndShowsTheMessage)
{
    PtMenu menu;
    StateMenuPtSelection* page = menu.Enter("()");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(menu.Element(page, "message")->IsVisible());
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(menu.Element(page, "pt" + std::to_string(i))->IsVisible()) << i;
}

TEST(StateMenuPtSelection, AnUnknownWeatherIsLoggedAndTheRowStillShows)
{
    PtMenu menu;
    // The capture must exist before Enter, because the page is filled and the warning logged
    // during that call.
    LogCapture log;
    StateMenuPtSelection* page = menu.Enter("((40,Rainy,1,6,x,))");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(log.Contains("StateMenuPtSelection::ShowPt(): unknown weather"));
    EXPECT_TRUE(menu.Element(page, "pt0")->IsVisible());
    EXPECT_FALSE(menu.Element(page, "pt1")->IsVisible());
    EXPECT_EQ(menu.Text(page, "group0"), L"Rainy");
}

} // namespace StateMenuPtSelectionTestLocal
