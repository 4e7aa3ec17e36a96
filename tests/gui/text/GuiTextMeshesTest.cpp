#include "gui/text/GuiText.h"

#include "gui/fonts/BoxPacker.h"
#include "gui/fonts/GuiFont.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/system/GuiFunctions.h"
#include "gui/text/GuiTextTestSupport.h"
#include "render/LockableEffect.h"
#include "render/states/AlphaState.h"
#include "render/states/MaterialState.h"
#include "render/textures/LTexture.h"
#include "scene/Node.h"
#include "scene/geometry/IndexInterface.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/VertexDeclaration.h"
#include "scene/geometry/VertexInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace GuiTextMeshesTestLocal {

using namespace Ro3;
using Ro3TextTest::TextScope;
using VD = VertexDeclaration;

LMesh* MeshOf(const TextRun& run, const char* name)
{
    Spatial* child = run.node ? run.node->GetChildByName(name) : nullptr;
    return child != nullptr && child->IsDerived(LMesh::TYPE) ? static_cast<LMesh*>(child) : nullptr;
}

LTexture* TextureOf(LMesh* mesh)
{
    LockableEffect* effect = mesh != nullptr ? mesh->GetEffect(0) : nullptr;
    return effect != nullptr ? effect->GetTexture(0) : nullptr;
}

std::vector<Vector3f> Positions(LMesh* mesh)
{
    std::vector<Vector3f> out;
    VertexInterface* vertices = mesh->GetVertices();
    VertexAccess* access = vertices->GetVertexAccess(VertexInterface::READ, VD::USAGE_POSITION, 0, true);
    if (access == nullptr)
        return out;
    for (int32_t i = 0; i < vertices->GetMaxVertexQuantity(); ++i) {
        const float* p = access->Get<float>(i);
        out.emplace_back(p[0], p[1], p[2]);
    }
    vertices->ReleaseVertexAccess(access);
    return out;
}

std::vector<Vector2f> Coordinates(LMesh* mesh)
{
    std::vector<Vector2f> out;
    VertexInterface* own = mesh->GetEffect(0)->GetVertexData();
    VertexAccess* access = own->GetVertexAccess(VertexInterface::READ, VD::USAGE_TEXCOORD, 0, true);
    if (access == nullptr)
        return out;
    for (int32_t i = 0; i < own->GetMaxVertexQuantity(); ++i) {
        const float* p = access->Get<float>(i);
        out.emplace_back(p[0], p[1]);
    }
    own->ReleaseVertexAccess(access);
    return out;
}

std::vector<int32_t> Indices(LMesh* mesh)
{
    std::vector<int32_t> out;
    IndexInterface* indices = mesh->GetIndices();
    VertexAccess* access = indices->GetIndexAccess(IndexInterface::READ, true);
    if (access == nullptr)
        return out;
    for (int32_t i = 0; i < indices->GetMaxIndexQuantity(); ++i)
        out.push_back(access->GetType() == VD::TYPE_SHORT1 ? *access->Get<uint16_t>(i) : *access->Get<int32_t>(i));
    indices->ReleaseIndexAccess(access);
    return out;
}

// Leaves no room on page 0 of the glyph cache for any glyph: every line is
// filled to its end, then lines of the smallest boxes take the rest of the
// page until a box opens page 1.
void FillFirstPage(GuiFontManager& fonts)
{
    int32_t x0, y0, x1, y1;
    float u0, v0, u1, v1;
    const CachePage* page = fonts.GetPacker()->GetPage(0);
    ASSERT_NE(page, nullptr);
    for (int32_t pass = 0; pass < 1000; ++pass) {
        const CacheLine* open = nullptr;
        for (int32_t i = 0; i < page->mLines.GetQuantity() && open == nullptr; ++i)
            if (page->mLines[i]->GetFreeWidth() >= 5)
                open = page->mLines[i];
        if (open == nullptr)
            break;
        // A box as high as the line fits it best.
        fonts.AllocateGlyph(open->GetFreeWidth() - 4, open->mHeight - 4, x0, y0, x1, y1, u0, v0, u1, v1);
    }
    int32_t placed = 0;
    while (fonts.AllocateGlyph(1, 1, x0, y0, x1, y1, u0, v0, u1, v1) == 0 && placed < 100000)
        ++placed;
    ASSERT_EQ(fonts.GetPageCount(), 2);
}

