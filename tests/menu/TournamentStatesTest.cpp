/*
 * Tests the menu's tournament states end to end: a test opens a menu mode, goes to a state, feeds
 * it a server answer or a push event, and checks the dialogs, the profile, the batches sent and
 * the races started. Answers go to the state that asked, while pushes go to the menu, whose
 * tournament table the pages read. The fixture sets the profile and track configurations on the
 * application before the mode opens and clears them after it closes. The later tests share one set
 * of pushed tournaments.
 */
#include "menu/TournamentStates.h"

#include "app/config/AppConfig.h"
#include "gui/text/GuiText.h"
#include "menu/MenuModeBase.h"
#include "menu/PropertyStates.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/PushEvents.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace TournamentStatesTestLocal {

using namespace Ro3;

// The ids must match what the states look up, since elements are found by name. The two strength
// colours are the ends of a ramp from 0 to 2000, which the strength test reads at its middle and
// its top.
const char* const kGui = "<gui>"
                         "<dialog id='mainmenu'><button id='play'/></dialog>"
                         "<dialog id='playmenu'><button id='training'/><button id='back'/></dialog>"
                         "<dialog id='trackselection'><button id='race'/></dialog>"
                         "<dialog id='login'><button id='next'/><button id='back'/></dialog>"
                         "<dialog id='ad_messagebox'><p id='ad_messagebox_message'/><button id='okay'/></dialog>"
                         "<dialog id='ad_networkbox'><p id='ad_networkbox_message'/><button id='okay'/>"
                         "<button id='cancel'/></dialog>"
                         "<dialog id='networkbox'><p id='networkbox_message'/><button id='cancel'/>"
                         "<button id='retry'/><button id='okay'/></dialog>"
                         "<dialog id='ptselection'><p id='message'/><button id='race0'/><button id='back'/></dialog>"
                         "<dialog id='tournament'><button id='interval0'/><button id='interval1'/>"
                         "<button id='interval2'/><button id='play'/><button id='back'/>"
                         "<p id='mystrength_value'/><p id='maxloss_value'/><p id='maxwin_value'/></dialog>"
                         "<dialog id='acquire'><p id='message'/><p id='time'/><button id='cancel'/></dialog>"
                         "<dialog id='background'/>"
                         "<color id='win' rgb='00FF00FF'/><color id='loss' rgb='FF0000FF'/>"
                         "<color id='strength0' rgb='000000FF' value='0'/>"
                         "<color id='strength2000' rgb='FFFFFFFF' value='2000'/>"
                         "</gui>";
// The bracketed words are filled in by the states. "dialog_track_3" gives the track's shown name,
// "Glacier", which differs from the configuration name "glacier" that the profile stores.
const char* const kStrings = R"(<strings><group>
  <s id="message_tournament_default">[message] on [trackname]</s>
  <s id="message_tournament_notstarted">From [startdate] to [stopdate] on [trackname]</s>
  <s id="dialog_track_3">Glacier</s>
  <s id="message_network_error">Network error.</s>
</group></strings>)";

// Only the glacier carries hasActiveTournament="0". Hill and ridge leave the attribute out and
// still count as having an active tournament. Ids and places differ on purpose: track 3 stands
// before track 2.
const char* const kConfig = R"(<appconfig><tracks>
  <track id="1" name="hill"/><track id="3" name="glacier" hasActiveTournament="0"/>
  <track id="2" name="valley" hasActiveTournament="1"/><track id="4" name="ridge"/>
</tracks></appconfig>)";

// The private-tournament page with the game's start recorded.
class RecordingPtSelection : public Menu::StatePtSelection {
public:
    // Keeps only the id, which is enough to see which list entry was chosen.
    void StartPt(const PrivateTournamentInfo& tournament) override { started.push_back(tournament.id); }
    std::vector<int32_t> started;
};

class TestMenu : public MenuModeBase {
public:
    // The menu creates its private tournament page here, so the casts to RecordingPtSelection in
    // the tests succeed.
    StateMachineState* CreatePtSelection() override { return new RecordingPtSelection(); }
};

