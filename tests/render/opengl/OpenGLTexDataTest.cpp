// Texture data made by the OpenGL renderer, read back from OpenGL: formats,
// cube faces, video frame updates and images whose levels do not fit.
#include "render/opengl/OpenGLTexData.h"

#include "core/system/LogCategories.h"
#include "render/LockableEffect.h"
#include "render/images/Image.h"
#include "render/opengl/GlTestContext.h"
#include "render/states/ColorState.h"
#include "render/textures/LTexture.h"
#include "render/textures/TexParams.h"
#include "scene/Node.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

namespace OpenGLTexDataTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// A texture sampled without mip levels, so one level is all it needs.
Ptr<LTexture> PlainTexture()
{
    Ptr<LTexture> texture(new LTexture());
    texture->SetName("plain");
    // The lock has to be given back after the change. The filters are set here so that they are in
    // place when a test creates the OpenGL texture.
    TexParams* sampling = texture->AcquireTexParamsLock();
    sampling->MinFilter = TexParams::MN_NEAREST;
    sampling->MagFilter = TexParams::MG_NEAREST;
    texture->ReleaseTexParamsLock();
    return texture;
}

// Level 0 of a texture target read back as RGBA bytes.
std::vector<uint8_t> ReadLevel(LTexture* texture, GLenum bindTarget, GLenum readTarget, int32_t size)
{
    OpenGLTexData* data = OpenGLTexData::Of(texture->GetTextureData());
    // The fill byte 0xCD makes texels that were never written stand out from the values the tests
    // expect. Casting the first factor carries out the whole product in size_t.
    std::vector<uint8_t> bytes(static_cast<size_t>(size) * size * 4, 0xCD);
    // The empty result fails the size checks of the callers before they index into it.
    if (data == nullptr)
        return {};
    // The two targets differ for a cube map: the texture is bound as GL_TEXTURE_CUBE_MAP but read
    // through the target of a single face.
    glBindTexture(bindTarget, data->GetTextureName());
    // Pixel store settings stay in the context, so the read sets its own instead of relying on
    // what ran before.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(readTarget, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glBindTexture(bindTarget, 0);
    return bytes;
}

TEST(OpenGLTexData, ADxt1ImageIsUploadedAsDxt1)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    // One 4 x 4 block: colour 0 pure red (5:6:5), colour 1 black, every
    // index 0. Read as any other block format it is not this red.
    Ptr<Image> image(new Image(Image::DXT1, 4, 4, 1, 1, 1, "block", false));
    // DXT1 stores 4 x 4 texels in 8 bytes, so this image is exactly one block and the array below
    // fits it.
    ASSERT_EQ(image->GetLevelSize(0), 8);
    // The colours are stored low byte first: 0x00, 0xF8 is 0xF800, whose top five bits are red at
    // full strength. The four zero bytes at the end are the indices, which all pick colour 0.
    uint8_t* block = new uint8_t[8]{0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
    image->SetLevelData(0, 0, block);
    Ptr<LTexture> texture = PlainTexture();
    ASSERT_TRUE(gl.renderer->CreateTexture(texture.Get(), image.Get(), false));
    OpenGLTexData* data = OpenGLTexData::Of(texture->GetTextureData());
    ASSERT_NE(data, nullptr);
    glBindTexture(GL_TEXTURE_2D, data->GetTextureName());
    GLint internal = 0;
    // The texels alone would not show whether the image stayed compressed or was unpacked before
    // the upload, so OpenGL is asked for the format it holds.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(internal, GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    const std::vector<uint8_t> texels = ReadLevel(texture.Get(), GL_TEXTURE_2D, GL_TEXTURE_2D, 4);
    ASSERT_EQ(texels.size(), 64u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(texels[i * 4], 255) << i;
        EXPECT_EQ(texels[i * 4 + 1], 0) << i;
        EXPECT_EQ(texels[i * 4 + 2], 0) << i;
    }
}

