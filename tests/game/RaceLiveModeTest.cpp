// The online race mode's own part without a track: the player's controls
// polled from the platform's key states, the hidden word, and the blocks of
// the player's key events for the TV broadcast.
#include "game/RaceLiveMode.h"
#include "media/input/KeyEvent.h"
#include "app/config/AppConfig.h"
#include "gui/dialogs/GuiDialog.h"
#include "race/capture/Capture.h"
#include "game/GameProfileConfig.h"
#include "game/live/LiveBroadcastLook.h"
#include "profile/settings/AppearanceSettings.h"
#include "profile/settings/GameProfile.h"
#include "profile/settings/SkiSettings.h"
#include "profile/settings/SkierAppearance.h"
#include "profile/store/ProfileTestDoubles.h"

#include "ads/AdManager.h"
#include "ads/AdManagerHost.h"
#include "ads/PlayerStatistics.h"

#include "game/live/StateRaceLiveSaveRace.h"
#include "game/live/StateRaceLiveSendGame.h"
#include "race/live/StateRaceLiveFriend.h"
#include "race/live/StateRaceLiveStartMenu.h"
#include "app/application/Application.h"
#include "app/application/KeyEventFields.h"
#include "app/system/KeyNames.h"
#include "gui/system/GuiSystem.h"
#include "scene/animation/SkinningController.h"
#include "app/startup/CommandLineOptions.h"
#include "net/records/PlayerInfo.h"
#include "app/application/ServiceFactories.h"
#include "app/modes/Event.h"
#include "gui/stack/GuiStack.h"
#include "gui/text/GuiText.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/ProtocolCommand.h"
#include "support/LogCapture.h"

#include "app/system/SystemTestDouble.h"
#include "modestates/ModeStatesTestSupport.h"
#include "profile/settings/ControlSettings.h"
#include "race/records/KeyEventStream.h"
#include "race/records/RaceData.h"
#include "race/records/RaceRecordText.h"
#include "skier/avatar/Avatar.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace RaceLiveModeTestLocal {

using namespace Ro3;

// A racer that notes the controls it is handed.
class KeyAvatar : public Avatar {
public:
    // The racer brings its own RaceData in the RACING state, so a fresh world looks like a run
    // under way. Tests reach that data later through GetRaceData to add key events, set a final
    // time or flip the state to FINISHED.
    explicit KeyAvatar(RaceMode* mode) : Avatar(mode)
    {
        Ptr<RaceData> own(new RaceData());
        own->SetFinishState(RaceData::RACING);
        SetRaceData(own.Get());
    }
    void ReservedStepHook() override {}
    // Each call is kept in order as a pair of control and direction. A test can then compare the
    // whole list, which also catches a doubled or missing release that a simple count would hide.
    void ApplyKeyInput(int32_t key, bool pressed) override { applied.emplace_back(key, pressed); }
    void StartPhysics() override {}
    int32_t GetStepsDue(double) override { return 0; }
    void DoStep() override {}
    void UpdateFrame(double) override {}
    void SetPose(const Matrix3f&, const Vector3f&) override {}
    int32_t GetSpeedValue() override { return 0; }
    Vector3f GetMotion() override { return Vector3f(0.0f, 0.0f, 0.0f); }
    void SetFadeFactor(float) override {}
    void SetVolume(float) override {}
    void PauseSounds(bool) override {}
    void SetShadowLevel(int32_t) override {}
    void UpdateModel(double) override {}
    RigidBodyP2* GetRootBody() override { return nullptr; }
    // The tests switch this by hand. It starts as true because most tests play during a run, and
    // the hidden word test sets it to false to let the mode listen for letters.
    bool IsPhysicsRunning() override { return running; }
    void CheckRaceRules(const Vector3f&, const Vector3f&, double, double) override {}
    // The frame stands in for how far the run has got. The broadcast test moves it from 51 to 71
    // to decide where each block of key events ends.
    int32_t GetFrame() override { return frame; }
    bool IsFallen() override { return false; }
    bool IsAirborne() override { return false; }
    void SetEasterEgg(bool on) override { easterEgg = on; }
    // The weights are kept in order, so a test can clear the list before a change of state and
    // then read the last weight that change left behind.
    void SetSkeletonBlendWeight(float weight) override { blendWeights.push_back(weight); }

    std::vector<std::pair<int32_t, bool>> applied;
    int32_t frame = 0;
    bool running = true;
    bool easterEgg = false;
    std::vector<float> blendWeights;
};

// The mode's restart and camera change, counted instead of done.
class CountingLiveMode : public RaceLiveMode {
public:
    // These overrides cut the action off after the decision to take it. The real states still run
    // and call the mode, but no track is loaded and the top state stays where it was, so one world
    // can take several presses in a row.
    void RestartRace() override { ++restarts; }
    void NextCamera() override { ++cameraChanges; }
    void ChangeToStarting() override { ++startings; }
    void ChangeToNewGame() override { ++newGames; }
    void SkipBack() override { ++skipBacks; }
    void ShowOthers() override { ++showOthers; }
    int restarts = 0;
    int showOthers = 0;
    int skipBacks = 0;
    int cameraChanges = 0;
    int startings = 0;
    int newGames = 0;
};

// Control i sits on key 0x20 + i of the keyboard.
int32_t KeyOf(int32_t control) { return 0x20 + control; }

// Member order matters here. The scope comes first, so the system and the application exist before
// the mode is built and are still there when the mode is destroyed. The key table comes before the
// mode for the same reason: the constructor body hands it to the system before it binds the
// controls and adds the player.
struct LiveWorld {
    explicit LiveWorld(const char* gui = "<gui/>", const char* strings = "<strings><group/></strings>")
        : scope(gui, strings)
    {
        scope.system.SetKeyStateTable(&keys);
        Ptr<ControlSettings> controls(new ControlSettings());
        // Binds each control on device 0, the same device that Hold writes to. Control 0 gets key
        // 0x20 and control 8 gets key 0x28, so no two controls share a key and a test can tell
        // from the key which control it moved.
        for (int32_t i = 0; i < RaceLiveMode::kControlCount; ++i)
            controls->SetKey(i, KeyOf(i), 0);
        mode.SetControls(controls.Get());
        player = new KeyAvatar(&mode);
        mode.SetPlayerAvatar(player);
    }
    // The racers leave while the mode and the scope are both alive. Some tests call RemoveAvatars
    // themselves, so this call also runs on a mode that has no racers left.
    ~LiveWorld() { mode.RemoveAvatars(); }
    // This changes the key table and nothing else. No event is sent, so the mode learns of the
    // change at its next poll; a test that needs a key press event has to send one as well.
    void Hold(int32_t control, bool down) { keys.keys[{0, KeyOf(control)}] = down ? 1.0f : 0.0f; }

    Ro3ModeStatesTest::Scope scope;
    // Owned by the system once set.
    Ro3Test::TestKeyStateTable& keys = *new Ro3Test::TestKeyStateTable();
    CountingLiveMode mode;
    KeyAvatar* player = nullptr;
};

