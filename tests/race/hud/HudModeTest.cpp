/*
 * Checks what the HUD decides and writes during a race: which state is on top, which HUDs are
 * visible, and which texts and colours go out. Most tests build a HudRace, set run values on its
 * racers, and then send an event, call a GoTo method or run a single read-out; Frame moves the
 * HUD's time on. RecordingHud catches the output on its way, and the expectations read it from
 * there. Racers carry two records: the focused racer's live times are read from the one set with
 * SetRaceData, an opponent's from the one named recorded. Filling the wrong one leaves the card
 * without a time.
 */
#include "race/hud/HudMode.h"

#include "app/application/Application.h"
#include "app/application/ProfileAccess.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/SystemTestDouble.h"
#include "net/records/PlayerInfo.h"
#include "race/events/RaceEvents.h"
#include "effects/ecomaps/FeatureMap.h"
#include "race/hud/HudStates.h"
#include "scene/cameras/FreeCamera.h"
#include "race/mode/RaceMode.h"
#include "race/records/RaceData.h"
#include "profile/settings/ControlSettings.h"
#include "profile/settings/GameProfile.h"
#include "profile/store/ProfileTestDoubles.h"
#include "skier/avatar/Avatar.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace HudModeTestLocal {

using namespace Ro3;

// A minimal profile with fixed answers, used when a test sets no stored player. The race type
// alone can be changed, and the online time test does so.
class HudProfile : public ProfileAccess {
public:
    void WritePlayerStatistics(String& out) override { out = String(); }
    double GetMusicVolume() override { return 1.0; }
    void SetSelectedMode(int32_t) override {}
    int32_t GetSelectedRaceType() override { return raceType; }
    void SetSelectedRaceType(int32_t value) override { raceType = value; }
    String GetSelectedTrack() override { return String(); }
    int32_t GetSelectedWeather() override { return 3; }
    bool IsHelpBoxEnabled(const String&) override { return false; }
    int32_t raceType = 2;
};

class HudApplication : public Application {
public:
    bool Startup(CommandLineOptions*) override { return true; }
    bool PostStartup(CommandLineOptions*) override { return true; }
    Mode* CreateLoadingMode() override { return nullptr; }
    AppConfig* CreateAppConfig(TiXmlDocument*) override { return nullptr; }
    ProfileConfigAccess* CreateProfileConfig() override { return nullptr; }
    ProfileAccess* GetActiveProfile() const override
    {
        // A stored player takes precedence over the built-in profile. The const_cast is needed
        // because the method is const, which makes the member const too, while callers expect a
        // profile they can change.
        return player != nullptr ? static_cast<ProfileAccess*>(player) : const_cast<HudProfile*>(&profile);
    }
    double GetTime() const override { return time; }
    HudProfile profile;
    // A stored player profile when a test needs one.
    Profile* player = nullptr;
    double time = 5000.0;
};

// A racer whose run values the test sets: race time through its frame (10 ms
// steps), progress, speed, air and crash.
class HudRacer : public Avatar {
public:
    // Gives the racer two separate records that share one PlayerInfo. The first is the run as it
    // happens here, the second stands for a recorded run and is reachable as recorded. Tests put
    // different times in them to prove which one the HUD reads.
    HudRacer(RaceMode* mode, const wchar_t* nick) : Avatar(mode)
    {
        Ptr<RaceData> own(new RaceData());
        Ptr<PlayerInfo> player(new PlayerInfo());
        player->SetNick(nick);
        own->SetPlayerInfo(player.Get());
        SetRaceData(own.Get());
        recorded = new RaceData();
        recorded->SetPlayerInfo(player.Get());
        mRecordedRace = recorded;
    }
    void ReservedStepHook() override {}
    void ApplyKeyInput(int32_t, bool) override {}
    void StartPhysics() override {}
    int32_t GetStepsDue(double) override { return 0; }
    void DoStep() override {}
    void UpdateFrame(double) override {}
    void SetPose(const Matrix3f&, const Vector3f&) override {}
    int32_t GetSpeedValue() override { return speed; }
    Vector3f GetMotion() override { return Vector3f(0.0f, 0.0f, 0.0f); }
    void SetFadeFactor(float) override {}
    void SetVolume(float) override {}
    void PauseSounds(bool) override {}
    void SetShadowLevel(int32_t) override {}
    void UpdateModel(double) override {}
    RigidBodyP2* GetRootBody() override { return nullptr; }
    bool IsPhysicsRunning() override { return true; }
    void CheckRaceRules(const Vector3f&, const Vector3f&, double, double) override {}
    // The division drops what is below a step: 12345 ms gives frame 1234, which is 12340 ms. A
    // card that shows 12345 must therefore have taken it from a record and not from the frame.
    int32_t GetFrame() override { return timeMs / 10; }
    bool IsFallen() override { return fallen; }
    bool IsAirborne() override { return airborne; }
    double GetTrackDistance() override { return progress; }

    int32_t timeMs = 0;
    int32_t speed = 0;
    double progress = 0.0;
    bool airborne = false;
    bool fallen = false;
    Ptr<RaceData> recorded;
};

// A HUD that keeps what it writes, by HUD entry and element.
class RecordingHud : public HudMode {
public:
    void SetHudText(int32_t entry, const char* element, const std::wstring& text) override
    {
        // Both split entries are stored under the card in use, as the HUD itself treats them. A
        // test has to read the matching one: HUD_SPLIT with two or more racers, HUD_SPLIT_SINGLE
        // with one.
        if (entry == HUD_SPLIT || entry == HUD_SPLIT_SINGLE)
            entry = GetSplitIndex();
        texts[std::to_string(entry) + ":" + element] = text;
        HudMode::SetHudText(entry, element, text);
    }
    void SetHudColour(int32_t entry, const char* element, const char* colour) override
    {
        if (entry == HUD_SPLIT || entry == HUD_SPLIT_SINGLE)
            entry = GetSplitIndex();
        // A colour is recorded and goes no further, unlike a text, which is also passed on to
        // HudMode.
        colours[std::to_string(entry) + ":" + element] = colour;
    }
    std::wstring Text(int32_t entry, const char* element)
    {
        // The last text written stays until it is overwritten or the map is cleared. "(none)"
        // means that nothing was written for this element, which is different from an empty text.
        auto found = texts.find(std::to_string(entry) + ":" + element);
        return found != texts.end() ? found->second : L"(none)";
    }
    std::string Colour(int32_t entry, const char* element)
    {
        auto found = colours.find(std::to_string(entry) + ":" + element);
        return found != colours.end() ? found->second : "(none)";
    }
    std::string TopType() const
    {
        StateMachineState* top = GetTopState();
        return top != nullptr ? top->GetType().GetName() : "";
    }
    std::map<std::string, std::wstring> texts;
    std::map<std::string, std::string> colours;
};

