/*
 * Checks how a font measures text, caches glyph bitmaps and breaks text into lines. Tests fetch a
 * font from the fixture's manager and compare its answers with each other or with pixel counts
 * divided by 768, the factor between pixels and text units here. Glyph records lead to a page,
 * whose image and texture are read back from the manager. WrapText keeps the state of an open line
 * in variables the caller owns, so several tests pass the same variables through successive calls.
 * The font depends on its manager being alive, which the last test shows by destroying the manager
 * first.
 */
#include "gui/fonts/GuiFont.h"

#include "gui/fonts/FontTestSupport.h"
#include "gui/fonts/GuiFontImageDefinition.h"
#include "gui/fonts/GuiFontManager.h"
#include "render/textures/LTexture.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace GuiFontTestLocal {

using namespace Ro3;
using Ro3Test::FontFixture;

// Googletest builds a new object of this class for each test, so every test starts with its own
// manager and glyph pages, and the glyph and page counts below don't depend on the order in which
// tests run.
class GuiFontTest : public ::testing::Test {
protected:
    Ptr<GuiFont> Font(int32_t style = 0, float size = 0.03f) { return fixture.manager->GetFont("arialblack", style, size); }
    FontFixture fixture;
};

TEST_F(GuiFontTest, OneCharacterMeasuresItsOwnWidth)
{
    Ptr<GuiFont> font = Font();
    ASSERT_TRUE(font);
    // The set mixes wide and narrow letters, punctuation, a digit, the space and an accented
    // letter outside ASCII. The space has to have a positive width as well, since line breaking
    // adds it between words.
    for (wchar_t character : std::wstring(L"AiW.9 \u00e9")) {
        SCOPED_TRACE(static_cast<int>(character));
        EXPECT_FLOAT_EQ(font->MeasureText(std::wstring(1, character)), font->GetCharWidth(character));
        EXPECT_GT(font->GetCharWidthPixel(character), 0);
        EXPECT_FLOAT_EQ(font->GetCharWidth(character), font->GetCharWidthPixel(character) / 768.0f);
    }
    EXPECT_FLOAT_EQ(font->GetLineHeight(), 23.0f / 768);
}

// Kerning belongs to the first character of a pair: the pair width is the advance of the first
// character when the second follows it. The last character of a text has no follower, so it counts
// with its plain width.
TEST_F(GuiFontTest, APairTheFaceKernsIncludesItsKerning)
{
    // Pixel widths are whole numbers, so a small kerning could vanish in rounding. At 0.1 x 768,
    // about 77 pixels, it is likelier to amount to a full pixel than at the default size.
    Ptr<GuiFont> font = Font(0, 0.1f);
    ASSERT_TRUE(font);
    ASSERT_TRUE(font->HasKerning());
    const wchar_t* pairs[] = {L"AV", L"To", L"Ty", L"LT", L"VA", L"Yo", L"P.", L"F,", L"Te", L"AT"};
    int kerned = 0;
    for (const wchar_t* pair : pairs) {
        SCOPED_TRACE(testing::Message() << static_cast<char>(pair[0]) << static_cast<char>(pair[1]));
        const std::wstring text(pair);
        const float measured = font->MeasureText(text);
        // GetPairWidth takes the following character first and the preceding one second, so the
        // text's indices appear reversed. Swapping them would measure the second letter as if it
        // came before the first.
        EXPECT_FLOAT_EQ(measured, font->GetPairWidth(text[1], text[0]) + font->GetCharWidth(text[1]));
        const int32_t pairPixels = font->GetPairWidthPixel(text[1], text[0]);
        const int32_t plainPixels = font->GetCharWidthPixel(text[0]);
        // Kerning may leave a listed pair unchanged but must not widen it. The count then asks for
        // at least one pair that really became narrower, so the test can't pass on a font that
        // ignores kerning.
        EXPECT_LE(pairPixels, plainPixels);
        kerned += pairPixels < plainPixels ? 1 : 0;
    }
    EXPECT_GT(kerned, 0);
}

