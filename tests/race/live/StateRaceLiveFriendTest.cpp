/*
 * Drives the state that searches for a player and adds or removes a friend from the online start
 * menu. A fixture opens a race mode, pushes the state and keeps each batch it sends, and the test
 * then supplies the answer as a session event. Depending on the hits, the state adds a player
 * directly, offers a choice or shows a message, and it leaves the mode's state stack when done.
 * The current action is static and shared by the tests, so the fixture sets it before each push
 * and restores it at the end.
 */
#include "race/live/StateRaceLiveFriend.h"

#include "gui/text/GuiText.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/commands/GameCommands.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "race/base/RaceModeBase.h"
#include "race/live/LiveFriendList.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace StateRaceLiveFriendTestLocal {

using namespace Ro3;

// Holds the dialogs the tests expect the state to open, found by id. The button ids matter as
// well, since clicks and the hit list look them up by name.
std::string FriendGui()
{
    std::string gui = "<gui>"
                      "<dialog id='startmenu'><button id='race'/></dialog>"
                      "<dialog id='networkbox'><p id='message'/><button id='cancel'/></dialog>"
                      "<dialog id='networkbox_retry'><p id='message'/><button id='retry'/><button id='cancel'/>"
                      "</dialog>"
                      "<dialog id='messagebox'><p id='message'/><button id='okay'/></dialog>"
                      "<dialog id='friend_add_list'>";
    // Makes name0 to name9. These ten buttons match the most hits the list shows.
    for (int n = 0; n < 10; ++n)
        gui += "<button id='name" + std::to_string(n) + "'/>";
    return gui + "<button id='cancel'/></dialog></gui>";
}

// The start menu's friend list as the online race mode keeps it.
class FriendRaceMode : public RaceModeBase, public LiveFriendList {
public:
    // Keeps the nick and time as one text, such as "rival 61234", so one comparison checks both
    // and the row need not outlive the call.
    void AddStartMenuFriend(GhostRankInfo* row) override
    {
        added.push_back(row->GetPlayerName() + L" " + std::to_wstring(row->GetTime()));
    }
    void RemoveStartMenuFriend(const std::wstring& nick) override { removed.push_back(nick); }
    // Track 4, weather 2 and race extra 31 all differ, so a request shows which of them it was
    // built from.
    int32_t GetTrackId() override { return 4; }
    int32_t GetWeatherId() override { return 2; }
    int32_t GetRaceExtra() override { return 31; }
    std::vector<std::wstring> added;
    std::vector<std::wstring> removed;
};

// The friend search with its requests kept for the test to answer.
class HeldFriend : public StateRaceLiveFriend {
public:
    // Takes ownership and reports success without sending. The batch has to stay alive here
    // because Answer later passes a plain pointer to it in the event.
    bool SendBatch(std::unique_ptr<CommandBatch> batch) override
    {
        sent.push_back(std::move(batch));
        return true;
    }
    std::string Request(size_t index) const
    {
        std::vector<uint8_t> bytes;
        sent[index]->GetCommand(0)->GetRequestData(bytes);
        return std::string(bytes.begin(), bytes.end());
    }
    std::vector<std::unique_ptr<CommandBatch>> sent;
};

