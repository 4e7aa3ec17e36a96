/*
 * Opens the friend match page in a menu, with a roster and installed tracks the test sets, and
 * checks its lists, drawn rows, requests and started races. Page builds the application around the
 * menu; a test fills the roster through Open, acts through Press or the page's operations, and
 * reads what was sent with LastRequest. A request puts its own state on top of the page, so the
 * scope's Answer has to supply the reply before the test goes on with the page. Answers of invited
 * players arrive as push events given to HandleEvent. Reserving, acceptance, starting and the
 * created-match push follow each other in that order.
 */
#include "menu/friends/StateCreateFriendMatch.h"

#include "app/config/AppConfig.h"
#include "chat/RosterChangedEvent.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "menu/MenuModeBase.h"
#include "menu/friends/FriendMatchNetworkStates.h"
#include "menu/friends/FriendRoster.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/PushEvents.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace StateCreateFriendMatchTestLocal {

using namespace Ro3;

// The row buttons carry the name of their list and a number from 0 to 4. Drawn and Press find them
// by these ids, so a renamed row would no longer be found.
const char* const kGui = "<gui>"
                         "<dialog id='mainmenu'><button id='play'/></dialog>"
                         "<dialog id='friendmatch_create'><p id='track'/><button id='invite'/><button id='back'/>"
                         "<button id='friend0'/><button id='friend1'/><button id='friend2'/>"
                         "<button id='friend3'/><button id='friend4'/><button id='invited0'/><button id='invited1'/>"
                         "<button id='invited2'/><button id='invited3'/><button id='invited4'/></dialog>"
                         "<dialog id='networkbox'><p id='networkbox_message'/><button id='cancel'/>"
                         "<button id='retry'/><button id='okay'/></dialog>"
                         "<dialog id='background'/>"
                         "</gui>";

// The chat roster the test sets.
class TestRoster : public FriendRoster {
public:
    // This and GetEntries read the fields at each call, so a test can change the roster while the
    // page is open. The page learns of it through Update or a roster event.
    int32_t GetLoginState() const override { return loginState; }
    std::wstring GetOwnAddress() const override { return L"ann@chat"; }
    std::vector<FriendRosterEntry> GetEntries() const override { return entries; }
    int32_t loginState = kLoggedIn;
    std::vector<FriendRosterEntry> entries;
};

// A track's text is found under "dialog_track_" and its id, so 1 and 4 have to match the ids in
// FriendMatchConfig. "[track]" is replaced by that text: track 4 shows as "Track: Ridge run".
const char* const kStrings = "<strings><group>"
                             "<string id='friendmatch_create_track'>Track: [track]</string>"
                             "<string id='friendmatch_create_notrack'>No track</string>"
                             "<string id='dialog_track_1'>Hill run</string>"
                             "<string id='dialog_track_4'>Ridge run</string>"
                             "</group></strings>";

// The page with the roster the test sets and the tracks it says are installed.
class TestPage : public Menu::StateCreateFriendMatch {
public:
    // Hands out the page's own member by reference, so what a test writes to it is what the page
    // reads.
    FriendRoster& GetRoster() override { return roster; }
    // Decides by the test's list alone; with an empty list no track is available, whatever the
    // configuration says.
    bool IsTrackAvailable(int32_t trackId) override
    {
        return std::find(installed.begin(), installed.end(), trackId) != installed.end();
    }
    TestRoster roster;
    std::vector<int32_t> installed = {1, 4};
};

// Makes the menu build a TestPage as its friend match page. The cast in Page::page() depends on
// this.
class FriendMenu : public MenuModeBase {
public:
    StateMachineState* CreateCreateFriendMatch() override { return new TestPage(); }
};

// The defaults describe a contact who takes part. State 1 or a false availability, passed by a
// test, keeps him out of both lists.
FriendRosterEntry Contact(const wchar_t* address, const wchar_t* name, int32_t state = 4, bool available = true)
{
    FriendRosterEntry entry;
    entry.address = address;
    entry.gameName = name;
    entry.state = state;
    entry.available = available;
    entry.status = 1;
    return entry;
}