// A race of racers (the first focused) under a running application, with a
// HUD on it in its hidden state.
// A race that learned a racer's final time after his run from outside his
// record (a cash opponent's run as the server lists it); none by default.
class ReportingRaceMode : public RaceMode {
public:
    // The answer is 0, meaning no time, for racers other than the one named by reportedFor.
    int32_t GetReportedFinalTime(Avatar* racer) const override { return racer == reportedFor ? reported : 0; }
    Avatar* reportedFor = nullptr;
    int32_t reported = 0;
};

class HudRace {
public:
    explicit HudRace(int32_t racers, const char* options = "game.exe")
    {
        // The application is adopted and started before racers and HUD are set up, so that they
        // find a running one. The log of the startup is captured to keep it out of the test
        // output.
        system.Adopt(&application);
        CommandLineOptions parsed(options);
        {
            LogCapture quiet;
            application.PreStartup(nullptr, &parsed);
        }
        system.SetKeyStateTable(new Ro3Test::TestKeyStateTable());
        const wchar_t* nicks[] = {L"anna", L"bert", L"cleo", L"dave"};
        for (int32_t i = 0; i < racers; ++i) {
            // The first racer is anna, the second bert, then cleo and dave, and several tests
            // expect these names. A fifth racer would be called anna again.
            auto* racer = new HudRacer(&mode, nicks[i % 4]);
            mode.AddAvatar(racer);
            this->racers.push_back(racer);
        }
        if (racers > 0)
            mode.SetFocusAvatar(this->racers[0]);
        Array<float> checkpoints(0, 1);
        for (const float distance : {100.0f, 200.0f, 300.0f})
            checkpoints.Append(distance);
        // The course has three checkpoints, so the index of the last one is 2. The test about
        // fixed leaders depends on that.
        mode.SetCourse(0.0f, checkpoints);
        hud.SetRaceMode(&mode);
        hud.Initialize();
        hud.ChangeState(hud.GetHudHidden());
    }
    ~HudRace()
    {
        // The states are popped here, in the destructor body, while HUD, race and application are
        // still alive for whatever a state does on leaving.
        while (hud.GetTopState() != nullptr)
            hud.PopState();
    }
    HudRacer* Racer(int32_t index) { return racers[static_cast<size_t>(index)]; }
    // A frame lasts 20 ms unless told otherwise, so 50 frames are a second. It moves the HUD's
    // time only: the race time stands still until a test changes timeMs.
    void Frame(double seconds = 0.02) { hud.Update(seconds); }

    // Members are destroyed in reverse order, so the HUD goes before the race it points to, and
    // both go before the application. Keep this order when adding members.
    HudApplication application;
    Ro3Test::TestSystem system;
    ReportingRaceMode mode;
    RecordingHud hud;
    std::vector<HudRacer*> racers;
};

TEST(HudMode, SpeedIsSoftCappedAgain)
{
    // Speed values (thousandths of a metre per second) of whole km/h.
    struct Case {
        int32_t kmh;
        int32_t shown;
    };
    // The cap is no plain upper limit. The shown value follows the speed closely at first, 150
    // giving 141, and then falls again: 200 gives 73 and 300 gives 0.
    const Case cases[] = {{0, 0}, {100, 99}, {150, 141}, {200, 73}, {300, 0}};
    for (const Case& c : cases) {
        // Converts km/h to the internal unit and rounds up, as the added 359 is one less than the
        // divisor. For 150 it is 15000359 / 360 = 41667, where the exact value is 41666.67.
        const int32_t value = (c.kmh * 100000 + 359) / 360;
        EXPECT_EQ(HudMode::SoftCapSpeed(value), c.shown) << c.kmh;
    }
    HudRace race(1);
    race.Racer(0)->speed = (150 * 100000 + 359) / 360;
    race.hud.UpdateSpeed(0.02);
    EXPECT_EQ(race.hud.Text(HudMode::HUD_SPEED, "kmh"), L"141");
}