// Opens the mode on its lobby state and remembers the top state as below, so a test can tell when
// the search has been popped again.
class OpenFriend {
public:
    explicit OpenFriend(int32_t raceType = 2) : gui(FriendGui()), scope(gui.c_str())
    {
        mode.SetRaceType(raceType);
        mode.Initialize();
        // Created with new and registered with the mode before it is pushed. The fixture keeps
        // only a plain pointer and does not delete it.
        search = new HeldFriend();
        mode.RegisterState(search);
        scope.application.OpenMode(&mode, mode.GetStateLobby());
        below = mode.GetTopState();
    }
    // Closes the mode while the scope and its application still exist. The static action is put
    // back because it would otherwise carry over into the next test.
    ~OpenFriend()
    {
        if (scope.application.IsModeOpen(&mode))
            scope.application.CloseMode(&mode);
        StateRaceLiveFriend::SetFriendAction(StateRaceLiveFriend::kActionSearch);
    }
    // The action and the nick must be set before the push, since entering the state sends the
    // first request: the tests find one batch in sent right after this call.
    void Push(int32_t action, const wchar_t* nick)
    {
        StateRaceLiveFriend::SetFriendAction(action);
        search->SetFriendNick(nick);
        mode.PushState(search);
    }
    // Answers the last request with the text, or with a session error or a batch status.
    void Answer(const std::string& text, int32_t sessionError = 0, int32_t status = -1)
    {
        // Fetched before the event is handled, because handling an answer may append another batch
        // and change what back() returns.
        CommandBatch* batch = search->sent.back().get();
        batch->ParseResponse(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
        if (status >= 0)
            batch->SetStatus(status);
        SessionEvent event(batch, &mode, search);
        if (sessionError != 0)
            event.SetError(sessionError, L"");
        mode.HandleEvent(&event);
    }
    // Gives an empty text when no dialog is open, so a wrong state shows up as a failed comparison
    // and not as a null access.
    std::string Main() const
    {
        GuiDialog* main = search->GetMainDialog();
        return main != nullptr ? main->GetId().GetText() : "";
    }
    void Click(const char* id)
    {
        search->OnGuiEvent(Ro3ModeStatesTest::FindElement(search->GetMainDialog(), id));
    }

    // The member order counts: the scope is built from this text's characters, so the text is
    // declared first and is destroyed after the scope. The mode, declared later, goes before both.
    std::string gui;
    Ro3ModeStatesTest::Scope scope;
    FriendRaceMode mode;
    HeldFriend* search = nullptr;
    StateMachineState* below = nullptr;
};

// A single hit skips the choice list: the search answer at once triggers a setfriend request and
// moves the action from search to adding. The row's nick and time reach the menu only after that
// second request has succeeded.
TEST(StateRaceLiveFriend, ASearchWithOneHitAddsThatPlayerAtOnce)
{
    OpenFriend open;
    open.Push(StateRaceLiveFriend::kActionSearch, L"riv");
    ASSERT_EQ(open.search->sent.size(), 1u);
    EXPECT_EQ(open.search->Request(0), "command=queryplayers&pattern=riv&trackid=4&weatherid=2");
    EXPECT_EQ(open.Main(), "networkbox");
    open.Answer("queryplayers;0;();((0,rival,61234,0,gold))\n");
    ASSERT_EQ(open.search->sent.size(), 2u);
    EXPECT_EQ(open.search->Request(1), "command=setfriend&nick=rival&active=1");
    EXPECT_EQ(StateRaceLiveFriend::GetFriendAction(), StateRaceLiveFriend::kActionAdding);
    open.Answer("setfriend;0\n");
    EXPECT_EQ(open.mode.added, (std::vector<std::wstring>{L"rival 61234"}));
    EXPECT_EQ(open.mode.GetTopState(), open.below);
}

// Race type 3 replaces track and weather in the request by a tournament id, taken from
// GetRaceExtra, hence 31.
TEST(StateRaceLiveFriend, ATournamentRaceSearchesByTournament)
{
    OpenFriend open(3);
    open.Push(StateRaceLiveFriend::kActionSearch, L"riv");
    EXPECT_EQ(open.search->Request(0), "command=queryplayers&pattern=riv&tournamentid=31");
}

TEST(StateRaceLiveFriend, ASearchWithoutHitsSaysSoAndOkayGoesBack)
{
    OpenFriend open;
    open.Push(StateRaceLiveFriend::kActionSearch, L"zz");
    open.Answer("queryplayers;0;();()\n");
    EXPECT_EQ(open.Main(), "messagebox");
    // No hit means no setfriend request; the search remains the only batch sent.
    EXPECT_EQ(open.search->sent.size(), 1u);
    open.Click("okay");
    EXPECT_EQ(open.mode.GetTopState(), open.below);
    EXPECT_TRUE(open.mode.added.empty());
}

// Three hits leave name3 to name9 hidden. Twelve hits fill the ten buttons with p0 to p9, while
// p10 and p11 are not shown.
TEST(StateRaceLiveFriend, SeveralHitsFillAtMostTenButtonsAndTheChoiceIsAdded)
{
    struct Case {
        int hits;
        int shown;
    } cases[] = {{3, 3}, {12, 10}};
    for (const Case& c : cases) {
        OpenFriend open;
        open.Push(StateRaceLiveFriend::kActionSearch, L"p");
        std::string list = "(";
        // Hit i is named p and its number and has the time 1000 + i, so the second row is
        // (0,p1,1001,0,gold) and a mixed-up row would be noticed.
        for (int i = 0; i < c.hits; ++i)
            list += std::string(i > 0 ? "," : "") + "(0,p" + std::to_string(i) + "," + std::to_string(1000 + i) +
                    ",0,gold)";
        open.Answer("queryplayers;0;();" + list + ")\n");
        ASSERT_EQ(open.Main(), "friend_add_list") << c.hits;
        for (int n = 0; n < 10; ++n) {
            GuiElement* button =
                Ro3ModeStatesTest::FindElement(open.search->GetMainDialog(), ("name" + std::to_string(n)).c_str());
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->IsVisible(), n < c.shown) << c.hits << " " << n;
            if (n < c.shown) {
                EXPECT_EQ(static_cast<GuiText*>(button)->GetText(), L"p" + std::to_wstring(n));
                // The button's user id carries the hit's time. Together with its text it holds
                // both parts of the "p1 1001" that is added after the click.
                EXPECT_EQ(std::string(button->GetUserId().GetText()), std::to_string(1000 + n));
            }
        }
        open.Click("name1");
        ASSERT_EQ(open.search->sent.size(), 2u);
        EXPECT_EQ(open.search->Request(1), "command=setfriend&nick=p1&active=1");
        open.Answer("setfriend;0\n");
        EXPECT_EQ(open.mode.added, (std::vector<std::wstring>{L"p1 1001"}));
    }
}