TEST_F(GuiFontTest, MeasureTextRangesCountFromEitherEndAndStayInsideTheText)
{
    Ptr<GuiFont> font = Font();
    const std::wstring text = L"Hello";
    const float whole = font->MeasureText(text);
    // The width of H before e, not of H alone. A range that stops after H still includes the
    // kerning towards the character beyond it, so this is the expected value for a one-character
    // range at the start.
    const float first = font->GetPairWidth(L'e', L'H');
    const float last = font->GetCharWidth(L'o');
    struct Case {
        int32_t start;
        int32_t count;
        float expected;
    };
    // A count of 0 means up to the end, and a negative start counts back from the end, so -1
    // starts at the o. A negative count leaves off that many characters: 0, -4 keeps 5 - 4 = 1
    // character, the H. Values beyond the text are clamped, so -100 starts at 0 and a count of 100
    // stops at the end, while a start of 7 or a count of -100 leaves nothing and gives 0.
    const Case cases[] = {{0, 0, whole},         {0, 1, first},        {-1, 0, last},        {4, 1, last},
                          {0, -4, first},        {0, 100, whole},      {-100, 0, whole},     {7, 0, 0.0f},
                          {0, -100, 0.0f},       {2, -2, font->GetPairWidth(L'o', L'l')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ", " << c.count);
        EXPECT_FLOAT_EQ(font->MeasureText(text, c.start, c.count), c.expected);
    }
}

TEST_F(GuiFontTest, PrecachingRendersThePrintableAsciiGlyphsIntoOnePage)
{
    Ptr<GuiFont> font = Font();
    // The codes 33 to 126, printable ASCII without the space, are 94 characters. They are present
    // before any glyph has been asked for.
    EXPECT_EQ(font->GetGlyphCount(), 94);
    EXPECT_EQ(font->GetTextureCount(), 1);
    EXPECT_EQ(fixture.manager->GetPageCount(), 1);
    GuiGlyph glyph;
    ASSERT_TRUE(font->GetGlyph(glyph, L'M'));
    EXPECT_EQ(glyph.page, 0);
    EXPECT_GT(glyph.width, 0);
    EXPECT_EQ(glyph.width, glyph.bitmapWidth);
    EXPECT_EQ(glyph.height, glyph.bitmapRows);
    // Texture coordinates are fractions of a page 512 pixels wide and high, so multiplying their
    // difference by 512 must give back the bitmap's size, with no border included.
    EXPECT_FLOAT_EQ((glyph.uRight - glyph.uLeft) * 512, static_cast<float>(glyph.width));
    EXPECT_FLOAT_EQ((glyph.vBottom - glyph.vTop) * 512, static_cast<float>(glyph.height));
    EXPECT_GT(glyph.top, 0);
    EXPECT_GT(glyph.advanceX, 0);
    // The glyph's pixels are white with its coverage in alpha, and its
    // border stays transparent.
    const std::vector<uint8_t>& pixels = fixture.manager->GetPageImage(0)->GetPixels();
    // The product can land just below a whole number in floating point. Rounding finds the right
    // pixel where a plain cast could be one too small.
    const int32_t x0 = static_cast<int32_t>(std::lround(glyph.uLeft * 512));
    const int32_t y0 = static_cast<int32_t>(std::lround(glyph.vTop * 512));
    int32_t covered = 0;
    for (int32_t y = y0; y < y0 + glyph.height; ++y)
        for (int32_t x = x0; x < x0 + glyph.width; ++x) {
            // Pixels take four bytes each in rows of 512, so the byte offset is (y x 512 + x) x 4,
            // with alpha at offset 3.
            const uint8_t* pixel = &pixels[(static_cast<size_t>(y) * 512 + x) * 4];
            EXPECT_EQ(pixel[0], 255);
            covered += pixel[3] > 0 ? 1 : 0;
        }
    // More than a quarter of the box must have some coverage, which rules out an empty or nearly
    // empty bitmap without fixing the exact shape.
    EXPECT_GT(covered, glyph.width * glyph.height / 4);
    // This walks the row just above the glyph, two pixels further out on both sides, so a
    // neighbour packed too closely would show up as a nonzero alpha.
    for (int32_t x = x0 - 2; x < x0 + glyph.width + 2; ++x)
        EXPECT_EQ(pixels[(static_cast<size_t>(y0 - 1) * 512 + x) * 4 + 3], 0);
    // Starting at -1 makes the later check for 0 prove that the call wrote the page number.
    int32_t page = -1;
    EXPECT_EQ(font->GetFontTexture(L'M', page), fixture.manager->GetPageTexture(0));
    EXPECT_EQ(page, 0);
}

