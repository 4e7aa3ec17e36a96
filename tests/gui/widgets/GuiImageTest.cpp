#include "gui/widgets/GuiImage.h"

#include "core/system/LogCategories.h"
#include "gui/widgets/GuiWidgetTools.h"
#include "render/textures/BlendParams.h"
#include "render/textures/LTexture.h"
#include "support/LogCapture.h"
#include "gui/widgets/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace GuiImageTestLocal {

using namespace Ro3;
using namespace Ro3WidgetTest;

const char* kDocument = "<gui><color id='white' rgb='FFFFFFFF'/><color id='tint' rgb='FF000080'/>"
                        "<dialog id='d' direction='layered' halign='left' valign='top'>"
                        "<img id='wide' src='wide' width='0.4'/>"
                        "<img id='flat' src='flat' width='0.4'/>"
                        "<img id='thin' src='thin' width='0.4'/>"
                        "<img id='byWidth' src='wide' stretch='width' height='0.2'/>"
                        "<img id='missing' src='nothing' width='0.3'/>"
                        "<img id='tinted' src='wide' color='tint'/>"
                        "<img id='white' src='wide' color='white'/>"
                        "<img id='scaled' src='wide' width='0.4' scale='0.5'/>"
                        "</dialog></gui>";

TEST(GuiImage, TheAspectComesFromThePicturesBoundsAndAFlatOrMissingPictureCountsAsSquare)
{
    LogCapture log(gLogGui);
    WidgetScope scope(kDocument);
    GuiDialog* dialog = scope.Build("d");
    ASSERT_NE(dialog, nullptr);
    struct Case {
        const char* id;
        float aspect;
        float height;
    };
    // 256 x 128 gives 2; a picture 0.5 wide counts as 1 wide; a flat one
    // (no height) and a missing one are square rather than dividing by zero.
    const Case cases[] = {{"wide", 2.0f, 0.2f}, {"thin", 1.0f, 0.4f}, {"flat", 1.0f, 0.4f}, {"missing", 1.0f, 0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto* image = scope.Find<GuiImage>(dialog, c.id);
        ASSERT_NE(image, nullptr);
        EXPECT_FLOAT_EQ(image->GetAspect(), c.aspect);
        EXPECT_NEAR(image->GetHeight(), c.height, 1e-5f);
        EXPECT_TRUE(std::isfinite(image->GetWidth()));
    }
    EXPECT_TRUE(log.Contains("Image not found (src=\"nothing\")"));
    EXPECT_EQ(scope.Find<GuiImage>(dialog, "missing")->GetPicture(), nullptr);
}

TEST(GuiImage, StretchWidthTakesTheHeightFromTheTemplateAndTheWidthFromTheAspect)
{
    WidgetScope scope(kDocument);
    GuiDialog* dialog = scope.Build("d");
    auto* image = scope.Find<GuiImage>(dialog, "byWidth");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetStretch(), GuiImage::STRETCH_WIDTH);
    image->ScaleWidth(0.5f);
    EXPECT_NEAR(image->GetHeight(), 0.1f, 1e-6f);
    EXPECT_NEAR(image->GetWidth(), 0.2f, 1e-6f);
    // The picture node fills the box: scale (w, aspect x h).
    const Vector3f& scale = image->GetPicture()->GetLocal().GetScale();
    EXPECT_NEAR(scale.x, 0.2f, 1e-6f);
    EXPECT_NEAR(scale.y, 0.2f, 1e-6f);
}

TEST(GuiImage, AScaledPictureStaysCentredAndANegativeWidthChangesNothing)
{
    WidgetScope scope(kDocument);
    GuiDialog* dialog = scope.Build("d");
    auto* image = scope.Find<GuiImage>(dialog, "scaled");
    ASSERT_NE(image, nullptr);
    const Transform& local = image->GetPicture()->GetLocal();
    EXPECT_NEAR(local.GetScale().x, 0.2f, 1e-6f);
    EXPECT_NEAR(local.GetTranslate().x, 0.1f, 1e-6f);
    EXPECT_NEAR(local.GetTranslate().y, 0.1f, 1e-6f);
    const float width = image->GetWidth();
    image->SetWidth(-1.0f);
    EXPECT_FLOAT_EQ(image->GetWidth(), width);
    image->SetWidth(0.3f);
    EXPECT_FLOAT_EQ(image->GetWidth(), 0.3f);
}

std::vector<Vector2f> Coordinates(GuiImage* image)
{
    auto* mesh = dynamic_cast<LMesh*>(FindFirstLeaf(image->GetPicture()));
    return mesh != nullptr ? ReadTextureCoordinates(mesh->GetEffect(0), 0) : std::vector<Vector2f>();
}

