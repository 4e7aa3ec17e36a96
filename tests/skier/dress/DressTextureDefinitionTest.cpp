// The composed dress texture: the per-channel rule over base colour, mask,
// detail and overlay, the mip chain from the detail's size, and what happens
// to sources that do not fit.
#include "skier/dress/DressTextureDefinition.h"

#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace DressTextureDefinitionTestLocal {

using namespace Ro3;

// An image of the format whose every level is filled with one pixel value;
// without a pixel value its levels stay empty.
Ptr<Image> FilledImage(int32_t format, int32_t width, int32_t height, std::vector<uint8_t> pixel,
                       int32_t levels = Image::ALL_LEVELS)
{
    Ptr<Image> image(new Image(format, width, height, 1, 1, levels, nullptr, false));
    // Leaves before the stride is used. A compressed format such as DXT1 has 4 bits per pixel, so
    // the stride would be 0 and the modulo below undefined; such images can only be made without a
    // pixel value.
    if (pixel.empty())
        return image;
    const size_t stride = static_cast<size_t>(Image::GetBitsPerPixel(format) / 8);
    for (int32_t level = 0; level < image->GetLevelCount(); ++level) {
        const size_t size = static_cast<size_t>(image->GetLevelSize(level));
        uint8_t* bytes = new uint8_t[size];
        // Repeats the pixel through the level: with three bytes, 10, 20, 30 is followed by 10
        // again at index 3.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = pixel[i % stride];
        image->SetLevelData(level, 0, bytes);
    }
    return image;
}

Ptr<MaterialState> Diffuse(float r, float g, float b, float a)
{
    Ptr<MaterialState> material(new MaterialState());
    material->Diffuse = ColorRGBA(r, g, b, a);
    return material;
}

// The first pixel of a level.
std::vector<uint8_t> Pixel(const Image& image, int32_t level, int32_t index = 0)
{
    // Fits four-byte formats only, which the composed image has. Neither level nor index is
    // checked: the level must have data and hold more than index pixels. Index 4095 reads bytes
    // 16380 to 16383, the last of a 64 x 64 level.
    const uint8_t* data = image.GetLevelData(level);
    return std::vector<uint8_t>(data + index * 4, data + index * 4 + 4);
}

TEST(DressTextureDefinition, StartsDirtyWithoutImages)
{
    DressTextureDefinition definition;
    EXPECT_STREQ(definition.GetType().GetName(), "DressTextureDefinition");
    EXPECT_TRUE(definition.IsDirty());
    EXPECT_EQ(definition.GetMask(), nullptr);
    EXPECT_EQ(definition.GetDetail(), nullptr);
    EXPECT_EQ(definition.GetOverlay(), nullptr);
    EXPECT_FALSE(definition.LoadsInBackground());
}