// The profile stores a track by its name, while the requests carry its id: "hill" chosen in the
// profile leads to track 1, "ridge" to track 4.
TiXmlDocument* FriendMatchConfig()
{
    auto* document = new TiXmlDocument();
    document->Parse("<appconfig><tracks><track id='1' name='hill'/><track id='4' name='ridge'/></tracks></appconfig>");
    return document;
}

struct Page {
    // The profile and both configurations are in place before the menu is initialised and opened.
    // The nickname Ann matters to the push tests: a push whose inviter is Ann belongs to this
    // page's match, one from Zoe does not.
    Page() : scope(kGui, kStrings), profiles(&host), config(FriendMatchConfig())
    {
        profiles.Load(ProfileTest::ParseDocument("<profiles active='a'><profile id='a'/></profiles>"));
        profiles.FindProfile("a")->SetNickname(L"Ann");
        scope.application.profileConfig = &profiles;
        scope.application.appConfig = &config;
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
    }
    // The scope is destroyed after the profiles and the configuration, so its application must not
    // keep pointers to them. They are cleared only after the menu is closed, so that the closing
    // menu can still reach them.
    ~Page()
    {
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
        scope.application.profileConfig = nullptr;
        scope.application.appConfig = nullptr;
    }
    // The cast gives access to the roster and the installed tracks, which the base page does not
    // have.
    TestPage* page() { return dynamic_cast<TestPage*>(menu.GetCreateFriendMatch()); }
    Profile* profile() { return profiles.FindProfile("a"); }
    // Gives the type name of the state on top, which tells whether a request is waiting for its
    // reply; the text is empty when there is no state.
    std::string Top() const
    {
        StateMachineState* top = menu.GetTopState();
        return top != nullptr ? top->GetType().GetName() : "";
    }
    // Keeps the order of the list, so comparing the names also checks the sorting.
    std::vector<std::wstring> Names(const Menu::StateCreateFriendMatch::PlayerList& list)
    {
        std::vector<std::wstring> names;
        for (const auto& entry : list)
            names.push_back(entry.nickname);
        return names;
    }
    // What the page draws of a list: the texts of its shown rows, in order.
    std::vector<std::wstring> Drawn(const char* prefix)
    {
        std::vector<std::wstring> texts;
        GuiDialog* dialog = page()->GetMainDialog();
        // Hidden rows are skipped, so two players give two texts although the dialog has more
        // rows. Without an open dialog the result is empty.
        for (int row = 0; dialog != nullptr && row < Menu::StateCreateFriendMatch::kListRows; ++row) {
            auto* button =
                dynamic_cast<GuiButton*>(dialog->FindElementById((prefix + std::to_string(row)).c_str(), false));
            if (button != nullptr && button->IsVisible())
                texts.push_back(button->GetText());
        }
        return texts;
    }
    // "(none)" marks a missing dialog or text element, to keep that apart from the page's own "No
    // track".
    std::wstring ShownTrack()
    {
        GuiDialog* dialog = page()->GetMainDialog();
        auto* text = dialog != nullptr ? dynamic_cast<GuiText*>(dialog->FindElementById("track", false)) : nullptr;
        return text != nullptr ? text->GetText() : L"(none)";
    }
    // A missing dialog or button counts as disabled, so a false result also shows that the button
    // was found.
    bool InviteDisabled()
    {
        GuiDialog* dialog = page()->GetMainDialog();
        auto* button = dialog != nullptr ? dynamic_cast<GuiButton*>(dialog->FindElementById("invite", false)) : nullptr;
        return button == nullptr || button->IsDisabled();
    }
    // Hands the element straight to the page, without looking at whether it is visible or enabled.
    // A press on a hidden row therefore reaches the page too. A failed assertion here ends Press,
    // not the test that called it.
    void Press(const char* id)
    {
        GuiDialog* dialog = page()->GetMainDialog();
        ASSERT_NE(dialog, nullptr);
        page()->OnElementAction(dialog->FindElementById(id, false));
    }
    // Joins the request data of the newest batch, one line a command. A batch must have been sent
    // before, since back() needs a list that is not empty.
    std::string LastRequest()
    {
        std::string text;
        CommandBatch* batch = scope.protocol->sent.back().get();
        for (int32_t i = 0; i < batch->GetCount(); ++i) {
            std::vector<uint8_t> bytes;
            batch->GetCommand(i)->GetRequestData(bytes);
            text += std::string(bytes.begin(), bytes.end()) + "\n";
        }
        return text;
    }
    // Opens the page with the roster: the test page's roster is set before activation.
    void Open(std::vector<FriendRosterEntry> entries, int32_t loginState = FriendRoster::kLoggedIn)
    {
        // Both values are replaced at each call. Passing another login state, such as 3, opens the
        // page with the chat offline.
        page()->roster.entries = std::move(entries);
        page()->roster.loginState = loginState;
        menu.GoToCreateFriendMatch();
    }