TEST(RaceLiveMode, SteeringControlsReachTheSkierOnPressAndReleaseTheOthersActOnPressOnly)
{
    // The two counters are zero in each row on purpose. They show that polling the camera and
    // restart keys does not trigger their actions, even though the poll reports that something
    // changed.
    struct Case {
        int32_t control;
        bool toSkier;
        int restarts;
        int cameraChanges;
    };
    const Case cases[] = {{0, true, 0, 0}, {1, true, 0, 0}, {2, true, 0, 0}, {3, true, 0, 0}, {4, true, 0, 0},
                          // The camera, others, skip-back and restart keys act on
                          // their press events, not on the poll.
                          {5, false, 0, 0}, {6, false, 0, 0}, {7, false, 0, 0}, {8, false, 0, 0}};
    for (const Case& c : cases) {
        LiveWorld world;
        // With no key down the first poll has nothing to report. This pins the starting point:
        // PollControls answers whether a control differs from the poll before, not whether one is
        // down.
        EXPECT_FALSE(world.mode.PollControls()) << c.control;
        world.Hold(c.control, true);
        EXPECT_TRUE(world.mode.PollControls()) << c.control;
        EXPECT_FALSE(world.mode.PollControls()) << c.control << ": no change, nothing new";
        world.Hold(c.control, false);
        EXPECT_TRUE(world.mode.PollControls()) << c.control;
        // For controls 0 to 4 the skier must get exactly one press and one release from the four
        // polls. For 5 to 8 the list stays empty although two of those polls returned true, so the
        // return value alone does not mean the skier was told.
        std::vector<std::pair<int32_t, bool>> expected;
        if (c.toSkier)
            expected = {{c.control, true}, {c.control, false}};
        EXPECT_EQ(world.player->applied, expected) << c.control;
        EXPECT_EQ(world.mode.restarts, c.restarts) << c.control;
        EXPECT_EQ(world.mode.cameraChanges, c.cameraChanges) << c.control;
    }
}

// The camera key changes the camera on each press the keyboard sends while
// the run goes on, a tap between two polls included, and never again when
// the poll sees it held; other keys, its release and the key held with
// Shift change nothing.
TEST(RaceLiveMode, TheCameraKeyActsOnEachPressOfARunAndNotOnThePoll)
{
    LiveWorld world;
    // The binding holds a platform key while the event carries a character. This entry of the
    // system double links the two; without it the mode could not tell that a typed c belongs to
    // the camera control.
    world.scope.system.scanChars[KeyOf(RaceLiveMode::kControlCamera)] = L'c';
    world.mode.Initialize();
    // CountingLiveMode does not override this change, so the real racing state is entered. The
    // name check below makes sure the key events that follow are handled during a run and not in
    // some other state.
    world.mode.ChangeToRacing();
    ASSERT_NE(world.mode.GetTopState(), nullptr);
    ASSERT_STREQ(world.mode.GetTopState()->GetType().GetName(), "StateRaceLiveRacing");
    auto send = [&world](wchar_t character, bool pressed) {
        KeyEvent key;
        key.Set(0, kKeyCharacter, character, pressed, nullptr);
        world.mode.HandleEvent(&key);
    };
    struct Step {
        wchar_t character;
        bool pressed;
        bool shift;
        int changes;
    };
    // The last column is the running total, not the change per step. The first press gives 1, its
    // release leaves 1, and a capital C gives 2, so the case of the letter does not matter. The x
    // and both Shift steps leave the total at 2.
    const Step steps[] = {{L'c', true, false, 1},  {L'c', false, false, 1}, {L'C', true, false, 2},
                          {L'x', true, false, 2},  {L'c', true, true, 2},   {L'c', false, true, 2}};
    // Shift is not part of the event sent here; the mode finds it in the key states. The engine's
    // key code therefore has to be turned into the platform key under which the table is read.
    const int32_t shift = world.scope.system.KeyToDeviceKey(0, kKeyShiftLeft);
    for (const Step& step : steps) {
        world.keys.keys[{0, shift}] = step.shift ? 1.0f : 0.0f;
        send(step.character, step.pressed);
        EXPECT_EQ(world.mode.cameraChanges, step.changes) << char(step.character) << step.pressed << step.shift;
    }
    world.keys.keys[{0, shift}] = 0.0f;
    // The key goes down and up in the table without an event, and each poll sees a change. The
    // total must stay at 2, since a camera change from the poll would add a second one to each
    // real press.
    world.Hold(RaceLiveMode::kControlCamera, true);
    world.mode.PollControls();
    world.Hold(RaceLiveMode::kControlCamera, false);
    world.mode.PollControls();
    EXPECT_EQ(world.mode.cameraChanges, 2);
    // Out of the run (its end's screen) the key is not the race's.
    world.mode.ChangeToDisqualified();
    send(L'c', true);
    EXPECT_EQ(world.mode.cameraChanges, 2);
}

// Each race key of a run acts once per press as the keyboard brings it: a
// tap that is pressed and let go between two frames, never seen down by the
// frame's poll, acts once; a key held over many frames acts once too.
TEST(RaceLiveMode, EachRaceKeyActsOncePerPressHoweverShortOrLongItIsHeld)
{
    // The member pointer names the counter that belongs to the control, so one loop body can check
    // four different actions. Each case starts with a new world, and its counters with it.
    struct Case {
        int32_t control;
        int32_t engineKey;
        wchar_t character;
        int CountingLiveMode::*count;
    };
    const Case cases[] = {
        {RaceLiveMode::kControlCamera, kKeyCharacter, L'c', &CountingLiveMode::cameraChanges},
        {RaceLiveMode::kControlOthers, kKeyCharacter, L'g', &CountingLiveMode::showOthers},
        {RaceLiveMode::kControlSkipBack, 32, L'\b', &CountingLiveMode::skipBacks},  // Backspace
        {RaceLiveMode::kControlRestart, kKeyCharacter, L'r', &CountingLiveMode::restarts},
    };
    for (const Case& c : cases) {
        LogCapture quiet;
        LiveWorld world;
        // Both tables of the system double are filled, because the keys are recognised in
        // different ways. Three cases share the engine code kKeyCharacter and differ by character,
        // while the skip-back key has an engine code of its own.
        world.scope.system.scanChars[KeyOf(c.control)] = c.character;
        world.scope.system.scanKeys[KeyOf(c.control)] = c.engineKey;
        world.mode.SetRaceType(0);
        world.mode.Initialize();
        world.mode.ChangeToRacing();
        StateMachineState* racing = world.mode.GetTopState();
        ASSERT_NE(racing, nullptr);
        ASSERT_STREQ(racing->GetType().GetName(), "StateRaceLiveRacing");
        auto send = [&world, &c](bool pressed) {
            KeyEvent key;
            key.Set(0, c.engineKey, c.character, pressed, nullptr);
            world.mode.HandleEvent(&key);
        };
        // A tap between two frames.
        racing->Update(0.02);
        // The key table is not touched for the tap, so the Update calls on either side see the key
        // up. The count of 1 can come only from the press event.
        send(true);
        send(false);
        racing->Update(0.02);
        EXPECT_EQ(world.mode.*c.count, 1) << c.control << ": a tap";
        // A key held over many frames.
        world.Hold(c.control, true);
        send(true);
        for (int frame = 0; frame < 5; ++frame)
            racing->Update(0.02);
        world.Hold(c.control, false);
        send(false);
        racing->Update(0.02);
        EXPECT_EQ(world.mode.*c.count, 2) << c.control << ": a held key";
        // No other race key acted.
        const int total = world.mode.cameraChanges + world.mode.showOthers + world.mode.skipBacks + world.mode.restarts;
        EXPECT_EQ(total, 2) << c.control;
    }
}

TEST(RaceLiveMode, RestartKeyActsOnlyWhileEnabledAndNothingIsPolledWithoutAPlayer)
{
    LiveWorld world;
    world.scope.system.scanChars[KeyOf(RaceLiveMode::kControlRestart)] = L'r';
    world.mode.Initialize();
    world.mode.ChangeToRacing();
    auto press = [&world]() {
        KeyEvent key;
        key.Set(0, kKeyCharacter, L'r', true, nullptr);
        world.mode.HandleEvent(&key);
    };
    // The same press is sent twice with just the switch changed between them. The count of 0 and
    // then 1 shows that the switch decides, and also that a press ignored while it was off is not
    // made up for later.
    world.mode.SetRestartKeyEnabled(false);
    press();
    EXPECT_EQ(world.mode.restarts, 0);
    world.mode.SetRestartKeyEnabled(true);
    press();
    EXPECT_EQ(world.mode.restarts, 1);

    // A control held while the states were cleared counts as a new press.
    world.Hold(0, true);
    // The first poll hands the skier a press of control 0. ClearControls forgets that state while
    // the key stays down, so the next poll hands over a second press. The list then holds two
    // presses with no release between them.
    world.mode.PollControls();
    world.mode.ClearControls();
    EXPECT_TRUE(world.mode.PollControls());
    EXPECT_EQ(world.player->applied.size(), 2u);

    // From here on the test leaves the player pointer alone, as the racer has been removed.
    // Control 1 is newly pressed and would count as a change, but without a player the poll must
    // return false.
    world.mode.RemoveAvatars();
    world.Hold(1, true);
    EXPECT_FALSE(world.mode.PollControls());
}