struct TournamentMenu {
    // The configuration is parsed in the initializer list, so it is complete before the body hands
    // its address to the application.
    TournamentMenu() : scope(kGui, kStrings), profiles(&host), config(ParseConfig())
    {
        profiles.Load(ProfileTest::ParseDocument("<profiles active='a'><profile id='a'/></profiles>"));
        scope.application.profileConfig = &profiles;
        scope.application.appConfig = &config;
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
    }
    ~TournamentMenu()
    {
        // The check is needed because a test may close the menu itself, as the track list test
        // does. Both pointers are cleared before the members they point to are destroyed.
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
        scope.application.profileConfig = nullptr;
        scope.application.appConfig = nullptr;
    }
    // Static because it runs while the members are still being constructed and must not use them.
    static TiXmlDocument* ParseConfig()
    {
        auto* document = new TiXmlDocument();
        document->Parse(kConfig);
        return document;
    }
    // An empty name when no state is open makes a comparison fail with a readable message instead
    // of following a null pointer.
    std::string Top() const
    {
        StateMachineState* top = menu.GetTopState();
        return top != nullptr ? top->GetType().GetName() : "";
    }
    // Looks the profile up by the active id on each call, so nothing is cached if the active
    // profile changes.
    Profile* ActiveProfile() { return profiles.FindProfile(profiles.GetActiveProfileId()); }
    std::wstring TextOf(ModeStateBase* state, const char* dialogId, const char* id)
    {
        GuiDialog* dialog = state->GetDialogStack()->FindDialog(dialogId);
        auto* text = dynamic_cast<GuiText*>(Ro3ModeStatesTest::FindElement(dialog, id));
        // The marker keeps a missing or non-text element apart from one with empty text, which
        // some tests expect as L"".
        return text != nullptr ? text->GetText() : L"<missing>";
    }
    void Press(ModeStateBase* state, const char* dialogId, const char* id)
    {
        GuiDialog* dialog = state->GetDialogStack()->FindDialog(dialogId);
        // These asserts end only this helper. The test goes on, so a failed press usually shows up
        // again in the checks after it.
        ASSERT_NE(dialog, nullptr) << dialogId;
        GuiElement* element = dialog->FindElementById(id, false);
        ASSERT_NE(element, nullptr) << id;
        state->OnElementAction(element);
    }
    std::vector<std::string> SentNames()
    {
        std::vector<std::string> names;
        // Reads the newest batch only and needs at least one to have been sent; back() on an empty
        // list is undefined.
        CommandBatch* batch = scope.protocol->sent.back().get();
        for (int32_t i = 0; i < batch->GetCount(); ++i)
            names.push_back(batch->GetCommand(i)->GetName().GetText());
        return names;
    }

    // The scope comes first and so is destroyed last. The menu comes last and is destroyed before
    // the profiles and the configuration it works with.
    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    AppConfig config;
    TestMenu menu;
};

TEST(TournamentStates, TheQualifyingMessageJoinsASecondColumnWithALineBreak)
{
    // The first pair shows a message of one column, the second a message of two. Both begin with
    // the command name and a 0, which is not shown.
    const std::vector<std::pair<std::string, std::wstring>> cases = {
        {"startqualifyingmode;0;Qualify now\n", L"Qualify now"},
        {"startqualifyingmode;0;Qualify now;until Sunday\n", L"Qualify now<br/>until Sunday"},
    };
    for (const auto& [answer, shown] : cases) {
        // A fresh menu for each case, so no dialog or state of the first answer is left for the
        // second.
        TournamentMenu menu;
        menu.menu.GoToStartQualifying();
        auto* state = dynamic_cast<Menu::StateStartQualifying*>(menu.menu.GetStartQualifying());
        ASSERT_EQ(menu.Top(), "Ro3.Menu::StateStartQualifying");
        // The property request travels in the same batch as the mode request, so the answer below
        // needs a line for each of the two.
        EXPECT_EQ(menu.SentNames(), (std::vector<std::string>{"startqualifyingmode", "getproperty"}));
        menu.scope.Answer(menu.menu, state, answer + "getproperty;0\n");
        EXPECT_EQ(menu.TextOf(state, "ad_messagebox", "ad_messagebox_message"), shown);
        // "okay" of the box leads to the track selection.
        menu.Press(state, "ad_messagebox", "okay");
        EXPECT_EQ(menu.Top(), "Ro3.Menu::StateTrackSelection") << answer;
    }
}

// A tournament that has not started shows its dates: day, month and year
// without leading zeros, the minutes with two digits.
TEST(TournamentStates, ATournamentNotStartedShowsItsDatesInTheNetworkBox)
{
    TournamentMenu menu;
    menu.menu.GoToStartTournament();
    auto* state = dynamic_cast<Menu::StateStartTournament*>(menu.menu.GetStartTournament());
    ASSERT_EQ(menu.Top(), "Ro3.Menu::StateStartTournament");
    // This answer has 0;1 in the fifth and sixth fields where the running tournament below has
    // 1;0, and these decide between the two boxes. Track 3 becomes "Glacier", and 20070305090500
    // becomes "5.3.2007 9:05": the hour loses its leading zero too, and the seconds are dropped.
    menu.scope.Answer(menu.menu, state,
                      "starttournamentmode;0;Hello;1;x;0;1;Cup;3;4;77;20070305090500;20070401203000\n"
                      "getproperty;0\n");
    // The message must appear in the network box alone, so the other box must not exist at all.
    EXPECT_EQ(state->GetDialogStack()->FindDialog("ad_messagebox"), nullptr);
    EXPECT_EQ(menu.TextOf(state, "ad_networkbox", "ad_networkbox_message"),
              L"From 5.3.2007 9:05 to 1.4.2007 20:30 on Glacier");
    // Nothing was stored to race.
    EXPECT_EQ(state->GetTrackIndex(), -1);
}

