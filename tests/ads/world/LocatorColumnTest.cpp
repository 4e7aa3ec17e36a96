#include "ads/world/LocatorColumn.h"

#include <gtest/gtest.h>

#include <vector>

namespace LocatorColumnTestLocal {

using namespace Ro3;

namespace {

// An RGB picture whose pixel (x, y) is (x, y, tag); with alpha, alpha 7.
Ptr<Image> Picture(int32_t width, int32_t height, uint8_t tag, bool alpha = false)
{
    const int32_t bytes = alpha ? 4 : 3;
    Ptr<Image> image(new Image(alpha ? Image::RGBA8 : Image::RGB8, width, height, 1, 1, 1, nullptr, false));
    auto* pixels = new uint8_t[static_cast<size_t>(width) * height * bytes];
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * bytes;
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = tag;
            if (alpha)
                p[3] = 7;
        }
    }
    image->SetLevelData(0, 0, pixels);
    return image;
}

const uint8_t* Pixel(const Image& image, int32_t x, int32_t y)
{
    const int32_t bytes = image.GetFormat() == Image::RGBA8 ? 4 : 3;
    return image.GetLevelData(0) + (static_cast<size_t>(y) * image.GetWidth() + x) * bytes;
}

} // namespace

TEST(LocatorColumnTest, ThreeBannersOfOneSizeFillAPowerOfTwoColumn)
{
    LocatorColumn column({Picture(256, 64, 1), Picture(256, 64, 2), Picture(256, 64, 3)});
    EXPECT_EQ(column.GetWidth(), 256);
    EXPECT_EQ(column.GetHeight(), 256);
    EXPECT_EQ(column.GetRows(), 4);
    const float expected[3][2] = {{0.0f, 0.25f}, {0.25f, 0.5f}, {0.5f, 0.75f}};
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_TRUE(column.GetPlaces()[k].placed);
        EXPECT_FLOAT_EQ(column.GetPlaces()[k].v0, expected[k][0]);
        EXPECT_FLOAT_EQ(column.GetPlaces()[k].v1, expected[k][1]);
    }

    ImageComposer composer(0, 0);
    column.FillComposer(composer);
    Ptr<Image> target = composer.ComposePixels(false, true);
    ASSERT_NE(target.Get(), nullptr);
    ASSERT_EQ(target->GetFormat(), Image::RGB8);
    EXPECT_EQ(Pixel(*target, 10, 0)[2], 1);
    EXPECT_EQ(Pixel(*target, 10, 63)[2], 1);
    EXPECT_EQ(Pixel(*target, 10, 64)[2], 2);
    EXPECT_EQ(Pixel(*target, 10, 64)[1], 0);
    EXPECT_EQ(Pixel(*target, 200, 191)[2], 3);
    EXPECT_EQ(Pixel(*target, 200, 191)[0], 200);
    // Below the banners the column stays white.
    EXPECT_EQ(Pixel(*target, 5, 192)[0], 255);
    EXPECT_EQ(Pixel(*target, 5, 255)[2], 255);
}

TEST(LocatorColumnTest, NarrowerBannerIsStretchedAcrossTheWidestAndMissingOnesTakeNoRoom)
{
    LocatorColumn column({Picture(256, 64, 1), nullptr, Picture(128, 64, 2)});
    EXPECT_EQ(column.GetPlacedCount(), 2);
    EXPECT_EQ(column.GetWidth(), 256);
    EXPECT_EQ(column.GetHeight(), 128);
    EXPECT_EQ(column.GetRows(), 2);
    EXPECT_FALSE(column.GetPlaces()[1].placed);
    EXPECT_FLOAT_EQ(column.GetPlaces()[2].v0, 0.5f);
    EXPECT_FLOAT_EQ(column.GetPlaces()[2].v1, 1.0f);

    ImageComposer composer(0, 0);
    column.FillComposer(composer);
    Ptr<Image> target = composer.ComposePixels(false, true);
    ASSERT_NE(target.Get(), nullptr);
    // Each column of the narrow banner is used twice.
    for (int32_t x : {0, 1, 2, 3, 254, 255}) {
        EXPECT_EQ(Pixel(*target, x, 70)[2], 2);
        EXPECT_EQ(Pixel(*target, x, 70)[0], x / 2) << x;
        EXPECT_EQ(Pixel(*target, x, 70)[1], 6);
    }
    EXPECT_EQ(Pixel(*target, 255, 10)[0], 255);
    EXPECT_EQ(Pixel(*target, 255, 10)[2], 1);

    LocatorColumn none({nullptr, nullptr});
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.GetHeight(), 0);
}

} // namespace LocatorColumnTestLocal
