// Widgets drawn for real: the OpenGL renderer on a hidden window of SDL's
// offscreen driver, a menu of a button, a gauge and a focused input opened on
// a stack and drawn with the GUI camera, and the frame read back (bottom row
// first). The pictures are plain quads in their material's colour.
#include "gui/widgets/GuiGauge.h"

#include "gui/events/GuiEventObtainFocus.h"
#include "gui/system/GuiFunctions.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiInput.h"
#include "gui/widgets/GuiWidgetTools.h"
#include "gui/widgets/WidgetTestSupport.h"
#include "platform/window/SdlWindow.h"
#include "render/opengl/WinOpenGLRenderer.h"
#include "render/textures/TextureManagerImpl.h"
#include "render/textures/TextureManagerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace GuiWidgetsOpenGLTestLocal {

using namespace Ro3;
using namespace Ro3GuiTest;
using namespace Ro3WidgetTest;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

// The layered dialog centres each child and then moves it by its x, so the
// gauge (0.3 wide) spans 0.85 to 1.15, inside the visible width (up to 1.1667).
const char* kDocument = "<gui><color id='text' rgb='FFFFFFFF'/><color id='caret' rgb='FFFF00FF'/>"
                        "<color id='green' rgb='00FF00FF'/>"
                        "<dialog id='menu' width='1' halign='center' valign='center' animationIn='none'"
                        " animationOut='none' direction='layered'>"
                        "<button id='go' x='0.1' y='0.05' absWidth='0.4' text=''/>"
                        "<gauge id='bar' src='bar' x='0.5' y='0.05' width='0.3' value='0.5' color='green'/>"
                        "<input id='name' x='0.1' y='0.35' absWidth='0.5' colorSelected='caret'/>"
                        "</dialog></gui>";

class GlGui {
public:
    GlGui() : held(std::make_unique<GuiScope>(kDocument)), scope(*held)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        scope.system.width = kWidth;
        scope.system.height = kHeight;
        scope.gui->RegisterScene(Pictures(false).Get());
        if (!SdlWindow::StartVideo())
            return;
        const Renderer::FrameBufferDescription description;
        const GlAttributes attributes = WinOpenGLRenderer::SelectPixelFormat(description);
        if (!window.Create("widgets test", kWidth, kHeight, false, &attributes))
            return;
        textures = new TextureManagerImpl(&host, 0, false, false);
        renderer = new WinOpenGLRenderer(&window, description, kWidth, kHeight, textures, nullptr);
        scope.system.renderer = renderer;
        scope.gui->CreateCamera();
    }
    ~GlGui()
    {
        held.reset();
        delete renderer;
    }
    GlGui(const GlGui&) = delete;
    GlGui& operator=(const GlGui&) = delete;

    bool IsReady() const { return renderer != nullptr && renderer->IsDeviceCreated(); }

    void Draw(GuiStack& stack)
    {
        scope.gui->Update();
        textures->PrepareTextures();
        renderer->SetBackgroundColor(ColorRGB(0.0f, 0.0f, 0.0f));
        renderer->ClearBuffers();
        stack.Draw();
        frame.assign(static_cast<size_t>(kWidth) * kHeight * 3, 0);
        renderer->GetFrameBuffer(frame.data(), 0, 0, kWidth, kHeight);
    }

    // The pixel at a GUI position (x across the screen ratio, y down). A
    // position off the window fails the test and reads as magenta, which no
    // colour check takes for black or a picture's colour.
    const uint8_t* PixelAt(float x, float y) const
    {
        static const uint8_t kOffWindow[3] = {255, 0, 255};
        const float ratio = GetScreenRatio();
        const float windowLeft = (1.0f - ratio) / 2.0f;
        const int column = static_cast<int>((x - windowLeft) / ratio * kWidth);
        const int row = static_cast<int>(y * kHeight);
        if (column < 0 || column >= kWidth || row < 0 || row >= kHeight) {
            ADD_FAILURE() << "(" << x << ", " << y << ") lies off the window";
            return kOffWindow;
        }
        return &frame[(static_cast<size_t>(kHeight - 1 - row) * kWidth + column) * 3];
    }
    const uint8_t* PixelIn(GuiElement* element, float fx, float fy) const
    {
        const auto point = PointIn(element, fx, fy);
        return PixelAt(point.first, point.second);
    }

    std::unique_ptr<GuiScope> held;
    GuiScope& scope;
    Ro3Test::TestTextureHost host;
    SdlWindow window;
    TextureManagerImpl* textures = nullptr;
    WinOpenGLRenderer* renderer = nullptr;
    std::vector<uint8_t> frame;
};