TEST(TournamentStates, ARunningTournamentThePlayerMayRaceStoresItsTrackAndOkayStartsIt)
{
    TournamentMenu menu;
    // Race type 3 counts as a tournament type, which okay checks before it starts the race. The
    // test after this one uses 0 for the opposite case.
    menu.ActiveProfile()->SetSelectedRaceType(3);
    menu.menu.GoToStartTournament();
    auto* state = dynamic_cast<Menu::StateStartTournament*>(menu.menu.GetStartTournament());
    menu.scope.Answer(menu.menu, state,
                      "starttournamentmode;0;Go [trackname];1;x;1;0;Cup;3;4;77;20070305090500;20070401203000\n"
                      "getproperty;0\n");
    // The server's own brackets stay as sent.
    EXPECT_EQ(menu.TextOf(state, "ad_messagebox", "ad_messagebox_message"), L"Go [trackname] Cup on Glacier");
    // The profile gets the configuration's name of track 3, not the shown name from the string
    // table.
    EXPECT_EQ(menu.ActiveProfile()->GetTrack(), String("glacier"));
    EXPECT_EQ(menu.ActiveProfile()->GetWeather(), 4);
    // Track, weather and start value are the three numbers after "Cup" in the answer: 3, 4 and 77.
    EXPECT_EQ(std::make_tuple(state->GetTrackIndex(), state->GetWeather(), state->GetStartValue()),
              std::make_tuple(3, 4, 77));
    // The capture starts after the answer is handled, so it holds only what okay logs. The missing
    // line is the sign that the race type check passed.
    LogCapture log;
    menu.Press(state, "ad_messagebox", "okay");
    EXPECT_FALSE(log.Contains("current mode is not tournament"));
}

TEST(TournamentStates, OkayOutsideATournamentRaceTypeLogsAndStartsNothing)
{
    TournamentMenu menu;
    // The answer is again one of a running tournament, so the race type alone makes okay refuse.
    menu.ActiveProfile()->SetSelectedRaceType(0);
    menu.menu.GoToStartTournament();
    auto* state = dynamic_cast<Menu::StateStartTournament*>(menu.menu.GetStartTournament());
    menu.scope.Answer(menu.menu, state,
                      "starttournamentmode;0;Go;1;x;1;0;Cup;3;4;77;20070305090500;20070401203000\n"
                      "getproperty;0\n");
    LogCapture log;
    // Called directly instead of through the button; the log line is the sign that the start was
    // refused.
    state->Okay();
    EXPECT_TRUE(log.Contains("Ro3::StateStartTournament: current mode is not tournament"));
}

// A failure of the whole request sends the player to the login form, which
// returns to the tournament start.
TEST(TournamentStates, AnErrorOfTheWholeRequestRoutesCancelThroughTheLoginForm)
{
    TournamentMenu menu;
    menu.menu.GoToStartTournament();
    auto* state = dynamic_cast<Menu::StateStartTournament*>(menu.menu.GetStartTournament());
    // No server answer is given. The null argument stands for a failure of the request as a whole,
    // not of one command in it.
    state->ShowNetworkError(nullptr);
    auto* login = dynamic_cast<Menu::StateLogin*>(menu.menu.GetLogin());
    // The login form is wired both ways: its next state leads back to the tournament start, its
    // back state to the play page.
    EXPECT_EQ(login->GetNextState(), state);
    EXPECT_EQ(login->GetBackState(), menu.menu.GetPlay());
    EXPECT_EQ(state->GetCancelState(), login);
    // The next state is the state itself, so going on repeats the request.
    EXPECT_EQ(state->GetNextState(), state);
}

TEST(TournamentStates, RaceButtonUserIdsAreClampedIntoTheList)
{
    // Each case is user id, list size and expected index. With 3 entries "7" gives the last index
    // 2, "-4" and an empty text give 0, and a number too large for 32 bits still gives 2. An empty
    // list has no valid index, so the result is -1 and callers must check for it.
    const std::vector<std::tuple<const char*, int32_t, int32_t>> cases = {
        {"0", 3, 0}, {"2", 3, 2}, {"7", 3, 2}, {"-4", 3, 0}, {"", 3, 0}, {"99999999999", 3, 2}, {"1", 0, -1},
    };
    for (const auto& [userId, count, expected] : cases)
        EXPECT_EQ(Menu::ClampListIndex(userId, count), expected) << userId << " of " << count;
}

TEST(TournamentStates, ThePrivateTournamentListReachesItsPageWhichStartsTheChosenOne)
{
    TournamentMenu menu;
    menu.menu.GoToStartPt();
    auto* start = dynamic_cast<Menu::StateStartPt*>(menu.menu.GetStartPt());
    // Leaving the start state depends on this batch: the page opens only once its answer has come
    // in.
    EXPECT_EQ(menu.SentNames(), (std::vector<std::string>{"getactivept", "getproperty"}));
    // The first entry ends in a nested list ((1,25)), from which the option number 25 is read. The
    // second entry leaves that list empty and must still be accepted.
    menu.scope.Answer(menu.menu, start,
                      "getactivept;0;((11,Club,1,3,Second,((1,25))),(12,Other,2,4,More,))\ngetproperty;0\n");
    ASSERT_EQ(menu.Top(), "Ro3.Menu::StatePtSelection");
    auto* page = dynamic_cast<RecordingPtSelection*>(menu.menu.GetPtSelection());
    ASSERT_EQ(page->GetTournamentList().size(), 2u);
    EXPECT_EQ(page->GetTournamentList()[0].optionNumber, 25);
    GuiDialog* dialog = page->GetMainDialog();
    ASSERT_NE(dialog, nullptr);
    // The message is meant for an empty list, so it is hidden when there is something to choose.
    EXPECT_FALSE(Ro3ModeStatesTest::FindElement(dialog, "message")->IsVisible());
    GuiElement* race = Ro3ModeStatesTest::FindElement(dialog, "race0");
    // User id 5 is past the end of a list of two, so it is clamped to index 1, the tournament with
    // id 12.
    race->SetUserId("5");
    page->OnElementAction(race);
    EXPECT_EQ(page->started, std::vector<int32_t>{12});
}

