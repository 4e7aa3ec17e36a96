/*
 * Checks how boxes are packed into lines and pages, both on a bare BoxPacker and through
 * GuiFontManager::AllocateGlyph, which adds a border of 2 pixels on each side. Lines are stacked
 * upwards from the bottom of a page and filled from left to right. A box goes to the line it fills
 * best, else to a new line, else to a new page, and page -1 means it was refused. The results
 * depend on the order of the calls, because earlier boxes decide which lines exist.
 */
#include "gui/fonts/BoxPacker.h"

#include "gui/fonts/GuiFontImageDefinition.h"
#include "gui/fonts/GuiFontManager.h"
#include "render/textures/LTexture.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace BoxPackerTestLocal {

using namespace Ro3;

TEST(BoxPacker, FirstBoxOfEachHeightOpensALineAtTheBottomOfPageZero)
{
    struct Case {
        int32_t width;
        int32_t height;
    };
    const Case cases[] = {{10, 12}, {1, 1}, {30, 44}, {0, 0}, {508, 508}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        GuiFontManager manager(512, 512, 1.0f / 768, 1.0f / 768);
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        const int32_t page = manager.AllocateGlyph(c.width, c.height, x0, y0, x1, y1, u0, v0, u1, v1);
        // The border makes the box 4 pixels taller, and the line gets a tenth more, rounded down
        // and capped at the page. For height 12 that is floor(1.1 x 16) = 17, so the line starts
        // at 495 and the glyph, 2 pixels inside it, at 497. For height 508 the cap gives 512 and
        // the glyph starts at 2.
        const int32_t line = std::min(512, static_cast<int32_t>(std::floor(1.1f * static_cast<float>(c.height + 4))));
        EXPECT_EQ(page, 0);
        EXPECT_EQ(x0, 2);
        EXPECT_EQ(y0, 514 - line);
        EXPECT_EQ(x1, 2 + c.width);
        EXPECT_EQ(y1, 514 - line + c.height);
        EXPECT_FLOAT_EQ(u0, 2.0f / 512);
        EXPECT_FLOAT_EQ(v0, static_cast<float>(514 - line) / 512);
        EXPECT_FLOAT_EQ(u1, static_cast<float>(2 + c.width) / 512);
        EXPECT_FLOAT_EQ(v1, static_cast<float>(514 - line + c.height) / 512);
        ASSERT_EQ(manager.GetPageCount(), 1);
        EXPECT_EQ(manager.GetPageTexture(0)->GetName(), String("fonttex"));
    }
}

TEST(BoxPacker, ABoxFillingLessThanSeventyPercentOfALineOpensANewLineAbove)
{
    struct Case {
        int32_t firstHeight;
        int32_t secondHeight;
        bool sharesLine;
    };
    // Line of 24: 17 / 24 = 0.708 fits, 16 / 24 = 0.667 does not; line of 44: 31 fits, 30 does not.
    const Case cases[] = {{22, 17, true}, {22, 16, false}, {40, 20, false}, {40, 40, true}, {40, 30, false}, {40, 31, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstHeight << " then " << c.secondHeight);
        BoxPacker packer(512, 512);
        const PackedBox first = packer.Allocate(10, c.firstHeight);
        const PackedBox second = packer.Allocate(10, c.secondHeight);
        // The bare packer adds no border, so a first height of 22 gives a line of 24 at y 488. A
        // second box of height 16 then opens a line of 17 at y 471.
        const int32_t firstLine = static_cast<int32_t>(std::floor(1.1f * static_cast<float>(c.firstHeight)));
        EXPECT_EQ(first.y, 512 - firstLine);
        if (c.sharesLine) {
            EXPECT_EQ(second.y, first.y);
            EXPECT_EQ(second.x, 10);
        } else {
            const int32_t secondLine = static_cast<int32_t>(std::floor(1.1f * static_cast<float>(c.secondHeight)));
            EXPECT_EQ(second.x, 0);
            EXPECT_EQ(second.y, first.y - secondLine);
        }
        EXPECT_EQ(packer.GetPageCount(), 1);
    }
}

TEST(BoxPacker, TheBestFittingLineWinsAndAFullLineIsSkipped)
{
    BoxPacker packer(100, 100);
    const PackedBox tall = packer.Allocate(10, 20);   // line of 22 at y 78
    const PackedBox low = packer.Allocate(10, 10);    // line of 11 at y 67
    const PackedBox fits = packer.Allocate(10, 9);    // 9/11 beats 9/22
    EXPECT_EQ(tall.y, 78);
    EXPECT_EQ(low.y, 67);
    EXPECT_EQ(fits.y, 67);
    EXPECT_EQ(fits.x, 10);
    // The low line has 80 pixels left: a box of 81 goes to a new line.
    const PackedBox wide = packer.Allocate(81, 10);
    // Two boxes of width 10 have used up 20 of the 100 pixels. The tall line still has 90 pixels
    // free, but 10 / 22 is below the seventy percent limit, so a new line of 11 opens at 67 - 11 =
    // 56.
    EXPECT_EQ(wide.x, 0);
    EXPECT_EQ(wide.y, 56);
}

