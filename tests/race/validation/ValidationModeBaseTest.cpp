// The validation loop against a protocol the test answers by hand: what the
// fetch and the report send, armed and not armed, and the rows of the
// server's answer that are refused.
#include "race/validation/ValidationModeBase.h"

#include "modestates/ModeStatesTestSupport.h"
#include "race/mode/RaceMode.h"
#include "race/validation/ValidationMode.h"
#include "race/validation/ValidationStates.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace ValidationModeBaseTestLocal {

using namespace Ro3;
using namespace Ro3ModeStatesTest;

const char* kGui = "<gui>"
                   "<dialog id='background' width='1'/>"
                   "<dialog id='networkbox' width='0.5'><p id='networkbox_message'/><p id='networkbox_retry'/>"
                   "<button id='cancel'/><button id='retry'/><button id='okay'/></dialog>"
                   "</gui>";

// The validation mode without its loading step: the tests start the loop themselves.
class LoopMode : public ValidationMode {
public:
    using ValidationMode::ValidationMode;
    void OnActivation(StateMachineState* initialState) override { Mode::OnActivation(initialState); }
};

struct Loop {
    Loop(int32_t track, int32_t weather, int32_t tournament, bool armed)
        : scope(kGui), mode(&race, track, weather, tournament, armed)
    {
        race.SetTrackId(track);
        race.SetWeatherId(weather);
        race.SetRaceType(2);
        mode.Initialize();
        mode.OnActivation(nullptr);
        mode.Start();
    }
    ~Loop() { mode.OnDeactivation(); }

    ProtocolCommand* LastCommand() const
    {
        CommandBatch* batch = scope.protocol->sent.back().get();
        return batch->GetCount() > 0 ? batch->GetCommand(0) : nullptr;
    }
    std::wstring Param(const char* key) const { return LastCommand()->GetRequestPacket()->GetValue(key); }
    std::string Keys() const
    {
        std::string keys;
        ProtocolPacket* packet = LastCommand()->GetRequestPacket();
        for (int32_t i = 0; i < packet->GetKeyCount(); ++i)
            keys += std::string(keys.empty() ? "" : ",") + packet->GetKey(i).GetText();
        return keys;
    }
    void Answer(const std::string& text, int32_t sessionError = 0)
    {
        scope.Answer(mode, mode.GetTopState(), text + "\n", sessionError);
    }

    Scope scope;
    RaceMode race;
    LoopMode mode;
};

TEST(ValidationModeBase, TheFetchAsksForOneRunInTheTrackOrTheTournamentForm)
{
    {
        Loop loop(1, 3, -1, true);
        ASSERT_EQ(loop.scope.protocol->flushes, 1);
        EXPECT_EQ(loop.LastCommand()->GetName(), String("getuncheckedgames"));
        EXPECT_EQ(loop.Keys(), "command,maxlevel,minrankingpos,maxrankingpos,maxquantity,track,weather");
        EXPECT_EQ(loop.Param("maxlevel"), L"1");
        EXPECT_EQ(loop.Param("minrankingpos"), L"0");
        EXPECT_EQ(loop.Param("maxrankingpos"), L"10000");
        EXPECT_EQ(loop.Param("maxquantity"), L"1");
        EXPECT_EQ(loop.Param("track"), L"1");
        EXPECT_EQ(loop.Param("weather"), L"3");
    }
    {
        // Tournament 0 still uses the tournament form.
        Loop loop(1, 3, 0, true);
        EXPECT_EQ(loop.Keys(), "command,maxlevel,minrankingpos,maxrankingpos,maxquantity,tournamentid");
        EXPECT_EQ(loop.Param("tournamentid"), L"0");
    }
}

TEST(ValidationModeBase, ArmedAFailedRunIsReportedAndTheNextFetchStartsAtZero)
{
    Loop loop(1, 3, -1, true);
    LogCapture log;
    loop.Answer("getuncheckedgames;0;racer,61000,42,QUJD,7;end");
    EXPECT_TRUE(log.Contains("validation failed, REMOVING FROM RANKING: racer, -1, comment: invalid racedata"));
    ASSERT_EQ(loop.scope.protocol->flushes, 2);
    EXPECT_EQ(loop.LastCommand()->GetName(), String("setcheckedgame"));
    EXPECT_EQ(loop.Keys(), "command,track,weather,nick,level,credit,comment");
    EXPECT_EQ(loop.Param("nick"), L"racer");
    EXPECT_EQ(loop.Param("level"), L"-1");
    EXPECT_EQ(loop.Param("credit"), L"42");
    EXPECT_EQ(loop.Param("comment"), L"invalid racedata");
    loop.Answer("setcheckedgame;0;end");
    ASSERT_EQ(loop.scope.protocol->flushes, 3);
    EXPECT_EQ(loop.LastCommand()->GetName(), String("getuncheckedgames"));
    EXPECT_EQ(loop.Param("minrankingpos"), L"0");
}

