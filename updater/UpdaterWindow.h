#pragma once
// The updater's progress window as the application sees it, with the console
// behaviour: texts go to standard output as UTF-8, there is no button and the
// window closes only when the application closes it. The graphical window
// (WinUpdaterWindow) overrides what it draws; the console one is used when no
// display can be opened.
#include "core/text/String.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Ro3 {

class UpdaterApplication;
class Watchdog;

class UpdaterWindow {
public:
    // One window per process: the constructor makes it the one that
    // ShowUpdaterMessage reaches; the destructor takes that back.
    explicit UpdaterWindow(UpdaterApplication* owner);
    virtual ~UpdaterWindow();
    UpdaterWindow(const UpdaterWindow&) = delete;
    UpdaterWindow& operator=(const UpdaterWindow&) = delete;

    // Only language, appTitle, showButton and confirmSkip are used. Works once:
    // a later call, also after Close, returns true and changes nothing, so a
    // closed window stays closed.
    virtual bool Init(int32_t instanceFlag, const String& commandLine, Watchdog* services, const String& language,
                      const String& appTitle, void* patchUpdater, bool showButton, bool confirmSkip);
    virtual void Close();
    virtual int32_t GetExitCode() { return mExitCode; }
    // Whether the window is still open.
    virtual bool Update() { return !mQuit; }
    virtual void SetStatusText(const std::wstring& text);
    virtual void SetButtonText(const std::wstring& /*text*/) {}
    virtual void StopTimer() {}
    // Clamped to 0..1.
    virtual void SetProgress(float value);
    virtual void SetInfoText(const std::wstring& text);
    // The formatted text (cut to 1023 characters) into the updater log and, while
    // visible, standard output; returns the number of characters.
    virtual int32_t Print(const wchar_t* format, ...);
    // The system's text for the last error (errno), or "0x%08x" of the code.
    virtual void AppendLastError(std::wstring& text);
    virtual void SetVisible(bool visible);
    virtual void ShowMessage(const String& text, bool errorIcon);
    // The system's text for the last error, a line break and the text: shown
    // when visible; always written to standard output and the updater log.
    virtual void LastErrorMessage(const std::wstring& text);

    // The skip question: true at once when confirmSkip is off; otherwise asks
    // with the application on hold (SetNoWait) and returns whether OK was chosen.
    bool ConfirmSkip();
    // What the button (or Enter) does: RequestQuit once the skip is confirmed.
    void OnButton();

    float GetProgress() const { return mProgress; }
    const String& GetLanguage() const { return mLanguage; }
    const std::wstring& GetTitle() const { return mTitle; }
    bool IsQuit() const { return mQuit; }
    bool IsInitialised() const { return mInitialised; }
    bool HasButton() const { return mShowButton; }
    bool IsVisible() const { return gVisible; }
    UpdaterApplication* GetOwner() const { return mOwner; }

    static UpdaterWindow* GetCurrent() { return gCurrent; }

    static constexpr int32_t kWidth = 384;
    static constexpr int32_t kStripHeight = 60;
    static constexpr int32_t kPrintLimit = 1023;

protected:
    // An OK and Cancel question; true for OK. The console cannot ask: false.
    virtual bool AskOkCancel(const std::wstring& caption, const std::wstring& question);
    // Writes UTF-8 text and a line end to standard output.
    static void WriteLine(const std::wstring& text);
    // The system's text for an error code; empty when it has none.
    static std::wstring SystemErrorText(int code);

    UpdaterApplication* mOwner;
    String mLanguage;
    std::atomic<float> mProgress;
    std::wstring mTitle;
    std::atomic<bool> mQuit;
    int32_t mExitCode;
    std::atomic<bool> mInitialised;
    bool mShowButton;
    bool mConfirmSkip;

    static std::atomic<bool> gVisible;
    static UpdaterWindow* gCurrent;
};

// The current window's ShowMessage; nothing when no window exists.
void ShowUpdaterMessage(const String& text, bool errorIcon);
// The current window's LastErrorMessage; without a window the same text goes
// to the updater log.
void ShowUpdaterLastError(const std::wstring& text);

} // namespace Ro3