TEST(OpenGLTexData, EachCubeFaceGoesToItsOwnFace)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    Ptr<Image> image(new Image(Image::RGBA8, 2, 2, 1, 6, 1, "cube", false));
    // Red and green both name the face, for example 40 and 3 for face 3, so two swapped faces or
    // one face uploaded six times would be noticed.
    for (int32_t face = 0; face < 6; ++face) {
        uint8_t* bytes = new uint8_t[16];
        for (int i = 0; i < 4; ++i) {
            bytes[i * 4] = static_cast<uint8_t>(10 * (face + 1));
            bytes[i * 4 + 1] = static_cast<uint8_t>(face);
            bytes[i * 4 + 2] = 7;
            bytes[i * 4 + 3] = 255;
        }
        image->SetLevelData(0, face, bytes);
    }
    Ptr<LTexture> texture = PlainTexture();
    ASSERT_TRUE(gl.renderer->CreateTexture(texture.Get(), image.Get(), false));
    // Nothing in the test sets the type; it follows from the image having six faces.
    EXPECT_EQ(texture->GetTextureType(), LTexture::TT_CUBE);
    // OpenGL numbers the six face targets consecutively from positive x, so adding the face index
    // gives the target to read.
    for (int32_t face = 0; face < 6; ++face) {
        const std::vector<uint8_t> texels =
            ReadLevel(texture.Get(), GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 2);
        ASSERT_EQ(texels.size(), 16u);
        EXPECT_EQ(texels[0], 10 * (face + 1)) << "face " << face;
        EXPECT_EQ(texels[1], face) << "face " << face;
    }
}

TEST(OpenGLTexData, AVideoFrameIsReadAsBlueGreenRedAlpha)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    Ptr<Image> image(new Image(Image::RGBA8, 2, 2, 1, 1, 1, "frame", false));
    // The texture starts with zeros, so the values read at the end can only come from the frame.
    image->SetLevelData(0, 0, new uint8_t[16]());
    Ptr<LTexture> texture = PlainTexture();
    ASSERT_TRUE(gl.renderer->CreateTexture(texture.Get(), image.Get(), false));
    // Blue 200, green 100, red 50 in the frame's byte order.
    const uint8_t frame[16] = {200, 100, 50, 255, 200, 100, 50, 255, 200, 100, 50, 255, 200, 100, 50, 255};
    // Writes into the texture that already exists, which is why CreateTexture has to succeed
    // first.
    ASSERT_TRUE(texture->GetTextureData()->LoadFromBuffer(frame, 8, 2, 2, 0, 0, false));
    const std::vector<uint8_t> texels = ReadLevel(texture.Get(), GL_TEXTURE_2D, GL_TEXTURE_2D, 2);
    ASSERT_EQ(texels.size(), 16u);
    // The first byte of the frame, 200, must come back as blue in the third place, and the third
    // byte, 50, as red in the first. Three different values make any wrong order visible.
    EXPECT_EQ(texels[0], 50);
    EXPECT_EQ(texels[1], 100);
    EXPECT_EQ(texels[2], 200);
}