// Records are kept per glyph of the face, not per character code, so different codes can lead to
// the same record without raising the glyph count.
TEST_F(GuiFontTest, CharactersOfOneGlyphShareOneRecord)
{
    Ptr<GuiFont> font = Font();
    const int32_t before = font->GetGlyphCount();
    GuiGlyph a;
    GuiGlyph beyond;
    ASSERT_TRUE(font->GetGlyph(a, L'A'));
    // Characters are looked up by their 16-bit code.
    ASSERT_TRUE(font->GetGlyph(beyond, static_cast<wchar_t>(0x10041)));
    EXPECT_EQ(beyond.glyphIndex, a.glyphIndex);
    EXPECT_EQ(font->GetGlyphCount(), before);
    // Two characters the face lacks share its missing-glyph record.
    GuiGlyph first;
    GuiGlyph second;
    // The first missing character creates the record for glyph 0, and the second finds it there.
    // That is why the count rises by one for two characters.
    ASSERT_TRUE(font->GetGlyph(first, static_cast<wchar_t>(0xE000)));
    ASSERT_TRUE(font->GetGlyph(second, static_cast<wchar_t>(0xE001)));
    EXPECT_EQ(first.glyphIndex, 0);
    EXPECT_EQ(second.glyphIndex, 0);
    EXPECT_EQ(font->GetGlyphCount(), before + 1);
}

TEST_F(GuiFontTest, GlyphsLargerThanAPageAreUndefinedAndLoggedOnce)
{
    // The capture has to exist before the font is requested, so that a message logged while
    // loading or precaching is counted too.
    LogCapture log(gLogGui);
    // 600 pixels: "W" is wider than a page, "?" fits.
    Ptr<GuiFont> font = Font(1, 600.0f / 768);
    ASSERT_TRUE(font);
    GuiGlyph glyph;
    EXPECT_FALSE(font->GetGlyph(glyph, L'W'));
    EXPECT_EQ(font->GetCharWidthPixel(L'W'), 0);
    // The value 7 is a marker: when there is no texture, the call must leave the caller's page
    // number untouched.
    int32_t page = 7;
    EXPECT_EQ(font->GetFontTexture(L'W', page), nullptr);
    EXPECT_EQ(page, 7);
    EXPECT_TRUE(font->GetGlyph(glyph, L'?'));
    // W has been asked for three times by now, through its glyph, width and texture, yet one
    // message is expected. The count is read before the huge font is created, so that font can't
    // affect it.
    EXPECT_EQ(log.Count("larger than a cache page"), 1);
    // Absurd sizes load, and every glyph is refused without rendering.
    Ptr<GuiFont> huge = Font(2, 1.0e9f);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->MeasureText(L"Anytext"), 0.0f);
    EXPECT_EQ(huge->GetGlyphCount(), 0);
}

