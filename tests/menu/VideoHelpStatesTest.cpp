#include "menu/VideoHelpStates.h"

#include "app/config/AppConfig.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "menu/MenuModeBase.h"
#include "modestates/ModeStatesTestSupport.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VideoHelpStatesTestLocal {

using namespace Ro3;

const char* const kGui = "<gui>"
                         "<dialog id='mainmenu'><button id='play'/></dialog>"
                         "<dialog id='playmenu'><button id='training'/><button id='back'/></dialog>"
                         "<dialog id='trackselection'><button id='race'/>"
                         "<button id='weather0' userid='sun'/><button id='weather1' userid='snow'/>"
                         "<img id='tournament_sun'/><img id='tournament_snow'/>"
                         "<img id='tournamentsnow'/><img id='tournamentice'/></dialog>"
                         "<dialog id='trackselection_trackinfo'><p id='info'/></dialog>"
                         "<dialog id='trackselection_videohelp'><p id='message'/></dialog>"
                         "<dialog id='videonotice'><button id='signup'/><button id='stayoffline'/>"
                         "<button id='back'/></dialog>"
                         "<dialog id='helpmenu'><button id='chap0'/><button id='chap1'/><button id='chap2'/>"
                         "<button id='chap3'/><button id='sub0'/><button id='sub1'/><button id='sub2'/>"
                         "<p id='message'/><button id='back'/></dialog>"
                         "<dialog id='achievements'><button id='back'/></dialog>"
                         "<dialog id='networkbox'><p id='networkbox_message'/><button id='cancel'/>"
                         "<button id='retry'/><button id='okay'/></dialog>"
                         "<dialog id='background'/>"
                         "</gui>";
const char* const kStrings = R"(<strings><group>
  <s id="trackselection_race">Race</s>
  <s id="dialog_next">Next</s>
  <s id="message_videohelp">Pick a track for the video.</s>
  <s id="help_chap0">Basics</s>
  <s id="help_chap1">Racing</s>
  <s id="help_chap0_sub0">Keys</s>
  <s id="help_chap0_sub1">Menus</s>
  <s id="help_chap0_sub2">Profiles</s>
  <s id="help_chap1_sub0">Start</s>
  <s id="help_chap1_sub1">Finish</s>
  <s id="help_chap1_sub1_msg">Cross the line.</s>
  <s id="help_chap3_sub0">Only one</s>
</group></strings>)";

struct VideoMenu {
    VideoMenu() : scope(kGui, kStrings), profiles(&host)
    {
        Menu::ResetAchievementMemory();
        profiles.Load(ProfileTest::ParseDocument("<profiles active='a'><profile id='a'/><profile id='b'/></profiles>"));
        profiles.FindProfile("a")->SetNickname(L"ann");
        profiles.FindProfile("b")->SetNickname(L"bob");
        scope.application.profileConfig = &profiles;
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
    }
    ~VideoMenu()
    {
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
        scope.application.profileConfig = nullptr;
        Menu::ResetAchievementMemory();
    }
    std::string Top() const
    {
        StateMachineState* top = menu.GetTopState();
        return top != nullptr ? top->GetType().GetName() : "";
    }
    Profile* ActiveProfile() { return profiles.FindProfile(profiles.GetActiveProfileId()); }
    void Press(ModeStateBase* state, const char* dialogId, const char* id)
    {
        GuiDialog* dialog = state->GetDialogStack()->FindDialog(dialogId);
        ASSERT_NE(dialog, nullptr) << dialogId;
        GuiElement* element = dialog->FindElementById(id, false);
        ASSERT_NE(element, nullptr) << id;
        state->OnElementAction(element);
    }

    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    MenuModeBase menu;
};

