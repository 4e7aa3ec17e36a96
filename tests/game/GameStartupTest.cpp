// The game's start-up steps in one process, on a test system: the first
// player and its name, the server table on both connections, the proxy, the
// sessions, the avatar definitions and the first mode that does not exist yet.
#include "game/Game.h"
#include "game/GameStartupSupport.h"
#include "app/modes/Mode.h"
#include "app/modes/StateMachineState.h"

#include "app/startup/CommandLineOptions.h"
#include "app/system/SystemTestDouble.h"
#include "app/text/StringTable.h"
#include "core/files/FileIO.h"
#include "net/app/ApplicationSession.h"
#include "net/http/HTTPConnection.h"
#include "net/protocol/Session.h"
#include "modestates/CommonMode.h"
#include "profile/achievements/AchievementManagerQV.h"
#include "profile/settings/GameProfile.h"
#include "profile/store/ProfileConfig.h"
#include "game/RaceLiveMode.h"
#include "race/resources/SkierNodes.h"
#include "race/validation/ValidationMode.h"
#include "skier/cash/CashValidationMode.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdlib>
#include <list>
#include <memory>
#include <string>

namespace GameStartupTestLocal {

using GameStartupSupport::kAvatar;
using GameStartupSupport::ScopedVariable;
using GameStartupSupport::Started;

// Each pass builds a new Started with a new settings folder, so no player is stored and start-up
// has to make one. The name is the text of dialog_player with the number 1 after it: "Spieler"
// gives "Spieler1". An empty strings argument means that the game gets no string table at all, and
// "Player1" is expected then.
TEST(GameStartup, AnEmptyStoreGetsTheFirstPlayerNamedByTheTranslation)
{
    struct Case {
        const char* strings;
        const char* name;
    };
    const Case cases[] = {
        {"", "Player1"},
        {"<s id='dialog_player'>Spieler</s>", "Spieler1"},
        // A translation that is not ASCII falls back to the plain name.
        {"<s id='dialog_player'>Jou\xC3\xA9ur</s>", "Player1"},
    };
    for (const Case& c : cases) {
        Started start("", kAvatar, c.strings);
        ASSERT_TRUE(start.Run()) << c.name;
        ASSERT_NE(start.Profiles(), nullptr);
        EXPECT_EQ(start.Profiles()->GetProfileCount(), 1) << c.name;
        // The id is checked by itself and then again on the profile object, since an active id may
        // name a player that is not there.
        EXPECT_EQ(start.Profiles()->GetActiveProfileId(), Ro3::String(c.name));
        ASSERT_NE(start.Profiles()->GetActiveProfile(), nullptr) << c.name;
        EXPECT_EQ(start.Profiles()->GetActiveProfile()->GetId(), Ro3::String(c.name));
    }
}

// Each index goes through the whole start-up, from the command line to the connections. Indexes 0
// to 3 are in the server table. Index 4 is not, and Run must still succeed: the connections then
// have port 0 with an empty path and host, and a log line names the index.
TEST(GameStartup, TheTestServerIndexSetsBothConnections)
{
    struct Case {
        const char* index;
        int32_t port;
        const char* path;
    };
    const Case cases[] = {
        {"0", 80, "/qv11/server"}, {"1", 8000, "/qv11/server"}, {"2", 8000, "/qv11/server"},
        {"3", 8000, "/tv/server"}, {"4", 0, ""},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Started start(std::string("-testserver ") + c.index);
        ASSERT_TRUE(start.Run()) << c.index;
        // The game's two sessions and the cash games' one.
        ASSERT_EQ(start.GetGame().GetSessionCount(), 3);
        // The expected host comes from FindServer, so this test repeats no host name. For index 4
        // nothing is found and the expected host is the empty text.
        Ro3::Game::Server server{"", 0, ""};
        const bool known = Ro3::Game::FindServer(std::atoi(c.index), server);
        for (int32_t i = 0; i < 2; ++i) {
            Ro3::HTTPConnection* connection = start.GetGame().GetConnection(i);
            ASSERT_NE(connection, nullptr);
            EXPECT_EQ(connection->GetPort(), c.port) << c.index;
            EXPECT_EQ(connection->GetPath(), Ro3::String(c.path)) << c.index;
            EXPECT_EQ(connection->GetHost(), Ro3::String(known ? server.host : "")) << c.index;
        }
        // The cash session takes its host and port from the same table entry but has a path of its
        // own, "/cash/server". That path stays even for index 4, where the game's two connections
        // have none.
        auto* cash = dynamic_cast<Ro3::ApplicationSession*>(start.GetGame().GetSession(2));
        ASSERT_NE(cash, nullptr);
        Ro3::HTTPConnection* cashConnection = cash->GetSession()->GetConnection();
        EXPECT_EQ(cashConnection->GetPath(), Ro3::String("/cash/server")) << c.index;
        EXPECT_EQ(cashConnection->GetPort(), c.port) << c.index;
        EXPECT_EQ(cashConnection->GetHost(), Ro3::String(known ? server.host : "")) << c.index;
        // The comparison works both ways: the line must be there for an unknown index and must be
        // absent for a known one.
        EXPECT_EQ(log.Contains(std::string("Game::Startup() test server (") + c.index + ") undefined"), !known);
    }
}

// A developer's test run may let race time pass faster; the option does
// nothing outside developer mode, and a value that is no number from 0.01 to
// 64 is named and leaves real time.
TEST(GameStartup, TheDevelopersTimeScaleOptionSetsTheRaceTimeFactor)
{
    // The refusal is a column of its own because a scale of 1.0 has several causes. Without
    // developer mode "-timescale 4" is ignored without a word (1.0, false), while in developer
    // mode "-timescale 65" is refused with a log line (1.0, true).
    struct Case {
        const char* options;
        double scale;
        bool refused;
    };
    // The refused values fail in different ways: 0 lies below the range and 65 just above it, "4x"
    // starts like a number but has a letter left over, "nan" is within no range, and "1e9" is a
    // proper number that is far too large. They all leave the factor at 1.0.
    const Case cases[] = {
        {"-developer 1 -timescale 4", 4.0, false},   {"-developer 1 -timescale 0.5", 0.5, false},
        {"-timescale 4", 1.0, false},                {"-developer 1 -timescale 0", 1.0, true},
        {"-developer 1 -timescale 65", 1.0, true},   {"-developer 1 -timescale 4x", 1.0, true},
        {"-developer 1 -timescale nan", 1.0, true},  {"-developer 1 -timescale 1e9", 1.0, true},
        {"-developer 1", 1.0, false},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Started start(c.options);
        ASSERT_TRUE(start.Run()) << c.options;
        // Exact comparison is fine here, because 4.0, 0.5 and 1.0 have exact binary values.
        EXPECT_EQ(start.GetGame().GetTimeScale(), c.scale) << c.options;
        EXPECT_EQ(log.Contains(std::string("is not a number from 0.01 to 64")), c.refused) << c.options;
    }
}

TEST(GameStartup, TheAchievementManagerIsTheGames)
{
    Started start("");
    ASSERT_TRUE(start.Run());
    // The cast gives null for a missing manager as well as for one of another class, so this one
    // check covers both.
    EXPECT_NE(dynamic_cast<Ro3::AchievementManagerQV*>(start.GetGame().GetAchievementManager()), nullptr);
}

// The game gives its achievement manager its way to the game at start-up: an
// achievement earned is counted, kept in the active player's profile and
// queued as the edition's popup with its text and icon, and the common mode
// is asked to send it.
TEST(GameStartup, TheAchievementManagerReachesTheGame)
{
    // Started puts its avatar argument inside the edition element as it stands, so the
    // achievements can be appended to the avatar text and end up in the same edition. The second
    // string is the name of achievement 47, which takes the place of [a] in the first.
    Started start("",
                  std::string(kAvatar) + "<achievements><track id='1' name='demo'/>"
                                         "<triggered id='47' icon='ten.png' rating='2'/></achievements>",
                  "<s id='achievement_popup_text'>Earned: [a]</s><s id='achievement_triggered_47'>Ten races</s>");
    ASSERT_TRUE(start.Run());
    auto* manager = dynamic_cast<Ro3::AchievementManagerQV*>(start.GetGame().GetAchievementManager());
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->GetHost(), nullptr);
    auto* common = dynamic_cast<Ro3::CommonMode*>(start.GetGame().GetCommonMode());
    ASSERT_NE(common, nullptr);
    ASSERT_NE(common->GetStatePopupLive(), nullptr);

