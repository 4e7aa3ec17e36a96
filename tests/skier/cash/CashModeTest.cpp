// The cash mode without a track: the server's updates, the time texts, the
// player's keys polled from the platform's key states and the HUD overlays.
#include "skier/cash/CashMode.h"

#include "app/system/SystemTestDouble.h"
#include "profile/settings/GameProfile.h"
#include "profile/store/ProfileTestDoubles.h"
#include "support/LogCapture.h"
#include "gui/dialogs/GuiHUD.h"
#include "gui/stack/GuiStack.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/HttpProtocolPacket.h"
#include "profile/settings/ControlSettings.h"
#include "race/records/RaceData.h"
#include "skier/avatar/Avatar.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace CashModeTestLocal {

using namespace Ro3;

// A racer that notes the key changes it is handed.
class CashKeyAvatar : public Avatar {
public:
    // The skier starts with race data in the RACING state and reports running physics, so the mode
    // meets a skier in mid-race although no track is loaded.
    explicit CashKeyAvatar(RaceMode* mode) : Avatar(mode)
    {
        Ptr<RaceData> own(new RaceData());
        own->SetFinishState(RaceData::RACING);
        SetRaceData(own.Get());
    }
    void ReservedStepHook() override {}
    void ApplyKeyInput(int32_t key, bool pressed) override { applied.emplace_back(key, pressed); }
    void StartPhysics() override {}
    // With no step ever due, the skier asks for no simulation.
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
    bool IsPhysicsRunning() override { return true; }
    void CheckRaceRules(const Vector3f&, const Vector3f&, double, double) override {}
    int32_t GetFrame() override { return 0; }
    bool IsFallen() override { return false; }
    bool IsAirborne() override { return false; }

    // Pairs of action and pressed, in the order they arrived; the tests compare the whole
    // sequence, so a repeated or extra call shows up.
    std::vector<std::pair<int32_t, bool>> applied;
};

// Action i sits on key 0x30 + i of the keyboard.
int32_t CashKeyOf(int32_t action) { return 0x30 + action; }

// The two overlays SetOverlays can open. Their "hud" tags need the factory that CashWorld
// registers.
const char* const kCashHudGui = "<gui><hud id='onlinetime' width='0.2'><p id='time'/></hud>"
                                "<hud id='cash_ante' width='0.2'><p id='ante'/></hud></gui>";

// A cash mode with a GUI, a key table the tests write to and a binding for each action. The member
// order matters: keys is bound before the constructor body passes it to the system, and mode,
// declared last, is destroyed before the scope it works in.
struct CashWorld {
    CashWorld() : scope(kCashHudGui)
    {
        scope.gui->RegisterDialogFactory("hud", [](GuiStack* stack, TiXmlElement* xml) -> GuiElement* {
            return new GuiHUD(stack, xml);
        });
        scope.system.SetKeyStateTable(&keys);
        Ptr<ControlSettings> controls(new ControlSettings());
        for (int32_t i = 0; i < CashMode::kControlCount; ++i)
            controls->SetKey(i, CashKeyOf(i), 0);
        mode.SetControls(controls.Get());
    }
    ~CashWorld() { mode.RemoveAvatars(); }
    // Only changes the table, with 1.0 for down and 0.0 for up. The mode notices nothing until its
    // next PollKeys.
    void Hold(int32_t action, bool down) { keys.keys[{0, CashKeyOf(action)}] = down ? 1.0f : 0.0f; }
    CashKeyAvatar* AddPlayer()
    {
        auto* player = new CashKeyAvatar(&mode);
        mode.SetPlayerSkier(player);
        return player;
    }

    Ro3ModeStatesTest::Scope scope;
    // Owned by the system once set.
    Ro3Test::TestKeyStateTable& keys = *new Ro3Test::TestKeyStateTable();
    CashMode mode;
};

TEST(CashMode, TimesOfNoRunShowDashes)
{
    struct Case {
        int32_t ms;
        int32_t digits;
        std::wstring text;
    };
    // Zero and negative times both count as no run, and the dashes keep their three decimals even
    // when 0 digits are asked for.
    const Case cases[] = {{0, 3, L"-:--.---"}, {-5, 3, L"-:--.---"}, {-5, 0, L"-:--.---"},
                          {61234, 3, RaceModeBase::FormatTime(61234, 3)}, {5000, 0, RaceModeBase::FormatTime(5000, 0)}};
    for (const Case& c : cases)
        EXPECT_EQ(c.text, CashMode::FormatTimeOrDash(c.ms, c.digits)) << c.ms;
    // One millisecond is the smallest time that counts as a run.
    EXPECT_NE(L"-:--.---", CashMode::FormatTimeOrDash(1, 3));
}

