/*
 * Checks how a text element splits markup into runs of one colour and style and lays the runs out
 * as lines. Each test owns a TextScope, whose Make builds an element from XML and, unless told
 * otherwise, lays it out once, so text, runs, lines and height can be read straight away. The
 * scope owns those elements, which keeps the raw pointers valid until the test ends. Tests that
 * need ids or tokens load a small dialog over a GuiStack instead; there the first ScaleWidth
 * splits the text into runs. Many checks run again after a further ScaleWidth, because a new
 * layout must not change how the text is read.
 */
#include "gui/text/GuiText.h"

#include "app/application/SessionErrors.h"
#include "core/system/LogCategories.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/fonts/GuiFont.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiSystem.h"
#include "gui/text/GuiTextTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace GuiTextTestLocal {

using namespace Ro3;
using Ro3TextTest::TextScope;

// These equal the colours that TextGuiDocument defines as "text", "red" and "emphasis". They are
// compared exactly, so a changed rgb value there has to be repeated here.
const ColorRGBA kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const ColorRGBA kRed(1.0f, 0.0f, 0.0f, 1.0f);
const ColorRGBA kYellow(1.0f, 1.0f, 0.0f, 1.0f);

// The part of a TextRun that the markup alone decides; lines, height and node depend on the layout
// and are tested elsewhere. Bold counts 1 and italics 2, so both together give 3. Emphasis is 4
// and replaces the others: bold with emphasis is 4, not 5.
struct RunSpec {
    std::wstring text;
    int32_t style;
    ColorRGBA color;
};

TEST(GuiText, MarkupSplitsTheTextIntoRunsOfOneColourAndStyle)
{
    struct Case {
        const wchar_t* markup;
        std::vector<RunSpec> runs;
        std::wstring text;
    };
    // The last field is the text of all runs joined, with the tags that were understood taken out.
    // A "<br/>" is not taken out: it stays in the run and in the text, and becomes a line break
    // only when lines are made.
    const Case cases[] = {
        {L"one<br/>two", {{L"one<br/>two", 0, kWhite}}, L"one<br/>two"},
        {L"a <b>bold</b> end", {{L"a ", 0, kWhite}, {L"bold", 1, kWhite}, {L" end", 0, kWhite}}, L"a bold end"},
        // Closing tags never take a counter below 0.
        {L"</b></b><b>x", {{L"x", 1, kWhite}}, L"x"},
        {L"<i>it</i><b><i>both</i></b>", {{L"it", 2, kWhite}, {L"both", 3, kWhite}}, L"itboth"},
        {L"<red>hot</red> cold", {{L"hot", 0, kRed}, {L" cold", 0, kWhite}}, L"hot cold"},
        // Emphasis beats bold and takes the emphasis colour.
        {L"<b><e>loud</e></b>", {{L"loud", 4, kYellow}}, L"loud"},
        // A bold tag inside a colour ends the colour.
        {L"<red>a<b>b</b>c</red>", {{L"a", 0, kRed}, {L"b", 1, kWhite}, {L"c", 0, kWhite}}, L"abc"},
        // A "<" without a ">" after it ends the tags; a ">" before a "<" is text.
        {L"a > b <c", {{L"a > b <c", 0, kWhite}}, L"a > b <c"},
        {L"x<y", {{L"x<y", 0, kWhite}}, L"x<y"},
        {L"<>lone<", {{L"lone<", 0, kWhite}}, L"lone<"},
        {L"<b>open", {{L"open", 1, kWhite}}, L"open"},
    };
    TextScope texts;
    // One element serves all cases, so SetText has to start its tag counters afresh. The third
    // case leaves a bold tag open, and the fourth still expects its first run to be plain italics
    // (2, not 3).
    GuiText* text = texts.Make("<p width=\"1\" height=\"0.5\"/>");
    for (const Case& c : cases) {
        // Copying wide characters into a narrow string cuts each one to a char, which loses
        // nothing here because the samples are plain ASCII.
        SCOPED_TRACE(std::string(c.markup, c.markup + std::wcslen(c.markup)));
        text->SetText(c.markup, false);
        EXPECT_EQ(text->GetText(), c.text);
        const std::vector<TextRun>& runs = text->GetRuns();
        // This has to stop the test on a mismatch, since the loop indexes both lists by the same
        // number.
        ASSERT_EQ(runs.size(), c.runs.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.runs[i].text);
            EXPECT_EQ(runs[i].style, c.runs[i].style);
            EXPECT_EQ(runs[i].color, c.runs[i].color);
        }
    }
}

