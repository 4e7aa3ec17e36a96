#include "race/video/VideoPresets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VideoPresetsTestLocal {

using namespace Ro3;

std::vector<std::wstring> Names(const VideoPresets& presets)
{
    std::vector<std::wstring> names;
    for (const VideoPresets::Preset& p : presets.GetPresets())
        names.push_back(VideoPresets::SizeText(p.width, p.height) + L" " + p.name + L" " +
                        std::to_wstring(p.bitrate));
    return names;
}

TEST(VideoPresets, PresetsFitTheDisplayAndKeepItsShape)
{
    struct Case {
        int32_t width;
        int32_t height;
        int32_t storedWidth;
        int32_t storedBitrate;
        std::vector<std::wstring> presets;
    } cases[] = {
        // No stored custom settings: the display at 1000.
        {1280, 1024, 0, 0,
         {L"320x256 Low 1000", L"480x384 High 3000", L"720x576 DVD 6000", L"1280x1024 HD 720p 6000",
          L"1280x1024 Custom 1000"}},
        {1920, 1080, 800, 20000,
         {L"320x180 Low 1000", L"480x270 High 3000", L"720x405 DVD 6000", L"1280x720 HD 720p 6000",
          L"1920x1080 HD 1080p 6000", L"800x450 Custom 15000"}},
        // A stored width wider than the display: the display's width.
        {800, 600, 1024, 2500,
         {L"320x240 Low 1000", L"480x360 High 3000", L"720x540 DVD 6000", L"800x600 Custom 2500"}},
        // A negative stored bit rate counts as none; so does a negative width.
        {800, 600, 640, -5, {L"320x240 Low 1000", L"480x360 High 3000", L"720x540 DVD 6000", L"800x600 Custom 1000"}},
        {800, 600, -640, 3000,
         {L"320x240 Low 1000", L"480x360 High 3000", L"720x540 DVD 6000", L"800x600 Custom 1000"}},
        // A display narrower than every preset keeps the custom one.
        {300, 200, 0, 0, {L"300x200 Custom 1000"}},
    };
    for (const Case& c : cases) {
        VideoPresets presets(c.width, c.height, c.storedWidth, c.storedBitrate);
        EXPECT_EQ(Names(presets), c.presets) << c.width << "x" << c.height;
    }
}

TEST(VideoPresets, ResolutionsStartWithTheDisplayUnlessItIsListed)
{
    struct Case {
        int32_t width;
        int32_t height;
        std::vector<int32_t> widths;
        int32_t firstHeight;
    } cases[] = {
        {1280, 1024, {1280, 1152, 1024, 852, 800, 720, 640, 480, 320}, 1024},
        {1366, 768, {1366, 1365, 1280, 1152, 1024, 852, 800, 720, 640, 480, 320}, 768},
        {400, 300, {400, 320}, 300},
        {300, 200, {300}, 200},
    };
    for (const Case& c : cases) {
        VideoPresets presets(c.width, c.height, 0, 0);
        std::vector<int32_t> widths;
        for (const VideoPresets::Size& size : presets.GetResolutions())
            widths.push_back(size.width);
        EXPECT_EQ(widths, c.widths) << c.width;
        EXPECT_EQ(presets.GetResolutions().front().height, c.firstHeight) << c.width;
        EXPECT_EQ(presets.GetChoice().resolution, 0);
    }
}

// The page opens on the stored size as one choice, width with height: a size
// the display holds is shown (and recorded) as stored, any other is the
// first preset's whole size; never a width of one size with the height of
// another.
TEST(VideoPresets, TheOptionsOpenOnTheStoredSizeWholeOrTheFirstPresets)
{
    struct Case {
        int32_t displayWidth, displayHeight;
        int32_t width, height, bitrate;
        const wchar_t* preset;
        int32_t shownWidth, shownHeight, shownBitrate;
        int32_t resolution;
    } cases[] = {
        {1280, 1024, 720, 576, 6000, L"DVD", 720, 576, 6000, 5},
        {1280, 1024, 1280, 1024, 6000, L"HD 720p", 1280, 1024, 6000, 0},
        {1280, 1024, 480, 384, 1000, L"Custom", 480, 384, 1000, 7},
        // Sizes of another display's shape stay whole.
        {1280, 1024, 720, 540, 6000, L"Custom", 720, 540, 6000, -1},
        {1280, 1024, 1024, 768, 1000, L"Custom", 1024, 768, 1000, -1},
        {1280, 1024, 999, 384, 3000, L"Custom", 999, 384, 3000, -1},
        {800, 600, 720, 576, 6000, L"Custom", 720, 576, 6000, -1},
        {1920, 1080, 1280, 720, 6000, L"HD 720p", 1280, 720, 6000, 5},
        // No bit rate, or one beyond the maximum.
        {1280, 1024, 720, 576, 0, L"Custom", 720, 576, 1000, 5},
        {1280, 1024, 720, 576, 20000, L"Custom", 720, 576, 15000, 5},
        // Wider or taller than the display, or no size: the first preset's
        // size; the stored bit rate where a preset has it.
        {1280, 1024, 1920, 1080, 6000, L"Custom", 320, 256, 6000, 8},
        {1280, 1024, 640, 1100, 1000, L"Low", 320, 256, 1000, 8},
        {1280, 1024, 0, 0, 1000, L"Low", 320, 256, 1000, 8},
        {1280, 1024, -720, 576, 1000, L"Low", 320, 256, 1000, 8},
        {800, 600, 720, 0, 1000, L"Low", 320, 240, 1000, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.bitrate) +
                     " on " + std::to_string(c.displayWidth) + "x" + std::to_string(c.displayHeight));
        // As the page and the recording make them: from the stored values.
        VideoPresets presets(c.displayWidth, c.displayHeight, c.width, c.bitrate);
        const VideoPresets::Choice choice = presets.Open(c.width, c.height, c.bitrate);
        ASSERT_GE(choice.preset, 0);
        const VideoPresets::Preset& preset = presets.GetPresets()[static_cast<size_t>(choice.preset)];
        EXPECT_EQ(preset.name, c.preset);
        EXPECT_EQ(choice.width, c.shownWidth);
        EXPECT_EQ(choice.height, c.shownHeight);
        EXPECT_EQ(choice.bitrate, c.shownBitrate);
        EXPECT_EQ(choice.resolution, c.resolution);
        // The preset named is the size and bit rate shown.
        EXPECT_EQ(preset.width, c.shownWidth);
        EXPECT_EQ(preset.height, c.shownHeight);
        EXPECT_EQ(preset.bitrate, c.shownBitrate);
    }
}

