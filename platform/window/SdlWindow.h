#pragma once
// The game window over SDL2: creation (optionally with an OpenGL context),
// its event pump in the terms the platform system needs, the cursor and the
// window state. Where no display exists SDL's offscreen driver is chosen, so
// a window and a real Mesa OpenGL context exist headless as well.
#include <SDL.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Ro3 {

struct SdlWindowEvent {
    enum Kind { None, Quit, KeyDown, KeyUp, Text, Minimized, Restored, Close };
    Kind kind = None;
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    // The character of a text event (one event per character).
    wchar_t character = 0;
};

// The frame buffer asked of the OpenGL context, set before the window exists.
// Built from the renderer's frame-buffer description (ForDescription); sizes
// of 0 ask for none. No profile is named: a context without one keeps the
// fixed-function pipeline the renderer draws with (the compatibility
// profile), and naming it makes drivers that report an old version refuse
// the context.
struct GlAttributes {
    int32_t redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8;
    int32_t depthBits = 24;
    int32_t stencilBits = 8;
    bool doubleBuffer = true;
    // 0 or the number of samples a pixel (with one sample buffer).
    int32_t samples = 0;
    // Full screen draws to the display rather than to a window.
    bool fullScreen = false;

    // colorFormat 0 32-bit, 1 16-bit; depth 0 none, else 24 bits; stencil 1
    // 8 bits; buffering 1 double; multisampling above 1 four samples.
    static GlAttributes ForDescription(int32_t colorFormat, int32_t depth, int32_t stencil, int32_t buffering,
                                       int32_t multisampling, bool fullScreen);
    // The (attribute, value) pairs handed to SDL, in the order set.
    std::vector<std::pair<SDL_GLattr, int>> GetList() const;
};

struct GlBufferBits {
    int32_t red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0;
    int32_t accumRed = 0, accumGreen = 0, accumBlue = 0;
};

class SdlWindow {
public:
    SdlWindow();
    // Deletes the OpenGL context and closes the window.
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Starts SDL's video system once per process, choosing the offscreen
    // driver when neither an X nor a Wayland display is set and no driver is
    // asked for. False (with SDL's reason logged) when it cannot start.
    static bool StartVideo();

    // A hidden window of that client size; full screen takes the display mode
    // chosen before (SdlDisplayModes) or the desktop's. With openGl the window
    // is made for OpenGL and a context is created and made current.
    bool Create(const std::string& title, int32_t width, int32_t height, bool fullscreen, bool openGl);
    // With attributes the window is made for OpenGL with that frame buffer;
    // when samples are refused it is made again without them (logged). Null
    // attributes make a window without OpenGL.
    bool Create(const std::string& title, int32_t width, int32_t height, bool fullscreen,
                const GlAttributes* attributes);
    // The attributes the context was made with (samples 0 after a refusal).
    const GlAttributes& GetGlAttributes() const { return mGlAttributes; }
    // Makes the window's context current on this thread; false without one.
    bool MakeCurrent();
    // 0 presents at once, 1 waits for the vertical retrace; false when the
    // driver cannot set it.
    bool SetSwapInterval(int32_t interval);
    // Switches between a window of the size and the full-screen display mode.
    bool SetFullscreen(bool fullscreen, int32_t width, int32_t height);
    // For tests: the next Create refuses any context with samples, as a
    // driver without multisampling does.
    static void RefuseSamplesForTesting(bool refuse);
    bool IsCreated() const { return mWindow != nullptr; }
    bool HasGlContext() const { return mGlContext != nullptr; }
    // The bits of the context's default frame buffer.
    GlBufferBits GetGlBufferBits() const;
    // Presents the frame, then waits until the frame before it is drawn: at
    // most one frame is ever queued behind the one being drawn (see the
    // source for why).
    void SwapBuffers();

    // Takes one event without waiting; false when none is waiting. Key repeat
    // comes as further key-down events; text events carry one character.
    bool PollEvent(SdlWindowEvent& event);

    void Show();
    void Minimize();
    void Restore();
    void CenterCursor();
    void SetCursorVisible(bool visible);
    void GetClientSize(int32_t& width, int32_t& height) const;
    SDL_Window* GetHandle() const { return mWindow; }

private:
    bool IsForThisWindow(const SDL_Event& sdlEvent) const;

    bool CreateGlWindow(const std::string& title, int32_t width, int32_t height, Uint32 flags,
                        const GlAttributes& attributes);
    // Marks the end of the frame just presented and waits for the mark of
    // the frame before; nothing without the driver's fences.
    void HoldToOneFrameInFlight();
    void ReleaseFrameFence();

    SDL_Window* mWindow;
    SDL_GLContext mGlContext;
    GlAttributes mGlAttributes;
    // The fence after the last presented frame (a GLsync); null before the
    // first swap and without fences.
    void* mFrameFence = nullptr;
    // The characters of a text event not handed out yet, one per PollEvent.
    std::wstring mPendingText;
};

} // namespace Ro3
