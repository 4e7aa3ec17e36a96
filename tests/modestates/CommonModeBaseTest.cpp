/*
 * Checks how the common mode shares the screen between invitations, messages and popups that
 * arrive as server pushes. What cannot be shown at once waits in an invitation queue or a message
 * queue, and the mode's update releases it when the screen is free. The tests push events, let
 * time pass in frames of chosen length, pop the shown state by hand and look at the top state and
 * the queues. The later tests cover the invitation's countdown and player lists and the states
 * that send something. Each test builds its Scope before the mode, so the mode is taken down while
 * the Scope still exists.
 */
#include "modestates/CommonModeBase.h"

#include "modestates/CommonStates.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/PushEvents.h"
#include "support/LogCapture.h"
#include "gui/text/GuiText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace CommonModeBaseTestLocal {

using namespace Ro3;
using namespace Ro3ModeStatesTest;

// Holds the dialogs and elements the tests look up by id. A renamed id shows up as a null element
// in the tests that use it.
const char* kGui = "<gui>"
                   "<dialog id='background' width='1'/>"
                   "<dialog id='common_popup' width='0.3'><p id='header'/><p id='line1'/><p id='line2'/>"
                   "<button id='refuse'/></dialog>"
                   "<dialog id='clientmessage' width='0.5'><p id='clientmessage_sender'/>"
                   "<p id='clientmessage_message'/><button id='okay'/></dialog>"
                   "<dialog id='networkbox' width='0.5'><p id='networkbox_message'/><button id='cancel'/></dialog>"
                   "<dialog id='friendmatch_received' width='0.5'><p id='countdown'>1:30</p><p id='text'/>"
                   "<button id='accept'/><button id='shop'/><button id='abort'/></dialog>"
                   "</gui>";

// Reads as one minute and thirty seconds, the 90 s the countdown tests start from.
const char* kStrings = "<strings><group><s id='countdown'>1:30</s></group></strings>";

// The common mode, initialised and open.
struct Common {
    // The mode is initialised before it is activated, and it is active before the first event
    // arrives.
    Common()
    {
        mode.Initialize();
        mode.OnActivation(nullptr);
    }
    ~Common() { mode.OnDeactivation(); }

    void Push(Event* event) { mode.HandleEvent(event); }
    // The player list is made of pairs of nick and state, so the default stands for one player,
    // ann, in state 1.
    void Invite(const wchar_t* inviter, const wchar_t* players = L"((ann,1))")
    {
        auto event = MakePush<PushEventFriendMatchInvitation>(
            {{"nick", inviter}, {"trackid", L"4"}, {"racemode", L"2"}, {"invitedplayers", players}});
        Push(event.get());
    }
    void Message(const wchar_t* nick, const wchar_t* text, const wchar_t* type = L"1")
    {
        auto event = MakePush<PushEventMessageReceived>({{"nick", nick}, {"message", text}, {"type", type}});
        Push(event.get());
    }
    // Empty when nothing is on top and also when some other state is, so an empty result only says
    // that no invitation is on top.
    std::wstring ShownInviter()
    {
        StateMachineState* top = mode.GetTopState();
        auto* invitation = dynamic_cast<Ro3::Common::StateFriendMatchInvitation*>(top);
        return invitation != nullptr ? invitation->GetInviter() : L"";
    }
    // Frames of the length until the invitation of the inviter is on top; -1 when not within 20.
    int FramesUntilShown(const wchar_t* inviter, double frame)
    {
        // The frame runs before the check, so the smallest possible result is 1, even for an
        // invitation that was on top already.
        for (int frames = 1; frames <= 20; ++frames) {
            mode.Update(frame);
            if (ShownInviter() == inviter)
                return frames;
        }
        return -1;
    }

    CommonModeBase mode;
};