TEST(GuiImage, ATextureCellMapsTheCoordinatesIntoThatCellWithAnInset)
{
    WidgetScope scope(kDocument);
    GuiDialog* dialog = scope.Build("d");
    auto* image = scope.Find<GuiImage>(dialog, "wide");
    ASSERT_EQ(Coordinates(image).size(), 4u);
    // Cell 5 of a 4 x 2 atlas is column 1, row 1.
    ASSERT_TRUE(image->SetTextureCell(5, 4, 2, -1));
    const std::vector<Vector2f> uv = Coordinates(image);
    const float u0 = (1.0f + 0.025f) / 4.0f;
    const float u1 = (2.0f - 0.025f) / 4.0f;
    const float v0 = (1.0f + 0.05f) / 2.0f;
    const float v1 = (2.0f - 0.05f) / 2.0f;
    const float expected[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(uv[i].x, expected[i][0], 1e-6f) << i;
        EXPECT_NEAR(uv[i].y, expected[i][1], 1e-6f) << i;
    }
    // Cells outside the grid, no columns, or quads past the mesh change nothing.
    struct Refused {
        int32_t index, columns, rows;
    };
    for (const Refused& r : {Refused{8, 4, 2}, Refused{-1, 4, 2}, Refused{0, 0, 2}, Refused{0, 4, 0}}) {
        EXPECT_FALSE(image->SetTextureCell(r.index, r.columns, r.rows, -1)) << r.index << r.columns << r.rows;
        EXPECT_NEAR(Coordinates(image)[0].x, u0, 1e-6f);
    }
    image->SetTextureCell(0, 1, 1, 7);
    EXPECT_NEAR(Coordinates(image)[0].x, u0, 1e-6f);
}

TEST(GuiImage, EachImageTintsItsOwnCopyOfAPicture)
{
    WidgetScope scope(kDocument);
    GuiDialog* dialog = scope.Build("d");
    for (const char* id : {"tinted", "white"}) {
        auto* image = scope.Find<GuiImage>(dialog, id);
        auto* mesh = dynamic_cast<LMesh*>(FindFirstLeaf(image->GetPicture()));
        ASSERT_NE(mesh, nullptr);
        auto* material = dynamic_cast<MaterialState*>(image->GetPicture()->GetGlobalState(GlobalState::MATERIAL));
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->Ambient, image->GetImageColor()) << id;
    }
    EXPECT_EQ(scope.Find<GuiImage>(dialog, "tinted")->GetImageColor(), ColorRGBA(1.0f, 0.0f, 0.0f, 128.0f / 255.0f));
}

TEST(GuiImage, ANonWhiteTintMakesThePicturesTexturesModulate)
{
    // One picture whose quad carries a texture; every case builds its own
    // GUI system, so no case sees another's copy of it.
    struct Case {
        const char* color;
        int32_t applyMode;
    };
    const Case cases[] = {{"FFFFFFFF", BlendParams::AM_REPLACE},
                          {"FF000080", BlendParams::AM_MODULATE},
                          {"FFFFFF80", BlendParams::AM_MODULATE},
                          {"80FFFFFF", BlendParams::AM_MODULATE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        const std::string document = std::string("<gui><color id='tint' rgb='") + c.color +
                                     "'/><dialog id='d' direction='layered'>"
                                     "<img id='image' src='textured' width='0.4' color='tint'/></dialog></gui>";
        WidgetScope scope(document.c_str());
        Ptr<Node> pictures(new Node());
        AddPicture(*pictures, "textured", 1.0f, 0.5f, kRed);
        auto* source = dynamic_cast<LMesh*>(FindFirstLeaf(pictures->GetChild(0)));
        ASSERT_NE(source, nullptr);
        ASSERT_NE(source->GetEffect(0), nullptr);
        source->GetEffect(0)->AppendTexture(new LTexture());
        scope.gui.gui->RegisterScene(pictures.Get());
        GuiDialog* dialog = scope.Build("d");
        ASSERT_NE(dialog, nullptr);
        auto* image = scope.Find<GuiImage>(dialog, "image");
        ASSERT_NE(image, nullptr);
        auto* mesh = dynamic_cast<LMesh*>(FindFirstLeaf(image->GetPicture()));
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(mesh->GetEffect(0), nullptr);
        ASSERT_EQ(mesh->GetEffect(0)->GetTextureQuantity(), 1);
        EXPECT_EQ(mesh->GetEffect(0)->GetTexture(0)->GetBlendParams().ApplyMode, c.applyMode);
    }
}

} // namespace GuiImageTestLocal
