/*
 * Checks the rules that the race states share, first as plain functions and then in a running race
 * mode. The function tests feed tables of values to the countdown image rule, the replay key
 * classification and the translation of bound scan codes into key event codes. The later tests use
 * RunningStates, which joins an application, a test system and a race mode, drives time through
 * Update and sends keys through HandleEvent. They read the outcome from the type name of the state
 * on top of the mode's stack.
 */
#include "race/states/RaceStateRules.h"

#include "app/application/Application.h"
#include "app/application/KeyEventFields.h"
#include "app/application/ProfileAccess.h"
#include "app/application/ServiceFactories.h"
#include "app/modes/Event.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/KeyNames.h"
#include "app/system/SystemTestDouble.h"
#include "race/base/RaceModeBase.h"
#include "race/states/RaceStates.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace RaceStatesRulesTestLocal {

using namespace Ro3;

TEST(RaceStates, CountdownLampsLightTenASecond)
{
    struct Case {
        double remaining;
        int32_t lastOddShown; // 0: none
    };
    // Odd images come on in groups of ten numbers, one group for each second begun. At 2.0 left
    // the first group still stands alone (up to 9); at 1.5 the second has joined it (up to 19).
    // Exactly 3.0 left shows no odd image, since the first second has not begun.
    const Case cases[] = {{3.0, 0}, {2.99, 9}, {2.0, 9}, {1.5, 19}, {1.0, 19}, {0.99, 29}, {0.01, 29}};
    for (const Case& c : cases) {
        for (int32_t j = 0; j < 32; ++j) {
            // Even images are expected at any time. A lastOddShown of 0 admits no odd number, and
            // image 31 stays dark throughout because the highest limit is 29.
            const bool expected = j % 2 == 0 || j <= c.lastOddShown;
            EXPECT_EQ(IsCountdownImageShown(j, c.remaining), expected) << c.remaining << " image " << j;
        }
    }
}

// Value is the character and code the key code; character keys carry kKeyCharacter as their code,
// so only the value tells them apart. Device 0 stands for the keyboard in these tests and 1 for
// the mouse.
KeyEventFields Key(int32_t code, wchar_t value, int32_t device = 0)
{
    KeyEventFields key;
    key.device = device;
    key.key = code;
    key.value = value;
    key.state = 0;
    return key;
}

TEST(RaceStates, TheReplayersKeyTable)
{
    const int32_t cameraKey = 'C';
    // A press of this key is expected to give Rewind; NextRacer comes from the fixed letter F.
    const int32_t racerKey = 'B';
    struct Case {
        KeyEventFields key;
        bool shift;
        ReplayKey expected;
    };
    const Case cases[] = {
        {Key(kKeyCharacter, L'C'), false, ReplayKey::NextCamera},
        {Key(kKeyCharacter, L'B'), false, ReplayKey::Rewind},
        // An unshifted press brings the small letter of the bound capital.
        {Key(kKeyCharacter, L'c'), false, ReplayKey::NextCamera},
        {Key(kKeyCharacter, L'b'), false, ReplayKey::Rewind},
        {Key(16, 0), false, ReplayKey::Escape},
        {Key(39, 0), false, ReplayKey::PlayPause},
        {Key(kKeyCharacter, L' '), false, ReplayKey::PlayPause},
        {Key(54, 0), false, ReplayKey::Faster},
        {Key(kKeyCharacter, L'+'), false, ReplayKey::Faster},
        {Key(55, 0), false, ReplayKey::Slower},
        {Key(kKeyCharacter, L'-'), false, ReplayKey::Slower},
        {Key(kKeyCharacter, L'R'), false, ReplayKey::Record},
        {Key(kKeyCharacter, L'F'), false, ReplayKey::NextRacer},
        {Key(kKeyCharacter, L'N'), false, ReplayKey::Restart},
        {Key(kKeyCharacter, L'3'), true, ReplayKey::FollowRacer},
        {Key(kKeyCharacter, L'9'), true, ReplayKey::FollowRacer},
        // Shift with anything but the digits 1 to 9 does nothing.
        {Key(kKeyCharacter, L'0'), true, ReplayKey::None},
        {Key(kKeyCharacter, L'X'), true, ReplayKey::None},
        {Key(kKeyCharacter, L'3'), false, ReplayKey::None},
        // Mouse buttons are not the replayer's.
        {Key(16, 0, 1), false, ReplayKey::None},
    };
    // The character is printed with the key code because many rows share kKeyCharacter and could
    // not be told apart by the code alone.
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyReplayKey(c.key, c.shift, cameraKey, racerKey), c.expected)
            << c.key.key << " '" << static_cast<char>(c.key.value) << "'";
    // Without configured keys (-1) the letters keep their own meaning.
    EXPECT_EQ(ClassifyReplayKey(Key(kKeyCharacter, L'R'), false, -1, -1), ReplayKey::Record);
    // The camera key is tested before the replayer's own letters.
    EXPECT_EQ(ClassifyReplayKey(Key(kKeyCharacter, L'N'), false, 'N', -1), ReplayKey::NextCamera);
}

