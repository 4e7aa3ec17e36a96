/*
 * Tests the race mode's engine half on its own: its texts and race type rules, the states and how
 * changes between them hand values over, server game expiry, ghost records, developer keys and
 * match push events. Where a test needs a clock, a profile or start-up options, a RunningRace puts
 * an application under a test system for its scope; other tests use a bare mode. Tests that move
 * between states call Initialize first, which registers them. Small subclasses record calls or
 * replace factories, so that the results can be read afterwards.
 */
#include "race/base/RaceModeBase.h"

#include "app/application/Application.h"
#include "app/application/KeyEventFields.h"
#include "app/application/ProfileAccess.h"
#include "app/application/ServiceFactories.h"
#include "app/modes/Event.h"
#include "app/modes/ModeState.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/KeyNames.h"
#include "app/system/SystemTestDouble.h"
#include "net/protocol/HttpProtocolPacket.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/protocol/PushEvents.h"
#include "net/records/PlayerInfo.h"
#include "race/records/RaceRecordText.h"
#include "race/states/RaceStates.h"
#include "scene/CameraProjections.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace RaceModeBaseTestLocal {

using namespace Ro3;

// Holds the race type and weather in memory in place of a stored profile; the remaining answers
// are fixed. Tests write raceType directly to act as the player and read it back to see what the
// mode stored.
class RaceProfile : public ProfileAccess {
public:
    void WritePlayerStatistics(String& out) override { out = String(); }
    double GetMusicVolume() override { return 1.0; }
    void SetSelectedMode(int32_t) override {}
    int32_t GetSelectedRaceType() override { return raceType; }
    void SetSelectedRaceType(int32_t value) override { raceType = value; }
    String GetSelectedTrack() override { return String(); }
    int32_t GetSelectedWeather() override { return weather; }
    bool IsHelpBoxEnabled(const String&) override { return true; }

    int32_t raceType = -1;
    int32_t weather = 3;
};

// Gives the mode a clock the tests set by hand and counts the two ways to the menu separately, so
// a menu opened at once can be told from one that was asked for.
class RaceApplication : public Application {
public:
    bool Startup(CommandLineOptions*) override { return true; }
    bool PostStartup(CommandLineOptions*) override { return true; }
    Mode* CreateLoadingMode() override { return nullptr; }
    AppConfig* CreateAppConfig(TiXmlDocument*) override { return nullptr; }
    ProfileConfigAccess* CreateProfileConfig() override { return nullptr; }
    double GetTime() const override { return time; }
    // The method is const but hands out a changeable profile, hence the cast. The profile is a
    // member, so the pointer lasts as long as the application.
    ProfileAccess* GetActiveProfile() const override { return const_cast<RaceProfile*>(&profile); }

    void OpenMenu(StateMachineState*) override { ++menusOpened; }
    void RequestMenu() override { ++menusRequested; }

    double time = 1000.0;
    RaceProfile profile;
    int menusOpened = 0;
    int menusRequested = 0;
};

// An application under a test system for the life of the scope; the options
// ("-developer 1", "-broadcastclient 1") are read as the application reads them.
class RunningRace {
public:
    // Adoption comes before PreStartup, which reads the option flags. Pass the whole command line,
    // program name included, as in game.exe -developer 1.
    explicit RunningRace(const char* options = "game.exe")
    {
        system.Adopt(&application);
        CommandLineOptions parsed(options);
        LogCapture quiet;
        application.PreStartup(nullptr, &parsed); // stops for want of -game, after the flags
        // The system owns its key-state table.
        keys = new Ro3Test::TestKeyStateTable();
        system.SetKeyStateTable(keys);
    }

    RaceApplication application;
    Ro3Test::TestSystem system;
    // Borrowed from the system for tests that hold a key down; it lasts as long as the system
    // keeps this table.
    Ro3Test::TestKeyStateTable* keys = nullptr;
};

// A key event of the test's own, read through the installed reader.
class TestKey : public Event {
public:
    inline static Rtti TYPE{"Test.RaceKey", &Event::TYPE};
    const Rtti& GetType() const override { return TYPE; }
    KeyEventFields fields;
};

// Installs the reader of TestKey for the life of the scope, then puts back the
// reader that was there (the input library's own, in a whole program).
class KeyReaderScope {
public:
    KeyReaderScope() : previous(GetServiceFactories().keyEventReader)
    {
        GetServiceFactories().keyEventReader = [](const Event& event, KeyEventFields& fields) {
            if (!event.IsDerived(TestKey::TYPE))
                return false;
            // The type check above makes the downcast valid; events of other types are left unread
            // and reported as false.
            fields = static_cast<const TestKey&>(event).fields;
            return true;
        };
    }
    ~KeyReaderScope() { GetServiceFactories().keyEventReader = previous; }

private:
    std::function<bool(const Event& event, KeyEventFields& fields)> previous;
};

// Records the states whose help it was asked to show.
// A get-ghost state that keeps what it was handed when it became active and
// sends nothing, so that it stays on top.
class HeldGetGhost : public StateGetGhost {
public:
    // The three values are copied before the base class activation runs, so they show what the
    // mode had set up by then. The tests' checks on next, cancel and commands read these copies
    // and not the state's present values.
    void OnActivation(StateMachineState* previous) override
    {
        next = GetNextState();
        cancel = GetCancelState();
        commands = GetCommands();
        StateGetGhost::OnActivation(previous);
    }
    void Send() override {}
    StateMachineState* next = nullptr;
    StateMachineState* cancel = nullptr;
    Object* commands = nullptr;
};

// Brings in HeldGetGhost through the state factory and notes a state passed to the help hook
// before calling the engine's version, so helped lists the activations in order.
class RecordingRaceMode : public RaceModeBase {
public:
    StateMachineState* CreateStateGetGhost() override { return new HeldGetGhost(); }
    void ShowStateHelp(StateMachineState* state) override
    {
        helped.push_back(state);
        RaceModeBase::ShowStateHelp(state);
    }
    std::vector<StateMachineState*> helped;
};

// The run-time type name of the top state, or an empty string with no state on the stack. Derived
// states with a type record report their own name, which the test of replaced factories relies on.
std::string TopType(RaceModeBase& mode)
{
    StateMachineState* top = mode.GetTopState();
    return top != nullptr ? top->GetType().GetName() : "";
}

