/*
 * Checks how an image sizes, deforms, tints and picks an atlas cell for a picture looked up by its
 * src name. Layout results are read from the picture node's transform, and changes to the mesh
 * from the vertices and texture coordinates of its first leaf. Two helpers copy that mesh data
 * out, so that values from before and after a call can be compared. Tests that need a special
 * picture build a small scene and register it before the dialog is built, because the build looks
 * the names up.
 */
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

// Most images give only a width, which leaves the height to follow from the aspect. Colours are
// written as red, green, blue, alpha, so FF000080 is red at 128 / 255 opacity.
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
    // In this mode the height leads, so scaling the width works through it: 0.2 is halved to 0.1,
    // and the width follows as 2 x 0.1 = 0.2.
    image->ScaleWidth(0.5f);
    EXPECT_NEAR(image->GetHeight(), 0.1f, 1e-6f);
    EXPECT_NEAR(image->GetWidth(), 0.2f, 1e-6f);
    // The picture node fills the box: scale (w, aspect x h).
    const Vector3f& scale = image->GetPicture()->GetLocal().GetScale();
    // A picture of aspect 2 is half as high as it is wide, so a y scale of 2 x 0.1 = 0.2 draws it
    // 0.1 high, the height of the box.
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
    // The box is 0.4 wide and the picture is drawn at half of that, 0.2, which leaves a margin of
    // 0.1 on the left.
    EXPECT_NEAR(local.GetScale().x, 0.2f, 1e-6f);
    EXPECT_NEAR(local.GetTranslate().x, 0.1f, 1e-6f);
    EXPECT_NEAR(local.GetTranslate().y, 0.1f, 1e-6f);
    const float width = image->GetWidth();
    image->SetWidth(-1.0f);
    EXPECT_FLOAT_EQ(image->GetWidth(), width);
    // A valid width still takes effect, so the unchanged value above comes from the negative width
    // being refused.
    image->SetWidth(0.3f);
    EXPECT_FLOAT_EQ(image->GetWidth(), 0.3f);
}

// A band one unit wide and a quarter high with inner vertices a tenth in
// from each edge: x in {0, 0.1, 0.9, 1}, y in {0, 0.025, 0.225, 0.25}.
Ptr<Node> BandScene()
{
    using VD = VertexDeclaration;
    const float xs[4] = {0.0f, 0.1f, 0.9f, 1.0f};
    const float ys[4] = {0.0f, 0.025f, 0.225f, 0.25f};
    Ptr<LMesh> mesh(new LMesh(6, 16, IndexBuffer::HINT_DYNAMIC_READ_WRITE, VD::HINT_DYNAMIC_READ_WRITE, 0));
    mesh->SetName("band-mesh");
    VertexInterface& vertices = *mesh->GetVertices();
    VertexAccess* positions = vertices.GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, true);
    for (int i = 0; i < 16; ++i) {
        // Vertices run row by row, with the column in i % 4 and the row in i / 4: vertex 6 is
        // column 2, row 1, at (0.9, 0.025).
        positions->Get<float>(i)[0] = xs[i % 4];
        positions->Get<float>(i)[1] = ys[i / 4];
        positions->Get<float>(i)[2] = 0.0f;
    }
    vertices.ReleaseVertexAccess(positions);
    Ptr<Node> scene(new Node());
    Ptr<Node> band(new Node());
    // This is the name that src='band' finds once the scene is registered.
    band->SetName("band");
    band->AttachChild(mesh.Get());
    scene->AttachChild(band.Get());
    return scene;
}

// Copies x and y of every vertex in the picture's first leaf mesh, so the result stays as it was
// when the picture is laid out again. Without a mesh the list is empty, which the caller's size
// check catches.
std::vector<Vector2f> Positions(GuiImage* image)
{
    std::vector<Vector2f> points;
    auto* mesh = dynamic_cast<LMesh*>(FindFirstLeaf(image->GetPicture()));
    if (mesh == nullptr)
        return points;
    VertexInterface& vertices = *mesh->GetVertices();
    VertexAccess* access =
        vertices.GetVertexAccess(VertexInterface::READ, VertexDeclaration::USAGE_POSITION, 0, true);
    for (int32_t i = 0; i < vertices.GetVertexQuantity(); ++i)
        points.emplace_back(access->Get<float>(i)[0], access->Get<float>(i)[1]);
    vertices.ReleaseVertexAccess(access);
    return points;
}