TEST(VideoHelpStates, TheVideoSectionWhileLoggedOutSetsRaceTypeFiveWithoutAskingTheServer)
{
    VideoMenu menu;
    menu.scope.protocol->SetLoggedIn(false);
    menu.menu.GoToVideoNotice(menu.menu.GetStartVideo(), menu.menu.GetMain());
    ASSERT_EQ(menu.Top(), "Ro3.Menu::StateVideoNotice");
    menu.Press(dynamic_cast<ModeStateBase*>(menu.menu.GetVideoNotice()), "videonotice", "stayoffline");
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StateTrackSelection");
    EXPECT_EQ(menu.ActiveProfile()->GetSelectedRaceType(), 5);
    EXPECT_EQ(menu.scope.protocol->flushes, 0);
    EXPECT_FALSE(menu.scope.protocol->queued && menu.scope.protocol->queued->GetCount() > 0);
}

TEST(VideoHelpStates, ALoggedInPlayerPassesTheNoticeAndTheVideoTournamentsAreFetched)
{
    VideoMenu menu;
    menu.scope.protocol->SetLoggedIn(true);
    menu.menu.GoToVideoNotice(menu.menu.GetStartVideo(), menu.menu.GetMain());
    ASSERT_EQ(menu.Top(), "Ro3.Menu::StateStartVideo");
    ASSERT_EQ(menu.scope.protocol->flushes, 1);
    auto* start = dynamic_cast<Menu::StateStartVideo*>(menu.menu.GetStartVideo());
    menu.scope.Answer(menu.menu, start, "startvideomode;0;2;Cup;9;3;4;Open;10;1;2\ngetproperty;0\n");
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StateTrackSelection");
    EXPECT_EQ(menu.ActiveProfile()->GetSelectedRaceType(), 5);
    ASSERT_EQ(start->GetVideoEntries().GetQuantity(), 2);
    EXPECT_EQ(start->GetVideoEntries()[1]->GetTournamentId(), 10);
}

// The track selection of the video race marks the weathers that have a
// video tournament on the selected track and keeps the last one's id for each;
// logged out it marks none and keeps none.
// Choosing the track of a video shows the help on videos beside the tracks
// and its button leads on; a training's track selection shows the track's
// description and races.
TEST(VideoHelpStates, TheVideoTrackSelectionShowsTheVideoHelpAndLeadsOn)
{
    struct Case {
        bool video;
        const char* infoDialog;
        const char* otherDialog;
        const wchar_t* button;
    };
    const Case cases[] = {{true, "trackselection_videohelp", "trackselection_trackinfo", L"Next"},
                          {false, "trackselection_trackinfo", "trackselection_videohelp", L"Race"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.video ? "video" : "training");
        VideoMenu menu;
        menu.scope.protocol->SetLoggedIn(false);
        if (c.video) {
            menu.menu.GoToVideoNotice(menu.menu.GetStartVideo(), menu.menu.GetMain());
            menu.Press(dynamic_cast<ModeStateBase*>(menu.menu.GetVideoNotice()), "videonotice", "stayoffline");
        } else {
            menu.menu.GoToPlay();
            menu.Press(dynamic_cast<ModeStateBase*>(menu.menu.GetPlay()), "playmenu", "training");
        }
        ASSERT_EQ(menu.Top(), "Ro3.Menu::StateTrackSelection");
        auto* selection = dynamic_cast<ModeStateBase*>(menu.menu.GetTopState());
        ASSERT_NE(selection, nullptr);
        GuiDialog* info = selection->FindDialog(c.infoDialog);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(selection->FindDialog(c.otherDialog), nullptr);
        if (c.video) {
            auto* message = dynamic_cast<GuiText*>(info->FindElementById("message", false));
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(message->GetText(), L"Pick a track for the video.");
        }
        auto* race = dynamic_cast<GuiText*>(selection->GetMainDialog()->FindElementById("race", false));
        ASSERT_NE(race, nullptr);
        EXPECT_EQ(race->GetText(), c.button);
    }
}

