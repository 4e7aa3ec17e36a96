/*
 * Checks the pixel store behind a glyph page: UpdateImage copies RGBA rectangles into it, and
 * GetImage makes an image from the bytes it holds at that time. Rectangles that cross the page
 * edge and sources that are too short are tried as well. The last test follows a glyph from
 * GuiFontManager through the page into a bound texture, where an update shows up after
 * PrepareTextures has run.
 */
#include "gui/fonts/GuiFontImageDefinition.h"

#include "gui/fonts/GuiFontManager.h"
#include "render/images/Image.h"
#include "render/textures/LTexture.h"
#include "render/textures/TextureManagerImpl.h"
#include "render/textures/TextureManagerTestSupport.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace GuiFontImageDefinitionTestLocal {

using namespace Ro3;

// Fills a tightly packed RGBA rectangle with bytes that count up from first and wrap after 255. In
// the small rectangles used here all bytes differ, so a swapped row, column or channel is noticed.
std::vector<uint8_t> Rectangle(int32_t width, int32_t height, uint8_t first)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// Reads one channel from row-major pixels of 4 bytes. On a page 16 wide, pixel (4, 5) starts at (5
// x 16 + 4) x 4 = 336. The position is not checked, so callers must stay inside the page.
uint8_t PixelByte(const GuiFontImageDefinition& page, int32_t x, int32_t y, int32_t channel)
{
    return page.GetPixels()[(static_cast<size_t>(y) * page.GetWidth() + x) * 4 + channel];
}

TEST(GuiFontImageDefinition, StartsTransparentAndMakesItsImageAtOnce)
{
    Ptr<GuiFontImageDefinition> page(new GuiFontImageDefinition(512, 512));
    EXPECT_FALSE(page->LoadsInBackground());
    EXPECT_TRUE(page->IsDerived(DynamicImageDefinition::TYPE));
    EXPECT_EQ(page->GetType().GetName(), String("Ro3.GuiFontImageDefinition"));
    ASSERT_EQ(page->GetPixels().size(), 512u * 512u * 4u);
    for (uint8_t byte : page->GetPixels())
        ASSERT_EQ(byte, 0);
}

TEST(GuiFontImageDefinition, TheImageIsACopyOfThePixelsOfThatMoment)
{
    Ptr<GuiFontImageDefinition> page(new GuiFontImageDefinition(512, 512));
    const std::vector<uint8_t> bytes = Rectangle(3, 2, 10);
    page->UpdateImage(5, 7, 3, 2, bytes.data(), bytes.size());
    Ptr<Image> image = page->GetImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetFormat(), Image::RGBA8);
    EXPECT_EQ(image->GetWidth(), 512);
    EXPECT_EQ(image->GetHeight(), 512);
    EXPECT_EQ(image->GetFaceQuantity(), 1);
    EXPECT_EQ(image->GetLevelCount(), 1);
    ASSERT_EQ(image->GetLevelSize(0), 512 * 512 * 4);
    const uint8_t* level = image->GetLevelData(0);
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(std::equal(page->GetPixels().begin(), page->GetPixels().end(), level));
    // Later glyphs change the page, not an image already made.
    const std::vector<uint8_t> later = Rectangle(1, 1, 200);
    page->UpdateImage(0, 0, 1, 1, later.data(), later.size());
    EXPECT_EQ(PixelByte(*page, 0, 0, 0), 200);
    // The first update began at (5, 7), so this corner was still transparent when the image was
    // made.
    EXPECT_EQ(level[0], 0);
}

TEST(GuiFontImageDefinition, RectanglesAreCopiedRowByRow)
{
    Ptr<GuiFontImageDefinition> page(new GuiFontImageDefinition(16, 16));
    const std::vector<uint8_t> bytes = Rectangle(3, 2, 1);
    page->UpdateImage(4, 5, 3, 2, bytes.data(), bytes.size());
    for (int32_t r = 0; r < 2; ++r)
        for (int32_t q = 0; q < 3; ++q)
            for (int32_t k = 0; k < 4; ++k)
                EXPECT_EQ(PixelByte(*page, 4 + q, 5 + r, k), bytes[(r * 3 + q) * 4 + k]);
    // The rectangle covers columns 4 to 6 and rows 5 to 6. Column 7 and row 7 are the first ones
    // outside and must stay untouched.
    EXPECT_EQ(PixelByte(*page, 7, 5, 0), 0);
    EXPECT_EQ(PixelByte(*page, 4, 7, 0), 0);
}