TEST(ValidationModeBase, NotArmedAFailedRunIsSkippedAndNotFetchedAgain)
{
    Loop loop(1, 3, 5, false);
    EXPECT_EQ(loop.Param("minrankingpos"), L"0");
    LogCapture log;
    loop.Answer("getuncheckedgames;0;racer,61000,42,QUJD,7;end");
    EXPECT_TRUE(log.Contains("validation failed, skipping: racer, -1, comment: invalid racedata"));
    // No report: straight to the next fetch, past the skipped run.
    ASSERT_EQ(loop.scope.protocol->flushes, 2);
    EXPECT_EQ(loop.LastCommand()->GetName(), String("getuncheckedgames"));
    EXPECT_EQ(loop.Param("minrankingpos"), L"8");
    EXPECT_EQ(loop.Param("tournamentid"), L"5");
}

TEST(ValidationModeBase, HostileRowsAreRefusedOneByOneWithALine)
{
    Loop loop(1, 3, -1, false);
    LogCapture log;
    const std::string longNick(200, 'n');
    loop.Answer("getuncheckedgames;0;" + longNick + ",61000,42,QUJD,7;" // nick too long
                "racer,0,42,QUJD,8;"                                     // no final time
                "racer,61000,42,,9;"                                     // no record
                "racer,61000,42,QUJD,-4;"                                // negative position
                "fine,61000,42,QUJD,12;end");
    EXPECT_EQ(log.Count("StateGetGames: unchecked game"), 4);
    // Only the sound row ran (and failed its record check).
    EXPECT_EQ(log.Count("validation failed, skipping:"), 1);
    EXPECT_TRUE(log.Contains("validation failed, skipping: fine, -1"));
    EXPECT_EQ(loop.Param("minrankingpos"), L"13");
}

TEST(ValidationModeBase, TheServerRefusingTheFetchIsTheWrongNick)
{
    Loop loop(1, 3, -1, true);
    LogCapture log;
    loop.Answer("getuncheckedgames;1;not an administrator");
    EXPECT_TRUE(log.Contains("StateGetGames: wrong nick for validation"));
    EXPECT_EQ(loop.scope.protocol->flushes, 1);
    EXPECT_EQ(loop.mode.GetQueuedJobCount(), 0);
}

TEST(ValidationModeBase, AConfiguredNicknameListKeepsOtherPlayersFromFetching)
{
    LogCapture log;
    Loop loop(1, 3, -1, true);
    loop.mode.SetAllowedNicks(ValidationModeBase::ParseNickList(L"checker,,second"));
    ASSERT_EQ(loop.mode.GetAllowedNicks().size(), 2u);
    loop.mode.GoToGetGames();
    EXPECT_TRUE(log.Contains("StateGetGames: wrong nick for validation"));
    EXPECT_EQ(loop.scope.protocol->flushes, 1);
}

// An empty queue: the loop fetches again, unless the run is to end then
// ("validationonce"), which also ends it at a refused fetch.
TEST(ValidationModeBase, AnEmptyFetchFetchesAgainOrEndsARunThatChecksOnce)
{
    {
        Loop loop(1, 3, -1, true);
        LogCapture log;
        loop.Answer("getuncheckedgames;0;end");
        EXPECT_EQ(loop.scope.protocol->flushes, 2);
        EXPECT_EQ(loop.LastCommand()->GetName(), String("getuncheckedgames"));
        EXPECT_FALSE(log.Contains("no unchecked games left"));
    }
    {
        Loop loop(1, 3, -1, true);
        loop.mode.SetEndWhenIdle(true);
        LogCapture log;
        loop.Answer("getuncheckedgames;0;racer,61000,42,QUJD,7;end");
        // A queued run is checked and reported first.
        EXPECT_FALSE(log.Contains("no unchecked games left"));
        loop.Answer("setcheckedgame;0;end");
        ASSERT_EQ(loop.scope.protocol->flushes, 3);
        loop.Answer("getuncheckedgames;0;end");
        EXPECT_TRUE(log.Contains("ValidationModeBase: no unchecked games left, ending"));
        EXPECT_EQ(loop.scope.protocol->flushes, 3);
    }
}

