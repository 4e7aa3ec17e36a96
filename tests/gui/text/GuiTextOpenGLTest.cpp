// A text dialog drawn for real: the OpenGL renderer on a hidden window of
// SDL's offscreen driver (llvmpipe), the glyph pages bound through the texture
// manager, the dialog opened on a stack and drawn with the GUI camera, and the
// frame read back (bottom row first).
#include "gui/text/GuiText.h"

#include "core/files/FileIO.h"
#include "gui/GuiDialogTestSupport.h"
#include "gui/GuiTestSupport.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiFunctions.h"
#include "gui/system/GuiSystem.h"
#include "platform/window/SdlWindow.h"
#include "render/opengl/WinOpenGLRenderer.h"
#include "render/textures/TextureManagerImpl.h"
#include "render/textures/TextureManagerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace GuiTextOpenGLTestLocal {

using namespace Ro3;
using namespace Ro3GuiTest;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

const char* kDocument = "<gui fontName='sign' fontSize='0.2'>"
                        "<color id='text' rgb='FFFFFFFF'/><color id='red' rgb='FF0000FF'/>"
                        "<font id='sign' normal='DejaVuSans-Bold'/>"
                        "<dialog id='board' width='0.5' halign='center' valign='center' animationIn='none'"
                        " animationOut='none'><layout><p id='label' halign='center'/></layout></dialog>"
                        "<dialog id='closing' width='0.5' halign='center' valign='center' animationIn='popin'"
                        " animationOut='popout' textShadow='red'><layout><p id='label' halign='center'/></layout></dialog>"
                        "</gui>";

// The GUI on a 640 x 480 window with a real OpenGL renderer, its glyph pages
// bound through a texture manager of its own.
class GlGui {
public:
    GlGui() : held(std::make_unique<GuiScope>(kDocument)), scope(*held)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        scope.system.width = kWidth;
        scope.system.height = kHeight;
        fontFiles = new FileIO();
        fontFiles->AddSearchPath("/usr/share/fonts/truetype/dejavu/", false, false);
        if (!SdlWindow::StartVideo())
            return;
        const Renderer::FrameBufferDescription description;
        const GlAttributes attributes = WinOpenGLRenderer::SelectPixelFormat(description);
        if (!window.Create("text test", kWidth, kHeight, false, &attributes))
            return;
        textures = new TextureManagerImpl(&host, 0, false, false);
        renderer = new WinOpenGLRenderer(&window, description, kWidth, kHeight, textures, nullptr);
        scope.system.renderer = renderer;
        scope.gui->CreateCamera();
        scope.gui->GetFontManager()->SetFileAccess(fontFiles.Get());
    }
    // The GUI goes first: its glyph pages leave the renderer's texture
    // manager while both still exist.
    ~GlGui()
    {
        held.reset();
        delete renderer;
    }
    GlGui(const GlGui&) = delete;
    GlGui& operator=(const GlGui&) = delete;

    bool IsReady() const { return renderer != nullptr && renderer->IsDeviceCreated(); }

    // Draws the stack over black and reads the frame: 3 bytes a pixel.
    void Draw(GuiStack& stack)
    {
        scope.gui->Update();
        textures->PrepareTextures();
        renderer->SetBackgroundColor(ColorRGB(0.0f, 0.0f, 0.0f));
        renderer->ClearBuffers();
        stack.Draw();
        // The closing dialogs, over the stacks, as the application draws them.
        scope.gui->Draw();
        frame.assign(static_cast<size_t>(kWidth) * kHeight * 3, 0);
        renderer->GetFrameBuffer(frame.data(), 0, 0, kWidth, kHeight);
    }

    // The pixel in the column from the left and the row from the top.
    const uint8_t* Pixel(int32_t column, int32_t row) const
    {
        return &frame[(static_cast<size_t>(kHeight - 1 - row) * kWidth + column) * 3];
    }

    std::unique_ptr<GuiScope> held;
    GuiScope& scope;
    Ptr<FileIO> fontFiles;
    Ro3Test::TestTextureHost host;
    SdlWindow window;
    TextureManagerImpl* textures = nullptr;
    WinOpenGLRenderer* renderer = nullptr;
    std::vector<uint8_t> frame;
};

struct Lit {
    int count = 0;
    int left = kWidth;
    int right = -1;
    int top = kHeight;
    int bottom = -1;
    // Lit pixels whose green or blue is as strong as their red.
    int notRed = 0;
};

Lit FindLit(const GlGui& gl)
{
    Lit lit;
    for (int32_t row = 0; row < kHeight; ++row) {
        for (int32_t column = 0; column < kWidth; ++column) {
            const uint8_t* pixel = gl.Pixel(column, row);
            if (pixel[0] < 128)
                continue;
            ++lit.count;
            lit.left = std::min(lit.left, column);
            lit.right = std::max(lit.right, column);
            lit.top = std::min(lit.top, row);
            lit.bottom = std::max(lit.bottom, row);
            if (pixel[1] >= pixel[0] / 2 || pixel[2] >= pixel[0] / 2)
                ++lit.notRed;
        }
    }
    return lit;
}

