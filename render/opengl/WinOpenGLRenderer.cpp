/*
 * Sets up OpenGL rendering on an existing window and passes frames and full-screen changes on to
 * it. The constructor makes the context current, loads the extensions, creates the shader context
 * and initializes the state, in that order, because the later steps need a current context. The
 * windowed size is kept so that leaving full screen can restore it.
 */
#include "render/opengl/WinOpenGLRenderer.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "render/opengl/OpenGLCgContext.h"
#include "render/opengl/OpenGLExtensions.h"

#include <GL/gl.h>

namespace Ro3 {

GlAttributes WinOpenGLRenderer::SelectPixelFormat(const FrameBufferDescription& description)
{
    return GlAttributes::ForDescription(description.colorFormat, description.depthFormat, description.stencil,
                                        description.buffering, description.multisampling,
                                        description.fullScreen != 0);
}

WinOpenGLRenderer::WinOpenGLRenderer(SdlWindow* window, const FrameBufferDescription& frameBuffer, int32_t width,
                                     int32_t height, TextureManager* textureManager, ShaderManager* shaderManager)
    : OpenGLRenderer(frameBuffer, width, height, textureManager, shaderManager)
    , mWindow(window)
    , mWindowedWidth(width)
    , mWindowedHeight(height)
{
    // Stays false on the early return, which is how a caller learns that no device was made.
    SetDeviceCreated(false);
    if (mWindow == nullptr || !mWindow->HasGlContext() || !mWindow->MakeCurrent()) {
        LogErrorTo(gLogRenderer, "%s",
                   frameBuffer.multisampling > 1 ? "ERROR: requested FSAA screenmode could not be set."
                                                 : "ERROR: requested screenmode could not be set.");
        return;
    }
    OpenGLExtensions::LoadGLExtensions();
    const bool swapControl = mWindow->SetSwapInterval(0);
    // Goes by the sample count the window reports, not by the number requested.
    const bool multisample = mWindow->GetGlAttributes().samples > 0;
    OpenGLExtensions::LoadWGLExtensions(multisample, swapControl);
    SetMultisampleActive(multisample);
    // Each renderer's shader context lives on its own OpenGL context; the
    // first one alive is also the process's current one.
    mCgContext = new OpenGLCgContext(this);
    if (CgContext::GetCurrent() == nullptr)
        CgContext::SetCurrent(mCgContext);
    InitializeState();
    SetDeviceCreated(true);
}

WinOpenGLRenderer::~WinOpenGLRenderer() { ReleaseHWBuffers(); }

bool WinOpenGLRenderer::ToggleFullscreen()
{
    const bool fullscreen = Renderer::ToggleFullscreen();
    // Waits until OpenGL has finished the drawing commands before the window changes under them.
    glFinish();
    if (fullscreen) {
        // Remembers the size on entering full screen, to be set again on leaving it.
        mWindowedWidth = GetWidth();
        mWindowedHeight = GetHeight();
    } else {
        SetSize(mWindowedWidth, mWindowedHeight);
    }
    if (mWindow != nullptr)
        mWindow->SetFullscreen(fullscreen, mWindowedWidth, mWindowedHeight);
    return fullscreen;
}

void WinOpenGLRenderer::DisplayBackBuffer()
{
    // The one look at OpenGL's errors a frame (see CheckStep).
    CheckGLError("OpenGLRenderer::DisplayBackBuffer: error during the frame");
    // The back buffer still holds the finished frame; after the swap it is undefined.
    RunShownFrameReaders();
    // Must follow the readers above, which need the finished frame.
    if (mWindow != nullptr)
        mWindow->SwapBuffers();
}

} // namespace Ro3