TEST(GuiText, ALineBreakGivesOneRunOfTwoLines)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width=\"1\" height=\"0.5\">first<br/>second</p>");
    ASSERT_EQ(text->GetRuns().size(), 1u);
    // The run's text keeps the "<br/>", while its lines hold the two parts without it.
    EXPECT_EQ(text->GetRuns()[0].lines, std::vector<std::wstring>({L"first", L"second"}));
    EXPECT_EQ(text->GetLineCount(), 2u);
}

TEST(GuiText, LinesShowsThatManyLinesFromTheFirstLineOn)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width=\"1\" height=\"0.5\" lines=\"2\">a<br/>b<br/>c<br/>d<br/>e</p>");
    ASSERT_EQ(text->GetRuns().size(), 1u);
    // The line count covers the whole text, 5, whatever the limit of 2 lets through; only the
    // run's own lines are cut to the limit.
    EXPECT_EQ(text->GetLineCount(), 5u);
    EXPECT_EQ(text->GetMaxLines(), 2u);
    EXPECT_EQ(text->GetRuns()[0].lines, std::vector<std::wstring>({L"a", L"b"}));
    text->SetFirstLine(3);
    EXPECT_EQ(text->GetFirstLine(), 3u);
    // The lines scrolled past come back as empty ones at the end: 2 shown lines plus 3 empty ones
    // make 5. The run therefore stays 5 font sizes high, although only "d" and "e" have any text.
    EXPECT_EQ(text->GetRuns()[0].lines, std::vector<std::wstring>({L"d", L"e", L"", L"", L""}));
    EXPECT_FLOAT_EQ(text->GetRuns()[0].height, 5 * text->GetFontSize());
}

TEST(GuiText, TheVisibleLinesAreTheLimitOrEveryLineWithoutOne)
{
    TextScope texts;
    // With a limit, the visible count is the limit even when the text is shorter: 3 lines under a
    // limit of 9 give 9. Without a limit it is the line count.
    const struct {
        const char* xml;
        uint32_t lines;
        uint32_t visible;
    } cases[] = {
        {"<p width=\"1\" height=\"0.5\" lines=\"2\">a<br/>b<br/>c<br/>d<br/>e</p>", 5, 2},
        {"<p width=\"1\" height=\"0.5\" lines=\"9\">a<br/>b<br/>c</p>", 3, 9},
        {"<p width=\"1\" height=\"0.5\">a<br/>b<br/>c<br/>d</p>", 4, 4},
        {"<p width=\"1\" height=\"0.5\">a</p>", 1, 1},
    };
    for (const auto& c : cases) {
        GuiText* text = texts.Make(c.xml);
        EXPECT_EQ(text->GetLineCount(), c.lines) << c.xml;
        EXPECT_EQ(text->GetVisibleLineCount(), c.visible) << c.xml;
        // Scrolling changes what is shown, not how much fits.
        text->SetFirstLine(1);
        // The first line moves to 1, yet the count stays as it was: for the first case it is still
        // 2 and not the 4 lines that are left.
        EXPECT_EQ(text->GetVisibleLineCount(), c.visible) << c.xml;
    }
}

