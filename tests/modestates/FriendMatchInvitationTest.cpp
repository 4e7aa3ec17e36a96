/*
 * Follows one friend match invitation on the invited player's side, from the moment it is shown
 * until it is cancelled, refused or turned into a race. Server pushes change the player rows and
 * the state, while the accept and abort buttons put a further state on top that sends a command
 * and waits for the answer. The tests give that answer by hand and check which state is on top
 * afterwards. The race tests also need a profile and a track list, which InvitedPlayer lends to
 * the application of the Scope for as long as it lives.
 */
#include "modestates/CommonStates.h"

#include "app/config/AppConfig.h"
#include "modestates/CommonModeBase.h"
#include "modestates/ModeStatesTestSupport.h"
#include "gui/text/GuiText.h"
#include "net/protocol/PushEvents.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace FriendMatchInvitationTestLocal {

using namespace Ro3;
using namespace Ro3ModeStatesTest;

// Four rows, numbered 0 to 3, each with a nick and a status. The inviter takes row 0, which leaves
// three for the other players.
const char* kGui = "<gui>"
                   "<dialog id='background' width='1'/>"
                   "<dialog id='networkbox' width='0.5'><p id='networkbox_message'/><button id='cancel'/></dialog>"
                   "<dialog id='friendmatch_received' width='0.5'><p id='title'/><p id='countdown_title'/>"
                   "<p id='countdown'/><p id='text'/>"
                   "<p id='friendmatch_received_line_rep#'/><p id='friendmatch_received_line_rep#'/>"
                   "<p id='friendmatch_received_line_rep#'/><p id='friendmatch_received_line_rep#'/>"
                   "<p id='player_nick0'/><p id='player_status0'/>"
                   "<p id='player_nick1'/><p id='player_status1'/><p id='player_nick2'/><p id='player_status2'/>"
                   "<p id='player_nick3'/><p id='player_status3'/>"
                   "<button id='accept'/><button id='shop'/><button id='abort'/></dialog>"
                   "</gui>";

// The countdown text sets the time to answer, 2:00 or 120 s. In the heading, [username] is the
// place where the inviter's name goes.
const char* kStrings = "<strings><group><s id='countdown'>2:00</s><s id='friendmatch_received_text_canceled'>"
                       "Cancelled</s><s id='friendmatch_received_heading'>[username] invites you to a friend match</s>"
                       "</group></strings>";

// The common mode showing ann's invitation to bob and dan.
struct Shown {
    // The players are passed unsorted and with the inviter among them, so every test that uses
    // Shown starts from a list that had to be cleaned and sorted to bob, dan.
    Shown()
    {
        common.Initialize();
        common.OnActivation(nullptr);
        common.ShowFriendMatchInvitation(L"ann", 2, 4, {L"dan", L"ann", L"bob"}, {1, 1, 1}, 7);
        state = common.GetFriendMatchInvitation();
    }
    ~Shown() { common.OnDeactivation(); }

    // A missing element and an invisible one give the same marker, so an unused row cannot be
    // confused with an empty nick.
    std::wstring Nick(int32_t row)
    {
        auto* text = dynamic_cast<GuiText*>(
            FindElement(state->GetMainDialog(), ("player_nick" + std::to_string(row)).c_str()));
        return text != nullptr && text->IsVisible() ? text->GetText() : L"(hidden)";
    }
    // Reads the colour whether or not the row is visible.
    ColorRGBA NickColor(int32_t row)
    {
        auto* text = dynamic_cast<GuiText*>(
            FindElement(state->GetMainDialog(), ("player_nick" + std::to_string(row)).c_str()));
        return text != nullptr ? text->GetColor() : ColorRGBA();
    }

    CommonModeBase common;
    Ro3::Common::StateFriendMatchInvitation* state = nullptr;
};

