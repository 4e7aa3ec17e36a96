#pragma once
// The platform system on the desktop: the game window and its message pump
// (through the SDL2 layer in platform/), the run loop shared by the renderer
// variants, processes, threads, the cursor, key-code translations, folders,
// URLs and message boxes. The variants add the renderer and the run step.
#include "app/system/AppSystem.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Ro3 {

class DisplayModeSource;
class SdlWindow;

// One message of the window's queue, in the terms of the window procedure.
struct WindowMessage {
    enum Kind { Quit, KeyDown, KeyUp, Character, Minimize, Restore, Close };
    Kind kind = Quit;
    // The Windows virtual-key code of a key message.
    int32_t virtualKey = 0;
    // The character of a character message.
    wchar_t character = 0;
};

class WinSystem : public AppSystem {
public:
    WinSystem();
    ~WinSystem() override;

    // The base's initialisation, the window title and class name; keeps the
    // instance and the options.
    virtual bool Initialize(FileIO* fileAccess, CommandLineOptions* options, StringTable* stringTable,
                            Watchdog* services, Application* application, void* instance);
    // The report of whether the machine can run the game; true when it can.
    virtual bool CheckConfiguration(String& report) = 0;
    virtual int32_t TranslateVirtualKey(int32_t virtualKey);
    virtual wchar_t VirtualKeyToChar(int32_t virtualKey);

    // (Re)creates the game window for the display settings and the input manager.
    bool CreateWindow();
    // Handles one message as the window procedure does; false for the quit message.
    bool DispatchMessage(const WindowMessage& message);
    // Puts a message at the end of the queue the run loop takes from.
    void PostMessage(const WindowMessage& message);

    void GetCommandLine(String& out) override;
    CommandLineOptions* GetOptions() override { return mOptions; }
    void GatherEntropy(Array<uint8_t>& buffer) override;
    bool CreateThread(ThreadFunction function, void* argument) override;
    void LowerThreadPriorities(int32_t unused) override;
    void Sleep(int32_t milliseconds) override;
    void WaitForThreads() override;
    void Quit() override;
    bool StartProcess(const String& commandLine, int32_t* processId) override;
    bool KillProcess(int32_t processId) override;
    bool WaitForProcess(int32_t processId, int32_t timeoutMilliseconds, int32_t& exitCode) override;
    void MessageBox(const String& caption, const String& text) override;
    void OpenUrl(const String& url, bool withoutActivation) override;
    int32_t ScanCodeToKey(int32_t scanCode) override;
    wchar_t ScanCodeToChar(int32_t scanCode) override;
    int32_t CharToKey(wchar_t character) override;
    int32_t KeyToDeviceKey(int32_t deviceKind, int32_t key) override;
    int32_t CharToScanCode(wchar_t character) override;
    void CreateInputManager() override;
    void CenterCursor() override;
    void ShowCursor(bool shown) override;
    void GetDesktopFolder(String& out) override;
    void GetDateText(String& out) override;
    void GetFontFolders(Array<String>& out) override;
    // The input manager aligns its clock with the application's.
    void SyncInputClock() override;
    // Full screen without a screen ratio takes the desktop's ratio: the
    // monitor keeps its shape whatever mode the game switches it to.
    void SetDisplayMode(const DisplaySettings& settings, const FrameBufferDescription& description) override;
    // Where the desktop's mode is read (not owned); null reads SDL's display.
    void SetDisplayModeSource(DisplayModeSource* source) { mModeSource = source; }
    int32_t GetWidth() override;
    int32_t GetHeight() override;
    float GetScreenRatio() override;
    float GetAspectCorrection() override;
    void SetMinimized(bool minimized) override;
    bool IsMinimized() override { return mMinimized; }
    void SetContinuePicture(const char* picture) override { mContinuePicture = picture != nullptr ? picture : ""; }
    bool IsHardwareCursor() override { return false; }

    // The window class name: "MorvelundGame", then "-" game and "-" edition
    // once a system was initialised.
    static const std::wstring& GetWindowClassName();
    const std::wstring& GetWindowTitle() const { return mWindowTitle; }
    SdlWindow* GetWindow() const { return mWindow; }
    // True when the quit message was posted and not yet taken.
    bool IsQuitPosted() const { return mQuitPosted.load(); }

protected:
    // True for the variants whose window draws with OpenGL.
    virtual bool WantsOpenGl() const { return false; }
    // The run loop of the windowed variants: until the quit message, one
    // message per pass, and a frame only in a pass that found none.
    void RunLoop();
    // Takes the next message without waiting: the posted ones first, then the window's.
    bool PeekMessage(WindowMessage& message);
    // Hands a key event for device 0 to the application.
    void PostKeyEvent(wchar_t character, int32_t key, bool pressed);
    void DestroyWindow();
    void DeleteInputManager();
    // After a failed configuration check: logs the report, shows the
    // "systeminsufficient" text, two line feeds and the report in a message box
    // captioned with the window title, and minimises the window.
    void ReportInsufficientConfiguration(const String& report);

    void* mInstance;
    CommandLineOptions* mOptions;
    SdlWindow* mWindow;

private:
    std::wstring mWindowTitle;
    std::string mContinuePicture;
    std::vector<std::thread> mThreads;
    std::mutex mMessagesLock;
    std::deque<WindowMessage> mMessages;
    std::atomic<bool> mQuitPosted;
    bool mMinimized;
    DisplayModeSource* mModeSource;
};

} // namespace Ro3
