// The HUD mode opened over the GUI: its dialogs open hidden and show when its
// state wants them, and the read-outs reach their elements.
#include "race/hud/HudMode.h"

#include "app/config/AppConfig.h"
#include "app/console/PropertyContainer.h"
#include "gui/dialogs/GuiDialog.h"
#include "net/records/GhostRankInfo.h"
#include "gui/dialogs/GuiHUD.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiImage.h"
#include "net/records/PlayerInfo.h"
#include "race/records/RaceData.h"
#include "modestates/ModeStatesTestSupport.h"
#include "race/mode/RaceMode.h"
#include "skier/avatar/Avatar.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace HudModeGuiTestLocal {

using namespace Ro3;

// The content holds three HUD dialogs, for speed, time and starts left, with one text element
// apiece. The first test relies on what is left out: it expects log messages for hud_splittime and
// hud_jump because neither is here, so adding one of them makes that test fail.
const char* const kHudGui = "<gui>"
                            "<hud id='hud_kmh' width='0.2'><p id='kmh'/></hud>"
                            "<hud id='hud_time' width='0.2'><p id='time'/></hud>"
                            "<hud id='hud_starts_left' width='0.3'><p id='starts_left'/></hud>"
                            "</gui>";

// The GUI of a test with the HUD dialogs' factory.
class HudScope : public Ro3ModeStatesTest::Scope {
public:
    HudScope() : Scope(kHudGui)
    {
        // The factory has to be registered before a mode is opened: it is what turns a "hud"
        // element of the content into a GuiHUD. The raw pointer it returns is handed to the GUI,
        // and the tests do not delete it.
        gui->RegisterDialogFactory("hud", [](GuiStack* stack, TiXmlElement* xml) -> GuiElement* {
            return new GuiHUD(stack, xml);
        });
    }
};

// A racer frozen in the middle of a run, so that the read-outs have one right answer. Speed and
// frame number are constants, and the physics, sound and drawing hooks do nothing.
class SpeedRacer : public Avatar {
public:
    explicit SpeedRacer(RaceMode* mode) : Avatar(mode) {}
    void ReservedStepHook() override {}
    void ApplyKeyInput(int32_t, bool) override {}
    void StartPhysics() override {}
    int32_t GetStepsDue(double) override { return 0; }
    void DoStep() override {}
    void UpdateFrame(double) override {}
    void SetPose(const Matrix3f&, const Vector3f&) override {}
    // The unit is thousandths of a metre per second, 100 km/h being 27.778 m/s. The card is
    // expected to show 99 for it, not 100, because the HUD soft-caps the speed before writing it.
    int32_t GetSpeedValue() override { return 27778; } // 100 km/h
    Vector3f GetMotion() override { return Vector3f(0.0f, 0.0f, 0.0f); }
    void SetFadeFactor(float) override {}
    void SetVolume(float) override {}
    void PauseSounds(bool) override {}
    void SetShadowLevel(int32_t) override {}
    void UpdateModel(double) override {}
    RigidBodyP2* GetRootBody() override { return nullptr; }
    bool IsPhysicsRunning() override { return true; }
    void CheckRaceRules(const Vector3f&, const Vector3f&, double, double) override {}
    // A frame is a step of 10 ms, so frame 6234 is a race time of 62340 ms. That is the number the
    // tests pass to FormatTime for the expected text.
    int32_t GetFrame() override { return 6234; }
    bool IsFallen() override { return false; }
    bool IsAirborne() override { return false; }
};

std::wstring TextOf(GuiDialog* dialog, const char* id)
{
    // The cast gives null both for a missing element and for one that is no text. "(none)" keeps
    // these cases apart from an element that exists and is still empty, which the second test
    // expects.
    auto* text = dynamic_cast<GuiText*>(Ro3ModeStatesTest::FindElement(dialog, id));
    return text != nullptr ? text->GetText() : L"(none)";
}

