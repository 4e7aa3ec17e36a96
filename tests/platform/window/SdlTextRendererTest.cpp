/*
 * Checks text measuring, wrapping and drawing by looking at the pixels that result. Black text is
 * drawn into a box on a white surface held in memory, and a pixel count then separates ink inside
 * the box from ink outside it. Apart from the missing-font case, the renderer tests open the
 * default font at size 15 first and stop at once if that fails. Expected widths are loose bounds
 * or come from the renderer's own measuring, so they do not depend on exact glyph shapes.
 */
#include "platform/window/SdlTextRenderer.h"

#include "platform/window/SdlMessageBox.h"

#include <gtest/gtest.h>

#include <string>

namespace SdlTextRendererTestLocal {

using Ro3::SdlTextRenderer;

namespace {
SDL_Surface* WhiteSurface(int width, int height)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_XRGB8888);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 255, 255, 255));
    return surface;
}

// Pixels darker than mid grey inside and outside a rectangle.
void CountInk(SDL_Surface* surface, const SDL_Rect& box, int& inside, int& outside)
{
    // Counts start from zero in each call, so a caller may reuse a variable.
    inside = 0;
    outside = 0;
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            Uint32 value = 0;
            // Rows are stepped by pitch, which may be larger than width * 4. Copying the four
            // bytes avoids an unaligned read.
            SDL_memcpy(&value, static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * 4, 4);
            Uint8 r, g, b;
            SDL_GetRGB(value, surface->format, &r, &g, &b);
            // Text is black on white, so red alone tells ink from paper; faint smoothed edges
            // count as paper.
            if (r >= 128)
                continue;
            const SDL_Point point = {x, y};
            (SDL_PointInRect(&point, &box) ? inside : outside) += 1;
        }
    }
}
} // namespace

TEST(SdlTextRenderer, MissingFontFailsWithAReason)
{
    SdlTextRenderer text;
    std::string error;
    EXPECT_FALSE(text.Open("/nonexistent/font.ttf", 15, error));
    EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);
    EXPECT_FALSE(text.IsOpen());
    // Without a font a line measures 0 instead of failing.
    EXPECT_EQ(text.MeasureLine("abc"), 0);
}

TEST(SdlTextRenderer, MeasuresAndDrawsInsideItsBox)
{
    SdlTextRenderer text;
    std::string error;
    ASSERT_TRUE(text.Open(SdlTextRenderer::kDefaultFontPath, 15, error)) << error;
    EXPECT_GE(text.GetLineHeight(), 15);
    EXPECT_GT(text.GetAscent(), 8);
    const int hello = text.MeasureLine("Hello");
    EXPECT_GT(hello, 20);
    EXPECT_LT(hello, 60);
    EXPECT_GT(text.MeasureLine("Hello, world"), hello);
    EXPECT_EQ(text.MeasureLine(""), 0);

    SDL_Surface* surface = WhiteSurface(200, 80);
    const SDL_Rect box = {20, 10, 100, 40};
    // The literal is split before the 'e', which would otherwise be read as another digit of the
    // hex escape \x9F.
    const std::string sentence = "Gr\xC3\xBC\xC3\x9F" "e aus einem langen Satz";
    const size_t lines = text.WrapLines(sentence, box.w).size();
    EXPECT_GE(lines, 2u);
    EXPECT_EQ(text.Draw(surface, box, sentence, {0, 0, 0, 255}), static_cast<int>(lines) * text.GetLineHeight());
    int inside = 0;
    int outside = 0;
    CountInk(surface, box, inside, outside);
    EXPECT_GT(inside, 30);
    EXPECT_EQ(outside, 0);
    SDL_FreeSurface(surface);
}

TEST(SdlTextRenderer, WrapsAtBlanksAndLineFeeds)
{
    SdlTextRenderer text;
    std::string error;
    ASSERT_TRUE(text.Open(SdlTextRenderer::kDefaultFontPath, 15, error)) << error;
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> lines;
    };
    // Measured, so that two words fit exactly and a third must wrap.
    const int word = text.MeasureLine("word word");
    // Width 0 turns off wrapping at blanks and leaves line feeds as breaks. Empty text still gives
    // one empty line.
    const Case cases[] = {
        {"word word word", 0, {"word word word"}},
        {"word word word", word, {"word word", "word"}},
        {"a\nb", 0, {"a", "b"}},
        {"Remaining 1:35\n2 KB/s", 0, {"Remaining 1:35", "2 KB/s"}},
        {"", 100, {""}},
        // A word wider than the box stands alone.
        {"x Incomprehensibilities y", 30, {"x", "Incomprehensibilities", "y"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text.WrapLines(c.text, c.width), c.lines) << c.text;
}

TEST(SdlTextRenderer, CentredLinesSitInTheMiddle)
{
    SdlTextRenderer text;
    std::string error;
    ASSERT_TRUE(text.Open(SdlTextRenderer::kDefaultFontPath, 15, error)) << error;
    SDL_Surface* surface = WhiteSurface(140, 26);
    text.Draw(surface, {0, 0, 140, 26}, "Skip", {0, 0, 0, 255}, true);
    const int width = text.MeasureLine("Skip");
    int left = 0;
    int outside = 0;
    // The strip stops two pixels short of the text: a width of 30 would give 55 - 2 = 53 columns
    // without ink.
    CountInk(surface, {0, 0, (140 - width) / 2 - 2, 26}, left, outside);
    EXPECT_EQ(left, 0);
    int middle = 0;
    CountInk(surface, {(140 - width) / 2, 0, width, 26}, middle, outside);
    EXPECT_GT(middle, 10);
    SDL_FreeSurface(surface);
}

TEST(SdlMessageBox, WithoutVideoNothingIsShownOrMeasured)
{
    SDL_Rect bounds{};
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        EXPECT_FALSE(Ro3::SdlMessageBox::GetUsableDisplayBounds(bounds));
    }
}

} // namespace SdlTextRendererTestLocal