// Retry after a batch that gave up must send active=0 again. The action is therefore still the
// removal at that point, and the nick is dropped from the menu only once the repeated request
// succeeds.
TEST(StateRaceLiveFriend, RemovingSendsActiveZeroAndRetryRepeatsTheRemoval)
{
    OpenFriend open;
    open.Push(StateRaceLiveFriend::kActionRemove, L"rival");
    EXPECT_EQ(open.search->Request(0), "command=setfriend&nick=rival&active=0");
    open.Answer("", 0, CommandBatch::GaveUp);
    EXPECT_EQ(open.Main(), "networkbox_retry");
    open.Click("retry");
    ASSERT_EQ(open.search->sent.size(), 2u);
    EXPECT_EQ(open.search->Request(1), "command=setfriend&nick=rival&active=0");
    EXPECT_EQ(StateRaceLiveFriend::GetFriendAction(), StateRaceLiveFriend::kActionRemove);
    open.Answer("setfriend;0\n");
    EXPECT_EQ(open.mode.removed, (std::vector<std::wstring>{L"rival"}));
    EXPECT_EQ(open.mode.GetTopState(), open.below);
}

TEST(StateRaceLiveFriend, FailuresShowTheirBoxes)
{
    // The failures are an answer without its lists, a malformed batch, an error status of the
    // command and a session error. All end in the plain network box, unlike the given-up batch
    // above, which offers a retry.
    struct Case {
        const char* answer;
        int32_t sessionError;
        int32_t status;
        const char* box;
    } cases[] = {
        {"queryplayers;0\n", 0, -1, "networkbox"},
        {"", 0, CommandBatch::Malformed, "networkbox"},
        {"queryplayers;7;ERROR_WRONGARGUMENTS\n", 0, -1, "networkbox"},
        {"", 5, -1, "networkbox"},
    };
    for (const Case& c : cases) {
        LogCapture quiet;
        OpenFriend open;
        open.Push(StateRaceLiveFriend::kActionSearch, L"p");
        // The search already shows a networkbox while it waits. Closing it first ensures that the
        // box found below was opened by the failure.
        open.search->CloseAllDialogs();
        open.Answer(c.answer, c.sessionError, c.status);
        EXPECT_EQ(open.Main(), c.box) << c.answer;
        EXPECT_EQ(open.search->sent.size(), 1u) << c.answer;
        // The state stays on top until the player presses cancel, so a failure does not send the
        // player back unasked.
        EXPECT_EQ(open.mode.GetTopState(), open.search) << c.answer;
        open.Click("cancel");
        EXPECT_EQ(open.mode.GetTopState(), open.below) << c.answer;
    }
}

} // namespace StateRaceLiveFriendTestLocal
