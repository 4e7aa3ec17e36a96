#include "race/menus/StateSendGame.h"

#include "race/menus/RaceMenusTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace StateSendGameTestLocal {

using namespace Ro3;
using namespace Ro3RaceMenusTest;

std::vector<std::string> SentNames(MenuRace& race)
{
    std::vector<std::string> names;
    CommandBatch* batch = race.scope.protocol->sent.back().get();
    for (int32_t i = 0; i < batch->GetCount(); ++i)
        names.push_back(batch->GetCommand(i)->GetName().GetText());
    return names;
}

// The value of the key in the command's request line ("a=1&b=2").
std::string SentValue(MenuRace& race, int32_t index, const char* key)
{
    std::vector<uint8_t> bytes;
    race.scope.protocol->sent.back()->GetCommand(index)->GetRequestData(bytes);
    const std::string line = "&" + std::string(bytes.begin(), bytes.end());
    const std::string wanted = std::string("&") + key + "=";
    const size_t at = line.find(wanted);
    if (at == std::string::npos)
        return "(none)";
    const size_t start = at + wanted.size();
    return line.substr(start, line.find('&', start) - start);
}

TEST(StateSendGame, AQualifyingRunWithoutAGhostModeSendsItsBatchInOrder)
{
    LogCapture quiet;
    MenuRace race;
    race.mode.raceType = 2;
    race.Player()->SetGhostMode(0);
    race.Open(race.mode.GetStateStartMenu());
    race.mode.ChangeToSendGame();
    ASSERT_EQ(race.Top(), "Ro3::Race.StateSendGame");
    EXPECT_EQ(race.MainDialog(), "networkbox");
    EXPECT_EQ(SentNames(race), (std::vector<std::string>{"sendgame", "newgame", "getfriends", "getranking"}));
    EXPECT_EQ(SentValue(race, 3, "maxquantity"), "10");
    // With a ghost mode the ghost comes last.
    race.Player()->SetGhostMode(1);
    race.mode.ChangeToSendGame();
    EXPECT_EQ(SentNames(race),
              (std::vector<std::string>{"sendgame", "newgame", "getfriends", "getranking", "getghost"}));
}

TEST(StateSendGame, RetrySendsTheWholeBatchAgainAndCancelGoesToTheStartMenu)
{
    LogCapture quiet;
    MenuRace race;
    race.mode.raceType = 2;
    race.Open(race.mode.GetStateStartMenu());
    race.mode.ChangeToSendGame();
    race.scope.Answer(race.mode, race.mode.GetStateSendGame(), "sendgame;7;ERROR_INVALIDCREDIT\n");
    ASSERT_EQ(race.MainDialog(), "networkbox");
    const int flushes = race.scope.protocol->flushes;
    ASSERT_TRUE(race.Click("retry"));
    EXPECT_EQ(race.scope.protocol->flushes, flushes + 1);
    EXPECT_EQ(SentNames(race), (std::vector<std::string>{"sendgame", "newgame", "getfriends", "getranking"}));
    ASSERT_TRUE(race.Click("cancel"));
    EXPECT_EQ(race.mode.GetStateBelow(race.mode.GetTopState()), race.mode.GetStateStartMenu());
}