TEST(GuiTextMeshes, ARunOnTwoPagesGetsOneMeshPerPageInFirstUseOrder)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width=\"1\" height=\"0.5\">A</p>");
    ASSERT_NE(texts.fonts, nullptr);
    // "A" lies on page 0; the accented letters, new, go to page 1 while the
    // run is built.
    FillFirstPage(*texts.fonts);
    LTexture* page0 = texts.fonts->GetPageTexture(0);
    LTexture* page1 = texts.fonts->GetPageTexture(1);
    // Until the run is built the font knows one page only: slots are made
    // as the run meets pages, not from that count.
    ASSERT_TRUE(text->GetFont());
    EXPECT_EQ(text->GetFont()->GetTextureCount(), 1);
    struct Case {
        const wchar_t* text;
        LTexture* first;
        int32_t firstGlyphs;
        LTexture* second;
        int32_t secondGlyphs;
    };
    const Case cases[] = {
        {L"\u00e9AA", page1, 1, page0, 2},
        {L"A\u00e8\u00e8\u00e9", page0, 1, page1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstGlyphs);
        text->SetText(c.text, false);
        const TextRun& run = text->GetRuns().at(0);
        LMesh* first = MeshOf(run, "text0");
        LMesh* second = MeshOf(run, "text1");
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(MeshOf(run, "text2"), nullptr);
        EXPECT_EQ(TextureOf(first), c.first);
        EXPECT_EQ(TextureOf(second), c.second);
        // Four vertices and six indices per glyph of the page.
        EXPECT_EQ(first->GetVertices()->GetMaxVertexQuantity(), 4 * c.firstGlyphs);
        EXPECT_EQ(first->GetIndices()->GetMaxIndexQuantity(), 6 * c.firstGlyphs);
        EXPECT_EQ(second->GetVertices()->GetMaxVertexQuantity(), 4 * c.secondGlyphs);
        EXPECT_EQ(second->GetIndices()->GetMaxIndexQuantity(), 6 * c.secondGlyphs);
    }
    const TextRun& run = text->GetRuns().at(0);
    EXPECT_EQ(run.node->GetName(), String("TextUnit"));
    const MaterialState* material = static_cast<const MaterialState*>(run.node->GetGlobalState(GlobalState::MATERIAL));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetName(), String("textMat"));
    EXPECT_EQ(material->Ambient, text->GetColor());
    EXPECT_EQ(material->Diffuse, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    const AlphaState* alpha = static_cast<const AlphaState*>(run.node->GetGlobalState(GlobalState::ALPHA));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->GetName(), String("textAlpha"));
}

// Fills the last page of the glyph cache as FillFirstPage fills page 0: the
// next glyph opens a page of its own.
void FillLastPage(GuiFontManager& fonts)
{
    int32_t x0, y0, x1, y1;
    float u0, v0, u1, v1;
    const int32_t last = fonts.GetPageCount() - 1;
    const CachePage* page = fonts.GetPacker()->GetPage(last);
    ASSERT_NE(page, nullptr);
    for (int32_t i = 0; i < page->mLines.GetQuantity(); ++i) {
        const CacheLine* line = page->mLines[i];
        while (line->GetFreeWidth() >= 5)
            fonts.AllocateGlyph(line->GetFreeWidth() - 4, line->mHeight - 4, x0, y0, x1, y1, u0, v0, u1, v1);
    }
    int32_t placed = 0;
    while (fonts.AllocateGlyph(1, 1, x0, y0, x1, y1, u0, v0, u1, v1) == last && placed < 100000)
        ++placed;
    ASSERT_EQ(fonts.GetPageCount(), last + 2);
}

