/*
 * Tests how a screen-filling picture is sized, cut into tiles and faded. Constructing the image
 * gives the shared picture definition its pixel size and builds one mesh per tile, each with a
 * sliced image that refers back to that picture. The helpers walk from a tile through its effect
 * to the texture or the vertex colours, so the tests check what would be drawn and not just the
 * numbers asked for.
 */
#include "app/images/SlicedFileImageDefinition.h"
#include "gui/screens/ScreenImage.h"
#include "render/LockableEffect.h"
#include "render/buffers/VertexAccess.h"
#include "render/images/SlicedImageDefinition.h"
#include "render/textures/LTexture.h"
#include "scene/geometry/LMesh.h"

#include <gtest/gtest.h>

#include <string>

namespace ScreenImageTestLocal {

using namespace Ro3;

LMesh* Tile(const ScreenImage& image, int32_t index)
{
    Spatial* child = image.GetTiles()->GetChild(index);
    // The type is checked before the cast, so a missing child and a child of another kind both
    // come back as null.
    return child != nullptr && child->IsDerived(LMesh::TYPE) ? static_cast<LMesh*>(child) : nullptr;
}

SlicedImageDefinition* Slice(LMesh& tile)
{
    LTexture* texture = tile.GetEffect(0)->GetTexture(0);
    return static_cast<SlicedImageDefinition*>(texture->GetImageDefinition());
}

float AlphaOf(LMesh& tile, int32_t vertex)
{
    VertexInterface* vertices = tile.GetEffect(0)->GetVertexData();
    VertexAccess* access = vertices->GetVertexAccess(VertexInterface::READ, VertexDeclaration::USAGE_COLOR, 0, false);
    // Packed with red in the lowest byte: alpha is the highest.
    const uint32_t packed = *access->Get<uint32_t>(vertex);
    vertices->ReleaseVertexAccess(access);
    return static_cast<float>(packed >> 24) / 255.0f;
}

// The picture is cut into whole tiles of 256 pixels; with a picture aspect
// it keeps that aspect, covers the view and is centred.
TEST(ScreenImage, ThePictureIsCutIntoTilesAndCentredOnItsAspect)
{
    struct Row {
        int32_t width, height;
        float pictureAspect;
        int32_t pictureWidth, pictureHeight, columns, rows;
        float shiftX, shiftY;
    };
    // An aspect of 0 takes the size of the view. For 1280x720 at 4:3 the height becomes 1280 /
    // (4/3) = 960, the shift (720 - 960) / 2 = -120, and 960 / 256 = 3.75 needs 4 rows. For
    // 800x600 at 16:9 the width 1066.67 is cut to 1066, the shift is (800 - 1066) / 2 = -133, and
    // 4.16 tiles need 5 columns.
    const Row rows[] = {
        {1024, 768, 0.0f, 1024, 768, 4, 3, 0.0f, 0.0f},
        {1280, 720, 4.0f / 3.0f, 1280, 960, 5, 4, 0.0f, -120.0f},
        {1920, 1080, 0.0f, 1920, 1080, 8, 5, 0.0f, 0.0f},
        // A narrow window: the 16:9 picture is as high as the view and cut at both sides.
        {800, 600, 16.0f / 9.0f, 1066, 600, 5, 3, -133.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        Ptr<SlicedFileImageDefinition> picture(new SlicedFileImageDefinition("back.png", ""));
        picture->SetName("back");
        ScreenImage image(picture.Get(), row.width, row.height, 1.0f, row.pictureAspect);
        EXPECT_EQ(row.pictureWidth, picture->GetWidth());
        EXPECT_EQ(row.pictureHeight, picture->GetHeight());
        ASSERT_EQ(row.columns * row.rows, image.GetTiles()->GetQuantity());
        EXPECT_EQ(row.shiftX, image.GetTiles()->GetLocal().GetTranslate().x);
        EXPECT_EQ(row.shiftY, image.GetTiles()->GetLocal().GetTranslate().y);
        // The last tile starts at the last whole tile and reaches past the picture.
        LMesh* last = Tile(image, row.columns * row.rows - 1);
        ASSERT_NE(nullptr, last);
        EXPECT_EQ("screenimage_back_" + std::to_string(row.columns - 1) + "_" + std::to_string(row.rows - 1),
                  std::string(last->GetName().GetText()));
        EXPECT_EQ(static_cast<float>((row.columns - 1) * 256), last->GetLocal().GetTranslate().x);
        EXPECT_EQ(static_cast<float>((row.rows - 1) * 256), last->GetLocal().GetTranslate().y);
        SlicedImageDefinition* slice = Slice(*last);
        EXPECT_EQ((row.columns - 1) * 256, slice->GetX());
        EXPECT_EQ((row.rows - 1) * 256, slice->GetY());
        // The slice keeps its full width at the edge: with 1920 pixels the last column starts at
        // 1792, where 128 pixels of the picture are left.
        EXPECT_EQ(256, slice->GetWidth());
        EXPECT_EQ(picture.Get(), slice->GetSource());
        // One unit of the camera is one pixel of the view.
        EXPECT_EQ(static_cast<float>(image.GetViewWidth()), image.GetCamera()->GetRMax());
        EXPECT_EQ(-static_cast<float>(row.height), image.GetCamera()->GetUMin());
    }
}

TEST(ScreenImage, AlphaFadesEveryTileWithoutTouchingItsTexture)
{
    Ptr<SlicedFileImageDefinition> picture(new SlicedFileImageDefinition("back.png", ""));
    picture->SetName("back");
    ScreenImage image(picture.Get(), 640, 480, 1.0f, 0.0f);
    // 640 / 256 = 2.5 needs 3 columns and 480 / 256 = 1.875 needs 2 rows.
    ASSERT_EQ(6, image.GetTiles()->GetQuantity());
    // Kept to compare the pointer after the fades; a fade that swapped in another texture would
    // show there.
    LTexture* texture = Tile(image, 5)->GetEffect(0)->GetTexture(0);
    for (float alpha : {0.0f, 0.25f, 1.0f}) {
        // Alpha is stored in eight bits, so 0.25 becomes 63 or 64 out of 255. The tolerance of one
        // step allows either rounding.
        image.SetAlpha(alpha);
        for (int32_t t = 0; t < 6; ++t)
            for (int32_t v = 0; v < 4; ++v)
                EXPECT_NEAR(alpha, AlphaOf(*Tile(image, t), v), 1.0f / 255.0f) << "tile " << t << " vertex " << v;
    }
    EXPECT_EQ(texture, Tile(image, 5)->GetEffect(0)->GetTexture(0));
    EXPECT_EQ("back", std::string(image.GetName().GetText()));
}

} // namespace ScreenImageTestLocal
