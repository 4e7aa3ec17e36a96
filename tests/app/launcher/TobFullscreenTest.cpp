/*
 * Checks how a TobFullscreen builds its list of display modes, searches it and switches to one of
 * its entries. Each test scripts a desktop mode and a set of available modes in a fake
 * DisplayModeSource, hands its address to a TobFullscreen and compares the answers with values
 * worked out by hand. The source has to outlive the list, since SetMode still reaches it after
 * construction. Where return values don't tell enough, the tests read the log and the switches
 * that the fake has recorded.
 */
#include "app/launcher/TobFullscreen.h"

#include "platform/window/DisplayModeSource.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace TobFullscreenTestLocal {

using namespace Ro3;

namespace {
// Stands in for the system's display modes: it reports a fixed desktop and serves the given modes
// by index in their given order, so a test decides both content and order.
class ListedModes : public DisplayModeSource {
public:
    ListedModes(ScreenMode desktop, std::vector<ScreenMode> modes)
        : mDesktop(desktop)
        , mModes(std::move(modes))
    {
    }
    bool GetDesktopMode(ScreenMode& mode) override
    {
        mode = mDesktop;
        return true;
    }
    bool GetMode(int32_t index, ScreenMode& mode) override
    {
        // Negative indexes are refused before the cast to size_t, which would turn them into huge
        // ones; on false, mode is left untouched.
        if (index < 0 || index >= static_cast<int32_t>(mModes.size()))
            return false;
        mode = mModes[static_cast<size_t>(index)];
        return true;
    }
    bool SetFullscreenMode(const ScreenMode& mode) override
    {
        // The request is recorded before the answer is given, so a refused switch shows up in
        // switched too.
        switched.push_back(mode);
        return acceptSwitch;
    }
    std::vector<ScreenMode> switched;
    bool acceptSwitch = true;

private:
    ScreenMode mDesktop;
    std::vector<ScreenMode> mModes;
};

struct Size {
    int32_t width, height;
};
// Reduces modes to width and height, keeping order and duplicates, so a whole list can be compared
// in one expectation.
std::vector<Size> Sizes(const std::vector<DisplayMode>& modes)
{
    std::vector<Size> sizes;
    for (const DisplayMode& mode : modes)
        sizes.push_back({mode.width, mode.height});
    return sizes;
}
// Needed by EXPECT_EQ on vectors of Size, which compares them element by element.
bool operator==(const Size& a, const Size& b)
{
    return a.width == b.width && a.height == b.height;
}
} // namespace

TEST(TobFullscreen, KeepsModesFrom640x480UpToTheDesktopInTheirOrder)
{
    // With an 800x600 desktop, 1024x768 is too large and 320x240 too small. 640x400 fails on
    // height alone (400 < 480), as does 800x640 (640 > 600). The repeated 800x600 at 75 Hz stays,
    // because this list doesn't merge duplicates.
    ListedModes source({800, 600, 32, 60}, {{1024, 768, 32, 60},
                                            {800, 600, 32, 75},
                                            {640, 480, 16, 60},
                                            {320, 240, 32, 60},
                                            {800, 600, 32, 75},
                                            {640, 400, 32, 60},
                                            {800, 640, 32, 60}});
    TobFullscreen list(&source);
    const std::vector<Size> expected = {{800, 600}, {640, 480}, {800, 600}};
    EXPECT_EQ(Sizes(list.GetModes()), expected);
    for (const DisplayMode& mode : list.GetModes())
        EXPECT_TRUE(mode.fullscreen);
}

TEST(TobFullscreen, WithoutUsableModesOffers640x480At32BitsAnd60Hz)
{
    // 320x200 lies below the 640x480 minimum, so nothing is left of the source's modes and the
    // single fallback entry appears.
    ListedModes source({1920, 1080, 32, 60}, {{320, 200, 8, 70}});
    TobFullscreen list(&source);
    ASSERT_EQ(list.GetModes().size(), 1u);
    const DisplayMode& only = list.GetModes()[0];
    EXPECT_EQ(only.width, 640);
    EXPECT_EQ(only.height, 480);
    EXPECT_EQ(only.colorDepth, 32);
    EXPECT_EQ(only.frequency, 60);
}

