/*
 * Feeds the chat manager the messages a chat program would send and checks the result in two
 * places: the model it keeps (login state, own entry, roster, group races) and the words it sends
 * back over the link. ChatWorld supplies the manager, the player and a peer at the other end.
 * Tests that check sent words connect first; several others feed messages with no connection at
 * all. A string travels as its character count, a space and its text. Each test builds its own
 * ChatWorld, so the feeds of one test are the whole history behind its expectations.
 */
#include "chat/XmppManager.h"

#include "chat/ChatWorld.h"
#include "chat/XmppRegistrationAnswers.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace XmppManagerTestLocal {

using Ro3::XmppManager;
using Ro3::XmppRosterEntry;
using Ro3ChatTest::ChatWorld;
using Ro3ChatTest::EntryFields;
using Ro3ChatTest::PollUntil;
using Ro3ChatTest::S;

TEST(XmppManagerTest, PairingGoesFromIdleToWaitingToPaired)
{
    ChatWorld world;
    world.GameLogin(true);
    ASSERT_TRUE(world.Connect());
    EXPECT_EQ(world.manager->GetLoginState(), XmppManager::LOGIN_IDLE);
    world.Feed(L"version 1");
    // With a game login in place, a chat user reported with check value 1 makes the manager send
    // auth and wait for the answer.
    world.Feed(L"userLoggedIn 1 " + EntryFields(L"me@chat", L"Me", 4, 1));
    EXPECT_EQ(world.manager->GetLoginState(), XmppManager::LOGIN_WAITING);
    EXPECT_TRUE(world.manager->IsChatUserLoggedIn());
    std::string sent;
    ASSERT_TRUE(world.WaitSent(sent));
    // Three counted strings: 5 for Skier, 3 for Ski, then an empty one, written as 0 and the space
    // that follows each count. That last space belongs to the expected text.
    EXPECT_EQ(sent, "auth 5 Skier 3 Ski 0 ");
    // The same chat user again neither resets nor sends auth again.
    world.Feed(L"userLoggedIn 1 " + EntryFields(L"me@chat", L"Me", 4, 1));
    EXPECT_TRUE(world.NothingSent());
    // The answer carries the own entry again, and its name replaces the one from userLoggedIn.
    world.Feed(L"authSuccess " + EntryFields(L"me@chat", L"Me Myself", 4, 1));
    EXPECT_EQ(world.manager->GetLoginState(), XmppManager::LOGIN_PAIRED);
    EXPECT_EQ(world.manager->GetOwnEntry().name, L"Me Myself");
    EXPECT_TRUE(world.manager->TakeOwnEntryChanged());
    // Taking the flag also clears it, so one change is reported once.
    EXPECT_FALSE(world.manager->TakeOwnEntryChanged());
}

// GameLogin is not called here, so there is no game user to pair the chat user with and the
// manager stays idle instead of sending auth.
TEST(XmppManagerTest, WithoutAGameLoginTheChatUserLeadsToIdleAndNoAuth)
{
    ChatWorld world;
    ASSERT_TRUE(world.Connect());
    world.Feed(L"userLoggedIn 1 " + EntryFields(L"me@chat", L"Me", 4, 1));
    EXPECT_EQ(world.manager->GetLoginState(), XmppManager::LOGIN_IDLE);
    EXPECT_TRUE(world.NothingSent());
    // A check value other than 1 is a version error.
    world.Feed(L"userLoggedIn 2 " + EntryFields(L"other", L"O", 4, 1));
    EXPECT_EQ(world.manager->GetLoginState(), XmppManager::LOGIN_VERSION_ERROR);
}

TEST(XmppManagerTest, AnotherGameNicknameResetsTheRosterAndSendsAuthAgain)
{
    ChatWorld world;
    world.GameLogin(true);
    ASSERT_TRUE(world.Connect());
    world.Feed(L"userLoggedIn 1 " + EntryFields(L"me@chat", L"Me", 4, 1));
    std::string sent;
    ASSERT_TRUE(world.WaitSent(sent));
    world.Feed(L"fullRoster " + EntryFields(L"a", L"Ann", 4, 1));
    ASSERT_EQ(world.manager->GetRoster().size(), 1u);
    // Nothing is fed between this change and the next auth: the new nickname alone ends the old
    // pairing, which empties the roster and starts another auth.
    world.Player().SetNickname(L"Racer");
    ASSERT_TRUE(world.WaitSent(sent));
    EXPECT_EQ(sent, "auth 5 Racer 3 Ski 0 ");
    EXPECT_TRUE(world.manager->GetRoster().empty());
    // The game logout tells the chat program and returns to idle.
    world.GameLogin(false);
    ASSERT_TRUE(world.WaitSent(sent));
    EXPECT_EQ(sent, "userLoggedOut");
    EXPECT_EQ(world.manager->GetLoginState(), XmppManager::LOGIN_IDLE);
}

