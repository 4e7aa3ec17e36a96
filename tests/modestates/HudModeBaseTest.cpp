/*
 * Checks which state HudModeBase shows and when that state is drawn. CountedHud overrides the two
 * state factories, so the states the mode builds during Initialize() add to counters kept in the
 * mode itself. OpenHud holds the application scope and the mode; the tests open the mode through
 * the application, switch states, and read the top state or the counters.
 */
#include "modestates/HudModeBase.h"

#include "modestates/ModeStatesTestSupport.h"

#include <gtest/gtest.h>

namespace HudModeBaseTestLocal {

using namespace Ro3;

const char* const kHudGui = "<gui><dialogs/></gui>";

// The engine's HUD states, counting how often they are drawn.
class CountedHidden : public Hud::StateHudHidden {
public:
    // The pointer is followed without a check, so draws must be set before the first draw;
    // CreateHudHidden() does this before it hands the state over.
    void DrawGui() override { ++(*draws); }
    int* draws = nullptr;
};
class CountedRacing : public Hud::StateHudRacing {
public:
    void DrawGui() override { ++(*draws); }
    int* draws = nullptr;
};

class CountedHud : public HudModeBase {
public:
    StateMachineState* CreateHudHidden() override
    {
        auto* state = new CountedHidden();
        state->draws = &hiddenDraws;
        return state;
    }
    StateMachineState* CreateHudRacing() override
    {
        auto* state = new CountedRacing();
        state->draws = &racingDraws;
        return state;
    }
    int hiddenDraws = 0;
    int racingDraws = 0;
};

struct OpenHud {
    // The scope is declared before hud, so it is built first and destroyed last. The destructor
    // body closes the mode while both still exist.
    OpenHud() : scope(kHudGui) { hud.Initialize(); }
    ~OpenHud()
    {
        if (scope.application.IsModeOpen(&hud))
            scope.application.CloseMode(&hud);
    }
    Ro3ModeStatesTest::Scope scope;
    CountedHud hud;
};

TEST(HudModeBase, AFreshOpeningStartsHiddenAndARacingStateIsKept)
{
    OpenHud open;
    ASSERT_NE(open.hud.GetHudHidden(), nullptr);
    ASSERT_NE(open.hud.GetHudRacing(), nullptr);
    open.scope.application.OpenMode(&open.hud, nullptr);
    EXPECT_EQ(open.hud.GetTopState(), open.hud.GetHudHidden());
    open.hud.GoToHudRacing();
    EXPECT_EQ(open.hud.GetTopState(), open.hud.GetHudRacing());
    open.scope.application.CloseMode(&open.hud);
    EXPECT_EQ(open.hud.GetTopState(), nullptr);

    // Opened again with a state given, that state is the one shown.
    open.scope.application.OpenMode(&open.hud, open.hud.GetHudRacing());
    EXPECT_EQ(open.hud.GetTopState(), open.hud.GetHudRacing());
}

TEST(HudModeBase, TheHiddenFlagStopsOnlyTheRegularDrawing)
{
    OpenHud open;
    open.scope.application.OpenMode(&open.hud, nullptr);
    open.hud.GoToHudRacing();
    open.hud.Draw();
    EXPECT_EQ(open.hud.racingDraws, 1);
    open.hud.SetDrawSuppressed(true);
    EXPECT_TRUE(open.hud.IsHidden());
    // With the flag set, Draw() leaves the count at 1, while DrawAlways() ignores the flag and
    // takes it to 2.
    open.hud.Draw();
    EXPECT_EQ(open.hud.racingDraws, 1);
    open.hud.DrawAlways();
    EXPECT_EQ(open.hud.racingDraws, 2);
    // The states keep running while hidden.
    open.hud.GoToHudHidden();
    EXPECT_EQ(open.hud.GetTopState(), open.hud.GetHudHidden());
    // The count of 1 below comes from the Draw() after this line: changing to the hidden state
    // under the flag drew nothing.
    open.hud.SetHidden(false);
    open.hud.Draw();
    EXPECT_EQ(open.hud.hiddenDraws, 1);
}

} // namespace HudModeBaseTestLocal