TEST(RaceLiveMode, HiddenWordIsMatchedLetterByLetterInEitherCase)
{
    const std::string word = RaceLiveMode::kHiddenWord;
    ASSERT_EQ(word.size(), 13u);
    // The helper types the keys one after another and reports whether the word was completed at
    // some point, not just by the last key.
    auto type = [](RaceLiveMode& mode, const std::string& keys) {
        bool triggered = false;
        // CheckHiddenWord stands on the left of the || so that it runs for each letter. With the
        // operands swapped, the letters after a hit would be skipped and the mode's match position
        // would be wrong for the next call.
        for (char c : keys)
            triggered = mode.CheckHiddenWord(static_cast<unsigned char>(c)) || triggered;
        return triggered;
    };
    // The conversion moves each letter by the distance between a and A. This holds for plain
    // lower-case letters, so the hidden word must contain nothing else.
    std::string upper = word;
    for (char& c : upper)
        c = static_cast<char>(c - 'a' + 'A');
    struct Case {
        std::string keys;
        bool triggered;
    };
    // The match position explains the false rows. With a digit after five letters, the remaining
    // eight start from the beginning and cannot complete thirteen. In the repeated first letter
    // row, that letter just resets the match, so the twelve that follow begin with the second
    // letter and fail. A wrong letter in front of the word costs nothing.
    const Case cases[] = {
        {word, true},
        {upper, true},
        {"x" + word, true},
        // A digit in between starts the match anew.
        {word.substr(0, 5) + "1" + word.substr(5), false},
        // A wrong letter resets and is not the first letter of a new try.
        {word.substr(0, 3) + word[0] + word.substr(1), false},
        {word.substr(0, 12), false},
    };
    for (const Case& c : cases) {
        // The mode remembers how much of the word has been typed, so each case needs a world of
        // its own. A shared one would carry the twelve letters of one case into the next.
        LiveWorld world;
        EXPECT_EQ(type(world.mode, c.keys), c.triggered) << c.keys;
    }
    // Once complete, it triggers again only after a non-letter and the whole word.
    LiveWorld world;
    EXPECT_TRUE(type(world.mode, word));
    EXPECT_FALSE(type(world.mode, word));
    EXPECT_TRUE(type(world.mode, " " + word));
}

TEST(RaceLiveMode, BroadcastBlocksTakeEachFrameOnceAndASecondCallAtTheSameStepIsEmpty)
{
    LiveWorld world;
    // The events are given as frame, control and value. They lie on both sides of step 51, so the
    // first block must take the ones at frames 3 and 40 and leave the one at 60.
    KeyEventStream* keys = world.player->GetRaceData()->GetKeyEvents();
    keys->AddEvent(3, 2, 1.0f);
    keys->AddEvent(40, 0, 1.0f);
    keys->AddEvent(60, 0, 0.0f);
    world.player->frame = 51;

    String text;
    // Both outputs start at a value the call would not produce, so the checks prove that they were
    // written.
    int32_t first = -5;
    int32_t count = -5;
    // The block covers frames 0 to 50, which makes a count of 51. The step itself is not included,
    // and so the next block can begin at 51 without a gap or a repeat.
    ASSERT_TRUE(world.mode.GetNextBroadcastData(text, first, count));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 51);
    const Ptr<KeyEventStream> block = RaceRecordText::DeserializeKeyEventBlock(text);
    ASSERT_TRUE(block);
    int32_t key = -1;
    float value = -1.0f;
    EXPECT_TRUE(block->ReadEvent(3, key, value));
    EXPECT_TRUE(block->ReadEvent(40, key, value));
    EXPECT_FALSE(block->ReadEvent(60, key, value)) << "frame 60 lies after the step";

    // An empty result still fills the outputs: the text is cleared, first says where the next
    // block will begin, and count is 0. The caller must go by the return value and not expect the
    // old text to remain.
    EXPECT_FALSE(world.mode.GetNextBroadcastData(text, first, count));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(first, 51);
    EXPECT_EQ(count, 0);

    // Twenty more steps give a block from 51 with 71 - 51 = 20 frames. The empty call in between
    // did not move the start.
    world.player->frame = 71;
    ASSERT_TRUE(world.mode.GetNextBroadcastData(text, first, count));
    EXPECT_EQ(first, 51);
    EXPECT_EQ(count, 20);
    // The run starts again from its first frame.
    world.mode.StartPhysics();
    EXPECT_EQ(world.mode.GetLastBroadcastFrame(), -1);
}