// LoginUserById works in two stages. It first sends the password kept with the player; when
// loginFailedById comes back for the same id, it forgets that one and sends the game password.
TEST(XmppManagerTest, LoginByIdTriesTheCachedPasswordThenTheGamePasswordAndNeverLogsThem)
{
    ChatWorld world;
    world.Player().SetCred(L"cachedpw");
    ASSERT_TRUE(world.Connect());
    // Opened before the first attempt, so the checks at the end cover both passwords.
    LogCapture log(Ro3::gLogXmpp);
    world.manager->LoginUserById(42);
    std::string sent;
    ASSERT_TRUE(world.WaitSent(sent));
    EXPECT_EQ(sent, "loginUserById 42 8 cachedpw");
    EXPECT_TRUE(log.Contains("LoginUserById: try cached pwd"));
    world.Feed(L"loginFailedById 42");
    EXPECT_EQ(world.Player().GetCred(), L"");
    ASSERT_TRUE(world.WaitSent(sent));
    EXPECT_EQ(sent, "loginUserById 42 6 gamepw");
    EXPECT_TRUE(log.Contains("LoginUserById: try game user pwd"));
    // Accepted: only now is the password kept as the chat's.
    EXPECT_EQ(world.Player().GetCred(), L"");
    // The entry's id is the pending number written as text, which tells the manager that the login
    // it asked for was accepted.
    world.Feed(L"userLoggedIn 1 " + EntryFields(L"42", L"Me", 4, 1));
    EXPECT_EQ(world.Player().GetCred(), L"gamepw");
    // -1 means that no login by id is under way.
    EXPECT_EQ(world.manager->GetPendingChatUserId(), -1);
    // The count is masked along with the password: "8 cachedpw" and "6 gamepw" would both be
    // logged as "3 ***", so the log does not give away the length either.
    EXPECT_TRUE(log.Contains("out: loginUserById 42 3 ***"));
    EXPECT_FALSE(log.Contains("cachedpw"));
    EXPECT_FALSE(log.Contains(L"gamepw"));
}

// No password is kept with the player here, so the first attempt already uses the game password
// and nothing is left to try after it fails.
TEST(XmppManagerTest, AFailureWithTheGamePasswordEndsTheAttempt)
{
    ChatWorld world;
    ASSERT_TRUE(world.Connect());
    world.manager->LoginUserById(9);
    std::string sent;
    ASSERT_TRUE(world.WaitSent(sent));
    {
        LogCapture log;
        // A failure for another id is logged and leaves the pending attempt for id 9 as it was.
        world.Feed(L"loginFailedById 10");
        EXPECT_TRUE(log.Contains("XmppManager::ReceivedLoginFailedById: mismatching xmpp user ids"));
        EXPECT_EQ(world.manager->GetPendingChatUserId(), 9);
    }
    world.Feed(L"loginFailedById 9");
    EXPECT_EQ(world.manager->GetPendingChatUserId(), -1);
    EXPECT_TRUE(world.NothingSent());
}

// The wanted id has to outlast the logout: LoginUserById(5) sends logoutUser first, and the login
// itself follows when the chat program confirms with userLoggedOut.
TEST(XmppManagerTest, LoginByIdWhileAChatUserIsLoggedInOnlyLogsOutFirst)
{
    ChatWorld world;
    ASSERT_TRUE(world.Connect());
    world.Feed(L"userLoggedIn 1 " + EntryFields(L"old", L"Old", 4, 1));
    world.manager->LoginUserById(5);
    std::string sent;
    ASSERT_TRUE(world.WaitSent(sent));
    EXPECT_EQ(sent, "logoutUser");
    // The user counts as logged out once the request is sent, before the confirmation arrives.
    EXPECT_FALSE(world.manager->IsChatUserLoggedIn());
    world.Feed(L"userLoggedOut");
    ASSERT_TRUE(world.WaitSent(sent));
    // "loginUserById 5 " is 16 characters long; the password behind it is not what this test is
    // about.
    EXPECT_EQ(sent.substr(0, 16), "loginUserById 5 ");
}