// The first invitation goes straight to the screen and never enters the queue, so three
// invitations leave two waiting. A queued one needs a free screen and also enough time since the
// last.
TEST(CommonModeBase, QueuedInvitationsComeOneAtATimeAtLeastAQuarterSecondApart)
{
    Scope scope(kGui);
    Common common;
    common.Invite(L"ann");
    EXPECT_EQ(common.ShownInviter(), L"ann");
    EXPECT_FALSE(common.mode.IsIdle());
    common.Invite(L"bob");
    common.Invite(L"cy");
    ASSERT_EQ(common.mode.GetInvitationQueue().size(), 2u);
    // Nothing is released while an invitation is on screen, however long.
    common.mode.Update(1.0);
    EXPECT_EQ(common.ShownInviter(), L"ann");

    // Popping only frees the screen. The next invitation comes from a later update, not from the
    // pop itself.
    common.mode.PopState();
    EXPECT_TRUE(common.mode.IsIdle());
    // 0.1 + 0.1 + 0.1 s pass before the timer reads at least 0.25 s.
    EXPECT_EQ(common.FramesUntilShown(L"bob", 0.1), 4);
    EXPECT_EQ(common.mode.GetInvitationQueue().size(), 1u);
    common.mode.PopState();
    // A frame of no length lets the mode update without any time passing, which shows that a free
    // screen alone does not release cy.
    common.mode.Update(0.0);
    EXPECT_EQ(common.ShownInviter(), L"");
    EXPECT_EQ(common.FramesUntilShown(L"cy", 0.1), 3);
    EXPECT_TRUE(common.mode.GetInvitationQueue().empty());
}

// A waiting invitation has to be kept up to date, since it may be shown long after the server sent
// it. Pushes are matched to it by inviter, and then by nick within its player list.
TEST(CommonModeBase, QueuedInvitationsFollowTheServersPushes)
{
    Scope scope(kGui);
    Common common;
    common.Invite(L"ann");
    common.Invite(L"bob", L"((dan,1),(eve,1))");
    common.Invite(L"cy");
    ASSERT_EQ(common.mode.GetInvitationQueue().size(), 2u);

    auto joined = MakePush<PushEventPlayerJoined>({{"inviter", L"bob"}, {"nick", L"fay"}});
    auto accepted = MakePush<PushEventInvitationAccepted>({{"inviter", L"bob"}, {"nick", L"dan"}});
    auto refused = MakePush<PushEventInvitationRefused>({{"inviter", L"bob"}, {"nick", L"eve"}});
    auto removed = MakePush<PushEventPlayerRemoved>({{"inviter", L"bob"}, {"nick", L"fay"}});
    auto unknown = MakePush<PushEventInvitationAccepted>({{"inviter", L"bob"}, {"nick", L"zed"}});
    auto cancelled = MakePush<PushEventInvitationCancelled>({{"inviter", L"cy"}});
    // Called directly instead of through Push, because the return value tells whether a queued
    // invitation took the event.
    EXPECT_TRUE(common.mode.OnFriendMatchEvent(joined.get()));
    EXPECT_TRUE(common.mode.OnFriendMatchEvent(accepted.get()));
    EXPECT_TRUE(common.mode.OnFriendMatchEvent(refused.get()));
    // A reference into the queue, so it shows the effect of the pushes that follow. It is not used
    // after the cancellation, which removes an entry from the queue.
    const CommonModeBase::Invitation& bob = common.mode.GetInvitationQueue().front();
    EXPECT_EQ(bob.players, (std::vector<std::wstring>{L"dan", L"eve", L"fay"}));
    // The states run parallel to the players: accepting turned dan's 1 into 2, refusing turned
    // eve's into 3, and fay joined with 1.
    EXPECT_EQ(bob.states, (std::vector<int32_t>{2, 3, 1}));
    EXPECT_TRUE(common.mode.OnFriendMatchEvent(removed.get()));
    // The inviter is known but zed is not on his list, so nothing changes and the event counts as
    // not taken.
    EXPECT_FALSE(common.mode.OnFriendMatchEvent(unknown.get()));
    EXPECT_EQ(bob.players, (std::vector<std::wstring>{L"dan", L"eve"}));

    // A cancelled invitation goes before it is ever shown.
    EXPECT_TRUE(common.mode.OnFriendMatchEvent(cancelled.get()));
    ASSERT_EQ(common.mode.GetInvitationQueue().size(), 1u);
    common.mode.PopState();
    // One frame of 0.25 s is just enough waiting time, so the invitation appears in the second
    // frame. It would take four frames of 0.1 s.
    EXPECT_EQ(common.FramesUntilShown(L"bob", 0.25), 2);
    EXPECT_EQ(common.FramesUntilShown(L"cy", 0.25), -1);
}

