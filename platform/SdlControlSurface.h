#pragma once
// The launcher's control layer in a real SDL2 window: the controls are kept
// as records (as the recording back end keeps them) and drawn into the
// window's surface with FreeType text; the mouse presses buttons, opens and
// picks drop-down lists, ticks check boxes and drags the slider, and Enter
// presses the default button. The timer ticks from SDL's clock.
#include "platform/RecordingControlSurface.h"
#include "platform/SdlTextRenderer.h"

#include <SDL.h>

#include <cstdint>
#include <string>

namespace Ro3 {

class SdlControlSurface : public RecordingControlSurface {
public:
    SdlControlSurface();
    ~SdlControlSurface() override;

    bool OpenWindow(int32_t width, int32_t height, const std::wstring& title) override;
    void MessageLoop(LauncherEvents* events) override;
    void CloseWindow() override;
    void ShowMessageBox(const std::wstring& title, const std::wstring& text) override;

    // Draws the page into the window's surface (also usable without showing it).
    void Draw();
    // Handles one event as the loop does; exposed so a test can send clicks.
    void HandleEvent(const SDL_Event& event, LauncherEvents* events);
    SDL_Window* GetWindow() const { return mWindow; }

private:
    Control* ControlAt(int32_t x, int32_t y);
    void DrawText(SDL_Surface* surface, const SDL_Rect& box, const std::wstring& text, bool centred);

    SDL_Window* mWindow;
    SdlTextRenderer mText;
    LauncherControl mOpenList;
    LauncherControl mDraggedSlider;
    uint32_t mNextTick;
    bool mClosing;
};

} // namespace Ro3