    // The members are built in this order and destroyed in reverse. The profiles need the host,
    // and the menu goes first, while all it was opened with still exists.
    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    AppConfig config;
    FriendMenu menu;
};

TEST(StateCreateFriendMatch, FriendsAreOrderedByCodeValuesAndEqualNamesKeepTheirArrivalOrder)
{
    Page page;
    // Capitals have lower code values than small letters: 'C' is 67, 'Z' 90, 'a' 97 and 'b' 98. So
    // Cid and Zed come before amy and bob.
    page.Open({Contact(L"b@c", L"bob"), Contact(L"z@c", L"Zed"), Contact(L"a1@c", L"amy"), Contact(L"a2@c", L"amy"),
               Contact(L"c@c", L"Cid")});
    EXPECT_EQ(page.Names(page.page()->GetAvailableFriends()),
              (std::vector<std::wstring>{L"Cid", L"Zed", L"amy", L"amy", L"bob"}));
    // Index 3 is the second amy. Her address tells the two apart: a1@c arrived first and must stay
    // in front.
    auto second = std::next(page.page()->GetAvailableFriends().begin(), 3);
    EXPECT_EQ(second->address, L"a2@c");
    EXPECT_TRUE(page.page()->GetInvitedPlayers().empty());
    EXPECT_TRUE(page.InviteDisabled());
}

TEST(StateCreateFriendMatch, OnlyAvailableFriendsWithAGameNameTakePartAndStoredInvitationsAreInvited)
{
    Page page;
    // The address gone@c has no contact in the roster below, so it yields no invited player.
    page.profile()->SetFriendMatchPlayers("b@c c@c gone@c");
    // Eve is left out for her state, fay for her availability and g@c for the empty game name;
    // none of them appears in either list.
    page.Open({Contact(L"b@c", L"bob"), Contact(L"c@c", L"cid"), Contact(L"d@c", L"dan"),
               Contact(L"e@c", L"eve", 1), Contact(L"f@c", L"fay", 4, false), Contact(L"g@c", L"")});
    EXPECT_EQ(page.Names(page.page()->GetInvitedPlayers()), (std::vector<std::wstring>{L"bob", L"cid"}));
    EXPECT_EQ(page.Names(page.page()->GetAvailableFriends()), (std::vector<std::wstring>{L"dan"}));
    EXPECT_FALSE(page.InviteDisabled());
    // Leaving stores the invited players' addresses, blank-separated, in list order.
    page.page()->InvitePlayer(L"d@c");
    page.Press("back");
    // The stored text is written anew from the invited list: gone@c has dropped out, and dan's
    // address stands last because his name sorts after cid.
    EXPECT_STREQ(page.profile()->GetFriendMatchPlayers().GetText(), "b@c c@c d@c");
}