// The first message finds a free screen and is shown at once. Its tags come through as plain
// characters, both in the state and in the text element.
TEST(CommonModeBase, AMessageIsShownOnceAndTypeZeroNever)
{
    Scope scope(kGui);
    Common common;
    common.Message(L"ann", L"<b>hi</b>");
    auto* received = dynamic_cast<StateMessageReceived*>(common.mode.GetTopState());
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->GetMessage(), L"<b>hi</b>");
    auto* text = dynamic_cast<GuiText*>(FindElement(received->GetMainDialog(), "clientmessage_message"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), L"<b>hi</b>");

    // Ann's message is still on screen, so bob's have to wait. The repeated text is queued once
    // and the one of type 0 not at all, which leaves one entry out of three.
    common.Message(L"bob", L"again");
    common.Message(L"bob", L"again");
    common.Message(L"bob", L"silent", L"0");
    ASSERT_EQ(common.mode.GetMessageQueue().size(), 1u);
    common.mode.PopState();
    // A single short frame is enough here: unlike invitations, messages have no quarter of a
    // second to wait.
    common.mode.Update(0.1);
    received = dynamic_cast<StateMessageReceived*>(common.mode.GetTopState());
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->GetSender(), L"bob");
    EXPECT_TRUE(common.mode.GetMessageQueue().empty());
    common.mode.PopState();
    // The screen is free again, and a second copy of bob's message would come up in this frame.
    common.mode.Update(0.1);
    EXPECT_EQ(common.mode.GetTopState(), nullptr);

    // During a race every message waits.
    scope.system.SetSharedFlag(true);
    common.Message(L"cy", L"later");
    common.mode.Update(0.1);
    EXPECT_EQ(common.mode.GetTopState(), nullptr);
    scope.system.SetSharedFlag(false);
    common.mode.Update(0.1);
    EXPECT_NE(dynamic_cast<StateMessageReceived*>(common.mode.GetTopState()), nullptr);
}

// Ann's invitation occupies the screen, so bob's is queued, and the flag holds back the messages.
// Cy's two texts differ, so both are kept: the same sender alone does not make a duplicate.
TEST(CommonModeBase, LoggingOutEmptiesBothQueues)
{
    Scope scope(kGui);
    Common common;
    common.Invite(L"ann");
    common.Invite(L"bob");
    scope.system.SetSharedFlag(true);
    common.Message(L"cy", L"one");
    common.Message(L"cy", L"two");
    ASSERT_EQ(common.mode.GetInvitationQueue().size(), 1u);
    ASSERT_EQ(common.mode.GetMessageQueue().size(), 2u);
    UserLoggedOutEvent loggedOut;
    common.mode.HandleEvent(&loggedOut);
    EXPECT_TRUE(common.mode.GetInvitationQueue().empty());
    EXPECT_TRUE(common.mode.GetMessageQueue().empty());
}