TEST(XmppManagerTest, RosterSortsUnreadThenStrangersLastThenOnlineThenRequestsBeforeFriendsThenName)
{
    ChatWorld world;
    // Fed in reverse of the expected order.
    world.Feed(L"fullRoster " + EntryFields(L"stranger", L"aaa", 5, 1) + L" " +
               EntryFields(L"offline-friend", L"Bea", 4, 0) + L" " + EntryFields(L"offline-asks", L"Zed", 0, 0) +
               L" " + EntryFields(L"online-friend-b", L"bob", 4, 1) + L" " +
               EntryFields(L"online-friend-a", L"Al", 4, 1) + L" " + EntryFields(L"online-requested", L"Zoe", 1, 2) +
               L" " + EntryFields(L"unread", L"Yan", 5, 0));
    // This lifts an offline entry of relation 5 to the top. The other entry of relation 5 ends
    // last although it is online and its name sorts first, so unread outranks relation, and
    // relation outranks presence and name.
    world.Feed(L"message " + S(L"unread") + L" " + S(L"hi"));
    std::vector<std::wstring> ids;
    for (const XmppRosterEntry& entry : world.manager->GetRoster())
        ids.push_back(entry.id);
    // In the middle, presence decides before relation, and relation before name: Zoe (1) precedes
    // Al (4), Zed (0) precedes Bea (4), and Al precedes bob, who has the same relation and
    // presence.
    const std::vector<std::wstring> expected = {L"unread",          L"online-requested", L"online-friend-a",
                                                L"online-friend-b", L"offline-asks",     L"offline-friend",
                                                L"stranger"};
    EXPECT_EQ(ids, expected);
}

// A request's text goes on from the asker's name, which the panel that shows
// it does not show beside it; a name changed later is the one it says.
TEST(XmppManagerTest, AFriendshipRequestNamesTheAsker)
{
    ChatWorld world;
    world.Feed(L"fullRoster " + EntryFields(L"a", L"Ann", 0, 1));
    EXPECT_EQ(world.manager->GetRoster()[0].statusText, L"Ann asks you");
    world.Feed(L"entryUpdated " + EntryFields(L"a", L"Anna", 0, 1));
    EXPECT_EQ(world.manager->GetRoster()[0].statusText, L"Anna asks you");
}

// Relation 4 with presence 0 and no status text reads "offline" and dims the picture to 0.3;
// presence 1 brings it back to 1.0.
TEST(XmppManagerTest, EntryUpdatesKeepTheConversationAndRemovalsDropTheEntry)
{
    ChatWorld world;
    world.Feed(L"fullRoster " + EntryFields(L"a", L"Ann", 4, 0));
    EXPECT_EQ(world.manager->GetRoster()[0].statusText, L"offline");
    EXPECT_FLOAT_EQ(world.manager->GetRoster()[0].picture.alphaFactor, 0.3f);
    world.Feed(L"message " + S(L"a") + L" " + S(L"hi"));
    world.Feed(L"entryUpdated " + EntryFields(L"a", L"Anna", 4, 1, {}, L"racing"));
    // This reference points into the roster, so it is read before the next Feed, which may change
    // the roster.
    const XmppRosterEntry& entry = world.manager->GetRoster()[0];
    EXPECT_EQ(entry.name, L"Anna");
    EXPECT_EQ(entry.statusText, L"racing");
    EXPECT_FLOAT_EQ(entry.picture.alphaFactor, 1.0f);
    EXPECT_EQ(entry.chatLines.size(), 1u);
    // Adding an id already listed and updating an unknown one both change nothing: there is still
    // one entry, and it is still called Anna.
    world.Feed(L"entryAdded " + EntryFields(L"a", L"Dup", 4, 1));
    world.Feed(L"entryUpdated " + EntryFields(L"nobody", L"N", 4, 1));
    ASSERT_EQ(world.manager->GetRoster().size(), 1u);
    EXPECT_EQ(world.manager->GetRoster()[0].name, L"Anna");
    world.Feed(L"entryRemoved " + S(L"a"));
    EXPECT_TRUE(world.manager->GetRoster().empty());
}