TEST(RaceLiveMode, SkipBackPassesOverASnapshotTenFramesOldOrYounger)
{
    // The result is the index of the chosen snapshot, or -1 for none. With 3 snapshots the newest
    // has index 2. At frame 1010 it is 10 frames old and is passed over for index 1; at 1011 it is
    // 11 old and is taken. With a single snapshot that is too young nothing remains, so the answer
    // is -1, the same as for a count of 0.
    struct Case {
        int32_t count, newest, current, expected;
    };
    const Case cases[] = {
        {3, 1000, 1010, 1}, {3, 1000, 1011, 2}, {3, 1000, 1000, 1}, {1, 0, 10, -1},
        {1, 0, 11, 0},      {0, 0, 500, -1},    {2, 500, 999, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaceLiveMode::ChooseSkipBackSnapshot(c.count, c.newest, c.current), c.expected)
            << c.count << " " << c.newest << " " << c.current;
}

// The value of the key in the command's request line ("a=1&b=2").
std::string RequestValue(ProtocolCommand& command, const char* key)
{
    // The line gets a leading & so that its first parameter looks like the others. A search for
    // the key between & and = then matches whole names only, and a key that is merely the end of a
    // longer name is not taken for it.
    std::vector<uint8_t> bytes;
    command.GetRequestData(bytes);
    const std::string line = "&" + std::string(bytes.begin(), bytes.end());
    const std::string wanted = std::string("&") + key + "=";
    // A missing key gives a marker text, while a key with no value gives an empty string. The
    // check of the data parameter needs this difference, as it rules out both.
    const size_t at = line.find(wanted);
    if (at == std::string::npos)
        return "(none)";
    // For credit=17&time=61234 the searched line is &credit=17&time=61234. The time key is found
    // at 10, its value starts at 16, and no & follows. The length is then computed from npos,
    // which is far too large, and substr cuts it to the end of the line, giving 61234. For credit
    // the value runs from 8 to the & at 10.
    const size_t start = at + wanted.size();
    return line.substr(start, line.find('&', start) - start);
}

TEST(RaceLiveMode, TheSentRunCarriesTheServerGameThePlayersTimeAndRecord)
{
    LiveWorld world;
    world.mode.Initialize();
    // The first number is the server's game, which must come back as the credit parameter. The
    // second is the time left for that game, which the request checks below do not look at.
    world.mode.SetServerGame(17, 1000.0);
    world.player->GetRaceData()->SetFinalTime(61234);
    auto* send = dynamic_cast<StateRaceLiveSendGame*>(world.mode.GetStateSendGame());
    ASSERT_NE(send, nullptr);
    // The command comes back as a raw pointer that the caller must free, so the test puts it into
    // a unique_ptr at once.
    std::unique_ptr<ProtocolCommand> command(send->CreateCommandSendGame());
    ASSERT_NE(command, nullptr);
    EXPECT_STREQ(command->GetName().GetText(), "sendgame");
    EXPECT_EQ(RequestValue(*command, "credit"), "17");
    EXPECT_EQ(RequestValue(*command, "time"), "61234");
    EXPECT_EQ(RequestValue(*command, "fps_count"), "0");
    EXPECT_NE(RequestValue(*command, "data"), "(none)");
    EXPECT_NE(RequestValue(*command, "data"), "");
    EXPECT_EQ(send->GetMyPrivateTournamentTime(), 61234);
}

// A key event the test's reader understands.
class LiveKey : public Event {
public:
    // The link to Event::TYPE places this type below Event in the run-time type chain. The readers
    // installed in the tests ask IsDerived for it before they cast, and that check is what makes
    // their static_cast valid.
    inline static Rtti TYPE{"Test.LiveKey", &Event::TYPE};
    const Rtti& GetType() const override { return TYPE; }
    KeyEventFields fields;
};

TEST(RaceLiveMode, TheRestartKeyLeavesTheDisqualificationForTheStartHouseOrANewGame)
{
    // The reader belongs to the service factories shared by the whole process. Each test that
    // replaces it keeps the old one and puts it back, so that later tests read events as before.
    const auto previousReader = GetServiceFactories().keyEventReader;
    // The reader returns false for an event of another type and leaves the fields untouched. For a
    // LiveKey it copies the fields, which lets a test describe a key press without a real platform
    // event.
    GetServiceFactories().keyEventReader = [](const Event& event, KeyEventFields& fields) {
        if (!event.IsDerived(LiveKey::TYPE))
            return false;
        fields = static_cast<const LiveKey&>(event).fields;
        return true;
    };
    // The last two columns tell which way the restart key leads. Race type 0 goes to the start
    // even with no server time. Type 2 with 0 seconds asks for a new game, and with 5000 seconds
    // left it goes to the start.
    struct Case {
        int32_t raceType;
        double serverSeconds;
        int startings;
        int newGames;
    };
    // Training always starts again; another race needs a server game with time left.
    const Case cases[] = {{0, 0.0, 1, 0}, {2, 0.0, 0, 1}, {2, 5000.0, 1, 0}};
    for (const Case& c : cases) {
        LogCapture quiet;
        LiveWorld world;
        world.mode.Initialize();
        world.mode.SetRaceType(c.raceType);
        world.mode.SetServerGame(c.serverSeconds > 0.0 ? 7 : 0, c.serverSeconds);
        world.mode.ChangeToDisqualified();
        StateMachineState* top = world.mode.GetTopState();
        ASSERT_NE(top, nullptr);
        ASSERT_STREQ(top->GetType().GetName(), "StateRaceLiveDisqualified");
        // The test system's platform key is the engine's plus 100.
        LiveKey other;
        other.fields.device = 0;
        // Control 7 has platform key 39, so its engine code here is 39 - 100 = -61, which the test
        // system turns back into 39. The key is bound but is not the restart key, so neither
        // counter may move.
        other.fields.key = KeyOf(7) - 100;
        top->HandleEvent(&other);
        EXPECT_EQ(world.mode.startings + world.mode.newGames, 0) << c.raceType;
        LiveKey restart;
        restart.fields.device = 0;
        restart.fields.key = KeyOf(RaceLiveMode::kControlRestart) - 100;
        restart.fields.state = 1;
        EXPECT_TRUE(top->HandleEvent(&restart));
        EXPECT_EQ(world.mode.startings, c.startings) << c.raceType;
        EXPECT_EQ(world.mode.newGames, c.newGames) << c.raceType;
    }
    GetServiceFactories().keyEventReader = previousReader;
}

TEST(RaceLiveMode, TheOnlineStartMenuAndTheFriendSearchStandInTheModeAndFriendsReachTheMenu)
{
    LiveWorld world;
    world.mode.Initialize();
    ModeState* startMenu = world.mode.GetStateStartMenu();
    ASSERT_NE(startMenu, nullptr);
    EXPECT_STREQ(startMenu->GetType().GetName(), "StateRaceLiveStartMenu");
    ModeState* search = world.mode.GetStateFriend();
    ASSERT_NE(search, nullptr);
    EXPECT_STREQ(search->GetType().GetName(), "StateRaceLiveFriend");
    // The friend search hands its result to the mode as its friend list.
    EXPECT_EQ(dynamic_cast<LiveFriendList*>(static_cast<RaceModeBase*>(&world.mode)),
              static_cast<LiveFriendList*>(&world.mode));

    // The type name was checked above, so the static_cast to the concrete menu is valid. The rest
    // of the test changes the list through the mode and reads it through the menu, which shows
    // that the two are connected.
    auto* menu = static_cast<StateRaceLiveStartMenu*>(startMenu);
    // Each inner pair of brackets is one friend, with the name in second place. An added friend
    // goes to the end of the list, at index 2. Removal goes by name and closes the gap, so ben
    // moves from index 1 to 0.
    world.mode.SetStartMenuFriends(L"((1,anna,61000,0,gold),(2,ben,62000,0,gold))");
    ASSERT_EQ(menu->GetFriendCount(), 2);
    Ptr<GhostRankInfo> added(new GhostRankInfo(0, L"cleo", 63000, 0.0f, String("gold"), 0));
    world.mode.AddStartMenuFriend(added.Get());
    ASSERT_EQ(menu->GetFriendCount(), 3);
    EXPECT_EQ(menu->GetFriend(2)->GetPlayerName(), L"cleo");
    world.mode.RemoveStartMenuFriend(L"anna");
    ASSERT_EQ(menu->GetFriendCount(), 2);
    EXPECT_EQ(menu->GetFriend(0)->GetPlayerName(), L"ben");
}

TEST(RaceLiveMode, TheResultRestartsOnlyOnTheRestartKeyAsThePlatformNamesIt)
{
    const auto previousReader = GetServiceFactories().keyEventReader;
    GetServiceFactories().keyEventReader = [](const Event& event, KeyEventFields& fields) {
        if (!event.IsDerived(LiveKey::TYPE))
            return false;
        fields = static_cast<const LiveKey&>(event).fields;
        return true;
    };
    {
        // The world lives in an inner block and is destroyed before the previous reader is put
        // back. Its teardown therefore still runs with the reader that understands LiveKey.
        LogCapture quiet;
        LiveWorld world;
        world.mode.Initialize();
        world.mode.ChangeToFinished();
        StateMachineState* top = world.mode.GetTopState();
        ASSERT_NE(top, nullptr);
        ASSERT_STREQ(top->GetType().GetName(), "StateRaceLiveFinished");
        // The control's platform key as an engine code is another key.
        LiveKey raw;
        raw.fields.device = 0;
        // Without the subtraction the test system turns this code into a platform key 100 above
        // the bound one. The next key has the 100 taken off first and lands on the binding, so
        // comparing engine codes directly with bindings would fail here.
        raw.fields.key = KeyOf(RaceLiveMode::kControlRestart);
        top->HandleEvent(&raw);
        EXPECT_EQ(world.mode.restarts, 0);
        LiveKey restart;
        restart.fields.device = 0;
        restart.fields.key = KeyOf(RaceLiveMode::kControlRestart) - 100;
        EXPECT_TRUE(top->HandleEvent(&restart));
        EXPECT_EQ(world.mode.restarts, 1);
    }
    GetServiceFactories().keyEventReader = previousReader;
}

TEST(RaceLiveMode, APrivateTournamentRunEndsInItsRankingWhichAsksTheServerForTheTournament)
{
    LogCapture quiet;
    LiveWorld world;
    world.mode.Initialize();
    world.mode.SetRaceType(8);
    // Entering the state is enough to send the request; no update or key press is needed. The test
    // can therefore look at the sent batches straight away.
    world.mode.ChangeToFinishPt();
    StateMachineState* top = world.mode.GetTopState();
    ASSERT_NE(top, nullptr);
    EXPECT_STREQ(top->GetType().GetName(), "StateRaceLiveFinishPt");
    // This has to stop the test on failure, because the next line takes the last batch and there
    // must be one.
    ASSERT_FALSE(world.scope.protocol->sent.empty());
    CommandBatch& batch = *world.scope.protocol->sent.back();
    ASSERT_EQ(batch.GetCount(), 1);
    EXPECT_STREQ(batch.GetCommand(0)->GetName().GetText(), "getprivatetournament");
}

TEST(RaceLiveMode, TheSaveFormTakesThePlayersOwnRunAsText)
{
    LiveWorld world;
    world.mode.Initialize();
    auto* save = dynamic_cast<StateRaceLiveSaveRace*>(world.mode.GetStateSaveRace());
    ASSERT_NE(save, nullptr);
    world.player->GetRaceData()->SetFinalTime(61234);
    // The run goes out as text and is read back by the mode itself. The final time of 61234 has to
    // survive both directions, which a look at the text alone would not show.
    String text;
    ASSERT_TRUE(save->GetPlayerRaceText(text));
    Ptr<RaceDataBase> back = world.mode.DeserializeRaceData(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetFinalTime(), 61234);
    // The text still holds the run from the first call. That it is empty afterwards proves the
    // failed call clears it instead of leaving an old run behind for the form to save.
    world.mode.RemoveAvatars();
    EXPECT_FALSE(save->GetPlayerRaceText(text));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(RaceLiveMode, TheCompletedHiddenWordShowsItsMessageUntilTheNextChangeOfState)
{
    const auto previousReader = GetServiceFactories().keyEventReader;
    GetServiceFactories().keyEventReader = [](const Event& event, KeyEventFields& fields) {
        if (!event.IsDerived(LiveKey::TYPE))
            return false;
        fields = static_cast<const LiveKey&>(event).fields;
        return true;
    };
    {
        LogCapture quiet;
        // The message element is empty in the page, and its words stand in the string table.
        // Finding them in the dialog later shows that the mode looked the text up and filled it
        // in.
        LiveWorld world("<gui><hud id='easteregg_monolog' width='0.3'><p id='easteregg_monolog_message'/>"
                        "</hud></gui>",
                        "<strings><group><s id='message_easteregg'>Well typed!</s></group></strings>");
        world.mode.Initialize();
        world.scope.application.OpenMode(&world.mode, nullptr);
        // Each letter is sent with the same key code and differs only in its character. The word
        // must therefore be matched by the character in the event, not by the key.
        auto type = [&world](const std::string& keys) {
            for (char c : keys) {
                LiveKey key;
                key.fields.device = 0;
                key.fields.key = 40;
                key.fields.value = static_cast<wchar_t>(c);
                key.fields.state = 0;
                world.mode.HandleEvent(&key);
            }
        };
        // While the player's skier runs the word is not listened for.
        type(RaceLiveMode::kHiddenWord);
        EXPECT_EQ(world.mode.GetHiddenWordHud(), nullptr);
        EXPECT_FALSE(world.player->easterEgg);
        world.player->running = false;
        // All but its last letter: nothing yet.
        const std::string word = RaceLiveMode::kHiddenWord;
        // The leading space is a non-letter and starts the match anew, so nothing typed during the
        // run can count towards the word. The last letter is held back to show that the message
        // waits for the complete word.
        type(" " + word.substr(0, word.size() - 1));
        EXPECT_FALSE(world.player->easterEgg);
        type(word.substr(word.size() - 1));
        // The player's skier plays its hidden animation.
        EXPECT_TRUE(world.player->easterEgg);
        // Weights set by the hidden animation are dropped here, so what the list holds at the end
        // comes from the change of state.
        world.player->blendWeights.clear();
        GuiDialog* hud = world.mode.GetHiddenWordHud();
        ASSERT_NE(hud, nullptr);
        auto* stack = dynamic_cast<GuiStack*>(world.mode.GetGuiStack());
        ASSERT_NE(stack, nullptr);
        // The mode's own pointer and the dialog on its stack must be the same object. Otherwise
        // the mode could forget the message at the next change while it stayed on the screen.
        EXPECT_EQ(stack->FindDialog(String("easteregg_monolog")), hud);
        auto* message = dynamic_cast<GuiText*>(hud->FindElementById(String("easteregg_monolog_message"), false));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->GetText(), L"Well typed!");
        world.mode.ChangeToDisqualified();
        EXPECT_EQ(world.mode.GetHiddenWordHud(), nullptr);
        // The change of state ends the animation: the start animation has all the weight.
        EXPECT_FALSE(world.player->easterEgg);
        ASSERT_FALSE(world.player->blendWeights.empty());
        EXPECT_EQ(world.player->blendWeights.back(), 0.0f);
        world.scope.application.CloseMode(&world.mode);
    }
    GetServiceFactories().keyEventReader = previousReader;
}

TEST(RaceLiveMode, BroadcastIdIsTheCalendarSecondTimesAThousand)
{
    LiveWorld world;
    // The clock is read before and after the call, and the id must lie between the two readings.
    // The test then holds even if a second ends in the middle. Second 1268654400, for example,
    // gives the id 1268654400000, which is too large for 32 bits and needs the int64_t.
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    world.mode.NewBroadcastId();
    const int64_t id = world.mode.GetBroadcastId();
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    EXPECT_EQ(id % 1000, 0);
    EXPECT_GE(id / 1000, before);
    EXPECT_LE(id / 1000, after);
}

LiveBroadcastPoll::Followed ListedBroadcast(RaceLiveMode& mode, int32_t userId, const wchar_t* nick)
{
    LiveBroadcastPoll::Followed entry;
    entry.userId = userId;
    entry.userTimestamp = 1268654400000LL + userId;
    entry.nick = nick;
    // Track and weather come from the mode, so the entry fits the race by default and a test
    // spoils just the field it wants refused. The timestamp and credit depend on the user id; user
    // 7 gets credit 47, which the test finds again in the record.
    entry.trackId = mode.GetTrackId();
    entry.weatherId = mode.GetWeatherId();
    entry.credit = 40 + userId;
    return entry;
}

// A followed broadcast races as a live record of its player among the ghosts.
TEST(RaceLiveMode, ABroadcastClientFollowsABroadcastAsALiveRecordAmongTheGhosts)
{
    LiveWorld world;
    LogCapture quiet;
    EXPECT_FALSE(world.mode.FollowBroadcast(ListedBroadcast(world.mode, 7, L"ann")))
        << "only a broadcast client follows";
    // The same entry was refused a moment ago and is accepted after this flag is read. The refusal
    // therefore came from the client's role and left no trace that would make user 7 count as
    // followed already.
    CommandLineOptions options("game.exe -broadcastclient 1");
    world.scope.application.PreStartup(nullptr, &options); // stops for want of -game, after the flags
    ASSERT_TRUE(world.scope.application.IsBroadcastClient());

    ASSERT_TRUE(world.mode.FollowBroadcast(ListedBroadcast(world.mode, 7, L"ann")));
    ASSERT_EQ(world.mode.GetFollowedBroadcasts().size(), 1u);
    EXPECT_EQ(world.mode.GetFollowedBroadcasts()[0].userTimestamp, 1268654400007LL);
    ASSERT_EQ(world.mode.GetRaceDataCount(), 1);
    auto* record = dynamic_cast<RaceData*>(world.mode.GetRaceData(0));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetDataType(), RaceData::LIVE_OPPONENT);
    auto* player = dynamic_cast<PlayerInfo*>(record->GetPlayerInfo());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetNick(), L"ann");
    EXPECT_EQ(record->GetAvailableFrames(), 0) << "nothing received yet";
    EXPECT_EQ(record->GetFinalTime(), RaceMode::UNFINISHED_TIME);
    EXPECT_EQ(record->GetCredit(), 47);

    // Refused: the same user again, no nick, another race, more than ten.
    EXPECT_FALSE(world.mode.FollowBroadcast(ListedBroadcast(world.mode, 7, L"ann2")));
    EXPECT_FALSE(world.mode.FollowBroadcast(ListedBroadcast(world.mode, 8, L"")));
    // User 9 is new and has a nick, and there are places left. The track is the one thing that
    // differs, so it must be the reason for the refusal.
    LiveBroadcastPoll::Followed elsewhere = ListedBroadcast(world.mode, 9, L"cleo");
    elsewhere.trackId += 1;
    EXPECT_FALSE(world.mode.FollowBroadcast(elsewhere));
    // Users 10 to 18 are nine more, which with user 7 makes ten. User 19 would be the eleventh and
    // is refused. The count of ten also shows that the earlier refusals took no place.
    for (int32_t user = 10; user < 19; ++user)
        EXPECT_TRUE(world.mode.FollowBroadcast(ListedBroadcast(world.mode, user, (L"p" + std::to_wstring(user)).c_str())));
    EXPECT_FALSE(world.mode.FollowBroadcast(ListedBroadcast(world.mode, 19, L"p19")));
    EXPECT_EQ(world.mode.GetFollowedBroadcasts().size(), 10u);
    EXPECT_EQ(world.mode.GetRaceDataCount(), 10);

    // A live record of a player nobody follows is no ghost of this race.
    Ptr<RaceData> stray(new RaceData());
    stray->SetDataType(RaceData::LIVE_OPPONENT);
    stray->SetTrackId(world.mode.GetTrackId());
    stray->SetWeatherId(world.mode.GetWeatherId());
    Ptr<PlayerInfo> nobody(new PlayerInfo());
    nobody->SetNick(L"nobody");
    stray->SetPlayerInfo(nobody.Get());
    EXPECT_FALSE(world.mode.AddRaceData(stray.Get()));
    nobody->SetNick(L"p12");
    EXPECT_TRUE(world.mode.AddRaceData(stray.Get()));
}