TEST(HudModeGui, DialogsOpenHiddenAndTheStateShowsThem)
{
    HudScope scope;
    RaceMode race;
    race.SetAllowedStarts(2);
    auto* racer = new SpeedRacer(&race);
    race.AddAvatar(racer);
    race.SetFocusAvatar(racer);
    HudMode hud(&race);
    hud.Initialize();
    // The capture has to exist before the mode is opened, because the HUD creates its dialogs
    // while opening and writes its messages about the absent ones then.
    LogCapture log;
    scope.application.OpenMode(&hud, nullptr);
    // The content has three of the HUD's dialogs; the others are logged.
    EXPECT_TRUE(log.Contains("HudMode: Unable to create hud 'hud_splittime'"));
    EXPECT_TRUE(log.Contains("HudMode: Unable to create hud 'hud_jump'"));
    GuiDialog* speed = hud.GetHud(HudMode::HUD_SPEED);
    GuiDialog* time = hud.GetHud(HudMode::HUD_TIME);
    ASSERT_NE(speed, nullptr);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(hud.GetHud(HudMode::HUD_JUMP), nullptr);
    EXPECT_EQ(std::string(hud.GetTopState()->GetType().GetName()), "StateHudHidden");
    EXPECT_TRUE(speed->IsHidden());
    // Loading its pictures does not show a HUD dialog by itself.
    for (int i = 0; i < 3; ++i)
        scope.gui->Update();
    EXPECT_TRUE(speed->IsHidden());

    // Entering the state changes the visibility at once, without an update. The texts are another
    // matter: they are written by the Update call after it.
    hud.GoToRacing();
    EXPECT_FALSE(speed->IsHidden());
    EXPECT_FALSE(time->IsHidden());
    hud.Update(0.02);
    EXPECT_EQ(TextOf(speed, "kmh"), L"99");
    EXPECT_EQ(TextOf(time, "time"), RaceModeBase::FormatTime(62340, 1));

    // The finished display shows neither.
    hud.GoToFinished();
    EXPECT_TRUE(speed->IsHidden());
    EXPECT_TRUE(time->IsHidden());
    scope.application.CloseMode(&hud);
}

// A card's texts show nothing until the HUD fills them: the time card showed
// its element's id "time" in the frame it was first shown, before its first
// update.
TEST(HudModeGui, ACardShowsNoElementIdBeforeItsTextIsFilled)
{
    HudScope scope;
    RaceMode race;
    auto* racer = new SpeedRacer(&race);
    race.AddAvatar(racer);
    race.SetFocusAvatar(racer);
    HudMode hud(&race);
    hud.Initialize();
    LogCapture quiet;
    scope.application.OpenMode(&hud, nullptr);
    GuiDialog* speed = hud.GetHud(HudMode::HUD_SPEED);
    GuiDialog* time = hud.GetHud(HudMode::HUD_TIME);
    ASSERT_NE(speed, nullptr);
    ASSERT_NE(time, nullptr);
    // This leaves the cards in the moment under test: visible, but with no update yet. Both texts
    // have to be empty here. An element id such as "kmh" would fail, and so would "(none)", so the
    // check also proves that the elements are there.
    hud.GoToRacing();
    EXPECT_EQ(TextOf(time, "time"), L"");
    EXPECT_EQ(TextOf(speed, "kmh"), L"");
    hud.Update(0.02);
    EXPECT_EQ(TextOf(time, "time"), RaceModeBase::FormatTime(62340, 1));
    scope.application.CloseMode(&hud);
}

TEST(HudModeGui, TheStartsLeftHudShowsWhileAStartWantsIt)
{
    HudScope scope;
    RaceMode race;
    race.SetAllowedStarts(2);
    auto* racer = new SpeedRacer(&race);
    race.AddAvatar(racer);
    race.SetFocusAvatar(racer);
    HudMode hud(&race);
    hud.Initialize();
    LogCapture quiet;
    scope.application.OpenMode(&hud, nullptr);
    GuiStack* stack = dynamic_cast<GuiStack*>(hud.GetGuiStack());
    ASSERT_NE(stack, nullptr);
    // The dialog is looked up by its id in the GUI stack of the HUD, and it has to exist from the
    // opening on, hidden, before a state asks for it.
    GuiDialog* startsLeft = stack->FindDialog(String("hud_starts_left"));
    ASSERT_NE(startsLeft, nullptr);
    EXPECT_TRUE(startsLeft->IsHidden());
    hud.GoToStarting();
    EXPECT_FALSE(startsLeft->IsHidden());
    hud.Update(0.02);
    // The expected text is the key pt_startsleft followed by the count, which is the 2 given to
    // SetAllowedStarts above.
    EXPECT_EQ(TextOf(startsLeft, "starts_left"), L"pt_startsleft 2");
    // The starting and the started state both want this dialog, so it stays visible across the
    // change from one to the other. Racing does not want it and hides it.
    hud.GoToStarted();
    EXPECT_FALSE(startsLeft->IsHidden());
    hud.GoToRacing();
    EXPECT_TRUE(startsLeft->IsHidden());
    scope.application.CloseMode(&hud);

    // Without limited starts there is no such HUD.
    RaceMode unlimited;
    // The content of the scope still has a hud_starts_left element. A null result below therefore
    // shows that the HUD itself leaves the dialog out when the race was given no number of allowed
    // starts.
    HudMode plain(&unlimited);
    plain.Initialize();
    scope.application.OpenMode(&plain, nullptr);
    stack = dynamic_cast<GuiStack*>(plain.GetGuiStack());
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->FindDialog(String("hud_starts_left")), nullptr);
    scope.application.CloseMode(&plain);
}

} // namespace HudModeGuiTestLocal

