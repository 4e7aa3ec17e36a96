#pragma once
// The OpenGL renderer on the game window: it draws on the window's one OpenGL
// context (made by the window with the frame buffer SelectPixelFormat asks
// for), loads the extension records, turns off waiting for the vertical
// retrace, presents the back buffer and switches full screen through the
// window.
#include "platform/window/SdlWindow.h"
#include "render/opengl/OpenGLRenderer.h"

namespace Ro3 {

class WinOpenGLRenderer : public OpenGLRenderer {
public:
    // Always made; the device-created flag tells whether the window had a
    // context to draw on. The renderer owns both managers from here on.
    WinOpenGLRenderer(SdlWindow* window, const FrameBufferDescription& frameBuffer, int32_t width, int32_t height,
                      TextureManager* textureManager, ShaderManager* shaderManager);
    ~WinOpenGLRenderer() override;

    bool ToggleFullscreen() override;
    void DisplayBackBuffer() override;

    // The frame buffer the window's context is asked for.
    static GlAttributes SelectPixelFormat(const FrameBufferDescription& description);

    int32_t GetWindowedWidth() const { return mWindowedWidth; }
    int32_t GetWindowedHeight() const { return mWindowedHeight; }

private:
    SdlWindow* mWindow;
    int32_t mWindowedWidth;
    int32_t mWindowedHeight;
};

} // namespace Ro3
