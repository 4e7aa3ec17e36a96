// The whole-program runs' check of a shot taken while racing: a frame that
// shows only the race's background (the sky box's pale blue, or one flat
// colour) fails it; a frame with the slope below the horizon passes.
#include "support/PictureFile.h"

#include <gtest/gtest.h>

#include <string>

namespace RaceFrameCheckTestLocal {

struct Band {
    int rows; // of 100
    unsigned char r, g, b;
};

// A 100 x 100 picture of horizontal bands, from the top.
Ro3Test::Picture Bands(std::initializer_list<Band> bands)
{
    Ro3Test::Picture picture;
    picture.width = 100;
    picture.height = 100;
    for (const Band& band : bands)
        for (int i = 0; i < band.rows * 100; ++i)
            picture.pixels.insert(picture.pixels.end(), {band.r, band.g, band.b});
    picture.pixels.resize(100 * 100 * 3, 0);
    return picture;
}

TEST(RaceFrameCheck, FailsAFrameOfSkyOrOneColourAndPassesTheSlope)
{
    struct Case {
        const char* name;
        Ro3Test::Picture picture;
        const char* finding; // "" when the frame passes
    };
    const Case cases[] = {
        // The cash race as it was drawn: the sky's colour and the HUD's strips.
        {"sky and HUD", Bands({{90, 190, 205, 230}, {10, 18, 30, 62}}), "the sky covers 90 %"},
        {"a frame of white", Bands({{85, 255, 255, 255}, {15, 231, 31, 161}}), "one colour covers 85 %"},
        {"no picture", Ro3Test::Picture(), "no picture"},
        // A race from behind the skier: sky above, shaded snow below, HUD and skier.
        {"slope", Bands({{20, 190, 205, 230}, {50, 233, 237, 248}, {15, 235, 239, 249}, {15, 231, 30, 161}}), ""},
        // Looking up a jump: much sky, but not most of the frame.
        {"half sky", Bands({{45, 190, 205, 230}, {45, 233, 237, 248}, {10, 18, 30, 62}}), ""},
    };
    for (const Case& c : cases) {
        const std::string finding = Ro3Test::RaceFrameFinding(c.picture);
        if (std::string(c.finding).empty())
            EXPECT_EQ(finding, "") << c.name;
        else
            EXPECT_NE(finding.find(c.finding), std::string::npos) << c.name << ": " << finding;
    }
}

} // namespace RaceFrameCheckTestLocal