TEST(CommonModeBase, APopupShowsForFiveSecondsAndItsStateThenPops)
{
    Scope scope(kGui);
    Common common;
    common.mode.ShowPopups(L"<red>ann</red>", L"line one", L"");
    StatePopup* popup = common.mode.GetPopup();
    ASSERT_EQ(common.mode.GetTopState(), popup);
    // The empty last line does not hold the popup back, and nothing is left pending because it was
    // shown at once.
    ASSERT_EQ(popup->GetShownPopups().size(), 1u);
    auto* header = dynamic_cast<GuiText*>(FindElement(popup->GetShownPopups().front().dialog, "header"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetText(), L"<red>ann</red>");
    EXPECT_FALSE(popup->HasPending());

    // Five frames of one second bring the popup exactly to its limit, where it is still shown. The
    // sixth removes it.
    for (int second = 0; second < 5; ++second)
        common.mode.Update(1.0);
    EXPECT_EQ(popup->GetShownPopups().size(), 1u);
    common.mode.Update(1.0);
    EXPECT_TRUE(popup->GetShownPopups().empty());
    // The dialog goes one frame before its state: the emptied state is still on top here and is
    // popped by the next update.
    EXPECT_EQ(common.mode.GetTopState(), popup);
    common.mode.Update(1.0);
    EXPECT_EQ(common.mode.GetTopState(), nullptr);
}

// Busy keeps the invitation off the screen although nothing else is shown. The popup only
// announces it, with the inviter's name as header, while the invitation itself waits in the queue.
TEST(CommonModeBase, AnInvitationWhileBusyIsQueuedAndAnnouncedByAPopup)
{
    Scope scope(kGui);
    Common common;
    common.mode.SetBusy(true, false);
    common.Invite(L"bob");
    ASSERT_EQ(common.mode.GetInvitationQueue().size(), 1u);
    StatePopup* popup = common.mode.GetPopup();
    ASSERT_EQ(common.mode.GetTopState(), popup);
    auto* header = dynamic_cast<GuiText*>(FindElement(popup->GetShownPopups().front().dialog, "header"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetText(), L"bob");
    // The popup's refuse button refuses the queued invitation and drops it.
    popup->OnElementAction(FindElement(popup->GetShownPopups().front().dialog, "refuse"));
    EXPECT_TRUE(common.mode.GetInvitationQueue().empty());
    // Dropping the queue entry is not enough, the inviter has to be told. The refusal is a state
    // of its own that sends its command as soon as it is shown.
    auto* refuse = dynamic_cast<Ro3::Common::StateRefuseMatchInvitation*>(common.mode.GetTopState());
    ASSERT_NE(refuse, nullptr);
    EXPECT_EQ(refuse->GetInviter(), L"bob");
    EXPECT_EQ(refuse->GetInvitationType(), 1);
    ASSERT_FALSE(scope.protocol->sent.empty());
    EXPECT_EQ(scope.protocol->sent.back()->GetCommand(0)->GetName(), String("refusematchinvitation"));
}

TEST(CommonModeBase, TheInvitationCountsDownFromItsDialogsText)
{
    struct Case {
        const char* gui;
        const char* strings;
        double expected;
    };
    // The string table decides over the text written in the dialog: 1:30 gives 1 * 60 + 30 = 90 s,
    // while "soon" cannot be read as a time and gives the default of 120 s. A dialog without a
    // countdown element gets the same default.
    const Case cases[] = {
        {kGui, kStrings, 90.0},
        {kGui, "<strings><group><s id='countdown'>soon</s></group></strings>", 120.0},
        {"<gui><dialog id='background' width='1'/><dialog id='friendmatch_received' width='0.5'/></gui>", kStrings,
         120.0},
    };
    for (const Case& c : cases) {
        Scope scope(c.gui, c.strings);
        Common common;
        common.Invite(L"ann");
        auto* invitation = common.mode.GetFriendMatchInvitation();
        ASSERT_EQ(common.mode.GetTopState(), invitation);
        EXPECT_DOUBLE_EQ(invitation->GetCountdown(), c.expected);
        EXPECT_TRUE(invitation->IsCounting());
    }
}

// Running out has the same effect as refusing by hand: the refusal goes out in the name of the
// inviter.
TEST(CommonModeBase, AnInvitationThatRunsOutIsRefused)
{
    Scope scope(kGui, kStrings);
    Common common;
    common.Invite(L"ann");
    auto* invitation = common.mode.GetFriendMatchInvitation();
    common.mode.Update(30.5);
    auto* countdown = dynamic_cast<GuiText*>(FindElement(invitation->GetMainDialog(), "countdown"));
    ASSERT_NE(countdown, nullptr);
    // 90 - 30.5 leaves 59.5 s, and the fraction is cut off, not rounded up to a minute.
    EXPECT_EQ(countdown->GetText(), L"00:59");
    common.mode.Update(60.0);
    EXPECT_FALSE(invitation->IsCounting());
    // Another 60 s go beyond the 59.5 s left. The display stops at zero instead of going negative.
    EXPECT_EQ(countdown->GetText(), L"00:00");
    auto* refuse = dynamic_cast<Ro3::Common::StateRefuseMatchInvitation*>(common.mode.GetTopState());
    ASSERT_NE(refuse, nullptr);
    EXPECT_EQ(refuse->GetInviter(), L"ann");
}

TEST(CommonModeBase, UnequalPlayerListsLeaveOnlyTheInviter)
{
    Scope scope(kGui);
    Common common;
    auto* invitation = common.mode.GetFriendMatchInvitation();
    invitation->SetInviter(L"ann");
    LogCapture log;
    // Two players but only one state: the lists cannot be paired, so both are emptied and the
    // mismatch is logged once.
    invitation->SetPlayerInfo({L"bob", L"cy"}, {1});
    EXPECT_TRUE(invitation->GetPlayers().empty());
    EXPECT_TRUE(invitation->GetPlayerStates().empty());
    EXPECT_EQ(log.Count("StateFriendMatchInvitation::SetPlayerInfo: unequal quantities"), 1);

    // The inviter ann is in this list too and has to drop out together with her state 2. Sorting
    // moves the states along with the names: bob keeps 3, dan 2 and eve 1.
    invitation->SetPlayerInfo({L"eve", L"ann", L"bob", L"dan"}, {1, 2, 3, 2});
    invitation->SortPlayers();
    EXPECT_EQ(invitation->GetPlayers(), (std::vector<std::wstring>{L"bob", L"dan", L"eve"}));
    EXPECT_EQ(invitation->GetPlayerStates(), (std::vector<int32_t>{3, 2, 1}));
    // The chat states follow the length of the player list and start at 0.
    EXPECT_EQ(invitation->GetChatStates(), (std::vector<int32_t>{0, 0, 0}));
}

TEST(CommonModeBase, AGameMessageGoesToThePlayerThroughTheSendMessageState)
{
    Ro3ModeStatesTest::Scope scope(kGui);
    Common common;
    common.mode.SendGameMessage(L"cy", L"join the chat");
    Ro3::StateSendMessage* state = common.mode.GetSendMessage();
    ASSERT_EQ(common.mode.GetTopState(), state);
    EXPECT_EQ(state->GetReceiver(), L"cy");
    EXPECT_EQ(state->GetMessage(), L"join the chat");
    ASSERT_EQ(scope.protocol->sent.size(), 1u);
    EXPECT_EQ(scope.protocol->sent.back()->GetCommand(0)->GetName(), Ro3::String("sendmessage"));
}

} // namespace CommonModeBaseTestLocal

namespace CommonModeBaseTestLocal {

// With nothing to send through, the call must not leave a state on the screen waiting, nor flush
// the protocol.
TEST(CommonModeBase, SendingAchievementsWithoutAManagerEndsAtOnce)
{
    Ro3ModeStatesTest::Scope scope(kGui);
    Common common;
    common.mode.SendAchievements();
    EXPECT_EQ(common.mode.GetTopState(), nullptr);
    EXPECT_EQ(scope.protocol->flushes, 0);
}

TEST(CommonModeBase, SendingAMessageWaitsForTheReceiversEcho)
{
    Ro3ModeStatesTest::Scope scope(kGui);
    Common common;
    common.mode.SendMessage(L"bob", L"hello");
    ASSERT_EQ(common.mode.GetTopState(), common.mode.GetSendMessage());
    ASSERT_EQ(scope.protocol->sent.size(), 1u);
    EXPECT_EQ(scope.protocol->sent.back()->GetCommand(0)->GetName(), Ro3::String("sendmessage"));
    // Only the receiver's echo (type 0 or 2) ends the wait.
    Ro3::StateSendMessage* state = common.mode.GetSendMessage();
    // The first event has a fitting type but another nick, the second the right nick but type 1.
    // The third fits in both and ends the wait although its text is not the one sent, so the text
    // is not compared.
    auto other = MakePush<Ro3::PushEventMessageReceived>({{"nick", L"cy"}, {"message", L"x"}, {"type", L"2"}});
    auto chat = MakePush<Ro3::PushEventMessageReceived>({{"nick", L"bob"}, {"message", L"x"}, {"type", L"1"}});
    auto echo = MakePush<Ro3::PushEventMessageReceived>({{"nick", L"bob"}, {"message", L"x"}, {"type", L"2"}});
    state->HandleEvent(other.get());
    state->HandleEvent(chat.get());
    EXPECT_EQ(common.mode.GetTopState(), state);
    EXPECT_TRUE(state->HandleEvent(echo.get()));
    EXPECT_EQ(common.mode.GetTopState(), nullptr);
}

} // namespace CommonModeBaseTestLocal