// A followed broadcast's racer wears the look the broadcast carries and skis
// on the settings the player raced with; a broadcast that carries no look
// (only its player's name) races in the default one.
TEST(RaceLiveMode, AFollowedBroadcastsRacerWearsTheLookItsBroadcastCarries)
{
    LiveWorld world;
    CommandLineOptions options("game.exe -broadcastclient 1");
    world.scope.application.PreStartup(nullptr, &options); // stops for want of -game, after the flags
    Ptr<AppearanceSettings> own(new AppearanceSettings());
    own->GetSkierAppearance()->SetDressHue(2.5f);
    // The settings are looked up by track and weather. Three different numbers are used, so a
    // mix-up between carve, grip and speed would show when they are read back from the record.
    Ptr<SkiSettings> skis = own->GetSkiSettings(world.mode.GetTrackName(), world.mode.GetWeatherId());
    skis->SetCarve(20);
    skis->SetGrip(50);
    skis->SetSpeed(30);
    // Another track's settings stay at home.
    own->GetSkiSettings(String("elsewhere"), world.mode.GetWeatherId());
    LiveBroadcastPoll::Followed dressed = ListedBroadcast(world.mode, 7, L"ann");
    dressed.appearance = LiveBroadcastLook::Write(own.Get(), world.mode.GetTrackName(), world.mode.GetWeatherId());
    Ptr<PlayerInfo> nameOnly(new PlayerInfo());
    nameOnly->SetNick(L"bob");
    LiveBroadcastPoll::Followed plain = ListedBroadcast(world.mode, 8, L"bob");
    // This text holds player information with a nick and no look. It is not empty, so the mode has
    // to notice that the look is missing from a text it can otherwise read.
    plain.appearance = nameOnly->SaveToString(1);
    LogCapture log;
    ASSERT_TRUE(world.mode.FollowBroadcast(dressed));
    ASSERT_TRUE(world.mode.FollowBroadcast(plain));
    ASSERT_EQ(world.mode.GetRaceDataCount(), 2);

    auto* record = dynamic_cast<RaceData*>(world.mode.GetRaceData(0));
    ASSERT_NE(record, nullptr);
    auto* look = dynamic_cast<SkierAppearance*>(record->GetSkierAppearance());
    ASSERT_NE(look, nullptr);
    EXPECT_FLOAT_EQ(look->GetDressHue(), 2.5f);
    auto* raced = dynamic_cast<SkiSettings*>(record->GetSkiSettings());
    ASSERT_NE(raced, nullptr);
    EXPECT_EQ(raced->GetCarve(), 20);
    EXPECT_EQ(raced->GetGrip(), 50);
    EXPECT_EQ(raced->GetSpeed(), 30);

    auto* other = dynamic_cast<RaceData*>(world.mode.GetRaceData(1));
    ASSERT_NE(other, nullptr);
    auto* defaultLook = dynamic_cast<SkierAppearance*>(other->GetSkierAppearance());
    ASSERT_NE(defaultLook, nullptr);
    // The expected hue comes from a freshly made appearance and not from a written number, so the
    // test stays right if the default changes.
    EXPECT_FLOAT_EQ(defaultLook->GetDressHue(), SkierAppearance().GetDressHue());
    EXPECT_TRUE(log.Contains("the broadcast carries no look"));
}

