#pragma once
// The progress window on screen: an SDL2 window on a thread of its own, with
// the picture strip, the status text, a self-drawn progress bar, the
// information text and the button, text in DejaVu Sans at 15 pixels. When no
// display can be opened at all it behaves as the console window.
#include "platform/window/SdlTextRenderer.h"
#include "updater/UpdaterWindow.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace Ro3 {

class WinUpdaterWindow : public UpdaterWindow {
public:
    static constexpr int32_t kHeight = 170;
    static constexpr int32_t kFontSize = 15;

    WinUpdaterWindow(UpdaterApplication* owner, void* instance);
    ~WinUpdaterWindow() override;

    bool Init(int32_t instanceFlag, const String& commandLine, Watchdog* services, const String& language,
              const String& appTitle, void* patchUpdater, bool showButton, bool confirmSkip) override;
    void Close() override;
    bool Update() override;
    void SetStatusText(const std::wstring& text) override;
    void SetButtonText(const std::wstring& text) override;
    void SetProgress(float value) override;
    void SetInfoText(const std::wstring& text) override;
    void SetVisible(bool visible) override;
    void ShowMessage(const String& text, bool errorIcon) override;
    void LastErrorMessage(const std::wstring& text) override;

    // Where the window goes in a work area: centred in it, except that a work
    // area more than twice as wide as high counts half its width (two screens
    // side by side); measured from 0.
    static void ComputePosition(int32_t workWidth, int32_t workHeight, int32_t& x, int32_t& y);
    // The language of system error texts: "de" 0x07, "en" 0x09, "fr" 0x0C,
    // "es" 0x0A, "it" 0x10, "no" 0x14, "rm" 0x200, others 0; letter case is
    // ignored. An empty code gives 0x07 and the language becomes "de".
    static uint16_t LanguageId(String& language);

    // True when the window is on screen, false for the console behaviour.
    bool HasWindow() const { return mSdlWindow != nullptr; }
    bool HasPicture() const { return mStrip != nullptr; }
    // The client area's size; 0 without a window.
    void GetClientSize(int32_t& width, int32_t& height) const;
    // The bar's inside, as the fill is drawn into it.
    SDL_Rect GetBarInside() const;
    // A copy of what was drawn last (the caller frees it), after waiting up to
    // two seconds for every change made before the call to be drawn.
    SDL_Surface* CopyDrawing();
    uint16_t GetMessageLanguageId() const { return mMessageLanguageId; }
    bool IsThreaded() const { return mThreaded; }

protected:
    bool AskOkCancel(const std::wstring& caption, const std::wstring& question) override;

private:
    void ThreadMain();
    // The video system on the calling thread; false when there is no display
    // to show a window on.
    bool StartVideo();
    bool CreateSdlWindow();
    void DestroySdlWindow();
    void LoadPicture();
    void Draw();
    // Handles one event; false for a quit event.
    bool HandleEvent(const SDL_Event& event);
    void RequestDraw();

    void* mInstance;
    uint16_t mMessageLanguageId;
    SDL_Window* mSdlWindow;
    SDL_Surface* mStrip;
    SDL_Rect mBar;
    SDL_Rect mButton;
    SDL_Rect mStatusBox;
    SDL_Rect mInfoBox;
    SdlTextRenderer mText;
    std::thread mThread;
    std::atomic<bool> mThreadFinished;
    std::atomic<bool> mWindowReady;
    std::atomic<bool> mThreaded;
    std::atomic<bool> mThreadFailed;
    std::atomic<bool> mConsole;
    std::atomic<bool> mVideoStarted;
    std::wstring mClassName;

    // What the window shows; written by the main thread, drawn by the window's.
    std::mutex mStateLock;
    std::wstring mStatusText;
    std::wstring mInfoText;
    std::wstring mButtonText;
    bool mWantVisible;
    bool mShown;
    std::atomic<uint32_t> mChanges;
    std::atomic<uint32_t> mDrawn;
    std::mutex mDrawLock;
    Uint32 mWakeEvent;
};

} // namespace Ro3