TEST(OpenGLTexData, HalfFloatImagesKeepTheirValues)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    // 0.25, 1.5, -0.5 and 0.75 as IEEE halves: taken for shorts, 0.25 would
    // read as 0.41, and 1.5 and the negative value would be cut to [0, 1].
    const uint16_t halves[4] = {0x3400, 0x3E00, 0xB800, 0x3A00};
    // All four are exact sums of powers of two, so neither halves nor floats round them. For
    // example, 0x3400 has the exponent 13, and 2 to the power 13 - 15 is 0.25.
    const float values[4] = {0.25f, 1.5f, -0.5f, 0.75f};
    struct Case {
        const char* what;
        int32_t format;
        int32_t channels;
        GLenum readFormat;
    };
    const Case cases[] = {
        {"four halves", Image::RGBA16F, 4, GL_RGBA},
        // Two channels keep OpenGL's luminance and alpha as before.
        {"two halves", Image::RG16F, 2, GL_LUMINANCE_ALPHA},
    };
    for (const Case& c : cases) {
        Ptr<Image> image(new Image(c.format, 2, 2, 1, 1, 1, "halves", false));
        // Four texels times the channels: 16 halves in 32 bytes for the first case, 8 halves in 16
        // bytes for the second.
        const int32_t count = 4 * c.channels;
        ASSERT_EQ(image->GetLevelSize(0), count * 2) << c.what;
        uint8_t* texels = new uint8_t[static_cast<size_t>(count) * 2];
        // The values repeat every four halves. With four channels each texel holds all of them;
        // with two, the texels alternate between 0.25, 1.5 and -0.5, 0.75.
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(texels + i * 2, &halves[i % 4], 2);
        image->SetLevelData(0, 0, texels);
        Ptr<LTexture> texture = PlainTexture();
        ASSERT_TRUE(gl.renderer->CreateTexture(texture.Get(), image.Get(), false)) << c.what;
        OpenGLTexData* data = OpenGLTexData::Of(texture->GetTextureData());
        ASSERT_NE(data, nullptr) << c.what;
        // -9 is none of the expected values, so an element that OpenGL did not write fails the
        // comparison.
        std::vector<float> read(static_cast<size_t>(count), -9.0f);
        glBindTexture(GL_TEXTURE_2D, data->GetTextureName());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Read as floats, because bytes could hold neither 1.5 nor -0.5.
        glGetTexImage(GL_TEXTURE_2D, 0, c.readFormat, GL_FLOAT, read.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        for (int32_t i = 0; i < count; ++i)
            EXPECT_FLOAT_EQ(read[static_cast<size_t>(i)], values[i % 4]) << c.what << ", value " << i;
    }
}

TEST(OpenGLTexData, ImagesWhoseLevelsDoNotFitTheirFormatAreRefused)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    struct Case {
        const char* what;
        int32_t format;
        int32_t width;
        int32_t height;
    };
    const Case cases[] = {
        {"format None", Image::None, 64, 64},
        {"format past the table", 12, 64, 64},
        {"width 0", Image::RGBA8, 0, 64},
    };
    for (const Case& c : cases) {
        Ptr<Image> image(new Image(c.format, c.width, c.height, 1, 1, 1, "odd", false));
        // As a record of the object file would give it: one byte.
        image->SetLevelData(0, 0, new uint8_t[1]());
        Ptr<LTexture> texture = PlainTexture();
        // Made anew for each case, so the count of 1 below belongs to this image alone.
        LogCapture log(gLogRenderer);
        EXPECT_FALSE(gl.renderer->CreateTexture(texture.Get(), image.Get(), false)) << c.what;
        // A refused image leaves the texture without any data, not with a half-made object.
        EXPECT_EQ(texture->GetTextureData(), nullptr) << c.what;
        EXPECT_EQ(log.Count("OpenGLRenderer::CreateTexture: image 'odd'"), 1) << c.what;
    }
}

TEST(OpenGLTexData, AChainStopsWhereALevelNoLongerCoversItsEdges)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    // 8 x 2: levels 2 and 3 have a height of 0 and no bytes.
    Ptr<Image> image(new Image(Image::RGBA8, 8, 2, 1, 1, Image::ALL_LEVELS, "wide", false));
    // The count follows the longer edge: widths 8, 4, 2, 1 make four levels, while the heights run
    // 2, 1, 0, 0.
    ASSERT_EQ(image->GetLevelCount(), 4);
    for (int32_t level = 0; level < 4; ++level) {
        const int32_t size = image->GetLevelSize(level);
        // An empty level still gets an array of one byte, so each level has a pointer and only its
        // size tells that it is unusable.
        image->SetLevelData(level, 0, new uint8_t[size > 0 ? size : 1]());
    }
    Ptr<LTexture> texture(new LTexture());
    TexParams* sampling = texture->AcquireTexParamsLock();
    // Filtering between mip levels makes the chain matter, which is why PlainTexture is not used
    // here.
    sampling->MinFilter = TexParams::MN_LINEAR_LINEAR;
    texture->ReleaseTexParamsLock();
    ASSERT_TRUE(gl.renderer->CreateTexture(texture.Get(), image.Get(), false));
    OpenGLTexData* data = OpenGLTexData::Of(texture->GetTextureData());
    ASSERT_NE(data, nullptr);
    // Level 1 is 4 x 1 and the last with both edges above zero; level 2 would be 2 x 0.
    EXPECT_EQ(data->GetLastLevel(), 1);
}