// The page draws both lists, and a click on a row moves its player through
// the page's own operations: a friend is invited, an invited player goes
// back to the friends; "invite" follows, and stored invitations show at once.
TEST(StateCreateFriendMatch, BothListsAreDrawnAndAClickOnARowMovesItsPlayer)
{
    Page page;
    page.profile()->SetFriendMatchPlayers("c@c");
    page.Open({Contact(L"b@c", L"bob"), Contact(L"c@c", L"cid"), Contact(L"d@c", L"dan")});
    EXPECT_EQ(page.Drawn("friend"), (std::vector<std::wstring>{L"bob", L"dan"}));
    EXPECT_EQ(page.Drawn("invited"), (std::vector<std::wstring>{L"cid"}));
    struct Step {
        const char* row;
        std::vector<std::wstring> friends;
        std::vector<std::wstring> invited;
    };
    // Each step starts from the lists the step before left. After "friend1" has moved dan, the
    // invited rows are cid and dan, so "invited0" moves cid back.
    const Step steps[] = {
        {"friend1", {L"bob"}, {L"cid", L"dan"}},
        {"invited0", {L"bob", L"cid"}, {L"dan"}},
        {"friend0", {L"cid"}, {L"bob", L"dan"}},
        {"invited1", {L"cid", L"dan"}, {L"bob"}},
        {"invited0", {L"bob", L"cid", L"dan"}, {}},
        {"invited0", {L"bob", L"cid", L"dan"}, {}}, // an empty row does nothing
    };
    for (const Step& step : steps) {
        page.Press(step.row);
        // The lists and the drawn rows are checked separately, so a row that is not redrawn after
        // a move shows up even when the lists are right.
        EXPECT_EQ(page.Names(page.page()->GetAvailableFriends()), step.friends) << step.row;
        EXPECT_EQ(page.Names(page.page()->GetInvitedPlayers()), step.invited) << step.row;
        EXPECT_EQ(page.Drawn("friend"), step.friends) << step.row;
        EXPECT_EQ(page.Drawn("invited"), step.invited) << step.row;
        // Before a match is reserved, "invite" is enabled exactly while somebody is invited.
        EXPECT_EQ(page.InviteDisabled(), step.invited.empty()) << step.row;
    }
    // A reserved match shows each invited player's answer beside his name.
    page.Press("friend0");
    // Bob is the first friend after the last step, so he is the one this reservation names.
    page.Press("invite");
    // The reply takes the request state off the page, which then holds a reserved match when the
    // push arrives.
    page.scope.Answer(page.menu, page.menu.GetAcquireFriendMatch(), "acquirefriendmatch;0;7\n");
    auto accepted = Ro3ModeStatesTest::MakePush<PushEventInvitationAccepted>({{"inviter", L"Ann"}, {"nick", L"bob"}});
    page.page()->HandleEvent(accepted.get());
    // (The test has no string table: the answer shows as its text key.)
    EXPECT_EQ(page.Drawn("invited"), (std::vector<std::wstring>{L"bob (friendmatch_create_accepted)"}));
    EXPECT_FALSE(page.InviteDisabled());
}

TEST(StateCreateFriendMatch, AnOfflineChatShowsNothingUntilTheNextRosterChangeAfterLoggingIn)
{
    Page page;
    // The roster already holds bob, so the empty list comes from the login state and not from a
    // lack of contacts.
    page.Open({Contact(L"b@c", L"bob")}, 3);
    EXPECT_FALSE(page.page()->IsChatOnline());
    EXPECT_TRUE(page.page()->GetAvailableFriends().empty());
    EXPECT_TRUE(page.InviteDisabled());
    page.page()->roster.loginState = FriendRoster::kLoggedIn;
    // Update takes up the new login state but does not read the contacts; that waits for the
    // roster event below.
    page.page()->Update(0.1);
    EXPECT_TRUE(page.page()->IsChatOnline());
    EXPECT_TRUE(page.page()->GetAvailableFriends().empty());
    Xmpp::RosterChangedEvent changed(true);
    page.page()->HandleEvent(&changed);
    EXPECT_EQ(page.Names(page.page()->GetAvailableFriends()), (std::vector<std::wstring>{L"bob"}));
    // Going offline empties both lists.
    page.page()->InvitePlayer(L"b@c");
    page.page()->roster.loginState = 0;
    // Going offline needs no roster event: Update alone removes bob from the invited players, and
    // he does not return to the friends.
    page.page()->Update(0.1);
    EXPECT_TRUE(page.page()->GetInvitedPlayers().empty());
    EXPECT_TRUE(page.page()->GetAvailableFriends().empty());
}