TEST(TournamentStates, AnEmptyPrivateTournamentListShowsTheMessageAndStartsNothing)
{
    TournamentMenu menu;
    menu.menu.GoToStartPt();
    // An empty list is a valid answer, not an error: the page still opens.
    menu.scope.Answer(menu.menu, menu.menu.GetStartPt(), "getactivept;0;()\ngetproperty;0\n");
    auto* page = dynamic_cast<RecordingPtSelection*>(menu.menu.GetPtSelection());
    ASSERT_EQ(menu.Top(), "Ro3.Menu::StatePtSelection");
    EXPECT_TRUE(Ro3ModeStatesTest::FindElement(page->GetMainDialog(), "message")->IsVisible());
    // The button is still there and can be pressed, but there is no entry it could stand for, so
    // nothing may start.
    menu.Press(page, "ptselection", "race0");
    EXPECT_TRUE(page->started.empty());
}

TEST(TournamentStates, ThePrivateTournamentPageEnteredFromElsewhereLogsAndShowsNothing)
{
    TournamentMenu menu;
    LogCapture log;
    // Skips the start state that would have fetched the list. The page logs this and opens no
    // dialog, so the main dialog is null and must be checked before use.
    menu.menu.GoToPtSelection();
    EXPECT_TRUE(log.Contains("StatePtSelection: previous state was not StartPt!"));
    EXPECT_EQ(menu.menu.GetPtSelection()->GetType().GetName(), std::string("Ro3.Menu::StatePtSelection"));
    EXPECT_EQ(dynamic_cast<ModeStateBase*>(menu.menu.GetPtSelection())->GetMainDialog(), nullptr);
}

TEST(TournamentStates, TheTrackListNamesTheTracksWithAnActiveTournamentInOrder)
{
    TournamentMenu menu;
    // Track 3 is left out for its 0. Tracks 1 and 4 are listed although they do not set the
    // attribute.
    EXPECT_EQ(Menu::BuildActiveTournamentTrackList(), String("1,2,4"));
    menu.menu.GoToSelectQuickTournament();
    // This state sends its command alone, without the property request that other states add.
    ASSERT_EQ(menu.SentNames(), std::vector<std::string>{"selectquicktournament"});
}

TEST(TournamentStates, AStoredIntervalOutsideZeroToTwoShowsIntervalOne)
{
    // 7 and -1 lie outside the range and fall back to 1. 2 is the upper limit and is kept, which
    // shows that the fallback does not catch valid values.
    for (int32_t stored : {7, -1, 2}) {
        TournamentMenu menu;
        menu.ActiveProfile()->SetInterval(stored);
        menu.menu.GoToTournament();
        auto* page = dynamic_cast<Menu::StateTournament*>(menu.menu.GetTournament());
        // This type name places its dot and colons differently from "Ro3.Menu::StatePlay". The
        // names are compared as text, so each must be written exactly as the type reports it.
        ASSERT_EQ(menu.Top(), "Ro3::Menu.StateTournament");
        const int32_t shown = stored == 2 ? 2 : 1;
        EXPECT_EQ(page->GetInterval(), shown) << stored;
        // The selected button must agree with the interval the page reports, so the id is built
        // from the same number.
        auto* button = dynamic_cast<GuiButton*>(Ro3ModeStatesTest::FindElement(page->GetMainDialog(),
                                                                               ("interval" + std::to_string(shown)).c_str()));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->IsSelected()) << stored;
    }
}

// The page waits for a match through the acquire state and races the match
// the server creates when that state pops: under its id, on its track and
// weather, with the player free again for invitations. A push that names no
// race starts nothing.
TEST(TournamentStates, PlayWaitsForAMatchAndTheCreatedMatchIsRaced)
{
    TournamentMenu menu;
    menu.menu.GoToTournament();
    auto* page = dynamic_cast<Menu::StateTournament*>(menu.menu.GetTournament());
    menu.Press(page, "tournament", "play");
    ASSERT_EQ(menu.Top(), "Ro3.StateAcquire");
    // The push carries match, track and weather by name. The race is recorded in the order track,
    // weather, match, so the expected row is {2, 1, 2000001}.
    auto push = Ro3ModeStatesTest::MakePush<PushEventCreateMatch>(
        {{"command", L"pushcreatematch"}, {"matchid", L"2000001"}, {"trackid", L"2"}, {"weatherid", L"1"}});
    // The event goes to the menu and not to the waiting state. Handling it pops the wait, and the
    // page below then starts the race.
    menu.menu.HandleEvent(push.get());
    EXPECT_EQ(menu.Top(), "Ro3::Menu.StateTournament");
    EXPECT_NE(page->GetStartedMatch(), nullptr);
    EXPECT_EQ(menu.scope.application.friendMatchRaces, (std::vector<std::vector<int32_t>>{{2, 1, 2000001}}));

    // The page can wait again after a race was started, so a match left over from the first wait
    // must not be raced a second time.
    menu.Press(page, "tournament", "play");
    ASSERT_EQ(menu.Top(), "Ro3.StateAcquire");
    auto empty = Ro3ModeStatesTest::MakePush<PushEventCreateMatch>({{"command", L"pushcreatematch"}});
    LogCapture log;
    menu.menu.HandleEvent(empty.get());
    EXPECT_TRUE(log.Contains("names no race"));
    // Still the one race from the first push. A second entry would mean that the empty push, or
    // the old match, had been started.
    EXPECT_EQ(1u, menu.scope.application.friendMatchRaces.size());
}

