#pragma once
// The launcher's control layer in a real SDL2 window: the controls are kept
// as records (as the recording back end keeps them) and drawn into the
// window's surface over the page's background picture, with FreeType text in
// a normal and a bold face; the mouse presses buttons (a button fires when
// the left button is released over the button it went down on), opens and
// picks drop-down lists, ticks check boxes and drags the slider; Tab moves the
// focus between controls, Space presses or ticks the focused one, Up and Down
// step a focused drop-down list, and Enter presses the focused button or else
// the default one. An opened list stays inside the window: it shows at most
// the rows its height holds, opens upwards when there is no room below, and
// scrolls with the wheel, its scroll bar or the arrow keys. The timer ticks
// from SDL's clock.
#include "platform/launcher/LauncherWindowPlacement.h"
#include "platform/launcher/RecordingControlSurface.h"
#include "platform/window/SdlTextRenderer.h"

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>

namespace Ro3 {

class SdlControlSurface : public RecordingControlSurface {
public:
    // Runs once per round of the message loop while the window is open, after
    // the page is drawn: a program or a test drives the window from there.
    using LoopHook = std::function<void(SdlControlSurface& surface)>;

    SdlControlSurface();
    ~SdlControlSurface() override;
    SdlControlSurface(const SdlControlSurface&) = delete;
    SdlControlSurface& operator=(const SdlControlSurface&) = delete;

    // Holds SDL's video (SdlVideo), starts SDL's timer system and loads the
    // normal and the bold face, once per surface; false (with SDL's reason
    // logged) when video cannot start. A missing face only leaves its text
    // undrawn.
    bool Prepare();
    bool IsPrepared() const { return mVideoStarted; }
    // Opens a fixed-size window placed by PlaceLauncherWindow on the first
    // display's work area (SDL's default position when that is unknown).
    bool OpenWindow(int32_t width, int32_t height, const std::wstring& title) override;
    void MessageLoop(LauncherEvents* events) override;
    void CloseWindow() override;
    void ShowMessageBox(const std::wstring& title, const std::wstring& text) override;

    // Draws the page into the window's surface (also usable without showing it).
    void Draw();
    // Handles one event as the loop does; exposed so a test can send clicks.
    void HandleEvent(const SDL_Event& event, LauncherEvents* events);
    // Puts a left click on the middle of the page's control with that id into
    // SDL's event queue, as the mouse would; false without such a control or
    // window, or when the queue refuses it.
    bool PushClick(int32_t controlId);
    // Puts the close box of the window into SDL's event queue.
    bool PushClose();
    void SetLoopHook(LoopHook hook) { mLoopHook = std::move(hook); }
    void ClearControls() override;

    // The opened drop-down list as drawn: `rows` entries from `first` in
    // `entries`, one kItemHeight high each, and a scroll bar beside them (of
    // width 0 when every entry shows).
    struct DropDown {
        LauncherControl list = 0;
        SDL_Rect entries{0, 0, 0, 0};
        SDL_Rect scrollBar{0, 0, 0, 0};
        int32_t first = 0;
        int32_t rows = 0;
    };
    // False when no list is open.
    bool GetDropDown(DropDown& drop) const;

    SDL_Window* GetWindow() const { return mWindow; }
    // Where the last window was asked to open.
    const LauncherWindowPlacement& GetPlacement() const { return mPlacement; }
    SdlTextRenderer& GetFont(bool bold) { return bold ? mBoldText : mText; }

    // "Arial" at a cell height of 15 pixels: DejaVu Sans at 13 pixels to the
    // em takes the same 15 pixels from ascender to descender.
    static constexpr int kFontPixelSize = 13;
    // The height of one entry of a drop-down list; the closed list is two
    // pixels higher.
    static constexpr int32_t kItemHeight = 20;
    static constexpr int32_t kScrollBarWidth = 16;
    // Entries a notch of the mouse wheel scrolls.
    static constexpr int32_t kWheelRows = 3;
    static const char* const kBoldFontPath;

private:
    Control* ControlAt(int32_t x, int32_t y);
    // Where the list shows its entries from `first` on (clamped) in this window.
    DropDown LayOutDropDown(const Control& list, int32_t first) const;
    void OpenDropDown(Control& list);
    // Scrolls the open list so that its first shown entry is `first` (clamped).
    void ScrollDropDown(int32_t first);
    // Scrolls the open list just enough to show its selected entry.
    void ShowSelection();
    // A click while a list is open: picks an entry, scrolls, or closes the list.
    void ClickOpenList(int32_t x, int32_t y);
    void DrawDropDown(SDL_Surface* surface);
    void HandleKey(SDL_Keycode key, bool shift, LauncherEvents* events);
    void DrawText(SDL_Surface* surface, const SDL_Rect& box, const std::wstring& text, bool centred);
    void DrawLabel(SDL_Surface* surface, const Control& label);
    void DrawBackground(SDL_Surface* surface);
    void DestroyWindow();

    SDL_Window* mWindow;
    SdlTextRenderer mText;
    SdlTextRenderer mBoldText;
    LauncherWindowPlacement mPlacement;
    LoopHook mLoopHook;
    LauncherControl mOpenList;
    // The first entry the open list shows.
    int32_t mListFirst;
    // The button the left mouse button went down on, until it comes up.
    LauncherControl mPressedButton;
    LauncherControl mDraggedSlider;
    uint32_t mNextTick;
    bool mClosing;
    bool mVideoStarted;
};

} // namespace Ro3