// A picture that is not one unit square keeps its extent under the border
// rule (its inner vertices move, its outline stays), and a second layout
// deforms it as the first did rather than once more.
TEST(GuiImage, DeformKeepsThePicturesOwnExtentAndASecondLayoutChangesNothing)
{
    WidgetScope scope("<gui><dialog id='d' direction='layered' halign='left' valign='top'>"
                      "<img id='band' src='band' stretch='deform' deform='0.05' width='0.5' height='0.1'/>"
                      "</dialog></gui>");
    scope.gui.gui->RegisterScene(BandScene().Get());
    GuiDialog* dialog = scope.Build("d");
    ASSERT_NE(dialog, nullptr);
    auto* image = scope.Find<GuiImage>(dialog, "band");
    ASSERT_NE(image, nullptr);
    const std::vector<Vector2f> first = Positions(image);
    ASSERT_EQ(first.size(), 16u);
    // The border is 0.05 in the box's units, so its share differs per axis: for a box of 0.5 by
    // 0.1, kx is 0.1 and ky is 0.5. The inner columns then move to 0.01 and 0.99, and the inner
    // rows to 0.0125 and 0.2375.
    const float kx = 0.05f / image->GetWidth();
    const float ky = 0.05f / image->GetHeight();
    for (size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        // Normalised over the band, the tenth from each edge becomes a tenth of the border.
        const float u[4] = {0.0f, 0.1f * kx, 1.0f - 0.1f * kx, 1.0f};
        const float v[4] = {0.0f, 0.1f * ky, 1.0f - 0.1f * ky, 1.0f};
        EXPECT_NEAR(first[i].x, u[i % 4], 1e-5f);
        // The band is a quarter high, so the normalised row is scaled back by 0.25 and the outer
        // row stays at 0.25.
        EXPECT_NEAR(first[i].y, 0.25f * v[i / 4], 1e-5f);
    }
    // Working from the vertices already moved would shrink the first inner column from 0.01 to
    // 0.001, so equal results show that each layout starts from the original positions.
    image->StretchPicture();
    const std::vector<Vector2f> second = Positions(image);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_FLOAT_EQ(second[i].x, first[i].x);
        EXPECT_FLOAT_EQ(second[i].y, first[i].y);
    }
}

// Copies texture set 0 of the first leaf mesh's first effect, or gives an empty list when there is
// no mesh.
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
    // The inset is a fraction of the cell, 0.025 across and 0.05 down, and keeps the edges off the
    // neighbouring cells. Column 1 of 4 gives u from 0.25625 to 0.49375, and row 1 of 2 gives v
    // from 0.525 to 0.975.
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
    // A 4 x 2 grid numbers its cells 0 to 7, so 8 is the first one past the end. After each
    // refusal the picture must still show cell 5.
    for (const Refused& r : {Refused{8, 4, 2}, Refused{-1, 4, 2}, Refused{0, 0, 2}, Refused{0, 4, 0}}) {
        EXPECT_FALSE(image->SetTextureCell(r.index, r.columns, r.rows, -1)) << r.index << r.columns << r.rows;
        EXPECT_NEAR(Coordinates(image)[0].x, u0, 1e-6f);
    }
    // Cell 0 of a 1 x 1 grid is valid and would move the left edge to 0.025, so an unchanged u0
    // shows that quad 7 was what stopped it.
    image->SetTextureCell(0, 1, 1, 7);
    EXPECT_NEAR(Coordinates(image)[0].x, u0, 1e-6f);
}

TEST(GuiImage, EachImageTintsItsOwnCopyOfAPicture)
{
    WidgetScope scope(kDocument);
    GuiDialog* dialog = scope.Build("d");
    // Both images name the same source picture. With one shared material, the tint applied last
    // would show in both and one of the comparisons would fail.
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
    // Only full white leaves the texture in replace mode. The last two rows each lower a single
    // channel, alpha and then red, so either one alone must be enough to switch to modulate.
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
        // The texture is appended before registration and build, so that the image's copy of the
        // picture carries it.
        source->GetEffect(0)->AppendTexture(new LTexture());
        scope.gui.gui->RegisterScene(pictures.Get());
        GuiDialog* dialog = scope.Build("d");
        ASSERT_NE(dialog, nullptr);
        auto* image = scope.Find<GuiImage>(dialog, "image");
        ASSERT_NE(image, nullptr);
        // The mode is read from the image's own mesh rather than from the source mesh above, since
        // the tint is applied to the copy.
        auto* mesh = dynamic_cast<LMesh*>(FindFirstLeaf(image->GetPicture()));
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(mesh->GetEffect(0), nullptr);
        ASSERT_EQ(mesh->GetEffect(0)->GetTextureQuantity(), 1);
        EXPECT_EQ(mesh->GetEffect(0)->GetTexture(0)->GetBlendParams().ApplyMode, c.applyMode);
    }
}

} // namespace GuiImageTestLocal