    // One call has to show up in four places, which are checked in turn: the manager's pending
    // count, the ids in the active profile, the manager's list of triggered achievements and the
    // popup queue of the common mode.
    manager->TriggerAchievement(47);
    EXPECT_EQ(manager->GetPendingCount(), 1);
    auto* profile = dynamic_cast<Ro3::GameProfile*>(start.Profiles()->GetActiveProfile());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->GetTriggeredAchievementIds().count(47), 1u);
    EXPECT_NE(manager->FindTriggeredAchievement(47), nullptr);
    const std::list<Ro3::PopupEntry>& queue = common->GetStatePopupLive()->GetQueue();
    ASSERT_EQ(queue.size(), 1u);
    // The popup template "Earned: [a]" and the text "Ten races" of achievement 47 make this line.
    EXPECT_EQ(queue.front().line1, L"Earned: Ten races");
    EXPECT_EQ(queue.front().image, Ro3::String("ten.png"));
    EXPECT_EQ(queue.front().dialogName, Ro3::String("achievements_popup"));
    // No race runs: the send state has no credit to send under and keeps them.
    EXPECT_EQ(manager->RequestSend(), 1);
    EXPECT_EQ(manager->GetPendingCount(), 1);
}

TEST(GameStartup, BothConnectionsGetTheSameProxy)
{
    Started start("");
    // The proxy has to be set after Started is built, since its constructor empties http_proxy,
    // and before Run, which sets up the connections. Destruction goes in reverse, so the variable
    // first becomes empty again and then gets back the value it had before the test.
    ScopedVariable proxy("http_proxy", "http://proxy.example:3128/");
    ASSERT_TRUE(start.Run());
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(start.GetGame().GetConnection(i)->GetProxyHost(), Ro3::String("proxy.example"));
        EXPECT_EQ(start.GetGame().GetConnection(i)->GetProxyPort(), 3128);
    }
}