TEST(VideoHelpStates, TheVideoTrackSelectionMarksTheWeathersWithATournamentOnTheSelectedTrack)
{
    VideoMenu menu;
    auto* document = new TiXmlDocument();
    document->Parse(R"(<appconfig><tracks><track id="1" name="hill"/><track id="3" name="glacier"/></tracks></appconfig>)");
    AppConfig config(document);
    menu.scope.application.appConfig = &config;
    menu.scope.protocol->SetLoggedIn(true);
    menu.menu.GoToVideoNotice(menu.menu.GetStartVideo(), menu.menu.GetMain());
    ASSERT_EQ(menu.Top(), "Ro3.Menu::StateStartVideo");
    // Two tournaments on the glacier in snow (the later one counts) and one on the hill in ice.
    menu.scope.Answer(menu.menu, menu.menu.GetStartVideo(),
                      "startvideomode;0;3;Cup;9;3;4;Open;10;1;2;Late;11;3;4\ngetproperty;0\n");
    ASSERT_EQ(menu.Top(), "Ro3.Menu::StateTrackSelection");
    auto* selection = dynamic_cast<Menu::StateTrackSelection*>(menu.menu.GetTopState());
    ASSERT_NE(selection, nullptr);
    GuiDialog* dialog = selection->GetMainDialog();
    ASSERT_NE(dialog, nullptr);
    auto shown = [&](const char* id) {
        GuiElement* element = dialog->FindElementById(id, false);
        return element != nullptr && element->IsVisible();
    };
    menu.ActiveProfile()->SetTrack("glacier");
    for (const char* id : {"tournament_sun", "tournament_snow", "tournamentsnow", "tournamentice"})
        dialog->FindElementById(id, false)->SetVisible(std::string(id).find('_') != std::string::npos);
    selection->FillWeatherList();
    EXPECT_FALSE(shown("tournament_sun"));
    EXPECT_FALSE(shown("tournament_snow"));
    EXPECT_TRUE(shown("tournamentsnow"));
    EXPECT_FALSE(shown("tournamentice"));
    EXPECT_EQ(selection->GetVideoTournament("snow"), 11);
    EXPECT_EQ(selection->GetVideoTournament("ice"), -1);

    // The hill: its ice tournament, and the glacier's id is gone.
    menu.ActiveProfile()->SetTrack("hill");
    selection->FillWeatherList();
    EXPECT_TRUE(shown("tournamentice"));
    EXPECT_EQ(selection->GetVideoTournament("ice"), 10);
    EXPECT_EQ(selection->GetVideoTournament("snow"), -1);

    menu.scope.protocol->SetLoggedIn(false);
    dialog->FindElementById("tournamentice", false)->SetVisible(false);
    dialog->FindElementById("tournament_sun", false)->SetVisible(true);
    selection->FillWeatherList();
    EXPECT_FALSE(shown("tournamentice"));
    EXPECT_FALSE(shown("tournament_sun"));
    EXPECT_EQ(selection->GetVideoTournament("ice"), -1);
    menu.scope.application.appConfig = nullptr;
}

TEST(VideoHelpStates, AChapterShowsOneButtonPerSectionTextAndHidesTheRest)
{
    VideoMenu menu;
    menu.menu.GoToHelp();
    auto* help = dynamic_cast<Menu::StateHelp*>(menu.menu.GetHelp());
    ASSERT_EQ(menu.Top(), "Ro3.Menu::StateHelp");
    EXPECT_EQ(help->GetChapterCount(), 4);
    EXPECT_EQ(help->GetSectionCount(), 3);
    GuiDialog* dialog = help->GetMainDialog();
    menu.Press(help, "helpmenu", "chap1");
    EXPECT_EQ(help->GetChapter(), 1);
    EXPECT_EQ(help->GetSection(), 0);
    EXPECT_EQ(help->GetSectionCount(), 2);
    EXPECT_TRUE(Ro3ModeStatesTest::FindElement(dialog, "sub0")->IsVisible());
    EXPECT_TRUE(Ro3ModeStatesTest::FindElement(dialog, "sub1")->IsVisible());
    EXPECT_FALSE(Ro3ModeStatesTest::FindElement(dialog, "sub2")->IsVisible());
    menu.Press(help, "helpmenu", "sub1");
    auto* message = dynamic_cast<GuiText*>(Ro3ModeStatesTest::FindElement(dialog, "message"));
    EXPECT_EQ(message->GetText(), L"Cross the line.");
    EXPECT_TRUE(dynamic_cast<GuiButton*>(Ro3ModeStatesTest::FindElement(dialog, "sub1"))->IsSelected());
    // Chapter 3 opens on its section 0, whose missing text shows its key.
    menu.Press(help, "helpmenu", "chap3");
    EXPECT_EQ(help->GetChapter(), 3);
    EXPECT_EQ(help->GetSectionCount(), 1);
    EXPECT_EQ(message->GetText(), L"help_chap3_sub0_msg");
    menu.Press(help, "helpmenu", "back");
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StateMain");
}