TEST(HudMode, HardcoreRacesOpenTheHiddenFormsAndNoMap)
{
    struct Case {
        int32_t entry;
        const char* normal;
        const char* hardcore;
    };
    // The online time and the track position keep their names in a hardcore race, and the map has
    // none there. Entry 9 lies behind the last HUD and must give an empty name.
    const Case cases[] = {
        {0, "hud_splittime", "hud_splittime_hidden"}, {1, "hud_splittime_single", "hud_splittime_single_hidden"},
        {2, "hud_time", "hud_time_hidden"},           {3, "hud_focus", "hud_focus_hidden"},
        {4, "hud_kmh", "hud_kmh_hidden"},             {5, "hud_map", ""},
        {6, "hud_jump", "hud_jump_hidden"},           {7, "hud_onlinetime", "hud_onlinetime"},
        {8, "hud_trackpos", "hud_trackpos"},          {9, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(HudMode::GetHudName(c.entry, false).GetText(), c.normal) << c.entry;
        EXPECT_STREQ(HudMode::GetHudName(c.entry, true).GetText(), c.hardcore) << c.entry;
    }
}

TEST(HudMode, BothSplitIndexesSelectTheActiveSplitCard)
{
    struct Case {
        int32_t racers;
        std::vector<int32_t> indexes;
        int32_t mask;
    };
    // Bit n of the mask stands for HUD n. Indexes 0 and 1 both end at the split card in use: bit 1
    // for a single racer, bit 0 for more. Indexes out of range are moved to the nearest end, so -4
    // selects bit 0 and 12 selects bit 8.
    const Case cases[] = {
        {1, {0}, 1 << 1},
        {1, {1}, 1 << 1},
        {2, {1}, 1 << 0},
        {3, {0, 1, 2}, (1 << 0) | (1 << 2)},
        {2, {5, 7, 8, 4, 6, 2}, 0x1F4},
        {2, {-4, 12}, (1 << 0) | (1 << 8)},
    };
    for (const Case& c : cases) {
        HudRace race(c.racers);
        race.hud.SetVisibleHuds(c.indexes);
        EXPECT_EQ(race.hud.GetVisibleMask(), c.mask) << c.racers;
    }
}

TEST(HudMode, StatesChooseTheirHuds)
{
    HudRace race(2);
    struct Case {
        void (*enter)(HudMode&);
        const char* type;
        int32_t mask;
    };
    // With two racers the split card is bit 0. Starting has 0x1A1, which is bits 0, 5, 7 and 8:
    // split card, map, online time and track position. Racing has 0x1F4, with the time card at bit
    // 2 in place of the split card. The cases run on one HUD, so each mask must also be free of
    // what the state before it had selected.
    const Case cases[] = {
        {[](HudMode& hud) { hud.GoToStarting(); }, "StateHudStarting", 0x1A1},
        {[](HudMode& hud) { hud.GoToStarted(); }, "StateHudStarted", 0x1E1},
        {[](HudMode& hud) { hud.GoToRacing(); }, "StateHudRacing", 0x1F4},
        {[](HudMode& hud) { hud.GoToPreCheckpoint(); }, "StateHudPreCheckpoint", 0x1F1},
        {[](HudMode& hud) { hud.GoToCheckpointCount(-1.0); }, "StateHudCheckpointCount", 0x1F1},
        {[](HudMode& hud) { hud.GoToCheckpointFreeze(nullptr, -1.0); }, "StateHudCheckpointFreeze", 0x1F1},
        {[](HudMode& hud) { hud.GoToFocus(); }, "StateHudFocus", 0x1F8},
        {[](HudMode& hud) { hud.GoToFinished(); }, "StateHudFinished", 0x101},
        {[](HudMode& hud) { hud.GoToHudHidden(); }, "StateHudHidden", 0},
    };
    for (const Case& c : cases) {
        c.enter(race.hud);
        EXPECT_EQ(race.hud.TopType(), c.type);
        EXPECT_EQ(race.hud.GetVisibleMask(), c.mask) << c.type;
    }
}

class HudStore : public ProfileTest::TestProfileConfig {
public:
    explicit HudStore(ProfileHost* host) : ProfileTest::TestProfileConfig(host) {}
    // Reports success without writing anything, so a test leaves no stored profile behind.
    bool Save() override { return true; }

protected:
    Profile* CreateProfile(TiXmlElement* element, const String& id) override
    {
        // The store has to create GameProfile objects, because the tests cast the active profile
        // to that type to reach its controls and its counts.
        return new GameProfile(this, element, id);
    }
};

TEST(HudStates, TheStartKeyIsThePlayersOwnBinding)
{
    HudRace race(2);
    ProfileTest::FakeHost host;
    HudStore profiles(&host);
    profiles.Load(ProfileTest::ParseDocument("<profiles active='p'><profile id='p'/></profiles>"));
    auto* player = dynamic_cast<GameProfile*>(profiles.GetActiveProfile());
    ASSERT_NE(player, nullptr);
    Ptr<ControlSettings> controls(new ControlSettings());
    const int32_t defaultKey = controls->GetKey(2, 0);
    // The player moved the start (accelerate) control to key 30 of the keyboard.
    const int32_t ownKey = 30;
    ASSERT_NE(ownKey, defaultKey);
    ASSERT_TRUE(controls->SetKey(2, ownKey, 0));
    ASSERT_TRUE(player->SetControls(controls));
    // Set before the starting state is entered, so that the state finds this player's controls and
    // not the built-in profile.
    race.application.player = player;

    auto* keys = static_cast<Ro3Test::TestKeyStateTable*>(race.system.GetKeyStateTable());
    race.hud.GoToStarting();
    auto* starting = dynamic_cast<StateHudStarting*>(race.hud.GetTopState());
    ASSERT_NE(starting, nullptr);
    EXPECT_EQ(starting->GetStartKey(), ownKey);
    // The default key no longer starts the run.
    keys->keys[{defaultKey / 256, defaultKey % 256}] = 1.0f;
    race.Frame();
    EXPECT_EQ(race.hud.TopType(), "StateHudStarting");
    // The default key is released first. The change of state after the next frame can then be due
    // to the player's own key alone.
    keys->keys.clear();
    keys->keys[{0, ownKey}] = 1.0f;
    race.Frame();
    EXPECT_EQ(race.hud.TopType(), "StateHudStarted");
    // The profile belongs to the local store, which is destroyed before race, so the application
    // must let go of it here.
    race.application.player = nullptr;
}

// The start house's card before any run is listed: the rows name the racer
// and his opponent beside their empty times, not blank rows.
TEST(HudStates, TheStartCardNamesBothRacersWithoutRankingRows)
{
    HudRace race(2);
    // Makes the condition of the test explicit: with ranking rows present, the names could come
    // from them and the test would prove nothing about the fallback.
    ASSERT_EQ(race.mode.GetRankingRows().GetQuantity(), 0);
    race.hud.GoToStarting();
    race.Frame();
    ASSERT_EQ(race.hud.TopType(), "StateHudStarting");
    EXPECT_EQ(race.hud.Text(HudMode::HUD_SPLIT, "playername"), L"anna");
    EXPECT_EQ(race.hud.Text(HudMode::HUD_SPLIT, "ghostname"), L"bert");
    EXPECT_EQ(race.hud.Text(HudMode::HUD_SPLIT, "playertime"), RaceModeBase::FormatTime(0, 3));
    EXPECT_EQ(race.hud.Text(HudMode::HUD_SPLIT, "ghosttime"), RaceModeBase::FormatTime(0, 3));
}

// A race of a private tournament whose number the test sets.
class TournamentRaceMode : public RaceMode {
public:
    int32_t GetRaceExtra() override { return 42; }
};

TEST(HudMode, TheStartsLeftAreThePlayersCountOfTheTournamentElseTheAllowedStarts)
{
    HudRace race(1);
    // HudRace only supplies the running application here. The reading is done by a second HUD,
    // attached to the tournament race. It needs no state or dialog, since ReadStartsLeft is called
    // directly.
    TournamentRaceMode tournament;
    tournament.SetAllowedStarts(5);
    RecordingHud hud;
    hud.SetRaceMode(&tournament);
    EXPECT_EQ(hud.ReadStartsLeft(), 5);
    ProfileTest::FakeHost host;
    HudStore profiles(&host);
    profiles.Load(ProfileTest::ParseDocument("<profiles active='p'><profile id='p'/></profiles>"));
    auto* player = dynamic_cast<GameProfile*>(profiles.GetActiveProfile());
    ASSERT_NE(player, nullptr);
    race.application.player = player;
    // No count yet: the allowed starts, which the profile now keeps.
    EXPECT_EQ(hud.ReadStartsLeft(), 5);
    EXPECT_EQ(player->GetPtData(42, -1), 5);
    player->SetPtData(42, 2);
    // A count under another race number, which must not be picked up: the next read has to give
    // the 2 stored under 42, not this 9.
    player->SetPtData(7, 9);
    EXPECT_EQ(hud.ReadStartsLeft(), 2);
    race.application.player = nullptr;
}

TEST(HudMode, StartsLeftIsWantedUntilEveryCallerLetsGo)
{
    HudRace race(1);
    // The count goes up with each request and down with each release, but not below 0. Here it
    // starts with a release and stays 0. Starting adds one and the test another, which makes 2.
    // Changing to started releases one and adds one, racing releases one, and of the last two
    // releases the second has nothing left to take.
    race.hud.ShowStartsLeft(false);
    EXPECT_EQ(race.hud.GetStartsLeftCount(), 0);
    race.hud.GoToStarting();
    race.hud.ShowStartsLeft(true);
    EXPECT_EQ(race.hud.GetStartsLeftCount(), 2);
    // The starting state lets go when it is left, the started one takes it up.
    race.hud.GoToStarted();
    EXPECT_EQ(race.hud.GetStartsLeftCount(), 2);
    race.hud.GoToRacing();
    EXPECT_EQ(race.hud.GetStartsLeftCount(), 1);
    race.hud.ShowStartsLeft(false);
    race.hud.ShowStartsLeft(false);
    EXPECT_EQ(race.hud.GetStartsLeftCount(), 0);
}

TEST(HudMode, TheOpponentIsNeverTheFocusedRacerItself)
{
    struct Case {
        std::vector<double> progress;
        int32_t racer;
        int32_t opponent; // -1: none
    };
    // Progress is given in the order of the racers. With equal progress the earlier racer is
    // taken, as in the last case: 7 and 7 against 5 gives racer 1, not racer 2.
    const Case cases[] = {
        {{0.0}, 0, -1},
        {{0.0, 0.0}, 0, 1},
        {{0.0, 0.0}, 1, 0},
        // All at the start: the first racer other than the one asked for.
        {{0.0, 0.0, 0.0}, 0, 1},
        {{0.0, 0.0, 0.0}, 1, 0},
        {{0.0, 0.0, 0.0}, 2, 0},
        // The furthest other racer.
        {{10.0, 30.0, 20.0}, 0, 1},
        {{10.0, 30.0, 20.0}, 1, 2},
        {{10.0, 30.0, 20.0, 25.0}, 1, 3},
        {{5.0, 7.0, 7.0}, 0, 1},
    };
    for (const Case& c : cases) {
        HudRace race(static_cast<int32_t>(c.progress.size()));
        for (size_t i = 0; i < c.progress.size(); ++i)
            race.Racer(static_cast<int32_t>(i))->progress = c.progress[i];
        Avatar* opponent = race.hud.FindOpponent(race.Racer(c.racer));
        EXPECT_EQ(opponent, c.opponent < 0 ? nullptr : race.Racer(c.opponent))
            << c.progress.size() << " racers, racer " << c.racer;
    }
}

TEST(HudMode, ARacerStoppingAfterItsLastCheckpointInAReplayFixesTheLeaders)
{
    HudRace race(4);
    race.mode.SetReplay(true);
    // The final times contradict the order of progress on purpose. Racer 2 is second by progress
    // at 300, but racer 1 has the second best time with 59000, so the results below tell the two
    // rankings apart.
    const int32_t finals[] = {61000, 59000, 60000, 58000};
    for (int32_t i = 0; i < 4; ++i) {
        race.Racer(i)->recorded->SetFinalTime(finals[i]);
        race.Racer(i)->progress = 100.0 * (i + 1);
    }
    // Before a racer has stopped after its last checkpoint: by progress.
    EXPECT_EQ(race.hud.FindOpponent(race.Racer(0)), race.Racer(3));
    // Checkpoint 1 is not the last of the three, so a stop after it must leave the leaders open.
    race.hud.MarksOf(race.Racer(2)).checkpoint = 1;
    RaceStoppedEvent early(race.Racer(2), nullptr);
    race.hud.HandleEvent(&early);
    EXPECT_FALSE(race.hud.AreLeadersFixed());
    race.hud.MarksOf(race.Racer(2)).checkpoint = 2;
    RaceStoppedEvent last(race.Racer(2), nullptr);
    race.hud.HandleEvent(&last);
    ASSERT_TRUE(race.hud.AreLeadersFixed());
    EXPECT_EQ(race.hud.FindOpponent(race.Racer(0)), race.Racer(3));
    EXPECT_EQ(race.hud.FindOpponent(race.Racer(2)), race.Racer(3));
    EXPECT_EQ(race.hud.GetLeader(), race.Racer(3));
    EXPECT_EQ(race.hud.GetRunnerUp(), race.Racer(1));
    // The leader is compared with the runner-up.
    EXPECT_EQ(race.hud.FindOpponent(race.Racer(3)), race.Racer(1));
}

TEST(HudMode, JumpLengthsAboveTenMetresShowAndStayThreeSeconds)
{
    HudRace race(1);
    race.hud.SetVisibleHuds({HudMode::HUD_JUMP});
    HudRacer* racer = race.Racer(0);
    struct Step {
        int32_t timeMs;
        bool airborne;
        double length;
        bool shown;
        int32_t kept;
    };
    // Lengths are cut to whole metres and must then exceed 10, so 10.9 shows nothing and 12.5
    // shows 12. A shorter length does not lower the number on show, but it restarts the three
    // seconds: 11.0 at 6000 keeps the 14 and holds it up to and including 9000. At 9010 the
    // display goes and the kept length returns to 0.
    const Step steps[] = {
        {990, false, 0.0, false, 0},   {1000, true, 10.0, false, 0}, {1010, true, 10.9, false, 0},
        {1020, true, 12.5, true, 12},  {1030, true, 11.2, true, 12}, {1040, false, 0.0, true, 12},
        {4030, false, 0.0, true, 12},  {4040, false, 0.0, false, 0},  {5000, true, 14.0, true, 14}, {5100, false, 0.0, true, 14},
        {6000, true, 11.0, true, 14},  {9000, false, 0.0, true, 14}, {9010, false, 0.0, false, 0},
    };
    for (const Step& step : steps) {
        // The three seconds are measured on the racer's own race time, which jumps from step to
        // step here, and not on the 0.01 s passed to UpdateJump.
        racer->timeMs = step.timeMs;
        racer->airborne = step.airborne;
        racer->SetJumpDistance(step.length);
        race.hud.UpdateJump(0.01);
        EXPECT_EQ(race.hud.IsHudShown(HudMode::HUD_JUMP), step.shown) << step.timeMs;
        EXPECT_EQ(race.hud.GetJumpLength(), step.kept) << step.timeMs;
    }
    EXPECT_EQ(race.hud.Text(HudMode::HUD_JUMP, "distance"), L"14 m");
    // A crashed racer in the air shows nothing.
    HudRace crashed(1);
    crashed.hud.SetVisibleHuds({HudMode::HUD_JUMP});
    // The length of 20 metres would be shown for a racer on his feet, so the crash is what
    // suppresses it.
    crashed.Racer(0)->airborne = true;
    crashed.Racer(0)->fallen = true;
    crashed.Racer(0)->SetJumpDistance(20.0);
    crashed.hud.UpdateJump(0.01);
    EXPECT_FALSE(crashed.hud.IsHudShown(HudMode::HUD_JUMP));
}

TEST(HudMode, OnlineTimeShowsFromTheLastThreeMinutes)
{
    HudRace race(1);
    race.mode.SetServerGame(7, 1000.0);
    race.hud.Reset(false);
    // The deadline is taken from the HUD and not worked out here, so the cases depend on the time
    // left and not on how the deadline is derived from the server game.
    const int32_t deadline = race.hud.GetOnlineDeadline();
    race.hud.SetVisibleHuds({HudMode::HUD_ONLINE_TIME});
    struct Case {
        int32_t left;
        bool shown;
        const wchar_t* text;
    };
    const Case cases[] = {
        {180, false, L"(none)"},
        {179, true, L" 2:59"},
        {0, true, L" -:--"},
        {-1, true, L"message_online_timeout"},
    };
    for (const Case& c : cases) {
        // Without clearing, a text from an earlier case would still be found, and a case that
        // expects "(none)" could not be relied on.
        race.hud.texts.clear();
        // The clock is set half a second past a whole one, to show that the time left is counted
        // in whole seconds: at 178.5 s before the deadline the card still counts 179 and shows
        // 2:59.
        race.application.time = deadline - c.left + 0.5;
        race.hud.UpdateOnlineTime(0.02);
        EXPECT_EQ(race.hud.IsHudShown(HudMode::HUD_ONLINE_TIME), c.shown) << c.left;
        EXPECT_EQ(race.hud.Text(HudMode::HUD_ONLINE_TIME, "time"), c.text) << c.left;
    }
    // Race types without a server deadline, and replays, drop the read-out.
    for (const int32_t raceType : {0, 1, 5}) {
        race.application.profile.raceType = raceType;
        race.mode.SetRaceType(raceType);
        // The update takes the online time out of the visible set for good, so it has to be
        // selected again for each race type. The speed HUD is there to show that other bits stay.
        race.hud.SetVisibleHuds({HudMode::HUD_ONLINE_TIME, HudMode::HUD_SPEED});
        race.hud.UpdateOnlineTime(0.02);
        EXPECT_EQ(race.hud.GetVisibleMask(), 1 << HudMode::HUD_SPEED) << raceType;
    }
    race.mode.SetRaceType(3);
    race.mode.SetReplay(true);
    race.hud.SetVisibleHuds({HudMode::HUD_ONLINE_TIME});
    race.hud.UpdateOnlineTime(0.02);
    EXPECT_EQ(race.hud.GetVisibleMask(), 0);
}

// The focused racer passes checkpoint 0 at 10 s; the opponent's recorded run
// passes it at the given time.
struct SplitCase {
    // The opponent's time at checkpoint 0 in ms, where 0 means that he has none. The gap is the
    // focused racer's time minus this one: 10000 - 10800 gives "- 0.800", a lead. An equal time
    // counts as "timeworse".
    int32_t opponentAt;
    const wchar_t* frozen;
    const char* colour;
};

TEST(HudStates, TheSplitCardCountsTheLeadAndFreezesTheGap)
{
    const SplitCase cases[] = {
        {10800, L"- 0.800", "timebetter"},
        {10000, L"+ 0.000", "timeworse"},
        {9500, L"+ 0.500", "timeworse"},
        // An opponent without a time there (his run not in yet) has no gap to show.
        {0, L" -:--.---", "timeworse"},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.opponentAt);
        HudRace race(2);
        HudRacer* racer = race.Racer(0);
        HudRacer* opponent = race.Racer(1);
        // The two times go into different records: the focused racer's into the live run, the
        // opponent's into the recorded one.
        racer->GetRaceData()->AppendCheckpointTime(10000);
        opponent->recorded->AppendCheckpointTime(c.opponentAt);
        racer->timeMs = 10000;
        RaceCheckpointEvent passed(racer, 0);
        race.hud.HandleEvent(&passed);
        EXPECT_EQ(race.hud.TopType(), "StateHudCheckpointCount");
        race.Frame();
        if (c.opponentAt > 10000) {
            // Still before the opponent's 10800, so the card counts the growing lead: 10500 -
            // 10000 is half a second.
            racer->timeMs = 10500;
            race.Frame();
            EXPECT_EQ(race.hud.TopType(), "StateHudCheckpointCount");
            EXPECT_EQ(race.hud.Text(HudMode::HUD_SPLIT, "ghosttime"), L"- 0.500");
            EXPECT_EQ(race.hud.Text(HudMode::HUD_SPLIT, "ghostname"), L"bert");
            EXPECT_EQ(race.hud.Colour(HudMode::HUD_SPLIT, "ghostbg1"), "timebetter");
            racer->timeMs = c.opponentAt + 10;
            race.Frame();
        } else {
            // An opponent through at the same time is seen as through a step later.
            racer->timeMs = 10010;
            race.Frame();
        }
        ASSERT_EQ(race.hud.TopType(), "StateHudCheckpointFreeze");
        // One more frame after the change of state, since the card is written by an update. The
        // texts read below are then those of the freeze.
        race.Frame();
        EXPECT_EQ(race.hud.Text(HudMode::HUD_SPLIT, "ghosttime"), c.frozen);
        EXPECT_EQ(race.hud.Text(HudMode::HUD_SPLIT, "playertime"), RaceModeBase::FormatTime(10000, 3));
        EXPECT_EQ(race.hud.Colour(HudMode::HUD_SPLIT, "ghostbg2"), c.colour);
        // Frozen for 4 s, then back to racing.
        for (int32_t i = 0; i < 190; ++i)
            race.Frame();
        // By now 191 frames or 3.82 s have passed in the freeze. The 20 frames that follow bring
        // it to 4.22 s, beyond the 4 s. The race time does not move meanwhile, so the freeze runs
        // on the frame time.
        EXPECT_EQ(race.hud.TopType(), "StateHudCheckpointFreeze");
        for (int32_t i = 0; i < 20; ++i)
            race.Frame();
        EXPECT_EQ(race.hud.TopType(), "StateHudRacing");
    }
}