// The page opened from another page (the rankings' Cup) goes back to it, and
// a wait the player cancels gives the match up and leaves the page for that
// one too; only a match the server made meanwhile is raced.
TEST(TournamentStates, ThePageGoesBackWhereItWasOpenedAndACancelledWaitLeavesIt)
{
    TournamentMenu menu;
    // Makes the play page the state under the tournament page, so that back has somewhere to
    // return to.
    menu.menu.ChangeState(menu.menu.GetPlay());
    menu.menu.GoToTournament();
    auto* page = dynamic_cast<Menu::StateTournament*>(menu.menu.GetTournament());
    ASSERT_EQ(menu.Top(), "Ro3::Menu.StateTournament");
    menu.Press(page, "tournament", "back");
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StatePlay");

    menu.menu.GoToTournament();
    menu.Press(page, "tournament", "play");
    ASSERT_EQ(menu.Top(), "Ro3.StateAcquire");
    // Cancel does not leave at once. It goes to a state that gives the match up on the server, and
    // only the answer to that request ends the wait.
    menu.Press(dynamic_cast<ModeStateBase*>(menu.menu.GetAcquire()), "acquire", "cancel");
    ASSERT_EQ(menu.Top(), "Ro3.StateUnAcquire");
    menu.scope.Answer(menu.menu, menu.menu.GetUnAcquire(), "unacquirematch;0\n");
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StatePlay");
    // One state is left, so neither the wait nor the tournament page is still on the stack beneath
    // or above the play page.
    EXPECT_EQ(menu.menu.GetStateCount(), 1);
    EXPECT_TRUE(menu.scope.application.friendMatchRaces.empty());
}

// Tournaments of the live match-making as the server pushes them: ids 21 and
// 22 on track 2 ("valley", classes 2 and 3), 23 on track 4.
std::unique_ptr<PushEventTournamentInfo> TournamentPush(const wchar_t* rows)
{
    // The rows go in as one text value, in the same nested form the server sends, so the event's
    // own parsing is tested too.
    return Ro3ModeStatesTest::MakePush<PushEventTournamentInfo>({{"command", L"pushtournamentinfo"},
                                                                 {"tournaments", rows}});
}
// A row holds id, track, class and strength, then a loss and win limit for each of the three
// intervals. For id 21 interval 0 is -4 and 6, interval 1 is -8 and 12, interval 2 is -16 and 24.
const wchar_t* const kThreeTournaments = L"((21,2,2,1000,-4,6,-8,12,-16,24),(22,2,3,1500,-1,1,-2,2,-3,3),"
                                         L"(23,4,2,700,-5,5,-5,5,-5,5))";

// What the application does with a tournament push: the menu's table first,
// then the modes.
void DeliverToMenu(MenuModeBase& menu, Event& event)
{
    // By the time the open states handle the event, the table already holds the new rows. In the
    // other order a page would look its tournament up in the old ones.
    menu.ShowTournamentInfo(&event);
    menu.HandleEvent(&event);
}