TEST(VideoHelpStates, AchievementsAreFetchedAgainAfterTenMinutesOrForAnotherNickname)
{
    VideoMenu menu;
    menu.scope.application.time = 50.0;
    EXPECT_TRUE(Menu::NeedsAchievementRefresh());
    menu.menu.GoToGetAchievements(L"ann");
    ASSERT_EQ(menu.Top(), "Ro3.Menu::StateGetAchievements");
    auto* fetch = dynamic_cast<Menu::StateGetAchievements*>(menu.menu.GetGetAchievements());
    menu.scope.Answer(menu.menu, fetch, "getachievements;0;(ann);((1,2),(3,4));((5,6,7,8,9));()\n");
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StateMain");
    EXPECT_EQ(fetch->GetFirstList().GetQuantity(), 2);
    EXPECT_EQ(fetch->GetSecondList().GetQuantity(), 1);

    menu.scope.application.time = 50.0 + 599.0;
    EXPECT_FALSE(Menu::NeedsAchievementRefresh());
    menu.scope.application.time = 50.0 + 600.0;
    EXPECT_TRUE(Menu::NeedsAchievementRefresh());
    menu.scope.application.time = 100.0;
    ASSERT_TRUE(menu.profiles.SetActiveProfile("b"));
    EXPECT_TRUE(Menu::NeedsAchievementRefresh());
    EXPECT_FALSE(Menu::NeedsAchievementRefresh());
}

TEST(VideoHelpStates, AnAchievementsAnswerForAnotherNicknameIsIgnored)
{
    VideoMenu menu;
    menu.menu.GoToGetAchievements(L"ann");
    auto* fetch = dynamic_cast<Menu::StateGetAchievements*>(menu.menu.GetGetAchievements());
    menu.scope.Answer(menu.menu, fetch, "getachievements;0;(eve);((1,2));();()\n");
    EXPECT_EQ(fetch->GetFirstList().GetQuantity(), 0);
}

TEST(VideoHelpStates, TheAchievementConfigurationIsAskedUntilItArrivesAndThenNeverAgain)
{
    VideoMenu menu;
    menu.menu.GoToGetAchievementConfig();
    ASSERT_EQ(menu.scope.protocol->flushes, 1);
    LogCapture log;
    menu.scope.Answer(menu.menu, menu.menu.GetGetAchievementConfig(), "getachievementconfig;0;()\n");
    EXPECT_TRUE(log.Contains("empty achievement config received"));
    EXPECT_TRUE(Menu::IsAchievementConfigMissing());
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StateMain");

    menu.menu.GoToGetAchievementConfig();
    ASSERT_EQ(menu.scope.protocol->flushes, 2);
    menu.scope.Answer(menu.menu, menu.menu.GetGetAchievementConfig(), "getachievementconfig;0;((1,2,3,4,5))\n");
    EXPECT_FALSE(Menu::IsAchievementConfigMissing());
    // A filled configuration sends nothing and does not leave the wait behind.
    menu.menu.GoToGetAchievementConfig();
    EXPECT_EQ(menu.scope.protocol->flushes, 2);
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StateMain");
}

} // namespace VideoHelpStatesTestLocal