// A run whose batch never reached the server, or whose answer could not be
// read, is offered again: the retry box, whose "retry" sends the same run
// once more. A refusal by the server, a session error, or an unreadable line
// after the run's own answer was taken (the next game's id may already have
// replaced the run's) keeps the error box.
TEST(StateSendGame, ARunNotKnownToBeStoredIsOfferedAgainInTheRetryBox)
{
    LogCapture quiet;
    struct Case {
        const char* name;
        // The answer's text, or empty for the batch given this status.
        std::string answer;
        int32_t status;
        int32_t sessionError;
        const char* box;
        const wchar_t* message;
    };
    const std::string whole = "sendgame;0;;x\nnewgame;0;42;900000\ngetfriends;0;\ngetranking;0;;\n";
    const Case cases[] = {
        {"gave up", "", CommandBatch::GaveUp, 0, "networkbox_retry", L"No answer. Again?"},
        {"lines missing", "", CommandBatch::Malformed, 0, "networkbox_retry", L"Unreadable. Again?"},
        {"a page instead of the answer", "<html>busy</html>\n", 0, 0, "networkbox_retry", L"Unreadable. Again?"},
        {"one line too many", whole + "sendgame;0;;x\n", 0, 0, "networkbox_retry", L"Unreadable. Again?"},
        {"the run's line garbled", "sendgmae;0;;x\nnewgame;0;42;900000\ngetfriends;0;\ngetranking;0;;\n", 0, 0,
         "networkbox_retry", L"Unreadable. Again?"},
        {"a garbled line after the run's", "sendgame;0;;x\nnewgame;0;42;900000\ngetfriends;0;\n??\n", 0, 0,
         "networkbox", L"(none)"},
        {"the server refuses the run", "sendgame;7;ERROR_INVALIDCREDIT\n", 0, 0, "networkbox", L"(none)"},
        {"a session error", "", CommandBatch::GaveUp, 12, "networkbox", L"(none)"},
    };
    for (const Case& c : cases) {
        MenuRace race;
        race.mode.raceType = 2;
        race.Open(race.mode.GetStateStartMenu());
        race.mode.ChangeToSendGame();
        if (c.answer.empty()) {
            CommandBatch* batch = race.scope.protocol->sent.back().get();
            batch->SetStatus(c.status);
            SessionEvent event(batch, &race.mode, race.mode.GetStateSendGame());
            if (c.sessionError != 0)
                event.SetError(c.sessionError, L"");
            race.mode.HandleEvent(&event);
        } else {
            race.scope.Answer(race.mode, race.mode.GetStateSendGame(), c.answer);
        }
        ASSERT_EQ(race.Top(), "Ro3::Race.StateSendGame") << c.name;
        EXPECT_EQ(race.MainDialog(), c.box) << c.name;
        if (std::wstring(c.message) != L"(none)") {
            EXPECT_EQ(race.Text((std::string(c.box) + "_message").c_str(), c.box), c.message) << c.name;
        }
        if (std::string(c.box) != "networkbox_retry")
            continue;
        // "retry" sends the run again, and an answer leads to the result.
        const int flushes = race.scope.protocol->flushes;
        ASSERT_TRUE(race.Click("retry", "networkbox_retry")) << c.name;
        EXPECT_EQ(race.scope.protocol->flushes, flushes + 1) << c.name;
        EXPECT_EQ(SentNames(race), (std::vector<std::string>{"sendgame", "newgame", "getfriends", "getranking"}))
            << c.name;
        EXPECT_EQ(race.MainDialog(), "networkbox") << c.name;
        race.scope.Answer(race.mode, race.mode.GetStateSendGame(), whole);
        EXPECT_EQ(race.mode.GetTopState(), race.mode.GetStateFinished()) << c.name;
    }
}

// "cancel" in the retry box still gives the run up for the start menu.
TEST(StateSendGame, CancelInTheRetryBoxGoesToTheStartMenu)
{
    LogCapture quiet;
    MenuRace race;
    race.mode.raceType = 2;
    race.Open(race.mode.GetStateStartMenu());
    race.mode.ChangeToSendGame();
    CommandBatch* batch = race.scope.protocol->sent.back().get();
    batch->SetStatus(CommandBatch::GaveUp);
    SessionEvent event(batch, &race.mode, race.mode.GetStateSendGame());
    race.mode.HandleEvent(&event);
    ASSERT_EQ(race.MainDialog(), "networkbox_retry");
    ASSERT_TRUE(race.Click("cancel", "networkbox_retry"));
    EXPECT_EQ(race.mode.GetStateBelow(race.mode.GetTopState()), race.mode.GetStateStartMenu());
}

TEST(StateSendGame, APrivateTournamentPageOfTenWithoutThePlayerEndsWithThePlayer)
{
    LogCapture quiet;
    struct Case {
        int rows;
        bool listed;
        bool playerLast;
    };
    const Case cases[] = {{10, false, true}, {9, false, false}, {10, true, false}};
    for (const Case& c : cases) {
        MenuRace race;
        race.mode.raceType = 8;
        race.Player()->SetNickname(L"me");
        race.Open(race.mode.GetStateStartMenu());
        race.mode.ChangeToSendGame();
        EXPECT_EQ(SentNames(race), (std::vector<std::string>{"getprivatetournament", "newgame"}));
        std::wstring rows = L"(";
        for (int i = 0; i < c.rows; ++i) {
            const std::wstring name = c.listed && i == 4 ? L"me" : L"p" + std::to_wstring(i);
            rows += (i > 0 ? L"," : L"") + std::wstring(L"(") + std::to_wstring(i + 1) + L"," + name + L"," +
                    std::to_wstring(60000 + i) + L")";
        }
        rows += L")";
        std::string answer = "getprivatetournament;0;Cup;Group;5;6;3600;" + std::string(rows.begin(), rows.end()) +
                             ";\nnewgame;0;1;900000\n";
        auto* state = static_cast<StateSendGame*>(race.mode.GetStateSendGame());
        race.scope.Answer(race.mode, state, answer);
        ASSERT_EQ(state->GetRankingRows().GetQuantity(), c.rows) << c.rows;
        const GhostRankInfo* last = state->GetRankingRows()[c.rows - 1].Get();
        EXPECT_EQ(last->GetPlayerName() == L"me", c.playerLast) << c.rows << c.listed;
        if (c.playerLast) {
            EXPECT_EQ(last->GetRank(), -1);
            EXPECT_EQ(last->GetTime(), 61000);
        }
        EXPECT_EQ(state->GetPrivateTournamentTimeLeft(), 3600);
        EXPECT_EQ(state->GetRankingNeighbours().GetQuantity(), c.rows);
    }
}