TEST(TournamentStates, ATournamentUpdateReplacesTheTableAndKeepsTheFiguresOfThoseThatStay)
{
    TournamentMenu menu;
    menu.menu.ShowTournamentInfo(TournamentPush(kThreeTournaments).get());
    ASSERT_EQ(3u, menu.menu.GetTournaments().size());
    // The general counts apply to every tournament, while the two lists give counts by tournament
    // id. Only 21 is both listed and known; 99 is in the list but not in the table.
    auto figures = Ro3ModeStatesTest::MakePush<PushEventMatchMakingInfo>(
        {{"command", L"pushmatchmakinginfo"}, {"usersonline", L"40"}, {"matchmakingusers", L"9"},
         {"matchplayers", L"6"}, {"tplayers", L"((21,5))"}, {"tmatchers", L"((21,2),(99,7))"}});
    menu.menu.ShowMatchMakingInfo(figures.get());
    MatchMakingInfo* own = menu.menu.FindTournament(21)->GetMatchMakingInfo();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(5, own->GetPlayers());
    EXPECT_EQ(2, own->GetMatchers());
    MatchMakingInfo* global = menu.menu.FindTournament(23)->GetMatchMakingInfo();
    ASSERT_NE(global, nullptr);
    // 23 is missing from both lists, so its own counts are zero, yet it still receives the general
    // figures below.
    EXPECT_EQ(0, global->GetPlayers());
    EXPECT_EQ(0, global->GetMatchers());
    EXPECT_EQ(40, global->GetUsersOnline());
    EXPECT_EQ(9, global->GetMatchMakingUsers());
    EXPECT_EQ(6, global->GetMatchPlayers());
    EXPECT_EQ(menu.menu.FindTournament(99), nullptr) << "figures of an unknown tournament make none";

    // 21 stays with new limits and keeps its figures; 22 and 23 go; 24 comes.
    menu.menu.ShowTournamentInfo(TournamentPush(L"((21,2,2,1100,-1,1,-1,1,-1,1),(24,1,2,0,0,0,0,0,0,0))").get());
    ASSERT_EQ(2u, menu.menu.GetTournaments().size());
    EXPECT_EQ(1100, menu.menu.FindTournament(21)->GetStrength());
    // Compares addresses: the tournament that stays keeps the very same figures object instead of
    // getting a copy or an empty one.
    EXPECT_EQ(own, menu.menu.FindTournament(21)->GetMatchMakingInfo());
    EXPECT_EQ(menu.menu.FindTournament(22), nullptr);
    // 24 arrived after the figures did, so it has none yet. Code that reads them must allow for
    // null.
    EXPECT_EQ(menu.menu.FindTournament(24)->GetMatchMakingInfo(), nullptr);
}

TEST(TournamentStates, TheSelectedTournamentIsTheOneOfTheProfilesTrackAndClass)
{
    TournamentMenu menu;
    menu.menu.ShowTournamentInfo(TournamentPush(kThreeTournaments).get());
    Profile* profile = menu.ActiveProfile();
    // The race type is one more than the class: 3 looks for class 2, 4 for class 3. So valley with
    // 3 finds 21 and with 4 finds 22, while ridge with 4 finds nothing because 23 is of class 2.
    // Hill has no tournament, and "nowhere" is no configured track.
    const struct {
        const char* track;
        int32_t raceType;
        int32_t expected;
    } cases[] = {{"valley", 3, 21}, {"valley", 4, 22}, {"ridge", 3, 23}, {"ridge", 4, -1}, {"hill", 3, -1},
                 {"nowhere", 3, -1}};
    for (const auto& entry : cases) {
        profile->SetTrack(entry.track);
        profile->SetRaceType(entry.raceType);
        Ptr<TournamentInfo> found = menu.menu.FindSelectedTournament();
        EXPECT_EQ(entry.expected, found ? found->GetId() : -1) << entry.track << " " << entry.raceType;
    }
    // This lookup takes the track id and the class itself, not the profile's race type.
    EXPECT_EQ(23, menu.menu.FindTournamentBy(4, 2)->GetId());
    EXPECT_EQ(menu.menu.FindTournamentBy(4, 3), nullptr);
}

// The wait's first batch tells the server the Cup the player waits in (its
// track, or every track with a running tournament before the pushes named
// the Cup); the polls after it carry the authorization alone.
TEST(TournamentStates, TheWaitTellsTheServerTheCupsTrackOnce)
{
    // Gives the track list of the newest batch if its first command is the selection, and a marker
    // text otherwise. An empty batch also gives the marker, so the count is checked before the
    // first command is read.
    const auto tracks = [](TournamentMenu& menu) {
        CommandBatch* batch = menu.scope.protocol->sent.back().get();
        ProtocolCommand* command = batch->GetCount() > 0 ? batch->GetCommand(0) : nullptr;
        if (command == nullptr || std::string(command->GetName().GetText()) != "selectquicktournament")
            return std::wstring(L"no selection");
        return command->GetRequestPacket()->GetValue("tracklist");
    };
    {
        // The inner block closes the first menu before the second one is made, so the two never
        // live at the same time.
        TournamentMenu menu;
        menu.menu.ShowTournamentInfo(TournamentPush(kThreeTournaments).get());
        menu.ActiveProfile()->SetTrack("valley");
        menu.ActiveProfile()->SetRaceType(4);
        menu.menu.GoToTournament();
        auto* page = dynamic_cast<Menu::StateTournament*>(menu.menu.GetTournament());
        ASSERT_NE(page->GetTournamentInfo(), nullptr);
        menu.Press(page, "tournament", "play");
        ASSERT_EQ(menu.Top(), "Ro3.StateAcquire");
        // Valley with race type 4 selects tournament 22, so only its track, 2, is sent.
        EXPECT_EQ(L"2", tracks(menu));
        menu.scope.Answer(menu.menu, menu.menu.GetAcquire(), "selectquicktournament;0\n");
        // The first request must be answered before time moves on. This update then makes the wait
        // send its next poll.
        menu.menu.GetAcquire()->Update(2.0);
        ASSERT_EQ(2u, menu.scope.protocol->sent.size());
        // The poll is sent as a batch without commands, so the selection is not repeated.
        EXPECT_EQ(0, menu.scope.protocol->sent.back()->GetCount());
    }
    TournamentMenu menu;
    menu.menu.GoToTournament();
    auto* page = dynamic_cast<Menu::StateTournament*>(menu.menu.GetTournament());
    ASSERT_EQ(page->GetTournamentInfo(), nullptr);
    menu.Press(page, "tournament", "play");
    // With no push there is no chosen tournament, and the configuration's list of active tracks is
    // sent in its place.
    EXPECT_EQ(L"1,2,4", tracks(menu));
}