TEST(GuiText, RunsContinueTheLineThePreviousRunEndedOn)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width=\"1\" height=\"0.5\"/>");
    text->SetText(L"Time: <red>1:02.34</red> s", false);
    const std::vector<TextRun>& runs = text->GetRuns();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].lines, std::vector<std::wstring>({L"Time: "}));
    EXPECT_EQ(runs[1].lines, std::vector<std::wstring>({L"1:02.34"}));
    // The space before the last run's word stays with it.
    EXPECT_EQ(runs[2].lines, std::vector<std::wstring>({L" s"}));
    // Three runs with one line each still make a single line, because the second and third go on
    // where the run before them ended. Adding up the sizes of the runs' lines would give 3.
    EXPECT_EQ(text->GetLineCount(), 1u);
    // A line break stays in its run and ends the line the run continued.
    text->SetText(L"Time: <red>1:02.34</red><br/>next", false);
    ASSERT_EQ(text->GetRuns().size(), 3u);
    EXPECT_EQ(text->GetRuns()[2].text, L"<br/>next");
    // The empty first entry is the rest of the line that the red run ended on, and "next" starts a
    // new one. That gives 2 lines in all: "Time: 1:02.34" and "next".
    EXPECT_EQ(text->GetRuns()[2].lines, std::vector<std::wstring>({L"", L"next"}));
    EXPECT_EQ(text->GetLineCount(), 2u);
}

// A name too long for its place stays on one line, cut with an ellipsis to
// what fits: not wrapped inside its word, not drawn past the element.
TEST(GuiText, WithTheEllipsisALongTextIsCutToOneLineThatFits)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width=\"0.15\" ellipsis=\"yes\"/>");
    ASSERT_TRUE(text->GetEllipsis());
    Ptr<GuiFont> font = text->GetFont();
    ASSERT_TRUE(font);
    // The flag says whether the name is expected to fit uncut in the width of 0.15. The samples
    // cover a short name, a long single word, a name with a space and a row of wide letters.
    struct Case {
        const wchar_t* name;
        bool whole;
    };
    const Case cases[] = {
        {L"Anna", true},
        {L"Konstantin_Oberhofer", false},
        {L"Bartholomew Castelli-Wasserfallner", false},
        {L"WWWWWWWWWWWWWWWWWWWW", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::wcslen(c.name)));
        text->SetPlainText(c.name, false);
        ASSERT_EQ(text->GetRuns().size(), 1u);
        const std::vector<std::wstring>& lines = text->GetRuns()[0].lines;
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(text->GetLineCount(), 1u);
        // MeasureText and GetWidth use the same unit, so the cut line, ellipsis included, can be
        // compared directly with the element's width.
        EXPECT_LE(font->MeasureText(lines[0]), text->GetWidth());
        if (c.whole) {
            EXPECT_EQ(lines[0], c.name);
            continue;
        }
        // The ellipsis and at least one character of the name: without the second, kept would be
        // empty and kept.back() below would have no character to read.
        ASSERT_GE(lines[0].size(), 2u);
        EXPECT_EQ(lines[0].back(), L'\u2026');
        const std::wstring kept = lines[0].substr(0, lines[0].size() - 1);
        // What stands before the ellipsis must be an unchanged beginning of the name, so the cut
        // takes characters from the end only.
        EXPECT_EQ(std::wstring(c.name).compare(0, kept.size(), kept), 0) << "the start of the name";
        EXPECT_NE(kept.back(), L' ');
        // One more character of the name would not have fitted.
        const std::wstring longer = std::wstring(c.name).substr(0, kept.size() + 1) + L"\u2026";
        EXPECT_GT(font->MeasureText(longer), text->GetWidth());
    }
    // Laid out again on another width, the text is cut anew.
    text->SetPlainText(L"Konstantin_Oberhofer", false);
    // The width grows to 0.15 * 5 = 0.75, and the whole name returns. The cut therefore has to
    // start from the full text and not from the shortened line of the layout before.
    text->ScaleWidth(5.0f);
    EXPECT_EQ(text->GetRuns()[0].lines, std::vector<std::wstring>({L"Konstantin_Oberhofer"}));
    // Without the ellipsis the same name wraps, broken inside its word.
    GuiText* wrapping = texts.Make("<p width=\"0.15\"/>");
    wrapping->SetPlainText(L"Konstantin_Oberhofer", false);
    EXPECT_GT(wrapping->GetLineCount(), 1u);
}