TEST(StateCreateFriendMatch, InviteReservesTheMatchWithThePlayersAsPairsAndStartsOnceOneAccepted)
{
    Page page;
    page.Open({Contact(L"b@c", L"bob"), Contact(L"c@c", L"cid")});
    // Cid is invited before bob, yet the request names bob first: the players are sent in list
    // order, not in the order of the clicks.
    page.page()->InvitePlayer(L"c@c");
    page.page()->InvitePlayer(L"b@c");
    page.Press("invite");
    ASSERT_EQ(page.Top(), "Ro3.Menu::StateAcquireFriendMatch");
    // Each player is sent as a pair of nickname and address. The inviter's address comes from the
    // roster, and track 4 is taken because the profile has chosen none.
    EXPECT_EQ(page.LastRequest(), "command=acquirefriendmatch&racemode=-1&inviterjid=ann@chat&inventoryitemid=-1"
                                  "&trackid=4&friends=(bob,b@c),(cid,c@c)\n");
    page.scope.Answer(page.menu, page.menu.GetAcquireFriendMatch(), "acquirefriendmatch;0;7\n");
    ASSERT_EQ(page.Top(), "Ro3.Menu::StateCreateFriendMatch");
    EXPECT_TRUE(page.page()->IsMatchAcquired());
    // From here on an invited player is no longer enough: the button waits for somebody to accept.
    EXPECT_TRUE(page.InviteDisabled());

    // The nickname fits an invited player, but the inviter is not Ann. The page reports the event
    // as not handled and the button stays disabled.
    auto other = Ro3ModeStatesTest::MakePush<PushEventInvitationAccepted>({{"inviter", L"Zoe"}, {"nick", L"bob"}});
    EXPECT_FALSE(page.page()->HandleEvent(other.get()));
    EXPECT_TRUE(page.InviteDisabled());
    // A refusal of the page's own match is handled and noted for cid, but it does not enable the
    // button.
    auto refused = Ro3ModeStatesTest::MakePush<PushEventInvitationRefused>({{"inviter", L"Ann"}, {"nick", L"cid"}});
    EXPECT_TRUE(page.page()->HandleEvent(refused.get()));
    EXPECT_TRUE(page.InviteDisabled());
    auto accepted = Ro3ModeStatesTest::MakePush<PushEventInvitationAccepted>({{"inviter", L"Ann"}, {"nick", L"bob"}});
    EXPECT_TRUE(page.page()->HandleEvent(accepted.get()));
    EXPECT_FALSE(page.InviteDisabled());
    // Bob is in front and cid at the back by the sorting, whichever of them answered first.
    EXPECT_EQ(page.page()->GetInvitedPlayers().front().state, Menu::StateCreateFriendMatch::kAccepted);
    EXPECT_EQ(page.page()->GetInvitedPlayers().back().state, Menu::StateCreateFriendMatch::kRefused);
    // The same button now starts the match, because one is reserved and bob has accepted. The
    // start request carries no parameters.
    page.Press("invite");
    ASSERT_EQ(page.Top(), "Ro3.Menu::StateFriendMatchStart");
    EXPECT_EQ(page.LastRequest(), "command=startfriendmatch\n");
}