// The configuration's track list around the selected track, for a tournament
// race type, holds the tracks on which the open menu knows a tournament of the
// profile's kind, as the server's pushes gave them.
TEST(TournamentStates, TheTrackListAroundTheSelectionHoldsTheTracksOfThePushedTournaments)
{
    TournamentMenu menu;
    // Makes the application serve this configuration, whose neighbour search in turn depends on
    // the open menu.
    menu.scope.application.ServeAppConfig(&menu.config);
    Profile* profile = menu.ActiveProfile();
    auto neighbours = [&](const char* track, int32_t raceType) {
        profile->SetTrack(track);
        profile->SetRaceType(raceType);
        // The outputs start as "x" because empty names are expected results: an output that was
        // never written would show up as "x".
        String before2 = "x", before1 = "x", after1 = "x", after2 = "x";
        menu.config.GetNeighbourTracks(&before2, &before1, &after1, &after2);
        return std::vector<std::string>{before2.GetText(), before1.GetText(), after1.GetText(), after2.GetText()};
    };
    using Names = std::vector<std::string>;
    // Without pushed tournaments even the tracks marked active in the configuration are not
    // neighbours.
    EXPECT_EQ(neighbours("valley", 3), (Names{"", "", "", ""})) << "no push yet";

    // The event is a temporary that lives until the end of this statement, so nothing may keep a
    // pointer to it afterwards.
    DeliverToMenu(menu.menu, *TournamentPush(kThreeTournaments));
    // Valley (2) and ridge (4) run class 2; valley alone class 3.
    EXPECT_EQ(neighbours("valley", 3), (Names{"", "", "ridge", ""}));
    // The list for class 2 is valley, ridge. From ridge, valley is the nearest one before, and
    // nothing follows because the list does not wrap around.
    EXPECT_EQ(neighbours("ridge", 3), (Names{"", "valley", "", ""}));
    // Race type 4 looks for class 3, which only valley runs, so the selected track has no
    // neighbours.
    EXPECT_EQ(neighbours("valley", 4), (Names{"", "", "", ""}));
    // The glacier has a tournament but none active: never listed.
    DeliverToMenu(menu.menu, *TournamentPush(L"((21,2,2,0,0,0,0,0,0,0),(23,4,2,0,0,0,0,0,0,0),"
                                             L"(24,1,2,0,0,0,0,0,0,0),(25,3,2,0,0,0,0,0,0,0))"));
    // The order is that of the configuration, not of the push: hill comes before valley although
    // its row was pushed later.
    EXPECT_EQ(neighbours("ridge", 3), (Names{"hill", "valley", "", ""}));
    EXPECT_EQ(neighbours("hill", 3), (Names{"", "", "valley", "ridge"}));
    // Training and free races do not ask for tournaments.
    EXPECT_EQ(neighbours("glacier", 1), (Names{"", "hill", "valley", "ridge"}));

    // Closed, the menu is not asked any more.
    menu.scope.application.CloseMode(&menu.menu);
    // The same track and race type gave two neighbours above. The menu still holds its table, but
    // only an open menu is consulted.
    EXPECT_EQ(neighbours("ridge", 3), (Names{"", "", "", ""}));
}