// A server that does not page past a skipped run lists it again: the loop
// takes no run twice and ends instead of asking for ever.
TEST(ValidationModeBase, APageOfRunsTakenBeforeEndsTheLoop)
{
    for (const bool armed : {false, true}) {
        Loop loop(1, 3, -1, armed);
        LogCapture log;
        loop.Answer("getuncheckedgames;0;racer,61000,42,QUJD,7;end");
        if (armed)
            loop.Answer("setcheckedgame;0;end");
        ASSERT_EQ(loop.scope.protocol->flushes, armed ? 3 : 2);
        ASSERT_EQ(loop.LastCommand()->GetName(), String("getuncheckedgames"));
        EXPECT_EQ(loop.Param("minrankingpos"), armed ? L"0" : L"8");
        // The same run again, whatever position the server gives it now.
        const int quits = loop.scope.system.quitCount;
        loop.Answer("getuncheckedgames;0;racer,61000,42,QUJD,1;end");
        EXPECT_EQ(log.Count("validation failed"), 1) << armed;
        EXPECT_EQ(loop.scope.protocol->flushes, armed ? 3 : 2) << armed;
        EXPECT_TRUE(log.Contains("ValidationModeBase: the server lists only runs taken before, ending")) << armed;
        EXPECT_EQ(loop.scope.system.quitCount, quits + 1) << armed;
        EXPECT_FALSE(log.Contains("validation ended")) << armed;
    }
}

// A failed fetch is no empty queue: a run that ends by itself ends with a
// non-zero code and the reason; only the server's refusal of the command is
// the wrong nick. An interactive run keeps the error box.
TEST(ValidationModeBase, AFailedFetchEndsARunThatChecksOnceWithItsReason)
{
    struct Case {
        const char* name;
        const char* answer;  // nullptr: no answer came back
        int32_t sessionError;
        bool once;
        bool wrongNick;
        const char* reason;
    };
    const Case cases[] = {
        {"refused", "getuncheckedgames;1;not an administrator", 0, true, true, "wrong nick for validation"},
        {"bad arguments", "getuncheckedgames;7;ERROR_WRONGARGUMENTS", 0, true, false, "error 7 (ERROR_WRONGARGUMENTS)"},
        {"login refused", "authorize;5;wrong password", 5, true, false, "refused the request"},
        {"server down", nullptr, 0, true, false, "no answer from the server"},
        {"a page instead of the answer", "<html>busy</html>", 0, true, false,
         "the server's answer could not be read: 18 bytes: \"<html>busy</html>\\n\""},
        {"a request echoed back", "command=login&password=hunter2", 0, true, false,
         "could not be read: 31 bytes: \"command=login&password=***\\n\""},
        {"more lines than commands", "x\ny", 0, true, false, "could not be read: 4 bytes: \"x\\ny\\n\""},
        {"interactive", "getuncheckedgames;1;not an administrator", 0, false, true, "wrong nick for validation"},
    };
    for (const Case& c : cases) {
        Loop loop(1, 3, -1, true);
        loop.mode.SetEndWhenIdle(c.once);
        LogCapture log;
        if (c.answer != nullptr) {
            loop.Answer(c.answer, c.sessionError);
        } else {
            loop.scope.protocol->sent.back()->SetStatus(CommandBatch::GaveUp);
            SessionEvent event(loop.scope.protocol->sent.back().get(), &loop.mode, loop.mode.GetTopState());
            loop.mode.HandleEvent(&event);
        }
        EXPECT_EQ(log.Contains("StateGetGames: wrong nick for validation"), c.wrongNick) << c.name;
        EXPECT_FALSE(log.Contains("no unchecked games left")) << c.name;
        EXPECT_TRUE(log.Contains(std::string("ValidationModeBase: fetching unchecked games failed: ") +
                                 (c.sessionError != 0 ? "the server refused the request: " : "")))
            << c.name;
        EXPECT_TRUE(log.Contains(c.reason)) << c.name;
        EXPECT_FALSE(log.Contains("hunter2")) << c.name;
        // The error box's texts find no font in the test system, which shuts
        // it down too: the run's own end is read from its line.
        EXPECT_EQ(log.Contains("System::Shutdown() Error -1: validation ended, fetching unchecked games failed: "),
                  c.once)
            << c.name;
        EXPECT_EQ(loop.scope.protocol->flushes, 1) << c.name;
    }
}

TEST(ValidationModeBase, WithoutTrackAndWeatherNorTournamentTheModeStaysIdle)
{
    Scope scope(kGui);
    RaceMode race;
    ValidationMode mode(&race, 0, 3, -1, true);
    mode.Initialize();
    LogCapture log;
    mode.OnActivation(nullptr);
    EXPECT_TRUE(log.Contains(
        "ValidationModeBase::OnActivation(): tournamentId or trackId/weatherId information is missing"));
    EXPECT_EQ(scope.protocol->flushes, 0);
    EXPECT_EQ(mode.GetTopState(), nullptr);
    mode.OnDeactivation();
}

} // namespace ValidationModeBaseTestLocal
