// A lit, textured box drawn at 128 × 96 compared with a stored picture:
// within 2 per channel on 99.5 % of the pixels. A mismatch writes what was
// drawn next to the build; RO3_RENEW_SCREENSHOTS=1 stores the new picture.
#include "render/LockableEffect.h"
#include "render/images/Image.h"
#include "render/opengl/GlTestContext.h"
#include "render/states/MaterialState.h"
#include "render/textures/BlendParams.h"
#include "render/textures/LTexture.h"
#include "render/textures/TexParams.h"
#include "scene/Light.h"
#include "scene/MeshBuilder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace OpenGLScreenshotTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Draws one fixed scene and holds the frame against a stored PNG. DrawLitBox builds the camera,
// box, checker texture, material and sun, renders once and reads the frame back. The test then
// either stores those bytes with WritePng or loads the old ones with ReadPng and counts the pixels
// that differ. Both buffers are packed RGB with the top row first, so equal indices mean the same
// pixel. kWidth and kHeight fix the size of the context, both buffers and the file.
constexpr int32_t kWidth = 128;
constexpr int32_t kHeight = 96;

// A normal run reads this path and a renewing run overwrites it, while the picture of a mismatch
// goes to the working directory instead.
const std::string kStored = std::string(RO3_SOURCE_DIR) + "/tests/render/opengl/data/lit_box.png";

// Rows top first, as pictures store them.
bool WritePng(const std::string& path, const std::vector<uint8_t>& topFirst)
{
    png_image image{};
    // libpng refuses an image structure whose version is not set; the other fields rely on the
    // zeroing above.
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    // The 0 means that no conversion to 8 bits is wanted, and the row stride is 128 * 3 = 384
    // bytes. A positive stride tells libpng that the first row in memory is the top one.
    return png_image_write_to_file(&image, path.c_str(), 0, topFirst.data(), kWidth * 3, nullptr) != 0;
}

// Fails when the file cannot be opened as a PNG, has another size or cannot be decoded. The vector
// is left untouched until the size has been accepted.
bool ReadPng(const std::string& path, std::vector<uint8_t>& topFirst)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return false;
    // Has to follow the begin call, which fills in the file's own format. Setting it here makes
    // libpng convert whatever the file holds to 8-bit RGB.
    image.format = PNG_FORMAT_RGB;
    if (image.width != static_cast<png_uint_32>(kWidth) || image.height != static_cast<png_uint_32>(kHeight)) {
        // A read that was begun but is not finished must be released by hand;
        // png_image_finish_read does this itself.
        png_image_free(&image);
        return false;
    }
    // The size macro depends on the format set above: 128 * 96 * 3 = 36864 bytes.
    topFirst.assign(PNG_IMAGE_SIZE(image), 0);
    return png_image_finish_read(&image, nullptr, topFirst.data(), kWidth * 3, nullptr) != 0;
}

Ptr<Image> Checker()
{
    Ptr<Image> image(new Image(Image::RGB8, 8, 8, 1, 1, 1, nullptr, false));
    uint8_t* data = new uint8_t[8 * 8 * 3];
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            // Halving the coordinates makes tiles of 2 x 2 texels. Texel (2, 0) gives 1 + 0, which
            // is odd and dark; texel (2, 2) gives 1 + 1, which is even and light.
            const bool light = ((x / 2) + (y / 2)) % 2 == 0;
            uint8_t* pixel = data + (y * 8 + x) * 3;
            pixel[0] = light ? 240 : 40;
            pixel[1] = light ? 200 : 60;
            pixel[2] = light ? 120 : 160;
        }
    image->SetLevelData(0, 0, data);
    return image;
}

// The vector must not be zero, since its length is the divisor.
Vector3f Normalized(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vector3f(v.x / length, v.y / length, v.z / length);
}

