/*
 * Drives the common mode's popup state through a small GUI description and checks which popups are
 * on screen as time passes. Every test builds its Scope first and LiveCommon second, so the mode
 * is deactivated and destroyed while the scope still stands. The tests queue entries, advance the
 * clock by hand with Update and read the texts back from the open dialogs. Queued entries take
 * turns of five seconds, while ShowPopups puts its popup on screen without the queue.
 */
#include "modestates/StatePopupLive.h"

#include "gui/text/GuiText.h"
#include "gui/widgets/GuiImage.h"
#include "modestates/CommonMode.h"
#include "modestates/ModeStatesTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace StatePopupLiveTestLocal {

using namespace Ro3;
using namespace Ro3ModeStatesTest;

const char* kPopupGui = "<gui>"
                        "<dialog id='background' width='1'/>"
                        "<dialog id='common_popup' width='0.3'><p id='header'/><p id='line1'/><p id='line2'/></dialog>"
                        "<dialog id='achievements_popup' width='0.3'><p id='header'/><p id='line1'/>"
                        "<p id='line2'/><img id='img'/></dialog>"
                        "</gui>";

struct LiveCommon {
    LiveCommon()
    {
        mode.Initialize();
        mode.OnActivation(nullptr);
    }
    ~LiveCommon() { mode.OnDeactivation(); }

    PopupEntry Achievement(const wchar_t* text)
    {
        // The text goes second because that field ends up in line1, the element Shown() reads; the
        // last field picks the dialog by its id.
        return PopupEntry{L"", text, L"", "icon_achievement", "achievements_popup"};
    }
    // The first line of every popup on screen, oldest first.
    std::vector<std::wstring> Shown()
    {
        std::vector<std::wstring> lines;
        StatePopupLive* popup = mode.GetStatePopupLive();
        for (const StatePopup::ShownPopup& shown : popup->GetShownPopups()) {
            // A line1 that is missing or not a GuiText gives a null pointer here and shows up as
            // "(no line)" in the comparison instead of crashing the test.
            auto* line = dynamic_cast<GuiText*>(FindElement(shown.dialog, "line1"));
            lines.push_back(line != nullptr ? line->GetText() : L"(no line)");
        }
        return lines;
    }

    CommonMode mode;
};

using Lines = std::vector<std::wstring>;

TEST(StatePopupLive, TheCommonModesPopupStateIsTheQueuedOne)
{
    Scope scope(kPopupGui);
    LiveCommon common;
    EXPECT_STREQ(common.mode.GetType().GetName(), "CommonMode");
    ASSERT_NE(common.mode.GetPopup(), nullptr);
    EXPECT_STREQ(common.mode.GetPopup()->GetType().GetName(), "StatePopupLive");
    EXPECT_EQ(common.mode.GetPopup(), common.mode.GetStatePopupLive());
}

// Each queued popup opens its own dialog with its image, and the next plain
// popup is the common one again.
TEST(StatePopupLive, AnAchievementsPopupShowsItsIcon)
{
    Scope scope(kPopupGui);
    LiveCommon common;
    common.mode.QueuePopup(PopupEntry{L"", L"ten races", L"", "icon_ten", "achievements_popup"});
    common.mode.Update(0.25);
    StatePopupLive* popup = common.mode.GetStatePopupLive();
    ASSERT_EQ(popup->GetShownPopups().size(), 1u);
    GuiDialog* dialog = popup->GetShownPopups().front().dialog;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetId(), String("achievements_popup"));
    auto* icon = dynamic_cast<GuiImage*>(FindElement(dialog, "img"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetSource(), String("icon_ten"));
}