TEST_F(GuiFontTest, WrapTextBreaksLinesAsTheTableSays)
{
    Ptr<GuiFont> font = Font();
    const float space = font->GetCharWidth(L' ');
    const float a = font->GetCharWidth(L'a');
    const float oneTwo = font->MeasureText(L"one") + space + font->MeasureText(L"two");
    // The last field is the expected lines; the three before it describe the line that is already
    // open when the text arrives: its width, its word count and whether it ended with a space.
    // Zero, zero and false mean a fresh line.
    struct Case {
        const wchar_t* text;
        float maxWidth;
        float lineWidth;
        int32_t words;
        bool endedWithSpace;
        std::vector<std::wstring> lines;
    };
    // A break at the end opens one more, empty line, and an empty text still yields one line.
    // Blanks after a break are dropped. With room for 3.5 letters, ten letters split 3 + 3 + 3 +
    // 1. The added 0.0001 keeps rounding from pushing out a text that should just fit; in the
    // longword case the open line's 0.01 exceeds that slack, so the word moves down.
    const Case cases[] = {
        {L"word<br/>", 1.0f, 0.0f, 0, false, {L"word", L""}},
        {L"", 1.0f, 0.0f, 0, false, {L""}},
        {L"one two three", oneTwo + 0.0001f, 0.0f, 0, false, {L"one two", L"three"}},
        {L"one<br/>  two", 1.0f, 0.0f, 0, false, {L"one", L"two"}},
        {L"aaaaaaaaaa", 3.5f * a, 0.0f, 0, false, {L"aaa", L"aaa", L"aaa", L"a"}},
        // A continued line whose first word does not fit closes with an empty line.
        {L" longword", font->MeasureText(L"longword") + 0.0001f, 0.01f, 1, true, {L"", L"longword"}},
        // A continued line whose first word fits gets it with its space.
        {L" go", 1.0f, 0.01f, 1, false, {L" go"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + std::wcslen(c.text)));
        std::vector<std::wstring> lines;
        // WrapText updates these in place, so the constant table entries are copied first.
        float lineWidth = c.lineWidth;
        int32_t words = c.words;
        bool endedWithSpace = c.endedWithSpace;
        const float height = font->WrapText(c.text, c.maxWidth, lines, lineWidth, &words, endedWithSpace);
        EXPECT_EQ(lines, c.lines);
        // The height covers all returned lines, empty ones included.
        EXPECT_FLOAT_EQ(height, font->GetLineHeight() * static_cast<float>(c.lines.size()));
    }
}

// A word wider than the line is cut into pieces that fill the line, whether
// it starts the text or follows other words; the piece it ends with stays
// open for the words after it.
TEST_F(GuiFontTest, WrapTextCutsAWordWiderThanTheLineWhereverItStands)
{
    Ptr<GuiFont> font = Font();
    const float space = font->GetCharWidth(L' ');
    const float a = font->GetCharWidth(L'a');
    // Half a letter of slack makes the cut clear: four letters fit and a fifth does not, whatever
    // the rounding. Ten letters therefore split 4 + 4 + 2 and leave a line two letters wide.
    const float fourAndAHalf = 4.5f * a;
    // Exactly the width of four letters, to pin the limit as inclusive: a word as wide as the line
    // stays whole, and after a short word it moves down instead of being cut.
    const float exact = font->MeasureText(L"aaaa");
    struct Case {
        const char* name;
        const wchar_t* text;
        float maxWidth;
        // The open line the text continues (width, words, ended with a space).
        float lineWidth;
        int32_t words;
        bool endedWithSpace;
        std::vector<std::wstring> lines;
        // The width of the line left open at the end.
        float endWidth;
    };
    // In the case with 5.5 letters of room, seven letters split 5 + 2. The remaining two stay
    // open, so the next word joins them as "aa aa", four letters and a space wide. A long word
    // after a short one starts on a new line rather than filling the rest of the old one.
    const Case cases[] = {
        {"long word first", L"aaaaaaaaaa", fourAndAHalf, 0.0f, 0, false, {L"aaaa", L"aaaa", L"aa"}, 2.0f * a},
        {"long word after a short one", L"aa aaaaaaaaaa", fourAndAHalf, 0.0f, 0, false,
         {L"aa", L"aaaa", L"aaaa", L"aa"}, 2.0f * a},
        {"two long words", L"aaaaaaaaaa aaaaaaa", fourAndAHalf, 0.0f, 0, false,
         {L"aaaa", L"aaaa", L"aa", L"aaaa", L"aaa"}, 3.0f * a},
        {"short word after a cut one", L"aaaaaaa aa", 5.5f * a, 0.0f, 0, false, {L"aaaaa", L"aa aa"},
         4.0f * a + space},
        {"long word after the caller's open line", L" aaaaaaaaaa", fourAndAHalf, 0.01f, 1, true,
         {L"", L"aaaa", L"aaaa", L"aa"}, 2.0f * a},
        {"word exactly the width alone", L"aaaa", exact, 0.0f, 0, false, {L"aaaa"}, exact},
        {"word exactly the width after a short one", L"aa aaaa", exact, 0.0f, 0, false, {L"aa", L"aaaa"}, exact},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> lines;
        float lineWidth = c.lineWidth;
        int32_t words = c.words;
        bool endedWithSpace = c.endedWithSpace;
        const float height = font->WrapText(c.text, c.maxWidth, lines, lineWidth, &words, endedWithSpace);
        EXPECT_EQ(lines, c.lines);
        for (const std::wstring& line : lines)
            EXPECT_LE(font->MeasureText(line), c.maxWidth) << std::string(line.begin(), line.end());
        // The running width is a sum of floats, so it is compared with a small tolerance instead
        // of exactly.
        EXPECT_NEAR(lineWidth, c.endWidth, 0.0001f);
        EXPECT_FLOAT_EQ(height, font->GetLineHeight() * static_cast<float>(c.lines.size()));
    }
}