TEST(GuiText, ShortenToWidthKeepsWhatFitsAndEndsInAnEllipsis)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width=\"1\"/>");
    Ptr<GuiFont> font = text->GetFont();
    ASSERT_TRUE(font);
    // The width is measured from the word itself, so the next check sits right on the limit: a
    // text exactly as wide as its place counts as fitting and gets no ellipsis.
    const float width = font->MeasureText(L"Konstantin");
    EXPECT_EQ(GuiText::ShortenToWidth(L"Konstantin", width, *font), L"Konstantin");
    // An empty text stays empty even at width 0. The lone ellipsis at the end of this test is for
    // a text that had something to lose.
    EXPECT_EQ(GuiText::ShortenToWidth(L"", 0.0f, *font), L"");
    // The ellipsis needs room as well, so at the width of "Konstantin" not all of that word can
    // stay in front of it.
    const std::wstring cut = GuiText::ShortenToWidth(L"Konstantin Oberhofer", width, *font);
    EXPECT_LE(font->MeasureText(cut), width);
    EXPECT_EQ(cut.back(), L'\u2026');
    // No space before the ellipsis.
    EXPECT_EQ(GuiText::ShortenToWidth(L"Ab cdefgh", font->MeasureText(L"Ab \u2026"), *font), L"Ab\u2026");
    // Nothing fits: the ellipsis alone.
    EXPECT_EQ(GuiText::ShortenToWidth(L"Konstantin", 0.0f, *font), L"\u2026");
}

TEST(GuiText, AnEmptyTextIsOneFontSizeHigh)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width=\"0.5\" height=\"0\"/>");
    EXPECT_EQ(text->GetText(), L"");
    // A height of 0 in the XML is raised to one font size, so an element without text still takes
    // up a line in its layout.
    EXPECT_FLOAT_EQ(text->GetHeight(), text->GetFontSize());
    EXPECT_GT(text->GetFontSize(), 0.0f);
}

TEST(GuiText, TheFontSizeIsCutToWholePixelsAndScaled)
{
    TextScope texts;
    GuiText* plain = texts.Make("<p width=\"0.5\"/>");
    // The document's size is 0.03 of a window 768 pixels high: 0.03 * 768 = 23.04, which is cut to
    // 23. The scaled element gives 0.02 * 2 * 768 = 30.72, which becomes 30, where rounding to the
    // nearest would give 31.
    EXPECT_FLOAT_EQ(plain->GetFontSize(), 23.0f / 768);
    GuiText* scaled = texts.Make("<p width=\"0.5\" fontSize=\"0.02\" scale=\"2\"/>");
    EXPECT_FLOAT_EQ(scaled->GetFontSize(), 30.0f / 768);
    ASSERT_TRUE(scaled->GetFont());
    EXPECT_EQ(scaled->GetFont()->GetPixelSize(), 30);
}

TEST(GuiText, AShrinkingCaptionTooTallForItsBoxGetsASmallerFont)
{
    TextScope texts;
    // Three lines in a box two lines high.
    GuiText* text = texts.Make("<p width=\"1\" height=\"0.06\">one<br/>two<br/>three</p>", 0.0f);
    // The element was made with layout width 0, so it has had no layout yet, and shrinking is
    // switched on before the first one.
    text->SetShrinkToFit(true);
    // Read before the layout, because the expected font size is worked out from the height of the
    // box as it was given.
    const float height = text->GetHeight();
    text->ScaleWidth(1.0f);
    // The three lines share nine tenths of the box. For a height of 0.06 that is 0.9 * 0.06 / 3 =
    // 0.018, or 13.8 pixels before snapping, against the 23 the text started from.
    EXPECT_FLOAT_EQ(text->GetFontSize(), texts.fonts->SnapToPixel(0.9f * height / 3.0f));
    // Shrinking must not turn into a line limit: 0 means that none is set, and all three lines
    // stay.
    EXPECT_EQ(text->GetMaxLines(), 0u);
    EXPECT_EQ(text->GetRuns()[0].lines.size(), 3u);
}

