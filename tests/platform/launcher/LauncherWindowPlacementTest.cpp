/*
 * Runs the placement rule over a table of work areas for a 544 x 380 window and compares the
 * resulting corner, or the request for a default position.
 */
#include "platform/launcher/LauncherWindowPlacement.h"

#include <gtest/gtest.h>

#include <vector>

namespace LauncherWindowPlacementTestLocal {

TEST(LauncherWindowPlacement, CentresOnTheWorkAreaOrOnItsLeftHalfWhenItIsVeryWide)
{
    struct Case {
        const char* name;
        bool known;
        int32_t workWidth, workHeight;
        bool useDefault;
        int32_t x, y;
    };
    // A work area more than twice as wide as high is halved first: 3200 exceeds 2 * 1200, so x is
    // (1600 - 544) / 2 = 528.
    const std::vector<Case> cases = {
        {"ordinary desktop", true, 1920, 1040, false, 688, 330},
        {"two screens of 1920 x 1024", true, 3840, 1024, false, 688, 322},
        {"3200 x 1200 centres on the left 1600", true, 3200, 1200, false, 528, 410},
        {"exactly twice as wide stays whole", true, 2048, 1024, false, 752, 322},
        {"one pixel more than twice is halved", true, 2049, 1024, false, 240, 322},
        {"odd sizes truncate", true, 1025, 769, false, 240, 194},
        {"work area smaller than the window", true, 500, 300, false, -22, -40},
        {"work area unavailable", false, 1920, 1080, true, 0, 0},
    };
    for (const Case& c : cases) {
        const Ro3::LauncherWindowPlacement placement =
            Ro3::PlaceLauncherWindow(c.known, c.workWidth, c.workHeight, 544, 380);
        EXPECT_EQ(placement.useDefault, c.useDefault) << c.name;
        // With a default position the corner is not compared, so the zeros in that row are
        // fillers.
        if (!c.useDefault) {
            EXPECT_EQ(placement.x, c.x) << c.name;
            EXPECT_EQ(placement.y, c.y) << c.name;
        }
    }
}

} // namespace LauncherWindowPlacementTestLocal