TEST(CashMode, AnUpdateReplacesTheServersDataAndMarksTheLobbyForRedrawing)
{
    CashWorld world;
    // Before the first update there is no top time, so the text is dashes and not a formatted
    // zero.
    EXPECT_EQ(L"-:--.---", world.mode.GetTopTimeText());
    HttpProtocolPacket packet;
    packet.Set("command", L"update");
    packet.Set("balance", L"20.00");
    packet.Set("ante0", L"1.00");
    packet.Set("ante1", L"5.00");
    packet.Set("toptime", L"30500");
    packet.Set("toptimefast", L"29000");
    packet.Set("toptimeslow", L"35000");
    // Index 2 is left out on purpose to put a gap before the id at index 3.
    for (int i : {0, 1, 3})
        packet.Set(("matchid" + std::to_string(i)).c_str(), L"m" + std::to_wstring(i));
    packet.Set("mt0", L"31000");
    packet.Set("ot0", L"0");
    packet.Set("on0", L"rival");
    CashPushEventUpdate update(packet);
    EXPECT_TRUE(world.mode.HandleEvent(&update));
    // Taking the refresh mark also clears it, so the second call returns false until another
    // update arrives.
    EXPECT_TRUE(world.mode.TakeLobbyRefresh());
    EXPECT_FALSE(world.mode.TakeLobbyRefresh());
    EXPECT_EQ(L"20.00", world.mode.GetBalanceText());
    EXPECT_EQ(L"5.00", world.mode.GetAnte(1));
    // An ante the packet did not name reads as empty text.
    EXPECT_EQ(L"", world.mode.GetAnte(2));
    EXPECT_EQ(30500, world.mode.GetTopTime());
    EXPECT_EQ(RaceModeBase::FormatTime(30500, 3), world.mode.GetTopTimeText());
    EXPECT_EQ(RaceModeBase::FormatTime(29000, 3) + L" - " + RaceModeBase::FormatTime(35000, 3),
              world.mode.GetChallengerText());
    // The missing index 2 ends the list.
    ASSERT_EQ(2u, world.mode.GetMatches().size());
    const CashUpdateInfo& first = world.mode.GetMatches()[0];
    EXPECT_EQ(RaceModeBase::FormatTime(31000, 3), first.own.timeText);
    EXPECT_EQ(L"-:--.---", first.opponent.timeText);
    EXPECT_EQ(L"rival", first.opponent.name);

    // An update without any match must empty the list, since its contents replace the old ones and
    // are not merged with them. It still asks for a redraw.
    HttpProtocolPacket empty;
    empty.Set("command", L"update");
    CashPushEventUpdate none(empty);
    world.mode.HandleEvent(&none);
    EXPECT_TRUE(world.mode.GetMatches().empty());
    EXPECT_TRUE(world.mode.TakeLobbyRefresh());
}

// Once both runs of a match are in (its state past "racing"), a run without
// a time gave up, and the lobby says so for either side; while the match is
// raced a missing time is only not known yet.
TEST(CashMode, ARunWithoutATimeInARacedMatchShowsItGaveUp)
{
    struct Case {
        const wchar_t* state;
        bool gaveUp;
    };
    const Case cases[] = {{L"racing", false}, {L"open", false}, {L"checking", true}, {L"paid", true},
                          {L"void", true}};
    for (const Case& c : cases) {
        // Each state gets a fresh world, so no match from the case before can remain.
        CashWorld world;
        HttpProtocolPacket packet;
        packet.Set("command", L"update");
        packet.Set("balance", L"20.00");
        packet.Set("matchid0", L"7");
        packet.Set("state0", c.state);
        // The two matches mirror each other: in match 0 the player has 31000 and the opponent 0,
        // in match 1 the player has 0 and the opponent 32000. That covers the missing time on both
        // sides.
        packet.Set("mt0", L"31000");
        packet.Set("ot0", L"0");
        packet.Set("on0", L"rival");
        packet.Set("matchid1", L"6");
        packet.Set("state1", c.state);
        packet.Set("mt1", L"0");
        packet.Set("ot1", L"32000");
        packet.Set("on1", L"rival");
        CashPushEventUpdate update(packet);
        world.mode.HandleEvent(&update);
        ASSERT_EQ(2u, world.mode.GetMatches().size());
        const std::wstring none = c.gaveUp ? CashMode::GaveUpText() : L"-:--.---";
        EXPECT_EQ(RaceModeBase::FormatTime(31000, 3), world.mode.GetMatches()[0].own.timeText);
        EXPECT_EQ(none, world.mode.GetMatches()[0].opponent.timeText) << c.state;
        EXPECT_EQ(none, world.mode.GetMatches()[1].own.timeText) << c.state;
        EXPECT_EQ(RaceModeBase::FormatTime(32000, 3), world.mode.GetMatches()[1].opponent.timeText);
    }
    EXPECT_EQ(L"gave up", CashMode::GaveUpText());
}