TEST(GuiText, AttributesAndDefaultsAreRead)
{
    TextScope texts;
    // The element has both a text attribute and inner text, to show that the attribute wins. Font
    // name and emphasis colour are not given here, so the values checked below come from the
    // document.
    GuiText* text = texts.Make("<p width=\"0.5\" halign=\"right\" valign=\"bottom\" style=\"bold\" border=\"0.1\""
                               " offsetY=\"0.01\" color=\"red\" shadow=\"shade\" text=\"from attribute\">"
                               "inner</p>");
    EXPECT_EQ(text->GetHAlign(), GuiText::HALIGN_RIGHT);
    EXPECT_EQ(text->GetVAlign(), GuiText::VALIGN_BOTTOM);
    EXPECT_EQ(text->GetStyle(), GuiText::STYLE_BOLD);
    EXPECT_FLOAT_EQ(text->GetBorder(), 0.1f);
    EXPECT_FLOAT_EQ(text->GetOffsetY(), 0.01f);
    EXPECT_EQ(text->GetColor(), kRed);
    EXPECT_TRUE(text->IsShadowEnabled());
    // The colour "shade" is 00000080, and hexadecimal 80 is 128, hence an alpha of 128/255.
    EXPECT_EQ(text->GetShadowColor(), ColorRGBA(0.0f, 0.0f, 0.0f, 128.0f / 255.0f));
    EXPECT_EQ(text->GetText(), L"from attribute");
    EXPECT_EQ(text->GetFontName(), String("arialblack"));
    EXPECT_EQ(text->GetEmphasisColor(), kYellow);
    // "off" switches the shadow off here instead of being looked up as a colour id.
    GuiText* off = texts.Make("<p width=\"0.5\" shadow=\"off\"/>");
    EXPECT_FALSE(off->IsShadowEnabled());
}

TEST(GuiText, InnerXmlIsWrittenBackWithoutAttributesAndWithEntitiesDecoded)
{
    TextScope texts;
    // The size attribute on the red tag has to be dropped when the inner XML is turned back into
    // text: the tag must read "<red>" again to be known as a colour.
    GuiText* text = texts.Make("<p width=\"1\">a &amp; b<br/><red size=\"3\">c<b>d</b></red></p>");
    EXPECT_EQ(text->GetText(), L"a & b<br/>cd");
    ASSERT_EQ(text->GetRuns().size(), 3u);
    EXPECT_EQ(text->GetRuns()[0].text, L"a & b<br/>");
    EXPECT_EQ(text->GetRuns()[1].color, kRed);
    EXPECT_EQ(text->GetRuns()[2].style, GuiText::STYLE_BOLD);
}

TEST(GuiText, SetTextOnlyIfChangedLeavesAnEqualTextAlone)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width=\"1\">same</p>");
    // The node serves as a marker: if the runs had been rebuilt, the first run would hold another
    // one. The return value tells the caller the same, 0 for a text left alone and 1 for one that
    // was set.
    Node* before = text->GetRuns()[0].node.Get();
    EXPECT_EQ(text->SetText(L"same", true), 0);
    EXPECT_EQ(text->GetRuns()[0].node.Get(), before);
    EXPECT_EQ(text->SetText(L"other", true), 1);
    EXPECT_EQ(text->GetText(), L"other");
}

TEST(GuiText, SetColorRecoloursEveryBuiltRun)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width=\"1\">plain <red>red</red></p>");
    // SetColor reaches into runs that are already built, the one coloured by its red tag included,
    // so after this call no run keeps a colour from the markup.
    text->SetColor(kYellow);
    EXPECT_EQ(text->GetColor(), kYellow);
    for (const TextRun& run : text->GetRuns()) {
        ASSERT_TRUE(run.node);
        const MaterialState* material =
            static_cast<const MaterialState*>(run.node->GetGlobalState(GlobalState::MATERIAL));
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetName(), String("textMat"));
        EXPECT_EQ(material->Ambient, kYellow);
    }
    // The text colour itself, and a text set afterwards keeps it.
    text->SetTextColor(kRed);
    text->SetText(L"later", false);
    EXPECT_EQ(text->GetColor(), kRed);
    ASSERT_FALSE(text->GetRuns().empty());
    for (const TextRun& run : text->GetRuns()) {
        ASSERT_TRUE(run.node);
        const MaterialState* material =
            static_cast<const MaterialState*>(run.node->GetGlobalState(GlobalState::MATERIAL));
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->Ambient, kRed);
    }
}