// The opponent's row names its racer; a recording of the player's own
// earlier run carries the player's nick, and its row says "Ghost" instead.
TEST(HudStates, TheOpponentRowOfThePlayersOwnRecordingIsMarkedAsTheGhost)
{
    struct Case {
        const wchar_t* opponentNick;
        const wchar_t* row;
    };
    const Case cases[] = {
        {L"bert", L"bert"},
        {L"anna", L"hud_ownghost"},
    };
    for (const Case& c : cases) {
        HudRace race(2);
        Ptr<PlayerInfo> player(new PlayerInfo());
        player->SetNick(c.opponentNick);
        // Only the recorded run gets the new name. The racer's other record still says bert, so
        // the second case also proves that the row is decided by the recorded run.
        race.Racer(1)->recorded->SetPlayerInfo(player.Get());
        race.hud.GoToStarted();
        race.Frame();
        EXPECT_EQ(race.hud.Text(HudMode::HUD_SPLIT, "playername"), L"anna") << c.opponentNick;
        EXPECT_EQ(race.hud.Text(HudMode::HUD_SPLIT, "ghostname"), c.row) << c.opponentNick;
    }
}

TEST(HudStates, AnOpponentWithoutTheCheckpointNeverArrivesAndTheCountRunsFiveSeconds)
{
    HudRace race(2);
    HudRacer* racer = race.Racer(0);
    racer->GetRaceData()->AppendCheckpointTime(10000);
    racer->GetRaceData()->AppendCheckpointTime(20000);
    // The opponent has a time for checkpoint 0 but none for checkpoint 1, which is the one passed
    // here. The count can therefore not end by his arrival.
    race.Racer(1)->recorded->AppendCheckpointTime(9000);
    racer->timeMs = 20000;
    race.hud.MarksOf(racer).checkpoint = 1;
    RaceCheckpointEvent passed(racer, 1);
    race.hud.HandleEvent(&passed);
    // 245 frames are 4.9 s, just short of the limit. The ten frames after them bring the total to
    // 5.1 s.
    for (int32_t i = 0; i < 245; ++i) {
        racer->timeMs += 20;
        race.Frame();
    }
    EXPECT_EQ(race.hud.TopType(), "StateHudCheckpointCount");
    for (int32_t i = 0; i < 10; ++i)
        race.Frame();
    EXPECT_EQ(race.hud.TopType(), "StateHudRacing");
}