TEST(TobFullscreen, ListsSizesFrequenciesAndDepthsOnceInFirstSeenOrder)
{
    ListedModes source({1920, 1200, 32, 60}, {{1024, 768, 32, 75},
                                              {800, 600, 16, 60},
                                              {1024, 768, 16, 60},
                                              {1024, 768, 32, 60},
                                              {1024, 768, 8, 43},
                                              {1024, 768, 32, 75}});
    TobFullscreen list(&source);
    // The vector already holds 800x600, so GetResolutions must keep that entry, not add the size
    // again, and append 1024x768 behind it.
    std::vector<DisplayMode> sizes = {DisplayMode{800, 600, true, 0, 0}};
    list.GetResolutions(sizes);
    const std::vector<Size> expected = {{800, 600}, {1024, 768}};
    EXPECT_EQ(Sizes(sizes), expected);
    // An appended entry carries just a size; its depth stays 0 although the source's modes have
    // one.
    EXPECT_EQ(sizes[1].colorDepth, 0);
    // Frequencies are gathered across depths: 75 and 60 each appear once, while the 43 Hz of the
    // 8-bit mode is absent, as is depth 8 below.
    EXPECT_EQ(list.GetFrequencies(1024, 768), (std::vector<int32_t>{75, 60}));
    EXPECT_EQ(list.GetColorDepths(1024, 768), (std::vector<int32_t>{32, 16}));
    EXPECT_TRUE(list.GetFrequencies(640, 480).empty());
}

TEST(TobFullscreen, FindModeTakesTheFastestAllowedFrequencyAndTheLaterOnTies)
{
    ListedModes source({1920, 1200, 32, 60}, {{1024, 768, 32, 60},
                                              {1024, 768, 32, 75},
                                              {1024, 768, 32, 60},
                                              {1024, 768, 16, 60},
                                              {1024, 768, 16, 85},
                                              {800, 600, 32, 100}});
    TobFullscreen list(&source);
    struct Case {
        int32_t width, height, depth, maxFrequency;
        // An expected width of 0 means that no mode fits.
        int32_t expectedWidth, expectedDepth, expectedFrequency;
        // Counts the "mode found" messages: one for each entry that becomes the best so far, ties
        // included. At 16 bits with a maximum of 100, 60 Hz is taken first and then 85 Hz, giving
        // 2.
        int logged;
    };
    const Case cases[] = {
        {1024, 768, 32, 70, 1024, 32, 60, 2},  // both 60 Hz entries match, the later wins
        {1024, 768, 32, 75, 1024, 32, 75, 2},  // 60 then 75; the second 60 is below the best
        {1024, 768, 0, 0, 1024, 16, 60, 1},    // depth 0 means 16 bits, a maximum of 0 means 60
        {1024, 768, 16, 100, 1024, 16, 85, 2},
        {800, 600, 32, 60, 0, 0, 0, 0},        // only 100 Hz there
        {640, 480, 32, 60, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the messages of earlier cases out of the count.
        LogCapture log(DefaultLogCategory());
        const DisplayMode found = list.FindMode(c.width, c.height, c.depth, c.maxFrequency);
        EXPECT_EQ(found.width, c.expectedWidth) << c.width << "x" << c.height << " " << c.depth;
        if (c.expectedWidth != 0) {
            EXPECT_EQ(found.colorDepth, c.expectedDepth);
            EXPECT_EQ(found.frequency, c.expectedFrequency);
        }
        EXPECT_EQ(log.Count(std::string("TobFullscreen: mode found")), c.logged);
    }
}

TEST(TobFullscreen, SetModeSwitchesOnlyToListedModes)
{
    ListedModes source({1920, 1200, 32, 60}, {{1024, 768, 32, 60}});
    TobFullscreen list(&source);
    {
        LogCapture log(DefaultLogCategory());
        // FindMode finds no 800x600 here, and SetMode must turn its empty result down before the
        // source is asked to switch.
        EXPECT_FALSE(list.SetMode(list.FindMode(800, 600, 32, 60)));
        EXPECT_TRUE(log.Contains(std::string("display mode not supported")));
        EXPECT_TRUE(source.switched.empty());
    }
    {
        LogCapture log(DefaultLogCategory());
        EXPECT_TRUE(list.SetMode(list.FindMode(1024, 768, 32, 60)));
        ASSERT_EQ(source.switched.size(), 1u);
        EXPECT_EQ(source.switched[0].width, 1024);
        EXPECT_EQ(source.switched[0].frequency, 60);
        EXPECT_TRUE(log.Contains(std::string("setting fullscreen mode: 1024x768, 32, 60")));
        EXPECT_TRUE(log.Contains(std::string("display mode change successful")));
    }
    // The mode is still listed, so this time the refusal comes from the source, and SetMode has to
    // pass the failure on with a different message.
    source.acceptSwitch = false;
    LogCapture log(DefaultLogCategory());
    EXPECT_FALSE(list.SetMode(list.FindMode(1024, 768, 32, 60)));
    EXPECT_TRUE(log.Contains(std::string("display mode could not be set")));
}

} // namespace TobFullscreenTestLocal