TEST(GuiTextMeshes, SlotsPastTheTenthAreNamedByTheirNumber)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width=\"1\" height=\"0.5\">A</p>");
    ASSERT_NE(texts.fonts, nullptr);
    ASSERT_TRUE(text->GetFont());
    // Eleven letters outside ASCII (which lies on page 0), each on a page of its own.
    const std::wstring letters = L"\u00e9\u00e8\u00e0\u00e7\u00f1\u00f6\u00fc\u00df\u00f8\u00e5\u00e6";
    for (wchar_t letter : letters) {
        FillLastPage(*texts.fonts);
        GuiGlyph glyph;
        ASSERT_TRUE(text->GetFont()->GetGlyph(glyph, letter));
        ASSERT_EQ(glyph.page, texts.fonts->GetPageCount() - 1);
    }
    ASSERT_EQ(texts.fonts->GetPageCount(), 12);
    text->SetText(letters, false);
    const TextRun& run = text->GetRuns().at(0);
    for (size_t slot = 0; slot < letters.size(); ++slot) {
        const std::string name = "text" + std::to_string(slot);
        LMesh* mesh = MeshOf(run, name.c_str());
        ASSERT_NE(mesh, nullptr) << name;
        // Slot j holds the j-th letter, on page j + 1.
        EXPECT_EQ(TextureOf(mesh), texts.fonts->GetPageTexture(static_cast<int32_t>(slot) + 1)) << name;
    }
    EXPECT_EQ(MeshOf(run, "text11"), nullptr);
}

// A run built again keeps its meshes where they hold the glyphs; they must
// still sample the page the slot now stands for, lose the slots it no longer
// has and draw none of the quads of the longer text before.
TEST(GuiTextMeshes, ARunBuiltAgainDrawsOnlyItsNewGlyphs)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width=\"1\" height=\"0.5\">A</p>");
    FillFirstPage(*texts.fonts);
    LTexture* page0 = texts.fonts->GetPageTexture(0);
    TextRun run;
    run.color = text->GetColor();
    run.lines = {L"\u00e9\u00e9\u00e9AA"};
    text->BuildRunMeshes(run, 0.0f, 0.0f);
    ASSERT_NE(MeshOf(run, "text1"), nullptr);
    run.lines = {L"AA"};
    text->BuildRunMeshes(run, 0.0f, 0.0f);
    LMesh* mesh = MeshOf(run, "text0");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(TextureOf(mesh), page0);
    EXPECT_EQ(MeshOf(run, "text1"), nullptr);
    const std::vector<int32_t> indices = Indices(mesh);
    ASSERT_GE(indices.size(), 12u);
    EXPECT_EQ(std::vector<int32_t>(indices.begin(), indices.begin() + 12),
              std::vector<int32_t>({0, 2, 1, 2, 3, 1, 4, 6, 5, 6, 7, 5}));
    for (size_t i = 12; i < indices.size(); ++i)
        EXPECT_EQ(indices[i], 0) << i;
    run.node->DetachFromParent();
}

TEST(GuiTextMeshes, QuadsSitOnTheBaselineWithTheGlyphsTextureCorners)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width=\"1\" height=\"0.5\">Ty</p>");
    Ptr<GuiFont> font = text->GetFont();
    ASSERT_TRUE(font);
    LMesh* mesh = MeshOf(text->GetRuns().at(0), "text0");
    ASSERT_NE(mesh, nullptr);
    const std::vector<Vector3f> positions = Positions(mesh);
    const std::vector<Vector2f> coordinates = Coordinates(mesh);
    const std::vector<int32_t> indices = Indices(mesh);
    ASSERT_EQ(positions.size(), 8u);
    ASSERT_EQ(indices.size(), 12u);
    GuiGlyph t;
    GuiGlyph y;
    ASSERT_TRUE(font->GetGlyph(t, L'T'));
    ASSERT_TRUE(font->GetGlyph(y, L'y'));
    const float baseline = text->GetFontSize() * 768.0f;
    EXPECT_FLOAT_EQ(positions[0].x, static_cast<float>(t.left));
    EXPECT_FLOAT_EQ(positions[0].y, std::trunc(baseline - static_cast<float>(t.top)));
    EXPECT_FLOAT_EQ(positions[3].x, static_cast<float>(t.left + t.width));
    EXPECT_FLOAT_EQ(positions[3].y, positions[0].y + static_cast<float>(t.height));
    // The second glyph starts after the first's advance and the pair's kerning.
    EXPECT_FLOAT_EQ(positions[4].x, static_cast<float>(font->GetPairWidthPixel(L'y', L'T') + y.left));
    EXPECT_EQ(coordinates[0], Vector2f(t.uLeft, t.vTop));
    EXPECT_EQ(coordinates[3], Vector2f(t.uRight, t.vBottom));
    EXPECT_EQ(indices, std::vector<int32_t>({0, 2, 1, 2, 3, 1, 4, 6, 5, 6, 7, 5}));
}