TEST(GuiFontImageDefinition, ARectanglePastThePageIsClippedAndLogged)
{
    struct Case {
        int32_t x;
        int32_t y;
        int32_t insideColumns;
        int32_t insideRows;
    };
    // Each 4 x 4 rectangle is cut to the part inside the 16 x 16 page. At (14, 14) two columns and
    // two rows remain, at (-2, 3) the first two columns are lost, and at (20, 0) nothing is left.
    const Case cases[] = {{14, 14, 2, 2}, {-2, 3, 2, 4}, {3, -3, 4, 1}, {20, 0, 0, 0}, {0, 100000, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        LogCapture log(gLogGui);
        Ptr<GuiFontImageDefinition> page(new GuiFontImageDefinition(16, 16));
        const std::vector<uint8_t> bytes(4 * 4 * 4, 0xAB);
        page->UpdateImage(c.x, c.y, 4, 4, bytes.data(), bytes.size());
        EXPECT_TRUE(log.Contains("GuiFontImageDefinition::UpdateImage -> buffer overflow!"));
        // A new page is all zero, so counting the fill byte gives the number of bytes written: 2 x
        // 2 x 4 = 16 in the first case.
        int32_t written = 0;
        for (uint8_t byte : page->GetPixels())
            written += byte == 0xAB ? 1 : 0;
        EXPECT_EQ(written, c.insideColumns * c.insideRows * 4);
    }
}

TEST(GuiFontImageDefinition, AShortSourceIsNeverReadPastItsEnd)
{
    Ptr<GuiFontImageDefinition> page(new GuiFontImageDefinition(8, 8));
    // A 2 x 2 rectangle needs 16 bytes, but just 6 are given.
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6};
    page->UpdateImage(0, 0, 2, 2, bytes.data(), bytes.size());
    EXPECT_EQ(PixelByte(*page, 0, 0, 3), 4);
    EXPECT_EQ(PixelByte(*page, 1, 0, 1), 6);
    // This byte would come from source offset 15. It gets 6, the last byte there is.
    EXPECT_EQ(PixelByte(*page, 1, 1, 3), 6);
}

TEST(GuiFontImageDefinition, ARefreshAfterAGlyphUpdateReachesTheTexture)
{
    using namespace Ro3Test;
    TestTextureHost host;
    TextureManagerImpl* textures = new TextureManagerImpl(&host, 0, true, false);
    auto renderer = std::make_unique<StorageRenderer>(textures);
    {
        // The inner block ends the font manager, and with it the pages, before the renderer is
        // reset below.
        GuiFontManager fonts(512, 512, 1.0f / 768, 1.0f / 768);
        int32_t x0, y0, x1, y1;
        float u0, v0, u1, v1;
        // The allocation opens page 0; before it there is no page texture to bind.
        ASSERT_EQ(fonts.AllocateGlyph(2, 1, x0, y0, x1, y1, u0, v0, u1, v1), 0);
        LTexture* texture = fonts.GetPageTexture(0);
        ASSERT_TRUE(textures->Bind(texture, true));
        std::vector<uint8_t> before = BytesOf(*texture);
        ASSERT_EQ(before.size(), 512u * 512u * 4u);
        // Byte offset of the glyph's first pixel. Its alpha is at offset 3, and the alpha of the
        // pixel to its right is at offset 7.
        const size_t at = (static_cast<size_t>(y0) * 512 + x0) * 4;
        EXPECT_EQ(before[at + 3], 0);

        const std::vector<uint8_t> glyph = {255, 255, 255, 90, 255, 255, 255, 180};
        fonts.UpdateGlyphImage(0, x0, y0, 2, 1, glyph.data(), glyph.size());
        // The update drops the texture's old data, and PrepareTextures has to build it again from
        // the changed page before the new bytes can be read.
        EXPECT_EQ(texture->GetTextureData(), nullptr);
        textures->PrepareTextures();
        const std::vector<uint8_t> after = BytesOf(*texture);
        ASSERT_EQ(after.size(), 512u * 512u * 4u);
        EXPECT_EQ(after[at + 3], 90);
        EXPECT_EQ(after[at + 7], 180);
        // A page at or past the count changes nothing; a negative one is page 0.
        fonts.UpdateGlyphImage(1, 0, 0, 2, 1, glyph.data(), glyph.size());
        // There is one page, so index 1 is past the end. The texture data is still present, which
        // shows that no refresh was started.
        EXPECT_NE(texture->GetTextureData(), nullptr);
        fonts.UpdateGlyphImage(-4, 0, 0, 2, 1, glyph.data(), glyph.size());
        // The update for page -4 wrote two pixels at the top left of page 0, and the second one
        // has alpha 180.
        EXPECT_EQ(PixelByte(*fonts.GetPageImage(0), 1, 0, 3), 180);
        EXPECT_EQ(fonts.GetPageTexture(-1), texture);
        EXPECT_EQ(fonts.GetPageTexture(1), nullptr);
        textures->Unbind(texture);
    }
    renderer.reset();
}

} // namespace GuiFontImageDefinitionTestLocal
