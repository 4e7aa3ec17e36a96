// Scene elements that build or turn their own geometry, drawn for real: a
// three-dimensional text shows its glyph pixels, and a billboard turns a quad
// that would be seen edge-on to face the camera.
#include "render/opengl/GlTestContext.h"
#include "render/states/ColorState.h"
#include "scene/billboards/BillboardNode.h"
#include "scene/geometry/Text3D.h"

#include <gtest/gtest.h>

#include <cmath>

namespace OpenGLSceneElementsPixelTestLocal {

using namespace Ro3;
using namespace Ro3Test;

Ptr<ColorState> Red() { return Ptr<ColorState>(new ColorState(ColorRGBA(1, 0, 0, 1), true)); }

// The frame pixel of a point of the square [-1, 1] × [-1, 1] the camera sees.
int32_t ToPixel(float coordinate, int32_t size)
{
    return static_cast<int32_t>(std::floor((coordinate + 1.0f) / 2.0f * static_cast<float>(size)));
}

bool IsRed(const Rgb& pixel) { return pixel.r > 200 && pixel.g < 50 && pixel.b < 50; }
bool IsBackground(const Rgb& pixel) { return pixel.r < 50 && pixel.g < 50 && pixel.b < 50; }

TEST(OpenGLSceneElementsPixels, TextShowsTheLitPixelsOfItsGlyphs)
{
    GlTestContext gl(128, 128);
    ASSERT_TRUE(gl.IsReady());
    // Size 1.5: a glyph 1.5 high with its top at y = 0, pixels 1.5/13 wide.
    Ptr<Text3D> text(new Text3D(1.5f));
    text->SetText("!");
    text->SetGlobalState(Red());
    Ptr<Node> root(new Node());
    root->AttachChild(text.Get());
    root->GetLocal().SetTranslate(Vector3f(-0.5f, 0.75f, 0.0f));
    gl.DrawFrame(root.Get());

    const float pixel = 1.5f / 13.0f;
    // Column k, row r of the glyph in the frame: its pixel square's centre.
    auto at = [&](float column, float row) {
        const float x = -0.5f + (column + 0.5f) * pixel;
        const float y = 0.75f - 1.5f + (row + 0.5f) * pixel;
        return gl.Pixel(ToPixel(x, gl.width), ToPixel(y, gl.height));
    };
    const struct {
        float column;
        float row;
        bool lit;
    } cases[] = {
        {3, 9, true},  {4, 12, true}, {3, 2, true},   {4, 3, true},   // the bar and the dot
        {3, 5, false}, {4, 4, false}, {2, 9, false},  {5, 9, false},  // the gap and the sides
        {3, 0, false}, {0, 12, false},
    };
    for (const auto& c : cases) {
        const Rgb drawn = at(c.column, c.row);
        if (c.lit)
            EXPECT_TRUE(IsRed(drawn)) << c.column << "," << c.row << ": " << drawn.r << " " << drawn.g << " " << drawn.b;
        else
            EXPECT_TRUE(IsBackground(drawn)) << c.column << "," << c.row << ": " << drawn.r;
    }
}

TEST(OpenGLSceneElementsPixels, BillboardTurnsAnEdgeOnQuadToTheCamera)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    for (bool billboard : {false, true}) {
        // The quad lies in its model x-y plane, turned a quarter about y:
        // edge-on to the camera on +z unless the billboard turns it back.
        Ptr<Node> turned(new Node());
        turned->GetLocal().SetRotate(Matrix3f::FromAxisAngle(Vector3f(0, 1, 0), 1.5707964f));
        Ptr<Node> holder(billboard ? static_cast<Node*>(new BillboardNode(gl.camera.Get())) : new Node());
        turned->AttachChild(holder.Get());
        Ptr<LMesh> quad = GlTestContext::Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
        quad->SetGlobalState(Red());
        holder->AttachChild(quad.Get());
        Ptr<Node> root(new Node());
        root->AttachChild(turned.Get());
        gl.DrawFrame(root.Get());
        EXPECT_EQ(IsRed(gl.Pixel(32, 32)), billboard) << billboard;
        EXPECT_EQ(IsRed(gl.Pixel(20, 44)), billboard) << billboard;
        EXPECT_TRUE(IsBackground(gl.Pixel(5, 5)));
    }
}

} // namespace OpenGLSceneElementsPixelTestLocal