TEST(RaceModeBase, TimeTexts)
{
    struct Case {
        int32_t milliseconds;
        int32_t digits;
        const wchar_t* expected;
    };
    // A zero time shows dashes, and surplus digits are cut, not rounded: 61234 ms is 1 min 1.234 s
    // and gives 1:01.2 with one digit. INT_MIN has no positive counterpart in 32 bits, so its row
    // catches a plain negation: 2147483648 ms is 35791 min 23.648 s, shown as 23.64.
    const Case cases[] = {
        {0, 2, L" -:--.--"},
        {0, 0, L" -:--"},
        {-61234, 2, L"-1:01.23"},
        {61234, 3, L" 1:01.234"},
        {61234, 1, L" 1:01.2"},
        {5000, 0, L" 0:05"},
        {INT_MIN, 2, L"-35791:23.64"},
        {INT_MAX, 3, L" 35791:23.647"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaceModeBase::FormatTime(c.milliseconds, c.digits), c.expected) << c.milliseconds;

    struct Difference {
        int32_t milliseconds;
        const wchar_t* expected;
    };
    // The form changes at one minute: 59999 shows seconds with three digits, 60000 shows minutes
    // and whole seconds, the same on both sides of zero. Zero itself takes the plus sign and,
    // unlike in FormatTime, is shown as a number.
    const Difference differences[] = {
        {-1500, L"- 1.500"}, {75000, L"+ 1:15"}, {0, L"+ 0.000"}, {59999, L"+ 59.999"}, {INT_MIN, L"- 35791:23"},
        {60000, L"+ 1:00"},  {-60000, L"- 1:00"}, {-59999, L"- 59.999"},
    };
    for (const Difference& d : differences)
        EXPECT_EQ(RaceModeBase::FormatTimeDifference(d.milliseconds), d.expected) << d.milliseconds;
    // 3725 s is 3600 (1 h) + 120 (2 min) + 5 s.
    EXPECT_EQ(RaceModeBase::FormatHours(3725), L"01:02:05");
}

TEST(RaceModeBase, RaceTypesDataTypesGhostsIndicesAndIcons)
{
    struct Case {
        int32_t raceType;
        int32_t dataType;
        std::vector<int32_t> compatible;
        int32_t index;
        const char* test;
    };
    // The data type and the accepted ghosts are separate rules: race type 1 converts to data type
    // 3 yet accepts no ghost, while type 5 has no data type of its own (-1) and accepts 0 to 4. An
    // empty last column means that none of the six race type tests holds.
    const Case cases[] = {
        {0, 0, {0}, 0, "training"},
        {1, 3, {}, -1, "1"},
        {2, 1, {1}, 1, "2"},
        {3, 2, {2}, 2, "3or4"},
        {4, 3, {3}, 2, "3or4"},
        {5, -1, {0, 1, 2, 3, 4}, -1, "5"},
        {6, 5, {5}, -1, ""},
        {7, -1, {1, 2}, -1, ""},
        {8, 1, {1}, 3, "8"},
        {9, -1, {}, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raceType);
        RaceModeBase mode;
        LogCapture log;
        ASSERT_TRUE(mode.Init(1, 1, c.raceType, 0));
        EXPECT_EQ(RaceModeBase::ConvertToDataType(c.raceType), c.dataType);
        // A missing conversion must be logged and a successful one must not. The log is new in
        // each round, so an earlier type's message cannot count.
        EXPECT_EQ(log.Contains(L"RaceModeBase::ConvertToDataType(): RaceType '" + std::to_wstring(c.raceType) +
                               L"' not supported"),
                  c.dataType == -1);
        // Runs one step past both ends of the data types in the table, 0 to 5, so that -1 and 6
        // are seen to be refused.
        for (int32_t dataType = -1; dataType <= 6; ++dataType) {
            Ptr<RaceDataBase> ghost(new RaceDataBase(nullptr, nullptr, 0, dataType));
            const bool expected =
                std::find(c.compatible.begin(), c.compatible.end(), dataType) != c.compatible.end();
            EXPECT_EQ(mode.HasCompatibleRaceType(ghost.Get()), expected) << dataType;
        }
        EXPECT_EQ(log.Contains(L"RaceModeBase::HasCompatibleRaceType() unknown RaceType " +
                               std::to_wstring(c.raceType)),
                  c.compatible.empty());
        EXPECT_FALSE(mode.HasCompatibleRaceType(nullptr));
        EXPECT_EQ(mode.GetRaceTypeIndex(c.raceType), c.index);
        const std::string test = c.test;
        EXPECT_EQ(mode.IsTrainingRace(), test == "training");
        EXPECT_EQ(mode.IsRaceType1(), test == "1");
        EXPECT_EQ(mode.IsRaceType2(), test == "2");
        EXPECT_EQ(mode.IsRaceType3Or4(), test == "3or4");
        EXPECT_EQ(mode.IsRaceType5(), test == "5");
        EXPECT_EQ(mode.IsRaceType8(), test == "8");
    }

    RaceModeBase mode;
    struct Icon {
        int32_t dataType;
        const char* icon;
        const char* dialog;
    };
    const Icon icons[] = {
        {0, "icon_game_training", "dialog_training"}, {1, "icon_game_qual", "dialog_qualify"},
        {2, "icon_game_race", "dialog_challenge"},    {3, "icon_game_race", "dialog_challenge"},
        {4, "icon_player", "dialog_qualify"},         {5, "kept", "kept"},
    };
    // Both strings start as "kept" because a data type without icons, here 5, must leave the
    // caller's values alone instead of emptying them.
    for (const Icon& i : icons) {
        String icon("kept"), dialog("kept");
        mode.GetRaceTypeIcon(i.dataType, icon, dialog);
        EXPECT_STREQ(icon.GetText(), i.icon) << i.dataType;
        EXPECT_STREQ(dialog.GetText(), i.dialog) << i.dataType;
    }
    String icon, dialog;
    mode.GetGhostIcon(false, icon, dialog);
    EXPECT_STREQ(icon.GetText(), "icon_ghost");
    EXPECT_STREQ(dialog.GetText(), "dialog_ghost");
    mode.GetGhostIcon(true, icon, dialog);
    EXPECT_STREQ(icon.GetText(), "icon_player");
    EXPECT_STREQ(dialog.GetText(), "dialog_player");
}

TEST(RaceModeBase, WeatherNamesAndIds)
{
    // The position is the weather id. Ids 0, 5 and 7 have no name, so the reverse lookup is tried
    // for the named ones, and an empty name must give -1 and not one of those gaps.
    const char* names[] = {"", "default", "ice", "sun", "snow", "", "rain", ""};
    for (int32_t id = 0; id < 8; ++id) {
        EXPECT_STREQ(RaceModeBase::GetWeatherName(id).GetText(), names[id]) << id;
        if (names[id][0] != '\0') {
            EXPECT_EQ(RaceModeBase::GetWeatherId(names[id]), id);
        }
    }
    EXPECT_EQ(RaceModeBase::GetWeatherId("Sun"), -1);
    EXPECT_EQ(RaceModeBase::GetWeatherId(""), -1);
}

// A state asks for the main menu from its own handler; the menu closes the
// race mode, so every race mode (also the TV and benchmark ones) leaves the
// opening to the application after the frame.
TEST(RaceModeBase, TheMainMenuIsAskedForNotOpenedUnderTheRunningState)
{
    RunningRace race;
    RecordingRaceMode mode;
    mode.OpenMainMenu();
    EXPECT_EQ(race.application.menusRequested, 1);
    EXPECT_EQ(race.application.menusOpened, 0);
}

TEST(RaceModeBase, InitializeRegistersAllStatesAndChangesReachTheirSetters)
{
    RecordingRaceMode mode;
    mode.Initialize();
    // Member function pointers let one loop check the getters. The get-ghost state still reports
    // the engine's name, since HeldGetGhost declares no type record of its own.
    struct Accessor {
        ModeState* (RaceModeBase::*get)();
        const char* type;
    };
    const Accessor accessors[] = {
        {&RaceModeBase::GetStateLobby, "Ro3::Race.StateLobby"},
        {&RaceModeBase::GetStateStartMenu, "Ro3::Race.StateStartMenu"},
        {&RaceModeBase::GetStateVideoMenu, "Ro3::Race.StateVideoMenu"},
        {&RaceModeBase::GetStateReady, "Ro3::Race.StateReady"},
        {&RaceModeBase::GetStateStarting, "Ro3::Race.StateStarting"},
        {&RaceModeBase::GetStateRacing, "Ro3::Race.StateRacing"},
        {&RaceModeBase::GetStatePaused, "Ro3::Race.StatePaused"},
        {&RaceModeBase::GetStateResume, "Ro3::Race.StateResume"},
        {&RaceModeBase::GetStateFinished, "Ro3::Race.StateFinished"},
        {&RaceModeBase::GetStateReplay, "Ro3::Race.StateReplay"},
        {&RaceModeBase::GetStateGetGhost, "StateGetGhost"},
        {&RaceModeBase::GetStateSendGame, "Ro3::Race.StateSendGame"},
        {&RaceModeBase::GetStateNewGame, "StateNewGame"},
        {&RaceModeBase::GetStateDisqualified, "Ro3::Race.StateDisqualified"},
        {&RaceModeBase::GetStateGhostStartMenu, "Ro3::Race.StateGhostStartMenu"},
        {&RaceModeBase::GetStateGhostVideoMenu, "Ro3::Race.StateGhostVideoMenu"},
        {&RaceModeBase::GetStateGhostReplay, "Ro3::Race.StateGhostReplay"},
        {&RaceModeBase::GetStateSaveRace, "Ro3::Race.StateSaveRace"},
        {&RaceModeBase::GetStateReadyMatch, "Ro3::Race.StateReadyMatch"},
        {&RaceModeBase::GetStateRefuseMatch, "Ro3::Race.StateRefuseMatch"},
        {&RaceModeBase::GetStateSurrenderMatch, "Ro3::Race.StateSurrenderMatch"},
        {&RaceModeBase::GetStateLeaveMatch, "Ro3::Race.StateLeaveMatch"},
        {&RaceModeBase::GetStateSendMatch, "Ro3::Race.StateSendMatch"},
        {&RaceModeBase::GetStateBadConnection, "Ro3::Race.StateBadConnection"},
        {&RaceModeBase::GetStateSetProperty, "Ro3.StateSetProperty"},
    };
    std::vector<ModeState*> seen;
    for (const Accessor& a : accessors) {
        ModeState* state = (mode.*a.get)();
        ASSERT_NE(state, nullptr) << a.type;
        EXPECT_STREQ(state->GetType().GetName(), a.type);
        EXPECT_EQ(std::find(seen.begin(), seen.end(), state), seen.end()) << a.type;
        seen.push_back(state);
    }

    // Changes hand their values over first, then activate the state, which the
    // help hook sees.
    Ptr<Object> result(new Object());
    mode.ChangeToFinished(result.Get());
    EXPECT_EQ(static_cast<StateFinished*>(mode.GetStateFinished())->GetResult(), result.Get());
    EXPECT_EQ(mode.GetTopState(), mode.GetStateFinished());
    mode.ChangeToReplay(3);
    EXPECT_EQ(static_cast<StateReplay*>(mode.GetStateReplay())->GetReplayIndex(), 3);
    // HeldGetGhost copied the two states while becoming active, so the checks below prove that the
    // mode had set them before the change.
    mode.ChangeToGetGhost(mode.GetStateReady(), mode.GetStateStartMenu(), 2);
    auto* getGhost = static_cast<HeldGetGhost*>(mode.GetStateGetGhost());
    EXPECT_EQ(getGhost->next, mode.GetStateReady());
    EXPECT_EQ(getGhost->cancel, mode.GetStateStartMenu());
    EXPECT_EQ(getGhost->GetGhostType(), 2);
    mode.ChangeToBadConnection("message_lost", mode.GetStateFinished());
    StateBadConnection* bad = static_cast<StateBadConnection*>(mode.GetStateBadConnection());
    EXPECT_STREQ(bad->GetMessage().GetText(), "message_lost");
    EXPECT_EQ(bad->GetNextState(), mode.GetStateFinished());
    EXPECT_EQ(TopType(mode), "Ro3::Race.StateBadConnection");
    // Gives the pushes below a known state to sit on: a change replaces what was there, a push
    // leaves it underneath.
    mode.ChangeToStartMenu();
    Ptr<GhostCommandList> commands(new GhostCommandList());
    commands->Add(new ProtocolCommand(nullptr, "getghost"));
    mode.PushGetGhost(commands.Get());
    EXPECT_EQ(getGhost->commands, commands.Get());
    // Pushed, it has no next or cancel state of an earlier change.
    EXPECT_EQ(getGhost->next, nullptr);
    mode.PopState();
    mode.PushGetGhost(4);
    EXPECT_EQ(getGhost->GetGhostType(), 4);
    mode.PopState();
    mode.PushSaveRace("run");
    EXPECT_STREQ(static_cast<StateSaveRace*>(mode.GetStateSaveRace())->GetRaceText().GetText(), "run");
    mode.PopState();
    mode.PushSetProperty("controls", "arrows");
    StateSetProperty* property = static_cast<StateSetProperty*>(mode.GetStateSetProperty());
    EXPECT_EQ(property->GetStep(), 0);
    EXPECT_STREQ(property->GetPropertyName().GetText(), "controls");
    EXPECT_STREQ(property->GetValue().GetText(), "arrows");
    EXPECT_EQ(TopType(mode), "Ro3.StateSetProperty");
    // The start menu and the pushed property state: the earlier changes left nothing behind, and
    // the pops removed their own states.
    EXPECT_EQ(mode.GetStateCount(), 2);

    // Nine activations in call order. The start menu appears once although three pops uncover it
    // again, so returning to a state by a pop does not ask for help.
    const std::vector<StateMachineState*> expectedHelp = {
        mode.GetStateFinished(), mode.GetStateReplay(),    mode.GetStateGetGhost(), mode.GetStateBadConnection(),
        mode.GetStateStartMenu(), mode.GetStateGetGhost(), mode.GetStateGetGhost(), mode.GetStateSaveRace(),
        mode.GetStateSetProperty()};
    EXPECT_EQ(mode.helped, expectedHelp);
    mode.OnDeactivation();
}

// The online mode's way: factories that make states derived from the
// engine's, each under a type record of its own.
class OwnRacing : public StateRacing {
public:
    // A record of its own with StateRacing's as parent: its name differs from the engine's, so the
    // state can be recognised as a racing state by derivation but not by an equal type.
    inline static Rtti TYPE{"Test.OwnRacing", &StateRacing::TYPE};
    const Rtti& GetType() const override { return TYPE; }
};

class OwnReplay : public StateReplay {
public:
    inline static Rtti TYPE{"Test.OwnReplay", &StateReplay::TYPE};
    const Rtti& GetType() const override { return TYPE; }
};

class OwnStarting : public StateStarting {
public:
    inline static Rtti TYPE{"Test.OwnStarting", &StateStarting::TYPE};
    const Rtti& GetType() const override { return TYPE; }
};

class DerivedStatesRaceMode : public RaceModeBase {
public:
    StateMachineState* CreateStateRacing() override { return new OwnRacing(); }
    StateMachineState* CreateStateReplay() override { return new OwnReplay(); }
    StateMachineState* CreateStateStarting() override { return new OwnStarting(); }
    // A mode without a lobby.
    StateMachineState* CreateStateLobby() override { return nullptr; }
};

// Looks at both sides of a role: the getters must find the derived state, and the changes must
// then put a state of that type on top.
TEST(RaceModeBase, DerivedStatesAreFoundAndReachedThroughTheirRole)
{
    DerivedStatesRaceMode mode;
    mode.Initialize();
    ASSERT_NE(mode.GetStateRacing(), nullptr);
    EXPECT_EQ(mode.GetStateRacing()->GetType().GetName(), std::string("Test.OwnRacing"));
    EXPECT_EQ(mode.GetStateReplay()->GetType().GetName(), std::string("Test.OwnReplay"));
    EXPECT_EQ(mode.GetStateStarting()->GetType().GetName(), std::string("Test.OwnStarting"));
    // Roles whose factory was not replaced keep the engine's state.
    EXPECT_EQ(mode.GetStatePaused()->GetType().GetName(), std::string("Ro3::Race.StatePaused"));
    // A factory that made nothing leaves its role empty.
    {
        LogCapture quiet;
        EXPECT_EQ(mode.GetStateLobby(), nullptr);
    }

    mode.ChangeToStarting();
    EXPECT_EQ(TopType(mode), "Test.OwnStarting");
    EXPECT_FALSE(mode.IsRacingStateOnTop());
    mode.ContinueRacing();
    EXPECT_EQ(TopType(mode), "Test.OwnRacing");
    // Holds for a state derived from StateRacing, so a comparison with the exact engine type would
    // fail here.
    EXPECT_TRUE(mode.IsRacingStateOnTop());
    mode.ChangeToPaused();
    EXPECT_FALSE(mode.IsRacingStateOnTop());
    mode.ChangeToRacing();
    EXPECT_EQ(mode.GetTopState(), mode.GetStateRacing());
    // Changes that hand values over reach the derived state as well.
    {
        LogCapture quiet;
        mode.ChangeToReplay(2);
    }
    EXPECT_EQ(TopType(mode), "Test.OwnReplay");
    EXPECT_EQ(static_cast<StateReplay*>(mode.GetStateReplay())->GetReplayIndex(), 2);
    mode.OnDeactivation();
}

// Start brings up the first state by itself, and does so in a way the help hook sees, once.
TEST(RaceModeBase, StartEntersTheStartMenu)
{
    RecordingRaceMode mode;
    mode.Initialize();
    mode.Start();
    EXPECT_EQ(TopType(mode), "Ro3::Race.StateStartMenu");
    EXPECT_EQ(mode.helped, std::vector<StateMachineState*>{mode.GetStateStartMenu()});
    mode.OnDeactivation();
}

// Starts each case from a fresh application, mode and start menu, then lets StartRace choose. The
// server game is used when more than 660 s of it are left, the application is no broadcast client
// and the ghost is unchanged; otherwise the new game state comes first. Training skips all three
// conditions.
TEST(RaceModeBase, StartRaceDecidesBetweenStartingAndANewGame)
{
    struct Case {
        const char* what;
        int32_t raceType;
        // Below zero no server game is set, and the mode keeps the id 0 it has after Init.
        double secondsLeft;
        bool broadcastClient;
        bool ghostChanged;
        const char* expected;
    };
    // The limit is exclusive: 660.5 s left still starts the race, exactly 660 does not. The
    // training row has no time left and both flags set, so it would fail if the other conditions
    // were looked at before the race type.
    const Case cases[] = {
        {"training", 0, 0.0, true, true, "Ro3::Race.StateStarting"},
        {"700 s left", 2, 700.0, false, false, "Ro3::Race.StateStarting"},
        {"600 s left", 2, 600.0, false, false, "StateNewGame"},
        {"just over 660 s left", 2, 660.5, false, false, "Ro3::Race.StateStarting"},
        {"660 s left", 2, 660.0, false, false, "StateNewGame"},
        {"just under 660 s left", 2, 659.5, false, false, "StateNewGame"},
        {"broadcast client", 2, 700.0, true, false, "StateNewGame"},
        {"ghost changed", 2, 700.0, false, true, "StateNewGame"},
        {"no server game yet", 3, -1.0, false, false, "StateNewGame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunningRace race(c.broadcastClient ? "game.exe -broadcastclient 1" : "game.exe");
        RaceModeBase mode;
        mode.Initialize();
        ASSERT_TRUE(mode.Init(1, 3, c.raceType, 0));
        EXPECT_EQ(race.application.profile.raceType, c.raceType);
        EXPECT_EQ(mode.GetServerGameId(), 0);
        if (c.secondsLeft >= 0.0) {
            mode.SetServerGame(55, c.secondsLeft);
            EXPECT_EQ(mode.GetServerGameId(), 55);
            // The expiry is a point on the application's clock, not a remaining time: at 1000 with
            // 700 s left it is 1700.
            EXPECT_DOUBLE_EQ(mode.GetServerGameExpiry(), race.application.time + c.secondsLeft);
        }
        static_cast<StateGhostStartMenu*>(mode.GetStateGhostStartMenu())->SetGhostChanged(c.ghostChanged);
        mode.ChangeToStartMenu();
        mode.StartRace();
        EXPECT_EQ(TopType(mode), c.expected);
        mode.OnDeactivation();
    }
}

// Expiry times far outside the int range (a reset game's lowest double, the
// largest double of seconds a refused broadcast grants) saturate instead of
// being truncated into any int at all.
TEST(RaceModeBase, ServerGameDeadlineSaturatesToTheIntRange)
{
    // Ordinary values lose their fraction toward zero (12.9 gives 12, -12.9 gives -12). Values
    // past either end, infinity included, stop at that end, and NaN, which has no order to go by,
    // is fixed to INT32_MIN.
    struct Case {
        double seconds;
        int32_t whole;
    } cases[] = {
        {12.9, 12},
        {-12.9, -12},
        {std::numeric_limits<double>::lowest(), INT32_MIN},
        {std::numeric_limits<double>::max(), INT32_MAX},
        {std::numeric_limits<double>::infinity(), INT32_MAX},
        {std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
        {2147483647.5, INT32_MAX},
        {-2147483648.5, INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaceModeBase::ToWholeSeconds(c.seconds), c.whole) << c.seconds;

    RunningRace race;
    // The fraction on the clock shows that the deadline is cut to whole seconds: 1000.7 + 100 is
    // 1100.7, which gives 1100 in the last check.
    race.application.time = 1000.7;
    RaceModeBase mode;
    mode.Init(1, 3, 2, 0); // expiry the lowest double
    EXPECT_EQ(mode.GetServerGameDeadline(), INT32_MIN);
    // An endless time for game id 0 does not saturate the deadline: it is expected 660 s after the
    // clock's whole second, at 1660.
    mode.SetServerGame(0, std::numeric_limits<double>::max());
    EXPECT_EQ(mode.GetServerGameDeadline(), 1000 + 660);
    mode.SetServerGame(3, 100.0);
    EXPECT_EQ(mode.GetServerGameDeadline(), 1100);
}

// The first GetRaceType takes the profile's 8 and keeps it, so the later change to 2 goes
// unnoticed; SetRaceType works the other way and writes 4 through to the profile. The weather is
// the profile's 3.
TEST(RaceModeBase, RaceTypeIsReadFromTheProfileOnceAndWeatherFromIt)
{
    RunningRace race;
    race.application.profile.raceType = 8;
    RaceModeBase mode;
    EXPECT_EQ(mode.GetRaceType(), 8);
    race.application.profile.raceType = 2;
    EXPECT_EQ(mode.GetRaceType(), 8);
    mode.SetRaceType(4);
    EXPECT_EQ(race.application.profile.raceType, 4);
    EXPECT_EQ(mode.GetWeatherId(), 3);
    // No configuration: no track.
    EXPECT_EQ(mode.GetTrackId(), -1);
    EXPECT_TRUE(mode.GetTrackName().IsEmpty());
}

TEST(RaceModeBase, TheTestKeyReaderLeavesTheReaderItFoundInstalled)
{
    const auto installed = GetServiceFactories().keyEventReader;
    int calls = 0;
    // A reader that counts its calls and refuses the event, so it can be told from the scope's
    // reader, which accepts a TestKey.
    GetServiceFactories().keyEventReader = [&calls](const Event&, KeyEventFields&) {
        ++calls;
        return false;
    };
    {
        KeyReaderScope reader;
        TestKey key;
        KeyEventFields fields;
        EXPECT_TRUE(GetServiceFactories().keyEventReader(key, fields));
    }
    const auto after = GetServiceFactories().keyEventReader;
    // Put back before the checks that follow: the counting reader refers to a local of this test,
    // and a failed ASSERT_TRUE returns at once and would leave it installed.
    GetServiceFactories().keyEventReader = installed;
    ASSERT_TRUE(after);
    TestKey key;
    KeyEventFields fields;
    EXPECT_FALSE(after(key, fields));
    EXPECT_EQ(calls, 1);
}

TEST(RaceModeBase, DeveloperKeysPauseAndPickCameras)
{
    KeyReaderScope reader;
    struct Case {
        const char* what;
        bool developer;
        int32_t key;
        wchar_t value;
        uint8_t state;
        int32_t modifierKey;
        bool paused;
        bool handled;
        int32_t camera;
    };
    // Keys act with state 0; the same F1 with state 1 is ignored. Camera digits count from one, so
    // 2 picks index 1, 4 would be index 3 of a three-camera list and changes nothing, and 0 gives
    // -1, the free camera. Digits are not reported as handled, even when they switch the camera.
    const Case cases[] = {
        {"F1 pauses", true, kKeyFirstFunction, 0, 0, -1, true, true, 2},
        {"F1 with shift does not", true, kKeyFirstFunction, 0, 0, kKeyShiftLeft, false, false, 2},
        {"F1 with control does not", true, kKeyFirstFunction, 0, 0, kKeyControlRight, false, false, 2},
        {"F1 pressed does not", true, kKeyFirstFunction, 0, 1, -1, false, false, 2},
        {"F1 outside developer mode does not", false, kKeyFirstFunction, 0, 0, -1, false, false, 2},
        {"digit 1 outside developer mode does not", false, kKeyCharacter, L'1', 0, -1, false, false, 2},
        {"digit 2 picks the second camera", true, kKeyCharacter, L'2', 0, -1, false, false, 1},
        {"digit 4 is past the list", true, kKeyCharacter, L'4', 0, -1, false, false, 2},
        {"digit 0 picks the free camera", true, kKeyCharacter, L'0', 0, -1, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunningRace race(c.developer ? "game.exe -developer 1" : "game.exe");
        // A modifierKey of -1 holds nothing down. The table's entries are found by device and key
        // number plus 100, so the modifier is entered under that pair.
        if (c.modifierKey >= 0)
            race.keys->keys[{0, c.modifierKey + 100}] = 1.0f;
        RaceModeBase mode;
        mode.Initialize();
        // The list is filled directly with three cameras and starts on the last, index 2, so a
        // digit that works moves away from it.
        for (int i = 0; i < 3; ++i)
            mode.GetCameraList().Append(Ptr<Camera>(new PerspectiveCamera()));
        mode.SetCamera(2);
        Ptr<TestKey> key(new TestKey());
        key->fields.device = 0;
        key->fields.key = c.key;
        key->fields.value = c.value;
        key->fields.state = c.state;
        EXPECT_EQ(mode.HandleEvent(key.Get()), c.handled);
        EXPECT_EQ(mode.IsPaused(), c.paused);
        EXPECT_EQ(mode.GetActiveCameraIndex(), c.camera);
        // The same key a second time ends the pause.
        if (c.paused) {
            EXPECT_TRUE(mode.HandleEvent(key.Get()));
            EXPECT_FALSE(mode.IsPaused());
        }
    }
}

TEST(RaceModeBase, RestartRaceRunsItsHooksThenStartRace)
{
    // The overrides do not call the base versions, so the list holds the order in which
    // RestartRace makes its calls and nothing that the engine's hooks or StartRace would add.
    class HookedMode : public RaceModeBase {
    public:
        void OnRestart() override { calls.push_back("OnRestart"); }
        void OnLeaveRun() override { calls.push_back("OnLeaveRun"); }
        void PrepareRestartGhosts() override { calls.push_back("PrepareRestartGhosts"); }
        void StartRace() override { calls.push_back("StartRace"); }
        std::vector<std::string> calls;
    };
    HookedMode mode;
    mode.RestartRace();
    EXPECT_EQ(mode.calls, (std::vector<std::string>{"OnRestart", "OnLeaveRun", "PrepareRestartGhosts", "StartRace"}));
}

// What a restart races against. A training race races the stored training
// run (the mode's choice: the player's, another player's or the trainer's)
// and ranks it beside the player's stored time; any other race, restarted
// from its result, races the player's last run, and only then.
class RestartGhostsMode : public RaceModeBase {
public:
    // Two training records with different times, 41000 and 43000 ms, so the ranking rows show
    // which record filled them. The ghost also gets a nickname; the own run has no player info
    // set.
    RestartGhostsMode()
    {
        ghost = new RaceDataBase();
        ghost->SetDataType(0);
        ghost->SetFinalTime(41000);
        Ptr<PlayerInfo> info(new PlayerInfo());
        info->SetNick(L"DemoRacer");
        ghost->SetPlayerInfo(info.Get());
        own = new RaceDataBase();
        own->SetDataType(0);
        own->SetFinalTime(43000);
    }
    // Empties the list before adding, so calling it on a restart leaves one ghost at most; without
    // a stored run it reports false with the list empty.
    bool LoadTrainingRace() override
    {
        ClearRaceData();
        return hasGhost && AddRaceData(ghost.Get());
    }
    bool ReadTrainingRaceText(const String&, int32_t, String& text) override
    {
        text = "own run";
        return hasOwn;
    }
    // Answers for the one text ReadTrainingRaceText gives and returns an empty pointer for others,
    // so the own run comes back here by way of that text alone.
    Ptr<RaceDataBase> DeserializeRaceData(const String& text) override
    {
        return text == "own run" ? own : Ptr<RaceDataBase>();
    }
    void RemoveAvatars() override { ++avatarsRemoved; }
    bool IsRaceDataValid(Ptr<RaceDataBase>) override { return true; }

    Ptr<RaceDataBase> ghost;
    Ptr<RaceDataBase> own;
    bool hasGhost = true;
    bool hasOwn = true;
    int avatarsRemoved = 0;
};

TEST(RaceModeBase, ARestartPreparesTheGhostsOfTheNextRun)
{
    RunningRace race;
    LogCapture quiet;
    struct Case {
        bool hasGhost;
        bool hasOwn;
        const wchar_t* ghostName;
        int32_t ghostTime;
        int32_t ownTime;
    };
    const Case cases[] = {{true, true, L"DemoRacer", 41000, 43000}, {true, false, L"DemoRacer", 41000, 0},
                          {false, false, L"", 0, 0}};
    for (const Case& c : cases) {
        RestartGhostsMode mode;
        mode.SetRaceType(0);
        mode.hasGhost = c.hasGhost;
        mode.hasOwn = c.hasOwn;
        mode.PrepareRestartGhosts();
        ASSERT_EQ(mode.GetRaceDataCount(), c.hasGhost ? 1 : 0) << c.hasGhost;
        if (c.hasGhost) {
            EXPECT_EQ(mode.GetRaceData(0), mode.ghost.Get());
        }
        // Two rows even without a ghost: the ghost's first, the player's own second. A missing run
        // leaves its time at 0, and a missing ghost an empty name.
        const Array<Ptr<GhostRankInfo>>& rows = mode.GetRankingRows();
        ASSERT_EQ(rows.GetQuantity(), 2) << c.hasGhost;
        EXPECT_EQ(rows[0]->GetPlayerName(), c.ghostName);
        EXPECT_EQ(rows[0]->GetTime(), c.ghostTime);
        EXPECT_EQ(rows[1]->GetTime(), c.ownTime) << c.hasOwn;
        EXPECT_EQ(mode.avatarsRemoved, 0);
    }

    // A qualifying run restarted from its result races its last run alone.
    RestartGhostsMode mode;
    mode.Initialize();
    mode.SetRaceType(2);
    Ptr<RaceDataBase> last(new RaceDataBase());
    last->SetDataType(1);
    Ptr<RaceDataBase> earlier(new RaceDataBase());
    earlier->SetDataType(1);
    ASSERT_TRUE(mode.AddRaceData(earlier.Get()));
    ASSERT_TRUE(mode.SetOwnRaceData(last.Get()));
    // Outside the finished state PrepareRestartGhosts must leave the list as it is, with the
    // earlier ghost.
    mode.ChangeToStartMenu();
    // The calls up to here may have removed avatars already, so the checks below look at the
    // difference.
    const int removedBefore = mode.avatarsRemoved;
    mode.PrepareRestartGhosts();
    EXPECT_EQ(mode.GetRaceDataCount(), 1);
    EXPECT_EQ(mode.GetRaceData(0), earlier.Get());
    EXPECT_EQ(mode.avatarsRemoved, removedBefore);
    mode.ChangeToFinished();
    mode.PrepareRestartGhosts();
    ASSERT_EQ(mode.GetRaceDataCount(), 1);
    // The last run has moved from the own-run slot into the list, in place of the earlier ghost,
    // and the slot is empty afterwards.
    EXPECT_EQ(mode.GetRaceData(0), last.Get());
    EXPECT_EQ(mode.GetOwnRaceData(), nullptr);
    EXPECT_EQ(mode.avatarsRemoved, removedBefore + 1);
}

TEST(RaceModeBase, HooksLogTheirOverwriteTexts)
{
    RaceModeBase mode;
    LogCapture log;
    EXPECT_EQ(mode.GetRaceDataVersion(), -1);
    EXPECT_FALSE(mode.IsCameraAvatar(0));
    EXPECT_TRUE(mode.IsRaceDataValid(nullptr));
    EXPECT_EQ(mode.GetAvatarQuantity(), 0);
    EXPECT_TRUE(log.Contains(L"Ro3::RaceModeBase::GetRaceDataVersion(): overwrite this function!"));
    EXPECT_TRUE(log.Contains(L"Ro3RaceModeBase: overwrite IsCameraAvatar()!"));
    EXPECT_TRUE(log.Contains(L"Ro3RaceModeBase: overwrite IsRaceDataValid()!"));
    EXPECT_TRUE(log.Contains(L"Ro3RaceModeBase: overwrite GetAvatarQuantity()!"));
    // Records of the game's version are refused under the engine's hook.
    Ptr<RaceDataBase> record(new RaceDataBase());
    String text;
    // The record is written with version 4 while the engine's hook answers -1, so reading it back
    // is refused and the pointer comes back empty.
    ASSERT_TRUE(RaceRecordText::Serialize(record.Get(), 4, text));
    EXPECT_FALSE(mode.DeserializeRaceData(text));
}

TEST(RaceModeBase, GhostRecordListAndSpeedTable)
{
    RaceModeBase mode;
    mode.SetRaceType(5); // every data type fits; the engine's validity hook accepts all
    LogCapture quiet;
    Ptr<RaceDataBase> a(new RaceDataBase()), b(new RaceDataBase()), c(new RaceDataBase()), d(new RaceDataBase());
    EXPECT_TRUE(mode.AddRaceData(a.Get()));
    EXPECT_TRUE(mode.AddRaceData(c.Get()));
    EXPECT_FALSE(mode.AddRaceData(nullptr));
    EXPECT_TRUE(mode.InsertRaceData(1, b.Get()));
    ASSERT_EQ(mode.GetRaceDataCount(), 3);
    EXPECT_EQ(mode.GetRaceData(1), b.Get());
    EXPECT_EQ(mode.GetRaceData(3), nullptr);
    // An insert position runs from 0 to the count. With three records, 3 appends, while 4 and -1
    // are refused without a change.
    EXPECT_FALSE(mode.InsertRaceData(4, d.Get()));
    EXPECT_FALSE(mode.InsertRaceData(-1, d.Get()));
    EXPECT_TRUE(mode.InsertRaceData(3, d.Get()));
    EXPECT_EQ(mode.GetRaceData(3), d.Get());
    // Leaves b, c, d; the second try no longer finds the record.
    EXPECT_TRUE(mode.RemoveRaceData(a.Get()));
    EXPECT_FALSE(mode.RemoveRaceData(a.Get()));
    EXPECT_EQ(mode.GetRaceDataCount(), 3);
    EXPECT_EQ(mode.GetRaceData(0), b.Get());
    EXPECT_TRUE(mode.RemoveRaceDataAt(0));
    // Two records, c and d, are left, so 2 is just past the end.
    EXPECT_FALSE(mode.RemoveRaceDataAt(2));
    EXPECT_EQ(mode.GetRaceData(0), c.Get());
    EXPECT_TRUE(mode.ClearRaceData());
    EXPECT_EQ(mode.GetRaceDataCount(), 0);

    mode.Initialize();
    struct Case {
        int32_t index;
        float factor;
    } cases[] = {{-2, 0.25f}, {-1, 0.5f}, {0, 1.0f}, {1, 2.0f}, {2, 4.0f}, {3, 8.0f}};
    for (const Case& c2 : cases) {
        mode.SetSpeedIndex(c2.index);
        EXPECT_EQ(mode.GetSpeedIndex(), c2.index);
        EXPECT_EQ(mode.GetSpeedFactor(), c2.factor) << c2.index;
    }
    EXPECT_EQ(mode.GetMaxSpeedIndex(), 3);
    EXPECT_EQ(mode.GetMinSpeedIndex(), -2);
    // The index is still 3 from the loop. Ignoring and clamping look alike for 4; the -3 below
    // tells them apart, as clamping would give -2.
    mode.SetSpeedIndex(4);
    EXPECT_EQ(mode.GetSpeedIndex(), 3);
    mode.SetSpeedIndex(-3);
    EXPECT_EQ(mode.GetSpeedIndex(), 3);
}

// A state that records the push events it is handed.
class PushTarget : public ModeState {
public:
    inline static Rtti TYPE{"Test.PushTarget", &ModeState::TYPE};
    const Rtti& GetType() const override { return TYPE; }
    // Takes whatever it is given. A start-match event is kept by its id, so the test can see which
    // event arrived; others are kept by type name in order of arrival.
    bool HandleEvent(Event* event) override
    {
        if (event->IsDerived(PushEventStartMatch::TYPE))
            myIds.push_back(static_cast<PushEventStartMatch*>(event)->GetMyId());
        else
            others.push_back(event->GetType().GetName());
        return true;
    }
    std::vector<int32_t> myIds;
    std::vector<std::string> others;
};

TEST(RaceModeBase, MatchPushEventsNoStateTakesAreKeptAndDelivered)
{
    RunningRace race;
    RecordingRaceMode mode;
    mode.Initialize();
    mode.Start();
    HttpProtocolPacket start;
    start.Set("myid", L"7");
    start.Set("masterid", L"1");
    PushEventStartMatch startEvent(start);
    // Reported as handled though the start menu does not take it: the mode has kept the event for
    // a later state.
    EXPECT_TRUE(mode.HandleEvent(&startEvent));
    HttpProtocolPacket state;
    state.Set("nick", L"ann");
    PushEventPlayerState stateEvent(state);
    EXPECT_TRUE(mode.HandleEvent(&stateEvent));

    Ptr<PushTarget> target(new PushTarget());
    // Without a target the events stay where they are, as the next call still gets the start
    // event.
    mode.DeliverPendingEvents(nullptr, PushEventStartMatch::TYPE);
    mode.DeliverPendingEvents(target.Get(), PushEventStartMatch::TYPE);
    EXPECT_EQ(std::vector<int32_t>{7}, target->myIds);
    EXPECT_TRUE(target->others.empty());
    // Delivered events leave the list; the player state is still kept.
    mode.DeliverPendingEvents(target.Get(), PushEventStartMatch::TYPE);
    EXPECT_EQ(1u, target->myIds.size());
    // The base push event type matches derived ones, so this collects what is left, here the
    // player state.
    mode.DeliverPendingEvents(target.Get(), QelPushEvent::TYPE);
    EXPECT_EQ(std::vector<std::string>{"PushEvents.PushEventPlayerState"}, target->others);

    // Kept once more and then dropped: myIds still has one entry after the delivery below, so the
    // cleared event did not arrive.
    mode.HandleEvent(&startEvent);
    mode.ClearPendingEvents();
    mode.DeliverPendingEvents(target.Get(), QelPushEvent::TYPE);
    EXPECT_EQ(1u, target->myIds.size());
    mode.OnDeactivation();
}

TEST(RaceModeBase, MatchCancelledWithoutTheMenuEndsInTheFinishedState)
{
    RunningRace race;
    RecordingRaceMode mode;
    mode.Initialize();
    mode.Start();
    // A second state on the stack shows that the match end unwinds it: the count goes from 2 to 1,
    // with the finished state left.
    mode.PushSaveRace("run");
    EXPECT_EQ(2, mode.GetStateCount());
    HttpProtocolPacket packet;
    for (bool finished : {false, true}) {
        std::unique_ptr<QelPushEvent> event;
        if (finished)
            event = std::make_unique<PushEventMatchFinished>(packet);
        else
            event = std::make_unique<PushEventMatchCancelled>(packet);
        EXPECT_TRUE(mode.HandleEvent(event.get()));
        EXPECT_EQ(TopType(mode), "Ro3::Race.StateFinished");
        EXPECT_EQ(1, mode.GetStateCount());
        // Leaves the finished state, so the second event has to bring it back; a round that did
        // nothing would otherwise pass unnoticed.
        mode.ChangeToStartMenu();
    }
    mode.OnDeactivation();
}

// The application's menu mode, made by the factory its start-up calls.
class MenuStandIn : public Mode {
public:
    inline static Rtti TYPE{"Test.RaceMenu", &Mode::TYPE};
    const Rtti& GetType() const override { return TYPE; }
};

// The counterpart of the test before: the same two events, but with the menu mode open, so the
// race mode leaves its stack alone and passes them to the states.
TEST(RaceModeBase, MatchEndWithTheMenuOpenOnlyReachesTheStates)
{
    RunningRace race;
    ServiceFactories& factories = GetServiceFactories();
    const auto savedMenu = factories.menuMode;
    factories.menuMode = [] { return new MenuStandIn(); };
    // The qualified call runs the engine's start-up, which makes the menu mode; RaceApplication's
    // own override does nothing but return true.
    race.application.Application::Startup(nullptr);
    // The factories are shared by the whole program, so the entry is put back right after its one
    // use, before an ASSERT that could leave the test early.
    factories.menuMode = savedMenu;
    ASSERT_NE(nullptr, race.application.GetMenuMode());
    race.application.OpenMode(race.application.GetMenuMode(), nullptr);

    RecordingRaceMode mode;
    mode.Initialize();
    mode.Start();
    Ptr<PushTarget> target(new PushTarget());
    mode.RegisterState(target.Get());
    mode.PushState(target.Get());
    HttpProtocolPacket packet;
    PushEventMatchCancelled cancelled(packet);
    PushEventMatchFinished finished(packet);
    QelPushEvent* const events[] = {&cancelled, &finished};
    for (QelPushEvent* event : events) {
        // The top state takes it; nothing is popped and the race is not finished.
        EXPECT_TRUE(mode.HandleEvent(event));
        EXPECT_EQ(TopType(mode), "Test.PushTarget");
        EXPECT_EQ(2, mode.GetStateCount());
    }
    EXPECT_EQ((std::vector<std::string>{"PushEvents.PushEventMatchCancelled", "PushEvents.PushEventMatchFinished"}),
              target->others);
    mode.OnDeactivation();
}

} // namespace RaceModeBaseTestLocal