// Draws a red quad over the target's left half into a target cleared green.
void DrawIntoTarget(GlTestContext& gl, LTexture* target)
{
    // Drawing goes to the texture from here until EndFrame, so the clear has to come after this
    // call. A failed ASSERT leaves only this helper, and the caller carries on with its own
    // checks.
    ASSERT_TRUE(gl.renderer->BeginFrame(target));
    gl.renderer->SetBackgroundColor(ColorRGB(0, 1, 0));
    // The rectangle is taken from the target, whose size need not be that of the window.
    gl.renderer->ClearBuffers(0, 0, target->GetWidth(), target->GetHeight());
    Ptr<LMesh> red = GlTestContext::Quad(-1.0f, -1.0f, 0.0f, 1.0f, 0.0f);
    red->SetGlobalState(Ptr<ColorState>(new ColorState(ColorRGBA(1, 0, 0, 1), true)));
    Ptr<Node> root(new Node());
    root->AttachChild(red);
    root->UpdateGS(0.0);
    root->UpdateRS();
    gl.renderer->BeginScene(gl.camera.Get());
    gl.renderer->DrawScene(root.Get());
    // The scene is closed before the frame that contains it. Callers read the texture only after
    // EndFrame.
    gl.renderer->EndScene();
    gl.renderer->EndFrame();
}

TEST(OpenGLTexData, EveryKindOfRenderTargetCanBeDrawnInto)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    struct Case {
        const char* what;
        int32_t format;
        int32_t depthBuffer;
    };
    // The last number asks for a depth buffer when it is not 0; the loop checks both outcomes.
    const Case cases[] = {
        {"colour target of an effect", Image::RGB8, 3},
        {"colour target without depth", Image::RGBA8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ptr<LTexture> target(new LTexture(LTexture::TT_2D, c.format, c.depthBuffer, 16, 16, 1));
        target->SetName("target");
        // There is no image to upload: with a null image the texture's own type, format and size
        // describe what is made.
        ASSERT_TRUE(gl.renderer->CreateTexture(target.Get(), nullptr, false));
        OpenGLTexData* data = OpenGLTexData::Of(target->GetTextureData());
        ASSERT_NE(data, nullptr);
        EXPECT_NE(data->GetFrameBuffer(), 0u);
        // Compares two conditions, so a missing depth buffer fails and so does one that was not
        // asked for.
        EXPECT_EQ(data->GetDepthRenderBuffer() != 0, c.depthBuffer != 0);
        DrawIntoTarget(gl, target.Get());
        const std::vector<uint8_t> texels = ReadLevel(target.Get(), GL_TEXTURE_2D, GL_TEXTURE_2D, 16);
        ASSERT_EQ(texels.size(), 16u * 16 * 4);
        // Frames drawn into a texture are turned half a circle: the drawn
        // left half lies in the texels of the right half.
        const size_t left = (8 * 16 + 4) * 4;
        // Texels are stored row by row with 4 bytes each: row 8, column 12 starts at byte (128 +
        // 12) * 4 = 560, and column 4 at 528. Both columns lie well away from the seam at column
        // 8.
        const size_t right = (8 * 16 + 12) * 4;
        EXPECT_EQ(texels[right], 255);
        EXPECT_EQ(texels[right + 1], 0);
        EXPECT_EQ(texels[left], 0);
        EXPECT_EQ(texels[left + 1], 255);
    }
    // A depth-stencil target of an effect: one 8-bit channel with its depth.
    Ptr<LTexture> depth(new LTexture(LTexture::TT_2D, Image::A8, 3, 16, 16, 1));
    ASSERT_TRUE(gl.renderer->CreateTexture(depth.Get(), nullptr, false));
    ASSERT_NE(OpenGLTexData::Of(depth->GetTextureData()), nullptr);
    // Only the presence of the depth buffer is checked for this target; nothing is drawn into it.
    EXPECT_NE(OpenGLTexData::Of(depth->GetTextureData())->GetDepthRenderBuffer(), 0u);
}