TEST(XmppManagerTest, ALostLinkResetsTheModelAndTheNextConnectionAsksForTheVersionAgain)
{
    ChatWorld world;
    world.GameLogin(true);
    // Several rounds on one manager show that a reset leaves nothing behind that would spoil the
    // next connection.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(world.Connect());
        world.Feed(L"userLoggedIn 1 " + EntryFields(L"me", L"Me", 4, 1));
        world.Feed(L"authSuccess " + EntryFields(L"me", L"Me", 4, 1));
        world.Feed(L"fullRoster " + EntryFields(L"a", L"Ann", 4, 1));
        world.Feed(L"groupRace 1 7 3 2 " + S(L"G") + L" 1700000000000 60 0 0 " + S(L""));
        ASSERT_EQ(world.manager->GetLoginState(), XmppManager::LOGIN_PAIRED);
        world.peer.Drop();
        // The manager notices the dropped link during Update, so it has to be run until it does.
        ASSERT_TRUE(PollUntil([&] { world.manager->Update(0.016); }, [&] { return !world.manager->IsLinkConnected(); }));
        EXPECT_EQ(world.manager->GetLoginState(), XmppManager::LOGIN_IDLE);
        EXPECT_TRUE(world.manager->GetRoster().empty());
        EXPECT_TRUE(world.manager->GetGroupRaces().empty());
        EXPECT_FALSE(world.manager->IsChatUserLoggedIn());
        // Text received in this round must not be taken for the next round's.
        world.peer.received.clear();
    }
}

TEST(XmppManagerTest, SearchWithAPlatformIndexOutsideTheListIsRefused)
{
    ChatWorld world;
    ASSERT_TRUE(world.Connect());
    // The fields come in threes of number, key and label: (2, ski, Ski) and (0, all, x). The
    // second gets a text key as its label instead of the "x" it came with.
    world.Feed(L"searchFields 2 " + S(L"ski") + L" " + S(L"Ski") + L" 0 " + S(L"all") + L" " + S(L"x"));
    ASSERT_EQ(world.manager->GetSearchKeys().size(), 2u);
    EXPECT_EQ(world.manager->GetSearchLabels()[1], L"xmpp_platform_all");
    // Two platforms make 0 and 1 the valid indexes; these are the nearest values on either side.
    for (int32_t index : {-1, 2}) {
        LogCapture log;
        world.manager->SendSearch(L"bob", index);
        EXPECT_TRUE(log.Contains("XmppManager::SendSearch: platform index out of bound"));
    }
    // Index 0 picks the first three, so its number 2 and key "ski" go out ahead of the name.
    world.manager->SendSearch(L"bob", 0);
    std::string sent;
    ASSERT_TRUE(world.WaitSent(sent));
    EXPECT_EQ(sent, "search 2 3 ski 3 bob");
}

// Keeps both kinds of answer in one list so that their order can be checked too. Register results
// are stored 10 higher: a register result of 1 becomes 11 and cannot be mistaken for a name
// check's 1.
class RecordingAnswers : public Ro3::XmppRegistrationAnswers {
public:
    void OnCheckUserNameResult(int32_t result, const std::wstring& name) override { answers.push_back({result, name}); }
    void OnRegisterResult(int32_t result, const std::wstring& name) override { answers.push_back({result + 10, name}); }
    std::vector<std::pair<int32_t, std::wstring>> answers;
};

TEST(XmppManagerTest, RegistrationAnswersGoToTheWaitingStateOrAreDroppedWithALine)
{
    ChatWorld world;
    {
        LogCapture log(Ro3::gLogXmpp);
        world.Feed(L"regUsernameAvailable 1 " + S(L"neo"));
        world.Feed(L"regSuccess 1 " + S(L"neo"));
        EXPECT_TRUE(log.Contains("ReceivedRegUsernameAvailable: no chat-name state waits, answer dropped"));
        EXPECT_TRUE(log.Contains("ReceivedRegSuccess: no chat-name state waits, answer dropped"));
    }
    RecordingAnswers answers;
    world.manager->SetRegistrationAnswers(&answers);
    // The name contains a space and still arrives whole, because it is read by its count of 7.
    world.Feed(L"regUsernameAvailable 0 " + S(L"neo one"));
    world.Feed(L"regSuccess 1 " + S(L"neo"));
    ASSERT_EQ(answers.answers.size(), 2u);
    EXPECT_EQ(answers.answers[0], std::make_pair(0, std::wstring(L"neo one")));
    EXPECT_EQ(answers.answers[1], std::make_pair(11, std::wstring(L"neo")));
}

} // namespace XmppManagerTestLocal