// The ink box is where the glyph quads are drawn, in GUI units of the
// element: a descender hangs below the line's font size, which is all the
// element's box gives it; a text of blanks draws nothing.
TEST(GuiTextMeshes, TheInkBoxCoversTheDrawnGlyphQuads)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width=\"1\" height=\"0.5\">Ty</p>");
    LMesh* mesh = MeshOf(text->GetRuns().at(0), "text0");
    ASSERT_NE(mesh, nullptr);
    const std::vector<Vector3f> positions = Positions(mesh);
    ASSERT_EQ(positions.size(), 8u);
    float left = positions[0].x;
    float top = positions[0].y;
    float right = positions[0].x;
    float bottom = positions[0].y;
    for (const Vector3f& corner : positions) {
        left = std::min(left, corner.x);
        top = std::min(top, corner.y);
        right = std::max(right, corner.x);
        bottom = std::max(bottom, corner.y);
    }
    float ink[4] = {};
    ASSERT_TRUE(text->GetInkBox(ink[0], ink[1], ink[2], ink[3]));
    const float perUnitX = GetPixelAspect() * 768.0f;
    EXPECT_NEAR(ink[0] * perUnitX, left, 0.01f);
    EXPECT_NEAR(ink[1] * 768.0f, top, 0.01f);
    EXPECT_NEAR(ink[2] * perUnitX, right, 0.01f);
    EXPECT_NEAR(ink[3] * 768.0f, bottom, 0.01f);
    EXPECT_GT(ink[3], text->GetFontSize());

    GuiText* blank = texts.Make("<p width=\"1\" height=\"0.5\">   </p>");
    EXPECT_FALSE(blank->GetInkBox(ink[0], ink[1], ink[2], ink[3]));
}

TEST(GuiTextMeshes, VerticalAlignmentCountsEachLineAsOnePointTwoFontSizes)
{
    TextScope texts;
    // One line in a height of 0.5: centred it moves down by half of what
    // 1.2 font sizes leave, at the bottom by all of it.
    struct Case {
        const char* xml;
        float share;
    };
    const Case cases[] = {
        {"<p width=\"1\" height=\"0.5\" valign=\"top\">T</p>", 0.0f},
        {"<p width=\"1\" height=\"0.5\" valign=\"center\">T</p>", 0.5f},
        {"<p width=\"1\" height=\"0.5\" valign=\"bottom\">T</p>", 1.0f},
    };
    float topY = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        GuiText* text = texts.Make(c.xml);
        LMesh* mesh = MeshOf(text->GetRuns().at(0), "text0");
        ASSERT_NE(mesh, nullptr);
        const float y = Positions(mesh).at(0).y;
        if (c.share == 0.0f)
            topY = y;
        const float expected = c.share * (0.5f - 1.2f * text->GetFontSize()) * 768.0f;
        // Whole pixels: the baseline is cut to one.
        EXPECT_NEAR(y - topY, expected, 1.0f);
    }
}

TEST(GuiTextMeshes, ACharacterWithoutAGlyphIsDrawnAsAQuestionMark)
{
    TextScope texts;
    // At 600 pixels a "W" is wider than a cache page; a "?" fits.
    GuiText* text = texts.Make("<p width=\"1\" height=\"1\" fontSize=\"0.78125\" style=\"bold\"/>");
    text->SetText(L"W", false);
    Ptr<GuiFont> font = text->GetFont();
    ASSERT_TRUE(font);
    GuiGlyph question;
    ASSERT_TRUE(font->GetGlyph(question, L'?'));
    LMesh* mesh = MeshOf(text->GetRuns().at(0), "text0");
    ASSERT_NE(mesh, nullptr);
    const std::vector<Vector2f> coordinates = Coordinates(mesh);
    ASSERT_EQ(coordinates.size(), 4u);
    EXPECT_EQ(coordinates[0], Vector2f(question.uLeft, question.vTop));
    EXPECT_EQ(coordinates[3], Vector2f(question.uRight, question.vBottom));
    // Nothing is drawn where neither the character nor "?" has a glyph.
    GuiText* huge = texts.Make("<p width=\"1\" height=\"1\" fontSize=\"100\" style=\"italics\"/>");
    huge->SetText(L"x?y", false);
    EXPECT_EQ(MeshOf(huge->GetRuns().at(0), "text0"), nullptr);
    // At 1,000 pixels neither "W" nor "?" fits a page, but "." does: it is
    // the one glyph drawn, and the pen moves by its advance alone.
    GuiText* dots = texts.Make("<p width=\"1\" height=\"1\" fontSize=\"1.30208333\" style=\"bold\"/>");
    dots->SetText(L"W.W", false);
    Ptr<GuiFont> dotFont = dots->GetFont();
    ASSERT_TRUE(dotFont);
    ASSERT_FALSE(dotFont->GetGlyph(question, L'?'));
    GuiGlyph dot;
    ASSERT_TRUE(dotFont->GetGlyph(dot, L'.'));
    LMesh* dotMesh = MeshOf(dots->GetRuns().at(0), "text0");
    ASSERT_NE(dotMesh, nullptr);
    const std::vector<Vector3f> dotPositions = Positions(dotMesh);
    ASSERT_EQ(dotPositions.size(), 4u);
    EXPECT_FLOAT_EQ(dotPositions[0].x, static_cast<float>(dot.left));
    EXPECT_EQ(Coordinates(dotMesh)[0], Vector2f(dot.uLeft, dot.vTop));
}