TEST(HudStates, WithoutAnOpponentACheckpointFreezesTheOwnTimeOnly)
{
    HudRace race(1);
    HudRacer* racer = race.Racer(0);
    racer->GetRaceData()->AppendCheckpointTime(12345);
    racer->timeMs = 12345;
    RaceCheckpointEvent passed(racer, 0);
    race.hud.HandleEvent(&passed);
    // The count exists to wait for an opponent. With nobody to wait for, the HUD goes straight to
    // the freeze, without a frame in between.
    EXPECT_EQ(race.hud.TopType(), "StateHudCheckpointFreeze");
    race.Frame();
    EXPECT_EQ(race.hud.Text(HudMode::HUD_SPLIT_SINGLE, "playertime"), RaceModeBase::FormatTime(12345, 3));
    // "(none)" is stronger than an empty text: it says that the opponent's row was not written at
    // all.
    EXPECT_EQ(race.hud.Text(HudMode::HUD_SPLIT_SINGLE, "ghosttime"), L"(none)");
    EXPECT_EQ(race.hud.Colour(HudMode::HUD_SPLIT_SINGLE, "ghostbg1"), "(none)");
}

// In a replay the split card shows the followed racer's checkpoint time from
// the run replayed; a live racer's replayed record still arrives as keys and
// learns no times, so his card shows the time his racer here reached (it
// showed " -:--.---" while the racer raced on).
TEST(HudStates, AReplayedLiveRacersCheckpointShowsTheTimeHisRacerReached)
{
    struct Case {
        int32_t dataType;
        int32_t recordedTime;
        int32_t shown;
    };
    const Case cases[] = {
        {RaceData::LIVE_OPPONENT, -1, 12340},
        {RaceData::QUALIFYING, 12000, 12000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataType);
        HudRace race(1);
        race.mode.SetReplay(true);
        HudRacer* racer = race.Racer(0);
        racer->recorded->SetDataType(c.dataType);
        // A negative value stands for a record without a time. In the other case the recorded
        // 12000 differs from the 12340 reached here, so the text shows that the recording wins
        // where it has a time.
        if (c.recordedTime >= 0)
            racer->recorded->AppendCheckpointTime(c.recordedTime);
        racer->GetRaceData()->AppendCheckpointTime(12340);
        racer->timeMs = 12340;
        RaceCheckpointEvent passed(racer, 0);
        race.hud.HandleEvent(&passed);
        race.Frame();
        EXPECT_EQ(race.hud.Text(HudMode::HUD_SPLIT_SINGLE, "playertime"), RaceModeBase::FormatTime(c.shown, 3));
    }
}