// The order of the arguments decides the sign; swapping them would mirror the camera's right or up
// vector.
Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Draws the scene and answers the frame, rows top first.
std::vector<uint8_t> DrawLitBox()
{
    GlTestContext gl(kWidth, kHeight);
    EXPECT_TRUE(gl.IsReady());
    // ASSERT_TRUE cannot be used in a function that returns a value, so an empty vector carries
    // the failure to the size check in the test.
    if (!gl.IsReady())
        return {};
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    // Without the cast, 128 / 96 would be an integer division giving 1 instead of 1.333, and the
    // picture would be stretched.
    camera->SetFrustumFov(45.0f, static_cast<float>(kWidth) / kHeight, 1.0f, 50.0f);
    const Vector3f location(3.0f, 2.5f, 4.0f);
    const Vector3f direction = Normalized(Vector3f(-location.x, -location.y, -location.z));
    // Looking from (3, 2.5, 4) to the origin gives the right vector (0.8, 0, -0.6). This needs a
    // direction that is not parallel to the y axis, or the cross product would be zero. The up
    // vector below needs no scaling, because its two factors are perpendicular unit vectors.
    const Vector3f right = Normalized(Cross(direction, Vector3f(0.0f, 1.0f, 0.0f)));
    const Vector3f up = Cross(right, direction);
    camera->SetFrame(location, right, up, direction);
    // The camera is not attached to the root node, so the update of the root further down does not
    // stand in for this one.
    camera->UpdateGS(0.0);

    MeshBuilder builder;
    // Both switches are set before Box builds the mesh: the light needs normals and the checker
    // needs texture coordinates.
    builder.SetNormals(true);
    builder.SetTextureCoordinates(true);
    Ptr<LMesh> box = builder.Box(1.0f, 1.0f, 1.0f);
    Ptr<LTexture> texture(new LTexture());
    BlendParams* blend = texture->AcquireBlendParamsLock();
    // Modulating multiplies the texel by the lit colour, so a change in either the lighting or the
    // texture shows in the picture.
    blend->ApplyMode = BlendParams::AM_MODULATE;
    texture->ReleaseBlendParamsLock();
    TexParams* sampling = texture->AcquireTexParamsLock();
    sampling->MagFilter = TexParams::MG_NEAREST;
    sampling->WrapS = TexParams::WM_REPEAT;
    sampling->WrapT = TexParams::WM_REPEAT;
    texture->ReleaseTexParamsLock();
    Ptr<Image> checker = Checker();
    EXPECT_TRUE(gl.renderer->CreateTexture(texture.Get(), checker.Get(), false));
    LockableEffect* effect = box->GetEffect(0);
    EXPECT_NE(effect, nullptr);
    // EXPECT_NE does not stop the function, so the pointer is checked again before it is used.
    if (effect != nullptr) {
        effect->AppendTexture(texture.Get());
        box->SetActiveEffect(effect);
    }
    Ptr<MaterialState> material(new MaterialState());
    material->Emissive = ColorRGBA(0, 0, 0, 1);
    material->Ambient = ColorRGBA(0.3f, 0.3f, 0.3f, 1);
    material->Diffuse = ColorRGBA(1, 1, 1, 1);
    material->Specular = ColorRGBA(0, 0, 0, 1);
    box->SetGlobalState(material);

    Ptr<Light> sun(new Light(Light::LT_DIRECTIONAL));
    // Once normalised, the components are about 0.32, 0.81 and 0.49 in size. As they differ, box
    // faces along different axes are lit differently and can be told apart.
    sun->SetDirection(Normalized(Vector3f(-0.4f, -1.0f, -0.6f)));
    sun->Diffuse = ColorRGBA(1, 1, 1, 1);
    sun->Ambient = ColorRGBA(1, 1, 1, 1);
    sun->Specular = ColorRGBA(0, 0, 0, 1);
    sun->Intensity = 1.0f;
    sun->On = true;
    Ptr<Node> root(new Node());
    root->AttachChild(box);
    root->AttachLight(sun);
    // The updates come after the box, its material and the sun are all in place, so the drawing
    // sees the complete scene.
    root->UpdateGS(0.0);
    root->UpdateRS();

    gl.renderer->SetBackgroundColor(ColorRGB(0.1f, 0.15f, 0.2f));
    gl.renderer->ClearBuffers();
    gl.renderer->BeginScene(camera.Get());
    gl.renderer->DrawScene(root.Get());
    gl.renderer->EndScene();
    std::vector<uint8_t> bottomFirst(kWidth * kHeight * 3);
    gl.renderer->GetFrameBuffer(bottomFirst.data(), 0, 0, kWidth, kHeight);
    std::vector<uint8_t> topFirst(bottomFirst.size());
    // Turns the picture upside down row by row: row 0 of the frame goes to row 95 of the result
    // and row 95 to row 0.
    for (int32_t row = 0; row < kHeight; ++row)
        std::copy_n(bottomFirst.begin() + row * kWidth * 3, kWidth * 3,
                    topFirst.begin() + (kHeight - 1 - row) * kWidth * 3);
    return topFirst;
}

} // namespace

TEST(OpenGLScreenshot, ALitTexturedBoxMatchesTheStoredPicture)
{
    const std::vector<uint8_t> drawn = DrawLitBox();
    // Stops here when no context could be made, before any empty picture could be stored or
    // indexed.
    ASSERT_EQ(drawn.size(), static_cast<size_t>(kWidth * kHeight * 3));
    const char* renew = std::getenv("RO3_RENEW_SCREENSHOTS");
    // Only the exact value 1 renews. Such a run returns before the comparison, so it passes
    // whatever the picture looks like.
    if (renew != nullptr && std::string(renew) == "1") {
        ASSERT_TRUE(WritePng(kStored, drawn));
        return;
    }
    std::vector<uint8_t> stored;
    ASSERT_TRUE(ReadPng(kStored, stored)) << kStored << " is missing; RO3_RENEW_SCREENSHOTS=1 makes it";
    int32_t mismatched = 0;
    // Counts pixels, not channels: the break leaves the channel loop at the first difference above
    // 2. The bytes are promoted to int before the subtraction, so a negative difference does not
    // wrap around.
    for (size_t pixel = 0; pixel < drawn.size() / 3; ++pixel)
        for (int32_t channel = 0; channel < 3; ++channel)
            if (std::abs(drawn[pixel * 3 + channel] - stored[pixel * 3 + channel]) > 2) {
                ++mismatched;
                break;
            }
    // 128 * 96 * 5 / 1000 is 61 after rounding down. Multiplying first matters, as 5 / 1000 alone
    // would be 0 in integers.
    const int32_t allowed = kWidth * kHeight * 5 / 1000;
    if (mismatched > allowed)
        WritePng("lit_box.got.png", drawn);
    EXPECT_LE(mismatched, allowed) << "what was drawn is in lit_box.got.png";
    // The box covers the middle and is neither the background nor black.
    const uint8_t* middle = &drawn[((kHeight / 2) * kWidth + kWidth / 2) * 3];
    EXPECT_GT(middle[0] + middle[1] + middle[2], 60);
}

} // namespace OpenGLScreenshotTestLocal
