#pragma once
// The process-wide platform object: exactly one is initialised while the game
// runs. It owns the engine services that live as long as the run (task manager,
// GUI system, string table, network object, server protocol, sound renderer,
// key-state table), holds the application, the file access and the services
// object, keeps the display settings, the pause state and the texts to act on
// at exit, and offers the operating-system services the rest of the program
// calls through its virtual operations. The platform variants implement the
// pure ones.
#include "app/system/DisplaySettings.h"
#include "core/containers/Array.h"
#include "core/files/FileIO.h"
#include "core/objects/Ptr.h"
#include "core/system/Lock.h"
#include "core/system/Timer.h"
#include "core/text/String.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Ro3 {

class Application;
class CommandLineOptions;
class Event;
class FileIO;
class GuiSystemAccess;
class HardwareInfo;
class InputManagerAccess;
class KeyStateAccess;
class NetworkAccess;
class Object;
class ProtocolAccess;
class Renderer;
class SoundRendererAccess;
class StringTable;
class TaskManager;
class Watchdog;

class System {
public:
    // The states of the pause handshake between the run loop and other threads.
    enum PauseState : int32_t {
        PAUSE_RUNNING = 0,
        PAUSE_STEP_REQUESTED = 1,
        PAUSE_STEP_RUNNING = 2,
        PAUSE_PAUSED = 3,
    };
    using ThreadFunction = void (*)(void* argument);

    System();
    // Clears the process-wide pointer when it designates this system, then
    // deletes the owned services: key-state table, GUI system, sound renderer,
    // task manager (stopped first), string table, network object, protocol.
    virtual ~System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    // Keeps the application, the file access, the string table and the
    // services object, becomes the process-wide system, adds the font folders
    // to the file access and reads the options "installation" and "game".
    // False for a second system and for a missing or malformed installation id.
    virtual bool Initialize(FileIO* fileAccess, CommandLineOptions* options, StringTable* stringTable,
                            Watchdog* services, Application* application);
    virtual int32_t Run(CommandLineOptions* options) = 0;
    virtual Renderer* GetRenderer() = 0;
    virtual void GetCommandLine(String& out) = 0;
    virtual CommandLineOptions* GetOptions() = 0;
    virtual void GatherEntropy(Array<uint8_t>& buffer) = 0;
    virtual bool CreateThread(ThreadFunction function, void* argument) = 0;
    virtual void LowerThreadPriorities(int32_t unused) = 0;
    virtual void Sleep(int32_t milliseconds) = 0;
    // Paused stops the run loop at its next pass; not paused lets it run freely.
    virtual void SetPaused(bool paused);
    // Lets exactly one more pass of a paused loop run (also from a running one).
    virtual void RequestPause();
    virtual void WaitForThreads() = 0;
    // Run by the loop at the start of every pass: waits while the system is paused.
    virtual void PauseStep();
    virtual void Quit() = 0;
    virtual void SetExitUrl(const char* url);
    // The page opened with the shell once the run loop has ended; empty opens nothing.
    virtual void SetExitLink(const char* link) { SetExitUrl(link); }
    virtual bool StartProcess(const String& commandLine, int32_t* processId) = 0;
    virtual bool KillProcess(int32_t processId) = 0;
    virtual bool WaitForProcess(int32_t processId, int32_t timeoutMilliseconds, int32_t& exitCode) = 0;
    virtual void SetExitProcess(const char* commandLine);
    virtual void MessageBox(const String& caption, const String& text) = 0;
    virtual void OpenUrl(const String& url, bool withoutActivation) = 0;
    // The code holds the device in bits 8-15 and the key in bits 0-7.
    virtual bool IsKeyDown(int32_t code);
    // The key-state table's value at the application's time; 0 without a table.
    virtual float GetKeyState(int32_t device, int32_t key);
    // The input manager's name, or null.
    virtual const char* GetInputName();
    virtual int32_t ScanCodeToKey(int32_t scanCode) = 0;
    virtual wchar_t ScanCodeToChar(int32_t scanCode) = 0;
    virtual int32_t CharToKey(wchar_t character) = 0;
    virtual int32_t KeyToDeviceKey(int32_t deviceKind, int32_t key) = 0;
    virtual int32_t CharToScanCode(wchar_t character) = 0;
    virtual void CreateInputManager() = 0;
    virtual void ReservedHook() {}
    // (0, 0) without a key-state table.
    virtual void GetMousePosition(float& x, float& y);
    // The movement since the last call, divided by 1000; (0, 0) without a table.
    virtual void GetMouseMovement(float& dx, float& dy);
    virtual void CenterCursor() = 0;
    virtual void ShowCursor(bool shown);
    virtual bool IsCursorShown();
    virtual void SetSharedFlag(bool flag);
    virtual bool GetSharedFlag();
    virtual void GetDesktopFolder(String& out) = 0;
    virtual void GetDateText(String& out) = 0;
    // Folders whose fonts the GUI may load; none here.
    virtual void GetFontFolders(Array<String>& out);
    // Hands the event to the application.
    virtual void PostEvent(Event* event);
    virtual void SyncInputClock();
    // Stores the settings, derives the description's formats and size from
    // them, fills a missing screen ratio and lets the GUI rebuild its camera.
    virtual void SetDisplayMode(const DisplaySettings& settings, const FrameBufferDescription& description);
    virtual void GetDisplayMode(DisplaySettings& settings, FrameBufferDescription& description);
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual float GetScreenRatio() = 0;
    virtual float GetAspectCorrection() = 0;
    virtual void SetMinimized(bool minimized) = 0;
    virtual bool IsMinimized() = 0;
    virtual void SetContinuePicture(const char* picture) = 0;
    virtual bool IsHardwareCursor() = 0;

