// The countdown back into an online race: its "countdown" text shows 3, 2
// and 1 as the seconds pass, in the dialog the player sees.
#include "game/live/StateRaceLiveResume.h"

#include "game/RaceLiveMode.h"
#include "gui/dialogs/GuiDialog.h"
#include "modestates/ModeStatesTestSupport.h"
#include "race/menus/RaceMenuSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace StateRaceLiveResumeTestLocal {

using namespace Ro3;

// The "countdown" paragraph is the one Shown() reads back.
const char* const kResumeGui = "<gui><dialog id='race_resume'><p id='message'/><p id='countdown'/></dialog></gui>";

struct ResumeWorld {
    ResumeWorld() : scope(kResumeGui)
    {
        mode.Initialize();
        scope.application.OpenMode(&mode, nullptr);
        mode.ChangeToResume();
        // The cast gives null if the top state is of another type, so the test asserts on resume
        // before it calls Shown().
        resume = dynamic_cast<StateRaceLiveResume*>(mode.GetTopState());
    }
    // The mode is closed here because the members go in reverse order: mode is destroyed before
    // scope, whose application opened it.
    ~ResumeWorld() { scope.application.CloseMode(&mode); }
    std::wstring Shown() const { return RaceMenuGetText(resume->GetMainDialog(), "countdown"); }

    LogCapture quiet;
    Ro3ModeStatesTest::Scope scope;
    RaceLiveMode mode;
    StateRaceLiveResume* resume = nullptr;
};

TEST(StateRaceLiveResume, TheCountdownTextCountsThreeTwoOneInTheOpenDialog)
{
    ResumeWorld world;
    ASSERT_NE(world.resume, nullptr);
    ASSERT_NE(world.resume->GetMainDialog(), nullptr);
    EXPECT_EQ(world.Shown(), L"3");
    struct Step {
        double seconds;
        const wchar_t* shown;
    };
    // Seconds are steps, not totals, and the text rounds up what is left. From 3 the steps leave
    // 2.5, 1.9, 0.9 and 0.4, shown as 3, 2, 1 and 1.
    const Step steps[] = {{0.5, L"3"}, {0.6, L"2"}, {1.0, L"1"}, {0.5, L"1"}};
    for (const Step& step : steps) {
        world.resume->Update(step.seconds);
        EXPECT_EQ(world.Shown(), step.shown) << "countdown left " << world.resume->GetCountdown();
    }
}

} // namespace StateRaceLiveResumeTestLocal