TEST(GameStartup, AvatarDefinitions)
{
    struct Case {
        const char* avatar;
        bool started;
        // Each pair is (mesh, design), so mesh='5' design='1' is expected as {5, 1}.
        std::vector<std::pair<int32_t, int32_t>> skis;
        std::vector<std::pair<int32_t, int32_t>> helmets;
        const char* line;
    };
    // Listed skis take the place of the count: the second case has skiDesignCount 2 but lists one
    // ski, so the game has 1 ski. The last two cases, with no avatar element and with one that
    // lacks its dress and helmet counts, must make Run fail.
    const Case cases[] = {
        // Without listed skis, one (-1, i) per ski design; helmets likewise.
        {kAvatar, true, {{-1, 0}, {-1, 1}, {-1, 2}}, {{-1, 0}, {-1, 1}}, "avatar: 4 dresses, 3 skis, 2 helmets"},
        {"<avatar dressCount='2' skiDesignCount='2' helmetDesignCount='2'><skidefinition><ski mesh='5' design='1'/></skidefinition>"
         "<helmetdefinition><helmet mesh='2' design='0'/><helmet mesh='3' design='1'/></helmetdefinition></avatar>",
         true, {{5, 1}}, {{2, 0}, {3, 1}}, "avatar: 2 dresses, 1 skis, 2 helmets"},
        {"", false, {}, {}, "missing or incomplete <avatar> in <edition>"},
        {"<avatar skiDesignCount='3'/>", false, {}, {}, "missing or incomplete <avatar> in <edition>"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Started start("", c.avatar);
        EXPECT_EQ(start.Run(), c.started) << c.avatar;
        EXPECT_TRUE(log.Contains(c.line)) << c.avatar;
        if (!c.started) {
            // No first mode is looked for.
            EXPECT_EQ(start.GetSystem().quitCount, 0) << c.avatar;
            continue;
        }
        EXPECT_EQ(start.GetGame().GetSkiDefinitions(), c.skis) << c.avatar;
        EXPECT_EQ(start.GetGame().GetSkiDefinitionCount(), static_cast<int32_t>(c.skis.size()));
        EXPECT_EQ(start.GetGame().GetHelmetDefinitions(), c.helmets) << c.avatar;
        // The skier's nodes see the same definitions.
        Ro3::SkierNodes* nodes = start.GetGame().GetSkierNodes();
        ASSERT_NE(nodes, nullptr) << c.avatar;
        EXPECT_EQ(Ro3::SkierNodes::Get(), nodes);
        EXPECT_EQ(nodes->GetDefinitions().dressCount, start.GetGame().GetDressCount());
        // The size is asserted before the loop because the loop asks the nodes for every index
        // below c.skis.size(). The helmets below follow the same order.
        ASSERT_EQ(nodes->GetDefinitions().skis.size(), c.skis.size());
        for (size_t i = 0; i < c.skis.size(); ++i)
            EXPECT_EQ(nodes->GetSkiDefinition(static_cast<int32_t>(i)).mesh, c.skis[i].first);
        ASSERT_EQ(nodes->GetDefinitions().helmets.size(), c.helmets.size());
        for (size_t i = 0; i < c.helmets.size(); ++i)
            EXPECT_EQ(nodes->GetHelmetDefinition(static_cast<int32_t>(i)).design, c.helmets[i].second);
    }
    // The Started of each pass is destroyed at the end of that pass. The static pointer to the
    // skier's nodes must be null by then, or the next game in this process would find nodes of a
    // game that is gone.
    EXPECT_EQ(Ro3::SkierNodes::Get(), nullptr);
}

// The first mode opens once the loading mode has loaded the global
// resources; the tests open it as the loading mode does.
TEST(GameStartup, AMissingFirstModeEndsTheRunWithItsCode)
{
    struct Case {
        const char* options;
        const char* line;
    };
    const Case cases[] = {
        // Without track and weather (and no tournament) nothing can be validated.
        {"-initialmode validationmode", "can not open validation mode, missing parameter trackid or weatherid"},
        {"-initialmode tvmode", "Game: no tvmode without trackid in this build"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Started start(c.options);
        ASSERT_TRUE(start.Run()) << c.options;
        // The count is read before and after OpenInitialMode, so the single quit can only come
        // from that call.
        EXPECT_EQ(start.GetSystem().quitCount, 0) << c.options;
        start.GetGame().OpenInitialMode();
        EXPECT_TRUE(log.Contains(c.line)) << c.options;
        EXPECT_EQ(start.GetSystem().quitCount, 1) << c.options;
        // The exit code is static, so this check depends on Started having reset it. Otherwise the
        // code left by the first case would let the second one pass.
        EXPECT_EQ(Ro3::Game::GetExitCode(), Ro3::Game::kExitNoInitialMode) << c.options;
    }
}

// The cash starts hand a fresh cash mode to the loading mode: on the cash
// track, or on track 1 when the content has no cash track (the demo's).
TEST(GameStartup, TheCashStartsOpenTheCashModes)
{
    struct Case {
        const char* options;
        const char* tracks;
        bool validation;
        int32_t track;
    };
    const char* const demo = "<tracks><track id='1' name='demo' dir='demo'/></tracks>";
    const char* const cash = "<tracks><track id='1' name='demo' dir='demo'/><track id='18' name='cash' dir='demo'/></tracks>";
    // The first two cases have only track 1 and must fall back to it. The third also has track 18
    // and must choose that one, although track 1 comes first in the list.
    const Case cases[] = {{"-initialmode cashmode", demo, false, 1},
                          {"-initialmode cashvalidationmode", demo, true, 1},
                          {"-initialmode cashmode", cash, false, 18}};
    for (const Case& c : cases) {
        Started start(c.options, kAvatar, "", c.tracks);
        ASSERT_TRUE(start.Run()) << c.options;
        start.GetGame().OpenInitialMode();
        // This cast accepts both cash modes, because CashValidationMode is a CashMode as well. The
        // second cast below tells the two apart.
        auto* mode = dynamic_cast<Ro3::CashMode*>(start.GetGame().GetCurrentRaceMode());
        ASSERT_NE(mode, nullptr) << c.options;
        EXPECT_EQ(dynamic_cast<Ro3::CashValidationMode*>(mode) != nullptr, c.validation) << c.options;
        EXPECT_EQ(mode->GetTrackId(), c.track) << c.options;
        // No option sets the weather or the race type, so 3 and 6 are what the cash start chooses
        // by itself, for racing and for validation alike.
        EXPECT_EQ(mode->GetWeatherId(), 3) << c.options;
        EXPECT_EQ(mode->GetRaceType(), 6) << c.options;
        EXPECT_EQ(start.GetSystem().quitCount, 0) << c.options;
    }
}

// The validation start opens the game's validation mode over the game's race
// mode; a track the configuration does not know leaves it idle.
TEST(GameStartup, TheValidationStartOpensTheGamesValidationMode)
{
    LogCapture log;
    // No tracks are passed, so the configuration has an empty track list and track 1 is unknown.
    // Both ids are given on the command line, which is enough to get past the check for missing
    // parameters.
    Started start("-initialmode validationmode -trackid 1 -weatherid 2 -armed 0");
    ASSERT_TRUE(start.Run());
    start.GetGame().OpenInitialMode();
    auto* validation = dynamic_cast<Ro3::ValidationMode*>(start.GetGame().GetValidationMode());
    ASSERT_NE(validation, nullptr);
    EXPECT_TRUE(start.GetGame().IsModeOpen(validation));
    EXPECT_NE(dynamic_cast<Ro3::RaceLiveMode*>(validation->GetRaceMode()), nullptr);
    EXPECT_FALSE(validation->IsArmed());
    // The mode keeps the ids it was asked for even though the race mode refused them. It also
    // stays open, and the refusal ends neither the mode nor the run.
    EXPECT_EQ(validation->GetTrackId(), 1);
    EXPECT_EQ(validation->GetWeatherId(), 2);
    EXPECT_TRUE(log.Contains("ValidationModeBase: the race mode refused track 1, weather 2"));
    EXPECT_EQ(start.GetSystem().quitCount, 0);
}

TEST(GameStartup, TheMenuIsTheFirstModeAndAlsoFollowsARaceThatCannotStart)
{
    struct Case {
        const char* options;
        const char* line;
        bool menuOpen;
    };
    // The mode name is matched without regard to upper and lower case: "rACEmODE" gets as far as
    // RaceLiveMode::Init, as its log line shows. No tracks are configured, so that race cannot
    // start and the menu has to open in its place.
    const Case cases[] = {
        {"", "", true},
        {"-initialmode MenuMode", "", true},
        {"-initialmode rACEmODE", "RaceLiveMode::Init: track 1 is not configured", true},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Started start(c.options);
        ASSERT_TRUE(start.Run()) << c.options;
        start.GetGame().OpenInitialMode();
        EXPECT_TRUE(log.Contains(c.line)) << c.options;
        Ro3::Mode* menu = start.GetGame().GetMenuMode();
        EXPECT_EQ(start.GetGame().IsModeOpen(menu), c.menuOpen) << c.options;
        if (c.menuOpen) {
            EXPECT_STREQ(menu->GetTopState()->GetType().GetName(), "StateMenuMain") << c.options;
        }
        // After the failed race start no race mode may be left as the current one. A start that
        // falls back to the menu also counts as a normal run, with no quit and exit code 0.
        EXPECT_EQ(start.GetGame().GetCurrentRaceMode(), nullptr) << c.options;
        EXPECT_EQ(start.GetSystem().quitCount, 0) << c.options;
        EXPECT_EQ(Ro3::Game::GetExitCode(), 0) << c.options;
    }
}

// Run makes Player1 and Bert is added after it, so the store has two players when the active id is
// set to a name that neither has. The second PostStartup must then activate the first of them and
// log both names.
TEST(GameStartup, ActiveIdNamingNoPlayerActivatesTheFirst)
{
    LogCapture log;
    Started start("");
    ASSERT_TRUE(start.Run());
    Ro3::ProfileConfig* profiles = start.Profiles();
    profiles->AddProfile("Bert");
    profiles->SetActiveProfileId("Nobody");
    // PostStartup is called again on a started game, this time with null options, so it has to
    // cope with both.
    EXPECT_TRUE(start.GetGame().PostStartup(nullptr));
    EXPECT_EQ(profiles->GetActiveProfileId(), Ro3::String("Player1"));
    ASSERT_NE(profiles->GetActiveProfile(), nullptr);
    EXPECT_EQ(profiles->GetActiveProfile()->GetId(), Ro3::String("Player1"));
    EXPECT_TRUE(log.Contains("active profile 'Nobody' not found, activated 'Player1' instead"));
}

} // namespace GameStartupTestLocal