// The player's key table holds scan codes (those the key-state table reads),
// the keyboard's key events bring characters and key codes: the replayer
// and the race meet a press of the bound key under the code it brings.
TEST(RaceStates, ABoundScanCodeIsMetUnderTheCodeItsKeyEventBrings)
{
    Ro3Test::TestSystem system;
    // The two maps decide the outcome of the translation. 0x2E and 0x39 have a printable
    // character, which wins over the key code; 0x3B has a key code only; 0x40 is in neither map
    // and so gives -1.
    system.scanChars = {{0x2E, L'c'}, {0x39, L' '}};
    system.scanKeys = {{0x2E, kKeyCharacter}, {0x39, 39}, {0x3B, kKeyFirstFunction}};
    struct Case {
        int32_t binding;
        int32_t expected;
    };
    const Case cases[] = {
        {0x2E, 'C'},                // a letter: its capital
        {0x39, ' '},                // space: its character
        {0x3B, kKeyFirstFunction | kBoundEngineKey},  // F1: the engine's key code, marked
        {0x40, -1},                 // a scan code without key
        {0x100 + 0x2E, -1},         // a mouse button's binding
        {0, -1},
        {-1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyEventCodeOfBinding(c.binding, &system), c.expected) << c.binding;
    EXPECT_EQ(KeyEventCodeOfBinding(0x2E, nullptr), -1);
    // The press of c, as the keyboard brings it, is the camera key bound to
    // the scan code of C; the bare scan code matched no key at all.
    const int32_t camera = KeyEventCodeOfBinding(0x2E, &system);
    // The whole path: scan code 0x2E gives the character c, the binding becomes the capital C, and
    // the small c of an unshifted press still matches it.
    EXPECT_EQ(ClassifyReplayKey(Key(kKeyCharacter, L'c'), false, camera, -1), ReplayKey::NextCamera);
    EXPECT_TRUE(IsBoundKey(Key(kKeyCharacter, L'C'), camera));
    EXPECT_FALSE(IsBoundKey(Key(kKeyCharacter, L'x'), camera));
    // The same character from device 1 must not match, although its code and value agree with the
    // binding.
    EXPECT_FALSE(IsBoundKey(Key(kKeyCharacter, L'c', 1), camera));
    EXPECT_TRUE(IsBoundKey(Key(kKeyFirstFunction, 0), KeyEventCodeOfBinding(0x3B, &system)));
    EXPECT_NE(ClassifyReplayKey(Key(kKeyCharacter, L'c'), false, 0x2E, -1), ReplayKey::NextCamera);
    // Backspace brings its control character; it is bound by its key code.
    system.scanChars[0x0E] = L'\b';
    system.scanKeys[0x0E] = 32;
    const int32_t backspace = KeyEventCodeOfBinding(0x0E, &system);
    // The mark keeps key code 32 apart from character 32. Without it this binding would be the
    // same number as one for the space bar.
    EXPECT_EQ(backspace, 32 | kBoundEngineKey);
    EXPECT_TRUE(IsBoundKey(Key(32, L'\b'), backspace));
    EXPECT_EQ(ClassifyReplayKey(Key(32, L'\b'), false, -1, backspace), ReplayKey::Rewind);
    // Space brings ' ', the number of Backspace's key code: it pauses the
    // replay and is not the Backspace binding.
    EXPECT_FALSE(IsBoundKey(Key(kKeyCharacter, L' '), backspace));
    EXPECT_EQ(ClassifyReplayKey(Key(kKeyCharacter, L' '), false, -1, backspace), ReplayKey::PlayPause);
}

// A profile with fixed answers. Only the race type is kept, so a value written through
// SetSelectedRaceType can be read back; nothing is stored for the selected mode.
class StatesProfile : public ProfileAccess {
public:
    void WritePlayerStatistics(String& out) override { out = String(); }
    double GetMusicVolume() override { return 1.0; }
    void SetSelectedMode(int32_t) override {}
    int32_t GetSelectedRaceType() override { return raceType; }
    void SetSelectedRaceType(int32_t value) override { raceType = value; }
    String GetSelectedTrack() override { return String(); }
    int32_t GetSelectedWeather() override { return 3; }
    bool IsHelpBoxEnabled(const String&) override { return false; }
    int32_t raceType = 0;
};

class StatesApplication : public Application {
public:
    bool Startup(CommandLineOptions*) override { return true; }
    bool PostStartup(CommandLineOptions*) override { return true; }
    Mode* CreateLoadingMode() override { return nullptr; }
    AppConfig* CreateAppConfig(TiXmlDocument*) override { return nullptr; }
    ProfileConfigAccess* CreateProfileConfig() override { return nullptr; }
    // In a const method the member is const too, while the interface returns a pointer that can be
    // written through. The cast is valid as long as the application object itself is not const, as
    // in RunningStates.
    ProfileAccess* GetActiveProfile() const override { return const_cast<StatesProfile*>(&profile); }
    StatesProfile profile;
};

// Carries ready-made key fields through the mode's ordinary event path. Its own Rtti lets the
// reader installed by RunningStates recognize it before casting.
class TestKey : public Event {
public:
    inline static Rtti TYPE{"Test.RaceStatesKey", &Event::TYPE};
    const Rtti& GetType() const override { return TYPE; }
    KeyEventFields fields;
};

// A starting state with a countdown of its own length.
class CountdownStarting : public StateStarting {
public:
    // Asked through a virtual call, so a test can change length after the mode has created the
    // state.
    double GetCountdownLength() override { return length; }
    double length = 3.0;
};

class StatesRaceMode : public RaceModeBase {
public:
    // Keeps a second pointer to the state handed to the base class, so tests can reach its length
    // and images. The pointer is for looking only: this class does not delete the state, and it is
    // null until the state is created.
    StateMachineState* CreateStateStarting() override { return starting = new CountdownStarting(); }
    void RemoveAvatars() override {}
    CountdownStarting* starting = nullptr;
};

// Sets up a race mode that can run without a window or real keys. The key event reader is a global
// service, so the constructor replaces it and the destructor puts the former one back; two of
// these objects must therefore be destroyed in the reverse order of their creation. Members are
// destroyed from last to first, which lets the mode go before the system and the application it
// works with.
class RunningStates {
public:
    RunningStates() : previousReader(GetServiceFactories().keyEventReader)
    {
        system.Adopt(&application);
        CommandLineOptions parsed("game.exe");
        {
            // Holds the log only while PreStartup runs, so its lines do not reach the output and a
            // later capture in a test starts empty.
            LogCapture quiet;
            application.PreStartup(nullptr, &parsed);
        }
        system.SetKeyStateTable(new Ro3Test::TestKeyStateTable());
        GetServiceFactories().keyEventReader = [](const Event& event, KeyEventFields& fields) {
            // The type has to be checked before the cast below, as events of other types can
            // arrive here. For those the reader reports that there are no key fields.
            if (!event.IsDerived(TestKey::TYPE))
                return false;
            fields = static_cast<const TestKey&>(event).fields;
            return true;
        };
        mode.Initialize();
    }
    ~RunningStates()
    {
        // States are popped while the application, the system and the replaced reader are still in
        // place, because leaving a state may use them. The loop ends when the stack is empty.
        while (mode.GetTopState() != nullptr)
            mode.PopState();
        GetServiceFactories().keyEventReader = previousReader;
    }
    std::string Top() const
    {
        // An empty stack gives an empty string, so a comparison fails with a readable name instead
        // of a null access.
        StateMachineState* top = mode.GetTopState();
        return top != nullptr ? top->GetType().GetName() : "";
    }
    // Sends a key event with state 0 and no character, so the code alone decides. The result tells
    // whether the mode handled it; code 16 is Escape.
    bool Release(int32_t code)
    {
        TestKey key;
        key.fields = Key(code, 0);
        return mode.HandleEvent(&key);
    }

    std::function<bool(const Event&, KeyEventFields&)> previousReader;
    StatesApplication application;
    Ro3Test::TestSystem system;
    StatesRaceMode mode;
};

TEST(RaceStates, TheCountdownStartsTheRaceInTheFrameItRunsOut)
{
    RunningStates race;
    race.mode.ChangeToStarting();
    ASSERT_EQ(race.Top(), "Ro3::Race.StateStarting");
    EXPECT_FALSE(race.system.IsCursorShown());
    // Eleven frames of 0.25 make 2.75 seconds, which leaves 0.25 of the 3.0. The twelfth frame
    // brings the rest to exactly 0, and the change to racing must happen within that same Update.
    // Steps of 0.25 add up without rounding, so the frame count is exact.
    for (int32_t frame = 1; frame <= 11; ++frame) {
        race.mode.Update(0.25);
        ASSERT_EQ(race.Top(), "Ro3::Race.StateStarting") << frame;
    }
    race.mode.Update(0.25);
    EXPECT_EQ(race.Top(), "Ro3::Race.StateRacing");
    EXPECT_FALSE(race.system.IsCursorShown());
    // Escape while racing pauses.
    EXPECT_TRUE(race.Release(16));
    EXPECT_EQ(race.Top(), "Ro3::Race.StatePaused");
    EXPECT_TRUE(race.system.IsCursorShown());
}

TEST(RaceStates, WithoutACountdownTheStartIsLeftToTheDerivedState)
{
    RunningStates race;
    // The length is set before the state is entered, so the countdown never begins with the usual
    // 3.0.
    race.mode.starting->length = 0.0;
    race.mode.ChangeToStarting();
    // Twenty frames are 5 seconds, longer than the usual countdown, so a start by timeout would
    // have shown by now.
    for (int32_t frame = 0; frame < 20; ++frame)
        race.mode.Update(0.25);
    EXPECT_EQ(race.Top(), "Ro3::Race.StateStarting");
    EXPECT_EQ(race.mode.starting->GetCountdownImages().GetQuantity(), 0);
    // Escape in an offline race goes back to the start menu.
    EXPECT_TRUE(race.Release(16));
    EXPECT_EQ(race.Top(), "Ro3::Race.StateStartMenu");
    EXPECT_TRUE(race.system.IsCursorShown());
}

TEST(RaceStates, TheStartingStatesHelpNameCarriesTheRaceTypesSuffix)
{
    struct Case {
        int32_t raceType;
        const char* name;
    };
    const Case cases[] = {{0, "StateStarting_Training"},   {2, "StateStarting_Qualifying"},
                          {3, "StateStarting_Tournament"}, {8, "StateStarting_PrivateTournament"},
                          {1, ""},                         {5, ""}};
    // A new mode for each row keeps one race type from carrying over into the next. The starting
    // state is never entered here: its name follows the mode's race type, and types without a
    // suffix, such as 1 and 5, give an empty name.
    for (const Case& c : cases) {
        RunningStates race;
        race.mode.SetRaceType(c.raceType);
        EXPECT_STREQ(race.mode.starting->GetStateName().GetText(), c.name) << c.raceType;
    }
}

} // namespace RaceStatesRulesTestLocal