TEST(StatePopupLive, ThreeInOneFrameAreShownOneAfterAnotherFiveSecondsApart)
{
    Scope scope(kPopupGui);
    LiveCommon common;
    for (const wchar_t* text : {L"first", L"second", L"third"})
        common.mode.QueuePopup(common.Achievement(text));
    StatePopupLive* popup = common.mode.GetStatePopupLive();
    // Queueing alone makes the popup state the top one, before any Update; the loop below would
    // not run otherwise.
    ASSERT_EQ(common.mode.GetTopState(), popup);
    EXPECT_EQ(popup->GetQueue().size(), 3u);

    // Frames of a quarter second: the first shows in the first frame.
    std::vector<std::pair<int, std::wstring>> appeared;
    Lines last;
    int frame = 0;
    // Three turns need about 15 s and 80 frames of 0.25 s are 20 s, so the limit is reached only
    // when the state fails to pop in time.
    for (; frame < 80 && common.mode.GetTopState() == popup; ++frame) {
        common.mode.Update(0.25);
        Lines now = common.Shown();
        // A turn starts in the frame the one before it runs out (5 s less
        // the frame), so two show together for at most that frame.
        EXPECT_LE(now.size(), 2u) << frame;
        // Compares the newest popup with the one of the previous frame, so each is noted once;
        // this relies on the three texts being different.
        if (!now.empty() && (last.empty() || now.back() != last.back()))
            appeared.emplace_back(frame, now.back());
        last = now;
    }
    ASSERT_EQ(appeared.size(), 3u);
    EXPECT_EQ(appeared[0], (std::pair<int, std::wstring>{0, L"first"}));
    // The frame that opens a popup already counts towards its turn: frames 0 to 19 are 20 frames
    // of 0.25 s, which make 5 s, and so are frames 19 to 38.
    EXPECT_EQ(appeared[1], (std::pair<int, std::wstring>{19, L"second"}));
    EXPECT_EQ(appeared[2], (std::pair<int, std::wstring>{38, L"third"}));
    // The state pops after the last one closed, and the queue is empty.
    EXPECT_EQ(common.mode.GetTopState(), nullptr);
    EXPECT_LT(frame, 80);
    EXPECT_TRUE(popup->GetQueue().empty());
}

TEST(StatePopupLive, TheSameNoticeTwiceIsShownTwiceAndALateOneWaitsForTheRunningTurn)
{
    Scope scope(kPopupGui);
    LiveCommon common;
    common.mode.QueuePopup(common.Achievement(L"same"));
    common.mode.QueuePopup(common.Achievement(L"same"));
    common.mode.Update(1.0);
    EXPECT_EQ(common.Shown(), (Lines{L"same"}));
    common.mode.Update(1.0);
    common.mode.QueuePopup(common.Achievement(L"late"));
    EXPECT_EQ(common.Shown(), (Lines{L"same"}));
    // The first turn began before the loop, so both counters start at one.
    int turns = 1;
    std::wstring previous = L"same";
    int sameShown = 1;
    for (int second = 0; second < 20; ++second) {
        common.mode.Update(1.0);
        Lines now = common.Shown();
        // A new turn has 5 - 1 = 4 s left after its first one-second Update and 3 s after the
        // next, so a timer above 3.9 marks the frame in which a turn began. The text alone could
        // not tell, because two of the notices are equal.
        if (!now.empty() && common.mode.GetStatePopupLive()->GetDisplayTimer() > 3.9) {
            ++turns;
            if (now.back() == L"same")
                ++sameShown;
            previous = now.back();
        }
    }
    EXPECT_EQ(sameShown, 2);
    EXPECT_EQ(previous, L"late");
    EXPECT_EQ(turns, 3);
}

TEST(StatePopupLive, ADirectPopupStillBypassesTheQueue)
{
    Scope scope(kPopupGui);
    LiveCommon common;
    common.mode.ShowPopups(L"ann", L"direct", L"");
    // No Update comes before this check: a direct popup has to be on screen when ShowPopups
    // returns.
    EXPECT_EQ(common.Shown(), (Lines{L"direct"}));
    EXPECT_TRUE(common.mode.GetStatePopupLive()->GetQueue().empty());
}

} // namespace StatePopupLiveTestLocal
