#pragma once
// The game window over SDL2: creation (optionally with an OpenGL context),
// its event pump in the terms the platform system needs, the cursor and the
// window state. Where no display exists SDL's offscreen driver is chosen, so
// a window and a real Mesa OpenGL context exist headless as well.
#include <SDL.h>

#include <cstdint>
#include <string>

namespace Ro3 {

struct SdlWindowEvent {
    enum Kind { None, Quit, KeyDown, KeyUp, Text, Minimized, Restored, Close };
    Kind kind = None;
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    // The character of a text event (one event per character).
    wchar_t character = 0;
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
    bool IsCreated() const { return mWindow != nullptr; }
    bool HasGlContext() const { return mGlContext != nullptr; }
    // The bits of the context's default frame buffer.
    GlBufferBits GetGlBufferBits() const;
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

    SDL_Window* mWindow;
    SDL_GLContext mGlContext;
    // The characters of a text event not handed out yet, one per PollEvent.
    std::wstring mPendingText;
};

} // namespace Ro3