// The match is reserved on the track the page shows: the one the player
// chose last when it is installed, else the last installed track (a new
// player has chosen none); with no track installed "invite" stays disabled.
TEST(StateCreateFriendMatch, TheMatchIsReservedOnTheShownTrackAndANewPlayerGetsTheLastInstalledOne)
{
    struct Case {
        const char* chosen;
        std::vector<int32_t> installed;
        int32_t sent;
        const wchar_t* shown;
    };
    // A chosen track counts only if it is both configured and installed. With "hill" chosen and
    // {4} installed, track 1 is passed over and 4 is sent; "nowhere" is not configured and ends at
    // 4 as well.
    const Case cases[] = {
        {"", {1, 4}, 4, L"Track: Ridge run"},
        {"hill", {1, 4}, 1, L"Track: Hill run"},
        {"ridge", {1, 4}, 4, L"Track: Ridge run"},
        {"hill", {4}, 4, L"Track: Ridge run"},
        {"ridge", {1}, 1, L"Track: Hill run"},
        {"nowhere", {1, 4}, 4, L"Track: Ridge run"},
        {"", {}, -1, L"No track"},
        {"hill", {}, -1, L"No track"},
    };
    for (const Case& c : cases) {
        // A new page for each case keeps the chosen track and the reservation of one case out of
        // the next.
        Page page;
        page.profile()->SetTrack(c.chosen);
        // Bob is invited from the start, so a disabled button can come only from the missing
        // track.
        page.profile()->SetFriendMatchPlayers("b@c");
        page.page()->installed = c.installed;
        page.Open({Contact(L"b@c", L"bob")});
        EXPECT_EQ(page.ShownTrack(), c.shown) << c.chosen << " " << c.installed.size();
        EXPECT_EQ(page.page()->GetTrackId(), c.sent) << c.chosen << " " << c.installed.size();
        EXPECT_EQ(page.InviteDisabled(), c.sent < 0) << c.chosen << " " << c.installed.size();
        if (c.sent < 0)
            continue;
        page.Press("invite");
        ASSERT_EQ(page.Top(), "Ro3.Menu::StateAcquireFriendMatch") << c.chosen;
        // The closing "&" makes the whole number match: "&trackid=1&" is not found in a request
        // for track 14.
        EXPECT_NE(page.LastRequest().find("&trackid=" + std::to_string(c.sent) + "&"), std::string::npos)
            << c.chosen << " " << page.LastRequest();
    }
}

// Reserves a match with bob, who accepts, and starts it.
void StartMatchWithBob(Page& page)
{
    page.Open({Contact(L"b@c", L"bob"), Contact(L"c@c", L"cid")});
    page.page()->InvitePlayer(L"b@c");
    // The first press reserves the match and the second starts it. The reply and bob's acceptance
    // have to come between the two.
    page.Press("invite");
    page.scope.Answer(page.menu, page.menu.GetAcquireFriendMatch(), "acquirefriendmatch;0;7\n");
    auto accepted = Ro3ModeStatesTest::MakePush<PushEventInvitationAccepted>({{"inviter", L"Ann"}, {"nick", L"bob"}});
    page.page()->HandleEvent(accepted.get());
    page.Press("invite");
    // The id 1000007 is the one the created-match pushes carry. The start reply alone begins no
    // race; the page waits for such a push.
    page.scope.Answer(page.menu, page.menu.GetFriendMatchStart(), "startfriendmatch;0;1000007\n");
}