// A frame drawn into a target is turned half a circle (the projection is
// mirrored in x and y while a target is drawn): drawn back with coordinates
// 0 to 1, its left half shows on the right and its bottom at the top.
TEST(OpenGLTexData, ATargetDrawnBackKeepsItsOrientation)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    Ptr<LTexture> target(new LTexture(LTexture::TT_2D, Image::RGBA8, 1, 32, 32, 1));
    target->SetName("target");
    ASSERT_TRUE(gl.renderer->CreateTexture(target.Get(), nullptr, false));
    // Leaves a frame that is red in its left half and green in its right half, on which the second
    // frame builds.
    DrawIntoTarget(gl, target.Get());
    // A second frame: a blue strip along the bottom.
    ASSERT_TRUE(gl.renderer->BeginFrame(target.Get()));
    // Covers the lowest quarter, y from -1 to -0.5. At z = 0.5 it lies nearer to the camera than
    // the red quad at z = 0, so depth left over from the first frame does not hide it.
    Ptr<LMesh> strip = GlTestContext::Quad(-1.0f, -1.0f, 1.0f, -0.5f, 0.5f);
    strip->SetGlobalState(Ptr<ColorState>(new ColorState(ColorRGBA(0, 0, 1, 1), true)));
    Ptr<Node> stripRoot(new Node());
    stripRoot->AttachChild(strip);
    stripRoot->UpdateGS(0.0);
    stripRoot->UpdateRS();
    // No clear comes before this, so the red and green of the first frame stay visible around the
    // strip.
    gl.renderer->BeginScene(gl.camera.Get());
    gl.renderer->DrawScene(stripRoot.Get());
    gl.renderer->EndScene();
    gl.renderer->EndFrame();

    Ptr<LMesh> shown = GlTestContext::Quad(-1.0f, -1.0f, 1.0f, 1.0f, 0.0f, true);
    Ptr<LockableEffect> effect(new LockableEffect());
    // The target serves as an ordinary texture from here on. That is only possible after EndFrame,
    // since OpenGL leaves sampling a texture undefined while it is being drawn into.
    effect->AppendTexture(target.Get());
    shown->AttachEffect(effect);
    // Attaching adds the effect to the mesh, and this call chooses it as the one to draw with.
    shown->SetActiveEffect(effect);
    Ptr<Node> root(new Node());
    root->AttachChild(shown);
    gl.DrawFrame(root);
    // The height 24 keeps both side samples below the strip, which shows in the top quarter; x =
    // 10 and x = 54 lie on either side of the middle.
    const Rgb leftMiddle = gl.Pixel(10, 24);
    const Rgb rightMiddle = gl.Pixel(54, 24);
    const Rgb top = gl.Pixel(10, 60);
    const Rgb bottom = gl.Pixel(10, 4);
    // Red was drawn on the left and shows on the right; the green of the clear shows on the left.
    EXPECT_EQ(rightMiddle.r, 255);
    EXPECT_EQ(rightMiddle.g, 0);
    EXPECT_EQ(leftMiddle.g, 255);
    EXPECT_EQ(leftMiddle.r, 0);
    // The strip was drawn along the bottom and shows at the top. The bottom sample at the same x
    // is plain green, so the picture is turned and the strip is not simply everywhere.
    EXPECT_EQ(top.b, 255);
    EXPECT_EQ(top.g, 0);
    EXPECT_EQ(bottom.b, 0);
    EXPECT_EQ(bottom.g, 255);
}

} // namespace OpenGLTexDataTestLocal