TEST(CashMode, KeysReachTheSkierOnceAChangeAndOnlyTheSteeringOnes)
{
    CashWorld world;
    // No skier: nothing is polled.
    world.Hold(0, true);
    // The key is already down here, but without a skier the poll must not use up the change; the
    // first poll after AddPlayer still has to report it.
    EXPECT_FALSE(world.mode.PollKeys());
    CashKeyAvatar* player = world.AddPlayer();
    for (int32_t action = 0; action < CashMode::kControlCount; ++action) {
        world.Hold(action, true);
        EXPECT_TRUE(world.mode.PollKeys()) << action;
        // Held across two polls: a change only on the first.
        EXPECT_FALSE(world.mode.PollKeys()) << action;
        // The flag is set for each action, including those above 4 that are never handed to the
        // skier.
        EXPECT_TRUE(world.mode.GetKeyFlag(action)) << action;
        world.Hold(action, false);
        EXPECT_TRUE(world.mode.PollKeys()) << action;
    }
    // Ten entries are expected: press and release of action 0, then of action 1, and so on up to
    // action 4. The higher actions count as changes for PollKeys but leave no entry here.
    std::vector<std::pair<int32_t, bool>> expected;
    for (int32_t action = 0; action <= 4; ++action)
        expected.insert(expected.end(), {{action, true}, {action, false}});
    // Action 0 was already down when the skier came: its press reached it first.
    EXPECT_EQ(expected, player->applied);
    // The press has not been polled when the flags are cleared, so the flag is down, and the next
    // poll still reports the held key as a change.
    world.Hold(3, true);
    world.mode.ClearKeyFlags();
    EXPECT_FALSE(world.mode.GetKeyFlag(3));
    EXPECT_TRUE(world.mode.PollKeys());
}

TEST(CashMode, OverlaysOpenAndCloseByKind)
{
    CashWorld world;
    world.scope.application.OpenMode(&world.mode, nullptr);
    world.mode.SetSelectedAnte(L"5.00");
    struct Case {
        int32_t kind;
        bool online;
        bool ante;
    };
    // Kind 4 shows the ante alone, kind 1 both overlays and kind 0 none. The order also covers the
    // changes between them: from 4 to 1 the online time is added, and from 1 to 4 it closes while
    // the ante stays.
    const Case cases[] = {{4, false, true}, {1, true, true}, {0, false, false}, {1, true, true}, {4, false, true}};
    for (const Case& c : cases) {
        world.mode.SetOverlays(c.kind);
        EXPECT_EQ(c.online, world.mode.GetOnlineOverlay() != nullptr) << c.kind;
        EXPECT_EQ(c.ante, world.mode.GetAnteOverlay() != nullptr) << c.kind;
    }
    // The overlays are closed while the mode is still open in the application.
    world.mode.SetOverlays(0);
    world.scope.application.CloseMode(&world.mode);
}

// The game's profiles, kept in memory.
class GameProfiles : public ProfileTest::TestProfileConfig {
public:
    GameProfiles() : ProfileTest::TestProfileConfig(nullptr) {}
    bool Save() override { return true; }

protected:
    // Loading has to produce GameProfile objects, because the test casts the profile it finds to
    // that type to store key bindings in it.
    Profile* CreateProfile(TiXmlElement* element, const String& id) override
    {
        return new GameProfile(this, element, id);
    }
};

// A cash race steers by the keys the player stored, not by the defaults.
TEST(CashMode, TheRaceTakesThePlayersStoredKeyBindings)
{
    LogCapture quiet;
    CashWorld world;
    GameProfiles profiles;
    profiles.Load(ProfileTest::ParseDocument("<profiles active='a'><profile id='a'/></profiles>"));
    auto* player = dynamic_cast<GameProfile*>(profiles.FindProfile("a"));
    ASSERT_NE(player, nullptr);
    Ptr<ControlSettings> bindings(new ControlSettings());
    for (int32_t action = 0; action < CashMode::kControlCount; ++action)
        ASSERT_TRUE(bindings->SetKey(action, CashKeyOf(action), 0));
    ASSERT_TRUE(player->SetControls(bindings));
    // The application gets a plain pointer to a local object. It is reset below, before profiles
    // goes out of scope, which happens ahead of world.
    world.scope.application.profileConfig = &profiles;
    // The mode takes the bindings before it asks for the track, which is not there.
    world.mode.SetControls(nullptr);
    // The fixture had already bound the same keys, so they are dropped first; otherwise the press
    // below would arrive even if the profile's bindings were never read.
    world.mode.StartDefaultRace();
    world.scope.application.profileConfig = nullptr;
    CashKeyAvatar* skier = world.AddPlayer();
    // Action 1 sits on key 0x31, so the skier gets exactly one entry, the press of action 1.
    world.Hold(1, true);
    EXPECT_TRUE(world.mode.PollKeys());
    const std::vector<std::pair<int32_t, bool>> expected = {{1, true}};
    EXPECT_EQ(expected, skier->applied);
}

} // namespace CashModeTestLocal