// The page shows the limits of the chosen interval and the player's strength
// in the colours of the GUI, and follows the pushes of its tournament.
TEST(TournamentStates, ThePageShowsTheIntervalsLimitsAndTheStrengthOfThePushedTournament)
{
    TournamentMenu menu;
    Profile* profile = menu.ActiveProfile();
    // Track, race type and interval are set before the page is entered, since it picks its
    // tournament and limits from the profile on opening.
    profile->SetTrack("valley");
    profile->SetRaceType(3);
    profile->SetInterval(0);
    menu.menu.ShowTournamentInfo(TournamentPush(kThreeTournaments).get());
    menu.menu.GoToTournament();
    auto* page = dynamic_cast<Menu::StateTournament*>(menu.menu.GetTournament());
    ASSERT_EQ(menu.Top(), "Ro3::Menu.StateTournament");
    ASSERT_NE(page->GetTournamentInfo(), nullptr);
    EXPECT_EQ(21, page->GetTournamentInfo()->GetId());
    // Interval 0 reads the first pair of the row, -4 and 6.
    EXPECT_EQ(L"-4", menu.TextOf(page, "tournament", "maxloss_value"));
    EXPECT_EQ(L"6", menu.TextOf(page, "tournament", "maxwin_value"));
    EXPECT_EQ(L"1000", menu.TextOf(page, "tournament", "mystrength_value"));
    GuiDialog* dialog = page->GetMainDialog();
    auto colorOf = [&](const char* id) {
        auto* text = dynamic_cast<GuiText*>(Ro3ModeStatesTest::FindElement(dialog, id));
        // The fallback colour is outside the valid range, so a missing text cannot match an
        // expected colour by accident.
        return text != nullptr ? text->GetColor() : ColorRGBA(-1.0f, -1.0f, -1.0f, -1.0f);
    };
    EXPECT_EQ(ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f), colorOf("maxloss_value"));
    EXPECT_EQ(ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f), colorOf("maxwin_value"));
    // Halfway along the black-to-white strength ramp.
    EXPECT_NEAR(0.5f, colorOf("mystrength_value").r, 0.01f);
    // Strength 1000 is half of the ramp's 2000, so each channel is near 0.5. The tolerance allows
    // for rounding in the colour steps.
    EXPECT_NEAR(0.5f, colorOf("mystrength_value").b, 0.01f);

    // A press does two things: it stores the interval in the profile and shows the limits of that
    // interval, here the last pair of the row.
    menu.Press(page, "tournament", "interval2");
    EXPECT_EQ(2, profile->GetInterval());
    EXPECT_EQ(L"-16", menu.TextOf(page, "tournament", "maxloss_value"));
    EXPECT_EQ(L"24", menu.TextOf(page, "tournament", "maxwin_value"));

    // A new push of the same tournament shows its new figures at the stored interval.
    DeliverToMenu(menu.menu, *TournamentPush(L"((21,2,2,2000,-1,2,-3,4,-50,60))"));
    // The interval chosen above, 2, is still in force, so the last pair of the new row is shown
    // and not the first.
    EXPECT_EQ(L"-50", menu.TextOf(page, "tournament", "maxloss_value"));
    EXPECT_EQ(L"60", menu.TextOf(page, "tournament", "maxwin_value"));
    EXPECT_EQ(L"2000", menu.TextOf(page, "tournament", "mystrength_value"));
    // 2000 is the top of the ramp, so the colour is white.
    EXPECT_NEAR(1.0f, colorOf("mystrength_value").g, 0.01f);

    // A push without it empties the page's figures.
    DeliverToMenu(menu.menu, *TournamentPush(L"((23,4,2,700,-5,5,-5,5,-5,5))"));
    EXPECT_EQ(page->GetTournamentInfo(), nullptr);
    // The text is there but empty; a missing element would read "<missing>". The page itself stays
    // open.
    EXPECT_EQ(L"", menu.TextOf(page, "tournament", "maxloss_value"));
    EXPECT_EQ(L"", menu.TextOf(page, "tournament", "mystrength_value"));
    EXPECT_EQ(menu.Top(), "Ro3::Menu.StateTournament");
}

// Opened before any push, the page takes its tournament from the first one.
TEST(TournamentStates, APageOpenedBeforeThePushesTakesItsTournamentFromTheFirst)
{
    TournamentMenu menu;
    Profile* profile = menu.ActiveProfile();
    profile->SetTrack("valley");
    profile->SetRaceType(4);
    // The page opens without a tournament, so its pointer is null and its figures are empty until
    // a push arrives.
    menu.menu.GoToTournament();
    auto* page = dynamic_cast<Menu::StateTournament*>(menu.menu.GetTournament());
    EXPECT_EQ(page->GetTournamentInfo(), nullptr);
    EXPECT_EQ(L"", menu.TextOf(page, "tournament", "mystrength_value"));
    DeliverToMenu(menu.menu, *TournamentPush(kThreeTournaments));
    ASSERT_NE(page->GetTournamentInfo(), nullptr);
    // Race type 4 asks for class 3, so 22 is taken and not 21, though both are on valley.
    EXPECT_EQ(22, page->GetTournamentInfo()->GetId());
    // No interval was set in the profile here. The page shows the limits of interval 1, the second
    // pair of row 22.
    EXPECT_EQ(L"-2", menu.TextOf(page, "tournament", "maxloss_value"));
    EXPECT_EQ(L"1500", menu.TextOf(page, "tournament", "mystrength_value"));
}

// The application's way to the bad-connection page (a given-up match wait
// asks for it with code 1) reaches the menu's page, a lost connection for
// any code but 0.
TEST(TournamentStates, TheApplicationsBadConnectionCodeOpensTheMenusPage)
{
    TournamentMenu menu;
    menu.menu.GoToMain();
    // Calls through the interface the application uses, not through the menu's own type, so the
    // path under test is the same one.
    MenuModeAccess& access = menu.menu;
    access.GoToBadConnection(1, 0);
    ASSERT_EQ(menu.Top(), "Ro3::Menu.StateBadConnection");
    auto* page = dynamic_cast<Menu::StateBadConnection*>(menu.menu.GetBadConnection());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetNextState(), menu.menu.GetMain()) << "without a next state its okay leads to the main menu";
    const String lost = page->GetMessageKey();
    EXPECT_EQ(lost, String("message_network_disconnected"));
    // The page is already open at this second call, and its message must still change to the one
    // for code 0.
    access.GoToBadConnection(0, 0);
    EXPECT_EQ(page->GetMessageKey(), String("message_network_error"));
}

} // namespace TournamentStatesTestLocal