// A character the face has no outline for is glyph 0 of the face, which
// FreeType renders (the face's box for missing characters): it is drawn as
// that glyph, not as "?", which stands only for glyphs that cannot be made.
TEST(GuiTextMeshes, ACharacterTheFaceLacksIsDrawnAsTheFacesMissingGlyph)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width=\"1\" height=\"0.5\"/>");
    text->SetText(L"\u0378", false);
    Ptr<GuiFont> font = text->GetFont();
    ASSERT_TRUE(font);
    GuiGlyph missing;
    GuiGlyph question;
    ASSERT_TRUE(font->GetGlyph(missing, L'\u0378'));
    ASSERT_TRUE(font->GetGlyph(question, L'?'));
    EXPECT_EQ(missing.glyphIndex, 0);
    LMesh* mesh = MeshOf(text->GetRuns().at(0), "text0");
    ASSERT_NE(mesh, nullptr);
    const std::vector<Vector2f> coordinates = Coordinates(mesh);
    ASSERT_EQ(coordinates.size(), 4u);
    EXPECT_EQ(coordinates[0], Vector2f(missing.uLeft, missing.vTop));
    EXPECT_NE(coordinates[0], Vector2f(question.uLeft, question.vTop));
}

TEST(GuiTextMeshes, LinesBelowTheElementGetNoQuadsAndTheirIndicesAreZero)
{
    TextScope texts;
    // Lines start at 0.05, 0.08 and 0.11; the element is 0.09 high.
    GuiText* text = texts.Make("<p width=\"1\" offsetY=\"0.05\">ab<br/>cd<br/>ef</p>");
    EXPECT_FLOAT_EQ(text->GetHeight(), 3 * text->GetFontSize());
    LMesh* mesh = MeshOf(text->GetRuns().at(0), "text0");
    ASSERT_NE(mesh, nullptr);
    const std::vector<int32_t> indices = Indices(mesh);
    ASSERT_EQ(indices.size(), 36u);
    for (size_t i = 0; i < 24; ++i)
        EXPECT_EQ(indices[i], std::vector<int32_t>({0, 2, 1, 2, 3, 1})[i % 6] + static_cast<int32_t>(i / 6) * 4);
    for (size_t i = 24; i < 36; ++i)
        EXPECT_EQ(indices[i], 0);
}

TEST(GuiTextMeshes, TheShadowLiesTwoPixelsRightAndDownAtAHeightOf768)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width=\"1\" height=\"0.2\" shadow=\"shade\">Hi</p>");
    const TextRun& run = text->GetRuns().at(0);
    LMesh* mesh = MeshOf(run, "text0");
    LMesh* shadow = MeshOf(run, "shadow0");
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->GetLocal().GetTranslate(), Vector3f(2.0f, 2.0f, 0.0f));
    EXPECT_EQ(shadow->GetIndices(), mesh->GetIndices());
    EXPECT_EQ(shadow->GetVertices(), mesh->GetVertices());
    EXPECT_EQ(shadow->GetEffect(0), mesh->GetEffect(0));
    const MaterialState* material = static_cast<const MaterialState*>(shadow->GetGlobalState(GlobalState::MATERIAL));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetName(), String("shadowMat"));
    EXPECT_EQ(material->Ambient, text->GetShadowColor());
    // The shadow draws first.
    int32_t shadowIndex = -1;
    int32_t meshIndex = -1;
    for (int32_t i = 0; i < run.node->GetQuantity(); ++i) {
        shadowIndex = run.node->GetChild(i) == shadow ? i : shadowIndex;
        meshIndex = run.node->GetChild(i) == mesh ? i : meshIndex;
    }
    EXPECT_LT(shadowIndex, meshIndex);
    // Built again without the shadow, the shadow goes.
    text->SetShadow(false, ColorRGBA());
    text->SetText(L"Hi!", false);
    EXPECT_EQ(MeshOf(text->GetRuns().at(0), "shadow0"), nullptr);
}