TEST(VideoPresets, PresetStepsGoRoundTheList)
{
    VideoPresets presets(1280, 1024, 0, 0);
    presets.Open(320, 256, 1000);
    const VideoPresets::Choice back = presets.StepPreset(-1);
    EXPECT_EQ(presets.GetPresets()[static_cast<size_t>(back.preset)].name, L"Custom");
    EXPECT_EQ(back.width, 1280);
    EXPECT_EQ(back.bitrate, 1000);
    EXPECT_EQ(back.resolution, 0);
    const VideoPresets::Choice on = presets.StepPreset(+1);
    EXPECT_EQ(on.preset, 0);
    EXPECT_EQ(presets.StepPreset(+1).height, 384);
}

TEST(VideoPresets, AResolutionOrBitrateNoPresetHasBecomesTheCustomPreset)
{
    VideoPresets presets(1280, 1024, 0, 0);
    presets.Open(1280, 1024, 6000);
    // One step towards smaller sizes: 1152 is no preset's width.
    VideoPresets::Choice choice = presets.StepResolution(+1, 6000);
    EXPECT_EQ(choice.preset, 4);
    EXPECT_EQ(choice.width, 1152);
    EXPECT_EQ(choice.height, 921);
    EXPECT_EQ(presets.GetPresets().back().width, 1152);
    // Back up: 1280 at 6000 is "HD 720p" again.
    choice = presets.StepResolution(-1, 6000);
    EXPECT_EQ(presets.GetPresets()[static_cast<size_t>(choice.preset)].name, L"HD 720p");
    // Up once more goes round to the smallest size, a preset at 1000 only.
    choice = presets.StepResolution(-1, 1000);
    EXPECT_EQ(choice.width, 320);
    EXPECT_EQ(presets.GetPresets()[static_cast<size_t>(choice.preset)].name, L"Low");

    struct Typed {
        int32_t typed;
        int32_t shown;
        int32_t stored;
    } typed[] = {{20000, 15000, 15000}, {50, 50, 100}, {-20, 0, 100}, {1000, 1000, 1000}, {2500, 2500, 2500}};
    for (const Typed& t : typed) {
        choice = presets.TypeBitrate(t.typed);
        EXPECT_EQ(VideoPresets::ClampBitrate(t.typed), t.shown) << t.typed;
        EXPECT_EQ(choice.bitrate, t.stored) << t.typed;
        EXPECT_EQ(choice.width, 320) << t.typed;
        EXPECT_EQ(presets.GetPresets()[static_cast<size_t>(choice.preset)].name,
                  t.typed == 1000 ? L"Low" : L"Custom")
            << t.typed;
    }
}

TEST(VideoPresets, ASizeOffTheListStepsOntoItsEnds)
{
    VideoPresets presets(1280, 1024, 0, 0);
    VideoPresets::Choice choice = presets.Open(1280, 1024, 6000);
    ASSERT_EQ(choice.resolution, 0);
    // A custom preset narrower than every listed size.
    VideoPresets narrow(1280, 1024, 100, 2000);
    choice = narrow.Open(100, 80, 2000);
    EXPECT_EQ(choice.resolution, -1);
    EXPECT_EQ(narrow.TypeBitrate(2000).width, 100);
    EXPECT_EQ(narrow.StepResolution(+1, 2000).width, 1280);
    VideoPresets other(1280, 1024, 100, 2000);
    EXPECT_EQ(other.Open(100, 80, 2000).resolution, -1);
    EXPECT_EQ(other.StepResolution(-1, 2000).width, 320);
}

} // namespace VideoPresetsTestLocal