// The ad manager's host, only what a manager without ads asks.
class StatisticsHost : public AdManagerHost {
public:
    String GetGameId() override { return String("ski"); }
    String GetEditionId() override { return String("de"); }
    String GetInstallationId() override { return String("i"); }
    bool IsDeveloper() override { return false; }
    int32_t GetOmraMode() override { return 0; }
    double GetTime() override { return 0.0; }
    void RequestEmergencyLog() override {}
};

TEST(RaceLiveMode, ARunCountsInThePlayerStatisticsUnderItsTournamentAndModeByRaceType)
{
    // The extra value counts as the tournament for race types 1 and 3 and is dropped for the
    // others, which report -1. Mode is 1 for type 0 and 0 for the rest. Type 5 has no case of its
    // own: the run is still counted, with -1 and 0, and the log says that the type is missing.
    struct Case {
        int32_t raceType;
        int32_t extra;
        const char* expected;
        bool missing;
    };
    // A friend match counts under its match id, which the server keeps as a tournament id.
    const Case cases[] = {
        {0, 55, "tournament=-1;weather=2;mode=1;", false},
        {1, 1000004, "tournament=1000004;weather=2;mode=0;", false},
        {2, 55, "tournament=-1;weather=2;mode=0;", false},
        {3, 77, "tournament=77;weather=2;mode=0;", false},
        {8, 55, "tournament=-1;weather=2;mode=0;", false},
        {5, 55, "tournament=-1;weather=2;mode=0;", true},
    };
    for (const Case& c : cases) {
        LogCapture log;
        LiveWorld world;
        StatisticsHost host;
        AdManager ads(nullptr, nullptr, &host);
        ads.SetProfile(String("p"));
        world.scope.application.adManager = &ads;
        // The track is set on the mode and the weather on the run. The expected text starts with
        // track=4 and weather=2, so the statistics draw on both.
        world.mode.SetTrackId(4);
        world.mode.SetRaceType(c.raceType);
        world.mode.SetRaceExtra(c.extra);
        Ptr<RaceData> run(new RaceData());
        run->SetWeatherId(2);
        run->SetFinalTime(61230);
        run->SetDistance(800);
        run->SetFinishState(RaceData::FINISHED);
        run->SetAuxCount(3);
        world.mode.AddStatistics(run.Get());
        // The application holds a plain pointer to a local object. The manager is declared after
        // the world and destroyed before it, so the pointer has to be cleared while both still
        // exist.
        world.scope.application.adManager = nullptr;
        PlayerStatistics* statistics = ads.GetPlayerStatistics();
        ASSERT_NE(statistics, nullptr);
        const std::string text = statistics->ToString(false, true).GetText();
        // A search with rfind from position 0 can match only at the very start, so the result 0
        // means that the text begins with the expected part. The fields that follow it are free to
        // differ.
        EXPECT_EQ(text.rfind(std::string("track=4;") + c.expected + "time=61230;meters=800;starts=1;finishes=1;", 0),
                  0u)
            << c.raceType << ": " << text;
        // The crashes come from the run's aux count of 3, a link that the names do not show. They
        // are searched for separately because they lie beyond the compared beginning.
        EXPECT_NE(text.find("crashes=3"), std::string::npos) << text;
        // The log is checked in both directions: the message must appear for type 5 and must not
        // appear for the handled types.
        EXPECT_EQ(log.Contains(std::string("RaceLiveMode::AddStatistics for racetype '") +
                               std::to_string(c.raceType) + "' missing!"),
                  c.missing)
            << c.raceType;
    }
}

} // namespace RaceLiveModeTestLocal