TEST(StateNewGame, ANewGameOf900000MillisecondsGrants900Seconds)
{
    LogCapture quiet;
    MenuRace race;
    race.mode.raceType = 2;
    race.Player()->SetGhostMode(0);
    race.Open(race.mode.GetStateStartMenu());
    race.mode.ChangeToNewGame();
    EXPECT_EQ(SentNames(race), (std::vector<std::string>{"newgame", "getfriends"}));
    race.scope.Answer(race.mode, race.mode.GetStateNewGame(), "newgame;0;77;900000\ngetfriends;0;\n");
    EXPECT_EQ(race.mode.GetServerGameId(), 77);
    EXPECT_NEAR(race.mode.GetServerGameTimeLeft(), 900.0, 0.5);
    EXPECT_EQ(race.Top(), "Ro3::Race.StateStarting");
}

TEST(StateGetGhost, ATrainingRaceFetchesNothingAndTheMenuGetsBackAtOnce)
{
    LogCapture quiet;
    MenuRace race;
    race.mode.raceType = 0;
    race.Player()->SetGhostMode(1);
    race.Open(race.mode.GetStateStartMenu());
    ASSERT_EQ(race.Top(), "Ro3::Race.StateGhostStartMenu");
    const int flushes = race.scope.protocol->flushes;
    race.mode.PushGetGhost(-1);
    // No wait box stays: the fetch ends as a cancel and the ghost menu is on top.
    EXPECT_EQ(race.Top(), "Ro3::Race.StateGhostStartMenu");
    EXPECT_EQ(race.scope.protocol->flushes, flushes);
    EXPECT_TRUE(quiet.Contains("StateGetGhost: invalid ghost type 0"));
}

TEST(StateGetGhost, AQualifyingGhostIsFetchedAndWatched)
{
    LogCapture quiet;
    MenuRace race;
    race.mode.raceType = 2;
    race.Player()->SetGhostMode(3);
    race.Player()->SetGhostParameter(L"2");
    race.Open(race.mode.GetStateStartMenu());
    race.mode.PushGetGhost(-1);
    ASSERT_EQ(race.Top(), "StateGetGhost");
    EXPECT_EQ(SentNames(race), (std::vector<std::string>{"getghost"}));
    EXPECT_EQ(SentValue(race, 0, "mode"), "3");
    EXPECT_EQ(SentValue(race, 0, "parameter"), "2");
    // An unreadable race text is kept as an empty entry, which the menu refuses.
    race.scope.Answer(race.mode, race.mode.GetTopState(), "getghost;0;ok;bm90IGEgcmFjZQ==;()\n");
    EXPECT_EQ(race.Top(), "Ro3::Race.StateGhostStartMenu");
    EXPECT_EQ(race.Text("messagebox_message"), L"Invalid ghost");
}

