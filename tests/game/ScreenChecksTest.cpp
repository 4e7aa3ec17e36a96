#include "game/ScreenChecks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Ro3::ScreenChecks;

struct Rgb {
    uint8_t r, g, b;
};

double Luminance(Rgb colour) { return ScreenChecks::RelativeLuminance(colour.r, colour.g, colour.b); }

// A frame of the background colour with a text drawn into the box as a
// renderer does: upright strokes of the text's colour on every fourth column,
// each with a dark drop shadow one pixel right and down of it.
ScreenChecks::Frame DrawText(Rgb background, Rgb text, const ScreenChecks::Box& box, const ScreenChecks::Box* carrier,
                             Rgb carrierColour)
{
    ScreenChecks::Frame frame;
    frame.width = 80;
    frame.height = 40;
    frame.rgb.resize(static_cast<size_t>(frame.width) * frame.height * 3);
    const auto put = [&frame](int x, int y, Rgb colour) {
        uint8_t* pixel = &frame.rgb[(static_cast<size_t>(y) * frame.width + x) * 3];
        pixel[0] = colour.r;
        pixel[1] = colour.g;
        pixel[2] = colour.b;
    };
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const bool carried = carrier != nullptr && x >= carrier->left && x < carrier->right && y >= carrier->top &&
                                 y < carrier->bottom;
            put(x, y, carried ? carrierColour : background);
        }
    const Rgb shadow{20, 20, 30};
    for (int x = static_cast<int>(box.left); x < static_cast<int>(box.right) - 1; x += 4)
        for (int y = static_cast<int>(box.top); y < static_cast<int>(box.bottom) - 1; ++y) {
            put(x + 1, y + 1, shadow);
            put(x, y, text);
        }
    return frame;
}

TEST(ScreenChecks, ContrastRatiosAreThoseOfRelativeLuminance)
{
    struct Case {
        Rgb first;
        Rgb second;
        double ratio;
    };
    const Case cases[] = {
        {{255, 255, 255}, {0, 0, 0}, 21.0},
        {{255, 255, 255}, {255, 255, 255}, 1.0},
        {{0x76, 0x76, 0x76}, {255, 255, 255}, 4.54},
        {{255, 255, 255}, {0x77, 0x77, 0x77}, 4.48},
        {{0, 0, 0}, {0xff, 0x00, 0x00}, 5.25},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ScreenChecks::ContrastRatio(Luminance(c.first), Luminance(c.second)), c.ratio, 0.01)
            << int(c.first.r) << " / " << int(c.second.r);
}

// The text's contrast is that of its colour against what lies around it:
// neither its drop shadow nor the blend of its edges counts as background.
TEST(ScreenChecks, ATextIsMeasuredAgainstThePixelsAroundItNotItsShadow)
{
    const ScreenChecks::Box box{20.0f, 12.0f, 60.0f, 28.0f};
    const Rgb white{255, 255, 255};
    struct Case {
        const char* what;
        Rgb background;
        Rgb text;
        Rgb nominal;
        bool readable;
    };
    const Case cases[] = {
        {"white on pale blue", {0xa9, 0xc8, 0xea}, white, white, false},
        {"white on snow", {0xe9, 0xed, 0xf8}, white, white, false},
        {"white on navy", {0x1b, 0x2a, 0x5c}, white, white, true},
        {"orange on snow", {0xe9, 0xed, 0xf8}, {0xff, 0x8c, 0x00}, {0xff, 0x8c, 0x00}, false},
        {"navy on snow", {0xe9, 0xed, 0xf8}, {0x1b, 0x2a, 0x5c}, {0x1b, 0x2a, 0x5c}, true},
        // Drawn in another colour than it asks for (a tint): the drawn one counts.
        {"tinted white on navy", {0x1b, 0x2a, 0x5c}, white, {0xff, 0x00, 0x00}, true},
    };
    for (const Case& c : cases) {
        const ScreenChecks::Frame frame = DrawText(c.background, c.text, box, nullptr, {});
        ScreenChecks::Contrast contrast;
        ASSERT_TRUE(ScreenChecks::MeasureContrast(frame, box,
                                                  Ro3::ColorRGBA(c.nominal.r / 255.0f, c.nominal.g / 255.0f,
                                                                 c.nominal.b / 255.0f, 1.0f),
                                                  contrast))
            << c.what;
        const double expected = ScreenChecks::ContrastRatio(Luminance(c.text), Luminance(c.background));
        EXPECT_NEAR(contrast.ratio, expected, 0.05 * expected) << c.what;
        EXPECT_EQ(contrast.ratio >= ScreenChecks::kLeastContrast, c.readable) << c.what << " " << contrast.ratio;
        EXPECT_EQ(contrast.background[0], c.background.r) << c.what;
    }
}