// Ann was also in the player list but must appear only once, as inviter in row 0. The others
// follow by name, and with two of them the fourth row stays hidden.
TEST(FriendMatchInvitation, ShowsTheInviterAndTheSortedPlayersInTheirRows)
{
    Scope scope(kGui, kStrings);
    Shown shown;
    ASSERT_EQ(shown.common.GetTopState(), shown.state);
    EXPECT_EQ(shown.state->GetRowCount(), 4);
    EXPECT_FALSE(shown.common.IsIdle());
    EXPECT_EQ(shown.Nick(0), L"ann");
    EXPECT_EQ(shown.Nick(1), L"bob");
    EXPECT_EQ(shown.Nick(2), L"dan");
    EXPECT_EQ(shown.Nick(3), L"(hidden)");
    // Grey stands for state 1, a player who has neither accepted nor refused yet.
    EXPECT_EQ(shown.NickColor(1), ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f));
}

// The title says who invites, his name shown as it stands.
TEST(FriendMatchInvitation, TheTitleNamesTheInviter)
{
    struct Case {
        std::wstring inviter;
        std::wstring title;
    };
    // The second name contains a tag that is never closed. If the name were read as markup, the
    // tag would be missing from the drawn title.
    for (const Case& c : {Case{L"ann", L"ann invites you to a friend match"},
                          Case{L"<b>zoe", L"<b>zoe invites you to a friend match"}}) {
        Scope scope(kGui, kStrings);
        CommonModeBase common;
        common.Initialize();
        common.OnActivation(nullptr);
        common.ShowFriendMatchInvitation(c.inviter, 2, 4, {L"bob"}, {1}, 7);
        auto* title = dynamic_cast<GuiText*>(FindElement(common.GetFriendMatchInvitation()->GetMainDialog(), "title"));
        ASSERT_NE(title, nullptr);
        // The title is put together from its runs, because they hold the text left to draw after
        // any markup has been read.
        std::wstring drawn;
        for (const TextRun& run : title->GetRuns())
            drawn += run.text;
        EXPECT_EQ(drawn, c.title);
        common.OnDeactivation();
    }
}