TEST(GuiTextOpenGL, ATextDialogDrawsItsGlyphsInsideTheTextInItsColourWithItsShadow)
{
    GlGui gl;
    ASSERT_TRUE(gl.IsReady());
    GuiStack stack(gl.scope.gui, "texts");
    stack.Register();
    TexturesPending texturesLoaded(false);
    // The element's id finds its text among the stack's texts.
    stack.SetTokenText("label", L"HI");
    GuiDialog* dialog = stack.OpenDialog("board", -1, 0, "", false);
    ASSERT_NE(dialog, nullptr);
    GuiText* label = dynamic_cast<GuiText*>(dialog->FindElementById("label", false));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), L"HI");
    gl.Draw(stack);

    // The text's box in window pixels: the window shows GUI x from
    // (1 - ratio) / 2 to (1 + ratio) / 2.
    float x = 0.0f;
    float y = 0.0f;
    label->GetAbsolutePosition(x, y);
    const float ratio = GetScreenRatio();
    const float windowLeft = (1.0f - ratio) / 2.0f;
    const int left = static_cast<int>((x - windowLeft) / ratio * kWidth);
    const int right = static_cast<int>((x + label->GetWidth() - windowLeft) / ratio * kWidth);
    const int top = static_cast<int>(y * kHeight);
    const int bottom = static_cast<int>((y + label->GetHeight()) * kHeight);

    Lit white = FindLit(gl);
    // Two capitals of a 96-pixel font: thousands of pixels, all inside the
    // box, centred in it within a few pixels.
    EXPECT_GT(white.count, 1600);
    EXPECT_GE(white.left, left);
    EXPECT_LE(white.right, right);
    EXPECT_GE(white.top, top);
    EXPECT_LE(white.bottom, bottom + 1);
    EXPECT_NEAR((white.left + white.right) / 2.0, (left + right) / 2.0, 4.0);
    EXPECT_GT(white.bottom - white.top, 60);
    EXPECT_GT(white.notRed, white.count / 2);

    // A red shadow lies trunc(0.003 x 480) = 1 pixel right of and below the
    // glyphs, under them: red shows only along their right and lower edges.
    ColorRGBA red;
    gl.scope.gui->GetColor(red, "red", nullptr);
    label->SetShadow(true, red);
    label->SetText(L"HI", false);
    gl.Draw(stack);
    const Lit shadowed = FindLit(gl);
    EXPECT_EQ(shadowed.right, white.right + 1);
    EXPECT_EQ(shadowed.bottom, white.bottom + 1);
    EXPECT_EQ(shadowed.left, white.left);
    EXPECT_EQ(shadowed.top, white.top);
    EXPECT_GT(shadowed.count - shadowed.notRed, 100);
    EXPECT_LT(shadowed.count - shadowed.notRed, white.count / 4);
    label->SetShadow(false, red);

    // A new colour reaches every lit pixel; a new text draws in the same place.
    label->SetColor(red);
    label->SetText(L"H", false);
    label->SetColor(red);
    gl.Draw(stack);
    Lit redLit = FindLit(gl);
    EXPECT_GT(redLit.count, 100);
    EXPECT_LT(redLit.count, white.count);
    EXPECT_EQ(redLit.notRed, 0);
    EXPECT_GE(redLit.left, left);
    EXPECT_LE(redLit.right, right);

    stack.Destroy();
    gl.scope.gui->Update();
}

// A box closed while its pictures still load (a state that opens one box
// and at once another in its place) was never on screen: nothing of it is
// drawn through its close animation. Drawn as it was, its elements had never
// been placed in a layer and its texts stood stacked at the screen's top left.
TEST(GuiTextOpenGL, ABoxClosedBeforeItWasShownDrawsNothing)
{
    // The application's clock runs the close animation; it outlives the GUI.
    GuiTestApplication application;
    GlGui gl;
    ASSERT_TRUE(gl.IsReady());
    gl.scope.system.Adopt(&application);
    GuiStack stack(gl.scope.gui, "texts");
    stack.Register();
    TexturesPending texturesLoading(true);
    stack.SetTokenText("label", L"HI");
    GuiDialog* dialog = stack.OpenDialog("closing", -1, -1, "", false);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->IsHidden());
    stack.CloseDialog(dialog, -1);
    // Every frame of the close animation, and after it: a black screen.
    for (int frame = 0; frame < 4; ++frame) {
        application.time += 0.2;
        gl.Draw(stack);
        EXPECT_EQ(FindLit(gl).count, 0) << frame;
    }
    texturesLoading.Set(false);
    stack.Destroy();
    gl.scope.gui->Update();
}

} // namespace GuiTextOpenGLTestLocal