    // The orderly end of the run for any caller: logs the message (at most 2048
    // bytes), keeps it as the error text shown at exit when the code is not 0
    // (replacing an earlier one) and the code as the run's exit code, then quits.
    void Shutdown(int32_t errorCode, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // A printable character itself, F1-F12, the string-table text of the key's
    // name, or "#<scan code>".
    std::wstring GetKeyDisplayName(int32_t scanCode);
    bool IsShiftDown();
    bool IsControlDown();
    // Replaces the string table by a new one of the application's.
    void ReloadStringTable();
    // A new request of the protocol, or null without one.
    Object* CreateProtocolRequest();

    Application* GetApplication() const { return mApplication; }
    const String& GetGameName() const { return mGameName; }
    HardwareInfo* GetHardwareInfo() const { return mHardwareInfo; }
    void SetHardwareInfo(HardwareInfo* hardwareInfo) { mHardwareInfo = hardwareInfo; }
    TaskManager* GetTaskManager() const { return mTaskManager; }
    FileIO* GetFileAccess() const { return mFileAccess.Get(); }
    GuiSystemAccess* GetGuiSystem() const { return mGuiSystem; }
    StringTable* GetStringTable() const { return mStringTable; }
    NetworkAccess* GetNetwork() const { return mNetwork; }
    Watchdog* GetServices() const { return mServices; }
    ProtocolAccess* GetProtocol() const { return mProtocol; }
    SoundRendererAccess* GetSoundRenderer() const { return mSoundRenderer; }
    InputManagerAccess* GetInputManager() const { return mInputManager; }
    // The variant's run step creates and deletes the input manager; not owned here.
    void SetInputManager(InputManagerAccess* inputManager) { mInputManager = inputManager; }
    KeyStateAccess* GetKeyStateTable() const { return mKeyStateTable; }
    // Takes ownership; a former table is deleted.
    void SetKeyStateTable(KeyStateAccess* table);
    int32_t GetPauseState();
    const String& GetExitUrl() const { return mExitUrl; }
    const String& GetErrorText() const { return mErrorText; }
    // The code of the last Shutdown with an error; 0 without one.
    int32_t GetShutdownCode() const { return mShutdownCode; }
    const String& GetExitProcess() const { return mExitProcess; }
    Timer& GetFrameTimer() { return *mFrameTimer; }
    // Replaces the frame timer (taking it over) before any slot was read, so
    // that a caller can step the frame time by hand.
    void SetFrameTimer(Timer* timer);
    // The next free slot of the frame timer, which the caller then owns.
    int32_t TakeTimerSlot() { return mNextTimerSlot++; }
    // The base64 form of the option "installation".
    const String& GetInstallationId() const { return mInstallationId; }

protected:
    // Owned services are taken over; former ones are deleted.
    void SetTaskManager(TaskManager* taskManager);
    void SetGuiSystem(GuiSystemAccess* guiSystem);
    void SetNetwork(NetworkAccess* network);
    void SetProtocol(ProtocolAccess* protocol);
    void SetSoundRenderer(SoundRendererAccess* soundRenderer);
    // Stops and deletes the task manager.
    void DeleteTaskManager();
    void ClearApplication() { mApplication = nullptr; }
    const DisplaySettings& GetDisplaySettings() const { return mDisplaySettings; }

private:
    Application* mApplication;
    String mGameName;
    HardwareInfo* mHardwareInfo;
    TaskManager* mTaskManager;
    Ptr<FileIO> mFileAccess;
    GuiSystemAccess* mGuiSystem;
    StringTable* mStringTable;
    NetworkAccess* mNetwork;
    Watchdog* mServices;
    ProtocolAccess* mProtocol;
    SoundRendererAccess* mSoundRenderer;
    InputManagerAccess* mInputManager;
    std::atomic<int32_t> mPauseState;
    LockHandle mPauseLock;
    String mExitUrl;
    String mErrorText;
    int32_t mShutdownCode = 0;
    String mExitProcess;
    KeyStateAccess* mKeyStateTable;
    bool mCursorShown;
    bool mSharedFlag;
    std::unique_ptr<Timer> mFrameTimer;
    int32_t mNextTimerSlot;
    DisplaySettings mDisplaySettings;
    FrameBufferDescription mFrameBuffer;
    String mInstallationId;
};

// The initialised system, or null.
System* GetSystem();
// Makes the system the process-wide one (null clears it).
void SetSystem(System* system);

} // namespace Ro3