TEST(HudStates, TheFinishedCardComparesFinalTimes)
{
    struct Case {
        int32_t own;
        int32_t opponent;
        // The opponent's time the race learned after the run (0: none).
        int32_t reported;
        const wchar_t* gap;
        const char* colour;
    };
    // The gap is the own time minus the opponent's. From a minute on it is shown without
    // thousandths: 60000 - 125000 = -65000 gives "- 1:05". A reported time counts only while the
    // record has none: 28346 - 24950 gives "+ 3.396", but with 30000 in the record the gap is "-
    // 1.654".
    const Case cases[] = {
        {60000, 125000, 0, L"- 1:05", "timebetter"},
        {125000, 60000, 0, L"+ 1:05", "timeworse"},
        {60000, 60000, 0, L"+ 0.000", "timeworse"},
        // An opponent who has not finished has no time to be compared with.
        {28346, 0, 0, L" -:--.---", "ghost"},
        // Until his run comes in: then the card compares with it, as the
        // result box beside it does.
        {28346, 0, 24950, L"+ 3.396", "timeworse"},
        // His record's own time stands where it has one.
        {28346, 30000, 24950, L"- 1.654", "timebetter"},
    };
    for (const Case& c : cases) {
        HudRace race(2);
        race.Racer(0)->GetRaceData()->SetFinalTime(c.own);
        race.Racer(1)->recorded->SetFinalTime(c.opponent);
        race.mode.reportedFor = race.Racer(1);
        race.mode.reported = c.reported;
        // The stop of the focused racer is what brings up the finished state. The times have to be
        // in place before it, as the next frame compares them.
        RaceStoppedEvent stopped(race.Racer(0), nullptr);
        race.hud.HandleEvent(&stopped);
        ASSERT_EQ(race.hud.TopType(), "StateHudFinished");
        race.Frame();
        EXPECT_EQ(race.hud.Text(HudMode::HUD_SPLIT, "ghosttime"), c.gap) << c.own;
        EXPECT_EQ(race.hud.Colour(HudMode::HUD_SPLIT, "ghostbg1"), c.colour) << c.own;
        EXPECT_EQ(race.hud.Text(HudMode::HUD_SPLIT, "playername"), L"anna");
    }
}