TEST_F(GuiFontTest, WrapTextCarriesTheOpenLineToTheNextText)
{
    Ptr<GuiFont> font = Font();
    std::vector<std::wstring> lines;
    float lineWidth = 0.0f;
    int32_t words = 0;
    bool endedWithSpace = false;
    // The trailing blank stays in the line and is reported through endedWithSpace, which tells the
    // next call that the words are already separated.
    font->WrapText(L"Race time ", 1.0f, lines, lineWidth, &words, endedWithSpace);
    EXPECT_EQ(lines, std::vector<std::wstring>({L"Race time "}));
    EXPECT_TRUE(endedWithSpace);
    EXPECT_EQ(words, 2);
    EXPECT_GT(lineWidth, font->MeasureText(L"Race time") - 0.0001f);
    // Only the output is cleared. The width, word count and space flag stay, as they are what
    // joins the next text to this line.
    lines.clear();
    font->WrapText(L"1:02.34", 1.0f, lines, lineWidth, &words, endedWithSpace);
    EXPECT_EQ(lines, std::vector<std::wstring>({L"1:02.34"}));
    // The count goes on from the two words of the first text, and the returned line holds just the
    // new piece, without a second space in front.
    EXPECT_EQ(words, 3);
    EXPECT_FALSE(endedWithSpace);
}

// A text of blanks alone between two others (the gap after a bold time in a
// chat line) keeps the words apart: "12:02 Race", never "12:02Race".
TEST_F(GuiFontTest, ABlankTextBetweenTwoTextsKeepsTheirWordsApart)
{
    Ptr<GuiFont> font = Font();
    std::vector<std::vector<std::wstring>> pieces;
    float lineWidth = 0.0f;
    int32_t words = 0;
    bool endedWithSpace = false;
    // The line state is declared outside the loop and carried through all three calls, while each
    // call gets its own list of lines.
    for (const wchar_t* text : {L"12:02", L"   ", L"Race at eight?"}) {
        pieces.emplace_back();
        font->WrapText(text, 1.0f, pieces.back(), lineWidth, &words, endedWithSpace);
    }
    std::wstring line;
    for (const std::vector<std::wstring>& piece : pieces) {
        // The width of 1.0 has room for everything, so each text must give a single piece;
        // otherwise joining the front pieces would lose text.
        ASSERT_EQ(piece.size(), 1u);
        line += piece.front();
    }
    // Three blanks become one space in the joined line. The test doesn't fix which piece carries
    // it, just that the sum of the pieces and the running width agree.
    EXPECT_EQ(line, L"12:02 Race at eight?");
    EXPECT_NEAR(lineWidth, font->MeasureText(L"12:02 Race at eight?"), 0.0001f);
}

TEST_F(GuiFontTest, AFontWhoseManagerWentIsNoLongerLoaded)
{
    Ptr<GuiFont> font = Font();
    ASSERT_TRUE(font->IsLoaded());
    // The font pointer keeps the font object alive but not the manager, so calls after this must
    // fail softly, even for characters rendered earlier.
    fixture.manager.reset();
    EXPECT_FALSE(font->IsLoaded());
    EXPECT_EQ(font->GetCharWidthPixel(L'A'), 0);
    GuiGlyph glyph;
    EXPECT_FALSE(font->GetGlyph(glyph, L'Z'));
}

} // namespace GuiFontTestLocal