TEST(StateCreateFriendMatch, TheCreatedMatchIsRacedOnItsTrackUnderItsIdAndNoLongerReleasedFromThePage)
{
    Page page;
    StartMatchWithBob(page);
    ASSERT_EQ(page.Top(), "Ro3.Menu::StateCreateFriendMatch");
    ASSERT_TRUE(page.page()->IsMatchAcquired());
    auto created = Ro3ModeStatesTest::MakePush<PushEventCreateMatch>(
        {{"command", L"pushcreatematch"}, {"inviter", L"Ann"}, {"matchid", L"1000007"}, {"trackid", L"4"},
         {"weatherid", L"2"}});
    // The push is given to the menu this time, and it still reaches the page, as the recorded race
    // shows.
    EXPECT_TRUE(page.menu.HandleEvent(created.get()));
    // A race is recorded as track, weather and match id, here 4, 2 and 1000007.
    EXPECT_EQ(page.scope.application.friendMatchRaces, (std::vector<std::vector<int32_t>>{{4, 2, 1000007}}));
    // Once the race has begun the page no longer holds the match. Bob's address is stored although
    // "back" was not pressed.
    EXPECT_FALSE(page.page()->IsMatchAcquired());
    EXPECT_EQ(page.profile()->GetFriendMatchPlayers(), String("b@c"));
    // The match is raced once: a repeated push finds no reserved match.
    EXPECT_TRUE(page.page()->HandleEvent(created.get()));
    // The repeated push is still reported as handled, but the count stays at one.
    EXPECT_EQ(page.scope.application.friendMatchRaces.size(), 1u);
}