// A push counts only if its inviter is ann. The players stay sorted after every change, so a
// player's row can move: row n shows the player at index n - 1.
TEST(FriendMatchInvitation, FollowsThePushesOfItsOwnInviterOnly)
{
    Scope scope(kGui, kStrings);
    Shown shown;
    auto joined = MakePush<PushEventPlayerJoined>({{"inviter", L"ann"}, {"nick", L"cy"}});
    auto accepted = MakePush<PushEventInvitationAccepted>({{"inviter", L"ann"}, {"nick", L"dan"}});
    auto refusedElsewhere = MakePush<PushEventInvitationRefused>({{"inviter", L"zoe"}, {"nick", L"bob"}});
    auto refused = MakePush<PushEventInvitationRefused>({{"inviter", L"ann"}, {"nick", L"bob"}});
    auto removed = MakePush<PushEventPlayerRemoved>({{"inviter", L"ann"}, {"nick", L"cy"}});
    EXPECT_TRUE(shown.state->HandleEvent(joined.get()));
    // Cy is sorted in between bob and dan, which moves dan from row 2 to row 3.
    EXPECT_EQ(shown.state->GetPlayers(), (std::vector<std::wstring>{L"bob", L"cy", L"dan"}));
    EXPECT_EQ(shown.Nick(2), L"cy");
    EXPECT_TRUE(shown.state->HandleEvent(accepted.get()));
    // Green marks dan's state 2. His colour is looked up in row 3, where cy's arrival has put him.
    EXPECT_EQ(shown.NickColor(3), ColorRGBA(0.14f, 0.7f, 0.27f, 1.0f));
    // Bob is in ann's list as well, but this refusal belongs to zoe's invitation, so his state
    // stays 1.
    EXPECT_FALSE(shown.state->HandleEvent(refusedElsewhere.get()));
    EXPECT_EQ(shown.state->GetPlayerStates(), (std::vector<int32_t>{1, 1, 2}));
    EXPECT_TRUE(shown.state->HandleEvent(refused.get()));
    EXPECT_EQ(shown.NickColor(1), ColorRGBA(0.9f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(shown.state->HandleEvent(removed.get()));
    // With cy gone, dan moves back up to row 2 and the last row is hidden again.
    EXPECT_EQ(shown.state->GetPlayers(), (std::vector<std::wstring>{L"bob", L"dan"}));
    EXPECT_EQ(shown.Nick(3), L"(hidden)");
}

TEST(FriendMatchInvitation, ACancelledInvitationStopsCountingAndAbortThenCloses)
{
    Scope scope(kGui, kStrings);
    Shown shown;
    EXPECT_DOUBLE_EQ(shown.state->GetCountdown(), 120.0);
    auto cancelled = MakePush<PushEventInvitationCancelled>({{"inviter", L"ann"}});
    EXPECT_TRUE(shown.state->HandleEvent(cancelled.get()));
    EXPECT_FALSE(shown.state->IsCounting());
    auto* text = dynamic_cast<GuiText*>(FindElement(shown.state->GetMainDialog(), "text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), L"Cancelled");
    // The time to answer goes with its label.
    EXPECT_FALSE(FindElement(shown.state->GetMainDialog(), "countdown")->IsVisible());
    EXPECT_FALSE(FindElement(shown.state->GetMainDialog(), "countdown_title")->IsVisible());
    auto* accept = dynamic_cast<GuiButton*>(FindElement(shown.state->GetMainDialog(), "accept"));
    ASSERT_NE(accept, nullptr);
    // There is nothing left to accept, so only abort still leads out of the dialog.
    EXPECT_TRUE(accept->IsDisabled());
    // No longer counting: abort closes the invitation without refusing it.
    shown.state->OnElementAction(FindElement(shown.state->GetMainDialog(), "abort"));
    EXPECT_EQ(shown.common.GetTopState(), nullptr);
    // Nothing was sent: the abort button refuses only while the invitation is counting, and a
    // cancelled one needs no refusal.
    EXPECT_TRUE(scope.protocol->sent.empty());
    EXPECT_TRUE(shown.common.IsIdle());
}

// Accepting takes two steps: the button sends the command through a state of its own, and only the
// server's answer marks the invitation as accepted.
TEST(FriendMatchInvitation, AnAcceptedInvitationStopsTheCountdown)
{
    Scope scope(kGui, kStrings);
    Shown shown;
    shown.state->OnElementAction(FindElement(shown.state->GetMainDialog(), "accept"));
    auto* accept = dynamic_cast<Ro3::Common::StateAcceptMatchInvitation*>(shown.common.GetTopState());
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(accept->GetInviter(), L"ann");
    EXPECT_EQ(accept->GetInventoryItemId(), -1);
    ASSERT_EQ(scope.protocol->sent.size(), 1u);
    EXPECT_EQ(scope.protocol->sent.back()->GetCommand(0)->GetName(), String("acceptmatchinvitation"));
    scope.Answer(shown.common, accept, "acceptmatchinvitation;0\n");
    // The invitation stays on screen after the acceptance, because the match itself starts later
    // with a push of its own.
    EXPECT_EQ(shown.common.GetTopState(), shown.state);
    EXPECT_TRUE(shown.state->IsAccepted());
    // Ten seconds pass after this value is read, and the countdown must not move. Otherwise an
    // accepted invitation could run out and be refused.
    const double left = shown.state->GetCountdown();
    shown.common.Update(10.0);
    EXPECT_DOUBLE_EQ(shown.state->GetCountdown(), left);
}

// The abort button of a counting invitation only starts the refusal. Whether the invitation closes
// depends on the server's answer, so both outcomes are played through.
TEST(FriendMatchInvitation, ARefusalThatWentThroughClosesTheInvitation)
{
    for (const bool fails : {false, true}) {
        Scope scope(kGui, kStrings);
        Shown shown;
        shown.state->OnElementAction(FindElement(shown.state->GetMainDialog(), "abort"));
        auto* refuse = dynamic_cast<Ro3::Common::StateRefuseMatchInvitation*>(shown.common.GetTopState());
        ASSERT_NE(refuse, nullptr);
        // The number after the command is the result: 0 for success, 14 here for a failure.
        scope.Answer(shown.common, refuse, fails ? "refusematchinvitation;14;\n" : "refusematchinvitation;0\n");
        if (fails) {
            // The error box waits; cancelling it leaves the invitation on screen.
            EXPECT_EQ(shown.common.GetTopState(), refuse);
            refuse->OnElementAction(FindElement(refuse->GetMainDialog(), "cancel"));
            EXPECT_EQ(shown.common.GetTopState(), shown.state);
        } else {
            // On success both states go, the refusal and the invitation beneath it.
            EXPECT_EQ(shown.common.GetTopState(), nullptr);
        }
    }
}

// The invited player's profile and the tracks the game knows.
struct InvitedPlayer {
    // Members are built in the order of their declaration, so the host exists before the profiles
    // take its address and outlives them on the way down.
    explicit InvitedPlayer(Scope& scope) : mScope(scope), profiles(&host), config(Tracks())
    {
        profiles.Load(ProfileTest::ParseDocument("<profiles active='b'><profile id='b'/></profiles>"));
        // The nickname makes the active profile bob, one of the players ann has invited.
        profiles.FindProfile("b")->SetNickname(L"bob");
        scope.application.profileConfig = &profiles;
        scope.application.appConfig = &config;
    }
    // The Scope is older and lives longer than this helper, so its application must not keep
    // pointers to members that are about to go.
    ~InvitedPlayer()
    {
        mScope.application.profileConfig = nullptr;
        mScope.application.appConfig = nullptr;
    }
    // Two tracks, so that a race on the wrong one can be told apart: 4 is ridge and 5 is bowl.
    static TiXmlDocument* Tracks()
    {
        auto* document = new TiXmlDocument();
        document->Parse("<appconfig><tracks><track id='4' name='ridge'/><track id='5' name='bowl'/></tracks>"
                        "</appconfig>");
        return document;
    }
    Profile* profile() { return profiles.FindProfile("b"); }

    Scope& mScope;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    AppConfig config;
};

// The race starts from the server's push, not from the acceptance. The invitation has to be on top
// again, with its answer received, before the match arrives.
TEST(FriendMatchInvitation, TheStartedMatchOfItsInviterIsRacedOnTheMatchsTrackUnderItsId)
{
    Scope scope(kGui, kStrings);
    InvitedPlayer player(scope);
    Shown shown;
    shown.state->OnElementAction(FindElement(shown.state->GetMainDialog(), "accept"));
    scope.Answer(shown.common, shown.common.GetTopState(), "acceptmatchinvitation;0\n");
    ASSERT_EQ(shown.common.GetTopState(), shown.state);
    // Another inviter's match is not this invitation's.
    auto elsewhere = MakePush<PushEventCreateMatch>(
        {{"inviter", L"zoe"}, {"matchid", L"1000003"}, {"trackid", L"4"}, {"weatherid", L"3"}});
    EXPECT_FALSE(shown.state->HandleEvent(elsewhere.get()));
    EXPECT_EQ(shown.common.GetTopState(), shown.state);
    EXPECT_TRUE(scope.application.friendMatchRaces.empty());
    auto created = MakePush<PushEventCreateMatch>(
        {{"inviter", L"ann"}, {"matchid", L"1000002"}, {"trackid", L"5"}, {"weatherid", L"3"}});
    EXPECT_TRUE(shown.state->HandleEvent(created.get()));
    EXPECT_EQ(shown.common.GetTopState(), nullptr);
    // The race gets track, weather and match id in this order, all taken from the push.
    EXPECT_EQ(scope.application.friendMatchRaces, (std::vector<std::vector<int32_t>>{{5, 3, 1000002}}));
    // The track id is translated into the name the profile stores: 5 is found in the track list as
    // bowl.
    EXPECT_EQ(player.profile()->GetSelectedTrack(), String("bowl"));
    EXPECT_EQ(player.profile()->GetSelectedRaceType(), 1);
}

// The push still counts as handled and the invitation closes, since its match is over for this
// player either way. Profile and track 5 are both available, so they are not what keeps the race
// from starting.
TEST(FriendMatchInvitation, AStartedMatchWithoutAUsableIdClosesTheInvitationButStartsNoRace)
{
    Scope scope(kGui, kStrings);
    InvitedPlayer player(scope);
    Shown shown;
    auto created = MakePush<PushEventCreateMatch>({{"inviter", L"ann"}, {"matchid", L"-4"}, {"trackid", L"5"}});
    EXPECT_TRUE(shown.state->HandleEvent(created.get()));
    EXPECT_EQ(shown.common.GetTopState(), nullptr);
    EXPECT_TRUE(scope.application.friendMatchRaces.empty());
}

} // namespace FriendMatchInvitationTestLocal