bool IsColour(const uint8_t* pixel, int r, int g, int b)
{
    auto near = [](int value, int wanted) { return wanted > 0 ? value > 160 : value < 60; };
    return near(pixel[0], r) && near(pixel[1], g) && near(pixel[2], b);
}

TEST(GuiWidgetsOpenGL, TheButtonsPictureTheGaugesFilledPartAndTheCaretAreDrawn)
{
    GlGui gl;
    ASSERT_TRUE(gl.IsReady());
    GuiStack stack(gl.scope.gui, "widgets");
    stack.Register();
    TexturesPending texturesLoaded(false);
    GuiDialog* dialog = stack.OpenDialog("menu", -1, 0, "", false);
    ASSERT_NE(dialog, nullptr);
    auto* button = dynamic_cast<GuiButton*>(dialog->FindElementById("go", false));
    auto* gauge = dynamic_cast<GuiGauge*>(dialog->FindElementById("bar", false));
    auto* input = dynamic_cast<GuiInput*>(dialog->FindElementById("name", false));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(gauge, nullptr);
    ASSERT_NE(input, nullptr);
    input->TakeFocus();
    GuiEventObtainFocus focus;
    input->OnGuiEvent(&focus);
    gl.Draw(stack);
    // The normal picture is red, over its whole box and not beyond.
    EXPECT_TRUE(IsColour(gl.PixelIn(button, 0.1f, 0.2f), 1, 0, 0));
    EXPECT_TRUE(IsColour(gl.PixelIn(button, 0.9f, 0.8f), 1, 0, 0));
    EXPECT_TRUE(IsColour(gl.PixelIn(button, 1.05f, 0.5f), 0, 0, 0));
    // The mouse-over picture is green.
    button->ShowStateNode(GuiButton::STATE_OVER);
    gl.Draw(stack);
    EXPECT_TRUE(IsColour(gl.PixelIn(button, 0.1f, 0.2f), 0, 1, 0));

    // Half a gauge: the left half green, the right half empty.
    EXPECT_TRUE(IsColour(gl.PixelIn(gauge, 0.25f, 0.5f), 0, 1, 0));
    EXPECT_TRUE(IsColour(gl.PixelIn(gauge, 0.75f, 0.5f), 0, 0, 0));
    gauge->SetValue(0.9f);
    gl.Draw(stack);
    EXPECT_TRUE(IsColour(gl.PixelIn(gauge, 0.6f, 0.5f), 0, 1, 0));
    EXPECT_TRUE(IsColour(gl.PixelIn(gauge, 0.97f, 0.5f), 0, 0, 0));
    // The filled part is 0.9 of the gauge, to a pixel or two.
    int filled = 0;
    constexpr int kSamples = 200;
    for (int i = 0; i < kSamples; ++i)
        filled += IsColour(gl.PixelIn(gauge, (i + 0.5f) / kSamples, 0.5f), 0, 1, 0) ? 1 : 0;
    EXPECT_NEAR(static_cast<float>(filled) / kSamples, 0.9f, 0.02f);

    // The caret: a yellow bar at the start of the empty field's text area.
    ASSERT_NE(input->GetCaretNode(), nullptr);
    EXPECT_FALSE(input->GetCaretNode()->GetForceCull());
    int yellow = 0;
    for (float fx = 0.0f; fx < 0.3f; fx += 0.002f)
        yellow += IsColour(gl.PixelIn(input, fx, 0.5f), 1, 1, 0) ? 1 : 0;
    EXPECT_GE(yellow, 1);
    EXPECT_TRUE(IsColour(gl.PixelIn(input, 0.6f, 0.5f), 0, 0, 1));

    stack.Destroy();
    gl.scope.gui->Update();
}

} // namespace GuiWidgetsOpenGLTestLocal