TEST(GuiText, AnyTextLaysOutWithoutACrash)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width=\"0.2\" height=\"0.1\" lines=\"3\"/>");
    // 3000 letters without a space leave no place for an ordinary break, so the layout has to cut
    // inside the word.
    std::wstring endless(3000, L'w');
    std::wstring odd = L"<<<>>>< / </ > <b><b><i><e></x></b>";
    // Two lone surrogates, a character beyond 16 bits, the last Unicode code point and a value far
    // above it; few fonts have a glyph for any of these. The null character then sits in the
    // middle, and since a std::wstring carries its length, the text after it is passed on too.
    odd.push_back(static_cast<wchar_t>(0xD800));
    odd.push_back(static_cast<wchar_t>(0xDFFF));
    odd.push_back(static_cast<wchar_t>(0x1F600));
    odd.push_back(static_cast<wchar_t>(0x10FFFF));
    odd.push_back(static_cast<wchar_t>(0x7FFFFFFF));
    odd.push_back(L'\0');
    odd += L"after nul";
    for (const std::wstring& sample : {endless, odd, std::wstring(L"<br/><br/><br/>"), std::wstring(L"\\a\\ b\\")}) {
        text->SetText(sample, false);
        text->SetFirstLine(2);
        text->ScaleWidth(1.0f);
        EXPECT_GE(text->GetHeight(), text->GetFontSize());
    }
    // The endless word is cut into lines of the width.
    text->SetFirstLine(0);
    text->SetText(endless, false);
    // The element shows at most 3 lines, but the count covers the whole text, so it can be above
    // 10.
    EXPECT_GT(text->GetLineCount(), 10u);
}

TEST(GuiText, AnIdsTextComesFromTheStacksTextsElseItIsTheId)
{
    TextScope texts;
    // The tokens cover three ways to a text: "title" under the bare id, "menu_sub" under dialog id
    // and element id, and "row" for ids that end in "#", whose number is left out of the lookup.
    GuiStack stack(texts.scope.gui, "test");
    stack.SetTokenText("title", L"Welcome");
    stack.SetTokenText("menu_sub", L"Sub");
    stack.SetTokenText("row", L"Row");
    TiXmlDocument document;
    document.Parse("<dialog id='menu'><p id='title'>inner</p><p id='sub'/><p id='nosuch'>inner</p>"
                   "<p id='row#'/><p id='row#'/><p text='attribute'>inner</p><p>a<b>b</b></p></dialog>");
    std::unique_ptr<GuiElement> dialog(texts.scope.gui->Load(document.RootElement(), &stack, nullptr));
    ASSERT_NE(dialog, nullptr);
    Array<GuiElement*> found(0, 1);
    dialog->CollectElements(GuiText::TYPE, found, false);
    // In document order. "nosuch" has no token, so it shows its id and not its inner text. The
    // last element has not been laid out yet, so its text still contains the tags.
    const wchar_t* const expected[] = {L"Welcome", L"Sub", L"nosuch", L"Row", L"Row", L"attribute", L"a<b>b</b>"};
    ASSERT_EQ(found.GetQuantity(), 7);
    for (int32_t i = 0; i < found.GetQuantity(); ++i)
        EXPECT_EQ(static_cast<GuiText*>(found[i])->GetText(), expected[i]) << i;
    // Each "#" is replaced by a running number, so two elements written alike can still be told
    // apart by id.
    EXPECT_EQ(found[3]->GetId(), String("row0"));
    EXPECT_EQ(found[4]->GetId(), String("row1"));
}