namespace HudModeGuiImagesTestLocal {

using namespace Ro3;

// The focus card with its two texts and four pictures. The pictures start with the source 'none',
// so a flag, icon or badge name found later must have been put there by the HUD.
const char* const kFocusGui = "<gui>"
                              "<hud id='hud_focus' width='0.3'><p id='playername'/><p id='playertime'/>"
                              "<img id='playerflag' src='none'/><img id='playericon' src='none'/>"
                              "<img id='player_achievement_front' src='none'/>"
                              "<img id='player_achievement_back' src='none'/></hud>"
                              "</gui>";

class FocusScope : public Ro3ModeStatesTest::Scope {
public:
    FocusScope() : Scope(kFocusGui)
    {
        gui->RegisterDialogFactory("hud", [](GuiStack* stack, TiXmlElement* xml) -> GuiElement* {
            return new GuiHUD(stack, xml);
        });
    }
};

String SourceOf(GuiDialog* dialog, const char* id)
{
    // "(none)" means that the element is missing or is no image. It must differ from an empty
    // source, which is the result the badge test expects for a racer without a badge.
    auto* image = dynamic_cast<GuiImage*>(Ro3ModeStatesTest::FindElement(dialog, id));
    return image != nullptr ? image->GetSource() : String("(none)");
}

TEST(HudModeGui, TheFocusCardShowsTheRacersFlagAndRecordIcon)
{
    FocusScope scope;
    RaceMode race;
    auto* racer = new HudModeGuiTestLocal::SpeedRacer(&race);
    Ptr<RaceData> own(new RaceData());
    // The picture expected for a record of data type 1 is icon_game_qual, so this value and the
    // last expectation of the test belong together.
    own->SetDataType(1);
    Ptr<PlayerInfo> player(new PlayerInfo());
    player->SetNick(L"skier");
    own->SetPlayerInfo(player.Get());
    racer->SetRaceData(own.Get());
    race.AddAvatar(racer);
    race.SetFocusAvatar(racer);
    HudMode hud(&race);
    hud.Initialize();
    LogCapture quiet;
    scope.application.OpenMode(&hud, nullptr);
    GuiDialog* focus = hud.GetHud(HudMode::HUD_FOCUS);
    ASSERT_NE(focus, nullptr);
    // The focus card is filled in two steps: the state shows it, and the next update writes name,
    // flag and icon. The expectations would come too early without that update.
    hud.GoToFocus();
    hud.Update(0.02);
    EXPECT_EQ(HudModeGuiTestLocal::TextOf(focus, "playername"), L"skier");
    // No configuration names a flag for the edition: the world flag.
    EXPECT_EQ(SourceOf(focus, "playerflag"), String("flag_world"));
    EXPECT_EQ(SourceOf(focus, "playericon"), String("icon_game_qual"));
    scope.application.CloseMode(&hud);
}

// A HUD whose one badged record wears a gold badge.
class BadgeHud : public HudMode {
public:
    explicit BadgeHud(RaceMode* race) : HudMode(race) {}
    void GetBadgeImages(RaceData* raceData, String& front, String& back) override
    {
        // The record is matched by address, and the null test comes first because badged is itself
        // null by default: a racer without a record would otherwise match it. Both outputs are
        // written in either case, so a name left over from an earlier racer cannot survive the
        // call.
        front = raceData != nullptr && raceData == badged ? String("badge_gold") : String();
        back = raceData != nullptr && raceData == badged ? String("badge_ring") : String();
    }
    RaceData* badged = nullptr;
};

TEST(HudModeGui, TheFocusCardShowsTheRacersBadgeAndNoneForARacerWithout)
{
    FocusScope scope;
    RaceMode race;
    HudModeGuiTestLocal::SpeedRacer* racers[2];
    Ptr<RaceData> records[2];
    for (int32_t i = 0; i < 2; ++i) {
        racers[i] = new HudModeGuiTestLocal::SpeedRacer(&race);
        records[i] = new RaceData();
        racers[i]->SetRaceData(records[i].Get());
        race.AddAvatar(racers[i]);
    }
    race.SetFocusAvatar(racers[0]);
    BadgeHud hud(&race);
    // The first racer's record is the badged one. The second racer has a record too, so his empty
    // badge comes from the comparison and not from a missing record.
    hud.badged = records[0].Get();
    hud.Initialize();
    LogCapture quiet;
    scope.application.OpenMode(&hud, nullptr);
    GuiDialog* focus = hud.GetHud(HudMode::HUD_FOCUS);
    ASSERT_NE(focus, nullptr);
    hud.GoToFocus();
    hud.Update(0.02);
    EXPECT_EQ(SourceOf(focus, "player_achievement_front"), String("badge_gold"));
    EXPECT_EQ(SourceOf(focus, "player_achievement_back"), String("badge_ring"));
    // The next racer has no badge: the card shows none, not the last one's.
    race.SetFocusAvatar(racers[1]);
    // This update lets the HUD react to the new focus, which can take it to another state.
    // GoToFocus then puts the focus card back, and the update after it writes the second racer's
    // pictures.
    hud.Update(0.02);
    hud.GoToFocus();
    hud.Update(0.02);
    EXPECT_EQ(SourceOf(focus, "player_achievement_front"), String());
    EXPECT_EQ(SourceOf(focus, "player_achievement_back"), String());
    scope.application.CloseMode(&hud);
}

// Editions whose configuration names a flag: "alpine" and "demo".
class FlagConfig : public AppConfig {
public:
    FlagConfig() : AppConfig(new TiXmlDocument()) {}
    bool GetEditionFlagSource(const String& edition, String& flagSource) override
    {
        // The world flag is written even when the answer is false, so a caller that ignores the
        // result still has a usable name. For "alpine" it is replaced by "flag_alpine".
        flagSource = "flag_world";
        if (edition != String("alpine") && edition != String("demo"))
            return false;
        flagSource = String("flag_") + edition;
        return true;
    }
};

TEST(HudModeGui, AStartingRowShowsItsEditionsFlagOrElseThisProgramsEdition)
{
    FocusScope scope;
    FlagConfig config;
    // The application gets a plain pointer to a local object, so the test sets it back to null at
    // its end, before config is destroyed.
    scope.application.appConfig = &config;
    PropertyContainer* properties = scope.application.GetProperties();
    ASSERT_NE(properties, nullptr);
    // The edition is a property of the application, so the value found is kept and written back
    // after the checks.
    const String before = properties->GetString("edition");
    properties->SetString("edition", "demo");
    Ptr<GhostRankInfo> alpine(new GhostRankInfo(1, L"anna", 61000, 0.0f, String("alpine"), 0));
    Ptr<GhostRankInfo> none(new GhostRankInfo(2, L"bert", 62000, 0.0f, String(), 0));
    Ptr<GhostRankInfo> unknown(new GhostRankInfo(3, L"cleo", 63000, 0.0f, String("nowhere"), 0));
    // A row's own edition comes first. An empty edition and a null row both fall back to the
    // program's edition, "demo" here. An edition that is given but not configured does not fall
    // back: "nowhere" gets the world flag, not flag_demo.
    EXPECT_EQ(HudMode::RankRowFlag(alpine.Get()), String("flag_alpine"));
    EXPECT_EQ(HudMode::RankRowFlag(none.Get()), String("flag_demo"));
    EXPECT_EQ(HudMode::RankRowFlag(nullptr), String("flag_demo"));
    EXPECT_EQ(HudMode::RankRowFlag(unknown.Get()), String("flag_world"));
    properties->SetString("edition", before);
    scope.application.appConfig = nullptr;
}

} // namespace HudModeGuiImagesTestLocal