namespace RaceLiveModeTestLocal {

// The keys of a TV watcher and of a developer, pressed as key events.
struct SpecialKeyWorld {
    explicit SpecialKeyWorld(const char* flags)
    {
        // The log capture is declared before the world and outlives it, so it also takes what the
        // world logs while closing. The reader is replaced before the mode opens, so the first key
        // pressed can already be read.
        previousReader = GetServiceFactories().keyEventReader;
        GetServiceFactories().keyEventReader = [](const Event& event, KeyEventFields& fields) {
            if (!event.IsDerived(LiveKey::TYPE))
                return false;
            fields = static_cast<const LiveKey&>(event).fields;
            return true;
        };
        // Stops for want of content after the flags are read.
        CommandLineOptions options((std::string("game.exe -game Ski -edition demo -language en -omrapath o ") + flags)
                                       .c_str());
        world.scope.application.PreStartup(nullptr, &options);
        world.mode.Initialize();
        world.scope.application.OpenMode(&world.mode, nullptr);
    }
    ~SpecialKeyWorld()
    {
        // The mode is closed while the reader for LiveKey is still installed and the world is
        // intact. Members are destroyed after this body, so the application never outlives an open
        // mode.
        world.scope.application.CloseMode(&world.mode);
        GetServiceFactories().keyEventReader = previousReader;
    }
    // The code is the engine's key code and goes into the event unchanged. Keys such as F2 have no
    // character and leave it at 0. One call sends one event, so a switch that toggles moves once
    // per call.
    void Press(int32_t code, wchar_t character = 0)
    {
        LiveKey key;
        key.fields.device = 0;
        key.fields.key = code;
        key.fields.value = character;
        key.fields.state = 0;
        world.mode.HandleEvent(&key);
    }

    LogCapture quiet;
    std::function<bool(const Event&, KeyEventFields&)> previousReader;
    LiveWorld world;
};

constexpr int32_t kF2 = 1;
constexpr int32_t kF3 = 2;

TEST(RaceLiveMode, ATvWatchersF2AndF3SwitchTheTwoDisplaySwitchesAndTheRaceEndsWithBothOff)
{
    SpecialKeyWorld tv("-tvmode 1");
    ASSERT_TRUE(Application::IsTvMode());
    // The two switches live in the gui system, not in the mode. They would outlast the race if
    // closing the mode did not reset them, which is what the end of the test checks.
    GuiSystem* gui = tv.world.scope.gui;
    tv.Press(kF2);
    EXPECT_TRUE(gui->GetDrawingOff());
    EXPECT_FALSE(gui->GetDeveloperFlag());
    tv.Press(kF3);
    EXPECT_TRUE(gui->GetDeveloperFlag());
    tv.Press(kF2);
    EXPECT_FALSE(gui->GetDrawingOff());
    // F2 has been pressed twice and is off again. This third press turns it back on, so both
    // switches are on when the mode closes and the checks after it mean something.
    tv.Press(kF2);
    // 'Q' shows or hides the cursor; 'q' is another key.
    const bool cursor = tv.world.scope.system.IsCursorShown();
    // Both letters are sent with the same key code, so only the character tells them apart. The
    // cursor flips on the first Q, keeps that state on q, and returns to its starting state on the
    // second Q.
    tv.Press(58, L'Q');
    EXPECT_NE(tv.world.scope.system.IsCursorShown(), cursor);
    tv.Press(58, L'q');
    EXPECT_NE(tv.world.scope.system.IsCursorShown(), cursor);
    tv.Press(58, L'Q');
    EXPECT_EQ(tv.world.scope.system.IsCursorShown(), cursor);

    tv.world.scope.application.CloseMode(&tv.world.mode);
    EXPECT_FALSE(gui->GetDrawingOff());
    EXPECT_FALSE(gui->GetDeveloperFlag());
    // The destructor of the special key world closes the mode again. Opening it here keeps each
    // close paired with an open.
    tv.world.scope.application.OpenMode(&tv.world.mode, nullptr);
}

TEST(RaceLiveMode, OutsideTvAndDeveloperModeTheSpecialKeysDoNothing)
{
    SpecialKeyWorld plain("");
    ASSERT_FALSE(Application::IsTvMode());
    ASSERT_FALSE(Application::IsDeveloperMode());
    // The starting states are remembered instead of assumed, since the skinning switch is static
    // and keeps its value from one test to the next.
    const bool cursor = plain.world.scope.system.IsCursorShown();
    const bool skinning = SkinningController::GetSkinOnVisibility();
    plain.Press(kF2);
    plain.Press(kF3);
    plain.Press(58, L'Q');
    EXPECT_FALSE(plain.world.scope.gui->GetDrawingOff());
    EXPECT_FALSE(plain.world.scope.gui->GetDeveloperFlag());
    EXPECT_EQ(plain.world.scope.system.IsCursorShown(), cursor);
    EXPECT_EQ(SkinningController::GetSkinOnVisibility(), skinning);
}

// Return on the start menu is the focused button's: it opens the ghost menu
// on "ghost" and starts only on "race"; the mode itself never starts a run on it.
TEST(RaceLiveMode, ReturnOnTheStartMenuIsLeftToItsFocusedButton)
{
    SpecialKeyWorld plain("");
    // Types 0 and 2 take different ways when a run is started, one to the start and one to a new
    // game. Both are tried, and both counters must stay at 0.
    for (const int32_t raceType : {0, 2}) {
        plain.world.mode.SetRaceType(raceType);
        plain.world.mode.ChangeToStartMenu();
        ASSERT_EQ(plain.world.mode.GetTopState(), plain.world.mode.GetStateStartMenu());
        plain.Press(17); // Return, let go
        EXPECT_EQ(plain.world.mode.startings, 0) << raceType;
        EXPECT_EQ(plain.world.mode.newGames, 0) << raceType;
        EXPECT_EQ(plain.world.mode.GetTopState(), plain.world.mode.GetStateStartMenu()) << raceType;
    }
}

TEST(RaceLiveMode, ADevelopersShiftF2SwitchesSkinningOfUnseenModelsButNotTheTvDisplay)
{
    SpecialKeyWorld developer("-developer 1");
    ASSERT_TRUE(Application::IsDeveloperMode());
    const bool skinning = SkinningController::GetSkinOnVisibility();
    developer.Press(kF2);
    EXPECT_EQ(SkinningController::GetSkinOnVisibility(), skinning) << "F2 without Shift";
    const int32_t shift = developer.world.scope.system.KeyToDeviceKey(0, kKeyShiftLeft);
    // The event has no field for Shift, so the held key is set in the key table, where the mode
    // looks for it. It is let go again before Q is pressed.
    developer.world.keys.keys[{0, shift}] = 1.0f;
    developer.Press(kF2);
    EXPECT_NE(SkinningController::GetSkinOnVisibility(), skinning);
    // The second press shows that the key toggles. It also puts the static switch back to the
    // value it had before the test.
    developer.Press(kF2);
    EXPECT_EQ(SkinningController::GetSkinOnVisibility(), skinning);
    developer.world.keys.keys[{0, shift}] = 0.0f;
    EXPECT_FALSE(developer.world.scope.gui->GetDrawingOff());
    const bool cursor = developer.world.scope.system.IsCursorShown();
    developer.Press(58, L'Q');
    EXPECT_NE(developer.world.scope.system.IsCursorShown(), cursor);
}

} // namespace RaceLiveModeTestLocal