TEST(GuiTextMeshes, ACentredRunContinuedByAOneLineRunIsCentredOnBothPieces)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width=\"1\" height=\"0.2\" halign=\"center\">ab<red>cd</red></p>");
    Ptr<GuiFont> font = text->GetFont();
    ASSERT_EQ(text->GetRuns().size(), 2u);
    GuiGlyph a;
    ASSERT_TRUE(font->GetGlyph(a, L'a'));
    const float both = font->MeasureText(L"ab") + font->MeasureText(L"cd");
    const int32_t start = static_cast<int32_t>(768.0f * ((1.0f - both) / 2.0f));
    const std::vector<Vector3f> first = Positions(MeshOf(text->GetRuns()[0], "text0"));
    ASSERT_FALSE(first.empty());
    EXPECT_FLOAT_EQ(first[0].x, static_cast<float>(start + a.left));
    // The second run goes on where the first ended.
    GuiGlyph c;
    ASSERT_TRUE(font->GetGlyph(c, L'c'));
    const int32_t end = start + font->GetPairWidthPixel(L'b', L'a') + font->GetCharWidthPixel(L'b');
    const std::vector<Vector3f> second = Positions(MeshOf(text->GetRuns()[1], "text0"));
    ASSERT_FALSE(second.empty());
    EXPECT_NEAR(second[0].x, static_cast<float>(end + c.left), 1.0f);
}

// The line a run ends on already lies past the border: the next run goes on
// from its end without a second border in front.
TEST(GuiTextMeshes, ARunGoesOnWhereTheLineEndedInsideTheBorder)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width=\"1\" height=\"0.2\" border=\"0.1\">ab<red>cd</red></p>");
    Ptr<GuiFont> font = text->GetFont();
    ASSERT_TRUE(font);
    ASSERT_EQ(text->GetRuns().size(), 2u);
    GuiGlyph a;
    GuiGlyph c;
    ASSERT_TRUE(font->GetGlyph(a, L'a'));
    ASSERT_TRUE(font->GetGlyph(c, L'c'));
    // 1024 x 768 with square pixels: the border is 0.1 x 768 pixels.
    const int32_t start = static_cast<int32_t>(768.0f * 0.1f);
    const std::vector<Vector3f> first = Positions(MeshOf(text->GetRuns()[0], "text0"));
    ASSERT_FALSE(first.empty());
    EXPECT_FLOAT_EQ(first[0].x, static_cast<float>(start + a.left));
    const int32_t end = start + font->GetPairWidthPixel(L'b', L'a') + font->GetCharWidthPixel(L'b');
    const std::vector<Vector3f> second = Positions(MeshOf(text->GetRuns()[1], "text0"));
    ASSERT_FALSE(second.empty());
    EXPECT_NEAR(second[0].x, static_cast<float>(end + c.left), 1.0f);
}

TEST(GuiTextMeshes, PageMeshesPastSixteenBitIndicesUseWideIndices)
{
    TextScope texts;
    GuiText* text = texts.Make("<p width=\"1\" height=\"0.1\"/>");
    text->SetText(std::wstring(17000, L'i'), false);
    LMesh* mesh = MeshOf(text->GetRuns().at(0), "text0");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertices()->GetMaxVertexQuantity(), 4 * 17000);
    EXPECT_EQ(mesh->GetHardwareIndexSize(), 4);
    GuiText* small = texts.Make("<p width=\"1\" height=\"0.1\">iii</p>");
    EXPECT_EQ(MeshOf(small->GetRuns().at(0), "text0")->GetHardwareIndexSize(), 2);
}

} // namespace GuiTextMeshesTestLocal
