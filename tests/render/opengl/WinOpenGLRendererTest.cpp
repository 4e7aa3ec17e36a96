// The frame buffer the window is asked for, the window's context taken over
// without a second one, and the renderer's ownership of its managers.
#include "render/opengl/GlTestContext.h"
#include "render/opengl/OpenGLExtensions.h"
#include "render/opengl/WinOpenGLRenderer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace WinOpenGLRendererTestLocal {

using namespace Ro3;
using namespace Ro3Test;
using Description = Renderer::FrameBufferDescription;

// Each row changes at most one field of a default description but states the whole expected
// result, so a change that leaks into another attribute fails as well.
TEST(WinOpenGLRenderer, PixelFormatFromTheDescription)
{
    struct Case {
        const char* name;
        void (*change)(Description&);
        int32_t depthBits, stencilBits, samples;
        bool doubleBuffer, fullScreen;
    };
    // Requested values do not map straight to the result: depthFormat 1 gives the same 24 bits as
    // the defaults, and multisampling 2 gives 4 samples while 1 gives 0.
    const Case cases[] = {
        {"defaults", [](Description&) {}, 24, 8, 0, true, false},
        {"depth 1 asks 24 bits", [](Description& d) { d.depthFormat = 1; }, 24, 8, 0, true, false},
        {"no depth", [](Description& d) { d.depthFormat = 0; }, 0, 8, 0, true, false},
        {"no stencil", [](Description& d) { d.stencil = 0; }, 24, 0, 0, true, false},
        {"multisampling 2 asks 4 samples", [](Description& d) { d.multisampling = 2; }, 24, 8, 4, true, false},
        {"multisampling 1 asks none", [](Description& d) { d.multisampling = 1; }, 24, 8, 0, true, false},
        {"single buffered", [](Description& d) { d.buffering = 0; }, 24, 8, 0, false, false},
        {"full screen", [](Description& d) { d.fullScreen = 1; }, 24, 8, 0, true, true},
    };
    for (const Case& c : cases) {
        // A fresh description for each row keeps the change of one row out of the next.
        Description description;
        c.change(description);
        const GlAttributes attributes = WinOpenGLRenderer::SelectPixelFormat(description);
        EXPECT_EQ(attributes.depthBits, c.depthBits) << c.name;
        EXPECT_EQ(attributes.stencilBits, c.stencilBits) << c.name;
        EXPECT_EQ(attributes.samples, c.samples) << c.name;
        EXPECT_EQ(attributes.doubleBuffer, c.doubleBuffer) << c.name;
        EXPECT_EQ(attributes.fullScreen, c.fullScreen) << c.name;
    }
}

// The renderer draws on the window's context and owns the texture manager it
// was given; a window without a context leaves the device flag clear.
TEST(WinOpenGLRenderer, DrawsOnTheWindowContextAndOwnsItsManager)
{
    // The counter is declared outside the inner scope because the manager writes to it while being
    // destroyed, and it is read only after that.
    int deleted = 0;
    {
        GlTestContext gl;
        ASSERT_TRUE(gl.IsReady());
        EXPECT_EQ(gl.textures->renderer, gl.renderer);
        EXPECT_EQ(gl.renderer->GetTextureManager(), gl.textures);
        gl.textures->deleted = &deleted;
        EXPECT_EQ(SDL_GL_GetCurrentContext() != nullptr, true);
        EXPECT_EQ(OpenGLExtensions::GetWglStatus(OpenGLExtensions::WGL_EXT_SWAP_CONTROL), 2);
        EXPECT_EQ(OpenGLExtensions::GetWglStatus(OpenGLExtensions::WGL_ARB_MULTISAMPLE), 1);
        EXPECT_FALSE(gl.renderer->IsMultisampleActive());
    }
    EXPECT_EQ(deleted, 1);

    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SdlWindow plain;
    // The cast picks the overload that takes attributes. With a null pointer there the window gets
    // no context, which is the case wanted here.
    ASSERT_TRUE(plain.Create("no context", 16, 16, false, static_cast<const GlAttributes*>(nullptr)));
    LogCapture log;
    int orphanDeleted = 0;
    // The constructor reports the failure only through the device flag and the log. The object
    // still exists and has already taken the manager, so it has to be deleted like a working one.
    WinOpenGLRenderer* renderer =
        new WinOpenGLRenderer(&plain, Description(), 16, 16, new CountingTextureManager(&orphanDeleted), nullptr);
    EXPECT_FALSE(renderer->IsDeviceCreated());
    EXPECT_TRUE(log.Contains("ERROR: requested screenmode could not be set."));
    delete renderer;
    EXPECT_EQ(orphanDeleted, 1);
}

// Leaving full screen restores the windowed size the renderer had.
TEST(WinOpenGLRenderer, FullScreenTogglesThroughTheWindow)
{
    GlTestContext gl;
    ASSERT_TRUE(gl.IsReady());
    // The return value is the new state: true after entering full screen, false after leaving it.
    EXPECT_TRUE(gl.renderer->ToggleFullscreen());
    EXPECT_TRUE(gl.renderer->IsFullscreen());
    // The size changes while full screen is on. Leaving must bring back 64 by 64 from before the
    // switch, not 100 by 80.
    gl.renderer->SetSize(100, 80);
    EXPECT_FALSE(gl.renderer->ToggleFullscreen());
    EXPECT_EQ(gl.renderer->GetWidth(), 64);
    EXPECT_EQ(gl.renderer->GetHeight(), 64);
    gl.renderer->DisplayBackBuffer();
}

} // namespace WinOpenGLRendererTestLocal