namespace RaceLiveModeTestLocal {

TEST(RaceLiveMode, TheFinishLineAdGoesWithTheResult)
{
    LogCapture quiet;
    LiveWorld world("<gui><hud id='ad_finish_line' width='0.3'/></gui>");
    world.mode.Initialize();
    world.scope.application.OpenMode(&world.mode, nullptr);
    // The ad is asked for while the result state is on top, which is the situation the change of
    // state below has to clean up after.
    world.mode.ChangeState(world.mode.GetStateFinished());
    world.mode.ShowFinishLineAd();
    ASSERT_NE(world.mode.GetFinishLineAd(), nullptr);
    auto* stack = dynamic_cast<GuiStack*>(world.mode.GetGuiStack());
    ASSERT_NE(stack, nullptr);
    world.mode.ChangeToDisqualified();
    // The mode must drop its pointer and the stack must drop the dialog. Checking one alone would
    // miss an ad left on the screen or a pointer to a dialog that has gone.
    EXPECT_EQ(world.mode.GetFinishLineAd(), nullptr);
    EXPECT_EQ(stack->FindDialog(String("ad_finish_line")), nullptr);
    world.scope.application.CloseMode(&world.mode);
}

} // namespace RaceLiveModeTestLocal

namespace RaceLiveModeTestLocal {

// The countdown after a skip back takes the skip-back key again only once
// it has been let go, and only while every racer's run goes on.
TEST(RaceLiveMode, TheCountdownSkipsBackAgainOnlyAfterTheKeyWasLetGo)
{
    LogCapture quiet;
    LiveWorld world("<gui><dialog id='race_resume'><p id='countdown'/></dialog></gui>");
    world.mode.Initialize();
    world.scope.application.OpenMode(&world.mode, nullptr);
    world.mode.SetRaceType(0);
    // The key is already down when the countdown begins, as it is after a real skip back. The
    // countdown must treat this as an old press and wait until an update has seen the key up.
    world.Hold(RaceLiveMode::kControlSkipBack, true);
    world.mode.ChangeToResume();
    StateMachineState* countdown = world.mode.GetTopState();
    ASSERT_NE(countdown, nullptr);
    ASSERT_STREQ(countdown->GetType().GetName(), "StateRaceLiveResume");
    countdown->Update(0.1);
    EXPECT_EQ(world.mode.skipBacks, 0) << "still the key that skipped";
    // The release needs an update of its own, because the countdown compares key states between
    // updates. Up, then down, gives one skip; the next update with the key still down adds none.
    world.Hold(RaceLiveMode::kControlSkipBack, false);
    countdown->Update(0.1);
    world.Hold(RaceLiveMode::kControlSkipBack, true);
    countdown->Update(0.1);
    EXPECT_EQ(world.mode.skipBacks, 1);
    countdown->Update(0.1);
    EXPECT_EQ(world.mode.skipBacks, 1) << "held, not pressed again";

    // A racer past the finish: nothing to skip back to.
    world.Hold(RaceLiveMode::kControlSkipBack, false);
    // This update sees the key up, so the next press counts as a new one. The count staying at 1
    // is then due to the finished racer and not to a key that was still held.
    countdown->Update(0.1);
    world.player->GetRaceData()->SetFinishState(RaceData::FINISHED);
    world.Hold(RaceLiveMode::kControlSkipBack, true);
    countdown->Update(0.1);
    EXPECT_EQ(world.mode.skipBacks, 1);
    world.scope.application.CloseMode(&world.mode);
}

// The race steers by the keys the player bound on the key page and the profile
// stored, not by the defaults the profile's factory makes.
TEST(RaceLiveMode, TheRaceTakesThePlayersStoredKeyBindings)
{
    LogCapture quiet;
    // This test does not use LiveWorld, because that world sets the controls itself and would hide
    // where the bindings come from. The mode here must get them from the active profile during
    // Init.
    Ro3ModeStatesTest::Scope scope("<gui/>");
    GameProfileConfig profiles;
    profiles.Load(ProfileTest::ParseDocument("<profiles active='a'><profile id='a'/></profiles>"));
    auto* player = dynamic_cast<GameProfile*>(profiles.FindProfile("a"));
    ASSERT_NE(player, nullptr);
    Ptr<ControlSettings> bindings(new ControlSettings());
    // The bindings follow the same rule as elsewhere, control i on key 0x20 + i. Each SetKey is
    // asserted, so a refused binding is not mistaken later for one that the mode failed to take
    // over.
    for (int32_t control = 0; control < RaceLiveMode::kControlCount; ++control)
        ASSERT_TRUE(bindings->SetKey(control, KeyOf(control), 0));
    ASSERT_TRUE(player->SetControls(bindings));
    auto* document = new TiXmlDocument();
    document->Parse("<appconfig><tracks><track id='1' name='demo'/></tracks></appconfig>");
    AppConfig config(document);
    // The application gets plain pointers to locals of this test. They are declared after the
    // scope and destroyed before it, which is why both pointers are cleared at the end.
    scope.application.profileConfig = &profiles;
    scope.application.appConfig = &config;
    RaceLiveMode mode;
    // The track's files are not there; the bindings are taken before they are asked for.
    mode.Init(1, 3, 0, 0);
    for (int32_t control = 0; control < RaceLiveMode::kControlCount; ++control)
        EXPECT_EQ(mode.GetControlKey(control), KeyOf(control)) << control;
    scope.application.profileConfig = nullptr;
    scope.application.appConfig = nullptr;
}

// The recording's box shows the string table's text of "message_record", not
// the key itself.
TEST(RaceLiveMode, TheRecordingBoxShowsTheRecordingText)
{
    LogCapture quiet;
    Ro3ModeStatesTest::Scope scope("<gui><dialog id='race_record'><p id='message'/></dialog></gui>",
                                   "<strings><group><s id='message_record'>Recording the video</s></group></strings>");
    // This factory makes no capture, so no video is written. StartRecording must still put up its
    // box, which is the part under test.
    Capture::SetFactory([](const Capture::Settings&) -> Capture* { return nullptr; });
    {
        // The inner block destroys the mode before the factory is replaced at the end, so the
        // mode's whole life passes with the same factory.
        RaceLiveMode mode;
        // The permission has to be given before the recording starts, as StartRecording is the
        // next call and the box is expected right after it.
        mode.SetRecordingAllowed(true);
        mode.StartRecording();
        auto* stack = dynamic_cast<GuiStack*>(mode.GetCaptureStack());
        ASSERT_NE(stack, nullptr);
        GuiDialog* box = stack->FindDialog(String("race_record"));
        ASSERT_NE(box, nullptr);
        auto* message = dynamic_cast<GuiText*>(box->FindElementById("message", false));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->GetText(), L"Recording the video");
        mode.StopRecording();
    }
    // The factory is shared by the whole process. An empty one replaces the lambda, so this test's
    // version does not stay in place for later tests.
    Capture::SetFactory(Capture::Factory());
}

} // namespace RaceLiveModeTestLocal