TEST(GuiText, AbsurdSizesAndWidthsLayOutWithoutACrash)
{
    // Sizes that are negative, zero or huge, a border wider than the element, offsets far off the
    // screen, and a line limit of 2147483647, the largest 32-bit signed number, which would
    // overflow if anything were added to it.
    const char* const elements[] = {
        "<p width='0.5' fontSize='-0.05'/>",  "<p width='0.5' fontSize='0'/>",
        "<p width='0.5' fontSize='100'/>",    "<p width='0.5' fontSize='1e30' scale='1e30'/>",
        "<p width='0' fontSize='0.03'/>",     "<p width='0.5' border='0.6'/>",
        "<p width='0.5' offsetY='-1e30'/>",   "<p width='0.5' border='-1e30' halign='right'/>",
        "<p width='0.5' lines='2147483647'/>", "<p width='0.5' valign='bottom' lines='1' offsetY='1e30'/>",
    };
    TextScope texts;
    for (const char* xml : elements) {
        SCOPED_TRACE(xml);
        GuiText* text = texts.Make(xml);
        text->SetText(L"a <b>word</b> and<br/>another wide word", false);
        text->SetFirstLine(1);
        const float height = text->ScaleWidth(1.0f);
        // A NaN would fail the next comparison as well, but this check names the cause.
        EXPECT_FALSE(std::isnan(height));
        EXPECT_GE(height, text->GetFontSize());
    }
}

TEST(GuiText, BuildLinesReplacesTheLinesItBuiltBeforeAndClearTakesThem)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width='1' height='0.2'>kept</p>");
    Node* textNode = text->GetTextNode();
    ASSERT_NE(textNode, nullptr);
    // The count includes what the text "kept" put under the node, so the checks below measure only
    // what BuildLines adds.
    const int32_t before = textNode->GetUsedQuantity();
    text->BuildLines({L"one", L"two"}, 0.0f, 0.05f);
    // One child is added for the whole call, not one per line. The second call takes the first
    // call's child away, so the count stays at before + 1 and does not reach before + 2.
    EXPECT_EQ(textNode->GetUsedQuantity(), before + 1);
    text->BuildLines({L"three"}, 0.0f, 0.05f);
    EXPECT_EQ(textNode->GetUsedQuantity(), before + 1);
    text->Clear();
    // Clear removes the children of "kept" along with those that BuildLines added.
    EXPECT_EQ(textNode->GetUsedQuantity(), 0);
}