// The ghost menu of an online race asks the server once whether anybody has
// raced (its best run) and offers Watch only when so; the answer watches
// nothing. Offered as it was, Watch then said a ghost could not be loaded.
TEST(StateGetGhost, TheGhostMenuOffersWatchOnlyWhenTheServerHasARun)
{
    LogCapture quiet;
    struct Case {
        const char* answer;
        bool watchable;
        const wchar_t* search;
    };
    const Case cases[] = {{"getghost;0;none;;()\n", false, L"No runs"},
                          {"getghost;0;ok;;()\n", false, L"No runs"},
                          {"getghost;0;ok;bm90IGEgcmFjZQ==;()\n", true, L"Best"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        MenuRace race;
        race.mode.raceType = 2;
        race.scope.protocol->SetLoggedIn(true);
        race.Player()->SetGhostMode(1);
        race.Open(race.mode.GetStateStartMenu());
        ASSERT_EQ(race.Top(), "StateGetGhost");
        EXPECT_EQ(SentNames(race), (std::vector<std::string>{"getghost"}));
        EXPECT_EQ(SentValue(race, 0, "mode"), "1");
        race.scope.Answer(race.mode, race.mode.GetTopState(), c.answer);
        ASSERT_EQ(race.Top(), "Ro3::Race.StateGhostStartMenu");
        EXPECT_EQ(race.Disabled("watch"), !c.watchable);
        // No search mode to choose where none finds a run.
        EXPECT_EQ(race.Disabled("more"), !c.watchable);
        EXPECT_EQ(race.Text("search_value", "race_ghost"), c.search);
        EXPECT_EQ(race.MainDialog(), "race_ghost");
        EXPECT_EQ(race.Text("messagebox_message"), L"(none)");
        // Asked once: the menu opened again asks nothing.
        const size_t batches = race.scope.protocol->sent.size();
        ASSERT_TRUE(race.Click("close"));
        race.mode.PushGhostStartMenu();
        EXPECT_EQ(race.Top(), "Ro3::Race.StateGhostStartMenu");
        EXPECT_EQ(race.scope.protocol->sent.size(), batches);
    }
}

// Watch finds no run of the chosen search mode: the player is told so, not
// that a ghost could not be loaded. Asked for the best run (or the one just
// ahead of the player's best) that means nobody has raced here, and Watch
// is then withheld until a run of his own is in.
TEST(StateGetGhost, NoRunToShowIsToldAsSuchAndNothingIsOfferedWhenNobodyRaced)
{
    LogCapture quiet;
    struct Case {
        int32_t ghostMode;
        const wchar_t* message;
        bool nobody;
    };
    const Case cases[] = {{1, L"Nobody yet", true}, {2, L"Nobody yet", true}, {4, L"No such run", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ghostMode);
        MenuRace race;
        race.mode.raceType = 2;
        race.scope.protocol->SetLoggedIn(true);
        race.mode.SetServerRuns(1, true);
        race.Player()->SetGhostMode(c.ghostMode);
        race.Open(race.mode.GetStateStartMenu());
        ASSERT_EQ(race.Top(), "Ro3::Race.StateGhostStartMenu");
        ASSERT_EQ(race.Player()->GetVideoType(), 1);
        ASSERT_FALSE(race.Disabled("watch"));
        ASSERT_TRUE(race.Click("watch"));
        ASSERT_EQ(race.Top(), "StateGetGhost");
        race.scope.Answer(race.mode, race.mode.GetTopState(), "getghost;0;none;;()\n");
        EXPECT_EQ(race.Top(), "Ro3::Race.StateGhostStartMenu");
        EXPECT_EQ(race.Text("messagebox_message"), c.message);
        EXPECT_EQ(race.mode.HasNobodyRaced(1), c.nobody);
        EXPECT_EQ(race.Disabled("watch"), c.nobody);
        if (c.nobody) {
            EXPECT_EQ(race.Text("search_value", "race_ghost"), L"No runs");
        }
        // The player's own run goes in: it is there to watch.
        race.mode.ChangeToSendGame();
        race.scope.Answer(race.mode, race.mode.GetStateSendGame(),
                          "sendgame;0;;x\nnewgame;0;42;900000\ngetfriends;0;\ngetranking;0;;\ngetghost;0;none;;()\n");
        EXPECT_FALSE(race.mode.HasNobodyRaced(1));
    }
}

// The ghost the new game asks for tells as much: with no best run on the
// server, the ghost menu opened next offers none to watch.
TEST(StateGetGhost, ANewGameWithoutABestRunLeavesNothingToWatch)
{
    LogCapture quiet;
    MenuRace race;
    race.mode.raceType = 2;
    race.Player()->SetGhostMode(1);
    // Not logged in yet, the start menu's ghost menu asks the server nothing.
    race.Open(race.mode.GetStateStartMenu());
    ASSERT_EQ(race.Top(), "Ro3::Race.StateGhostStartMenu");
    race.scope.protocol->SetLoggedIn(true);
    race.mode.ChangeToNewGame();
    race.scope.Answer(race.mode, race.mode.GetStateNewGame(),
                      "newgame;0;77;900000\ngetfriends;0;\ngetghost;0;none;;()\n");
    EXPECT_TRUE(race.mode.HasNobodyRaced(1));
    race.mode.ChangeToStartMenu();
    race.mode.PushGhostStartMenu();
    ASSERT_EQ(race.Top(), "Ro3::Race.StateGhostStartMenu");
    EXPECT_TRUE(race.Disabled("watch"));
    EXPECT_EQ(race.Text("search_value", "race_ghost"), L"No runs");
}

} // namespace StateSendGameTestLocal