TEST(StateCreateFriendMatch, ACreatedMatchThatIsNotThePagesOrCannotBeReadStartsNoRace)
{
    // Each case spoils one value of an otherwise usable push. "7x" is refused as a whole and not
    // read as 7, and 99999999999 lies above 2147483647, the largest 32-bit id.
    const struct {
        const char* why;
        std::vector<std::pair<const char*, const wchar_t*>> values;
    } cases[] = {
        {"another inviter", {{"inviter", L"Zoe"}, {"matchid", L"1000007"}, {"trackid", L"1"}}},
        {"no match id", {{"inviter", L"Ann"}, {"trackid", L"1"}}},
        {"match id 0", {{"inviter", L"Ann"}, {"matchid", L"0"}, {"trackid", L"1"}}},
        {"match id not a number", {{"inviter", L"Ann"}, {"matchid", L"7x"}, {"trackid", L"1"}}},
        {"match id too large", {{"inviter", L"Ann"}, {"matchid", L"99999999999"}, {"trackid", L"1"}}},
        {"no track", {{"inviter", L"Ann"}, {"matchid", L"1000007"}}},
        {"track not configured", {{"inviter", L"Ann"}, {"matchid", L"1000007"}, {"trackid", L"9"}}},
        {"weather not a number", {{"inviter", L"Ann"}, {"matchid", L"1000007"}, {"trackid", L"1"},
                                  {"weatherid", L"sun"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Page page;
        StartMatchWithBob(page);
        HttpProtocolPacket packet;
        for (const auto& [key, value] : c.values)
            packet.Set(key, value);
        PushEventCreateMatch created(packet);
        // The event counts as handled even when it starts no race; an acceptance for another
        // inviter, in contrast, is reported as not handled.
        EXPECT_TRUE(page.page()->HandleEvent(&created));
        EXPECT_TRUE(page.scope.application.friendMatchRaces.empty());
        // A push that starts no race must not cost the page its match, so the reservation is still
        // there.
        EXPECT_TRUE(page.page()->IsMatchAcquired());
    }
    // A page without a reserved match races nothing either, and a push without
    // a weather leaves the weather to the game.
    Page page;
    page.Open({Contact(L"b@c", L"bob")});
    // The same event is used twice: first without a reserved match, where nothing happens, and
    // then after bob's match was started, where it begins the race.
    auto created = Ro3ModeStatesTest::MakePush<PushEventCreateMatch>(
        {{"inviter", L"Ann"}, {"matchid", L"1000007"}, {"trackid", L"1"}});
    EXPECT_TRUE(page.page()->HandleEvent(created.get()));
    EXPECT_TRUE(page.scope.application.friendMatchRaces.empty());
    StartMatchWithBob(page);
    EXPECT_TRUE(page.page()->HandleEvent(created.get()));
    // The push has no weather, which is recorded as -1.
    EXPECT_EQ(page.scope.application.friendMatchRaces, (std::vector<std::vector<int32_t>>{{1, -1, 1000007}}));
}

TEST(StateCreateFriendMatch, WithAMatchReservedMovesInviteAndWithdrawAndTheLastPlayerLeavingReleasesIt)
{
    Page page;
    page.Open({Contact(L"b@c", L"bob"), Contact(L"c@c", L"cid")});
    page.page()->InvitePlayer(L"b@c");
    page.Press("invite");
    page.scope.Answer(page.menu, page.menu.GetAcquireFriendMatch(), "acquirefriendmatch;0;7\n");
    // With a match reserved, the move sends an invitation of its own at once, before any press of
    // "invite".
    page.page()->InvitePlayer(L"c@c");
    ASSERT_EQ(page.Top(), "Ro3.Menu::StateAddPlayerInvitation");
    EXPECT_EQ(page.LastRequest(), "command=addplayerinvitation&nick=cid&jid=c@c\n");
    page.scope.Answer(page.menu, page.menu.GetAddPlayerInvitation(), "addplayerinvitation;0\n");
    // The move takes a pointer to an entry of the page's own list, which the getter hands out as
    // const. Cid is the last entry because he sorts after bob.
    auto* cid = const_cast<Menu::StateCreateFriendMatch::PlayerEntry*>(&page.page()->GetInvitedPlayers().back());
    page.page()->MovePlayerToFriends(cid);
    ASSERT_EQ(page.Top(), "Ro3.Menu::StateRemovePlayerInvitation");
    EXPECT_EQ(page.LastRequest(), "command=removeplayerinvitation&nick=cid\n");
    page.scope.Answer(page.menu, page.menu.GetRemovePlayerInvitation(), "removeplayerinvitation;0\n");
    // Bob leaves the roster: he was the last invited player, so the match goes.
    page.page()->roster.entries = {Contact(L"c@c", L"cid")};
    // Cid was withdrawn above, so taking bob out at this event leaves nobody invited. The page
    // then gives the match back by itself.
    Xmpp::RosterChangedEvent changed(true);
    page.page()->HandleEvent(&changed);
    ASSERT_EQ(page.Top(), "Ro3.Menu::StateUnAcquireFriendMatch");
    EXPECT_EQ(page.LastRequest(), "command=unacquirefriendmatch\n");
    page.scope.Answer(page.menu, page.menu.GetUnAcquireFriendMatch(), "unacquirefriendmatch;0\n");
    // Looked at after the reply, when the page is on top again. Cid is still in the roster and
    // remains an available friend.
    EXPECT_FALSE(page.page()->IsMatchAcquired());
    EXPECT_TRUE(page.page()->GetInvitedPlayers().empty());
    EXPECT_EQ(page.Names(page.page()->GetAvailableFriends()), (std::vector<std::wstring>{L"cid"}));
}

TEST(StateCreateFriendMatch, AReservationWithNothingToSendPopsAtOnceAndLeavesThePageWithoutAMatch)
{
    Page page;
    page.Open({Contact(L"b@c", L"bob")});
    // This call and the one below go straight to the request states, without the page's own steps.
    // Each state leaves at once, so the page is on top again without an Answer.
    page.menu.GoToAcquireFriendMatch(2, L"", -1, 1, {L"bob"}, {L"b@c"});
    EXPECT_EQ(page.Top(), "Ro3.Menu::StateCreateFriendMatch");
    EXPECT_FALSE(page.page()->IsMatchAcquired());
    page.menu.GoToRemovePlayerInvitation(L"");
    EXPECT_EQ(page.Top(), "Ro3.Menu::StateCreateFriendMatch");
    // No flush shows that nothing was sent, which the state on top alone would not tell.
    EXPECT_EQ(page.scope.protocol->flushes, 0);
}

} // namespace StateCreateFriendMatchTestLocal