// A disqualified run says so in place of its time and is compared with
// nothing: the TV and the replay showed the time it stopped at, and a lead
// of 22 s over the ghost.
TEST(HudStates, TheFinishedCardShowsADisqualificationInPlaceOfATime)
{
    struct Case {
        int32_t ownState;
        int32_t opponentState;
        // Kept as strings by value because FormatTime builds some of them at run time.
        std::wstring own;
        std::wstring gap;
    };
    // A disqualification on either side rules out a gap, so the opponent's cell shows his plain
    // time instead, 28286 ms in the first case. The difference of 22436 ms would be the false lead
    // of 22 s.
    const Case cases[] = {
        {RaceData::DISQUALIFIED, RaceData::FINISHED, L"hud_disqualified", RaceModeBase::FormatTime(28286, 3)},
        {RaceData::FINISHED, RaceData::DISQUALIFIED, RaceModeBase::FormatTime(5850, 3), L"hud_disqualified"},
        {RaceData::DISQUALIFIED, RaceData::DISQUALIFIED, L"hud_disqualified", L"hud_disqualified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ownState * 10 + c.opponentState);
        HudRace race(2);
        race.Racer(0)->GetRaceData()->SetFinalTime(5850);
        race.Racer(0)->GetRaceData()->SetFinishState(c.ownState);
        race.Racer(1)->recorded->SetFinalTime(28286);
        race.Racer(1)->recorded->SetFinishState(c.opponentState);
        RaceStoppedEvent stopped(race.Racer(0), nullptr);
        race.hud.HandleEvent(&stopped);
        ASSERT_EQ(race.hud.TopType(), "StateHudFinished");
        race.Frame();
        EXPECT_EQ(race.hud.Text(HudMode::HUD_SPLIT, "playertime"), c.own);
        EXPECT_EQ(race.hud.Text(HudMode::HUD_SPLIT, "ghosttime"), c.gap);
        // The neutral colour holds for all three cases: with nothing compared, the row is neither
        // better nor worse.
        EXPECT_EQ(race.hud.Colour(HudMode::HUD_SPLIT, "ghostbg1"), "ghost");
    }
}

TEST(HudStates, AFocusChangeResumesTheNewRacersDisplay)
{
    struct Case {
        int32_t checkpoint;
        int32_t preCheckpoint;
        int32_t timeMs;
        bool opponentThrough;
        const char* state;
        double remaining;
    };
    // A pre-checkpoint directly after the last one passed, as 1 after 0, resumes that display,
    // while 2 after 0 does not. A checkpoint passed at 10000 resumes its freeze with what is left
    // of the 4 s: at 11000 that is 3.0 s, and at 14500 it is over.
    const Case cases[] = {
        {0, 1, 15000, false, "StateHudPreCheckpoint", -1.0},
        {-1, -1, 5000, false, "StateHudFocus", 3.0},
        {0, 2, 15000, false, "StateHudFocus", 3.0},
        // Passed checkpoint 0 at 10 s with the opponent already through it.
        {0, 0, 11000, true, "StateHudCheckpointFreeze", 3.0},
        {0, 0, 14500, true, "StateHudFocus", 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        HudRace race(3);
        race.mode.SetReplay(true);
        HudRacer* next = race.Racer(1);
        // The time goes into the recorded run because the race is a replay, where the followed
        // racer's checkpoint times are read from there.
        next->recorded->AppendCheckpointTime(10000);
        next->timeMs = c.timeMs;
        next->progress = 50.0;
        race.Racer(2)->progress = 40.0;
        race.hud.MarksOf(next).checkpoint = c.checkpoint;
        race.hud.MarksOf(next).preCheckpoint = c.preCheckpoint;
        race.hud.MarksOf(race.Racer(0)).checkpoint = c.opponentThrough ? 0 : -1;
        // Ahead of racer 2, who is at 40, so racer 0 becomes the opponent of the new focus. The
        // freeze must name him.
        race.Racer(0)->progress = 60.0;
        race.hud.GoToRacing();
        // A frame with the old focus comes first, so that the HUD has something to compare the new
        // focus with.
        race.Frame();
        race.mode.SetFocusAvatar(next);
        // No time passes in this update, so the remaining freeze can be compared with 3.0 exactly
        // and not with 3.0 less a frame.
        race.hud.Update(0.0);
        EXPECT_EQ(race.hud.TopType(), c.state);
        if (c.remaining > 0.0 && race.hud.TopType() == "StateHudCheckpointFreeze") {
            auto* freeze = dynamic_cast<StateHudCheckpointFreeze*>(race.hud.GetTopState());
            ASSERT_NE(freeze, nullptr);
            EXPECT_NEAR(freeze->GetRemaining(), 3.0, 1e-9);
            EXPECT_EQ(freeze->GetOpponent(), race.Racer(0));
        }
    }
}

} // namespace HudModeTestLocal

namespace HudModeTrackPositionTestLocal {

using namespace Ro3;

// A feature map that answers one value inside x in [0, 10) and -1 outside.
class StripFeatures : public FeatureSource {
public:
    int32_t GetFeature(const Vector3f& p, bool interpolate, int32_t channel) const override
    {
        // The map is flat: the height y is dropped and z becomes the second coordinate.
        return GetFeature(Vector2f(p.x, p.z), interpolate, channel);
    }
    int32_t GetFeature(const Vector2f& p, bool, int32_t channel) const override
    {
        // Recorded before the answer is chosen, so the test sees both which channel was asked for
        // and whether the map was asked at all. The field is mutable because the query is const.
        lastChannel = channel;
        return p.x >= 0.0f && p.x < 10.0f ? 51 : -1;
    }
    mutable int32_t lastChannel = -1;
};

TEST(HudMode, TheTrackPositionShowsTheFeatureUnderAFreeCameraOrElseTheRacers)
{
    StripFeatures features;
    Ptr<FreeCamera> free(new FreeCamera(45.0f, 0.25f, 100.0f));
    free->SetLocation(Vector3f(5.0f, 3.0f, 0.0f), true);
    // The map's answer of 51 has to come out as 0.2, which is 51 / 255.
    EXPECT_FLOAT_EQ(HudMode::TrackPositionFeature(free.Get(), &features, nullptr), 0.2f);
    EXPECT_EQ(features.lastChannel, 1);
    // Cutting to a whole number would turn a result slightly under 20 into 19, so this guards
    // against a rounding loss in the scaling.
    EXPECT_EQ(static_cast<int32_t>(100.0f * HudMode::TrackPositionFeature(free.Get(), &features, nullptr)), 20);
    // Outside the map, or without one, it reads 0.
    free->SetLocation(Vector3f(-5.0f, 3.0f, 0.0f), true);
    // The map answers -1 here, and that must be turned into 0 and not into a small negative value.
    EXPECT_EQ(HudMode::TrackPositionFeature(free.Get(), &features, nullptr), 0.0f);
    EXPECT_EQ(HudMode::TrackPositionFeature(free.Get(), nullptr, nullptr), 0.0f);
    // Another camera: the racer's own value, none for a racer that is no skier.
    Ptr<PerspectiveCamera> other(new PerspectiveCamera());
    other->SetLocation(Vector3f(5.0f, 3.0f, 0.0f), true);
    // Reset so that the last expectation can tell whether the map was asked. This camera stands at
    // the spot that gave 0.2 before, so a result of 0 with the channel still -1 proves that its
    // position was not used.
    features.lastChannel = -1;
    EXPECT_EQ(HudMode::TrackPositionFeature(other.Get(), &features, nullptr), 0.0f);
    EXPECT_EQ(features.lastChannel, -1);
}

} // namespace HudModeTrackPositionTestLocal