TEST(BoxPacker, AFullPageOpensTheNextPageWithItsOwnTexture)
{
    LogCapture log(gLogBoxpacker);
    GuiFontManager manager(512, 512, 1.0f / 768, 1.0f / 768);
    int32_t x0, y0, x1, y1;
    float u0, v0, u1, v1;
    // Boxes of 104 open lines of 114: four fit a page (456), the fifth does not.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(manager.AllocateGlyph(500, 100, x0, y0, x1, y1, u0, v0, u1, v1), 0);
    // The fourth line starts at 512 - 456 = 56, and the border moves the glyph to 58. The 56 rows
    // left above are too few for another line of 114.
    EXPECT_EQ(y0, 512 - 4 * 114 + 2);
    EXPECT_EQ(manager.AllocateGlyph(500, 100, x0, y0, x1, y1, u0, v0, u1, v1), 1);
    EXPECT_EQ(y0, 512 - 114 + 2);
    ASSERT_EQ(manager.GetPageCount(), 2);
    LTexture* second = manager.GetPageTexture(1);
    ASSERT_NE(second, nullptr);
    // Both pages use the same texture name, so it is the pointers that tell them apart.
    EXPECT_NE(second, manager.GetPageTexture(0));
    EXPECT_EQ(second->GetName(), String("fonttex"));
    EXPECT_FALSE(second->IsShared());
    EXPECT_EQ(second->GetTexParams().MinFilter, TexParams::MN_LINEAR);
    EXPECT_EQ(second->GetBlendParams().ApplyMode, BlendParams::AM_MODULATE);
    EXPECT_EQ(second->GetImageDefinition(), manager.GetPageImage(1));
    EXPECT_TRUE(log.Contains("BoxPacker: Creating a new cache page: 1"));
    // Four lines were opened on page 0 and one on page 1.
    EXPECT_EQ(log.Count("BoxPacker: creating a new cache line"), 5);
}

TEST(BoxPacker, BoxesLargerThanAPageAreRejected)
{
    struct Case {
        int32_t width;
        int32_t height;
        int32_t page;
    };
    // With the border, 508 becomes exactly 512 and 509 becomes 513, one too many. A width of -1
    // would become 3 and look valid, so negative sizes must be refused by themselves. A refused
    // box must not leave an empty page behind.
    const Case cases[] = {{508, 10, 0}, {509, 10, -1}, {10, 508, 0}, {10, 509, -1}, {-1, 5, -1}, {5, -3, -1},
                          {100000, 100000, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        GuiFontManager manager(512, 512, 1.0f / 768, 1.0f / 768);
        int32_t x0, y0, x1, y1;
        float u0, v0, u1, v1;
        EXPECT_EQ(manager.AllocateGlyph(c.width, c.height, x0, y0, x1, y1, u0, v0, u1, v1), c.page);
        EXPECT_EQ(manager.GetPageCount(), c.page < 0 ? 0 : 1);
    }
    // Without the border the limit is the page size itself, 64.
    BoxPacker packer(64, 64);
    EXPECT_EQ(packer.Allocate(65, 1).page, -1);
    EXPECT_EQ(packer.GetPageCount(), 0);
}

TEST(BoxPacker, ALineForABoxAlmostAsTallAsAPageStaysInsideThePage)
{
    BoxPacker packer(512, 512);
    // floor(1.1 x 480) = 528 would start above the page.
    const PackedBox box = packer.Allocate(20, 480);
    EXPECT_EQ(box.page, 0);
    EXPECT_EQ(box.y, 0);
    // The line is capped at the page height of 512. A second box fills 480 / 512 = 0.94 of it, so
    // it shares the line and starts where the first one ends.
    const PackedBox next = packer.Allocate(20, 480);
    EXPECT_EQ(next.page, 0);
    EXPECT_EQ(next.x, 20);
}

TEST(BoxPacker, OfLinesWithEqualScoresTheFirstFoundWins)
{
    BoxPacker packer(512, 512);
    // Two lines of height 110, each with 112 pixels left.
    const PackedBox lower = packer.Allocate(400, 100);
    // This box is too wide for the 112 pixels left beside the first, so it opens a second line at
    // 402 - 110 = 292. The box of 100 then scores 100 / 110 on both lines.
    const PackedBox upper = packer.Allocate(400, 100);
    ASSERT_EQ(402, lower.y);
    ASSERT_EQ(292, upper.y);
    const PackedBox box = packer.Allocate(100, 100);
    EXPECT_EQ(402, box.y);
    EXPECT_EQ(400, box.x);
}

TEST(BoxPacker, PastThePageLimitBoxesAreRefusedWithOneLine)
{
    LogCapture log(gLogBoxpacker);
    BoxPacker packer(64, 64);
    packer.SetMaxPages(2);
    // A box of 60 x 60 fills a page.
    EXPECT_EQ(0, packer.Allocate(60, 60).page);
    EXPECT_EQ(1, packer.Allocate(60, 60).page);
    // A line for height 60 would be 66 and is capped at 64, so each page holds one line with 4
    // free pixels at its end. The third box fits on neither page, and the limit of 2 forbids
    // another.
    EXPECT_EQ(-1, packer.Allocate(60, 60).page);
    EXPECT_EQ(-1, packer.Allocate(50, 50).page);
    EXPECT_EQ(2, packer.GetPageCount());
    EXPECT_EQ(1, log.Count("BoxPacker::Allocate: all 2 cache pages are full, box 60 x 60 refused"));
    // The first refusal is logged and later ones stay silent, so a full cache does not flood the
    // log.
    EXPECT_EQ(0, log.Count("box 50 x 50 refused"));
    // Room left on a page is still used.
    EXPECT_EQ(0, packer.Allocate(4, 60).page);
}

} // namespace BoxPackerTestLocal