// A caption that nearly fills its button stands on the button's picture,
// not on what lies around the button; a text on a backing panel is read
// against the panel, whatever lies around the panel.
TEST(ScreenChecks, ATextIsMeasuredAgainstWhatLiesBehindItsLines)
{
    const ScreenChecks::Box box{20.0f, 12.0f, 60.0f, 28.0f};
    const ScreenChecks::Box button{19.0f, 11.0f, 61.0f, 29.0f};
    const Rgb snow{0xe9, 0xed, 0xf8};
    const Rgb navy{0x1b, 0x2a, 0x5c};
    const Ro3::ColorRGBA white(1.0f, 1.0f, 1.0f, 1.0f);
    ScreenChecks::Contrast onButton;
    ASSERT_TRUE(ScreenChecks::MeasureContrast(DrawText(snow, {255, 255, 255}, box, &button, navy), box, white, onButton));
    EXPECT_GT(onButton.ratio, 10.0);
    EXPECT_EQ(onButton.background[2], navy.b);
    // The same caption beside its button, on the snow, cannot be read.
    const ScreenChecks::Box beside{62.0f, 11.0f, 79.0f, 29.0f};
    ScreenChecks::Contrast onSnow;
    ASSERT_TRUE(ScreenChecks::MeasureContrast(DrawText(snow, {255, 255, 255}, box, &beside, navy), box, white, onSnow));
    EXPECT_LT(onSnow.ratio, ScreenChecks::kLeastContrast);
    EXPECT_EQ(onSnow.background[2], snow.b);
}

TEST(ScreenChecks, ATooSmallOrOffScreenBoxIsNotMeasured)
{
    const ScreenChecks::Frame frame = DrawText({0, 0, 0}, {255, 255, 255}, {0, 0, 0, 0}, nullptr, {});
    const Ro3::ColorRGBA white(1.0f, 1.0f, 1.0f, 1.0f);
    ScreenChecks::Contrast contrast;
    EXPECT_FALSE(ScreenChecks::MeasureContrast(frame, {10.0f, 10.0f, 12.0f, 12.0f}, white, contrast));
    EXPECT_FALSE(ScreenChecks::MeasureContrast(frame, {100.0f, 50.0f, 140.0f, 70.0f}, white, contrast));
    EXPECT_FALSE(ScreenChecks::MeasureContrast(ScreenChecks::Frame(), {0.0f, 0.0f, 20.0f, 20.0f}, white, contrast));
}

TEST(ScreenChecks, TheCommonPartOfTwoBoxes)
{
    struct Case {
        ScreenChecks::Box first;
        ScreenChecks::Box second;
        float width;
        float height;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, 5, 5},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, 0, 10},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, 2, 2},
        {{0, 0, 10, 10}, {20, 20, 30, 30}, 0, 0},
    };
    for (const Case& c : cases) {
        float width = -1.0f;
        float height = -1.0f;
        ScreenChecks::CommonPart(c.first, c.second, width, height);
        EXPECT_FLOAT_EQ(width, c.width);
        EXPECT_FLOAT_EQ(height, c.height);
    }
}

// A number and the unit written after it belong on one line: a wrap
// between them is found, one between words or inside a sentence is not.
TEST(ScreenChecks, ANumberWrappedAwayFromItsUnitIsFound)
{
    struct Case {
        std::vector<std::wstring> lines;
        std::vector<std::wstring> apart;
    };
    const Case cases[] = {
        {{L"23.4", L"m"}, {L"23.4 / m"}},
        {{L"Top speed 87", L"km/h today"}, {L"87 / km/h"}},
        {{L"100", L"%"}, {L"100 / %"}},
        {{L"Jumped 1,234", L"m."}, {L"1,234 / m"}},
        {{L"0:45", L"min left"}, {L"0:45 / min"}},
        {{L"23.4 m"}, {}},
        {{L"Demo Cup, week", L"12"}, {}},
        {{L"Race 3", L"of 5"}, {}},
        {{L"Lap 2.", L"m"}, {}},
        {{L"12a", L"m"}, {}},
        {{L"Starts left: 3", L""}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenChecks::UnitsApart(c.lines), c.apart) << std::string(c.lines[0].begin(), c.lines[0].end());
}

// A picture drawn at another shape than its own: a square icon squashed into
// a sliver, a band made square; not a picture drawn at its own shape, nor
// one a rounding of pixels away from it.
TEST(ScreenChecks, APictureDrawnOutOfItsShapeIsFound)
{
    struct Case {
        float width;
        float height;
        float ownAspect;
        bool outOfShape;
    };
    const Case cases[] = {
        {10.0f, 30.0f, 1.0f, true},  {30.0f, 30.0f, 1.0f, false}, {31.0f, 29.0f, 1.0f, false},
        {40.0f, 10.0f, 4.0f, false}, {20.0f, 20.0f, 4.0f, true},  {60.0f, 10.0f, 1.0f, true},
        {0.0f, 10.0f, 1.0f, false},  {10.0f, 10.0f, 0.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenChecks::IsOutOfShape(c.width, c.height, c.ownAspect), c.outOfShape)
            << c.width << " x " << c.height << " of " << c.ownAspect;
}

} // namespace