TEST(GuiText, PlainTextShowsItsMarkupCharactersAsTextEvenWhenLaidOutAgain)
{
    // A name or a message as a player typed it: every way such text reaches
    // an element keeps it as typed, through a new layout too, and its
    // "<br/>" breaks no line.
    const std::wstring typed = L"<b>Bob</b><br/><red>x";
    TextScope texts;
    GuiStack stack(texts.scope.gui, "test");
    // The same string is stored twice, once as plain text and once as markup, so any difference
    // between the two elements comes from the kind of token alone.
    stack.SetPlainTokenText("menu_player", typed);
    stack.SetTokenText("menu_markup", typed);
    TiXmlDocument document;
    document.Parse("<dialog id='menu'><p id='player' width='1'/><p id='markup' width='1'/><p id='other' width='1'/>"
                   "</dialog>");
    std::unique_ptr<GuiElement> dialog(texts.scope.gui->Load(document.RootElement(), &stack, nullptr));
    ASSERT_NE(dialog, nullptr);
    auto* fromToken = dynamic_cast<GuiText*>(dialog->FindElementById("player", false));
    auto* markup = dynamic_cast<GuiText*>(dialog->FindElementById("markup", false));
    auto* other = dynamic_cast<GuiText*>(dialog->FindElementById("other", false));
    ASSERT_TRUE(fromToken != nullptr && markup != nullptr && other != nullptr);

    struct Case {
        const char* how;
        GuiText* element;
        std::function<void()> set;
    };
    const Case cases[] = {
        // A dialog's elements are split into runs by its first layout.
        {"plain token", fromToken, [&] { fromToken->ScaleWidth(1.0f); }},
        {"SetPlainText", other, [&] { other->SetPlainText(typed, false); }},
        {"AddPlainText", other,
         [&] {
             // This element still holds the text of the case before; without Clear the new text
             // would be added behind it.
             other->Clear();
             other->AddPlainText(typed);
             other->BuildMeshes();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        c.set();
        // The first pass checks the text as it was set, the second after one more layout. A plain
        // mark lost on the way would turn "<b>Bob</b>" into a bold "Bob" in the second pass.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(c.element->GetText(), typed) << pass;
            ASSERT_EQ(c.element->GetRuns().size(), 1u) << pass;
            EXPECT_EQ(c.element->GetRuns()[0].style, GuiText::STYLE_NORMAL);
            EXPECT_EQ(c.element->GetRuns()[0].color, kWhite);
            EXPECT_EQ(c.element->GetLineCount(), 1u) << pass;
            // The dialog's layout wraps the text again.
            c.element->ScaleWidth(1.0f);
        }
    }
    // The same text as a token of the string table's kind is markup.
    markup->ScaleWidth(1.0f);
    EXPECT_EQ(markup->GetText(), L"Bob<br/>x");
    EXPECT_EQ(markup->GetLineCount(), 2u);
    // Markup set afterwards is read again.
    other->SetText(typed, false);
    // Being plain belongs to the text and not to the element: the same element held plain text a
    // moment ago.
    EXPECT_EQ(other->GetText(), L"Bob<br/>x");
}

TEST(GuiText, AServersErrorMessageIsShownAsSent)
{
    TextScope texts;
    GuiStack stack(texts.scope.gui, "test");
    String dialogName;
    // The message travels through the stack: this call stores it there, and the element "message"
    // of the dialog "networkbox" picks it up when loaded. The call therefore has to come before
    // Load.
    ASSERT_TRUE(HandleSessionError(&stack, 5, dialogName, L"<e>Closed</e> <b>now"));
    TiXmlDocument document;
    document.Parse("<dialog id='networkbox'><p id='message' width='1'/></dialog>");
    std::unique_ptr<GuiElement> dialog(texts.scope.gui->Load(document.RootElement(), &stack, nullptr));
    ASSERT_NE(dialog, nullptr);
    auto* message = dynamic_cast<GuiText*>(dialog->FindElementById("message", false));
    ASSERT_NE(message, nullptr);
    message->ScaleWidth(1.0f);
    EXPECT_EQ(message->GetText(), L"<e>Closed</e> <b>now");
    ASSERT_EQ(message->GetRuns().size(), 1u);
    EXPECT_TRUE(message->GetRuns()[0].plain);
}

TEST(GuiText, AStringTableTextKeepsItsMarkupAroundAValueShownAsItStands)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width=\"1\" height=\"0.5\"/>");
    // The tags of the outer text are read, while the value is put in as plain text at both places
    // of "[name]". Reading the markup after a simple replacement would colour "Al" red and lose
    // the value's tags.
    text->SetTextWithPlainValue(L"<b>Remove</b> [name] and [name]?", L"[name]", L"<red>Al</red>");
    ASSERT_FALSE(text->GetRuns().empty());
    EXPECT_EQ(text->GetRuns()[0].text, L"Remove");
    EXPECT_EQ(text->GetRuns()[0].style, GuiText::STYLE_BOLD);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(text->GetText(), L"Remove <red>Al</red> and <red>Al</red>?");
        std::vector<std::wstring> plain;
        for (const TextRun& run : text->GetRuns()) {
            if (run.plain)
                plain.push_back(run.text);
            EXPECT_EQ(run.color, kWhite);
        }
        // Only the two inserted values are marked plain; the text around them stays markup. The
        // second pass shows that a new layout keeps this division.
        EXPECT_EQ(plain, std::vector<std::wstring>({L"<red>Al</red>", L"<red>Al</red>"}));
        text->ScaleWidth(1.0f);
    }
}

} // namespace GuiTextTestLocal