TEST(DressTextureDefinition, WithoutDetailGivesABlank64Square)
{
    DressTextureDefinition definition;
    // Base colour and mask are both set to show that they count for nothing without a detail: the
    // last pixel below is zero even in alpha, though the base is opaque red.
    definition.SetBaseColor(Diffuse(1.0f, 0.0f, 0.0f, 1.0f));
    // The temporary Ptr is gone at the end of this statement, so the test relies on the definition
    // holding its own reference.
    definition.SetMask(FilledImage(Image::A8, 64, 64, {255}).Get());
    const Ptr<Image> image = definition.GetImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetWidth(), 64);
    EXPECT_EQ(image->GetHeight(), 64);
    EXPECT_EQ(image->GetFormat(), Image::RGBA8);
    ASSERT_NE(image->GetLevelData(0), nullptr);
    EXPECT_EQ(Pixel(*image, 0, 4095), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(DressTextureDefinition, MipChainFollowsTheDetailDownToOnePixel)
{
    DressTextureDefinition definition;
    definition.SetBaseColor(Diffuse(0.0f, 0.0f, 1.0f, 1.0f));
    definition.SetDetail(FilledImage(Image::RGB8, 128, 32, {10, 20, 30}).Get());
    const Ptr<Image> image = definition.CreateImage();
    // Each edge is halved and held at 1. The edge of 32 gets there at level 5, the edge of 128 at
    // level 7, which makes eight levels.
    const int32_t expected[][2] = {{128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
    ASSERT_EQ(image->GetLevelCount(), 8);
    for (int32_t level = 0; level < 8; ++level) {
        ASSERT_NE(image->GetLevelData(level), nullptr) << level;
        // Looking at the last pixel instead of the first shows that the level was filled to its
        // end: index 4095 for 128 x 32.
        const int32_t last = expected[level][0] * expected[level][1] - 1;
        // The engine's images end a level's pixels where its short edge runs
        // out (4 x 1 here): the detail has none past it, so the base shows.
        const bool detailHasLevel = image->LevelMatchesEdges(level);
        if (detailHasLevel) {
            EXPECT_EQ(image->GetLevelSize(level), expected[level][0] * expected[level][1] * 4) << level;
        }
        // The detail has no alpha of its own, so 255 comes from the base colour.
        const std::vector<uint8_t> pixel =
            detailHasLevel ? std::vector<uint8_t>{10, 20, 30, 255} : std::vector<uint8_t>{0, 0, 255, 255};
        EXPECT_EQ(Pixel(*image, level, last), pixel) << level;
    }
    // Keeps the loop from passing with the base colour alone: 4 x 1 is a real level and must show
    // the detail.
    EXPECT_TRUE(image->LevelMatchesEdges(5));
}

TEST(DressTextureDefinition, ChannelRuleTable)
{
    // A blend is (under * (255 - m) + over * m) >> 8. The shift divides by 256 while the weights
    // add up to 255, so even an untouched channel loses one: 255 * 255 >> 8 is 254. At mask 128
    // green gives (127 * 127 + 255 * 128) >> 8 = 190. The detail's alpha works the same way: (255
    // * 127 + 200 * 128) >> 8 = 226.
    struct Case {
        const char* name;
        int32_t maskByte;             // -1: no mask
        std::vector<uint8_t> detail;  // empty: a detail without pixels
        std::vector<uint8_t> overlay; // empty: no overlay
        std::vector<uint8_t> expected;
    };
    // Base (1.0, 0.5, 0.2, 0.6) gives bytes 255, 127, 51 and alpha 153; the
    // mask colour (0, 1, 0.4) gives 0, 255, 102.
    const Case cases[] = {
        {"mask 0 keeps the base within the shift", 0, {}, {}, {254, 126, 50, 153}},
        {"mask 255 gives the mask colour likewise", 255, {}, {}, {0, 254, 101, 153}},
        {"mask 128 blends", 128, {}, {}, {126, 190, 76, 153}},
        {"no mask keeps the base bytes", -1, {}, {}, {255, 127, 51, 153}},
        {"a 3-byte detail replaces", 255, {9, 8, 7}, {}, {9, 8, 7, 153}},
        {"a 4-byte detail blends by alpha", -1, {200, 100, 0, 128}, {}, {226, 113, 25, 153}},
        {"a 3-byte overlay replaces the detail", 0, {9, 8, 7}, {1, 2, 3}, {1, 2, 3, 153}},
        {"a 4-byte overlay of alpha 0 keeps what lies under", -1, {9, 8, 7}, {250, 250, 250, 0}, {8, 7, 6, 153}},
    };
    for (const Case& c : cases) {
        DressTextureDefinition definition;
        // Colours are cut off, not rounded, when turned into bytes: 0.5 * 255 = 127.5 becomes 127.
        definition.SetBaseColor(Diffuse(1.0f, 0.5f, 0.2f, 0.6f));
        // Its alpha of 0 shows up nowhere; the result keeps the base's 153 in each case.
        definition.SetMaskColor(ColorRGBA(0.0f, 1.0f, 0.4f, 0.0f));
        // Without a mask no blend takes place, and the base bytes come through without losing one.
        if (c.maskByte >= 0)
            definition.SetMask(FilledImage(Image::A8, 8, 8, {static_cast<uint8_t>(c.maskByte)}).Get());
        // A detail is set even when it has no pixels, since it gives the image its size; with none
        // at all the result would be the blank 64 square. An empty vector ends up as RGB8.
        definition.SetDetail(c.detail.size() != 4 ? FilledImage(Image::RGB8, 8, 8, c.detail).Get()
                                                  : FilledImage(Image::RGBA8, 8, 8, c.detail).Get());
        if (!c.overlay.empty())
            definition.SetOverlay(FilledImage(c.overlay.size() == 3 ? Image::RGB8 : Image::RGBA8, 8, 8, c.overlay).Get());
        const Ptr<Image> image = definition.CreateImage();
        ASSERT_EQ(image->GetWidth(), 8) << c.name;
        // The sources are of one colour with all their levels filled, so each level must give the
        // same pixel, down to 1 x 1.
        for (int32_t level = 0; level < image->GetLevelCount(); ++level)
            EXPECT_EQ(Pixel(*image, level), c.expected) << c.name << " level " << level;
    }
}

TEST(DressTextureDefinition, MaskReadsTheFirstByteOfEachPixel)
{
    DressTextureDefinition definition;
    definition.SetBaseColor(Diffuse(0.0f, 0.0f, 0.0f, 1.0f));
    definition.SetMaskColor(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    Ptr<Image> mask = FilledImage(Image::RGB8, 2, 1, {0, 255, 255}, 1);
    // Byte 3 is the first byte of the second pixel. The first pixel keeps 0, 255, 255, so a rule
    // that read another channel would turn it white as well.
    mask->GetLevelData(0)[3] = 255;
    definition.SetMask(mask.Get());
    // Without pixels it lends only its size of 2 x 1, leaving the mask's effect visible.
    definition.SetDetail(FilledImage(Image::RGBA8, 2, 1, {}, 1).Get());
    const Ptr<Image> image = definition.CreateImage();
    EXPECT_EQ(Pixel(*image, 0, 0), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(*image, 0, 1), (std::vector<uint8_t>{254, 254, 254, 255}));
}

TEST(DressTextureDefinition, SourcesThatDoNotFitContributeNothing)
{
    // The mask is smaller than the detail and the overlay compressed: reading
    // either as the detail's size would run past their bytes.
    DressTextureDefinition definition;
    definition.SetBaseColor(Diffuse(0.0f, 0.0f, 1.0f, 1.0f));
    definition.SetMaskColor(ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
    definition.SetMask(FilledImage(Image::A8, 4, 4, {255}).Get());
    definition.SetDetail(FilledImage(Image::RGBA8, 16, 16, {}).Get());
    definition.SetOverlay(FilledImage(Image::DXT1, 16, 16, {}).Get());
    LogCapture log(gLogTexture, LOG_INFO);
    const Ptr<Image> image = definition.CreateImage();
    ASSERT_EQ(image->GetWidth(), 16);
    // Blue is 255 and not 254: the mask is left out entirely, not treated as a mask of 0, which
    // would cost one in the shift.
    EXPECT_EQ(Pixel(*image, 0, 255), (std::vector<uint8_t>{0, 0, 255, 255}));
    // Logged once for the whole image, although the chain from 16 x 16 has five levels.
    EXPECT_EQ(log.Count("mask of 4x4 does not fit 16x16"), 1);
    EXPECT_EQ(log.Count("overlay has pixel format 3"), 1);
}

TEST(DressTextureDefinition, MissingLevelsOfASourceContributeNothing)
{
    DressTextureDefinition definition;
    definition.SetBaseColor(Diffuse(0.0f, 1.0f, 0.0f, 1.0f));
    // One level only, while the composed image still gets the full chain of 4, 2 and 1. The lower
    // levels show the base instead of a scaled copy of the detail.
    definition.SetDetail(FilledImage(Image::RGB8, 4, 4, {7, 7, 7}, 1).Get());
    const Ptr<Image> image = definition.CreateImage();
    ASSERT_EQ(image->GetLevelCount(), 3);
    EXPECT_EQ(Pixel(*image, 0), (std::vector<uint8_t>{7, 7, 7, 255}));
    EXPECT_EQ(Pixel(*image, 1), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(*image, 2), (std::vector<uint8_t>{0, 255, 0, 255}));
}

TEST(DressTextureDefinition, DetailsOfUnusableSizeGiveTheBlankImage)
{
    struct Case {
        int32_t width;
        int32_t height;
    };
    // The first two fail on one edge each. 8192 and 4 are both powers of two, so that pair is
    // refused on another ground, yet under the same log text.
    const Case cases[] = {{100, 64}, {64, 48}, {8192, 4}};
    for (const Case& c : cases) {
        DressTextureDefinition definition;
        definition.SetDetail(new Image(Image::RGB8, c.width, c.height, 1, 1, 1, nullptr, false));
        LogCapture log(gLogTexture, LOG_INFO);
        const Ptr<Image> image = definition.CreateImage();
        EXPECT_EQ(image->GetWidth(), 64) << c.width << "x" << c.height;
        EXPECT_EQ(image->GetHeight(), 64) << c.width << "x" << c.height;
        EXPECT_TRUE(log.Contains("no power of two")) << c.width << "x" << c.height;
    }
}

} // namespace DressTextureDefinitionTestLocal
